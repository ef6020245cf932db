// A type's constructor parameters: its attributes of a parameter kind, in id order.
#pragma once

#include <type_traits>

#include "Vesk/model/Attribute.h"

namespace Vesk {

/// Descriptions of attributes, for a function template to unpack.
template <class... A>
struct AttributeList {};

template <class X, AttributeId id = X::firstAttributeId, class... Found>
constexpr auto parametersOf(AttributeList<Found...> found = {}) {
  if constexpr (!HasAttribute<X, id>) {
    return found;
  } else if constexpr (isParameter<AttributeOf<X, id>>) {
    return parametersOf<X, id + 1>(AttributeList<Found..., AttributeOf<X, id>>{});
  } else {
    return parametersOf<X, id + 1>(found);
  }
}

template <class... Args, class... A>
constexpr bool argumentsFit(AttributeList<A...>) {
  if constexpr (sizeof...(Args) == sizeof...(A)) {
    return (std::is_convertible_v<Args, typename A::Value> && ...);
  } else {
    return false;
  }
}

/// One argument for each of X's parameters.
template <class X, class... Args>
concept ArgumentsOf = argumentsFit<Args...>(parametersOf<X>());

}  // namespace Vesk
