// The small vocabulary that every layer shares.
#pragma once

#include <cstdint>

namespace Vesk {

using U8 = std::uint8_t;
using U16 = std::uint16_t;
using U32 = std::uint32_t;
/// One type on both architectures, which std::uint64_t is not.
using U64 = unsigned long long;
using S32 = std::int32_t;
using S64 = long long;

/// A time or a duration.
using Seconds = double;

/// An attribute's number in its type, on the wire (negated for a removal) and in reflection.
using AttributeId = S32;

/// The first multiple of `unit` that is not below `size`.
template <class Size>
constexpr Size roundUp(Size size, Size unit) {
  return (size + unit - 1) / unit * unit;
}

}  // namespace Vesk
