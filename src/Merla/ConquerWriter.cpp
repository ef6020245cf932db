/*
 * Appends the number of each changed slot to the active queue file and moves to the other file by
 * compaction. attach() opens or re-formats both files; validate() then recovers what lives outside
 * them, namely the active table, sequence_, the live count and positions_, so it has to come
 * before notify() on an adopted queue. positions_ maps a slot to its one live entry, which lets
 * notify() bury the old entry when the slot changes again. compact() copies the live entries that
 * some shadow may still need, then publishes the swap in the primary header.
 */
#include "Merla/ConquerWriter.h"

#include <algorithm>
#include <span>

namespace Merla {

using Oskel::AssertException;

// One position more than n is kept, so that n itself is a valid index: resize(9) gives 10
// positions, and resize(0) gives none. New positions are filled with none, as any other value
// would pass for a live entry.
void ConquerWriter::ConquerPos::resize(U32 n) {
  U32 const oldCount = count();
  U64 const newCount = n == 0 ? 0 : U64{n} + 1;
  if (Local::resize(newCount * sizeof(U32)) == nullptr && n != 0) {
    traceAndThrow<CorruptionDetectedException>(
        0, "ConquerPos::resize() unable to allocate memory for ", newCount, " slots");
  }
  if (count() > oldCount) std::fill(positions() + oldCount, positions() + count(), none);
}

ConquerWriter::ConquerWriter(DebugHandler& handler, RootPath const& root, bool localMem,
                             Writer::Counters& counters)
    : Conquer(handler, root, localMem),
      WriterKickSm(handler, root, localMem),
      counters_(counters),
      positions_(handler) {}

bool ConquerWriter::attach(U32 fenix, U64 slotLimit) {
  stopWaitingForReaders();
  detach();
  // Stays 0 until validate() reads the last sequence back from the active file.
  sequence_ = 0;
  minCapacity_ = {};
  bool const primaryLost = attachConquer(primary, fenix, slotLimit);
  // The secondary file is on the left so that it is attached even when the primary was
  // re-formatted; the other way round, the || would skip it.
  return attachConquer(secondary, fenix, slotLimit) || primaryLost;
}

bool ConquerWriter::attachConquer(ConquerTableId id, U32 fenix, U64 slotLimit) {
  MerlaMem& region = regions_[id];
  // Taken before attach(), which may itself give the file a size; 0 is what marks a new file
  // below.
  U64 const fileSize = region.memSize();
  // One page's worth. With 4096-byte pages that is (4096 - 56) / 12 = 336 entries, in 4088 bytes.
  U32 const initialCapacity = capacityFor(Mem::pageSize_);
  U64 const initialSize = fileSizeFor(initialCapacity);
  if (initialCapacity == 0) {
    throw AssertException("ConquerWriter::attachConquer() unable to calculate notifications");
  }
  if (region.attach(initialSize, Mem::Mode::readWrite) == nullptr) {
    // Fetched first, before building the message can disturb the system's last error.
    std::string const cause = Oskel::systemError();
    throwWith<Oskel::InvalidInitializeException>("ConquerWriter::attach() cannot attach to shmem ",
                                                 region.getFilename(), " of size:", initialSize,
                                                 ": ", cause);
  }
  bool reformatted = false;
  std::string reason;
  if (fileSize == 0) {
    header(id).format(fenix, initialCapacity);
    if (!region.localMem()) {
      trace(2, "ConquerWriter::attachConquer() to new file ", region.getFilename());
    }
  } else if (header(id).stamp.fenix == fenix &&
             header(id).validate(handler(), fileSize, fenix, reason) &&
             suits(id, slotLimit, reason)) {
    // Up to here just the initial size is mapped. The count may be used for the full mapping
    // because validate() has held it against the file size and suits() against the slots.
    resizeRegion(id, fileSizeFor(header(id).notifications.ref()));
    trace(2, "ConquerWriter::attachConquer() to existing ", region.getFilename());
  } else {
    resizeRegion(id, initialSize);
    header(id).format(fenix, initialCapacity);
    trace(1, "ConquerWriter::attachConquer() re-formatted ", region.getFilename());
    reformatted = true;
  }
  header(id).trace(handler());
  return reformatted;
}

// A long file proves nothing, since it may be all holes: the mapping would fill them, and the
// validation walk them.
bool ConquerWriter::suits(ConquerTableId id, U64 slotLimit, std::string& reason) const {
  U32 const capacity = header(id).notifications.ref();
  if (capacity <= mostEntriesFor(slotLimit)) return true;
  return failCheck(handler(), 0, reason, "ConquerWriter::attachConquer() ",
                   regions_[id].getFilename(), " notifications:", capacity, " beyond what ",
                   slotLimit, " slots need");
}

// Checks the headers, then the entries, and on success leaves the writer ready to append. On
// failure the counters and positions_ may be half rebuilt.
bool ConquerWriter::validate(U32 fenix, U64 slotLimit, std::string& reason) {
  for (ConquerTableId const id : tableIds) {
    if (header(id).validate(handler(), regions_[id].fileSize(), fenix, reason)) continue;
    trace(0, "ConquerWriter::validate() ", regions_[id].getFilename(), " header validation failed");
    return false;
  }
  getTable();
  // Has to pass before rebuildPositions(), which walks as many entries as currentPos says.
  if (U32 const limit = std::min(header(activeId()).notifications.ref(), capacity());
      currentPos() > limit) {
    return failCheck(handler(), 0, reason,
                     "ConquerWriter::validate() table->currentPos:", currentPos(),
                     " out of range: ", limit);
  }
  // Saved because rebuildPositions() counts afresh. A 0 means that there is no earlier count to
  // compare.
  U32 const oldLive = counters_.liveNotifications;
  if (!rebuildPositions(slotLimit, reason)) return false;
  if (oldLive != 0 && oldLive != counters_.liveNotifications) {
    return failCheck(handler(), 0, reason,
                     "ConquerWriter::validate() unique notifications mismatch, old:", oldLive,
                     " new:", counters_.liveNotifications);
  }
  // A compaction that kept nothing leaves the present sequence only in minSeq, and a resync
  // declares its sequence dropped just before it queues it.
  U64 const minSeq = header(primary).minSeq.load();
  bool const empty = currentPos() == 0;
  if (!empty) sequence_ = entry(activeId(), currentPos() - 1).sequence();
  // If the last entry is 41, a minSeq of 42 is accepted and 43 is not.
  if (!empty && minSeq > sequence_ + 1) {
    return failCheck(handler(), 0, reason, "ConquerWriter::validate() minSeq:", minSeq,
                     " sequence:", sequence_);
  }
  // Numbers declared dropped must not be given out again. With the last entry at 41 and minSeq 42,
  // the next notification gets 43; with an empty file and minSeq 57, it gets 58.
  sequence_ = std::max(sequence_, minSeq);
  counters_.lastSequence = sequence_;
  return true;
}

bool ConquerWriter::rebuildPositions(U64 slotLimit, std::string& reason) {
  constexpr char const* where = "ConquerWriter::validate() pos:";
  counters_.liveNotifications = 0;
  positions_.resize(0);
  // Starting at 0 makes a sequence of 0 invalid, in line with append(), whose first number is 1.
  // Sequences must rise but may have gaps.
  U64 previous = 0;
  for (U32 i = 0; i < currentPos(); ++i) {
    U64 const sequence = entry(activeId(), i).sequence();
    U32 const slot = slotAt(i);
    if (sequence <= previous) {
      return failCheck(handler(), 0, reason, where, i, " prevSeq:", previous,
                       " bad order: ", sequence);
    }
    previous = sequence;
    // A tombstone takes part in the order check above, but it names no slot and is not counted as
    // live.
    if (slot == Entry::tombstone) continue;
    if (slot >= slotLimit) return failCheck(handler(), 0, reason, where, i, " bad slot:", slot);
    if (positions_[slot] != ConquerPos::none) {
      return failCheck(handler(), 0, reason, where, i, " sequence:", sequence,
                       " duplicate notification at pos:", positions_[slot]);
    }
    ++counters_.liveNotifications;
    positions_.positionIs(slot, i);
  }
  return true;
}

bool ConquerWriter::validateFile() const {
  for (ConquerTableId const id : tableIds) {
    if (regions_[id].validateFile()) continue;
    trace(0, "ConquerWriter::validateFile(): ",
          id == primary ? FileName::primaryQueue : FileName::secondaryQueue, " validation failed");
    return false;
  }
  return true;
}

void ConquerWriter::cleanup() const {
  trace(3, "ConquerWriter::cleanup()");
  for (MerlaMem const& region : regions_) region.removeFile();
}

// The caller has to make room first. The entry is filled before currentPos is raised, since
// shadows read every entry below currentPos and would otherwise meet a half-written one.
inline U32 ConquerWriter::append(U32 slot) {
  U32 const position = currentPos();
  entry(activeId(), position).fill(sequence_ + 1, slot);
  header(activeId()).currentPos.store(position + 1);
  counters_.lastSequence = ++sequence_;
  return position;
}

// Gives the position of the slot's live entry, or none. Both checks come before the caller buries
// the entry, as a wrong position would wipe out the notification of another slot.
U32 ConquerWriter::liveEntryOf(U32 slot) const {
  U32 const old = positions_[slot];
  if (old == ConquerPos::none) return old;
  if (old >= capacity()) {
    throwCorruption("ConquerWriter::notify() conquer index out-of-range, tomb:", old,
                    " max:", capacity());
  }
  if (slotAt(old) != slot) {
    throwCorruption("ConquerWriter::notify() conquer slot mismatch, slot:", slotAt(old),
                    " index:", slot);
  }
  return old;
}

// Keeps at most one live entry per slot. If slot 7 has its entry at 3 and currentPos is 10, entry
// 3 becomes a tombstone, entry 10 names slot 7 and the live count stays the same.
void ConquerWriter::notify(U32 slot) {
  trace(9, "ConquerWriter::notify() notifying slot ", slot);
  // Comes before the lookup of the old entry, since a compaction renumbers the entries and
  // positions_ with them.
  makeRoom();
  if (U32 const old = liveEntryOf(slot); old == ConquerPos::none) {
    ++counters_.liveNotifications;
  } else {
    trace(9, "ConquerWriter::notify() tombstoning ", old, " for slot ", slot, " currentPos ",
          currentPos());
    entry(activeId(), old).bury();
    ++counters_.tombstones;
  }
  positions_.positionIs(slot, append(slot));
  ++counters_.notifications;
  // Last, so that a woken shadow finds the entry already published.
  doKickSleepers();
}

// Spends a sequence number, which no shadow can have reached, and declares it dropped.
void ConquerWriter::forceResync() {
  trace(1, "ConquerWriter::forceResync() after sequence:", sequence_);
  makeRoom();
  // After sequence 41 this stores 42 and then queues a tombstone as 42. A shadow at 41 sees a
  // minSeq above its own sequence and resyncs. If the append does not follow, validate() and
  // latestSequence() still accept the header.
  header(primary).minSeq.store(sequence_ + 1);
  append(Entry::tombstone);
}

// Rewrites the queue into the inactive file and makes that the active one. Take sequences 3 for
// slot 1, 5 buried, 8 for slot 2 and 9 for slot 4, with minSeq 5: entries 8 and 9 move to
// positions 0 and 1, and slot 1 loses its position.
void ConquerWriter::compact(U32 room) {
  ConquerTableId const oldId = activeId();
  ConquerTableId const newId = oldId == primary ? secondary : primary;
  trace(9, "ConquerWriter::compact() compacting ", oldId == primary ? "primary" : "secondary",
        " table");
  U64 const minSeq = prune();
  std::span const used(entries(oldId), std::min(currentPos(), capacity()));
  // Index of the first entry above minSeq. Tombstones keep their sequence, so the whole range
  // stays sorted and can be searched.
  auto const firstKept =
      static_cast<U32>(std::ranges::upper_bound(used, minSeq, {}, &Entry::sequence) - used.begin());

  // All that can fail comes first.
  U32 live = 0;
  // Pruned entries are checked as well, but just the kept ones count as live.
  for (U32 i = 0; i < used.size(); ++i) {
    U32 const slot = used[i].slot();
    if (slot == Entry::tombstone) continue;
    if (positions_[slot] != i) {
      throwCorruption("ConquerWriter::compact() conquer slot mismatch, slot:", slot, " pos:", i);
    }
    if (i >= firstKept) ++live;
  }
  // Leaves at least as much free space as there are live entries, so that the next compaction is
  // not due at once: 100 live entries and room for 1 ask for 200, none and room for 1 ask for 1.
  // The same figure decides whether the file may shrink.
  U64 const need = U64{live} + std::max(live, room);
  if (need > capacity(newId) || need < minCapacity_[newId]) resize(newId, need);

  Mem::SharedU32& newPos = header(newId).currentPos;
  // A slow shadow may still be reading this file from before the last swap. It discards what it
  // reads, because the table version has changed since.
  newPos.store(0);
  for (U32 i = 0, to = 0; i < used.size(); ++i) {
    U32 const slot = used[i].slot();
    if (slot == Entry::tombstone) continue;
    if (i < firstKept) {
      trace(9, "ConquerWriter::compact() pruning slot ", i);
      // The next notify() for this slot then counts it as newly live instead of burying an entry
      // that is gone.
      positions_.positionIs(slot, ConquerPos::none);
    } else {
      trace(9, "ConquerWriter::compact() compacting slot ", i, " to slot ", to);
      entry(newId, to).fill(used[i].sequence(), slot);
      positions_.positionIs(slot, to);
      newPos.store(++to);
    }
  }
  counters_.liveNotifications = live;
  // Stored before the swap, so that a shadow moving to the new table can tell from minSeq whether
  // entries it had not read were left out.
  header(primary).minSeq.store(minSeq);
  header(primary).currentTable.setRefAtomic(newId);
  // The writer's own view has to follow too, or append() would go on filling the old file.
  getTable();
  ++counters_.tableSwitches;
}

// Finds the sequence up to which entries can be dropped, but does not store it; compact() does so
// once nothing can fail any more.
U64 ConquerWriter::prune() {
  U64 const minSeq = header(primary).minSeq.load();
  // While readers are still awaited, the lowest sequence among those present says nothing about
  // the others, so nothing more is dropped.
  if (waitingForReaders() != nullptr) {
    trace(9, "ConquerWriter::prune() cannot prune, waiting for readers");
    return minSeq;
  }
  U64 const lowest = lowestSequence();
  if (lowest <= minSeq) {
    trace(9, "ConquerWriter::prune() cannot prune, minSeq:", minSeq, " lowestSequence:", lowest);
    return minSeq;
  }
  // With no reader at all nothing needs keeping, and taking sequence_ makes compact() drop every
  // entry.
  U64 const newMinSeq = lowest == noReader ? sequence_ : lowest;
  trace(9, "ConquerWriter::prune() pruning up to minSeq:", newMinSeq, " (old minSeq:", minSeq,
        ") current sequence: ", sequence_);
  ++counters_.prunes;
  return newMinSeq;
}

// Rounds up to whole pages and uses all of the space. With 4096-byte pages, n = 400 needs 4856
// bytes, so the file grows to 8192 and holds 678 entries.
void ConquerWriter::resize(ConquerTableId id, U64 n) {
  // Shadows walk the active file and the writer appends to it, so just the other one may change
  // its size.
  if (id == activeId()) throw AssertException("ConquerWriter::resize() resizing active conquer");
  MerlaMem const& region = regions_[id];
  U64 const pages = Mem::roundUpToWholePage(fileSizeFor(n));
  U32 const newCapacity = capacityFor(pages);
  trace(2, "ConquerWriter::resize() ", region.getFilename(), " from ", capacity(id), " to ",
        newCapacity, " notifications");
  void const* const oldBase = region.address();
  resizeRegion(id, fileSizeFor(newCapacity));
  if (region.address() != oldBase) {
    trace(5, "ConquerWriter::resize() remap base address changed from ", oldBase, " to ",
          region.address());
    ++counters_.queueFileMoves;
  }
  // Published after the file has its new size, so that a shadow following a growth finds the file
  // long enough to map.
  header(id).notifications.setRefAtomic(newCapacity);
  // The need below which compact() shrinks the file, about half of its present capacity: at 8192
  // bytes and 4096-byte pages it is 336. A single page gives 0, which no need can be below.
  minCapacity_[id] =
      pages == Mem::pageSize_ ? 0 : capacityFor(Mem::roundUpToWholePage(region.size() / 2));
  ++counters_.queueResizes;
}

void ConquerWriter::resizeRegion(ConquerTableId id, U64 size) {
  if (regions_[id].resize(size) != nullptr) return;
  throwWith<Oskel::MemoryResourceException>(
      "ConquerWriter::grow() failed to resize shared memory to size ", size,
      " - the system may be out of memory.");
}

void ConquerWriter::updateNumReaders() {
  trace(5, "ConquerWriter::updateNumReaders() waitingForReaders:", waitingForReaders(),
        " readers:", readers(), " numReaders:", numReaders());
  // The count in the header is left alone while readers are awaited, because it is the number that
  // readers() has to reach. Once they match, the waiting ends and pruning can go on.
  if (waitingForReaders() == nullptr) {
    header(primary).numReaders.store(readers());
  } else if (numReaders() == readers()) {
    stopWaitingForReaders();
  }
}

}  // namespace Merla
