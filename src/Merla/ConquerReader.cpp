/*
 * Follows the writer's notification queue in shared memory and passes the changed slots on to the
 * shadow's store. doProcessNotifications() runs conquer(), which alternates two steps:
 * findPosition() settles on the active file and the next entry, and doConquer() applies one live
 * entry. lastSeq_ tells what has been consumed and outlives a swap of the files, while pos_ holds
 * for the table in currentTable_ and is searched for again after a swap. initialize() has to
 * succeed before the walk, and enable() sets where it starts. When entries were dropped before
 * they were read, the walk stops and the owner resyncs.
 */
#include "Merla/ConquerReader.h"

#include <algorithm>

#include "Merla/MerlaShadow.h"

namespace Merla {

ConquerReader::ConquerReader(DebugHandler& handler, RootPath const& root,
                             Reader::Counters& counters, MerlaShadow& owner)
    : Conquer(handler, root, false),
      ReaderKickSm(handler, root, counters),
      root_(root),
      owner_(owner) {}

bool ConquerReader::attachConquer(ConquerTableId id) {
  MerlaMem& region = regions_[id];
  if (region.memSize() == 0) {
    trace(0, "ConquerReader::attachConquer() ", region.getFilename(),
          " no shared memory region yet");
    return false;
  }
  // The header is enough here: the entries are mapped by doResize(), once findPosition() knows
  // which file is active.
  if (region.attach(sizeof(Header), Mem::Mode::readOnly) == nullptr) {
    trace(0, "ConquerReader::attachConquer() cannot attach to file ", region.getFilename(),
          " with size:", sizeof(Header));
    return false;
  }
  // An empty view makes the next doResize() on this file see a difference and map the entries.
  tableViews_[id] = {};
  header(id).trace(handler());
  return true;
}

bool ConquerReader::initialize() {
  if (!initialized_) {
    throw Oskel::AssertException("ConquerReader::initialize(): ReaderKickSm not initialized");
  }
  if (!attachConquer(primary) || !attachConquer(secondary)) {
    trace(0, "ConquerReader::initialize() attach failed");
    return false;
  }
  U32 const fenix = FenixFile::read(handler(), root_.directory());
  // Another fenix than the slots had means that the table was rebuilt just now.
  if (fenix == 0 || fenix != owner_.fenixId()) {
    trace(0, "ConquerReader::initialize(): ", root_.directory(), " failed to read fenix file");
    return false;
  }
  for (ConquerTableId const id : tableIds) {
    std::string reason;
    // The checks run on a copy, because the writer may change the live header between one check
    // and the next.
    Header const copy = snapshot(header(id), &Header::notifications);
    if (copy.validate(handler(), regions_[id].memSize(), fenix, reason)) continue;
    trace(0, "ConquerReader::initialize(): ", root_.directory(),
          " validate failed, reason: ", reason);
    Util::writeCorruptionFile(handler(), root_.directory(), reason);
    return false;
  }
  // activeId() needs a valid id before the first getTable(), so primary stands in.
  // forgetPosition() then makes swapped() true, and the first findPosition() looks up the real
  // one.
  currentTable_ = {header(primary).currentTable.load().version, primary};
  forgetPosition();
  doConnect();
  return true;
}

bool ConquerReader::filesAreCurrent() const {
  return regions_[primary].fileSize() != 0 && regions_[secondary].fileSize() != 0;
}

bool ConquerReader::doResize() {
  ConquerTableId const id = activeId();
  VerU32 const capacity = header(id).notifications.load();
  // The version is compared along with the value.
  if (capacity == tableViews_[id].mapped) return false;
  // Done before anything can throw, so that a failed remap also leads to a new search. After a
  // successful one it makes findPosition() go round its loop again.
  forgetPosition();
  MerlaMem& region = regions_[id];
  U64 const need = fileSizeFor(capacity.value);
  if (U64 const size = region.memSize(); need > size) {
    throwCorruption("ConquerReader::doResize() requesting to map ", region.getFilename(), " ",
                    capacity.value, " conquer notifications. Requested file resize to ", need,
                    " but real file size is ", size);
  }
  trace(5, "ConquerReader::doResize() ", region.getFilename(), " from ", tableViews_[id].mapped,
        " notifications to ", capacity.value);
  void const* const oldBase = region.address();
  if (region.resize(need) == nullptr) {
    throwWith<Oskel::MemoryResourceException>(
        "ConquerReader::doResize() failed to resize shared memory to size ", need);
  }
  if (region.address() != oldBase) {
    trace(5, "ConquerReader::doResize() changed base address mapping from ", oldBase, " to ",
          region.address());
    ++counters_.queueFileMoves;
  }
  ++counters_.queueResizes;
  tableViews_[id] = {entries(id), capacity};
  trace(5, "ConquerReader::doResize() successful");
  return true;
}

// What read() stored may be a mix of old and new entries when the result is false, so the caller
// has to discard it and find its position again. A CorruptionDetectedException is passed on if the
// table is still the same, since then no swap explains it.
template <class Read>
bool ConquerReader::readsStably(Read read) {
  try {
    read();
  } catch (CorruptionDetectedException const&) {
    if (!swapped()) throw;
  }
  return !swapped();
}

bool ConquerReader::findPosition() {
  // Without a swap the position is still good and nothing is read. Otherwise the loop repeats
  // until lookup, mapping and search have all seen the same table.
  while (swapped()) {
    ++counters_.tableReloads;
    getTable();
    pos_ = 0;
    if (doResize()) continue;
    U32 const used = usedEntries();
    if (readsStably([&] { search(used); })) return used != 0;
    trace(7, "ConquerReader::findPosition() conquerSwapped again");
  }
  return true;
}

// A lastSeq_ beyond the last entry leaves the position at 0, where the walk reports it as damage.
void ConquerReader::search(U32 used) {
  if (used == 0) return;
  auto const sequenceAt = [&](U32 index) { return table()[index].sequence(); };
  // Binary search for the first entry after lastSeq_; gaps in the sequences are normal, since
  // compaction leaves out tombstones. With sequences 3, 5, 8, 9 and lastSeq_ 6, mid 1 holds 5, so
  // pos_ becomes 2; entry 2 holds 8, which ends the loop there. With lastSeq_ 2 the loop is not
  // entered and pos_ stays 0, which is right as well.
  for (U32 low = 0, high = used - 1;
       low <= high && sequenceAt(low) <= lastSeq_ && lastSeq_ <= sequenceAt(high);) {
    ++counters_.searchSteps;
    U32 const mid = low + (high - low) / 2;
    U64 const sequence = sequenceAt(mid);
    if (sequence > lastSeq_) {
      pos_ = mid;
      // Cannot pass below low in a stable table: the loop condition saw sequenceAt(low) <=
      // lastSeq_, so mid is above low here. If a refill breaks that, the index check of the view
      // throws and readsStably() sorts it out.
      high = mid - 1;
      continue;
    }
    pos_ = low = mid + 1;
    if (sequence < lastSeq_) continue;
    // lastSeq_ was the last entry, so there is no entry at pos_ to trace yet.
    if (pos_ == used) return trace(7, "ConquerReader::findPosition() mid pos:", pos_);
    return trace(7, "ConquerReader::findPosition() mid pos:", pos_, " sequence:", sequenceAt(pos_));
  }
  trace(9, "ConquerReader::findPosition() low pos:", pos_, " sequence:", sequenceAt(pos_));
}

// Works on a position of its own making and leaves lastSeq_ alone. If the last entry is 41 and
// forceResync() has just stored minSeq 42, the answer is 42, the sequence about to be queued.
U64 ConquerReader::latestSequence() {
  U64 minSeq = 0;
  U64 latest = 0;
  do {
    findPosition();
  } while (!readsStably([&] {
    minSeq = header(primary).minSeq.load();
    U32 const used = usedEntries();
    // Just after a swap that dropped everything, the file is empty.
    latest = used == 0 ? minSeq : table()[used - 1].sequence();
  }));
  forgetPosition();  // The owner may be asking in the middle of a step, which then moves pos_ on.
  // A resync declares its sequence dropped just before it queues it.
  if (minSeq <= latest + 1) return std::max(minSeq, latest);
  throwCorruption("ConquerReader::latestSequence() minSeq:", minSeq, " sequence:", latest);
}

// The order of the checks matters. The swap comes first, as the values read mean nothing after
// one; then minSeq, since a dropped range would otherwise look like a plain gap; then the
// position, because sequence is still 0 when no entry was read.
ConquerReader::Step ConquerReader::doConquer() {
  for (;;) {
    U32 const used = usedEntries();
    U64 sequence = 0;
    U32 slot = 0;
    bool const stable = readsStably([&] {
      if (pos_ >= used) return;
      sequence = table()[pos_].sequence();
      slot = table()[pos_].slot();
    });
    if (!stable) return Step::swapped;
    // Only a writer that does not know this shadow yet drops what it has not read.
    if (header(primary).minSeq.load() > lastSeq_) return Step::overtaken;
    if (pos_ == used) return Step::caughtUp;
    if (pos_ > used) {
      throwCorruption("ConquerReader::doConquer() unexpected position in active queue, currentPos:",
                      pos_, " tablePos:", used);
    }
    if (sequence <= lastSeq_) {
      throwCorruption(
          "ConquerReader::doConquer() unexpected sequence in in active queue, lastSeq:", lastSeq_,
          " notifSeq:", sequence, " notifSlot:", slot, " currentPos:", pos_, " tablePos:", used);
    }
    bool const isLive = slot != Entry::tombstone;
    if (isLive) {
      trace(9, "ConquerReader::doConquer() notifying slot:", slot, " currentPos:", pos_,
            " table currentPos:", used);
      // The counter moves on before the store runs and is put back if it throws. lastSeq_ and pos_
      // move after success, so a failed slot is met again.
      U64 const reached = std::exchange(counters_.lastSequence, sequence);
      try {
        owner_.store_->doSlot(slot, false);
      } catch (...) {
        counters_.lastSequence = reached;  // Where the walk starts after a reconnect.
        throw;
      }
      ++counters_.notificationsApplied;
    } else {
      trace(9, "ConquerReader::doConquer() notifying slot:", slot, " is tombstoned");
      ++counters_.tombstonesSkipped;
    }
    lastSeq_ = sequence;
    ++pos_;
    if (isLive) return Step::applied;
  }
}

// Returns the sequence reached. The loop goes on after an applied entry or a swap, and ends when
// caught up, overtaken, stopped, out of time or on an empty file.
U64 ConquerReader::conquer() {
  TimeSlice slice(owner_.yieldTime_, owner_.sample_);
  trace(5, "ConquerReader::conquer() Walking conquer queue, sample:", owner_.sample_,
        " yieldTime:", owner_.yieldTime_, " currentPos:", pos_, " start:", slice.start());
  yield_ = false;
  U32 count = 0;
  for (bool more = true; more && !stop_;) {
    // Asking for a count above 0 lets each call apply at least one entry, however short the time
    // slice.
    if (slice.isOver() && count > 0) {
      yield_ = true;
      ++counters_.conquerYields;
      break;
    }
    if (!findPosition()) {
      ++counters_.noPosition;
      break;
    }
    Step const step = doConquer();
    if (step == Step::applied) ++count;
    if (step == Step::swapped) ++counters_.tableReloads;
    if (step == Step::caughtUp) ++counters_.caughtUp;
    overtaken_ = step == Step::overtaken;
    more = step == Step::applied || step == Step::swapped;
  }
  trace(5, "ConquerReader::conquer() Consumed ", count, " notifications in ", slice.elapsed(),
        " seconds until sequence:", lastSeq_, " currentPos:", pos_, " yield:", yield_,
        " stop:", stop_);
  return lastSeq_;
}

U64 ConquerReader::doProcessNotifications() {
  U64 const sequence = conquer();
  // Clearing conquerEnabled_ keeps handleEnabled() from walking on until enable() is called again
  // after the resync.
  if (std::exchange(overtaken_, false)) {
    conquerEnabled_ = false;
    owner_.resync();
  } else if (conquerEnabled_ && !yield_ && !stop_ && sequence < kickedSequence_) {
    // Going to sleep would only bring the next kick, for ever.
    throwCorruption("ConquerReader::doProcessNotifications() queue ends at sequence:", sequence,
                    " kicked for:", kickedSequence_);
  }
  return sequence;
}

// Just CorruptionDetectedException ends here; other exceptions go on to the caller. The scope is
// opened before the event and so outlasts the handling of the damage too.
void ConquerReader::runEvent(void (ReaderKickSm::*event)()) {
  RawMerlaMap::CallScope const scope(owner_.map_);
  try {
    (this->*event)();
  } catch (CorruptionDetectedException const& corruption) {
    if (initialized_) owner_.map_.corruptionDetected(corruption.msg());
  }
}

void ConquerReader::enable() {
  conquerEnabled_ = true;
  handleEnabled();
}

void ConquerReader::handleEnabled() {
  if (!conquerEnabled_) return;
  // Starts from the shared counter, which doConquer() keeps at the last live entry applied.
  // Tombstones after it are simply passed again.
  lastSeq_ = counters_.lastSequence;
  forgetPosition();
  // The qualified name is needed, as the doConquer() of this class hides the one of the base.
  ReaderKickSm::doConquer();
}

void ConquerReader::handleConnected() {
  if (!connected()) return owner_.map_.handleDisconnect();
  ++counters_.connections;
  trace(5, "ConquerReader::handleConnected() connections: ", counters_.connections);
}

void ConquerReader::handleAck() {
  U64 const minSeq = header(primary).minSeq.load();
  trace(1, "ConquerReader::handleAck() minSeq:", minSeq, " previousSeqSent:", previousSeqSent_);
  // Holds the walk back until the owner calls enable(), whichever way the decision below goes.
  conquerEnabled_ = false;
  // A pass may have begun since, and covers everything up to its own sequence.
  bool const missedSome = minSeq > std::max(previousSeqSent_, owner_.latestSeq_);
  // With minSeq 120, previousSeqSent_ 100 and latestSeq_ 110, notifications 111 to 120 may be gone
  // and a resync is due. With latestSeq_ 120 nothing was missed.
  missedSome ? owner_.resync() : owner_.maybeEnableConquer();
}

}  // namespace Merla
