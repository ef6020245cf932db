// The collections that values hold as fields. Two values never share a member.
#pragma once

#include "Vesk/Collection.h"
#include "Vesk/Text.h"
#include "Vesk/model/Attribute.h"
#include "Vesk/model/Enumeration.h"

namespace Vesk {

template <class Policy>
constexpr Option optionsOf = std::is_same_v<Policy, Ordered> ? Option::ordered : Option::none;

/// What a node holds: a value or, in a collection of entities that live elsewhere, a reference.
template <class Node>
using HeldBy = std::remove_cvref_t<decltype(std::declval<Node const&>().fwkValue())>;

template <class Node>
auto valueOrDefault(Node const* member) {
  return member ? member->fwkValue() : HeldBy<Node>();
}

/// For a key that is absent.
template <class Map, class Node = typename Map::Node>
Ptr<Node> addMember(Map& map, typename Map::Key const& key, HeldBy<Node> const& value) {
  Ptr<Node> member;
  if constexpr (std::is_constructible_v<Node, decltype(key), decltype(value)>) {
    member = makePtr<Node>(key, value);
  } else {
    member = makePtr<Node>(value);
  }
  map._memberAdd(member);
  return member;
}

/// A member that is there is changed in place, which the change counter does not count.
template <class Map>
void putMember(Map& map, typename Map::Key const& key, typename Map::Value const& value) {
  if (auto* const member = map[key]) {
    member->fwkValue() = value;
  } else {
    addMember(map, key, value);
  }
}

/// Each key and its value, then the default key alone.
template <class Map>
void writeMembers(NboAttrLog::Out& out, Map const& map) {
  typename Map::Key const terminator{};
  for (auto const* member = map.first(); member; member = map.successor(member)) {
    // A reader would stop at this member, and lose all that follows it.
    if (member->fwkKey() == terminator) continue;
    writeValue(out, member->fwkKey());
    writeValue(out, member->fwkValue());
  }
  writeValue(out, terminator);
}

/// Of two members with one key, the later stays. A member that is a value counts on `tally` what
/// its fields keep.
template <class A, class Owner>
void readMembers(NboAttrLog::In& in, Owner& owner, NboAttrLog::Demuxer* tally) {
  using Key = typename A::Key;
  for (Key key = readFor<A, Key>(in, tally); key != Key(); key = readFor<A, Key>(in, tally)) {
    if constexpr (isKind<A, AttributeKind::map>) {
      A::put(owner, key, readFor<A, typename A::Value>(in, tally));
    } else {
      A::put(owner, readFor<A, typename A::Value>(in, tally));
    }
  }
}

/// No text says what a collection holds.
struct CollectionText {
  static String8 write(BaseCollection const&) { return "None"; }
};

/// Every text is refused.
template <class Node, class K, class V>
struct Text<HashMap<Node, K, V>> : CollectionText {
  static HashMap<Node, K, V> read(TextPosition&, TextPosition const&) {
    throwRangeException("This should not be used and doesn't work");
  }
};

/// Reads nothing, not even "None".
template <class Node, class K, class V>
struct Text<RbTreeMap<Node, K, V>> : CollectionText {
  static RbTreeMap<Node, K, V> read(TextPosition&, TextPosition const&) { return {}; }
};

}  // namespace Vesk
