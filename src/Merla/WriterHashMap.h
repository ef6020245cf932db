// The writer's walks along the list of entries, and the growth and shrinkage of its buckets.
#pragma once

#include <vector>

#include "Merla/BucketTable.h"
#include "Merla/ConquerWriter.h"
#include "Merla/SlotWriterTable.h"

namespace Merla {

class Validator;

/// All entries form one list in the order of Position, in which each bucket's entries are one run.
/// Doubling the buckets splits every run and halving joins them: no entry moves, and readers keep
/// walking meanwhile. Every walk checks what it meets, and throws CorruptionDetectedException.
class WriterHashMap : public Oskel::Debuggable {
 public:
  WriterHashMap(DebugHandler& handler, RootPath const& root, bool localMem, Ops const& ops,
                SlotWriterTable const& slots, Writer::Counters& counters);

  BucketWriterTable& buckets() { return buckets_; }
  BucketWriterTable const& buckets() const { return buckets_; }
  /// While set, it is told of each slot that first() and next() return.
  void validatorIs(Validator* validator) { validator_ = validator; }

  /// `prev` becomes the link that holds the key's slot or, for an absent key, that will; `curr`
  /// the link of the slot at which the walk stopped, or `prev` at the end of the run. `queue` is
  /// about to be notified of the slot.
  bool find(Position const& position, U32 bucket, SlotLink*& prev, SlotLink*& curr,
            ConquerWriter const& queue) const;
  /// Null for an absent key.
  RawValue const* lookup(RawKey const& key, bool& found) const;
  /// The first entry from that bucket's run on.
  bool first(U32 bucket, RawValue& value, IterHint& hint) const;
  bool next(RawKey const& key, RawValue& value, IterHint& hint) const;

  /// Keep the number of entries between a quarter of the buckets and all of them. The count never
  /// exceeds the slots, so the buckets never pass the power of two that covers those.
  bool needsGrowth(U32 entries) const { return entries > buckets_.numBuckets(); }
  bool needsShrinking(U32 entries) const { return entries < buckets_.numBuckets() / 4; }
  /// Walks the runs as growBuckets() or shrinkBuckets() will, so that damage which would stop it
  /// is a CorruptionDetectedException before the write or removal that calls for it. That change
  /// adds or takes one sound entry, which leaves nothing new to find.
  void checkResize(bool growing) const { splitPoints(growing); }
  void growBuckets();
  void shrinkBuckets();

  /// Checks what a walk of the list does not: each run's stored hashes and its end marker.
  void checkRuns() const;

 private:
  /// The `count`th slot of a walk along a bucket's run.
  Slot& occupiedSlot(U32 index, U32 count, char const* operation) const;
  /// The same, whose key must belong to that bucket.
  Slot& runSlot(U32 index, U32 bucket, U32 count, char const* operation) const;
  /// Position::compare() with such a slot of the key's own run.
  int compareWithSlot(Position const& position, U32 index, U32 count, char const* operation) const;
  bool doNext(Position const& position, RawValue& value, IterHint& hint) const;
  /// Goes on from the end of a run; `hint` is null after a search.
  bool nextRun(RawKey const& key, U32 marker, RawValue& value, IterHint& result,
               IterHint const* hint) const;
  void yield(U32 index, U32 bucket, RawValue& value, IterHint& hint) const;
  /// Where the run's first entry whose hash has `splitBit` is linked from, or else its last link:
  /// the slot that holds the link, or the bucket's marker for the bucket's own. Each entry must be
  /// one of the run's, so that damage which leads a bucket out of its run is found before the
  /// buckets change.
  U32 splitPoint(U32 bucket, U32 splitBit) const;
  /// Those of the runs that a growth splits, or that a shrink joins to the following half.
  std::vector<U32> splitPoints(bool growing) const;
  /// The link that splitPoint() names.
  SlotLink& linkAt(U32 holder) const {
    return SlotLink::isMarker(holder) ? buckets_[SlotLink::indexOf(holder)] : slots_[holder].link;
  }

  Ops const& ops_;
  SlotWriterTable const& slots_;
  BucketWriterTable buckets_;
  Writer::Counters& counters_;
  Validator* validator_ = nullptr;
};

}  // namespace Merla
