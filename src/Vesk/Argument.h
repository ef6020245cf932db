// How values are handed to and from accessors, mutators and callbacks.
#pragma once

#include <type_traits>

#include "Vesk/String.h"

namespace Vesk {

/// Whether mutators, counters, callbacks and factories take a T by value. This is part of their
/// signatures, which hosts may spell when they take a member function's address: numbers of at
/// most 32 bits, flags, enumerations and pointers go by value, and so do the few handles that opt
/// in by specialising this (names, strings, addresses, interface ids). Floating-point and 64-bit
/// numbers go by const reference, as do values, references to entities and everything else.
template <class T>
inline constexpr bool isPassedByValue = std::is_scalar_v<T> && !std::is_floating_point_v<T> &&
                                        !(std::is_integral_v<T> && sizeof(T) > sizeof(U32));
template <>
inline constexpr bool isPassedByValue<String8> = true;
template <>
inline constexpr bool isPassedByValue<Name> = true;

/// The type by which mutators and callbacks take a T.
template <class T>
using Argument = std::conditional_t<isPassedByValue<T>, T, T const&>;

/// The type by which an accessor yields a stored T. A scalar is copied, since in a packed record
/// it may lie where no reference can point.
template <class T>
using Result = std::conditional_t<std::is_scalar_v<T>, T, T const&>;

}  // namespace Vesk
