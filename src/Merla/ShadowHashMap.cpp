/*
 * Keeps a shadow's slots in sorted chains, with the links inside the slots themselves. A bucket
 * number is the top bits of the reversed hash, so doubling or halving the buckets only cuts or
 * joins chains. write() and remove() update the links, the occupied count and the slot counters
 * together, then resize the bucket array if needed. Both that array and the slots can move in
 * memory: resizeBuckets() repairs pointers after the first kind of move, patch() after the second.
 */
#include "Merla/ShadowHashMap.h"

#include <cstdint>

namespace Merla {
namespace {

/// A bucket is one pointer.
constexpr std::size_t bucketSize = sizeof(void*);

// Sets a link and the back pointer of the slot it leads to, so that *slot->prev == slot holds
// while a slot is linked.
void attach(ShadowSlot*& link, ShadowSlot* slot) {
  link = slot;
  if (slot != nullptr) slot->prev = &link;
}

std::uintptr_t addressOf(void const* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

template <class T>
void rebase(T*& pointer, std::ptrdiff_t offset) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): it leads from one mapping into another.
  pointer = reinterpret_cast<T*>(addressOf(pointer) + offset);
}

}  // namespace

ShadowHashMap::ShadowHashMap(DebugHandler& handler, RootPath const& root,
                             ShadowSlotKind const& kind, SlotCounters& slotCounters,
                             Reader::Counters& counters)
    : Debuggable(handler),
      kind_(kind),
      slotCounters_(slotCounters),
      counters_(counters),
      bucketsMem_(handler, root, FileName::buckets, true) {}

bool ShadowHashMap::initialize() {
  if (bucketsMem_.attach(numBuckets() * bucketSize, Mem::Mode::readWrite) == nullptr) {
    trace(0, "ShadowHashMap::initialize() bucketsMem_.attachAs() failed");
    return false;
  }
  counters_.occupied = 0;
  return true;
}

inline ShadowSlot** ShadowHashMap::lowerBound(Position const& position) const {
  ShadowSlot** link = &buckets()[bucketOf(position.reversedHash)];
  while (*link != nullptr && position.compare((*link)->reversedHash, (*link)->key()) > 0) {
    link = &(*link)->next;
  }
  return link;
}

// The unsigned subtraction wraps if the other slot lies lower, and the cast makes the distance
// negative. With 40-byte slots, one that lies 80 bytes below slot 5 gives 5 + -80 / 40 = 3.
std::ptrdiff_t ShadowHashMap::indexOf(ShadowSlot const* other, U32 slotIndex,
                                      ShadowSlot const& slot) const {
  auto const distance = static_cast<std::ptrdiff_t>(addressOf(other) - addressOf(&slot));
  return static_cast<std::ptrdiff_t>(slotIndex) +
         distance / static_cast<std::ptrdiff_t>(kind_.slotSize());
}

// A slot that is already linked must still have the key it was linked under. With another key it
// would enter a second chain without leaving the first.
bool ShadowHashMap::write(U32 slotIndex, ShadowSlot& slot, bool changed) {
  constexpr char const* operation = "ShadowHashMap::write()";
  Position const position(kind_.ops, slot.key());
  slot.reversedHash = position.reversedHash;
  ++counters_.hashWrites;
  trace(8, operation, " slotIndex:", slotIndex, " key:", kind_.ops.text(slot.key()));

  ShadowSlot** const link = lowerBound(position);
  ShadowSlot* const there = *link;
  if (there == &slot) {
    trace(8, operation, " no index update needed");
    return changed;
  }
  attach(*link, &slot);
  slotCounters_.occupy(slotIndex);

  // The same key in another slot means that the entry has moved. This slot takes its place in the
  // chain, so the occupied count stays. The old slot is reset last, after its value and its next
  // link have been used.
  if (there != nullptr && position.compare(there->reversedHash, there->key()) == 0) {
    ++counters_.relinks;
    bool const differs = !kind_.holdsValue || !kind_.ops.equal(there->value(), slot.value());
    attach(slot.next, there->next);
    slotCounters_.free(static_cast<U32>(indexOf(there, slotIndex, slot)));
    kind_.reset(*there);
    trace(8, operation, " value updated");
    return differs;
  }

  attach(slot.next, there);
  if (there != nullptr) {
    trace(8, operation, " value inserted");
  } else {
    bool const isFirst = link == &buckets()[bucketOf(position.reversedHash)];
    trace(8, operation, isFirst ? " value inserted in fresh bucket" : " add slot to end of chain");
  }
  if (++counters_.occupied > numBuckets()) grow();
  return true;
}

bool ShadowHashMap::remove(U32 slotIndex, ShadowSlot& slot) {
  if (!slot.linked()) {
    trace(9, "ShadowHashMap::remove() dead slot ", slotIndex);
    return false;
  }
  trace(8, "ShadowHashMap::remove() slot:", slotIndex,
        " prev->next:", indexOf(*slot.prev, slotIndex, slot),
        " next:", slot.next != nullptr ? indexOf(slot.next, slotIndex, slot) : 0,
        " occupied:", counters_.occupied, " key:", kind_.ops.text(slot.key()));
  attach(*slot.prev, slot.next);
  slot.next = nullptr;
  slot.prev = nullptr;
  slotCounters_.free(slotIndex);
  // Growth starts above one entry per bucket, shrinking at a quarter: 16 buckets become 8 at 4
  // entries and double again only at the ninth. The factor stays at least 1, because bucketOf()
  // would otherwise shift by 32.
  if (--counters_.occupied <= numBuckets() / 4 && bucketFactor_ > 1) shrink();
  return true;
}

