/*
 * Builds exceptions and throws the common ones, and tells whether an error is expected on this
 * thread. Live Expect guards form a chain through outer_, headed by a thread-local pointer that
 * their constructors and destructors move.
 */
#include "Vesk/Exception.h"

#include <cstdio>
#include <cstdlib>

namespace Vesk {

Exception::Exception(String8 message) : message_(std::move(message)) {}

Exception::Exception(String8 message, IdBitArray ids, bool)
    : message_(std::move(message)), ids_(ids) {}

char const* Exception::what() const noexcept { return message_.charPtr(); }

void throwRangeException(char const* text) { throw RangeException(text); }
void throwRangeException(String8 const& text) { throw RangeException(text); }
void throwNullValidPtr() { throwRangeException("null ValidPtr"); }
void throwInternalException(String8 const& text) { throw InternalException(text); }
void throwNameInUseException(String8 const& text) { throw NameInUseException(text); }

constinit thread_local Expect const* Expect::innermost_ = nullptr;

bool Expect::isExpected(Exception::Id id) {
  for (Expect const* guard = innermost_; guard; guard = guard->outer_) {
    // An inner guard for another kind hides nothing, since the walk goes on to the outer ones.
    if (guard->id_ == id || guard->id_ == Exception::Id::any) return true;
  }
  return false;
}

void invariantBroken(char const* condition, char const* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace Vesk
