// What the fuzzers share: the input as a script of choices, and the way to report a fault.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "Vesk/String.h"

extern "C" std::size_t LLVMFuzzerMutate(Vesk::U8* data, std::size_t size, std::size_t maxSize);

namespace Fuzz {

using namespace Vesk;

/// Every input is a valid script: past its end, every choice is the first.
class Script {
 public:
  explicit Script(std::span<U8 const> bytes) : rest_(bytes), favourite_(byte()) {}

  bool atEnd() const { return rest_.empty(); }
  U8 byte() { return atEnd() ? 0 : std::exchange(rest_, rest_.subspan(1)).front(); }
  /// For a bound up to 256.
  U32 below(std::size_t bound) { return byte() % bound; }
  /// False at the end.
  bool oneIn(U32 cases) { return below(cases) == cases - 1; }
  auto pick(auto const& choices) { return choices[below(std::size(choices))]; }
  /// Mostly the same throughout a script, whose steps then have more to do with one another.
  auto favour(auto const& choices) {
    return oneIn(3) ? pick(choices) : choices[favourite_ % std::size(choices)];
  }

  std::string bytes(std::size_t count) {
    std::string taken(count, '\0');
    for (char& each : taken) each = static_cast<char>(byte());
    return taken;
  }

 private:
  std::span<U8 const> rest_;
  U8 favourite_;
};

/// For the faults that no sanitizer sees.
[[noreturn]] inline void fail(String8 const& what) {
  std::fprintf(stderr, "FAULT: %s\n", what.charPtr());
  std::abort();
}

}  // namespace Fuzz
