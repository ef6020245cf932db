// What the network value types share.
//
// Each has a plain text, from stringValue(), and its text form is that in quotes. A text that
// fromString() cannot read is a range error.
#pragma once

#include "Vesk/Text.h"
#include "Vesk/runtime/Wire.h"

/// The members that every network value type has.
#define KEPLO_VALUE(T)                                                   \
  static constexpr char const* veskTypeName = "Keplo::" #T;              \
  static constexpr char const* veskShortName = #T;                       \
  static Vesk::VeskType* _fwkType();                                     \
  static T fromString(Vesk::String8 const& text);                        \
  Vesk::String8 stringValue() const;                                     \
  T() = default;                                                         \
  T(Vesk::TextPosition& position, Vesk::TextPosition const& end)         \
      : T(fromString(Vesk::Text<Vesk::String8>::read(position, end))) {} \
  bool operator==(T const&) const = default;

namespace Keplo {

using Vesk::U16;
using Vesk::U32;
using Vesk::U64;
using Vesk::U8;

using Vesk::sequenceToValue;
using Vesk::valueToStrep;
using Vesk::NboAttrLog::operator<<;

template <class T>
concept NetworkValue = requires(T const& value, Vesk::NboAttrLog::Out& out) {
  T::fromString(value.stringValue());
  value.writeTo(out);
};

/// Writes the plain text.
template <NetworkValue T>
std::ostream& operator<<(std::ostream& stream, T const& value) {
  return stream << value.stringValue();
}

}  // namespace Keplo

namespace Vesk {

template <Keplo::NetworkValue T>
struct Text<T> {
  static String8 write(T const& value) { return Text<String8>::write(value.stringValue()); }
  static T read(TextPosition& position, TextPosition const& end) {
    return T::fromString(Text<String8>::read(position, end));
  }
};

template <Keplo::NetworkValue T>
struct Wire<T> {
  static void write(NboAttrLog::Out& out, T const& value) { value.writeTo(out); }
  static T read(NboAttrLog::In& in) { return T(&in, StreamBogon{}); }
};

}  // namespace Vesk
