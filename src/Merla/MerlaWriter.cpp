/*
 * Makes the writer's changes to a table of slots, which hold the entries, and hash buckets, which
 * lead to them, and queues the number of each changed slot. initialize() takes over the files on
 * disk or re-formats them under another fenix. write() and remove() finish in one call, whereas
 * directWrite() hands out a buffer that directCommit() publishes, with pending_ carrying the state
 * between the two. Changes look for trouble first: growth, room in the queue and slot moves are
 * checked before a link is switched. Unlinked slots go back through abandonDirectWrite(), so one
 * direct write at most is open.
 */
#include "Merla/MerlaWriter.h"

#include <unistd.h>

#include <atomic>
#include <vector>

#include "Merla/Validator.h"

namespace Merla {
namespace {

// Combines the low 16 bits of the process id with a count kept for the whole process, so tables
// opened one after another by one process get different numbers until the count wraps after 65536.
U32 newFenix() {
  static std::atomic<Vesk::U16> instances;
  return Util::encodeFenix(static_cast<Vesk::U16>(getpid()), instances++);
}

}  // namespace

MerlaWriter::MerlaWriter(DebugHandler& handler, std::string name, U32 maxSize, bool localMem,
                         Ops const& ops, bool fixedCapacity, std::string classType)
    : MerlaBase(ops),
      Debuggable(handler),
      root_(std::move(name)),
      localMem_(localMem),
      slots_(handler, root_, ops_, localMem, maxSize, fixedCapacity, std::move(classType),
             counters_),
      hashMap_(handler, root_, localMem, ops_, slots_, counters_),
      queue_(handler, root_, localMem, counters_) {}

bool MerlaWriter::initialize() {
  if (!localMem_) requireAtomics(handler());
  if (initialized_) return true;
  queue_.createKickSocket();
  attach();
  queue_.doEnableListen();
  // Comes after attach() because closing this file is what wakes the readers' mounters; by then
  // the tables are validated and the queue listens.
  if (!localMem_) FenixFile::write(handler(), root_.directory(), fenix_);
  return initialized_ = true;
}

// The slots attach first, since their capacity and limit are arguments for the buckets and the
// queue.
bool MerlaWriter::attachFiles() {
  counters_ = {};
  bool const slotsLost = slots_.attach(fenix_);
  bool const bucketsLost = hashMap_.buckets().attach(fenix_, slots_.capacity());
  // The queue's call stands first in the expression so that a loss found in the slots or buckets
  // cannot short-circuit it away.
  return queue_.attach(fenix_, slots_.slotLimit()) || slotsLost || bucketsLost;
}

void MerlaWriter::attach() {
  U32 const recorded = localMem_ ? 0 : FenixFile::read(handler(), root_.directory());
  fenix_ = localMem_ ? static_cast<U32>(getpid()) : recorded != 0 ? recorded : newFenix();
  // Readers may still map a slot file that was removed, and leave it only for a new fenix.
  bool const slotsRemoved = recorded != 0 && slots_.region().memSize() == 0;

  // validate() runs only if no file was re-formatted and the slot file was not missing beforehand.
  // That last test was made above because attachFiles() would hide the answer.
  if (attachFiles() || slotsRemoved || !validate()) {
    trace(1, "MerlaWriter::attach() failed, all entries from ", root_.directory(), " will be lost");
    // Zero means that no fenix is recorded, so it must not come out of the increment: 41 becomes
    // 42, but 0xFFFFFFFF wraps to 0 and is raised to 1.
    fenix_ = std::max(fenix_ + 1, U32{1});
    attachFiles();
    if (!validate()) {
      traceAndThrow<Oskel::InvalidInitializeException>(0,
                                                       "MerlaWriter::attach() failed validation");
    }
    trace(1, "MerlaWriter::attach(): re-formatted successfully");
  } else if (queue_.predecessorDied()) {
    queue_.forceResync();  // It may have made a change and died before queueing it.
  }
  if (localMem_) return;
  root_.removeFile(FileName::corruptionDetected);
  trace(1, "MerlaWriter::attach() success ", root_.directory(), " capacity: ", capacity(),
        " fenixId: ", fenix_);
}

void MerlaWriter::detach() {
  // Has to precede slots_.detach(), because giving back the slot of an unfinished direct write
  // needs the slot table.
  abandonDirectWrite();
  queue_.deleteKickSocket();
  slots_.detach();
  hashMap_.buckets().detach();
  queue_.detach();
  initialized_ = false;
}

// Returns false for a detached table and for damage, but exceptions other than
// CorruptionDetectedException pass through. An open direct write is dropped first, as its slot is
// neither free nor linked, so a buffer from directWrite() must not be used after this call.
bool MerlaWriter::validate(U32 fenix) {
  if (slots_.header() == nullptr) return false;
  abandonDirectWrite();
  Validator validator(ops_, slots_, hashMap_, queue_);
  std::string error;
  try {
    if (validator.doValidate(fenix)) return true;
    error = validator.error();
  } catch (CorruptionDetectedException const& corruption) {
    error = corruption.msg();
    trace(0, "Validator::validate caught: ", error);
  }
  trace(0, "Validator::validate() Merla ", root_.directory(), " validation failed: ", error);
  return false;
}

bool MerlaWriter::validateFiles() {
  if (localMem_) return true;
  hashMap_.buckets().region().validateFile();
  slots_.region().validateFile();
  queue_.validateFile();
  queue_.validateSocket();
  FenixFile::validate(handler(), root_.directory(), fenix_);
  // Removed last, so that a report stays in place if one of the steps above throws.
  root_.removeFile(FileName::corruptionDetected);
  return true;
}

void MerlaWriter::cleanup() {
  // A private table owns no file; those under its name are another process's.
  if (localMem_) return;
  // Held until the function returns, so all the removals below happen under the lock.
  Util::AutoLock const lock(handler(), root_, queue_.lockDescriptor());
  trace(1, "MerlaWriter::cleanup() removing Merla files ", root_.directory());
  for (char const* file : {FileName::fenix, FileName::lastOwner, FileName::corruptionDetected}) {
    root_.removeFile(file);
  }
  queue_.cleanup();
  hashMap_.buckets().cleanup();
  slots_.cleanup();
  queue_.removeSocketFile();
  root_.cleanup();
}

Writer::Counters MerlaWriter::writerCounters() const {
  // The kick counts are added to a copy; adding them to counters_ would count them again at the
  // next call.
  Writer::Counters counters = counters_;
  queue_.addKickCounters(counters);
  return counters;
}

// A private table reports notMounted even after initialize().
U32 MerlaWriter::mountStatus() const {
  U32 const status = initialized_ && !localMem_ ? mounted : notMounted;
  trace(5, "MerlaWriter::mountStatus: ", status);
  return status;
}

inline void MerlaWriter::abandonDirectWrite() {
  if (!pending_) [[likely]] {
    return;
  }
  // Only a new key took a slot of its own. A present key was being edited in the look-aside slot,
  // which needs no release.
  if (pending_->isNew) slots_.release(pending_->slot);
  pending_.reset();
}

inline MerlaWriter::Place MerlaWriter::place(RawKey const& key, bool direct) {
  abandonDirectWrite();
  Position const position(ops_, key);
  Place place;
  place.bucket = hashMap_.buckets().bucketOf(position.hash);
  // If the key is found, prev is the link that leads to its slot; if not, prev is the link that
  // must be switched to the new slot. In both cases curr is the link after it.
  place.isNew = !hashMap_.find(position, place.bucket, place.prev, place.curr, queue_);
  // A direct write of a present key also makes up for a growth that failed or was cut off.
  place.grows =
      (place.isNew || direct) && hashMap_.needsGrowth(slots_.occupied() + (place.isNew ? 1 : 0));
  // With 100 slots occupied, a new key asks about 101 and a direct write of a present key about
  // 100, while a plain write of a present key does not ask. The check runs before a slot is taken,
  // so a throw leaves nothing to undo.
  if (place.grows) [[unlikely]] {
    hashMap_.checkResize(true);
  }
  if (place.isNew) {
    // Before the slot leaves the free list: a writer killed in a compaction leaves none astray.
    queue_.makeRoom();
    // nextFree() names the slot that alloc() is about to hand out, so its queue entry is checked
    // while the slot is still free.
    queue_.liveEntryOf(slots_.nextFree());
    // prev and curr can point into the slot region, which alloc() may move; the guards keep both
    // pointers good across that.
    AutoMemMove const keepPrev(place.prev, slots_.region());
    AutoMemMove const keepCurr(place.curr, slots_.region());
    place.slot = slots_.alloc(position.hash);
  } else {
    place.slot = place.prev->index();
  }
  return place;
}

inline void MerlaWriter::prepareToNotify(Place const& place) {
  try {
    queue_.makeRoom();
    queue_.liveEntryOf(place.slot);
  } catch (...) {
    // directCommit() has already emptied pending_ when it calls this, so no later
    // abandonDirectWrite() would return the slot.
    if (place.isNew) slots_.release(place.slot);
    throw;
  }
}

inline void MerlaWriter::rewriteFromLookaside(Slot& slot) {
  Slot& lookaside = slots_.lookaside();
  // The look-aside slot holds the complete new value and this entry's hash before the flag goes
  // up. A reader that sees the flag thus has a whole copy to turn to while the bytes in the slot
  // change.
  lookaside.reversedHash = slot.reversedHash;
  slot.statusIs(slot.status.load() | Slot::LOOKASIDE);
  ops_.copy(slot.value(), lookaside.value());
  slot.publish();
}

// The notification comes first: the entry is in the table even if the buckets cannot grow.
inline void MerlaWriter::announce(Place const& place) {
  queue_.notify(place.slot);
  if (place.grows) [[unlikely]] {
    hashMap_.growBuckets();
  }
}

RawValue const* MerlaWriter::write(RawValue const& value, bool overwrite) {
  Place const at = place(keyOf(value), false);
  Slot& slot = slots_[at.slot];
  if (at.isNew) {
    // The new slot is complete before it can be reached. To put slot 7 between 5 and 9, slot 7
    // first links to 9, and the single store to the link in 5 then makes it visible.
    slot.link.setRefAtomic(at.prev->ref());
    ops_.copy(slot.value(), value);
    slot.publish();
    at.prev->setRefAtomic(at.slot);
  }
  trace(9, "MerlaWriter::write() ", at.isNew ? "new " : "existing ", ops_.text(slot.key()),
        " bucket:", at.bucket, " slot:", at.slot, " next:", at.curr->index());
  if (!at.isNew) {
    // Nothing has changed at this point, so the present value is returned without a notification.
    if (!overwrite) return &slot.value();
    prepareToNotify(at);
    // The caller may pass the very buffer that directWrite() gave out for a present key. The value
    // is then already in place, and memcpy() must not be given overlapping ranges.
    if (&value != &slots_.lookaside().value()) ops_.copy(slots_.lookaside().value(), value);
    rewriteFromLookaside(slot);
  }
  announce(at);
  return &slot.value();
}

// A new key is filled in its own slot, still unlinked, and a present one in the look-aside slot,
// so readers keep the old state until directCommit(). The buffer starts as the empty value with
// the key laid over its front; a present key's old value is not carried over.
RawValue& MerlaWriter::directWrite(RawKey const& key) {
  Place const& at = pending_.emplace(place(key, true));
  ++counters_.directWrites;
  RawValue& buffer = (at.isNew ? slots_[at.slot] : slots_.lookaside()).value();
  ops_.copy(buffer, *ops_.emptyValue);
  std::memcpy(&buffer, &key, ops_.keySize);
  trace(9, "MerlaWriter::directWrite() ", at.isNew ? " new " : " existing ", ops_.text(key),
        " bucket:", at.bucket, " slot:", at.slot, " next:", at.prev->index());
  return buffer;
}

void MerlaWriter::directCommit() {
  U32 const index = pending_ ? pending_->slot : SlotLink::end;
  trace(9, "MerlaWriter::directCommit() slot: ", index);
  Slot& slot = slots_[index];
  // Taken out before anything can throw, since prepareToNotify() releases a new slot itself and a
  // pending_ left behind would release it twice. The saved link pointers still hold because
  // write(), remove() and another directWrite() each drop the pending write first.
  Place const at = *std::exchange(pending_, std::nullopt);
  prepareToNotify(at);
  ++counters_.directCommits;
  if (at.isNew) {
    slot.link.setRefAtomic(at.prev->ref());
    slot.publish();
    at.prev->setRefAtomic(index);
  } else {
    rewriteFromLookaside(slot);
  }
  announce(at);
}

bool MerlaWriter::remove(RawKey const& key, RawValue& removed) {
  abandonDirectWrite();
  Position const position(ops_, key);
  U32 const bucket = hashMap_.buckets().bucketOf(position.hash);
  SlotLink* prev;
  SlotLink* curr;
  if (!hashMap_.find(position, bucket, prev, curr, queue_)) {
    trace(9, "MerlaWriter::remove() ", ops_.text(key), " bucket:", bucket, " not found");
    return false;
  }
  U32 const index = prev->index();
  U32 const count = slots_.occupied();
  // An entry was just found, so a count of zero contradicts the table, and count - 1 below would
  // wrap around.
  if (count == 0) [[unlikely]] {
    throwCorruption("MerlaWriter::remove() occupiedSlots: 0, but slot ", index, " is in use");
  }
  // From here to the copy into `removed` everything is planned and checked; a throw in this
  // stretch leaves the entry in place.
  Moves moves = movesFor(slots_.shrinkTarget(count - 1), index);
  bool const joins = hashMap_.needsShrinking(count - 1);
  if (joins) hashMap_.checkResize(false);
  makeRoomToRemove(moves);
  queue_.liveEntryOf(index);
  for (U32 const slot : moves.from) queue_.liveEntryOf(slot);
  for (U32 const slot : moves.to) queue_.liveEntryOf(slot);

  ops_.copy(removed, slots_[index].value());
  // Unlinking is one store: in a chain 5, 7, 9 the link that led to 7 now leads to 9. The slot is
  // released only after that.
  prev->setRefAtomic(curr->ref());
  slots_.release(index);
  ++counters_.removes;
  queue_.notify(index);
  trace(9, "MerlaWriter::remove() ", ops_.text(key), " bucket:", bucket, " slot:", index);
  doMaybeShrinkSlots(moves);
  if (joins) hashMap_.shrinkBuckets();
  return true;
}

// Searches for the slot's own key and insists that the link found leads to this very slot. A
// second slot with the same key is therefore reported as damage too.
SlotLink& MerlaWriter::linkTo(U32 slot) const {
  Position const position(ops_, slots_[slot].key());
  SlotLink* prev;
  SlotLink* curr;
  bool const found =
      hashMap_.find(position, hashMap_.buckets().bucketOf(position.hash), prev, curr, queue_);
  if (!found || prev->ref() != slot) {
    throwCorruption("MerlaWriter::doMaybeShrinkSlots() fromSlot:", slot,
                    found ? " not referenced" : " key not found");
  }
  return *prev;
}

// With capacity 16, target 8, slot 10 leaving and 9, 10 and 12 occupied, `from` becomes 9 and 12.
// checkShrink() then names a place for each, and is told of `leaving` because that slot will be
// free by then.
MerlaWriter::Moves MerlaWriter::movesFor(U32 target, U32 leaving) const {
  Moves moves{.target = target};
  if (target == 0) return moves;
  for (U32 i = target; i < capacity(); ++i) {
    if (i != leaving && slots_[i].occupied()) {
      // Called only for its throw; the link itself is looked up again when the entry moves.
      linkTo(i);
      moves.from.push_back(i);
    } else {
      trace(9, "MerlaWriter::doMaybeShrinkSlots skipping not occupied slot:", i);
    }
  }
  moves.to = slots_.checkShrink(target, static_cast<U32>(moves.from.size()), leaving);
  return moves;
}

void MerlaWriter::makeRoomToRemove(Moves& moves) {
  if (moves.target != 0) {
    try {
      // One entry for the removed slot and two for each move, its new place and its old one: three
      // moves need 1 + 2 * 3 = 7.
      return queue_.makeRoom(1 + 2 * static_cast<U32>(moves.from.size()));
    } catch (Oskel::MemoryResourceException const& error) {
      // The removal can still succeed; a later one will shrink.
      trace(0, "MerlaWriter::doMaybeShrinkSlots() put off: ", error.what());
      // A target of 0 makes doMaybeShrinkSlots() do nothing, and the empty lists leave remove()
      // only the removed slot to check.
      moves = {};
    }
  }
  queue_.makeRoom();
}

void MerlaWriter::doMaybeShrinkSlots(Moves const& moves) {
  if (moves.target == 0) return;
  // Free slots from the target upwards must go first, or move() could pick a place that the shrink
  // is about to cut off.
  slots_.purgeFreeSlots(moves.target);
  for (U32 i = 0; i < moves.from.size(); ++i) {
    // Looked up afresh for each move, because an entry moved earlier in this loop may have held
    // the link, which then lives in its new slot.
    SlotLink& prev = linkTo(moves.from[i]);
    U32 const to = slots_.move(moves.from[i]);
    // remove() checked the queue entries of the planned places only, so any other place would be
    // notified unchecked.
    if (to != moves.to[i]) {
      throwWith<Oskel::AssertException>("MerlaWriter::doMaybeShrinkSlots() moved to slot:", to,
                                        " not:", moves.to[i]);
    }
    prev.setRefAtomic(to);
    queue_.notify(to);
  }
  slots_.shrink(moves.target);
  // The old places are queued after all the new ones, so whoever follows the queue in order meets
  // an entry's new slot before hearing of its old one.
  for (U32 const from : moves.from) queue_.notify(from);
}

}  // namespace Merla
