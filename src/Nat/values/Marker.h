// A number from 0 to 4095.
#pragma once

#include "Nat/values/Enumerations.h"

namespace Ip::Nat {

/// The bounds hold for a marker made from a text or an argument list. The constructor, addition
/// and the attribute log take any number.
class Marker : public Vesk::ValueOf<Marker> {
  VESK_VALUE(Ip::Nat, Marker)
  static constexpr Vesk::ValueOptions valueOptions{.bareText = true, .isNumber = true};

  VESK_VALUE_PARAMETER(2, value, U32)
  VESK_VALUE_CONSTANT(3, min, U32, 0)
  VESK_VALUE_CONSTANT(4, max, U32, 4095)
  VESK_VALUE_CONSTANT(5, null, U32, 0)
  VESK_VALUE_ATTRIBUTE(6, hash, computed, Vesk::Option::invariable, U32)

  U32 hash() const { return value_; }

  Marker& operator+=(Marker other) {
    value_ += other.value_;
    return *this;
  }
  Marker operator+(Marker other) const { return other += *this; }

  void checkBounds() const {
    if (value_ > max()) {
      Vesk::throwRangeException("Marker::value < Marker::min or > Marker::max not allowed");
    }
  }
};

}  // namespace Ip::Nat
