// The part of a hash map that does not depend on its types.
//
// A member's bucket is the top bits of its bit-reversed hash, and every chain is sorted by that
// reversed hash and then by key. So the order of a walk depends on the keys alone, and doubling the
// buckets cuts each chain in two without moving a member past another.
//
// Each bucket entry and each next link that is not null owns one reference to its member.
#pragma once

#include "Vesk/BaseCollection.h"

namespace Vesk {

/// What an object needs to be a member of one hash map at a time. Only the map writes it.
class HashMapLink {
 public:
  HashMapLink(HashMapLink const&) = delete;
  HashMapLink& operator=(HashMapLink const&) = delete;

  /// The next member of the chain; null for the last, and outside a map.
  HashMapLink* fwkHmNext() const { return hmNext_; }

 protected:
  HashMapLink() = default;
  ~HashMapLink() = default;

 private:
  friend class HashMapGeneric;
  template <class Node, class K>
  friend class HashMapVTable;

  HashMapLink* hmNext_ = nullptr;
  U32 hmReversedHash_ = 0;
};

/// How the untyped code reaches the keys and the counts of members.
class HashMapVTableGeneric {
 public:
  /// The bit-reversed hash of the member's key.
  virtual U32 hash(HashMapLink const* node) const = 0;
  virtual bool keyEquals(void const* key, HashMapLink const* node) const = 0;
  /// A null key stands before every member.
  virtual bool keyLessThan(void const* key, HashMapLink const* node) const = 0;
  /// A counted store into the next link of `node`.
  virtual void setNext(HashMapLink* node, HashMapLink* next) const = 0;
  virtual void release(HashMapLink const* node) const = 0;

 protected:
  ~HashMapVTableGeneric() = default;
};

class HashMapGeneric : public BaseRefCollection<PtrInterface> {
 public:
  /// A power of two.
  U32 bucketCount() const { return bucketCount_; }

 protected:
  using Link = HashMapLink;
  using Table = HashMapVTableGeneric;

  /// Allocates nothing for up to one bucket.
  explicit HashMapGeneric(U32 buckets = 1) {
    if (buckets > 1) bucketsIsG(buckets);
  }
  /// The typed map has released its members by now.
  ~HashMapGeneric() { freeBuckets(); }

  static U32 reversedHash(Link const* node) { return node->hmReversedHash_; }

  /// The first link of the chain for `hash` whose member has at least that hash and satisfies
  /// `stop`, or has a greater hash; else the chain's final null link.
  template <class Stop>
  Link** seek(U32 hash, Stop stop) const {
    Link** slot = &buckets_[bucketOf(hash)];
    for (Link* node; (node = *slot) && node->hmReversedHash_ <= hash; slot = &node->hmNext_) {
      if (node->hmReversedHash_ == hash && stop(node)) break;
    }
    return slot;
  }
  /// Puts `node` before the member at `slot`. The caller provides the map's reference.
  void linkAt(Link** slot, Link* node, U32 hash) {
    node->hmReversedHash_ = hash;
    node->hmNext_ = std::exchange(*slot, node);
    if (bucketOf(hash) < firstBucket_) firstBucket_ = bucketOf(hash);
    countInsertion();
  }
  /// Keeps the members no more than the buckets; without memory the chains just get longer.
  void maybeGrowG() noexcept {
    if (size() > bucketCount_) [[unlikely]] {
      grow();
    }
  }

  bool containsG(Link const* node) const { return slotOf(node) != nullptr; }
  /// False when `node` is not a member.
  bool deleteMemberG(Table const& table, Link* node);
  void emptyAllBucketsG(Table const& table) noexcept;
  /// Gives an empty map at least `count` buckets.
  void bucketsIsG(U32 count);
  /// Takes over the members and the change counter of `source`, which is left empty.
  void takeG(Table const& table, HashMapGeneric& source) noexcept;

  Link* firstG() const;
  Link* successorG(Link const* node) const {
    return node->hmNext_ ? node->hmNext_ : findNextBucketG(bucketOf(node->hmReversedHash_));
  }
  /// The first member after the key with that reversed hash.
  Link* findNextG(Table const& table, U32 hash, void const* key) const;
  /// The member with the key, or else the first one after it.
  Link* startAtG(Table const& table, U32 hash, void const* key) const;
  /// The head of the first chain after `bucket`.
  Link* findNextBucketG(U32 bucket) const;

 private:
  U32 bucketOf(U32 hash) const { return static_cast<U32>((U64{hash} * bucketCount_) >> 32); }
  Link** slotOf(Link const* node) const;
  void grow() noexcept;
  void freeBuckets() noexcept;
  void swapBuckets(HashMapGeneric& other) noexcept;

  U32 bucketCount_ = 1;
  /// No bucket before this one is in use: draining a map from its front takes linear time.
  mutable U32 firstBucket_ = 0;
  Link* onlyBucket_ = nullptr;
  Link** buckets_ = &onlyBucket_;
};

}  // namespace Vesk
