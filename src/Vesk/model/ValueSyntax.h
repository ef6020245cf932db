// The text around a value's fields: Value('Full::Name', ** {'field': text, 'field': text})
#pragma once

#include <optional>

#include "Vesk/Text.h"

namespace Vesk {

class ValueTextWriter {
 public:
  explicit ValueTextWriter(char const* fullName);
  void field(char const* name, String8 const& text);
  String8 finish() const;

 private:
  std::string text_;
  char const* separator_ = "";
};

/// White space may stand between any two tokens.
class ValueTextReader {
 public:
  /// Reads up to the opening brace.
  ValueTextReader(TextPosition& position, TextPosition const& end, char const* fullName,
                  char const* shortName);
  /// Reads up to the next field's text and returns its name; or else reads the rest of the value.
  std::optional<String8> nextField();
  [[noreturn]] void throwNoSuchField(String8 const& name) const;

 private:
  void need(std::string_view piece) { needString(position_, end_, piece); }

  TextPosition& position_;
  TextPosition const& end_;
  char const* shortName_;
  bool first_ = true;
};

}  // namespace Vesk
