// Words that one process writes while others read them without a lock.
//
// Every store releases and every load acquires. Readers map their files read-only, so a load must
// never write: on i386 the 64-bit one is an SSE or x87 move, not a locked compare-exchange.
#pragma once

#include <iosfwd>

#include "Vesk/Types.h"

namespace Mem {

using Vesk::U32;
using Vesk::U64;

namespace Atomics {

/// Aligned on i386 too, which is what makes a move of it indivisible.
using Word64 [[gnu::aligned(8)]] = U64;

inline U64 load64(Word64 const* where) { return __atomic_load_n(where, __ATOMIC_ACQUIRE); }
// NOLINTNEXTLINE(readability-non-const-parameter): the builtin writes through it.
inline void store64(Word64* where, U64 value) { __atomic_store_n(where, value, __ATOMIC_RELEASE); }

/// The two fences of a sequence lock: the writer's goes between its store of the sequence word and
/// its stores of the data, the reader's between its copy and its second load of that word.
inline void beforeDataStores() { __atomic_thread_fence(__ATOMIC_RELEASE); }
inline void afterDataLoads() { __atomic_thread_fence(__ATOMIC_ACQUIRE); }

inline bool checkCpuSupport() { return __atomic_always_lock_free(sizeof(Word64), nullptr); }

}  // namespace Atomics

class SharedU32 {
 public:
  U32 load() const { return __atomic_load_n(&word_, __ATOMIC_ACQUIRE); }
  void store(U32 value) { __atomic_store_n(&word_, value, __ATOMIC_RELEASE); }

 private:
  U32 word_;
};

class SharedU64 {
 public:
  U64 load() const { return Atomics::load64(&word_); }
  void store(U64 value) { Atomics::store64(&word_, value); }

 private:
  Atomics::Word64 word_;
};

/// A value and the number of times that it was stored.
struct VerU32 {
  U32 version = 0;
  U32 value = 0;

  friend bool operator==(VerU32, VerU32) = default;
};
/// The version in hexadecimal, a colon, the value.
std::ostream& operator<<(std::ostream& out, VerU32 pair);

/// A VerU32 in shared memory, version first, only ever stored and loaded whole.
class VersionedRef {
 public:
  VerU32 load() const {
    U64 const word = word_.load();
    return {static_cast<U32>(word), static_cast<U32>(word >> 32)};
  }
  U32 ref() const { return load().value; }

  /// Raises the version even for the value already stored, so that readers see every change.
  void setRefAtomic(U32 ref) { store({load().version + 1, ref}); }
  /// For formatting, where versions start afresh.
  void store(VerU32 pair) { word_.store(pair.version | U64{pair.value} << 32); }

 private:
  SharedU64 word_;
};
static_assert(sizeof(VersionedRef) == 8);
static_assert(alignof(VersionedRef) == 8);

}  // namespace Mem
