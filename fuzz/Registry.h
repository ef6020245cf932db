// The model as the introspection registry shows it, so that a new type is fuzzed unasked.
#pragma once

#include <algorithm>
#include <vector>

#include "Fuzzing.h"
#include "Vesk/runtime/IntrospectionReactor.h"

namespace Fuzz {

using Types = std::vector<VeskType const*>;
using Attributes = std::vector<VeskAttr const*>;
using Flags = VeskAttr::AttrFlags;

/// Every declared type, and the builtin and network types of their attributes.
inline Types allTypes() {
  Types types;
  auto const add = [&](VeskType const* type) {
    if (type && std::count(types.begin(), types.end(), type) == 0) types.push_back(type);
  };
  for (auto const& declaration : IntrospectionReactor::global()->declarations()) {
    add(declaration.type);
    if (!declaration.attribute) continue;
    add(declaration.attribute->valueType());
    add(declaration.attribute->keyType());
  }
  return types;
}

inline bool has(VeskAttr const& attribute, Flags::First flag) {
  return (attribute.flags().first & flag) != 0;
}

inline bool has(VeskAttr const& attribute, Flags::Second flag) {
  return (attribute.flags().second & flag) != 0;
}

/// In id order.
inline Attributes attributesOf(VeskType const& type, auto flag) {
  Attributes found;
  for (auto const& place : type.attributeQ()) {
    if (has(*place.fwkValue(), flag)) found.push_back(place.fwkValue().ptr());
  }
  return found;
}

}  // namespace Fuzz
