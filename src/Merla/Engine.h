// What the engine's own classes share: their error helpers, the order of entries, room for a value.
#pragma once

#include <memory>
#include <string>

#include "Mem/Atomics.h"
#include "Merla/Ops.h"
#include "Merla/runtime/Counters.h"
#include "Merla/runtime/Util.h"
#include "Oskel/Debuggable.h"
#include "Oskel/EventLoop.h"

namespace Merla {

using Mem::VerU32;
using Oskel::Hex;
using Oskel::throwWith;

template <class... Pieces>
[[noreturn, gnu::always_inline]] inline void throwCorruption(Pieces const&... pieces) {
  throwWith<CorruptionDetectedException>(pieces...);
}

/// Ends a check that does not throw: its text becomes the error and is traced. Returns false.
template <class... Pieces>
bool failCheck(DebugHandler& handler, Oskel::Platform::TraceSite site, std::string& error,
               Pieces const&... pieces) {
  error = Oskel::concat(pieces...);
  Oskel::trace(handler, site, error);
  return false;
}

/// A key's place among the entries, which ascend by bit-reversed hash and then by key. In that
/// order the keys of a bucket stand together, for every power-of-two number of buckets.
struct Position {
  Position(Ops const& ops, RawKey const& key)
      : ops(ops), key(key), hash(ops.hash(key)), reversedHash(Util::reverse(hash)) {}

  /// Negative when this key comes before the entry, zero when it is the entry's.
  int compare(U32 entryReversedHash, RawKey const& entryKey) const {
    if (reversedHash != entryReversedHash) return reversedHash < entryReversedHash ? -1 : 1;
    return ops.compare(key, entryKey);
  }
  bool isBefore(RawKey const& other) const {
    return compare(Util::reverse(ops.hash(other)), other) < 0;
  }

  Ops const& ops;
  RawKey const& key;
  U32 hash;
  U32 reversedHash;
};

/// In a trace: the hint that a step of an iteration used, if it used one.
struct UsedHint {
  IterHint const* hint;

  friend std::ostream& operator<<(std::ostream& out, UsedHint used) {
    return used.hint != nullptr ? out << " using " << *used.hint : out;
  }
};

/// Private room for one value.
class ValueBuffer {
 public:
  explicit ValueBuffer(Ops const& ops) : bytes_(new std::byte[ops.valueSize]) {
    ops.copy(value(), *ops.emptyValue);
  }

  RawValue& value() const { return toRaw<RawValue>(bytes_[0]); }
  RawKey& key() const { return toRaw<RawKey>(bytes_[0]); }

 private:
  std::unique_ptr<std::byte[]> bytes_;
};

/// Tells a long loop when to give the event loop back, reading the clock only now and then.
class TimeSlice {
 public:
  /// A length of 0 never ends.
  TimeSlice(Vesk::Seconds length, U32 sample) : length_(length), sample_(sample) {}

  /// Ask before each step.
  bool isOver() {
    if (length_ != 0 && steps_ >= sample_) {
      if (elapsed() > length_) return true;
      steps_ = 0;
    }
    ++steps_;
    return false;
  }
  Vesk::Seconds start() const { return start_; }
  Vesk::Seconds elapsed() const { return Oskel::EventLoop::global().now() - start_; }

 private:
  Vesk::Seconds start_ = Oskel::EventLoop::global().now();
  Vesk::Seconds length_;
  U32 sample_;
  U32 steps_ = 0;
};

inline void requireAtomics(DebugHandler& handler) {
  if (Mem::Atomics::checkCpuSupport()) return;
  constexpr char text[] = "Hardware does not support Atomics";
  Oskel::trace(handler, 0, text);
  throw Oskel::InvalidInitializeException(text);
}

}  // namespace Merla
