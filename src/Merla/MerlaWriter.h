// The table as the one process that changes it sees it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Merla/ConquerWriter.h"
#include "Merla/MerlaBase.h"
#include "Merla/WriterHashMap.h"

namespace Merla {

/// Makes each change in an order that lets a reader see the old state, see the new one, or notice
/// and read again (docs/table.md), and then queues the slot for the shadows.
///
/// A restarted writer takes over the files that its predecessor left if they validate, and
/// otherwise rebuilds the table empty under a new fenix.
class MerlaWriter : public MerlaBase, protected Oskel::Debuggable {
 public:
  MerlaWriter(DebugHandler& handler, std::string name, U32 maxSize, bool localMem, Ops const& ops,
              bool fixedCapacity, std::string classType);
  ~MerlaWriter() override { MerlaWriter::detach(); }

  /// Failures throw.
  bool initialize() override;
  void detach() override;
  bool validate() override { return validate(fenix_); }
  bool validate(U32 fenix);
  bool validateFiles() override;
  /// The mappings stay until detach().
  void cleanup() override;

  RawValue const* write(RawValue const& value, bool overwrite) override;
  bool remove(RawKey const& key, RawValue& removed) override;
  RawValue& directWrite(RawKey const& key) override;
  void directCommit() override;

  RawValue const& lookup(RawKey const& key, bool& found) const override {
    RawValue const* const value = hashMap_.lookup(key, found);
    return value != nullptr ? *value : *ops_.emptyValue;
  }
  bool first(RawValue& value, IterHint& hint) const override {
    return hashMap_.first(0, value, hint);
  }
  bool next(RawKey const& key, RawValue& value, IterHint& hint) const override {
    return hashMap_.next(key, value, hint);
  }

  /// The header's word as it stands: only the writer's own decisions check it.
  U32 members() const override {
    return slots_.header() != nullptr ? slots_.header()->occupiedSlots.load() : 0;
  }
  U32 minSize() const override { return slots_.initialNumSlots(); }
  U32 maxSize() const override { return slots_.maxSlots(); }
  U32 capacity() const override { return slots_.capacity(); }
  MerlaType type() const override { return MerlaType::writer; }
  Writer::Counters writerCounters() const override;
  U64 sequence() const override { return counters_.lastSequence; }
  std::string rootPath() const override { return root_.directory(); }
  std::string merlaName() const override { return root_.merlaName(); }
  U32 mountStatus() const override;
  U32 fenixId() const override { return fenix_; }

 private:
  /// Where a key's entry is or will be.
  struct Place {
    /// The link that holds the slot, or will; and the link after it.
    SlotLink* prev;
    SlotLink* curr;
    U32 bucket;
    U32 slot;
    bool isNew;
    /// Publishing the entry calls for more buckets, and nothing stops that.
    bool grows;
  };
  /// A shrink of the slots to `target`, or none for 0: the entries that it moves, and where to.
  struct Moves {
    U32 target = 0;
    std::vector<U32> from{};
    std::vector<U32> to{};
  };

  void attach();
  /// Returns whether a file was re-formatted.
  bool attachFiles();

  /// Finds the key's place, taking a slot for it if it is new. Whatever would stop the growth of
  /// the buckets after a write, or after a `direct` one, is found here, before anything changes.
  Place place(RawKey const& key, bool direct);
  /// Makes room in the queue and checks the entry that the notification will bury, or else gives a
  /// new slot back.
  void prepareToNotify(Place const& place);
  /// Replaces the value with the one in the look-aside slot.
  void rewriteFromLookaside(Slot& slot);
  void announce(Place const& place);
  void abandonDirectWrite();
  /// The link that leads to the entry in that slot.
  SlotLink& linkTo(U32 slot) const;
  /// The moves of a shrink to `target` slots, once the slot `leaving` is free. All that would stop
  /// that shrink halfway is found here, before anything changes.
  Moves movesFor(U32 target, U32 leaving) const;
  /// Makes room in the queue for all that a removal notifies, or else puts its shrink off.
  void makeRoomToRemove(Moves& moves);
  void doMaybeShrinkSlots(Moves const& moves);

  RootPath root_;
  bool localMem_;
  U32 fenix_ = 0;
  std::optional<Place> pending_;
  Writer::Counters counters_;
  SlotWriterTable slots_;
  WriterHashMap hashMap_;
  ConquerWriter queue_;
};

/// The private table that a front end has until it is opened.
class MerlaTemporary final : public MerlaWriter {
 public:
  static constexpr U32 defaultMaxSize = 100;

  MerlaTemporary(DebugHandler& handler, std::string name, Ops const& ops)
      : MerlaWriter(handler, std::move(name), defaultMaxSize, true, ops, false, "") {}
};

}  // namespace Merla
