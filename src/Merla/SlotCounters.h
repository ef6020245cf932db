// How small a shadow's slot array could become.
#pragma once

#include <array>
#include <bit>

#include "Merla/Engine.h"

namespace Merla {

/// Counts the occupied slots in ranges of slot numbers that double in size: range 0 ends at
/// 2^shift, and range k at 2^(shift + k).
class SlotCounters : Oskel::Debuggable {
 public:
  /// The first range is half of `slotsInOnePage`, a power of two.
  SlotCounters(DebugHandler& handler, U32 slotsInOnePage)
      : Debuggable(handler),
        shift_(slotsInOnePage > 1 ? std::countr_zero(slotsInOnePage) - 1 : 0) {}

  void occupy(U32 slot) {
    ++counters_[rangeOf(slot)];
    nonZeroCounters_ |= U32{1} << rangeOf(slot);
  }
  void free(U32 slot) {
    if (--counters_[rangeOf(slot)] == 0) nonZeroCounters_ &= ~(U32{1} << rangeOf(slot));
  }

  /// The end of the highest range in use, or 0.
  U32 largestOccupied() const {
    trace(9, "SlotCounters::largestOccupied() nonZeroCounters_:0x",
          Hex{__builtin_bswap32(nonZeroCounters_), 8});
    if (nonZeroCounters_ == 0) return 0;
    U32 const msb = std::bit_width(nonZeroCounters_) - 1;
    U32 const end = U32{1} << (shift_ + msb);
    trace(9, "SlotCounters::largestOccupied() shrinkable to newNumSlots:", end, " msb:", msb);
    return end;
  }

 private:
  U32 rangeOf(U32 slot) const { return std::bit_width(slot >> shift_); }

  U32 shift_;
  std::array<U32, 32> counters_{};
  U32 nonZeroCounters_ = 0;
};

}  // namespace Merla
