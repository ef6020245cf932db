// What HashMap and RbTreeMap do alike.

#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/Collection.h"

namespace Vesk {
namespace {

/// Every four neighbouring keys share a hash.
struct Key {
  // Keys 0 to 3 have one hash, 4 to 7 the next, so hashed maps meet collisions in nearly every
  // test.
  U32 number = 0;
  U32 hash() const { return mixBits(number / 4); }
  auto operator<=>(Key const&) const = default;
};

template <class Kind, class V>
using MapOfKind = typename Kind::template Map<MapMember<typename Kind::Link, Key, V>, Key, V>;

template <class Map>
Ptr<typename Map::Node> add(Map& map, U32 number, typename Map::Value value = {}) {
  auto node = makePtr<typename Map::Node>(Key{number}, std::move(value));
  map._memberAdd(node);
  return node;
}

template <class Kind>
class MapTest : public testing::Test {
 protected:
  using Map = MapOfKind<Kind, int>;

  /// The order that a walk promises.
  struct Order {
    // A hashed walk goes by the hash with its bits reversed, and by the key among equal hashes.
    // For the ordered kind the rank is 0 throughout, which leaves the key alone to decide.
    static U32 rank(Key key) { return std::is_same_v<Kind, Hashed> ? bitReverse(key.hash()) : 0; }
    bool operator()(Key a, Key b) const { return std::pair(rank(a), a) < std::pair(rank(b), b); }
  };
  using Model = std::map<Key, int, Order>;

