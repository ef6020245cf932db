// A shadow's private copy of the table, slot for slot.
#pragma once

#include "Merla/MerlaReader.h"
#include "Merla/Notifier.h"
#include "Merla/ShadowHashMap.h"

namespace Merla {

class ShadowStoreBase {
 public:
  virtual ~ShadowStoreBase() = default;

  virtual bool initialize() = 0;
  /// Removes every entry, telling the owner of each. The store takes no more.
  virtual void flush() = 0;
  /// Reads one shared slot again and tells the owner of each key that this changes; with
  /// `compare`, not of a value that is still the same.
  virtual void doSlot(U32 slotIndex, bool compare) = 0;

  virtual RawValue const& lookup(RawKey const& key, bool& found) const = 0;
  virtual bool first(U32 bucket, RawValue& value, IterHint& hint) const = 0;
  virtual bool next(RawKey const& key, RawValue& value, IterHint& hint) const = 0;
  virtual U32 numSlots() const = 0;
};

/// Slot i mirrors the writer's slot i, so a notification is applied without a search, and an entry
/// that the writer moved is recognised by its key being linked elsewhere.
class ShadowStore : public ShadowStoreBase, protected Oskel::Debuggable {
 public:
  ShadowStore(DebugHandler& handler, MerlaReader const& reader, Notifier& notifier)
      : ShadowStore(handler, reader, notifier, ValueShadowSlot(reader.ops())) {}

  bool initialize() override { return hashMap_.initialize(); }
  void flush() override;
  void doSlot(U32 slotIndex, bool compare) override;
  RawValue const& lookup(RawKey const& key, bool& found) const override;
  bool first(U32 bucket, RawValue& value, IterHint& hint) const override;
  bool next(RawKey const& key, RawValue& value, IterHint& hint) const override;
  U32 numSlots() const override { return numSlots_; }

 protected:
  ShadowStore(DebugHandler& handler, MerlaReader const& reader, Notifier& notifier,
              ShadowSlotKind const& kind);

  /// The value of a linked slot; null if it cannot be had.
  virtual RawValue const* valueOf(ShadowSlot const& slot) const { return &slot.value(); }
  U32 indexOf(ShadowSlot const& slot) const;

  MerlaReader const& reader_;
  Ops const& ops_;

 private:
  ShadowSlot& slotAt(U32 index) const {
    return *reinterpret_cast<ShadowSlot*>(slotsMem_.base() + std::size_t{index} * kind_.slotSize());
  }
  /// Grows the store to hold the slot, unless the writer no longer has it.
  bool cover(U32 slotIndex);
  /// Copies the shared slot into incoming_; returns whether it is occupied.
  bool read(U32 slotIndex);
  /// If the slot is linked, empties it and tells the owner.
  bool drop(U32 slotIndex);
  /// The first entry, from this slot on, whose value can be had.
  bool yield(ShadowSlot const* slot, RawValue& value, IterHint& hint) const;

  bool grow(U32 slotIndex);
  void tryShrink();
  void shrink(U32 newNumSlots);
  void resize(U32 newNumSlots);

  Notifier& notifier_;
  ShadowSlotKind const kind_;
  SlotCounters slotCounters_;
  ShadowHashMap hashMap_;
  MerlaMem slotsMem_;
  U32 numSlots_ = 0;
  bool flushed_ = false;
  ValueBuffer incoming_;
  ValueBuffer outgoing_;
};

/// Keeps only the keys, and reads each value from shared memory when it is asked for. An entry
/// whose slot the writer has since given to another key reads as absent.
class KeyShadowStore final : public ShadowStore {
 public:
  KeyShadowStore(DebugHandler& handler, MerlaReader const& reader, Notifier& notifier);

  bool initialize() override;
  void flush() override;

 private:
  RawValue const* valueOf(ShadowSlot const& slot) const override;

  MerlaMem fenixMem_;
  ValueBuffer scratch_;
};

}  // namespace Merla
