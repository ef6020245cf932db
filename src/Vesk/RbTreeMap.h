// The ordered collection: intrusive, and walked in key order.
//
// A Node derives from PtrInterface and RbTreeLink and offers fwkKey() and fwkValue(); its key must
// not change while it is a member. K needs == and either < or >. Keys may be unequal without being
// ordered: such members form a run, kept in the order of insertion and searched whole. The map
// holds one reference to each member, and lets go of one only when it is itself consistent again.
#pragma once

#include "Vesk/MapIterator.h"
#include "Vesk/RbTreeMapGeneric.h"

namespace Vesk {

template <class N, class K, class V>
class RbTreeMap : public MapOf<RbTreeMap<N, K, V>, RbTreeMapGeneric, N, K, V> {
  using Base = MapOf<RbTreeMap, RbTreeMapGeneric, N, K, V>;

 public:
  using IteratorConstBase = typename Base::IteratorConst;

  RbTreeMap() = default;
  /// A copy has nodes of its own.
  RbTreeMap(RbTreeMap const& other) : RbTreeMap() { *this = other; }
  RbTreeMap(RbTreeMap&& other) noexcept : RbTreeMap() { *this = std::move(other); }
  /// Changes nothing when it throws.
  RbTreeMap& operator=(RbTreeMap const& other) {
    if (this == &other) return *this;
    RbTreeMap copy;
    N* last = nullptr;
    for (N const* node = other.first(); node; node = other.successor(node)) {
      N* const parent = std::exchange(last, Base::clone(*node).release());
      copy.memberNewChild(parent, last, Base::right);
    }
    *this = std::move(copy);
    return *this;
  }
  RbTreeMap& operator=(RbTreeMap&& other) noexcept {
    this->takeG(release, other);
    return *this;
  }
  ~RbTreeMap() { clear(); }

  /// The member with that key, or null.
  N* operator[](K const& key) const { return equalInRun(key, gapAfter(key).before); }
  /// Whether that very node is a member.
  bool contains(N const* node) const { return this->containsG(node); }
  N* first() const { return typed(this->firstG()); }
  /// The member after `node`, which is one.
  N* successor(N const* node) const { return typed(Base::neighbour(node, Base::right)); }
  /// The member with that key, or else the first with a greater one.
  N* startAt(K const& key) const {
    auto const gap = gapAfter(key);
    N* const equal = equalInRun(key, gap.before);
    return equal ? equal : typed(gap.after);
  }
  /// The member after the one with that key, or else the first with a greater key.
  N* findNext(K const& key) const {
    N* const node = startAt(key);
    return node && node->fwkKey() == key ? successor(node) : node;
  }

  /// Adds a node that is in no map, in the place of the member with its key if there is one.
  void memberIs(Ptr<N> const& node) {
    auto const gap = gapAfter(node->fwkKey());
    N* const old = equalInRun(node->fwkKey(), gap.before);
    if (old == node.ptr()) return;
    node->referencesInc();
    if (old) {
      this->memberReplace(old, node.ptr());
      release(old);
    } else {
      this->memberNewChild(gap.parent, node.ptr(), gap.side);
    }
  }
  void _memberAdd(Ptr<N> const& node) { memberIs(node); }
  /// Removes that very node; false when it is not a member.
  bool erase(N* node) {
    if (!contains(node)) return false;
    this->_memberDelG(node);
    release(node);
    return true;
  }
  /// Counts as one removal for each member.
  void clear() { this->emptyG(release); }

 private:
  friend MapIteratorConst<RbTreeMap>;

  static N* typed(RbTreeLink* node) { return static_cast<N*>(node); }
  static N* predecessor(N const* node) { return typed(Base::neighbour(node, Base::left)); }
  static void release(RbTreeLink* node) { typed(node)->referencesDec(); }
  static bool less(K const& a, K const& b) {
    if constexpr (requires { a < b; }) {
      return a < b;
    } else {
      return b > a;
    }
  }

  /// The gap at the end of the key's run.
  auto gapAfter(K const& key) const {
    return this->descend([&](RbTreeLink* node) { return less(key, typed(node)->fwkKey()); });
  }
  /// Searches the key's run backwards from `last`, the member before gapAfter().
  static N* equalInRun(K const& key, RbTreeLink* last) {
    for (N* node = typed(last); node; node = predecessor(node)) {
      if (node->fwkKey() == key) return node;
      if (less(node->fwkKey(), key)) break;
    }
    return nullptr;
  }

  static U32 placeOf(N const* node) { return Base::arrival(node); }
  /// Within a run the order of arrival tells what is still ahead, even when the iterator's own
  /// member has gone. After an assignment only its key can tell.
  N* resumeAfter(K const& key, U32 arrival, BaseCollection::Version seen) const {
    bool const assigned = seen.assignments != this->version().assignments;
    auto const gap = gapAfter(key);
    N* next = typed(gap.after);
    for (N* node = typed(gap.before); node; node = predecessor(node)) {
      bool const own = node->fwkKey() == key;
      bool const behind = assigned ? own : !Base::arrivedAfter(node, arrival);
      if (behind || less(node->fwkKey(), key)) break;
      if (!own) next = node;
    }
    return next;
  }
};

}  // namespace Vesk
