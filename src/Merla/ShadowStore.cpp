/*
 * Keeps a private copy of the writer's slots up to date and answers lookups and iteration from it.
 * doSlot() makes room for a slot, reads the shared one into incoming_, drops the old entry if the
 * key differs, and links the new contents in the hash map. The map works on the store's own slots,
 * and the two share the slot counters. The owner is told in the middle of these steps and may call
 * flush() from there, so flushed_ is tested after a removal.
 */
#include "Merla/ShadowStore.h"

#include <cstdint>

namespace Merla {

// The hash map keeps a reference to the slot kind. It gets the store's own copy, since the
// argument may be a temporary that is gone after construction.
ShadowStore::ShadowStore(DebugHandler& handler, MerlaReader const& reader, Notifier& notifier,
                         ShadowSlotKind const& kind)
    : Debuggable(handler),
      reader_(reader),
      ops_(reader.ops()),
      notifier_(notifier),
      kind_(kind),
      slotCounters_(handler, SlotTable::slotsInOnePage(ops_)),
      hashMap_(handler, reader.root(), kind_, slotCounters_, reader.counters()),
      slotsMem_(handler, reader.root(), FileName::slots, true),
      incoming_(ops_),
      outgoing_(ops_) {}

U32 ShadowStore::indexOf(ShadowSlot const& slot) const {
  return static_cast<U32>(reinterpret_cast<std::byte const*>(&slot) - slotsMem_.base()) /
         kind_.slotSize();
}

bool ShadowStore::cover(U32 slotIndex) {
  if (slotIndex < numSlots_) return true;
  if (U32 const published = reader_.publishedSlots(); slotIndex >= published) {
    trace(5,
          "ShadowStore::doSlot() skip growing of shadow table to accomodate slotIndex:", slotIndex,
          " because shared memory has shrunk to ", published, " slots");
    return false;
  }
  if (grow(slotIndex)) return true;
  trace(5, "ShadowStore::doSlot() discarding notification for slotIndex:", slotIndex);
  return false;
}

bool ShadowStore::read(U32 slotIndex) {
  // After a shrink this is common, and far cheaper than the exception.
  if (slotIndex >= reader_.publishedSlots()) return false;
  // A slot that cannot be read counts as empty, so doSlot() drops its entry.
  try {
    return kind_.holdsValue ? reader_.getValue(slotIndex, incoming_.value())
                            : reader_.getKey(slotIndex, incoming_.key());
  } catch (CorruptionDetectedException const&) {
    return false;
  }
}

bool ShadowStore::drop(U32 slotIndex) {
  ShadowSlot& slot = slotAt(slotIndex);
  if (!hashMap_.remove(slotIndex, slot)) return false;
  // remove() leaves the key in the slot but reset() overwrites it, so it is copied first, and into
  // outgoing_ because doSlot() still needs incoming_. The owner is told last, when a lookup no
  // longer finds the key.
  std::memcpy(&outgoing_.key(), &slot.key(), ops_.keySize);
  kind_.reset(slot);
  notifier_.localRemove(outgoing_.key());
  return true;
}

void ShadowStore::doSlot(U32 slotIndex, bool compare) {
  // Growing can move the array, so this has to come before the reference to the slot is taken.
  if (!cover(slotIndex)) return;
  ShadowSlot& slot = slotAt(slotIndex);
  bool const found = read(slotIndex);
  // This matters only for a slot that stays linked under its key. A key new to the map is reported
  // even if its value equals the default in the empty slot.
  bool const updated =
      !(found && compare && kind_.holdsValue && ops_.equal(slot.value(), incoming_.value()));
  trace(9, "ShadowStore::doSlot() updated: ", updated, " compare: ", compare,
        " slotIndex:", slotIndex, found ? " found" : " not found");
  if (!found) {
    // If an entry moved from slot 3 to slot 9 and 9 was read first, write() has already unlinked
    // slot 3. drop() then returns false and the owner hears of no removal.
    if (drop(slotIndex) && !flushed_) tryShrink();
    return;
  }
  // The old key must leave its chain before fill() overwrites it, as the chains are sorted by key.
  if (ops_.compare(slot.key(), incoming_.key()) != 0) drop(slotIndex);
  if (flushed_) return;  // By the owner, when it heard of the old key.
  kind_.fill(slot, incoming_.value());
  if (hashMap_.write(slotIndex, slot, updated)) notifier_.notify(incoming_.key());
}

void ShadowStore::flush() {
  // Set before the first removal, so that a doSlot() call made by the owner meanwhile adds no
  // entry and does not shrink the array under the loop.
  flushed_ = true;
  for (U32 i = 0; i < numSlots_; ++i) {
    if (!slotAt(i).linked()) continue;
    trace(9, "ShadowStore::flush() slotIndex ", i, " key: ", ops_.text(slotAt(i).key()));
    drop(i);
  }
}

void ShadowStore::resize(U32 newNumSlots) {
  auto const oldBase = reinterpret_cast<std::uintptr_t>(slotsMem_.base());
  if (slotsMem_.resize(U64{newNumSlots} * kind_.slotSize()) == nullptr && newNumSlots != 0) {
    throwWith<Oskel::MemoryResourceException>("ShadowStore::resize() failed to resize from ",
                                              numSlots_, " to ", newNumSlots, " slots");
  }
  // doSlot() looks at a slot's links and key before it first fills it, so new slots must start out
  // unlinked.
  for (U32 i = numSlots_; i < newNumSlots; ++i) kind_.reset(slotAt(i));
  numSlots_ = newNumSlots;
  auto const newBase = reinterpret_cast<std::uintptr_t>(slotsMem_.base());
  if (oldBase != 0 && newBase != 0 && newBase != oldBase) {
    hashMap_.patch(static_cast<std::ptrdiff_t>(newBase - oldBase));
  }
}

bool ShadowStore::grow(U32 slotIndex) {
  trace(5, "ShadowStore::grow() for slotIndex:", slotIndex);
  // The reader's mapping may be older than the notification, so it catches up before its capacity
  // is judged. The store then grows to that whole capacity, not just to this slot.
  reader_.doResize();
  U32 const capacity = reader_.capacity();
  if (slotIndex >= capacity) {
    trace(5, "ShadowStore::grow() complete. Never learned of slotIndex:", slotIndex,
          " so it is safe to ignore.");
    return false;
  }
  trace(2, "ShadowStore::grow() resize shadow slots from ", numSlots_, " to ", capacity,
        " due to out of range slot ", slotIndex);
  resize(capacity);
  trace(5, "ShadowStore::grow() Passed resize ", capacity, " and got ", slotsMem_.address(),
        " back.");
  ++reader_.counters().shadowGrows;
  trace(5, "ShadowStore::grow() complete.");
  return true;
}

// Take 64 slots, counter ranges that end at 8, 16 and 32, and the highest entry in slot 9. With at
// most 16 entries the target is 16, but the store shrinks only if the writer has no more than 16
// slots either; otherwise a notification for a higher slot would make it grow again. An empty
// store has target 0 and skips that test.
void ShadowStore::tryShrink() {
  if (reader_.counters().occupied > numSlots_ / 4) return;
  U32 const target = slotCounters_.largestOccupied();
  if (target >= numSlots_) return;
  trace(5, "ShadowStore::tryShrink() shadow slot occupancy <= 25% and can shrink to ", target,
        " slots.");
  if (U32 const published = reader_.publishedSlots(); target != 0 && target < published) {
    return trace(5, "ShadowStore::tryShrink() skip shrinking of shadow table to ", target,
                 " slots because shared memory has grown to ", published, " slots");
  }
  shrink(target);
}

void ShadowStore::shrink(U32 newNumSlots) {
  trace(5, "ShadowStore::shrink() newNumSlots:", newNumSlots);
  trace(2, "ShadowStore::shrink() resize shadow slots from ", numSlots_, " to ", newNumSlots);
  resize(newNumSlots);
  trace(5, "ShadowStore::shrink() Passed resize ", newNumSlots, " and got ", slotsMem_.address(),
        " back.");
  ++reader_.counters().shadowShrinks;
  trace(5, "ShadowStore::shrink() complete.");
}

RawValue const& ShadowStore::lookup(RawKey const& key, bool& found) const {
  ShadowSlot const* const slot = hashMap_.find(key);
  RawValue const* const value = slot != nullptr ? valueOf(*slot) : nullptr;
  found = value != nullptr;
  return found ? *value : *ops_.emptyValue;
}

bool ShadowStore::yield(ShadowSlot const* slot, RawValue& value, IterHint& hint) const {
  for (; slot != nullptr; slot = hashMap_.after(*slot)) {
    if (RawValue const* const current = valueOf(*slot)) {
      ops_.copy(value, *current);
      hint.slot = indexOf(*slot);
      return true;
    }
  }
  ops_.copy(value, *ops_.emptyValue);
  return false;
}

bool ShadowStore::first(U32 bucket, RawValue& value, IterHint& hint) const {
  return yield(hashMap_.first(bucket), value, hint);
}

bool ShadowStore::next(RawKey const& key, RawValue& value, IterHint& hint) const {
  // The store may have shrunk since the hint was given, and slotAt() does no range check. Whether
  // the slot still has the key is left to the hash map.
  bool const inRange = hint.slot < numSlots_;
  if (!inRange) ++reader_.counters().hintMisses;
  return yield(hashMap_.next(key, inRange ? &slotAt(hint.slot) : nullptr), value, hint);
}

KeyShadowStore::KeyShadowStore(DebugHandler& handler, MerlaReader const& reader, Notifier& notifier)
    : ShadowStore(handler, reader, notifier, KeyShadowSlot(reader.ops())),
      fenixMem_(handler, reader.root(), FileName::fenix, false),
      scratch_(ops_) {}

bool KeyShadowStore::initialize() {
  if (fenixMem_.attach(Mem::pageSize_, Mem::Mode::readOnly) != nullptr) {
    return ShadowStore::initialize();
  }
  trace(0, "KeyShadowStore::initialize() failed to map fenix: ", fenixMem_.getFilename());
  return false;
}

void KeyShadowStore::flush() {
  trace(5, "KeyShadowStore::flush()");
  fenixMem_.detach();
  ShadowStore::flush();
}

// Compares the key within the copy, not the one in shared memory, so the key tested belongs to the
// value returned. The result points into scratch_ and lasts until the next call.
RawValue const* KeyShadowStore::valueOf(ShadowSlot const& slot) const {
  if (!reader_.safeValue(indexOf(slot), scratch_.value())) return nullptr;
  if (ops_.compare(scratch_.key(), slot.key()) == 0) return &scratch_.value();
  ++reader_.counters().staleKeys;
  return nullptr;
}

}  // namespace Merla
