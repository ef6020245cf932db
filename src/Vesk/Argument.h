// How values are handed to and from accessors, mutators and callbacks.
#pragma once

#include <type_traits>

#include "Vesk/String.h"

namespace Vesk {

/// A type that is as cheap to copy as a pointer opts in by specialising this.
template <class T>
inline constexpr bool isPassedByValue = std::is_scalar_v<T>;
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
