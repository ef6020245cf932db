// The table as any other process sees it, straight from shared memory.
#pragma once

#include <string>

#include "Merla/BucketTable.h"
#include "Merla/MerlaBase.h"
#include "Merla/SlotReaderTable.h"

namespace Merla {

/// Takes no lock and never writes to the table.
///
/// It trusts a copy of a slot if the status word was the same before and after, a step along a link
/// if the link is unchanged after the copy, and a whole operation if neither file changed its count
/// meanwhile; otherwise it repeats. What is still inconsistent then is damage.
class MerlaReader final : public MerlaBase, Oskel::Debuggable {
 public:
  MerlaReader(DebugHandler& handler, std::string name, Ops const& ops);
  ~MerlaReader() override { detach(); }

  /// Maps the headers; the first operation maps the rest. Damage is reported to the writer.
  bool initialize() override;
  void detach() override;

  RawValue const& lookup(RawKey const& key, bool& found) const override;
  bool first(RawValue& value, IterHint& hint) const override;
  bool next(RawKey const& key, RawValue& value, IterHint& hint) const override;

  /// Copy from a slot by its number, and return whether it is occupied.
  bool getValue(U32 slotIndex, RawValue& value) const;
  bool getKey(U32 slotIndex, RawKey& key) const;
  /// As getValue(), but a slot that cannot be read counts as free.
  bool safeValue(U32 slotIndex, RawValue& value) const;

  /// Follows the writer's resizing of both files; returns whether there was any.
  bool doResize() const {
    bool const slotsChanged = slots_.doResize();
    return buckets_.doResize() || slotsChanged;
  }

  U32 members() const override { return initialized_ ? slots_.header()->occupiedSlots.load() : 0; }
  U32 minSize() const override { return 0; }
  U32 maxSize() const override { return initialized_ ? slots_.header()->maxSlots : 0; }
  U32 capacity() const override { return slots_.capacity(); }
  /// The writer's slot count at this moment.
  U32 publishedSlots() const { return slots_.publishedSlots(); }
  MerlaType type() const override { return MerlaType::reader; }
  Reader::Counters readerCounters() const override { return counters_; }
  std::string rootPath() const override { return root_.directory(); }
  std::string merlaName() const override { return root_.merlaName(); }
  U32 mountStatus() const override { return initialized_ ? mounted : notMounted; }
  U32 fenixId() const override { return fenixId_; }

  /// For the shadow that embeds this reader.
  RootPath const& root() const { return root_; }
  Ops const& ops() const { return ops_; }
  Reader::Counters& counters() const { return counters_; }

 private:
  /// A link, and what it held when it was read.
  struct SeenLink {
    explicit SeenLink(SlotLink const& link) : link(&link), seen(link.load()) {}
    U32 next() const { return seen.value; }
    bool changed() const { return link->load() != seen; }

    SlotLink const* link;
    VerU32 seen;
  };
  /// What came with a consistent copy of a slot's value.
  struct SlotCopy {
    bool occupied() const { return (status & Slot::OCCUPIED) != 0; }

    U32 status;
    U32 reversedHash;
  };

  bool validateHeaders();

  /// Runs a step until the files have kept their counts throughout it.
  template <class Step>
  auto untilStable(Step step) const;
  /// Runs `copy` on the slot, or on the look-aside slot, until it has seen one state.
  template <class Copy>
  SlotCopy readSlot(Slot const& slot, Copy copy) const;
  SlotCopy readValue(Slot const& slot, RawValue& value) const;
  /// Whether a walk must start again because the link has changed.
  bool mustRetry(SeenLink const& link) const;
  void checkWalkLength(U32 count, char const* operation) const;
  /// Whether the key may stand in that bucket's run, which the writer may be splitting or joining.
  bool belongsTo(RawKey const& key, U32 bucket) const;
  void checkSuccessor(RawValue const& value, U32 bucket) const;

  bool doLookup(RawKey const& key) const;
  bool first(U32 bucket, RawValue& value, IterHint& hint) const;
  bool doNext(Position const& position, RawValue& value, IterHint& hint) const;
  bool searchNext(Position const& position, RawValue& value, IterHint& hint) const;
  /// Goes on from the end of a run; `hint` is null after a search.
  bool nextRun(RawKey const& key, U32 marker, RawValue& value, IterHint& result,
               IterHint const* hint) const;

  RootPath root_;
  mutable Reader::Counters counters_;
  mutable BucketReaderTable buckets_;
  mutable SlotReaderTable slots_;
  U32 fenixId_ = 0;
  ValueBuffer scratch_;
};

}  // namespace Merla
