// The iterators of HashMap and RbTreeMap, and what else the two maps do alike.
//
// An iterator goes on correctly while its map changes. Its member stays readable after it has
// been removed, and the next step leads to the member that now follows its key. Members inserted
// ahead of the iterator are met; those inserted behind it, or under its own key, are not.
#pragma once

#include "Vesk/BaseCollection.h"

namespace Vesk {

template <class Map>
class MapIteratorConst : public BaseIteratorConst<typename Map::Node> {
  using Node = typename Map::Node;
  using Key = typename Map::Key;

 public:
  /// At the first member; at the end when there is no map.
  explicit MapIteratorConst(Map const* map = nullptr) : BaseIteratorConst<Node>(map) {
    if (map) standOn(map->first());
  }
  /// At the member with that key, or else at the first one after it.
  MapIteratorConst(Map const* map, Key const& key) : BaseIteratorConst<Node>(map) {
    standOn(map->startAt(key));
  }

  decltype(auto) key() const { return this->ptr()->fwkKey(); }
  decltype(auto) value() const { return std::as_const(*this->ptr()).fwkValue(); }
  decltype(auto) operator*() const { return value(); }
  /// Whether the current key is not the default one. No test for the end: that key is legal.
  bool hasBookmark() const { return *this && !(key() == Key()); }

  /// Does nothing at the end.
  void advance() {
    if (!*this) return;
    auto const* map = static_cast<Map const*>(this->collection());
    standOn(this->collectionChanged() ? map->resumeAfter(key(), place_, this->seen())
                                      : map->successor(this->ptr()));
  }
  MapIteratorConst& operator++() {
    advance();
    return *this;
  }
  MapIteratorConst begin() const { return *this; }

 private:
  void standOn(Node* node) {
    if (node) place_ = Map::placeOf(node);
    this->moveTo(node);
  }

  /// What, besides its key, gave the current member its place in the map's order.
  U32 place_ = 0;
};

/// Walks a map that its holder may change.
template <class Map>
class MapIterator : public MapIteratorConst<Map> {
 public:
  explicit MapIterator(Map* map = nullptr) : MapIteratorConst<Map>(map) {}
  MapIterator(Map* map, typename Map::Key const& key) : MapIteratorConst<Map>(map, key) {}

  decltype(auto) value() const { return this->ptr()->fwkValue(); }
  decltype(auto) operator*() const { return value(); }
  MapIterator& operator++() {
    this->advance();
    return *this;
  }
  MapIterator begin() const { return *this; }
};

/// The part of a map's interface that follows from first(), successor(), operator[] and erase().
template <class Map, class Generic, class N, class K, class V>
class MapOf : public Generic {
 public:
  using Node = N;
  using Key = K;
  using Value = V;
  using IteratorConst = MapIteratorConst<Map>;
  using Iterator = MapIterator<Map>;
  /// The iterator with which a transaction marks and sweeps.
  using TIterator = Iterator;

  IteratorConst begin() const { return IteratorConst(&map()); }
  Iterator begin() { return Iterator(&map()); }
  IteratorEnd end() const { return {}; }

  /// Removes the member with that key and returns it; null when there is none.
  Ptr<Node> _memberDel(Key const& key) {
    Ptr<Node> node = map()[key];
    if (node) map().erase(node.ptr());
    return node;
  }

  /// Equal keys with equal values, in the same order.
  friend bool operator==(Map const& a, Map const& b) {
    if (a.size() != b.size()) return false;
    for (Node const *x = a.first(), *y = b.first(); x; x = a.successor(x), y = b.successor(y)) {
      if (!(x->fwkKey() == y->fwkKey() && x->fwkValue() == y->fwkValue())) return false;
    }
    return true;
  }

 protected:
  using Generic::Generic;

  static Ptr<Node> clone(Node const& node) {
    if constexpr (std::is_constructible_v<Node, Key const&, decltype(node.fwkValue())>) {
      return makePtr<Node>(node.fwkKey(), node.fwkValue());
    } else {
      return makePtr<Node>(node.fwkValue());
    }
  }

 private:
  Map& map() { return static_cast<Map&>(*this); }
  Map const& map() const { return static_cast<Map const&>(*this); }
};

}  // namespace Vesk
