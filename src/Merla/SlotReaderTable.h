// A reader's view of the "slots" file.
#pragma once

#include "Merla/SlotTable.h"

namespace Merla {

/// Maps as many slots as the writer last published. An index beyond them is a
/// CorruptionDetectedException, which the reader first answers with doResize().
class SlotReaderTable final : public SlotTable {
 public:
  struct Slots : SlotArray {
    Slot const& operator[](U32 index) const {
      if (index >= count) [[unlikely]] {
        throwCorruption("SlotReader::Slots::operator[] out-of-range index:", index,
                        " numSlots:", count);
      }
      return at(index);
    }
  };

  SlotReaderTable(DebugHandler& handler, RootPath const& root, Ops const& ops,
                  Reader::Counters& counters)
      : SlotTable(handler, root, ops, false), counters_(counters) {}

  /// Maps only the header.
  bool attach();
  bool detach() override;

  Slot const& operator[](U32 index) const { return slots_[index]; }
  U32 capacity() const override { return slots_.count; }
  /// The writer's slot count at this moment; 0 while detached.
  U32 publishedSlots() const { return header() != nullptr ? header()->numSlots.ref() : 0; }
  Header headerSnapshot() const { return snapshot(*header(), &Header::numSlots); }

  /// Follows a change of the slot count; returns whether there was one.
  bool doResize() {
    if (header() == nullptr || header()->numSlots.load() == numSlots_) [[likely]] {
      return false;
    }
    remap();
    return true;
  }

 private:
  void remap();

  Reader::Counters& counters_;
  VerU32 numSlots_;
  Slots slots_;
};

}  // namespace Merla