bool ShadowHashMap::resizeBuckets(U32 count, char const* operation) {
  void const* const oldBase = bucketsMem_.address();
  if (bucketsMem_.resize(U64{count} * bucketSize) == nullptr) return false;
  if (bucketsMem_.address() == oldBase) return true;
  trace(2, operation, " base address moved from 0x", Hex{addressOf(oldBase)}, " to 0x",
        Hex{addressOf(bucketsMem_.address())});
  // The first slot of each chain still points back into the old mapping. Within grow()
  // numBuckets() is the old count here, so the new buckets are not read before they are filled.
  for (U32 i = 0; i < numBuckets(); ++i) attach(buckets()[i], buckets()[i]);
  return true;
}

void ShadowHashMap::grow() {
  U32 const old = numBuckets();
  trace(2, "ShadowHashMap::grow() buckets growing from:", old, " to:", 2 * old);
  // Without the memory the chains just get longer.
  if (!resizeBuckets(2 * old, "ShadowHashMap::grow()")) return;
  ++bucketFactor_;
  ++counters_.bucketGrows;
  // Downwards, so that no bucket is overwritten before it is read.
  for (std::size_t i = old; i-- > 0;) {
    attach(buckets()[2 * i], buckets()[i]);
    // The chain is sorted by reversed hash, so a single cut divides it. Going from 2 buckets to 4,
    // 0x80000000 and 0xC0000000 leave bucket 1 for buckets 2 and 3.
    ShadowSlot** cut = &buckets()[2 * i];
    while (*cut != nullptr && bucketOf((*cut)->reversedHash) == 2 * i) cut = &(*cut)->next;
    if (*cut != nullptr) {
      trace(8, "ShadowHashMap::grow() splitting bucket ", i, " to buckets ", 2 * i, " and ",
            2 * i + 1);
    }
    attach(buckets()[2 * i + 1], std::exchange(*cut, nullptr));
  }
}

void ShadowHashMap::shrink() {
  --bucketFactor_;
  ++counters_.bucketShrinks;
  // Upwards, so that no bucket is overwritten before it is read. The odd bucket holds the higher
  // reversed hashes, so appending its chain to the even one's keeps the order.
  for (std::size_t i = 0; i < numBuckets(); ++i) {
    ShadowSlot* const back = buckets()[2 * i + 1];
    attach(buckets()[i], buckets()[2 * i]);
    ShadowSlot** tail = &buckets()[i];
    while (*tail != nullptr) tail = &(*tail)->next;
    attach(*tail, back);
  }
  trace(2, "ShadowHashMap::shrink() shrunk to numBuckets_:", numBuckets(),
        " bucketFactor_:", bucketFactor_);
  // The upper half may go only now, as it held chains until the loop had joined them.
  resizeBuckets(numBuckets(), "ShadowHashMap::shrink()");
}

// The slots have already moved, but the buckets and the slots' own links still hold old addresses.
// Each link is therefore rebased before it is followed, and prev is set to where that link now
// lies.
void ShadowHashMap::patch(std::ptrdiff_t offset) {
  trace(5, "ShadowHashMap::patch() address offset is ", offset);
  for (U32 i = 0; i < numBuckets(); ++i) {
    if (buckets()[i] == nullptr) continue;
    trace(9, "ShadowHashMap::patch() Patching slots in bucket ", i);
    for (ShadowSlot** link = &buckets()[i]; *link != nullptr; link = &(*link)->next) {
      rebase(*link, offset);
      (*link)->prev = link;
    }
  }
  ++counters_.patches;
}

ShadowSlot const* ShadowHashMap::find(RawKey const& key) const {
  Position const position(kind_.ops, key);
  ShadowSlot const* const slot = *lowerBound(position);
  return slot != nullptr && position.compare(slot->reversedHash, slot->key()) == 0 ? slot : nullptr;
}

ShadowSlot const* ShadowHashMap::first(U32 bucket) const {
  for (; bucket < numBuckets(); ++bucket) {
    if (buckets()[bucket] != nullptr) return buckets()[bucket];
  }
  return nullptr;
}

ShadowSlot const* ShadowHashMap::after(ShadowSlot const& slot) const {
  return slot.next != nullptr ? slot.next : first(bucketOf(slot.reversedHash) + 1);
}

// A hint saves the search if its slot is still linked under the key. Without one the key may be
// gone, and then lowerBound() finds the successor itself, which must not be stepped over.
ShadowSlot const* ShadowHashMap::next(RawKey const& key, ShadowSlot const* hint) const {
  if (hint != nullptr && hint->linked() && kind_.ops.compare(hint->key(), key) == 0) {
    return after(*hint);
  }
  ++counters_.hintMisses;
  Position const position(kind_.ops, key);
  ShadowSlot const* const slot = *lowerBound(position);
  if (slot == nullptr) return first(bucketOf(position.reversedHash) + 1);
  return position.compare(slot->reversedHash, slot->key()) == 0 ? after(*slot) : slot;
}

}  // namespace Merla
