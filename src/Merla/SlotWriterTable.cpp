/*
 * Manages the writer's slots in a mapped file through a free list threaded along the slots' own
 * links, with the list head and the count of occupied slots in the shared header. attach() adopts
 * or formats the file and must come first. alloc() pops the head of the list, after grow() if it
 * is empty, and release() pushes a slot back. A shrink runs in a fixed order: checkShrink(),
 * release() of the leaving slot, purgeFreeSlots(), a move() for each entry above the threshold,
 * then shrink(). Whoever changes the mapping must call slotCountIs() next, because slots_ holds a
 * raw pointer into it.
 */
#include "Merla/SlotWriterTable.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Merla {
namespace {

using Oskel::AssertException;

/// A shade over 1.1, so that 10 slots become 12.
constexpr double overflowGrowth = 1.1F;

}  // namespace

SlotWriterTable::SlotWriterTable(DebugHandler& handler, RootPath const& root, Ops const& ops,
                                 bool localMem, U32 maxSlots, bool fixedCapacity,
                                 std::string classType, Writer::Counters& counters)
    : SlotTable(handler, root, ops, localMem),
      maxSlots_(maxSlots),
      initialNumSlots_(fixedCapacity ? maxSlots : slotsInOnePage(ops)),
      fixedCapacity_(fixedCapacity),
      classType_(std::move(classType)),
      counters_(counters) {}

bool SlotWriterTable::attach(U32 fenix) {
  detach();
  // Read before the region is attached: a size of 0 here is what marks the file as new.
  U64 const fileSize = region_.memSize();
  U64 const initialSize = fileSizeFor(ops_, initialNumSlots_);
  if (region_.attach(initialSize, Mem::Mode::readWrite) == nullptr) {
    std::string const cause = Oskel::systemError();
    throwWith<Oskel::InvalidInitializeException>("SlotWriter::attach() cannot attach to shmem ",
                                                 region_.getFilename(), " size:", initialSize, ": ",
                                                 cause);
  }
  if (adopt(fileSize, fenix)) return false;

  bool const isNew = fileSize == 0;
  new (header()) Header(handler(), ops_, initialNumSlots_, maxSlots_, fenix, classType_);
  // Only now, with the new count published, may the pages that readers still map turn to zeros.
  if (!isNew) resizeRegion(initialNumSlots_);
  // Must precede addFreeSlots(), which writes the links through slots_ and throws unless the
  // header's list is still empty.
  slotCountIs(initialNumSlots_);
  shrinkThreshold_ = 0;
  header()->freeSlots.store(addFreeSlots(0, initialNumSlots_));
  if (!isNew) {
    trace(1, "SlotWriter::attach() re-formatted ", region_.getFilename());
  } else if (!region_.localMem()) {
    trace(2, "SlotWriter::attach() to new file ", region_.getFilename());
  }
  header()->trace(handler());
  return !isNew;
}

bool SlotWriterTable::adopt(U64 fileSize, U32 fenix) {
  std::string error;
  bool const valid = fileSize != 0 && header()->stamp.fenix == fenix &&
                     header()->validate(handler(), ops_, fileSize, fenix, error);
  VerU32 const count = header()->numSlots.load();
  // A fixed-size table can neither grow nor shrink to the count it wants, so a different count
  // means formatting afresh, even under a sound header.
  if (fixedCapacity_ && count.value != initialNumSlots_) {
    trace(1, "SlotWriter::attach() wanted capacity:", initialNumSlots_,
          " for fixed-size table, but existing file has capacity:", count);
    return false;
  }
  if (!valid || count.value == 0) return false;
  // attach() mapped only the initial size, so the mapping has to reach the file's own count before
  // slots_ covers it.
  resizeRegion(count.value);
  slotCountIs(count.value);
  shrinkThreshold();
  trace(2, "SlotWriter::attach() to existing ", region_.getFilename());
  header()->trace(handler());
  return true;
}

bool SlotWriterTable::detach() {
  trace(5, "SlotWriter::detach()");
  // Drops the pointer before the region goes. The capacity is then 0, so a later index throws
  // instead of reaching unmapped memory.
  slots_ = {};
  return SlotTable::detach();
}

void SlotWriterTable::cleanup() const {
  trace(3, "SlotWriter::cleanup() removing file: ", region_.getFilename());
  region_.removeFile();
}

U32 SlotWriterTable::addFreeSlots(U32 start, U32 end) {
  if (start >= end) {
    throwWith<AssertException>("SlotWriterTable::addFreeSlots() bad index range, start: ", start,
                               " end: ", end);
  }
  if (header()->freeSlots.load() != SlotLink::end) {
    throw AssertException("SlotWriterTable::addFreeSlots() free-list is not empty");
  }
  U32 head = SlotLink::end;
  // Links from the top down so that the list runs upward: start 4 and end 7 give 4, 5, 6, end. The
  // test comes before the decrement is used, so a start of 0 ends the loop too.
  for (U32 i = end; i-- > start; head = i) slots_[i].link.setRefAtomic(head);
  return start;
}

