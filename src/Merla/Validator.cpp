/*
 * Cross-checks the slots, the hash chains, the free list and the conquer queue against one
 * another. doValidate() checks the headers first, then walks the chains, the free list and the
 * queue, in that order, because the later steps use the counts and marks of the earlier ones. The
 * constructor registers the object with the hash map, and the chain walk relies on the map to call
 * markOccupied() for the slots it visits. Damage shows up either as a false result with a message
 * or as a corruption exception, so callers must handle both.
 */
#include "Merla/Validator.h"

namespace Merla {
namespace {

constexpr U32 noPosition = ConquerWriter::ConquerPos::none;

}  // namespace

// The marks are sized here and doValidate() does not clear them or the counts, so an object serves
// one run, and the table must not change size in between.
Validator::Validator(Ops const& ops, SlotWriterTable const& slots, WriterHashMap& hashMap,
                     ConquerWriter& queue)
    : Debuggable(slots.handler()),
      ops_(ops),
      slots_(slots),
      hashMap_(hashMap),
      queue_(queue),
      occupied_(slots.capacity()),
      free_(slots.capacity()) {
  hashMap_.validatorIs(this);
}

bool Validator::doValidate(U32 fenix) {
  if (!validateHeaders(fenix)) return false;
  claimed_.assign(queue_.capacity(), false);
  if (!walkOccupiedSlots() || !walkFreeSlots()) return false;
  // A slot in neither a chain nor the free list leaves the sum short: of 16 slots, 10 chained and
  // 5 free make 15. The mapped capacity and the header's count must both agree with the sum.
  if (U32 const sum = occupiedCount_ + freeCount_;
      sum != slots_.capacity() || sum != slots_.header()->numSlots.ref()) {
    return fail(0, "Validator::doValidate() bad slotCount:", sum, " occupiedSlots:", occupiedCount_,
                " freeSlots:", freeCount_, " capacity:", slots_.capacity());
  }
  if (!walkQueue()) return false;
  hashMap_.checkRuns();
  return true;
}

bool Validator::validateHeaders(U32 fenix) {
  BucketWriterTable const& buckets = hashMap_.buckets();
  // Held in locals so that all three headers are checked even when one fails; a plain chain of &&
  // would stop at the first failure.
  bool const bucketsValid =
      buckets.header()->validate(handler(), buckets.region().fileSize(), fenix, error_);
  bool const slotsValid =
      slots_.header()->validate(handler(), ops_, slots_.region().fileSize(), fenix, error_);
  return queue_.validate(fenix, slots_.slotLimit(), error_) && bucketsValid && slotsValid;
}

bool Validator::walkOccupiedSlots() {
  trace(5, "Validator::walkOccupiedSlots() starting");
  ValueBuffer previous(ops_);
  ValueBuffer current(ops_);
  IterHint hint;
  for (bool more = hashMap_.first(0, current.value(), hint); more;) {
    // next() reads the previous key while it fills the current value, so the two need separate
    // buffers.
    std::swap(previous, current);
    more = hashMap_.next(previous.key(), current.value(), hint);
  }
  trace(5, "Validator::walkOccupiedSlots() marked ", occupiedCount_, " slots");
  return slots_.occupied() == occupiedCount_ ||
         fail(0,
              "Validator::walkOccupiedSlots() mismatch header->occupiedSlots:", slots_.occupied(),
              " count:", occupiedCount_);
}

void Validator::markOccupied(U32 slot) {
  constexpr char const* check = "Validator::markOccupied()";
  trace(9, check, " slotIndex: ", slot);
  U32 const status = slots_[slot].status.load();
  if (occupied_[slot]) throwCorruption(check, " duplicate slot: ", slot);
  occupied_[slot] = true;
  ++occupiedCount_;
  if ((status & Slot::OCCUPIED) == 0) {
    throwCorruption(check, " missing OCCUPIED bit: 0x", Hex{status});
  }
  if ((status & Slot::LOOKASIDE) != 0) {
    throwCorruption(check, " stuck LOOKASIDE bit: 0x", Hex{status});
  }

  U32 const position = queue_.positionOf(slot);
  if (position == noPosition) {
    return trace(9, check, " no notification in conquer queue for occupied slotId:", slot);
  }
  if (position >= queue_.currentPos()) {
    throwCorruption(check, " slot:", slot, " bad conquer index:", position,
                    " size:", queue_.currentPos());
  }
  // The slot and the queue entry must name each other.
  if (queue_.slotAt(position) != slot) {
    throwCorruption(check, " slot:", slot, " bad notification:", position,
                    " slot:", queue_.slotAt(position));
  }
  if (claimed_[position]) {
    throwCorruption(check, " slot:", slot, " duplicate conquer position:", position);
  }
  claimed_[position] = true;
}

bool Validator::walkFreeSlots() {
  constexpr char const* check = "Validator::walkFreeSlots()";
  trace(5, check, " starting");
  for (U32 i = slots_.header()->freeSlots.load(); i != SlotLink::end; i = slots_[i].link.ref()) {
    trace(9, check, " walking slotIndex: ", i);
    // Tested before the slot is touched, so a wild index gives a false result rather than an
    // exception from the slot table.
    if (i >= slots_.capacity()) {
      return fail(0, check, " corrupted free slot detected with out of bound index: ", i);
    }
    // This also ends a cyclic list, since the walk comes back to a slot already marked.
    if (free_[i]) return fail(0, check, " duplicate freeSlot detected: ", i);
    free_[i] = true;
    ++freeCount_;
    // A free slot may have an entry: the one that announced its removal.
    if (U32 const position = queue_.positionOf(i); position != noPosition) {
      if (position >= queue_.currentPos()) {
        return fail(0, check, " slot index:", i, " has out of range conquer slot: ", position);
      }
      if (queue_.slotAt(position) != i) {
        return fail(0, check, " slot index:", i, " has slot:", queue_.slotAt(position),
                    " with wrong conquer slot:", position);
      }
    }
    if (slots_[i].occupied()) {
      return fail(0, check, " corrupted free slot not marked as empty: ", i);
    }
  }
  trace(5, check, " marked ", freeCount_, " free slots");
  return true;
}

bool Validator::walkQueue() {
  constexpr char const* check = "Validator::doValidate()";
  for (U32 position = 0; position < queue_.currentPos(); ++position) {
    U32 const slot = queue_.slotAt(position);
    if (slot == Conquer::Entry::tombstone) {
      // An occupied slot claimed this position, yet the entry is marked as dead.
      if (claimed_[position]) return fail(0, check, " active tombstone pos:", position);
    } else if (!claimed_[position] && slot < slots_.capacity() && slots_[slot].occupied()) {
      // The slot is in use but did not claim this position. The capacity test comes first because
      // an entry may name a slot beyond the present table, which must not be indexed.
      return fail(0, check, " occupied slot:", slot, " on deleted notification:", position);
    } else if (queue_.positionOf(slot) != position) {
      // Entries of free slots, and of slots beyond the capacity, must still be the ones that their
      // slot's position points to.
      return fail(0, check, " conquer pos:", position, " has slot:", slot,
                  " with wrong conquerSlot:", queue_.positionOf(slot));
    }
  }
  return true;
}

}  // namespace Merla
