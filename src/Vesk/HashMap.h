// The keyed hash collection: intrusive, and walked in (bit-reversed hash, key) order.
//
// A Node derives from PtrInterface and HashMapLink and offers fwkKey() and fwkValue(); its key must
// not change while it is a member. K needs hashOf(), == and <. The map holds one reference to each
// member, and lets go of a member only when it is itself consistent again.
#pragma once

#include "Vesk/Exception.h"
#include "Vesk/Hash.h"
#include "Vesk/HashMapGeneric.h"
#include "Vesk/MapIterator.h"

namespace Vesk {

template <class Node, class K>
class HashMapVTable final : public HashMapVTableGeneric {
 public:
  static U32 hashOfKey(K const& key) { return bitReverse(hashOf(key)); }

  U32 hash(HashMapLink const* node) const override { return hashOfKey(typed(node).fwkKey()); }
  bool keyEquals(void const* key, HashMapLink const* node) const override {
    return *static_cast<K const*>(key) == typed(node).fwkKey();
  }
  bool keyLessThan(void const* key, HashMapLink const* node) const override {
    return !key || *static_cast<K const*>(key) < typed(node).fwkKey();
  }
  void setNext(HashMapLink* node, HashMapLink* next) const override {
    if (next) typed(next).referencesInc();
    if (HashMapLink* const old = std::exchange(node->hmNext_, next)) release(old);
  }
  void release(HashMapLink const* node) const override { typed(node).referencesDec(); }

 private:
  static Node const& typed(HashMapLink const* node) { return static_cast<Node const&>(*node); }
};

template <class N, class K, class V>
class HashMap : public MapOf<HashMap<N, K, V>, HashMapGeneric, N, K, V> {
  using Base = MapOf<HashMap, HashMapGeneric, N, K, V>;
  using Table = HashMapVTable<N, K>;

 public:
  HashMap() = default;
  explicit HashMap(U32 buckets) : Base(buckets) {}
  /// A copy has nodes of its own, and the bucket count and the change counter of its source.
  HashMap(HashMap const& other) : HashMap(other.bucketCount()) {
    for (N const* node = other.first(); node; node = other.successor(node)) {
      link(Base::clone(*node).ptr(), Base::reversedHash(node));
    }
    this->changeCountIs(other.changeCount());
  }
  HashMap(HashMap&& other) noexcept : HashMap() { *this = std::move(other); }
  /// Changes nothing when it throws.
  HashMap& operator=(HashMap const& other) {
    if (this != &other) *this = HashMap(other);
    return *this;
  }
  HashMap& operator=(HashMap&& other) noexcept {
    this->takeG(veskVTable(), other);
    return *this;
  }
  ~HashMap() { clear(); }

  static Table const& veskVTable() {
    static constexpr Table table;
    return table;
  }

  /// The member with that key, or null.
  N* operator[](K const& key) const {
    U32 const hash = Table::hashOfKey(key);
    HashMapLink* const node =
        *this->seek(hash, [&](HashMapLink* member) { return typed(member)->fwkKey() == key; });
    return node && Base::reversedHash(node) == hash ? typed(node) : nullptr;
  }
  /// Whether that very node is a member.
  bool contains(N const* node) const { return this->containsG(node); }
  N* first() const { return typed(this->firstG()); }
  /// The member after `node`, which is one.
  N* successor(N const* node) const { return typed(this->successorG(node)); }
  /// The member with that key, or else the first one after it.
  N* startAt(K const& key) const {
    return typed(this->startAtG(veskVTable(), Table::hashOfKey(key), &key));
  }

  /// Adds a node that is in no map and whose key no member has.
  void _memberAdd(Ptr<N> const& node) {
    constexpr int assertionLine = 333;  // As crash reports know it, wherever the code moves.
    requireInvariant(!node->fwkHmNext(), "t->fwkHmNext() == 0", "Vesk/HashMap", assertionLine);
    link(node.ptr(), veskVTable().hash(node.ptr()));
    this->maybeGrowG();
  }
  /// Removes that very node; false when it is not a member.
  bool erase(N* node) { return this->deleteMemberG(veskVTable(), node); }
  /// Counts as one removal for each member.
  void clear() { this->emptyAllBucketsG(veskVTable()); }

 private:
  friend MapIteratorConst<HashMap>;

  static N* typed(HashMapLink* node) { return static_cast<N*>(node); }
  static U32 placeOf(N const* node) { return Base::reversedHash(node); }
  N* resumeAfter(K const& key, U32 hash, BaseCollection::Version) const {
    return typed(this->findNextG(veskVTable(), hash, &key));
  }

  void link(N* node, U32 hash) {
    auto const follows = [&](HashMapLink* member) {
      return node->fwkKey() < typed(member)->fwkKey();
    };
    this->linkAt(this->seek(hash, follows), node, hash);
    node->referencesInc();
  }
};

}  // namespace Vesk
