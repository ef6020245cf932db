// How a type describes its attributes, and the folds over that description.
//
// A type X declares `static A attribute(Id<n>)` for each of its attributes, without gaps from
// `X::firstAttributeId`. Every behaviour is a fold over those descriptions A, which hold:
//
//   id, name, kind, options   constants
//   Value                     the value; for a collection, that of one member
//   get(owner)                the value; for a collection, the map
//   set(owner, value)         what can be set: calls the public mutator
//
// and for a collection:
//
//   Key, keyName              keyName is the member's field that is the key; null for a map
//   put(owner, key, value)    a map: calls the public mutator
//   put(owner, value)         a collection keyed by a field: likewise
//   del(owner, key)           calls the public mutator and returns its result
#pragma once

#include "Vesk/Types.h"

namespace Vesk {

enum class AttributeKind : U8 {
  constant,             ///< Fixed for the type: an id but no storage.
  computed,             ///< Follows from the other attributes: an id but no storage.
  plain,                ///< Stored, with a setter.
  fixedParameter,       ///< Given to the constructor and never changed.
  settableParameter,    ///< Given to the constructor, with a setter.
  map,                  ///< From a key to a value.
  keyedCollection,      ///< Of values, keyed by one of their fields.
  childCollection,      ///< Of entities that the owner creates.
  singleChild,          ///< One entity that the owner creates, or none.
  reference,            ///< One entity that lives elsewhere, or none.
  referenceCollection,  ///< Of entities that live elsewhere.
  function,             ///< An operation that reflection can call.
  table,                ///< A collection in shared memory.
};

/// The ways in which one attribute differs from others of its kind.
enum class Option : U32 {
  none = 0,
  ordered = 1U << 0,       ///< Members are kept in key order, not in hash order.
  seeksNextKey = 1U << 1,  ///< A key iterator on an absent key moves on; otherwise it ends.
  readOnlyKey = 1U << 2,   ///< The key handed to a generic observer is always read-only.
  sentInPieces = 1U << 3,  ///< A text that may be longer than a record.
  /// A received number that is no literal is counted and kept: in a record of its own, as a
  /// parameter in an attachment or a root, and as a value's field wherever the value travels. So
  /// what one end has kept passes on to the next.
  acceptsUnknown = 1U << 4,
  invariable = 1U << 5,  ///< Computed, yet declared to the registry as never changing.
  unreported = 1U << 6,  ///< Generic observers do not hear of its changes.
};

constexpr Option operator|(Option a, Option b) {
  return static_cast<Option>(static_cast<U32>(a) | static_cast<U32>(b));
}

constexpr bool includes(Option options, Option option) {
  return (static_cast<U32>(options) & static_cast<U32>(option)) != 0;
}

template <class A>
constexpr bool hasOption(Option option) {
  return includes(A::options, option);
}

template <class A, AttributeKind... kinds>
constexpr bool isKind = ((A::kind == kinds) || ...);

template <class A>
constexpr bool isParameter =
    isKind<A, AttributeKind::fixedParameter, AttributeKind::settableParameter>;

template <class A>
constexpr bool isCollection =
    isKind<A, AttributeKind::map, AttributeKind::keyedCollection, AttributeKind::childCollection,
           AttributeKind::referenceCollection, AttributeKind::table>;

template <AttributeId>
struct Id {};

template <class X, AttributeId id>
concept HasAttribute = requires {
  X::attribute(Id<id>{});
};

template <class X, AttributeId id>
using AttributeOf = decltype(X::attribute(Id<id>{}));

/// Calls `visit` with the description of each attribute in id order until it returns true.
template <class X, AttributeId id = X::firstAttributeId, class Visit>
constexpr bool anyAttribute(Visit&& visit) {
  if constexpr (HasAttribute<X, id>) {
    return visit(AttributeOf<X, id>{}) || anyAttribute<X, id + 1>(visit);
  } else {
    return false;
  }
}

template <class X, class Visit>
constexpr void forEachAttribute(Visit&& visit) {
  anyAttribute<X>([&](auto attribute) {
    visit(attribute);
    return false;
  });
}

/// Calls `visit` with the description of attribute `id`; false when X has no such attribute.
template <class X, class Visit>
constexpr bool withAttribute(AttributeId id, Visit&& visit) {
  return anyAttribute<X>([&](auto attribute) {
    if (attribute.id != id) return false;
    visit(attribute);
    return true;
  });
}

}  // namespace Vesk

/// The options given at the end of a declaration, joined; none when there are none.
#define VESK_OPTIONS(...) (Vesk::Option::none __VA_OPT__(| __VA_ARGS__))
