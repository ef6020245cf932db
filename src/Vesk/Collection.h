// What a declaration chooses from: the two kinds of keyed collection and the two kinds of node.
#pragma once

#include <functional>

#include "Vesk/HashMap.h"
#include "Vesk/RbTreeMap.h"

namespace Vesk {

/// Walked in (bit-reversed hash, key) order.
struct Hashed {
  using Link = HashMapLink;
  template <class Node, class K, class V>
  using Map = HashMap<Node, K, V>;
};

/// Walked in key order.
struct Ordered {
  using Link = RbTreeLink;
  template <class Node, class K, class V>
  using Map = RbTreeMap<Node, K, V>;
};

/// A node that holds a key and a value.
template <class Link, class K, class V>
class MapMember : public PtrInterface, public Link {
 public:
  MapMember(K key, V value) : key_(std::move(key)), value_(std::move(value)) {}

  K const& fwkKey() const { return key_; }
  V const& fwkValue() const { return value_; }
  V& fwkValue() { return value_; }

 private:
  K key_;
  V value_;
};

/// A node whose key is a part of its value. Whoever changes the value keeps that part equal.
template <class Link, class V, auto keyOf>
class KeyedMember : public PtrInterface, public Link {
 public:
  explicit KeyedMember(V value) : value_(std::move(value)) {}

  decltype(auto) fwkKey() const { return std::invoke(keyOf, value_); }
  V const& fwkValue() const { return value_; }
  V& fwkValue() { return value_; }

 private:
  V value_;
};

}  // namespace Vesk