  static void expectAt(typename Map::IteratorConst const& iterator, Model const& model,
                       typename Model::const_iterator expected) {
    // A failed ASSERT returns from this function but not from its caller, which is why the random
    // loop also asks `HasFailure`.
    ASSERT_EQ(static_cast<bool>(iterator), expected != model.end());
    if (!iterator) return;
    ASSERT_EQ(iterator.key(), expected->first);
    ASSERT_EQ(*iterator, expected->second);
  }
};
using Kinds = testing::Types<Hashed, Ordered>;
TYPED_TEST_SUITE(MapTest, Kinds, );

TYPED_TEST(MapTest, AgreesWithStdMapUnderRandomChangesWithLiveIterators) {
  using Map = typename TestFixture::Map;
  std::mt19937 random(1);
  // With 3 keys everything falls on one hash; with 1500 there are 375 groups of four, enough to
  // make the map grow.
  for (U32 const keys : {3, 40, 1500}) {
    Map map;
    typename TestFixture::Model model;
    // The walkers start at the end and live through all the changes of a round, so they often
    // stand on members that have left.
    std::vector<typename Map::IteratorConst> walkers(4);
    for (int step = 0; step < 30000 && !this->HasFailure(); ++step) {
      Key const key{static_cast<U32>(random() % keys)};
      auto& walker = walkers[random() % walkers.size()];
      // Steps 0 to 4999 insert and remove, steps 5000 to 9999 only remove, and so on in turn, so
      // the map both fills and drains.
      bool const filling = step / 5000 % 2 == 0;
      switch (random() % 8) {
        case 0:
        case 1:
          if (filling && model.emplace(key, step).second) add(map, key.number, step);
          break;
        case 2: ASSERT_EQ(static_cast<bool>(map._memberDel(key)), model.erase(key) == 1); break;
        case 3:
          // `erase` goes by the node. If the walker's node has left and another has its key, it
          // returns false and the model must keep that key. The walker still holds its node, so
          // its key can be read after the erasure.
          if (walker && map.erase(walker.ptr())) model.erase(walker.key());
          break;
        case 4:
          // Puts copies in the place of all nodes, so that every live walker has to go on from its
          // key.
          if (random() % 200 == 0) map = Map(map);
          ASSERT_EQ(map[key] != nullptr, model.contains(key));
          this->expectAt(map.begin(), model, model.begin());
          break;
        default:
          if (walker) {
            // Taken before the walker moves, since its key changes with the step. `upper_bound`
            // gives the right successor whether or not the key is still in the map.
            auto const expected = model.upper_bound(walker.key());
            this->expectAt(++walker, model, expected);
          } else {
            // Starting from a key means starting at the first member that does not come before it
            // in the walk.
            walker = typename Map::IteratorConst(&map, key);
            this->expectAt(walker, model, model.lower_bound(key));
          }
      }
      ASSERT_EQ(map.size(), model.size());
      if (step % 500 != 0) continue;
      auto expected = model.begin();
      for (int const value : map) ASSERT_EQ(value, expected++->second);
      ASSERT_EQ(expected, model.end());
    }
  }
}

TYPED_TEST(MapTest, OnlyMembersComingAndGoingCountAsChanges) {
  typename TestFixture::Map map;
  // The tests measure from here because a new map's counter need not be 0.
  U32 const start = map.changeCount();
  map.clear();
  for (U32 key = 0; key < 5; ++key) add(map, key);
  for (int& value : map) value = 7;
  EXPECT_FALSE(map._memberDel({9}));
  // The five insertions count; clearing an empty map, writing values through an iterator and
  // removing a missing key do not.
  EXPECT_EQ(map.changeCount(), start + 5);
  EXPECT_EQ(map._memberDel({1})->fwkValue(), 7);
  EXPECT_EQ(map.changeCount(), start + 6);
  map.clear();
  // Clearing counts once for each of the four members left: 6 + 4 = 10.
  EXPECT_EQ(map.changeCount(), start + 10);
}

TYPED_TEST(MapTest, NodeThatLeftHoldsNothingAndCanJoinAnotherMap) {
  typename TestFixture::Map other;
  std::vector<Ptr<typename TestFixture::Map::Node>> nodes;
  {
    typename TestFixture::Map map;
    for (U32 key = 0; key < 20; ++key) nodes.push_back(add(map, key));
    // Has the key of nodes[3] but belongs to `other`: membership is a matter of the node, not of
    // an equal key.
    auto const namesake = add(other, 3);
    EXPECT_FALSE(map.contains(namesake.ptr()));
    EXPECT_FALSE(map.erase(namesake.ptr()));
    EXPECT_TRUE(map.erase(nodes[3].ptr()));
    EXPECT_FALSE(map.erase(nodes[3].ptr()));
    // Frees key 3 in `other`, which nodes[3] takes below.
    other.clear();
  }
  for (auto const& node : nodes) {
    // The end of the map has dropped its reference to each node, which leaves the vector's.
    EXPECT_EQ(node->references(), 1U);
    other._memberAdd(node);
    EXPECT_TRUE(other.contains(node.ptr()));
  }
}

TYPED_TEST(MapTest, IteratorHoldsItsMemberBeyondTheMapAndStaysAtTheEnd) {
  using Map = typename TestFixture::Map;
  typename Map::Iterator iterator(nullptr);
  EXPECT_FALSE(++iterator);
  EXPECT_FALSE(iterator.hasBookmark());
  auto map = std::make_unique<Map>();
  auto const zero = add(*map, 0);
  add(*map, 1);
  iterator = map->begin();
  auto copy = iterator;
  EXPECT_TRUE(iterator && !iterator.hasBookmark());
  // Keys 0 and 1 share a hash, so 0 comes first in both kinds of map. An iterator on key 0 reports
  // no bookmark, one on key 1 does.
  EXPECT_TRUE((++copy).hasBookmark());
  EXPECT_FALSE(++copy);
  add(*map, 2);
  // An iterator that has reached the end stays there, even though a member has been added since.
  EXPECT_FALSE(++copy);
  map.reset();
  EXPECT_EQ(Map::iteratorSpaceCopy(iterator).ptr(), zero.ptr());
  // The map and the temporary copy are gone; `zero` and `iterator` hold one reference each.
  EXPECT_EQ(zero->references(), 2U);
  Map::iteratorDelete(iterator);
  EXPECT_EQ(zero->references(), 1U);
}

TYPED_TEST(MapTest, NestedCopiesShareNothingAndCompareAllTheWayDown) {
  typename TestFixture::Map inner, reversed;
  for (U32 key = 0; key < 9; ++key) {
    add(inner, key);
    // Adds the same nine keys from 8 down to 0: equality must not depend on the order of
    // insertion.
    add(reversed, 8 - key);
  }
  EXPECT_TRUE(inner == reversed);
  reversed._memberDel({0});
  EXPECT_FALSE(inner == reversed);
  // Brings the size back to nine with key 9 in place of 0, so that comparing sizes is not enough
  // to tell the maps apart.
  add(reversed, 9);
  EXPECT_FALSE(inner == reversed);

  MapOfKind<TypeParam, typename TestFixture::Map> outer;
  add(outer, 1, inner);
  auto copy = outer;
  EXPECT_TRUE(copy == outer);
  // Writes two levels down in the copy. Had the inner map or its nodes been shared, `outer` would
  // change as well.
  copy[{1}]->fwkValue()[{4}]->fwkValue() = 1;
  EXPECT_FALSE(copy == outer);
  EXPECT_TRUE(outer[{1}]->fwkValue() == inner);

  auto const version = outer.version();
  outer = std::as_const(outer);
  EXPECT_EQ(outer.version(), version);
}

TYPED_TEST(MapTest, FailedAssignmentLeavesTheMapAsItWas) {
  struct Brittle {
    bool breaks = false;
    Brittle(bool breaks = false) : breaks(breaks) {}
    Brittle(Brittle&&) = default;
    // Copying throws but moving does not, so `add` can put a breaking value into a map that then
    // cannot be copied.
    Brittle(Brittle const& other) {
      if (other.breaks) throw std::runtime_error("copy");
    }
  };
  MapOfKind<TypeParam, Brittle> source, target;
  for (U32 key = 0; key < 4; ++key) add(source, key, key == 2);
  auto const kept = add(target, 9);
  EXPECT_THROW(target = source, std::runtime_error);
  EXPECT_EQ(target.size(), 1U);
  EXPECT_TRUE(target.contains(kept.ptr()));
}

TYPED_TEST(MapTest, MemberMayUseTheMapWhileItIsDestroyed) {
  using Map = MapOfKind<TypeParam, std::shared_ptr<void>>;
  Map map;
  for (U32 key = 0; key < 10; ++key) {
    // A shared_ptr runs its deleter even for a null pointer, so this is a hook on the destruction
    // of the value. By then the key must be gone from the map. Each of 0 to 3 removes its
    // successor, and 4 ends the chain.
    add(map, key, std::shared_ptr<void>(nullptr, [&map, key](void*) {
          EXPECT_FALSE(map[{key}]);
          if (key < 4) map._memberDel({key + 1});
        }));
  }
  auto walker = typename Map::Iterator(&map, {0});
  // The walker still holds node 0, so its deleter does not run until the walker steps off it.
  map._memberDel({0});
  // Letting go of 0 removes 1, which the walker has just reached, and then 2 to 4 in turn.
  while (walker) ++walker;
  // Of ten members, 0 to 4 have gone.
  EXPECT_EQ(map.size(), 5U);
  // The remaining deleters look into the map, so they are run here while it is still whole.
  map.clear();
}

TYPED_TEST(MapTest, NodeMayTakeItsKeyFromItsValueInsideAnIncompleteOwner) {
  struct Record {
    Name name;
    Name const& key() const { return name; }
    bool operator==(Record const&) const = default;
  };
  struct Owner {
    struct Node : KeyedMember<typename TypeParam::Link, Record, &Record::key> {
      using KeyedMember<typename TypeParam::Link, Record, &Record::key>::KeyedMember;
    };
    // `Owner` is still incomplete here, so the map has to accept a node type nested in an
    // unfinished class.
    typename TypeParam::template Map<Node, Name, Record> records;
  } owner;
  owner.records._memberAdd(makePtr<typename Owner::Node>(Record{"eth1"}));
  Owner const copy = owner;
  EXPECT_TRUE(copy.records == owner.records);
  EXPECT_NE(copy.records["eth1"], owner.records["eth1"]);
  // An iterator can itself serve as the range of a loop.
  for (Record const& record : copy.records.begin()) EXPECT_EQ(record.name, "eth1");
}

}  // namespace
}  // namespace Vesk
