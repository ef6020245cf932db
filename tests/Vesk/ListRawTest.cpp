/*
 * Drives an intrusive list whose members unlink themselves when they are destroyed, and the
 * snapshot iterator that walks it while members come and go. The list takes no references: the
 * fixture's `observers` owns the members, so clearing an entry there can destroy an observer and
 * thereby take it off the list. `listed` reads the list through its links, while `rest` uses up a
 * snapshot, and the tests compare the two after each kind of change.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/ListRaw.h"

namespace Vesk {
namespace {

struct Observer : PtrInterface, ListRawLink {
  Observer(char name, ListRaw<Observer>* list) : name(name), list(list) {}
  ~Observer() override {
    // A null `list` is for observers that outlive their list, which must not be called any more.
    if (list) list->remove(this);
  }
  char name;
  ListRaw<Observer>* list;
};
using List = ListRaw<Observer>;

class ListRawTest : public testing::Test {
 protected:
  /// Appends the observers a, b, c and so on.
  void append(int count) {
    while (count--) {
      // The name comes from the vector's size, and cleared entries still count: after five appends
      // the next one is 'f' even if some were reset.
      observers.push_back(makePtr<Observer>(static_cast<char>('a' + observers.size()), &list));
      list.pushBack(observers.back().ptr());
    }
  }
  std::string listed() const {
    std::string names;
    for (Observer const& observer : List::LrIterator(&list)) names += observer.name;
    return names;
  }
  static std::string rest(SnapshotIterator<List>&& snapshot) {
    std::string names;
    for (; snapshot; snapshot.advance()) names += snapshot->name;
    EXPECT_EQ(snapshot.ptr(), nullptr);
    return names;
  }

  // Declared before `observers` so that it is destroyed after them; their destructors still call
  // `remove` on it.
  List list;
  std::vector<Ptr<Observer>> observers;
};

TEST_F(ListRawTest, HeadAndTailSurviveRemovalAtEveryPosition) {
  append(4);
  list.remove(observers[3].ptr());
  list.remove(observers[3].ptr());
  // Four insertions and one removal make 5; removing an unlinked member again adds nothing.
  EXPECT_EQ(list.stamp(), 5U);
  EXPECT_EQ(list.tail(), observers[2].ptr());
  list.pushFront(observers[3].ptr());
  list.remove(observers[1].ptr());
  list.pushBack(observers[1].ptr());
  EXPECT_EQ(listed(), "dacb");
  EXPECT_EQ(list.count(), 4U);
  EXPECT_EQ(observers[0]->references(), 1U);

  observers.resize(1);
  list.remove(observers[0].ptr());
  EXPECT_TRUE(!list.head() && !list.tail() && list.count() == 0);
  list.pushFront(observers[0].ptr());
  append(1);
  EXPECT_EQ(listed(), "ab");
}

TEST_F(ListRawTest, DestroyedListLeavesItsMembersUnlinked) {
  auto const first = makePtr<Observer>('a', nullptr);
  auto const second = makePtr<Observer>('b', nullptr);
  {
    List brief;
    brief.pushBack(first.ptr());
    brief.pushBack(second.ptr());
  }
  EXPECT_EQ(List::next(first.ptr()), nullptr);
  EXPECT_EQ(first->references(), 1U);
}

TEST_F(ListRawTest, SnapshotSkipsOnlyTheMembersThatNobodyElseHolds) {
  append(5);
  SnapshotIterator snapshot(list);
  list.remove(observers[1].ptr());
  observers[0] = observers[2] = observers[3] = nullptr;
  append(1);
  // a was already the current member when its owner let go, and b has left the list but is still
  // in `observers`. c and d are held by the snapshot alone and are skipped; f came too late.
  EXPECT_EQ(rest(std::move(snapshot)), "abe");
  EXPECT_EQ(listed(), "ef");
}

TEST_F(ListRawTest, InnerSnapshotStillMeetsAMemberThatTheOuterOneHolds) {
  append(3);
  SnapshotIterator outer(list);
  observers[1] = nullptr;
  // The outer snapshot's reference to b counts as another holder here. Once the inner one is gone,
  // b has no holder but the outer one, which therefore skips it.
  EXPECT_EQ(rest(SnapshotIterator(list)), "abc");
  EXPECT_EQ(rest(std::move(outer)), "ac");
}

TEST_F(ListRawTest, SnapshotOfAnyLengthGivesEveryReferenceBack) {
  for (int count = 1; count < 12; ++count) {
    append(1);
    EXPECT_EQ(rest(SnapshotIterator(list)), listed());
    {
      SnapshotIterator const abandoned(list);
      // One reference is the vector's and one the snapshot's, which is dropped here without having
      // been walked.
      EXPECT_EQ(observers.back()->references(), 2U);
    }
    for (auto const& observer : observers) EXPECT_EQ(observer->references(), 1U);
  }
}

}  // namespace
}  // namespace Vesk
