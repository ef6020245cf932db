// The record that holds one entry, and the links that chain the entries.
#pragma once

#include "Merla/Engine.h"

namespace Merla {

/// In a bucket or an occupied slot: the next slot, or a marker that ends the bucket's run and
/// names the bucket whose run follows. In a free slot: the next free one.
struct SlotLink : Mem::VersionedRef {
  static constexpr U32 markerBit = 0x80000000;
  /// The marker that ends the whole list, and the free list.
  static constexpr U32 end = 0xFFFFFFFF;

  static bool isMarker(U32 next) { return (next & markerBit) != 0; }
  static U32 markerFor(U32 bucket) { return markerBit | bucket; }
  /// The slot, or the marker's bucket.
  static U32 indexOf(U32 next) { return next & ~markerBit; }

  U32 index() const { return indexOf(ref()); }
};

/// The head of a slot; the value follows it.
///
/// The status word is the slot's sequence lock. While the writer rewrites the value it is flagged,
/// and readers copy from the file's look-aside slot instead, so they never wait for the writer.
struct Slot {
  static constexpr U32 OCCUPIED = 1;
  static constexpr U32 LOOKASIDE = 2;
  /// One step of the change counter in the remaining bits.
  static constexpr U32 oneChange = 4;

  /// With its value, and padded so that every link is aligned.
  static U32 sizeFor(Ops const& ops) {
    return Vesk::roundUp<U32>(sizeof(Slot) + ops.valueSize, alignof(Slot));
  }

  RawValue& value() { return toRaw<RawValue>(this[1]); }
  RawValue const& value() const { return toRaw<RawValue>(this[1]); }
  RawKey const& key() const { return keyOf(value()); }

  bool occupied() const { return (status.load() & OCCUPIED) != 0; }
  /// Ordered against the writer's stores both before and after it.
  void statusIs(U32 word) {
    status.store(word);
    Mem::Atomics::beforeDataStores();
  }
  /// Says that the slot's own value is in place.
  void publish() { statusIs(((status.load() + oneChange) | OCCUPIED) & ~LOOKASIDE); }

  SlotLink link;
  Mem::SharedU32 status;
  U32 reversedHash;
};
static_assert(sizeof(Slot) == 16 && offsetof(Slot, status) == 8);

}  // namespace Merla
