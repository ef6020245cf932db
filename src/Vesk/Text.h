// Text forms: 'quoted' strings, True and False, decimal numbers, and what is built from them.
//
// A reader starts at `position`, never looks at or past `end`, and leaves `position` just past
// what it read. Malformed text is a RangeException.
#pragma once

#include <concepts>

#include "Vesk/Exception.h"

namespace Vesk {

using TextPosition = String8::IteratorConst;

/// The text form of a T. A specialisation has
///
///   static String8 write(T const&);
///   static T read(TextPosition& position, TextPosition const& end);
template <class T>
struct Text {};

template <class T>
concept HasTextForm = requires {
  &Text<T>::read;
};

template <>
struct Text<bool> {
  static String8 write(bool flag);
  static bool read(TextPosition& position, TextPosition const& end);
};

/// Reads every number from -2^63 to 2^64 - 1, and keeps its 64 bits.
template <>
struct Text<S64> {
  static String8 write(S64 number);
  static S64 read(TextPosition& position, TextPosition const& end);
};

/// A number too wide for T is kept modulo T's width.
template <std::integral T>
struct Text<T> {
  static String8 write(T number) {
    if constexpr (std::is_signed_v<T>) return Text<S64>::write(number);
    return format("%llu", static_cast<U64>(number));
  }
  static T read(TextPosition& position, TextPosition const& end) {
    return static_cast<T>(Text<S64>::read(position, end));
  }
};

/// The shortest text that reads back as the same number, in every locale.
template <>
struct Text<double> {
  static String8 write(double number);
  static double read(TextPosition& position, TextPosition const& end);
};

/// Between single quotes; \\, \' and \xHH stand for what cannot stand for itself.
template <>
struct Text<String8> {
  static String8 write(String8 const& text);
  static String8 read(TextPosition& position, TextPosition const& end);
};

template <>
struct Text<Name> {
  static String8 write(Name const& name) { return Text<String8>::write(name); }
  static Name read(TextPosition& position, TextPosition const& end) { return {position, end}; }
};

/// The text from `position` up to `end`.
std::string_view textBetween(TextPosition const& position, TextPosition const& end);

/// Consumes `piece`, in which a blank stands for any run of white space, the empty one included.
void needString(TextPosition& position, TextPosition const& end, std::string_view piece);

/// Fails unless the reading of a whole text has reached its end.
void needEndOfText(TextPosition const& position);

/// Throws the range error that says which attribute `error` was met in.
[[noreturn]] void rethrowFromDeserializeAttr(RangeException const& error, String8 const& attribute);

template <HasTextForm T>
String8 valueToStrep(T const& value) {
  return Text<T>::write(value);
}

/// valueToStrep() for generic code, where a name of the caller's own namespace could hide it.
template <HasTextForm T>
String8 strepOf(T const& value) {
  return Text<T>::write(value);
}

// In the three readers below, the pointer only selects T.

/// Reads one T from the middle of a text.
template <HasTextForm T>
T sequenceToValue(TextPosition& position, TextPosition const& end, T* = nullptr) {
  return Text<T>::read(position, end);
}

/// Reads a text that is one T and nothing more.
template <HasTextForm T>
T strepToValue(String8 const& text, T* = nullptr) {
  TextPosition position = text.begin();
  T value = Text<T>::read(position, text.end());
  needEndOfText(position);
  return value;
}

/// Reads one field of a value; an error names the field.
template <HasTextForm T>
T deserializeAttr(TextPosition& position, TextPosition const& end, T*, String8 const& attribute) {
  try {
    return Text<T>::read(position, end);
  } catch (RangeException const& error) {
    rethrowFromDeserializeAttr(error, attribute);
  }
}

}  // namespace Vesk
