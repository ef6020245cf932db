/*
 * Checks the order, counters, resizing and node ownership of a hash map whose nodes are chained.
 * Maps are mostly filled by setOf, and keysFrom lists the keys from an iterator onwards.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/Collection.h"
#include "Vesk/HashMap.h"

namespace Vesk {
namespace {

using Node = MapMember<HashMapLink, S32, bool>;
using Set = HashMap<Node, S32, bool>;

Set setOf(std::vector<S32> const& keys, U32 buckets = 1) {
  Set set(buckets);
  for (S32 const key : keys) set._memberAdd(makePtr<Node>(key, true));
  return set;
}

std::vector<S32> keysFrom(Set::IteratorConst iterator) {
  std::vector<S32> keys;
  for (; iterator; ++iterator) keys.push_back(iterator.key());
  return keys;
}

TEST(HashMap, OrderIsTheReversedHashWhateverTheBucketsAndTheHistory) {
  static_assert(bitReverse(1) == 1U << 31 && bitReverse(3) == 3U << 30);
  // Keys sort by their bits in reverse: 4 is 100, reversed 001, and so follows 0 directly, while 1
  // becomes 100 and follows 6. With every bit set, -1 comes last.
  std::vector<S32> const expected{0, 4, 2, 6, 1, 5, 3, 7, -1};
  Set const grown = setOf({-1, 0, 1, 2, 3, 4, 5, 6, 7});
  Set const roomy = setOf({7, 6, 5, 4, 3, 2, 1, 0, -1}, 1024);
  EXPECT_EQ(keysFrom(grown.begin()), expected);
  EXPECT_EQ(keysFrom(roomy.begin()), expected);
  EXPECT_TRUE(grown == roomy);
}

TEST(HashMap, AssignmentTakesTheCountersOfItsSourceYetIteratorsNotice) {
  Set target = setOf({0, 4, 2, 6});
  Set const source = setOf({0, 1, 2, 3}, 32);
  ASSERT_EQ(target.changeCount(), source.changeCount());
  // The change counts are equal, so they cannot tell an iterator of the assignment. It stands at 0
  // and must go on through the new keys 2, 1, 3, not to the old 4.
  auto iterator = target.begin();
  target = source;
  EXPECT_EQ(target.changeCount(), source.changeCount());
  EXPECT_EQ(target.bucketCount(), 32U);
  EXPECT_EQ(keysFrom(++iterator), (std::vector<S32>{2, 1, 3}));

  target = Set(8);
  EXPECT_TRUE(target.empty());
  EXPECT_EQ(target.changeCount(), 0U);
}

TEST(HashMap, MapThatRunsEmptyGivesItsBucketsBack) {
  Set set;
  for (S32 key = 0; key < 1000; ++key) set._memberAdd(makePtr<Node>(key, true));
  EXPECT_EQ(set.bucketCount(), 1024U);
  // The node under the iterator may be erased; the increment still finds the next one.
  for (auto iterator = set.begin(); iterator; ++iterator) set.erase(iterator.ptr());
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(set.bucketCount(), 1U);
}

TEST(HashMap, ReleasingAChainOfAMillionDoesNotRecurse) {
  struct Colliding {
    U32 number;
    // One hash for all puts every node into a single chain. If each node released its successor
    // recursively, a million nested calls could exhaust the stack.
    U32 hash() const { return 0; }
    auto operator<=>(Colliding const&) const = default;
  };
  using Member = MapMember<HashMapLink, Colliding, bool>;
  auto const last = makePtr<Member>(Colliding{1'000'000}, true);
  {
    HashMap<Member, Colliding, bool> map;
    map._memberAdd(last);
    for (U32 number = 1'000'000; number--;) {
      map._memberAdd(makePtr<Member>(Colliding{number}, true));
    }
  }
  EXPECT_EQ(last->references(), 1U);
}

TEST(HashMap, TableCountsItsStoresAndPutsANullKeyFirst) {
  HashMapVTableGeneric const& table = Set::veskVTable();
  auto const node = makePtr<Node>(-5, true);
  auto const next = makePtr<Node>(2, true);
  EXPECT_TRUE(table.keyLessThan(nullptr, node.ptr()));
  table.setNext(node.ptr(), next.ptr());
  // Storing the same successor again must not count it twice: one reference is held here and one
  // by the link.
  table.setNext(node.ptr(), next.ptr());
  EXPECT_EQ(next->references(), 2U);
  table.setNext(node.ptr(), nullptr);
  EXPECT_EQ(next->references(), 1U);
}

TEST(HashMapDeathTest, InsertingALinkedNodeAborts) {
  Set const set = setOf({0, 4});
  // Key 0 is followed by 4 in its own map, so its next link is set and the insertion must abort.
  EXPECT_DEATH(Set()._memberAdd(set[0]), "Vesk/HashMap:333.*t->fwkHmNext\\(\\) == 0");
}

}  // namespace
}  // namespace Vesk
