// The hashes that decide iteration order, and so the order of records: fixed, unseeded and the
// same on every architecture.
#pragma once

#include <string_view>
#include <type_traits>

#include "Vesk/Types.h"

namespace Vesk {

/// Bit i becomes bit 31 - i.
constexpr U32 bitReverse(U32 word) {
  word = ((word & 0x55555555U) << 1) | ((word >> 1) & 0x55555555U);
  word = ((word & 0x33333333U) << 2) | ((word >> 2) & 0x33333333U);
  word = ((word & 0x0F0F0F0FU) << 4) | ((word >> 4) & 0x0F0F0F0FU);
  return __builtin_bswap32(word);
}

/// Thomas Wang's 32-bit integer hash.
constexpr U32 mixBits(U32 x) {
  x = (x << 15) - x - 1;
  x ^= x >> 12;
  x *= 5;
  x ^= x >> 4;
  x *= 2057;
  return x ^ (x >> 16);
}

/// Up to four words, in few instructions: the fewer a lookup has, the more of them the processor
/// overlaps while it waits for memory.
constexpr U32 hashWords(U32 a, U32 b, U32 c = 0, U32 d = 0) {
  U64 const sum =
      U64{a} * 0x5BD1E995 + U64{b} * 0x27D4EB2F + U64{c} * 0x7FEB352D + U64{d} * 0x165667B1;
  U32 const x = (static_cast<U32>(sum) ^ static_cast<U32>(sum >> 32)) * 0x9E3779B1U;
  return x ^ (x >> 16);
}

/// FNV-1a, mixed once more because collections use its low bits first.
constexpr U32 hashBytes(std::string_view bytes) {
  constexpr U32 offsetBasis = 2166136261U;
  constexpr U32 prime = 16777619U;
  U32 hash = offsetBasis;
  for (char const byte : bytes) hash = (hash ^ static_cast<U8>(byte)) * prime;
  return mixBits(hash);
}

/// The hash of a collection's key: a small integer is its own hash.
template <class Key>
constexpr U32 hashOf(Key const& key) {
  if constexpr (std::is_integral_v<Key>) {
    static_assert(sizeof(Key) <= sizeof(U32));
    return static_cast<U32>(key);
  } else {
    return key.hash();
  }
}

}  // namespace Vesk
