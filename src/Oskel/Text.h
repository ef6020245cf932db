// Builds the texts of traces and errors from their pieces.
#pragma once

#include <sstream>
#include <string>

namespace Oskel {

/// Prints in lower-case hexadecimal, without a prefix, padded with zeros to `digits`.
struct Hex {
  unsigned long long number;
  int digits = 0;
};
std::ostream& operator<<(std::ostream& out, Hex hex);

/// Takes its pieces by value, so that a caller's variables can stay in registers on the paths
/// that form no text.
template <class... Pieces>
[[gnu::cold, gnu::noinline]] std::string concat(Pieces... pieces) {
  constexpr int floatingPointPrecision = 12;
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text.precision(floatingPointPrecision);
  (text << ... << pieces);
  return std::move(text).str();
}

template <class Error, class... Pieces>
[[noreturn, gnu::cold, gnu::noinline]] void throwWith(Pieces... pieces) {
  throw Error(concat(pieces...));
}

/// The system's text for the current errno.
std::string systemError();

}  // namespace Oskel
