/*
 * Walks one linked list of slots, sorted by bit-reversed hash and then by key, that is divided
 * into one run per bucket. A run ends in a marker that names the bucket whose run comes next, or
 * in SlotLink::end, so an iteration passes from run to run by links alone. Steps onto an entry go
 * through occupiedSlot() or runSlot(), which throw on damage. Growing and shrinking rewrite links
 * and the published bucket count but move no entry, and the order of those writes is what lets
 * readers carry on.
 */
#include "Merla/WriterHashMap.h"

#include <vector>

#include "Merla/Validator.h"

namespace Merla {

WriterHashMap::WriterHashMap(DebugHandler& handler, RootPath const& root, bool localMem,
                             Ops const& ops, SlotWriterTable const& slots,
                             Writer::Counters& counters)
    : Debuggable(handler),
      ops_(ops),
      slots_(slots),
      buckets_(handler, root, localMem, counters),
      counters_(counters) {}

inline Slot& WriterHashMap::occupiedSlot(U32 index, U32 count, char const* operation) const {
  // A sound run holds a slot at most once, so no walk needs more steps than there are slots: with
  // a capacity of 8, a count of 9 proves a ring.
  if (count > slots_.capacity()) {
    throwCorruption(operation, " hash chain cycle detected, slotCount:", count,
                    " capacity:", slots_.capacity());
  }
  Slot& slot = slots_[index];
  if (!slot.occupied()) throwCorruption(operation, " slot: ", index, " not marked as occupied");
  return slot;
}

inline Slot& WriterHashMap::runSlot(U32 index, U32 bucket, U32 count, char const* operation) const {
  Slot& slot = occupiedSlot(index, count, operation);
  // The bucket is worked out from the key itself, not from the stored reversedHash. This catches a
  // link into a foreign run, but not a wrong stored hash, which checkRuns() looks for.
  if (buckets_.bucketOf(ops_.hash(slot.key())) != bucket) {
    throwCorruption(operation, " corrupt key detected, slot: ", index);
  }
  return slot;
}

inline int WriterHashMap::compareWithSlot(Position const& position, U32 index, U32 count,
                                          char const* operation) const {
  Slot const& slot = occupiedSlot(index, count, operation);
  // Negative means that the sought key sorts before this slot, so the rest of the run cannot hold
  // it.
  int const order = position.compare(slot.reversedHash, slot.key());
  // The key that is sought is known to belong here, which saves hashing it again.
  if (order != 0) runSlot(index, buckets_.bucketOf(position.hash), count, operation);
  return order;
}

bool WriterHashMap::find(Position const& position, U32 bucket, SlotLink*& prev, SlotLink*& curr,
                         ConquerWriter const& queue) const {
  constexpr char const* operation = "WriterHashMap::find()";
  prev = curr = &buckets_[bucket];
  int order = 1;
  // `prev` trails `curr` by one link. In a run of A and C, a search for B stops with `prev` on A's
  // link and `curr` on C's; one for D runs off the end with both on C's. In an empty run both stay
  // on the bucket's own link, and the initial order of 1 makes the result false.
  for (U32 count = 1, index = prev->ref(); !SlotLink::isMarker(index); ++count) {
    // In a large table each of these misses the cache; asked for together, they cost one wait.
    slots_.prefetch(index);
    queue.prefetch(index);
    order = compareWithSlot(position, index, count, operation);
    curr = &slots_[index].link;
    if (order <= 0) break;
    prev = curr;
    index = prev->ref();
    trace(9, operation, " ", ops_.text(position.key), " next curr:", SlotLink::indexOf(index));
  }
  trace(9, operation, " ", ops_.text(position.key), order == 0 ? " found" : " not found",
        " curr:", prev->index(), " next:", curr->index());
  return order == 0;
}

RawValue const* WriterHashMap::lookup(RawKey const& key, bool& found) const {
  constexpr char const* operation = "WriterHashMap::lookup()";
  Position const position(ops_, key);
  U32 const bucket = buckets_.bucketOf(position.hash);
  for (U32 count = 1, index = buckets_[bucket].ref(); !SlotLink::isMarker(index); ++count) {
    int const order = compareWithSlot(position, index, count, operation);
    Slot const& slot = slots_[index];
    // The run is sorted, so the first slot beyond the key settles that it is absent.
    if (order < 0) break;
    if (order == 0) {
      trace(9, operation, " ", ops_.text(slot.value()), " found bucket:", bucket, " slot:", index);
      found = true;
      return &slot.value();
    }
    index = slot.link.ref();
  }
  trace(8, operation, " ", ops_.text(key), " not found bucket:", bucket);
  found = false;
  return nullptr;
}

void WriterHashMap::yield(U32 index, U32 bucket, RawValue& value, IterHint& hint) const {
  if (validator_ != nullptr) validator_->markOccupied(index);
  ops_.copy(value, slots_[index].value());
  // The status word is kept as the hint's version; doNext() takes the short way only while the
  // slot still shows the same one.
  hint = {slots_[index].status.load(), index, bucket};
}

bool WriterHashMap::first(U32 bucket, RawValue& value, IterHint& hint) const {
  constexpr char const* operation = "WriterHashMap::first()";
  U32 index = buckets_[bucket].ref();
  // Each empty bucket passes the walk on to the next. With 4 empty buckets, a walk from bucket 0
  // reads the markers for 2, 1 and 3 and then the end as its fourth, so the end must be tested
  // before the count: a fourth marker that is not the end proves a ring.
  for (U32 markers = 1; SlotLink::isMarker(index); ++markers) {
    if (index == SlotLink::end) {
      trace(8, operation, " none found!");
      return false;
    }
    if (markers >= buckets_.numBuckets()) {
      throwCorruption(operation, " has bucket cycle detected, bucketCount: ", markers,
                      " numBuckets: ", buckets_.numBuckets());
    }
    bucket = SlotLink::indexOf(index);
    index = buckets_[bucket].ref();
  }
  // runSlot() would refuse this slot as well, but its message would not name the bucket that led
  // here.
  if (!slots_[index].occupied()) {
    throwCorruption(operation, " slot: ", index, " from bucket: ", bucket,
                    " not marked as occupied");
  }
  runSlot(index, bucket, 1, operation);
  yield(index, bucket, value, hint);
  trace(9, operation, " ", ops_.text(value), " found at bucket ", bucket);
  return true;
}

bool WriterHashMap::next(RawKey const& key, RawValue& value, IterHint& hint) const {
  Position const position(ops_, key);
  // doNext() has already overwritten `value` and `hint` when the order is checked, so after the
  // exception they hold the entry that was refused.
  if (!doNext(position, value, hint)) return false;
  // This is what ends an iteration over a list that damage has closed into a ring.
  if (position.isBefore(keyOf(value))) return true;
  throwCorruption("WriterHashMap::next() key out of order, slot: ", hint.slot);
}

bool WriterHashMap::doNext(Position const& position, RawValue& value, IterHint& hint) const {
  constexpr char const* operation = "WriterHashMap::next()";
  Ops::Text const key = ops_.text(position.key);
  U32 const bucket = buckets_.bucketOf(position.hash);

  // A status word alone proves nothing: it starts afresh in a slot that shrank away and grew back.
  if (hint.slot < slots_.capacity() && hint.bucket < buckets_.numBuckets() &&
      slots_[hint.slot].status.load() == hint.version &&
      ops_.compare(slots_[hint.slot].key(), position.key) == 0) {
    // yield() and first() overwrite the caller's hint, so the one that was used is copied for the
    // bucket and the traces below.
    IterHint const used = hint;
    U32 const index = slots_[hint.slot].link.ref();
    if (SlotLink::isMarker(index)) return nextRun(position.key, index, value, hint, &used);
    runSlot(index, bucket, 1, operation);
    yield(index, used.bucket, value, hint);
    trace(9, operation, " ", key, " success ", ops_.text(value), " using ", used,
          ", saving new slot hint ", index);
    return true;
  }

  ++counters_.nextRelookups;
  U32 index = buckets_[bucket].ref();
  for (U32 count = 1; !SlotLink::isMarker(index); ++count) {
    Slot const& slot = runSlot(index, bucket, count, operation);
    trace(9, operation, " ", key, " comparing slot ", index, " ", ops_.text(slot.value()));
    // The key itself compares equal and is passed over. It need not be there at all: an entry
    // removed since the last step still has a place in the order, and the iteration goes on from
    // it.
    if (position.compare(slot.reversedHash, slot.key()) < 0) {
      yield(index, bucket, value, hint);
      trace(9, operation, " ", key, " success ", ops_.text(value));
      return true;
    }
    index = slot.link.ref();
    trace(9, operation, " ", key, " next slot ", SlotLink::indexOf(index));
  }
  return nextRun(position.key, index, value, hint, nullptr);
}

bool WriterHashMap::nextRun(RawKey const& key, U32 marker, RawValue& value, IterHint& result,
                            IterHint const* hint) const {
  if (marker == SlotLink::end) {
    trace(8, "WriterHashMap::next() ", ops_.text(key), " failed");
    return false;
  }
  U32 const bucket = SlotLink::indexOf(marker);
  trace(9, "WriterHashMap::next() ", ops_.text(key), " next bucket ", bucket, UsedHint{hint});
  return first(bucket, value, result);
}

U32 WriterHashMap::splitPoint(U32 bucket, U32 splitBit) const {
  U32 const reversedBit = Util::reverse(splitBit);
  U32 holder = SlotLink::markerFor(bucket);
  for (U32 count = 1, index = buckets_[bucket].ref(); !SlotLink::isMarker(index); ++count) {
    Slot const& slot = runSlot(index, bucket, count, "WriterHashMap::splitPoint()");
    // Entries of one bucket agree in the hash bits below `splitBit`, so that bit is the first to
    // order them once reversed, and those without it come first. Splitting bucket 1 of 4 with bit
    // 4, the hashes 1, 9, 5, 13 stand in this order; the walk stops at 5 and returns the slot of
    // 9.
    if ((slot.reversedHash & reversedBit) != 0) break;
    holder = index;
    index = slot.link.ref();
  }
  return holder;
}

std::vector<U32> WriterHashMap::splitPoints(bool growing) const {
  U32 const numBuckets = buckets_.numBuckets();
  std::vector<U32> points(growing ? numBuckets : numBuckets / 2);
  // A split bit of 0 matches no entry, so for a shrink each walk goes to the end of its run and
  // returns the holder of the last link.
  for (U32 b = 0; b < points.size(); ++b) points[b] = splitPoint(b, growing ? numBuckets : 0);
  return points;
}

// Until the count is published readers do not use the new buckets; from then until its run is cut,
// one that enters an old bucket just walks on into the new bucket's entries.
void WriterHashMap::growBuckets() {
  U32 const old = buckets_.numBuckets();
  trace(2, "WriterHashMap::growBuckets() growing from: ", old, " to: ", 2 * old);
  // Found before anything changes, so that damage throws with the table as it was. They are
  // indexes and not pointers because resize() may map the buckets at a new address.
  std::vector<U32> const splits = splitPoints(true);
  buckets_.resize(2 * old);
  // The new bucket starts at the first entry that has the split bit or, if there is none, takes
  // over the old run's end marker. This must precede the new count, which sends readers here.
  for (U32 b = 0; b < old; ++b) buckets_[old + b].setRefAtomic(linkAt(splits[b]).ref());
  buckets_.header()->numBuckets.setRefAtomic(2 * old);
  // The cut comes last. Earlier, a reader still using the old count would meet a marker for a
  // bucket beyond it.
  for (U32 b = 0; b < old; ++b) linkAt(splits[b]).setRefAtomic(SlotLink::markerFor(old + b));
}

void WriterHashMap::shrinkBuckets() {
  U32 const half = buckets_.numBuckets() / 2;
  std::vector<U32> const ends = splitPoints(false);
  // Bucket b is followed directly by half + b in the list, so its last link holds just that
  // bucket's marker. Replacing the marker with the upper bucket's first link joins the runs; if
  // the upper one is empty, its end marker is copied.
  for (U32 b = 0; b < half; ++b) linkAt(ends[b]).setRefAtomic(buckets_[half + b].ref());
  // Published only when the lower runs reach all entries, and before resize() takes the upper
  // buckets away.
  buckets_.header()->numBuckets.setRefAtomic(half);
  buckets_.resize(half);
  trace(2, "WriterHashMap::shrinkBuckets() shrunk to numBuckets: ", half);
}

void WriterHashMap::checkRuns() const {
  constexpr char const* operation = "WriterHashMap::checkRuns()";
  U32 const numBuckets = buckets_.numBuckets();
  if (buckets_.header()->numBuckets.ref() != numBuckets) {
    throwCorruption(operation, " bad numBuckets:", buckets_.header()->numBuckets.load());
  }
  for (U32 bucket = 0; bucket < numBuckets; ++bucket) {
    U32 index = buckets_[bucket].ref();
    for (U32 count = 1; !SlotLink::isMarker(index); ++count) {
      Slot const& slot = runSlot(index, bucket, count, operation);
      // find() and lookup() order by the stored hash, so a wrong one could hide an entry although
      // its key is in the right bucket.
      if (slot.reversedHash != Util::reverse(ops_.hash(slot.key()))) {
        throwCorruption(operation, " corrupt hash detected, slot: ", index);
      }
      index = slot.link.ref();
    }
    // Runs follow one another in the order of their bit-reversed numbers.
    U32 const following = Util::reverse(Util::reverse(bucket) + Util::reverse(numBuckets / 2));
    // With 4 buckets the runs come in the order 0, 2, 1, 3. After bucket 3 the reversed sum
    // overflows to 0, which stands for the end of the list.
    if (index != (following == 0 ? SlotLink::end : SlotLink::markerFor(following))) {
      throwCorruption(operation, " bad end marker: ", Hex{index}, " bucket: ", bucket);
    }
  }
}

}  // namespace Merla
