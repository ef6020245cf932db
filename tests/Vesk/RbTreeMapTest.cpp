/*
 * Tests the order, searches, replacement and balance of `RbTreeMap`, mostly with keys whose order
 * is coarser than their equality. Members with the same `seqNum` form a run, in which they stand
 * in order of insertion, and a search has to tell them apart by equality. `filtersOf` builds a map
 * by inserting in the given order and `portsFrom` reads the resulting order back. The balance test
 * instead counts comparisons to measure how deep a lookup goes.
 */
#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/Collection.h"
#include "Vesk/RbTreeMap.h"

namespace Vesk {
namespace {

/// Like a trap filter: equal on every field, ordered by one alone, descending, and without <.
struct Filter {
  U32 seqNum = 0;
  U32 port = 0;
  bool operator==(Filter const&) const = default;
  // True when this `seqNum` is the lower one, so a walk meets 9 before 5 before 3. `port` has no
  // part in the order.
  bool operator>(Filter const& other) const { return seqNum < other.seqNum; }
};
using Node = MapMember<RbTreeLink, Filter, bool>;
using Filters = RbTreeMap<Node, Filter, bool>;

Filters filtersOf(std::vector<Filter> const& keys) {
  Filters filters;
  for (Filter const& key : keys) filters.memberIs(makePtr<Node>(key, true));
  return filters;
}

std::vector<U32> portsFrom(Filters::IteratorConst iterator) {
  std::vector<U32> ports;
  for (; iterator; ++iterator) ports.push_back(iterator.key().port);
  return ports;
}

TEST(RbTreeMap, UnorderedKeysAreNeverMissedAndKeepTheirOrderOfInsertion) {
  struct Entry {
    Filter key;
    int arrival;
    bool operator<(Entry const& other) const {
      // The model's order: higher `seqNum` first, then earlier arrival.
      return std::tie(other.key.seqNum, arrival) < std::tie(key.seqNum, other.arrival);
    }
  };
  std::mt19937 random(2);
  std::vector<Entry> model;
  Filters filters;
  Filters::Iterator walker;
  // The entry on which `walker` stands. It keeps the arrival, so its place within the run is known
  // even after the entry has been removed.
  Entry current{};
  for (int step = 0; step < 20000; ++step) {
    // Just 30 different keys in three runs, so keys are often replaced, removed and inserted
    // again.
    Filter const key{static_cast<U32>(random() % 3), static_cast<U32>(random() % 10)};
    auto const found =
        std::find_if(model.begin(), model.end(), [&](Entry entry) { return entry.key == key; });
    ASSERT_EQ(filters[key] != nullptr, found != model.end());
    if (U32 const action = random() % 3; action == 0) {
      filters.memberIs(makePtr<Node>(key, true));
      // A key already present keeps its old arrival, because a replacement takes over the place in
      // the run.
      if (found == model.end()) model.push_back({key, step});
      std::sort(model.begin(), model.end());
    } else if (action == 1) {
      filters._memberDel(key);
      if (found != model.end()) model.erase(found);
    } else {
      auto next = walker ? std::upper_bound(model.begin(), model.end(), current) : model.begin();
      // If the current key was removed and inserted again, it is a new entry with a later arrival.
      // Should it come next, the walker passes over it, having given that key already.
      if (walker && next != model.end() && next->key == current.key) ++next;
      walker = walker ? ++walker : filters.begin();
      ASSERT_EQ(static_cast<bool>(walker), next != model.end());
      if (!walker) continue;
      current = *next;
      ASSERT_EQ(walker.key(), current.key);
    }
    ASSERT_EQ(filters.size(), model.size());
  }
}

TEST(RbTreeMap, SearchesFromAKeyInsideAndBetweenRuns) {
  // The ports number the expected walk: 0 for 9, then 1, 2, 3 for the run of 5, then 4 for 3.
  Filters const filters = filtersOf({{5, 1}, {3, 4}, {5, 2}, {9, 0}, {5, 3}});
  auto const port = [](Node const* node) { return node ? int(node->fwkKey().port) : -1; };
  struct Case {
    Filter key;
    int startAt, findNext;
  };
  // `startAt` gives the key's own member, or the first one behind its place when it is missing;
  // `findNext` gives the one after it. {5, 7} is in no member, so both pass the whole run of 5 and
  // give 4.
  for (auto const& [key, startAt, findNext] : {Case{{10, 0}, 0, 0},
                                               {{9, 0}, 0, 1},
                                               {{7, 0}, 1, 1},
                                               {{5, 1}, 1, 2},
                                               {{5, 3}, 3, 4},
                                               {{5, 7}, 4, 4},
                                               {{3, 4}, 4, -1},
                                               {{1, 0}, -1, -1}}) {
    EXPECT_EQ(port(filters.startAt(key)), startAt) << key.seqNum << " " << key.port;
    EXPECT_EQ(port(filters.findNext(key)), findNext) << key.seqNum << " " << key.port;
  }
}

TEST(RbTreeMap, ReplacementTakesThePlaceOfTheOldNode) {
  Filters filters = filtersOf({{5, 1}, {5, 2}, {5, 3}});
  Filters::Iterator iterator(&filters, {5, 2});
  U32 const changes = filters.changeCount();
  auto const node = makePtr<Node>(Filter{5, 2}, false);
  filters.memberIs(node);
  filters.memberIs(node);
  // Replacing a node is one change, not a removal and an insertion, and setting the same node
  // again is none.
  EXPECT_EQ(filters.changeCount(), changes + 1);
  EXPECT_EQ((filters[{5, 2}]), node.ptr());
  EXPECT_EQ(portsFrom(filters.begin()), (std::vector<U32>{1, 2, 3}));
  // The iterator still holds the old node, whose value is true; the new one's is false.
  EXPECT_TRUE(*iterator);
  EXPECT_EQ(portsFrom(++iterator), std::vector<U32>{3});
}

TEST(RbTreeMap, AssignmentRaisesTheCounterAndIteratorsGoOnFromTheirKeys) {
  Filters target;
  EXPECT_EQ(target.changeCount(), 1U);
  Filters const source = filtersOf({{9, 0}, {5, 3}, {5, 2}, {5, 4}, {3, 5}});
  target = source;
  // The counter starts at 1 and gains one for the assignment and one for each of the five members.
  EXPECT_EQ(target.changeCount(), 1U + 1 + 5);

  target = filtersOf({{5, 1}, {5, 2}});
  auto gone = target.begin();
  Filters::Iterator kept(&target, {5, 2});
  target = source;
  // {5, 1} is not in `source`, so the walk resumes at the start of the run of 5, in the order 3,
  // 2, 4. {5, 2} is there, so the other iterator goes on right behind it.
  EXPECT_EQ(portsFrom(++gone), (std::vector<U32>{3, 2, 4, 5}));
  EXPECT_EQ(portsFrom(++kept), (std::vector<U32>{4, 5}));
}

struct Counting {
  static inline int comparisons = 0;
  U32 number = 0;
  bool operator==(Counting const&) const = default;
  bool operator<(Counting const& other) const {
    // Equality is not counted, so the number reflects the steps down the tree.
    ++comparisons;
    return number < other.number;
  }
};

TEST(RbTreeMap, StaysBalancedUnderSortedInsertionAndLopsidedRemoval) {
  using Member = MapMember<RbTreeLink, Counting, bool>;
  RbTreeMap<Member, Counting, bool> map;
  auto const height = [&] {
    int longest = 0;
    for (auto member = map.begin(); member; ++member) {
      // Reset for each lookup, so that `longest` is the cost of the dearest single one.
      Counting::comparisons = 0;
      map[member.key()];
      longest = std::max(longest, Counting::comparisons);
    }
    return longest;
  };
  for (U32 number = 1; number < 1U << 14; ++number) {
    map.memberIs(makePtr<Member>(Counting{number}, true));
  }
  // A red-black tree of n members is at most 2 * log2(n + 1) high; with n = 16383 that is 28.
  EXPECT_LE(height(), 2 * 14);
  // The powers of two are the left spine: without rebalancing they would be left as a list.
  for (U32 number = 1; number < 1U << 14; ++number) {
    // The expression is zero just for powers of two, so 1, 2, 4 and so on up to 8192 stay: 14
    // members, for which the bound is just under 8.
    if (number & (number - 1)) map._memberDel({number});
  }
  EXPECT_LE(height(), 2 * 4);
}

TEST(RbTreeMapDeathTest, InsertingALinkedNodeAborts) {
  Filters const filters = filtersOf({{5, 1}});
  // The node is still linked in `filters`, and its links can serve one tree at a time.
  EXPECT_DEATH(Filters().memberIs(filters.first()), "in no tree");
}

}  // namespace
}  // namespace Vesk
