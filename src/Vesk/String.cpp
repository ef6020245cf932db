/*
 * Builds the shared text blocks and the string operations that need more than a view. Texts made
 * from views go through Data::join(), which puts the header and the bytes into one allocation; the
 * counted pointer later ends it through destroy(). An empty text has no block.
 */
#include "Vesk/String.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <ostream>

namespace Vesk {

using Data = StringN<unsigned char>::Data;

Ptr<Data> Data::join(std::string_view head, std::string_view tail) {
  // Adding in 64 bits keeps the sum from wrapping before the limit is checked.
  U64 const length = U64{head.size()} + tail.size();
  if (length == 0) return nullptr;
  // Positions in a text are signed 32-bit numbers.
  if (length > std::numeric_limits<S32>::max()) throwRangeException("string too long");
  auto const size = static_cast<U32>(length);
  // The extra byte is for the terminating zero: "ab" and "c" take the header plus four bytes.
  auto* data = new (::operator new(sizeof(Data) + size + 1)) Data(size);
  char* const end = std::copy(head.begin(), head.end(), reinterpret_cast<char*>(data + 1));
  *std::copy(tail.begin(), tail.end(), end) = '\0';
  return {data, AdoptReference{}};
}

void Data::destroy() const noexcept { ::operator delete(const_cast<Data*>(this)); }

std::ostream& operator<<(std::ostream& stream, StringN<unsigned char> const& text) {
  return stream << text.view();
}

String8::String8(IteratorConst const& position) : StringN(position.rest()) {}

void String8::init(char const* text, U32 offset, U32 length) {
  *this = text ? std::string_view(text + offset, length) : std::string_view();
}

String8 String8::substr(S64 offset, U32 length) const {
  // This test also keeps the view's substr() from throwing.
  if (offset < 0 || offset >= size()) return {};
  return view().substr(static_cast<std::size_t>(offset), length);
}

void String8::Iterator::append(std::string_view piece) {
  pieces_ += piece;
  advance(static_cast<S32>(piece.size()));
}

void String8::Iterator::finish() {
  IteratorConst::operator=(IteratorConst(std::exchange(pieces_, {})));
}

String8 format(char const* pattern, ...) {
  std::va_list arguments;
  va_start(arguments, pattern);
  int const length = std::vsnprintf(nullptr, 0, pattern, arguments);
  va_end(arguments);
  std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
  // The measuring pass used up the argument list, so it is started afresh.
  va_start(arguments, pattern);
  std::vsnprintf(text.data(), text.size() + 1, pattern, arguments);
  va_end(arguments);
  return text;
}

}  // namespace Vesk
