// Values whose fields all differ from their defaults and from one another.
#pragma once

#include "Nat/Nat.h"
#include "Vesk/ValueTesting.h"

namespace Ip::Nat {

using namespace Vesk::Testing;
using Keplo::ConnTuple;
using Keplo::IpAddr;
using Keplo::IpAddrWithFullMask;
using Keplo::IpAndPort;
using Vesk::reflect;

/// Different seeds give different values, as far as T has them. A collection has three members.
template <class T>
T sample(U32 seed = 1) {
  if constexpr (Vesk::ModelValue<T>) {
    T value;
    Vesk::forEachField<T>([&]<class A>(A) {
      using Value = typename A::Value;
      if constexpr (Vesk::isCollection<A>) {
        // Members come from consecutive seeds, so collections of neighbouring seeds overlap: seed
        // 1 holds members 1, 2 and 3, seed 2 holds 2, 3 and 4.
        for (U32 member = seed; member < seed + 3; ++member) {
          if constexpr (A::kind == Vesk::AttributeKind::map) {
            A::put(value, sample<typename A::Key>(member), sample<Value>(member));
          } else {
            A::put(value, sample<Value>(member));
          }
        }
      } else {
        // The id keeps attributes of one type apart: under seed 1, attribute 3 is built from seed
        // 19 and attribute 7 from 23.
        A::store(value, sample<Value>(seed * 16 + A::id));
      }
    });
    return value;
  } else if constexpr (std::is_same_v<T, NatTarget>) {
    return NatTarget::destination;
  } else if constexpr (std::is_same_v<T, U64>) {
    // Tested before the integral branch, which would otherwise take U64 too and give a value that
    // fits 32 bits.
    return ~0ULL - seed;
  } else if constexpr (std::is_integral_v<T>) {
    // A bool lands here as well, and is true for each seed but 0.
    return static_cast<T>(seed);
  } else if constexpr (std::is_same_v<T, IpAddr>) {
    return IpAddr(0x0A000000 + seed);
  } else if constexpr (std::is_same_v<T, ConnTuple>) {
    // The second address uses the next seed so that the two ends differ.
    return T(sample<IpAddr>(seed), sample<IpAddr>(seed + 1), 1024, 80, 6);
  } else if constexpr (std::is_constructible_v<T, IpAddr, U16>) {
    return T(sample<IpAddr>(seed), static_cast<U16>(seed));
  } else {
    return T(Vesk::format("it's %u", seed));
  }
}

}  // namespace Ip::Nat
