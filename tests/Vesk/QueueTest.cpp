/*
 * Tests two queues over the same `Node`: `LinkedQueue`, whose copies have their own nodes but
 * share the values, and `LinkQueue`, whose iterators must find their way after the queue has
 * changed. A node's key is the id of the item it holds. Keys are expected to rise from the head
 * and may wrap round once, which is what lets an iterator place a key that is no longer queued.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/LinkQueue.h"
#include "Vesk/LinkedQueue.h"

namespace Vesk {
namespace {

struct Item : PtrInterface {
  explicit Item(U32 id) : id(id) {}
  U32 id;
};
struct Node : QueueMember<Ptr<Item>> {
  using QueueMember::QueueMember;
  // Needs a node that holds an item; one made from null, as in the first test, has no key to give.
  U32 fwkQkey() const { return fwkValue()->id; }
};
using Arguments = LinkedQueue<Node, Item, Ptr<Item>>;
using Attributes = LinkQueue<Node, U32, Item>;

TEST(LinkedQueue, CopiesShareTheValuesAndCountAsOneChangeAtMost) {
  auto const item = makePtr<Item>(1);
  Arguments source;
  source.enq(item);
  source.enq(nullptr);
  Arguments copy(source);
  EXPECT_EQ(copy.stamp(), 0U);
  EXPECT_NE(copy.head(), source.head());
  // The references are `item` itself, the node in `source` and the node in `copy`.
  EXPECT_EQ(item->references(), 3U);

  copy = std::as_const(copy);
  copy = source;
  // Assigning to itself changes nothing, and taking over both nodes of `source` counts as a single
  // change.
  EXPECT_EQ(copy.stamp(), 1U);
  std::vector<Item*> values;
  for (Node const& node : copy) values.push_back(node.fwkValue().ptr());
  EXPECT_EQ(values, (std::vector<Item*>{item.ptr(), nullptr}));

  auto iterator = copy.begin();
  copy.deleteAll();
  copy.deleteAll();
  EXPECT_EQ(copy.stamp(), 3U);
  EXPECT_FALSE(++iterator);
  EXPECT_EQ(item->references(), 2U);
}

TEST(LinkedQueue, ReleasingAMillionNodesDoesNotRecurse) {
  auto const item = makePtr<Item>(1);
  {
    Arguments queue;
    // If each node released its successor from its own destructor, a chain this long would exhaust
    // the stack.
    for (int count = 0; count < 1'000'000; ++count) queue.enq(item);
  }
  EXPECT_EQ(item->references(), 1U);
}

TEST(LinkQueue, IteratorFindsItsWayByKeyAfterAChange) {
  constexpr U32 end = ~0U;
  struct Case {
    // The iterator stands on a node with this key, which then leaves; `queue` is what it finds
    // afterwards and `next` the key it must reach. In 7, 9, 1, 3 a walk from 10 goes on at 1,
    // behind the wrap, whereas 5 lies beyond the tail 3 and below the head 7, so the walk ends.
    U32 standingOn;
    std::vector<U32> queue;
    U32 next;
  };
  for (auto const& [standingOn, keys, next] : std::vector<Case>{
           {2, {}, end},
           {2, {1, 3}, 3},
           {2, {3, 4}, 3},
           {1, {1, 2, 3}, 2},
           {2, {1, 2, 3}, 3},
           {3, {1, 2, 3}, end},
           {4, {1, 2, 3}, end},
           {8, {7, 9, 1, 3}, 9},
           {9, {7, 9, 1, 3}, 1},
           {10, {7, 9, 1, 3}, 1},
           {0, {7, 9, 1, 3}, 1},
           {2, {7, 9, 1, 3}, 3},
           {5, {7, 9, 1, 3}, end},
       }) {
    Attributes queue;
    queue.pushBack(makePtr<Node>(makePtr<Item>(standingOn)));
    Attributes::IteratorConst iterator(&queue);
    // Key 0 counts as no bookmark, yet the walk from it must still find its successor.
    EXPECT_EQ(iterator.hasBookmark(), standingOn != 0);
    queue.deleteMember(queue.head());
    for (U32 const key : keys) queue.pushBack(makePtr<Node>(makePtr<Item>(key)));
    iterator.advance();
    Item const* const item = iterator.ptr(False());
    EXPECT_EQ(item ? item->id : end, next) << standingOn << testing::PrintToString(keys);
  }
}

// The tail's key is above the head's, yet the queue wraps after 10: taking the tail's key for the
// highest would end the walk and skip 3.
TEST(LinkQueue, AWalkWhoseNodeLeftGoesOnToTheNodeThatFollowedItEvenPastTheWrap) {
  Attributes queue;
  for (U32 const key : {1, 2, 9, 10, 3}) queue.pushBack(makePtr<Node>(makePtr<Item>(key)));
  Attributes::IteratorConst iterator(&queue);
  while (iterator->fwkQkey() != 10) ++iterator;
  // The iterator keeps standing on the node with key 10 while that node leaves the queue.
  queue.deleteMember(iterator.ptr());
  std::vector<U32> rest;
  for (++iterator; iterator; ++iterator) rest.push_back(iterator->fwkQkey());
  EXPECT_EQ(rest, (std::vector<U32>{3}));
}

TEST(LinkQueue, UnchangedQueueIsWalkedByItsLinksFromAnyStart) {
  Attributes queue;
  // The repeated 4 and the drop to 2 would mislead a search by key, so the expected walk can come
  // only from the links.
  for (U32 const key : {4, 4, 2, 9}) queue.pushBack(makePtr<Node>(makePtr<Item>(key)));
  std::vector<U32> keys;
  for (Attributes::IteratorConst node(&queue, queue.next(queue.head())); node; ++node) {
    keys.push_back(node->fwkQkey());
  }
  EXPECT_EQ(keys, (std::vector<U32>{4, 2, 9}));
  EXPECT_FALSE(Attributes::IteratorConst(nullptr));
}

}  // namespace
}  // namespace Vesk
