/*
 * Writes and parses the frame around a value's fields, while the caller handles the field texts.
 * The writer collects fields until finish closes the frame; the reader checks the opening in its
 * constructor, then alternates with the caller on one shared position.
 */
#include "Vesk/model/ValueSyntax.h"

namespace Vesk {

ValueTextWriter::ValueTextWriter(char const* fullName)
    : text_(std::string("Value('") + fullName + "', ** {") {}

void ValueTextWriter::field(char const* name, String8 const& text) {
  // The separator is empty for the first field and ", " from then on.
  text_.append(std::exchange(separator_, ", ")).append("'").append(name).append("': ");
  text_.append(text.view());
}

String8 ValueTextWriter::finish() const { return text_ + "})"; }

ValueTextReader::ValueTextReader(TextPosition& position, TextPosition const& end,
                                 char const* fullName, char const* shortName)
    : position_(position), end_(end), shortName_(shortName) {
  std::string const quotedName = std::string(" '") + fullName + "'";
  for (char const* piece : {" Value", " (", quotedName.c_str(), " ,", " **", " {"}) need(piece);
}

std::optional<String8> ValueTextReader::nextField() {
  need(" ");
  if (textBetween(position_, end_).empty()) {
    throwRangeException(String8("premature end of value type ") + shortName_);
  }
  if (*position_ == '}') {
    need("} ");
    need(") ");
    return std::nullopt;
  }
  // The closing brace is tested before the comma, so "{}" is a value without fields.
  if (!std::exchange(first_, false)) need(", ");
  String8 name = sequenceToValue<String8>(position_, end_);
  need(" : ");
  return name;
}

void ValueTextReader::throwNoSuchField(String8 const& name) const {
  throwRangeException(String8(shortName_) + " has no such attribute: " + name);
}

}  // namespace Vesk
