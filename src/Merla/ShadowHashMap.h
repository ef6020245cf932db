// A shadow's private index of its slots by key.
#pragma once

#include <cstddef>

#include "Merla/MerlaMem.h"
#include "Merla/ShadowSlot.h"
#include "Merla/SlotCounters.h"

namespace Merla {

/// Chains the slots themselves, so it allocates nothing for an entry. The chains, taken bucket by
/// bucket, are in the order of Position: a shadow iterates as its writer does.
class ShadowHashMap : Oskel::Debuggable {
 public:
  ShadowHashMap(DebugHandler& handler, RootPath const& root, ShadowSlotKind const& kind,
                SlotCounters& slotCounters, Reader::Counters& counters);

  bool initialize();

  /// Links a slot that holds its new contents, in place of any other slot with that key. Returns
  /// whether the entry has changed, taking the caller's word for a slot that was linked already.
  bool write(U32 slotIndex, ShadowSlot& slot, bool changed);
  /// Returns whether the slot was linked.
  bool remove(U32 slotIndex, ShadowSlot& slot);
  /// Follows a move of the slot array by so many bytes.
  void patch(std::ptrdiff_t offset);

  /// Each is null when there is no such slot.
  ShadowSlot const* find(RawKey const& key) const;
  ShadowSlot const* first(U32 bucket) const;
  ShadowSlot const* next(RawKey const& key, ShadowSlot const* hint) const;
  ShadowSlot const* after(ShadowSlot const& slot) const;

 private:
  ShadowSlot** buckets() const { return bucketsMem_.as<ShadowSlot*>(); }
  U32 numBuckets() const { return U32{1} << bucketFactor_; }
  U32 bucketOf(U32 reversedHash) const { return reversedHash >> (32 - bucketFactor_); }
  /// The link to the first slot of the key's chain that is not before the key.
  ShadowSlot** lowerBound(Position const& position) const;
  /// The number of another slot, from that of a known one.
  std::ptrdiff_t indexOf(ShadowSlot const* other, U32 slotIndex, ShadowSlot const& slot) const;

  bool resizeBuckets(U32 count, char const* operation);
  void grow();
  void shrink();

  ShadowSlotKind const& kind_;
  SlotCounters& slotCounters_;
  Reader::Counters& counters_;
  U32 bucketFactor_ = 1;
  MerlaMem bucketsMem_;
};

}  // namespace Merla
