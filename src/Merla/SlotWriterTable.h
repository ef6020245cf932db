// The writer's view of the "slots" file.
#pragma once

#include <string>
#include <vector>

#include "Merla/SlotTable.h"

namespace Merla {

/// Hands out slots from a free list, and grows and shrinks the file.
///
/// Readers copy slots at any moment without a lock, so a larger slot count is published only after
/// those slots are formatted, and a smaller one before their pages are given back.
class SlotWriterTable final : public SlotTable {
 public:
  struct Slots : SlotArray {
    Slot& operator[](U32 index) const {
      if (index >= count) [[unlikely]] {
        throwCorruption("SlotWriter::Slots::operator[] out-of-range index: ", index,
                        " max:", count - 1);
      }
      return at(index);
    }
  };

  SlotWriterTable(DebugHandler& handler, RootPath const& root, Ops const& ops, bool localMem,
                  U32 maxSlots, bool fixedCapacity, std::string classType,
                  Writer::Counters& counters);

  /// Adopts, creates or re-formats the file. Returns whether it re-formatted, losing the entries.
  bool attach(U32 fenix);
  bool detach() override;
  void cleanup() const;

  Slot& operator[](U32 index) const { return slots_[index]; }
  /// Says that a slot may soon be rewritten. Any number will do.
  void prefetch(U32 index) const {
    if (index >= capacity()) return;
    auto const* const bytes = reinterpret_cast<std::byte const*>(&slots_.at(index));
    __builtin_prefetch(bytes + slots_.slotSize / 2, 1);
    __builtin_prefetch(bytes + slots_.slotSize - 1, 1);
  }
  U32 capacity() const override { return slots_.count; }
  /// The header's count of entries. Damage may set it under the writer, and it decides how far the
  /// buckets grow: a count beyond the slots is a CorruptionDetectedException.
  U32 occupied() const {
    U32 const count = header()->occupiedSlots.load();
    if (count > capacity()) [[unlikely]] {
      throwCorruption("SlotWriter::occupied() bad occupiedSlots: ", count,
                      " capacity: ", capacity());
    }
    return count;
  }
  U32 maxSlots() const { return maxSlots_; }
  U32 initialNumSlots() const { return initialNumSlots_; }
  /// The slot count to shrink to with so many entries, or 0.
  U32 shrinkTarget(U32 entries) const {
    return entries < shrinkThreshold_ / 2 ? shrinkThreshold_ : 0;
  }
  /// No slot number beyond this has ever been used.
  U64 slotLimit() const { return std::max<U64>(slotsInFile(), mostSlots_); }

  /// The slot that alloc() will take, unless it finds damage.
  U32 nextFree() const {
    U32 const head = header()->freeSlots.load();
    return head != SlotLink::end ? head : capacity();
  }
  /// Takes a free slot for a key of that hash. The file may grow for it, and so move. A free slot
  /// that is in use, or a free list that the count of entries belies, is a
  /// CorruptionDetectedException, before anything changes: so the count stays within the slots.
  U32 alloc(U32 hash);
  /// Gives back a slot that no chain leads to. Since detach() may call it, it never checks the
  /// count.
  void release(U32 index);
  /// Copies an entry into the first free slot, which must be a lower one, and returns that.
  U32 move(U32 fromSlotId);
  /// Whether the free list allows a shrink to `threshold` slots that moves `moving` entries down,
  /// once the slot `leaving` has joined it: it must hold enough slots below, and with those entries
  /// account for every slot from there up. Damage that a count, a flag or a link hid is a
  /// CorruptionDetectedException here, before the shrink changes anything. Returns the slots that
  /// the entries will move to, in the order of the moves.
  std::vector<U32> checkShrink(U32 threshold, U32 moving, U32 leaving) const;
  /// Takes the slots from `threshold` up out of the free list.
  void purgeFreeSlots(U32 threshold);
  /// The slots that go must be in no chain and no list.
  void shrink(U32 newNumSlots);

 private:
  bool adopt(U64 fileSize, U32 fenix);
  /// A slot that the free list holds.
  Slot& freeSlot(U32 index, char const* operation) const;
  /// Links the slots from `start` up to `end` into a new free list, and returns its head.
  U32 addFreeSlots(U32 start, U32 end);
  void grow();
  /// Changes only the mapping.
  void resize(U32 newNumSlots);
  void resizeRegion(U32 numSlots);
  void slotCountIs(U32 count);
  void shrinkThreshold();

  Slots slots_;
  U32 maxSlots_;
  U32 initialNumSlots_;
  U32 mostSlots_ = 0;
  U32 shrinkThreshold_ = 0;
  bool fixedCapacity_;
  std::string classType_;
  Writer::Counters& counters_;
};

}  // namespace Merla