inline Slot& SlotWriterTable::freeSlot(U32 index, char const* operation) const {
  // The index comes from shared memory, so it goes through the checked operator, which throws if
  // it is out of range.
  Slot& slot = slots_[index];
  // Its entry would be overwritten, and the runs that lead to it crossed.
  if (slot.occupied()) [[unlikely]] {
    throwCorruption(operation, " free slot: ", index, " is in use");
  }
  return slot;
}

U32 SlotWriterTable::alloc(U32 hash) {
  U32 const count = occupied();
  U32 index = header()->freeSlots.load();
  // Every slot is either in use or free, so the list is empty exactly when the slots are all used.
  if ((index == SlotLink::end) != (count == capacity())) [[unlikely]] {
    throwCorruption("SlotWriter::alloc() ", index == SlotLink::end ? "no free slot" : "free slots",
                    ", but occupiedSlots: ", count, " capacity: ", capacity());
  }
  if (index == SlotLink::end) [[unlikely]] {
    // The list is empty here, as addFreeSlots() requires, and grow() either leaves new slots on it
    // or throws. Slot references taken before this call may dangle, since the file can move.
    grow();
    index = header()->freeSlots.load();
  }
  Slot& slot = freeSlot(index, "SlotWriter::alloc()");
  slot.reversedHash = Util::reverse(hash);
  // The link still holds the next free slot, so the list must move on before the caller reuses the
  // link for a chain. The status is left as it was.
  header()->freeSlots.store(slot.link.ref());
  header()->occupiedSlots.store(count + 1);
  ++counters_.slotAllocs;
  return index;
}

void SlotWriterTable::release(U32 index) {
  Slot& slot = slots_[index];
  // The old head is read before the index replaces it, or the rest of the free list would be lost.
  U32 const head = header()->freeSlots.load();
  slot.statusIs(slot.status.load() & ~Slot::OCCUPIED);
  header()->freeSlots.store(index);
  slot.link.setRefAtomic(head);
  header()->occupiedSlots.store(header()->occupiedSlots.load() - 1);
}

void SlotWriterTable::grow() {
  if (fixedCapacity_) {
    traceAndThrow<TableFullException>(
        0, "SlotWriter::alloc() Merla table full (occupancy:", occupied(), " tableSize:", maxSlots_,
        ") ", root_.directory());
  }
  U32 const oldCount = capacity();
  // Doubles up to maxSlots_, then overflows it in small steps. With a maximum of 100, 64 slots
  // become 100 rather than 128, and the next growth gives 111, as the factor is slightly above 1.1
  // and the result is rounded up.
  U32 const newCount = oldCount < maxSlots_
                           ? std::min(maxSlots_, 2 * oldCount)
                           : static_cast<U32>(std::ceil(oldCount * overflowGrowth));
  resize(newCount);
  slotCountIs(newCount);
  for (U32 i = oldCount; i < newCount; ++i) formatSlot(ops_, slots_[i]);
  VerU32 const oldPair = header()->numSlots.load();
  U32 const head = addFreeSlots(oldCount, newCount);
  header()->numSlots.setRefAtomic(newCount);
  // Stored after the count, so that the header's free list does not name a slot beyond the
  // published number.
  header()->freeSlots.store(head);
  trace(2, "SlotWriter::grow() ", root_.directory(), " from ", oldPair, " slots to ",
        header()->numSlots.load());
  shrinkThreshold();
}

void SlotWriterTable::shrink(U32 newNumSlots) {
  trace(5, "SlotWriter::shrink() newNumSlots:", newNumSlots);
  VerU32 const oldPair = header()->numSlots.load();
  header()->numSlots.setRefAtomic(newNumSlots);
  resize(newNumSlots);
  slotCountIs(newNumSlots);
  trace(2, "SlotWriter::shrink() ", root_.directory(), " from ", oldPair, " slots to ",
        header()->numSlots.load());
  shrinkThreshold();
}

void SlotWriterTable::shrinkThreshold() {
  // Subtracting 1 makes a power of two yield the next lower one: 64 gives 32, and 111 gives 64. At
  // 32, shrinkTarget() waits until fewer than 16 entries remain, so the smaller table starts less
  // than half full. At the initial size, 0 turns shrinking off.
  shrinkThreshold_ = capacity() > initialNumSlots_ ? std::bit_floor(capacity() - 1) : 0;
  trace(5, "SlotWriter::shrinkThreshold(): shrinkThreshold_:", shrinkThreshold_);
}

void SlotWriterTable::slotCountIs(U32 count) {
  slots_ = {mappedSlots(count)};
  // A high-water mark that a shrink does not lower, because slotLimit() must cover slot numbers
  // used earlier.
  mostSlots_ = std::max(mostSlots_, count);
}

