/*
 * Turns booleans, numbers and strings into text and back. Each reader looks at the text before
 * `end` through textBetween() and advances the shared `position` over what it consumes, so a
 * compound value is read by a chain of calls on one position. Text that does not fit ends in
 * throwExpected(), which reports the column reached. A reader stops after its own value and
 * ignores what follows, so reading a whole text has to finish with needEndOfText().
 */
#include "Vesk/Text.h"

#include <charconv>

namespace Vesk {
namespace {

constexpr char quote = '\'';
constexpr char escape = '\\';
constexpr int hexadecimal = 16;

[[noreturn]] void throwExpected(String8 const& what, TextPosition const& position) {
  throwRangeException("expected " + what + format(" at column %d", position.index()));
}

void skip(TextPosition& position, std::size_t count) { position.advance(static_cast<S32>(count)); }

bool accept(TextPosition& position, TextPosition const& end, std::string_view word) {
  if (!textBetween(position, end).starts_with(word)) return false;
  skip(position, word.size());
  return true;
}

void skipWhiteSpace(TextPosition& position, TextPosition const& end) {
  std::string_view const text = textBetween(position, end);
  // When nothing but white space is left, the search gives npos, and the minimum turns that into
  // the remaining length.
  skip(position, std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size()));
}

template <class Number>
Number readNumber(TextPosition& position, TextPosition const& end, char const* what) {
  std::string_view const text = textBetween(position, end);
  Number number{};
  auto const [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc()) throwExpected(what, position);
  skip(position, static_cast<std::size_t>(stop - text.data()));
  return number;
}

/// Reads what follows a backslash.
char readEscaped(TextPosition& position, TextPosition const& end) {
  if (accept(position, end, "\\")) return escape;
  if (accept(position, end, "'")) return quote;
  constexpr std::size_t length = std::string_view("xHH").size();
  std::string_view const code = textBetween(position, end);
  U8 byte = 0;
  // The size test must come first, since the others look at code[0] to code[2]. Comparing the end
  // pointer demands two hex digits: x41 gives the byte 65, while x4g stops after the 4 and is
  // refused.
  if (code.size() < length || code.front() != 'x' ||
      std::from_chars(&code[1], code.data() + length, byte, hexadecimal).ptr !=
          code.data() + length) {
    throwExpected("\\\\, \\' or \\xHH", position);
  }
  skip(position, length);
  return static_cast<char>(byte);
}

}  // namespace

String8 Text<bool>::write(bool flag) { return flag ? "True" : "False"; }

bool Text<bool>::read(TextPosition& position, TextPosition const& end) {
  if (accept(position, end, "True")) return true;
  if (accept(position, end, "False")) return false;
  throwExpected("True or False", position);
}

String8 Text<S64>::write(S64 number) { return format("%lld", number); }

S64 Text<S64>::read(TextPosition& position, TextPosition const& end) {
  constexpr char const* what = "a 64-bit integer";
  // Only a leading minus takes the signed parse. The unsigned one admits numbers above 2^63 - 1:
  // 18446744073709551615 comes back as -1, with the same 64 bits.
  if (textBetween(position, end).starts_with('-')) return readNumber<S64>(position, end, what);
  return static_cast<S64>(readNumber<U64>(position, end, what));
}

String8 Text<double>::write(double number) {
  // The longest result has 24 characters. to_chars() adds no terminator, so the view ends at the
  // pointer it returns.
  char text[sizeof "-2.2250738585072014e-308"];
  return std::string_view(text, std::to_chars(text, std::end(text), number).ptr);
}

double Text<double>::read(TextPosition& position, TextPosition const& end) {
  return readNumber<double>(position, end, "a number");
}

String8 Text<String8>::write(String8 const& text) {
  std::string quoted(1, quote);
  for (char const byte : text.view()) {
    if (byte == quote || byte == escape) quoted += escape;
    // Bytes from 0x80 up fail one of these comparisons whether char is signed or not. The cast to
    // U8 below prevents sign extension, so 0xE9 becomes \xe9.
    if (byte >= ' ' && byte <= '~') {
      quoted += byte;
    } else {
      quoted += format("\\x%02x", static_cast<U8>(byte)).view();
    }
  }
  return quoted += quote;
}

String8 Text<String8>::read(TextPosition& position, TextPosition const& end) {
  if (!accept(position, end, "'")) throwExpected("a quoted string", position);
  std::string text;
  // readEscaped() consumes a quote that follows a backslash, so only an unescaped one ends the
  // loop.
  while (!accept(position, end, "'")) {
    if (textBetween(position, end).empty()) throwExpected("a closing quote", position);
    char const byte = *position;
    ++position;
    text += byte == escape ? readEscaped(position, end) : byte;
  }
  return text;
}

Name::Name(TextPosition& position, TextPosition const& end)
    : Name(Text<String8>::read(position, end)) {}

std::string_view textBetween(TextPosition const& position, TextPosition const& end) {
  if (position.index() >= end.index()) return {};
  return position.rest().substr(0, static_cast<std::size_t>(S64{end.index()} - position.index()));
}

// On a mismatch the characters already matched stay consumed; the message quotes the whole piece
// but gives the failing character's column.
void needString(TextPosition& position, TextPosition const& end, std::string_view piece) {
  for (char const& wanted : piece) {
    if (wanted == ' ') {
      skipWhiteSpace(position, end);
    } else if (!accept(position, end, {&wanted, 1})) {
      throwExpected("\"" + String8(piece) + "\"", position);
    }
  }
}

void needEndOfText(TextPosition const& position) {
  if (position.eot()) return;
  throwRangeException(format("junk at column %lld deserializing %s", S64{position.index()},
                             position.string().charPtr()));
}

// Nested fields each add their prefix, so the message reads from the outermost attribute inwards.
void rethrowFromDeserializeAttr(RangeException const& error, String8 const& attribute) {
  throwRangeException("cannot read attribute " + attribute + ": " + error.message());
}

}  // namespace Vesk
