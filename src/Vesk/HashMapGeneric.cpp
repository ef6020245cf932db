/*
 * Finds, removes and redistributes the members of a bucket array whose chains stay sorted by
 * reversed hash. Lookups by hash go through seek(), which yields the link to a member, so the head
 * of a chain and its middle are changed alike. Members are detached and counted out before they
 * are released, because a release can run a destructor that comes back to the map.
 */
#include "Vesk/HashMapGeneric.h"

#include <bit>
#include <initializer_list>

namespace Vesk {

namespace {

/// A map that runs empty keeps this many buckets at most.
constexpr U32 idleBucketLimit = 64;
/// How many buckets ahead growth asks for the members that it will read.
constexpr U32 prefetchDistance = 16;

}  // namespace

HashMapLink** HashMapGeneric::slotOf(Link const* node) const {
  if (!node) return nullptr;
  Link** const slot = seek(reversedHash(node), [node](Link* member) { return member == node; });
  return *slot == node ? slot : nullptr;
}

bool HashMapGeneric::deleteMemberG(Table const& table, Link* node) {
  Link** const slot = slotOf(node);
  if (!slot) return false;
  *slot = std::exchange(node->hmNext_, nullptr);
  countRemovals(1);
  if (empty() && bucketCount_ > idleBucketLimit) freeBuckets();
  // The slot has taken over the node's reference to its successor, so only the map's reference to
  // the node is left to drop.
  table.release(node);
  return true;
}

void HashMapGeneric::emptyAllBucketsG(Table const& table) noexcept {
  // A member's destructor may use the map, so the chains leave it first.
  HashMapGeneric old;
  swapBuckets(old);
  // swapBuckets() leaves the counts alone, so size() still tells how many members were detached.
  countRemovals(size());
  for (U32 bucket = old.firstBucket_; bucket < old.bucketCount_; ++bucket) {
    for (Link* node = old.buckets_[bucket]; node;) {
      table.release(std::exchange(node, std::exchange(node->hmNext_, nullptr)));
    }
  }
}

void HashMapGeneric::bucketsIsG(U32 count) {
  count = std::bit_ceil(count);
  // Allocated before the old array goes, so a failed allocation leaves the map as it was. A count
  // of 5 has become 8 by now.
  Link** const buckets = count > 1 ? new Link*[count]() : &onlyBucket_;
  freeBuckets();
  buckets_ = buckets;
  bucketCount_ = count;
}

void HashMapGeneric::takeG(Table const& table, HashMapGeneric& source) noexcept {
  if (&source == this) return;
  // The old members go last: `source` may live inside one of them.
  HashMapGeneric old;
  swapBuckets(old);
  // emptyAllBucketsG() counts out size() members, so old needs the number that it now holds.
  old.countAssignment(size(), 0);
  swapBuckets(source);
  countAssignment(source.size(), source.changeCount());
  source.countRemovals(source.size());
  old.emptyAllBucketsG(table);
}

HashMapLink* HashMapGeneric::firstG() const {
  if (empty()) return nullptr;
  while (!buckets_[firstBucket_]) ++firstBucket_;
  return buckets_[firstBucket_];
}

HashMapLink* HashMapGeneric::findNextG(Table const& table, U32 hash, void const* key) const {
  Link* const node = *seek(hash, [&](Link* member) { return table.keyLessThan(key, member); });
  return node ? node : findNextBucketG(bucketOf(hash));
}

HashMapLink* HashMapGeneric::startAtG(Table const& table, U32 hash, void const* key) const {
  Link* const node = *seek(hash, [&](Link* member) { return table.keyEquals(key, member); });
  // The node found may have a greater hash, and then its key was never compared.
  return node && reversedHash(node) == hash ? node : findNextG(table, hash, key);
}

HashMapLink* HashMapGeneric::findNextBucketG(U32 bucket) const {
  while (++bucket < bucketCount_) {
    if (buckets_[bucket]) return buckets_[bucket];
  }
  return nullptr;
}

void HashMapGeneric::grow() noexcept {
  std::size_t const oldCount = bucketCount_;
  Link** const larger = new (std::nothrow) Link*[2 * oldCount];
  if (!larger) return;
  // The hash bit just below those that choose the bucket now: with 4 buckets it is 0x20000000, and
  // chain 3 splits into 6 and 7.
  U32 const newBit = (1U << 31) / bucketCount_;
  for (std::size_t bucket = 0; bucket < oldCount; ++bucket) {
    if (bucket + prefetchDistance < oldCount) {
      __builtin_prefetch(buckets_[bucket + prefetchDistance]);
    }
    // A sorted chain has the members with that bit clear in front, so one cut is enough and no
    // reference count changes.
    Link** cut = &(larger[2 * bucket] = buckets_[bucket]);
    while (*cut && !(reversedHash(*cut) & newBit)) cut = &(*cut)->hmNext_;
    larger[2 * bucket + 1] = std::exchange(*cut, nullptr);
  }
  freeBuckets();
  buckets_ = larger;
  bucketCount_ = static_cast<U32>(2 * oldCount);
}

void HashMapGeneric::freeBuckets() noexcept {
  if (bucketCount_ > 1) delete[] buckets_;
  bucketCount_ = 1;
  firstBucket_ = 0;
  onlyBucket_ = nullptr;
  buckets_ = &onlyBucket_;
}

void HashMapGeneric::swapBuckets(HashMapGeneric& other) noexcept {
  std::swap(bucketCount_, other.bucketCount_);
  std::swap(firstBucket_, other.firstBucket_);
  std::swap(onlyBucket_, other.onlyBucket_);
  std::swap(buckets_, other.buckets_);
  for (HashMapGeneric* map : {this, &other}) {
    // A single bucket lies inside the map object, so the swapped pointer would lead into the other
    // map.
    if (map->bucketCount_ == 1) map->buckets_ = &map->onlyBucket_;
  }
}

}  // namespace Vesk