void SlotWriterTable::resize(U32 newNumSlots) {
  trace(5, "SlotWriter::resize() requesting resize from ", capacity(), " to ", newNumSlots,
        " slots");
  trace(5, "SlotWriter::resize() ", root_.directory(), " from ", capacity(), " to ", newNumSlots,
        " slots");
  if (newNumSlots > maxSlots_) {
    trace(5, "SlotWriter::resize() overflowing by ", newNumSlots - maxSlots_, " slots");
  }
  void const* const oldBase = region_.address();
  resizeRegion(newNumSlots);
  if (region_.address() != oldBase) {
    trace(5, "SlotWriter::resize() remap base address changed from ", oldBase, " to ",
          region_.address());
    ++counters_.slotFileMoves;
  }
  trace(5, "SlotWriter::resize() to ", newNumSlots, " successfully");
}

void SlotWriterTable::resizeRegion(U32 numSlots) {
  U64 const size = fileSizeFor(ops_, numSlots);
  if (region_.resize(size) != nullptr) return;
  throwWith<Oskel::MemoryResourceException>(
      "SlotWriter::resize() failed to resize shared memory to size ", size,
      " - the system may be out of memory.");
}

std::vector<U32> SlotWriterTable::checkShrink(U32 threshold, U32 moving, U32 leaving) const {
  constexpr char const* operation = "SlotWriter::checkShrink()";
  // Replays the coming shrink on paper. Take 8 slots, threshold 4, one entry to move, slot 6
  // leaving and a free list of 1, 7, 5, 2. Slots 6, 7 and 5 count as above, 1 and 2 as below, and
  // the entry in slot 4 will go to slot 1. The sum 3 + 1 matches the 4 slots that are to go.
  U32 below = 0;
  U32 above = 0;
  // The removal puts the leaving slot at the head of the list, and the purge keeps the order of
  // the slots below the threshold: the moves take the first of those.
  std::vector<U32> into;
  auto const tally = [&](U32 index) {
    if (index >= threshold) return void(++above);
    if (++below <= moving) into.push_back(index);
  };
  tally(leaving);
  U32 count = 0;
  for (U32 index = header()->freeSlots.load(); index != SlotLink::end;
       index = slots_[index].link.ref()) {
    if (++count > capacity()) throwCorruption(operation, " free-list has a cycle");
    freeSlot(index, operation);
    tally(index);
  }
  if (below < moving) {
    throwCorruption(operation, " ", moving, " entries to move below ", threshold, ", but ", below,
                    " free slots there");
  }
  // A slot up there that is neither free nor about to move would be cut off with its entry still
  // in use.
  if (above + moving != capacity() - threshold) {
    throwCorruption(operation, " of the ", capacity() - threshold, " slots from ", threshold,
                    " up, ", above, " are free and ", moving, " in use");
  }
  return into;
}

void SlotWriterTable::purgeFreeSlots(U32 threshold) {
  if (capacity() <= threshold) {
    throwWith<AssertException>("SlotWriter::purgeFreeSlots() bad threshold: ", threshold,
                               " numSlots:", capacity());
  }
  U32 index = header()->freeSlots.load();
  if (index == SlotLink::end) {
    throw AssertException("SlotWriterTable::purgeFreeSlots() free-list is empty");
  }
  // The last slot that stays on the list; null while the head itself may still have to change.
  // With threshold 4, the list 6, 1, 7, 5, 2 first gets head 1, then slot 1 is linked past 7 and 5
  // to 2.
  SlotLink* kept = nullptr;
  for (U32 count = 1; index != SlotLink::end; ++count) {
    if (count > capacity()) throwCorruption("SlotWriter::purgeFreeSlots() free-list has a cycle");
    SlotLink& link = slots_[index].link;
    U32 const next = link.ref();
    if (index < threshold) {
      kept = &link;
    } else {
      trace(7, "SlotWriter::purgeFreeSlots() removing slot id ", index, " from free-list");
      kept != nullptr ? kept->setRefAtomic(next) : header()->freeSlots.store(next);
    }
    index = next;
  }
}

U32 SlotWriterTable::move(U32 fromSlotId) {
  U32 const toSlotId = header()->freeSlots.load();
  // Holds only once purgeFreeSlots() has taken the upper slots off the list.
  if (toSlotId >= fromSlotId) {
    throwWith<AssertException>(
        "SlotWriter::move() should always move entries to lower section fromSlotId:", fromSlotId,
        " toSlotId:", toSlotId);
  }
  Slot const& from = slots_[fromSlotId];
  Slot& to = freeSlot(toSlotId, "SlotWriter::move()");
  to.reversedHash = from.reversedHash;
  // Pops the slot while its link still names the next free one; the last step overwrites that link
  // with the entry's successor in the chain. The source slot is neither cleared nor freed, and the
  // count of entries stays the same.
  header()->freeSlots.store(to.link.ref());
  ops_.copy(to.value(), from.value());
  to.publish();
  to.link.setRefAtomic(from.link.ref());
  trace(7, "SlotWriter::move() fromSlotId:", fromSlotId, " toSlotId:", toSlotId);
  return toSlotId;
}

}  // namespace Merla
