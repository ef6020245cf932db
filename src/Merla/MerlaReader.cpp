/*
 * Answers lookups and ordered iteration straight from memory that another process may be changing.
 * A public operation runs as a step inside untilStable(), and the step walks from a bucket along a
 * chain of slots, copying each through readSlot() before it looks at the key. A chain closes with
 * a marker that names a further bucket or the end of the list, which is how first() and next()
 * pass from one run to another. The hint they fill in lets the following next() start at a slot
 * instead of a bucket. initialize() has to succeed before any of this.
 */
#include "Merla/MerlaReader.h"

namespace Merla {

// The tables are built from root_ and counters_, so both must stay declared ahead of them in the
// class.
MerlaReader::MerlaReader(DebugHandler& handler, std::string name, Ops const& ops)
    : MerlaBase(ops),
      Debuggable(handler),
      root_(std::move(name)),
      buckets_(handler, root_, counters_),
      slots_(handler, root_, ops_, counters_),
      scratch_(ops) {}

bool MerlaReader::initialize() {
  requireAtomics(handler());
  if (initialized_) return true;
  if (!buckets_.attach()) {
    trace(0, "MerlaReader::initialize() buckets.attach() failed");
    return false;
  }
  if (!slots_.attach()) {
    trace(0, "MerlaReader::initialize() slots attach() failed");
    return false;
  }
  // Read before the headers are validated, because both are checked against this id. Zero stands
  // for a failed read.
  fenixId_ = FenixFile::read(handler(), root_.directory());
  if (fenixId_ == 0) {
    trace(0, "MerlaReader::initialize(): ", root_.directory(), " failed to read fenix file");
    return false;
  }
  if (!validateHeaders()) return false;
  trace(1, "MerlaReader::initialize() success ", root_.directory(), " capacity: ", capacity(),
        " fenixId: ", fenixId_);
  // Set only after every check has passed. Until then members() and maxSize() answer 0 instead of
  // reaching through a header pointer.
  return initialized_ = true;
}

// Each header is copied before its file is measured, since the writer may be growing both.
bool MerlaReader::validateHeaders() {
  std::string reason;
  BucketTable::Header const buckets = buckets_.headerSnapshot();
  SlotTable::Header const slots = slots_.headerSnapshot();
  if (!buckets.validate(handler(), buckets_.region().memSize(), fenixId_, reason)) {
    trace(0, "MerlaReader::initialize() buckets.validate() failed");
  } else if (!slots.validate(handler(), ops_, slots_.region().memSize(), fenixId_, reason)) {
    trace(0, "MerlaReader::initialize() slots validate() failed");
    // Its writer would find it sound and call this reader back, over and over.
    if (slots.isForeign(ops_)) return false;
  } else {
    return true;
  }
  Util::writeCorruptionFile(handler(), root_.directory(), reason);
  return false;
}

void MerlaReader::detach() {
  if (!initialized_) return trace(5, "MerlaReader::detach() already detached");
  buckets_.detach();
  slots_.detach();
  // Makes a second call return early, such as the one from the destructor.
  initialized_ = false;
  trace(1, "MerlaReader::detach() ", root_.directory(), " detached");
}

// A result counts only if doResize() finds nothing new after the step, and so does a corruption
// exception, which may merely come from walking with outdated counts. If the table grows from 64
// to 128 slots during a step, its result is dropped and it runs again with 128 mapped. A step must
// therefore bear being repeated after it has already written to its outputs.
template <class Step>
[[gnu::always_inline]] inline auto MerlaReader::untilStable(Step step) const {
  // Reading a page that the writer has given back allocates it: a SIGBUS on a full file system.
  if (capacity() != 0) doResize();
  for (;;) {
    try {
      auto const result = step();
      if (!doResize()) [[likely]] {
        return result;
      }
    } catch (CorruptionDetectedException const&) {
      if (!doResize()) throw;
    }
  }
}

// The status word is loaded before and after the copy, and equal values mean that the copy is
// whole. While LOOKASIDE is set the data comes from the look-aside slot, but the second load is
// still of the slot's own status. `copy` may run several times and may see half-written bytes, so
// it must only copy and not interpret.
template <class Copy>
[[gnu::always_inline]] inline MerlaReader::SlotCopy MerlaReader::readSlot(Slot const& slot,
                                                                          Copy copy) const {
  for (;;) {
    U32 const status = slot.status.load();
    Slot const* source = &slot;
    if ((status & Slot::LOOKASIDE) != 0) [[unlikely]] {
      ++counters_.lookasideReads;
      source = &slots_.lookaside();
    }
    U32 const reversedHash = source->reversedHash;
    copy(source->value());
    // Keeps the data loads ahead of the second status load. Otherwise the status could be
    // rechecked too early and a torn copy would pass.
    Mem::Atomics::afterDataLoads();
    if (slot.status.load() == status) [[likely]] {
      return {status, reversedHash};
    }
  }
}

[[gnu::always_inline]] inline MerlaReader::SlotCopy MerlaReader::readValue(Slot const& slot,
                                                                           RawValue& value) const {
  return readSlot(slot, [&](RawValue const& shared) { ops_.copy(value, shared); });
}

inline bool MerlaReader::mustRetry(SeenLink const& link) const {
  if (!link.changed()) [[likely]] {
    return false;
  }
  ++counters_.chainRetries;
  return true;
}

inline void MerlaReader::checkWalkLength(U32 count, char const* operation) const {
  // Callers count from 1, so with a capacity of 8 a chain of 8 slots passes and a ninth step
  // throws. Without this bound a ring of links would be walked forever.
  if (count > capacity()) [[unlikely]] {
    throwCorruption(operation, " hash chain cycle detected, slotCount:", count,
                    " capacity:", capacity());
  }
}

// The second test admits keys of the upper half in the matching bucket of the lower half. With 8
// buckets, a key of bucket 5 may stand in the run of bucket 1, as 1 + 4 = 5, but a key of bucket 1
// may not stand in the run of bucket 5.
inline bool MerlaReader::belongsTo(RawKey const& key, U32 bucket) const {
  U32 const own = buckets_.bucketOf(ops_.hash(key));
  return own == bucket || own == bucket + buckets_.numBuckets() / 2;
}

RawValue const& MerlaReader::lookup(RawKey const& key, bool& found) const {
  // Cleared first, so that it does not keep an old true if the lookup throws.
  found = false;
  found = untilStable([&] { return doLookup(key); });
  // A hit refers to scratch_, which the next lookup on this reader overwrites.
  return *(found ? &scratch_.value() : ops_.emptyValue);
}

bool MerlaReader::doLookup(RawKey const& key) const {
  constexpr char const* operation = "MerlaReader::doLookup()";
  if (buckets_.numBuckets() == 0) [[unlikely]] {
    trace(5, operation, " bucket table detached");
    return false;
  }
  Position const position(ops_, key);
  U32 const bucket = buckets_.bucketOf(position.hash);
  SeenLink link(buckets_[bucket]);
  for (U32 count = 1; !SlotLink::isMarker(link.next()); ++count) {
    checkWalkLength(count, operation);
    Slot const& slot = slots_[link.next()];
    SlotCopy const copy = readValue(slot, scratch_.value());
    // Taken before the check of the link that led here. Read after it, this could be the link of a
    // slot that had meanwhile been put to another use.
    SeenLink const onward(slot.link);
    if (mustRetry(link)) {
      link = SeenLink(buckets_[bucket]);
      // The loop's increment brings this back to 1, so a restarted walk gets the full allowance of
      // steps.
      count = 0;
      continue;
    }
    RawKey const& copiedKey = scratch_.key();
    if (!copy.occupied()) {
      throwCorruption(operation, " slot:", link.next(),
                      " not marked as occupied key:", ops_.text(copiedKey));
    }
    int const order = position.compare(copy.reversedHash, copiedKey);
    if (order == 0) return true;
    if (!belongsTo(copiedKey, bucket)) {
      throwCorruption(operation, " corrupt key detected key:", ops_.text(copiedKey),
                      " bucketIndex:", bucket);
    }
    // Runs are sorted by reversed hash and then key, so once the sought key sorts before a slot it
    // cannot come later.
    if (order < 0) break;
    link = onward;
  }
  if (SlotLink::isMarker(link.next()) && link.next() != SlotLink::end) {
    buckets_[SlotLink::indexOf(link.next())];  // A marker must name a bucket.
  }
  buckets_.checkResize();
  return false;
}

bool MerlaReader::first(RawValue& value, IterHint& hint) const {
  if (untilStable([&] { return first(0, value, hint); })) return true;
  // An attempt that was given up may have left a copied entry in the caller's value.
  ops_.copy(value, *ops_.emptyValue);
  return false;
}

bool MerlaReader::first(U32 bucket, RawValue& value, IterHint& hint) const {
  constexpr char const* operation = "MerlaReader::first()";
  for (U32 markers = 0;;) {
    SeenLink const link(buckets_[bucket]);
    if (link.next() == SlotLink::end) {
      trace(8, operation, " none found!");
      return false;
    }
    if (SlotLink::isMarker(link.next())) {
      // Empty buckets are skipped by following their markers. With 4 buckets, a walk from bucket 0
      // can follow 3 markers; a fourth would lead back to a bucket already seen. Reading a bucket
      // again after a changed link does not count.
      if (++markers >= buckets_.numBuckets()) {
        throwCorruption(operation, " has bucket cycle detected, bucketCount: ", markers,
                        " numBuckets: ", buckets_.numBuckets());
      }
      bucket = SlotLink::indexOf(link.next());
      continue;
    }
    SlotCopy const copy = readValue(slots_[link.next()], value);
    if (mustRetry(link)) continue;
    Ops::Text const key = ops_.text(keyOf(value));
    if (!copy.occupied()) {
      throwCorruption(operation, " slot:", link.next(), " not marked as occupied key:", key);
    }
    if (!belongsTo(keyOf(value), bucket)) {
      throwCorruption(operation, " corrupt key detected, key:", key, " bucket:", bucket);
    }
    hint = {copy.status, link.next(), bucket};
    trace(9, operation, " ", ops_.text(value), " found at bucket ", bucket, ", saving ", hint);
    return true;
  }
}

bool MerlaReader::next(RawKey const& key, RawValue& value, IterHint& hint) const {
  Position const position(ops_, key);
  bool repeating = false;
  return untilStable([&] {
    // The first attempt may already have overwritten the hint with the entry it found. This bucket
    // number sends the repeat to searchNext(), which relies on the key alone.
    if (std::exchange(repeating, true)) hint.bucket = IterHint::nowhere;
    if (!doNext(position, value, hint)) return false;
    // This is what ends an iteration over a list that damage has closed into a ring.
    if (position.isBefore(keyOf(value))) return true;
    throwCorruption("MerlaReader::doNext() key out of order, slot:", hint.slot);
  });
}

void MerlaReader::checkSuccessor(RawValue const& value, U32 bucket) const {
  if (belongsTo(keyOf(value), bucket)) return;
  throwCorruption("MerlaReader::doNext() corrupt key detected key:", ops_.text(keyOf(value)),
                  " bucketIndex ", bucket);
}

bool MerlaReader::doNext(Position const& position, RawValue& value, IterHint& hint) const {
  // The hint may be older than a change of the bucket count, or than the slot: a status word
  // starts afresh in a slot that shrank away and grew back.
  if (hint.slot >= capacity() || hint.bucket != buckets_.bucketOf(position.hash)) {
    return searchNext(position, value, hint);
  }
  Slot const& hinted = slots_[hint.slot];
  // Loaded before the slot is copied. If the status then still equals the hint's version, the slot
  // has not changed since the hint was made, so this link belongs to the key being continued from.
  SeenLink const link(hinted.link);
  SlotCopy const current = readValue(hinted, value);
  if (current.status != hint.version || ops_.compare(keyOf(value), position.key) != 0) {
    return searchNext(position, value, hint);
  }

  // Kept for the traces, since `hint` is overwritten with the new position first.
  IterHint const used = hint;
  if (SlotLink::isMarker(link.next())) {
    return nextRun(position.key, link.next(), value, hint, &used);
  }
  SlotCopy const copy = readValue(slots_[link.next()], value);
  // The hinted slot may itself have left the chain, so the search restarts from the bucket instead
  // of reading this link again.
  if (link.changed()) return searchNext(position, value, hint);
  if (!copy.occupied()) {
    throwCorruption("MerlaReader::doNext() slot:", link.next(),
                    " not marked as occupied key:", ops_.text(keyOf(value)));
  }
  checkSuccessor(value, hint.bucket);
  hint = {copy.status, link.next(), hint.bucket};
  trace(9, "MerlaReader::doNext() ", ops_.text(position.key), " success ", ops_.text(value),
        " using ", used, ", saving new slot hint ", hint.slot);
  return true;
}

// Finds the first entry that sorts after the position, whether or not the key is still there. With
// entries in the order A, B, C, going on from B gives C even if B has been removed meanwhile.
bool MerlaReader::searchNext(Position const& position, RawValue& value, IterHint& hint) const {
  constexpr char const* operation = "MerlaReader::doNext()";
  ++counters_.hintMisses;
  Ops::Text const key = ops_.text(position.key);
  Ops::Text const copiedKey = ops_.text(keyOf(value));
  U32 const bucket = buckets_.bucketOf(position.hash);
  SeenLink link(buckets_[bucket]);
  for (U32 count = 1; !SlotLink::isMarker(link.next()); ++count) {
    checkWalkLength(count, operation);
    Slot const& slot = slots_[link.next()];
    SlotCopy const copy = readValue(slot, value);
    SeenLink const onward(slot.link);
    trace(9, operation, " ", key, " comparing slot ", link.next(), " ", copiedKey);
    if (mustRetry(link)) {
      link = SeenLink(buckets_[bucket]);
      count = 0;
      continue;
    }
    if (!copy.occupied()) {
      throwCorruption(operation, " slot:", link.next(), " not marked as occupied key:", copiedKey);
    }
    if (position.compare(copy.reversedHash, keyOf(value)) < 0) {
      checkSuccessor(value, bucket);
      hint = {copy.status, link.next(), bucket};
      trace(9, operation, " ", key, " success ", ops_.text(value), ", saving ", hint);
      return true;
    }
    link = onward;
    trace(9, operation, " ", key, " next slot ", SlotLink::indexOf(link.next()), " success ");
  }
  return nextRun(position.key, link.next(), value, hint, nullptr);
}

bool MerlaReader::nextRun(RawKey const& key, U32 marker, RawValue& value, IterHint& result,
                          IterHint const* hint) const {
  if (marker == SlotLink::end) {
    trace(9, "MerlaReader::doNext() ", ops_.text(key), " failed");
    return false;
  }
  U32 const bucket = SlotLink::indexOf(marker);
  trace(9, "MerlaReader::doNext() ", ops_.text(key), " next bucket ", bucket, UsedHint{hint});
  // This overload does not call untilStable(), so it stays part of the caller's step and is
  // repeated along with it.
  return first(bucket, value, result);
}

bool MerlaReader::getValue(U32 slotIndex, RawValue& value) const {
  return untilStable([&] { return readValue(slots_[slotIndex], value).occupied(); });
}

bool MerlaReader::getKey(U32 slotIndex, RawKey& key) const {
  // Copies just the key, which lies at the start of the value, so the caller's buffer need not
  // have room for a whole value.
  auto const copyKey = [&](RawValue const& shared) { std::memcpy(&key, &shared, ops_.keySize); };
  return untilStable([&] { return readSlot(slots_[slotIndex], copyKey).occupied(); });
}

bool MerlaReader::safeValue(U32 slotIndex, RawValue& value) const {
  // Tested against the writer's count, not the mapped one, so a slot added since the last resize
  // is not turned away; getValue() follows the resize.
  if (U32 const bound = publishedSlots(); slotIndex >= bound) {
    trace(5, "MerlaReader::safeValue() slotIndex:", slotIndex, " shmemCapacity:", bound,
          ", returning not found");
    return false;
  }
  try {
    return getValue(slotIndex, value);
  } catch (CorruptionDetectedException const&) {
    trace(5, "MerlaReader::safeValue() unable to retrieve slotIndex:", slotIndex,
          ", returning not found");
    return false;
  }
}

}  // namespace Merla
