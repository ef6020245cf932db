/*
 * Exercises read-only tables that follow a writer within the same process. The AnyReader tests run
 * once each for a reader, a shadow and a key shadow, the TableReader tests for the plain reader
 * alone. Writer and follower meet through the files of one table name. Tests call settle() after a
 * change where the follower should react to events, and leave it out where a lookup or an iterator
 * has to notice the change by itself. Some remove or overwrite files to imitate a writer that was
 * lost.
 */
#include <sys/stat.h>

#include <set>

#include "Merla/Fixture.h"

namespace Merla::Test {
namespace {

using enum MerlaType;

/// For what readers, shadows and key shadows have in common.
class AnyReader : public Fixture, public testing::WithParamInterface<MerlaType> {
 protected:
  // With a live writer a plain reader stays at mounted, while both kinds of shadow go on to
  // mountedAndConnected. Once the writer is gone, all three are expected to be just mounted.
  U32 fullyMounted() const { return GetParam() == reader ? mounted : mountedAndConnected; }
};
INSTANTIATE_TEST_SUITE_P(, AnyReader, testing::Values(reader, shadow, keyshadow),
                         testing::PrintToStringParamName());

TEST_P(AnyReader, FollowsWritersThatComeAndGoWithoutATimer) {
  Table table(GetParam());
  EXPECT_EQ(table.mountStatus(), notMounted);
  EXPECT_FALSE(exists(""));
  for (U32 round = 0; round < 3; ++round) {
    {
      Table source(writer);
      source.put(round);
      settle();
      EXPECT_EQ(table.mountStatus(), fullyMounted());
      // No settle() follows before the writer is destroyed, so this last change has to reach the
      // follower from a table without a writer.
      source.put(round, 1);
    }
    settle();
    EXPECT_EQ(table.mountStatus(), mounted);
    EXPECT_EQ(table.contents(), (Contents{{round, 1}}));

    Table source(writer);
    source.put(round, 2);
    settle();
    EXPECT_EQ(table.mountStatus(), fullyMounted());
    EXPECT_EQ(table.contents(), (Contents{{round, 2}}));
    source.cleanup();
    settle();
    EXPECT_EQ(table.mountStatus(), notMounted);
    EXPECT_EQ(table.members(), 0U);
  }
}

TEST_P(AnyReader, IteratesInTheWritersOrderAndRefusesChanges) {
  Table source(writer);
  source.putRange(0, 300);
  // These three keys share one hash and are put out of order, so their place in the iteration
  // cannot be predicted from the hash alone.
  for (U32 const offset : {3, 1, 2}) source.put(Key::colliding + offset);
  Table table(GetParam());
  table.debugHandler().levelMaskIs(0x3FF);
  Table::Iterator entry(&table);
  for (Record const& expected : source) {
    ASSERT_TRUE(entry);
    ASSERT_EQ(*entry, expected);
    ++entry;
  }
  EXPECT_FALSE(entry);
  EXPECT_EQ(table.readerCounters().hintMisses, 0U);
  EXPECT_EQ(table.maxSize(), 100U);
  EXPECT_EQ(errorOf<Oskel::NoPermissionException>([&] { table.put(1); }),
            "write to read-only Merla table");
  EXPECT_THROW(table.safeRemove({1}), Oskel::NoPermissionException);
  EXPECT_THROW(table.cleanup(), Oskel::NoPermissionException);
}

TEST_P(AnyReader, AnIterationMeetsEachLastingKeyOnceThoughItsHintGoesStale) {
  Table source(writer);
  source.putRange(1000, 1100);
  source.putRange(0, 40);
  Table table(GetParam());
  std::multiset<U32> met;
  U32 step = 0;
  for (Record const& record : table) {
    if (record.key.id >= 40) continue;
    met.insert(record.key.id);
    // Odd steps remove ids 1000 to 1599 and even steps put them back, so the table shrinks and
    // grows under the iterator. The record is not used after this, since its slot may have
    // changed. Ids below 40 stay throughout: 40 meetings with 40 distinct ids mean none was missed
    // or repeated.
    ++step % 2 == 0 ? source.putRange(1000, 1600) : source.removeRange(1000, 1600);
    settle();
    table.has(0);  // Follows the resize before the iterator can notice it.
  }
  EXPECT_EQ(met.size(), 40U);
  EXPECT_EQ(std::set(met.begin(), met.end()).size(), 40U);
  EXPECT_EQ(timesTraced("corruptionDetected"), 0);
}

TEST_P(AnyReader, RemountsWhenTheTableIsRebuilt) {
  for (char const* lost : {"fenix", "slots", "buckets"}) {
    SCOPED_TRACE(lost);
    Table(writer).putRange(0, 100);
    Table table(GetParam());
    U32 const fenix = table.fenixId();
    // The first writer is already gone and the follower still has the old files mapped. The next
    // writer cannot continue without this file and builds a table with a new fenix, from which ids
    // 0 to 99 are missing.
    std::filesystem::remove(path(lost));
    Table source(writer);
    source.put(500);
    settle();
    EXPECT_NE(table.fenixId(), fenix);
    EXPECT_EQ(table.contents(), (Contents{{500, 0}}));
  }
}

TEST_P(AnyReader, TakesATableWhoseQueueWasLost) {
  Table(writer).putRange(0, 3);
  Table early(GetParam());
  std::filesystem::remove(path("conquer.1"));
  std::filesystem::remove(path("conquer.2"));
  Table source(writer);
  // The entries survive, but the count of notifications starts again at 0, although three were
  // queued before the early follower mounted. It must not hold on to its old position.
  ASSERT_EQ(source.sequence(), 0U);
  EXPECT_EQ(Table(GetParam()).members(), 3U);
  source.putRange(3, 10);
  settle();
  EXPECT_EQ(early.contents(), source.contents());
}

TEST_P(AnyReader, RefusesATableOfAnotherTypeWithoutPesteringItsWriter) {
  Table source("t", "Other::Record");
  source.init(writer, false, 100);
  Table table(GetParam());
  EXPECT_TRUE(settle());
  EXPECT_EQ(table.mountStatus(), notMounted);
  EXPECT_TRUE(traced("bad value type: Other::Record"));
  EXPECT_EQ(timesTraced("corruptDetected"), 0);
}

TEST_P(AnyReader, ComesBackAfterAReportByTheWritersAnswerOrItsOwnTimer) {
  auto source = std::make_unique<Table>(writer);
  source->put(1);
  Table table(GetParam());
  for (int report = 0; report < 2; ++report) {
    settle();
    table.corruptionDetected("a false alarm");
    EXPECT_EQ(bytes("corruption-detected"), "a false alarm");
    EXPECT_FALSE(table.has(1));
    EXPECT_TRUE(settle());
    EXPECT_TRUE(table.has(1));
    EXPECT_FALSE(exists("corruption-detected"));
  }
  EXPECT_EQ(timesTraced("WriterMounter::notify() corruptDetected: a false alarm"), 1);

  source.reset();
  settle();
  table.corruptionDetected("nobody listens");
  // The two waits, 59 and then 61 in total, bracket the moment at which the follower retries
  // without a writer to answer it.
  wait(59);
  EXPECT_FALSE(table.has(1));
  wait(2);
  EXPECT_TRUE(table.has(1));
  EXPECT_EQ(timesTraced(" ReaderMounter::timeout() remounted after 1 timeouts"),
            GetParam() == reader ? 1 : 0);
}

TEST_P(AnyReader, DoesNotMountWhileNotificationsAreOff) {
  Table table(GetParam());
  wait(60);
  wait(60);
  EXPECT_EQ(table.readerCounters().remountTimeouts, 2U);
  table.notifying(false);
  Table source(writer);
  settle();
  EXPECT_EQ(table.mountStatus(), notMounted);
  // This mounts within the call: no settle() comes before the check.
  table.notifying(true);
  EXPECT_EQ(table.mountStatus(), fullyMounted());
  EXPECT_EQ(table.readerCounters().remountTimeouts, 0U);
}

TEST_P(AnyReader, LooksUpAKeyThatLiesInItsLastResult) {
  Table source(writer);
  source.putRange(Key::colliding, Key::colliding + 3);
  Table table(GetParam());
  // The inner lookup returns a record that may lie in the table's own buffer, and its key is
  // passed on by reference. Since the keys collide, the outer search may read other records first,
  // and must not overwrite the key it is still comparing with.
  EXPECT_EQ(*table[table[{Key::colliding + 2}]->key], Record::of(Key::colliding + 2));
}

using TableReader = Fixture;

/// Reading such a page allocates it, which on a full file system is a SIGBUS.
TEST_F(TableReader, DoesNotTouchPagesThatWereGivenBackWhileItWasIdle) {
  // Counts allocated blocks rather than the length, which would not show that a hole in the file
  // had been filled.
  auto const blocks = [&] {
    struct stat status;
    stat(path("buckets").c_str(), &status);
    return status.st_blocks;
  };
  Table source(writer);
  source.putRange(0, 4000);
  // Picks an id whose bucket lies in the upper half of 4096, the part of the file that emptying
  // the table gives back.
  U32 id = 0;
  while (Key{id}.hash() % 4096 < 2048) ++id;
  Table table(reader);
  // The reader has now followed the table at its full size. It gets no settle() after the removal,
  // so its next lookup starts from that outdated size.
  ASSERT_TRUE(table.has(id));
  source.removeRange(0, 4000);
  auto const before = blocks();
  EXPECT_FALSE(table.has(id));
  EXPECT_EQ(blocks(), before);
}

TEST_F(TableReader, TheFrontEndTracesUnderItsSourceNames) {
  Table table(reader);
  std::string seen;
  Oskel::Platform::traceSinkIs([&](auto const&, auto const& site, std::string const& text) {
    seen += std::string(site.source()) + " " + text.substr(0, text.find(' ')) + "\n";
  });
  table.detach();
  // The sink refers to seen, which is destroyed before table, so it has to go while both still
  // exist.
  Oskel::Platform::traceSinkIs({});
  EXPECT_EQ(seen, "Merla/MerlaMap MerlaMap::detach()\nMerla/MerlaBase MerlaBaseDummy::detach()\n");
}

TEST_F(TableReader, NextMayBeTheFirstOperationAfterAMount) {
  Table source(writer);
  source.putRange(0, 2);
  Table table(reader);
  Table::Iterator entry(&table);
  Key const first = entry.key();
  table.controlDetach();
  table.init(reader, false, 0);
  // A capacity of 0 shows that the new mount has not been followed yet. The iterator has to do
  // that itself and then find its place from the key it remembers.
  ASSERT_EQ(table.capacity(), 0U);
  ASSERT_TRUE(++entry);
  EXPECT_NE(entry.key(), first);
}

TEST_F(TableReader, ReadsTheLookasideSlotOfAWriterThatStoppedInMidUpdate) {
  Table source(writer);
  source.put(1, 5);
  source.put(1, 6);
  poke("slots", slotAt(0) + slotStatus, peek("slots", slotAt(0) + slotStatus) + 2);
  // A record starts 16 bytes into its slot and its words follow the 24 bytes of the key, so byte
  // 60 belongs to words[5], which should be 6 + 5 * 1 = 11. The lookup must return the intact copy
  // instead.
  poke("slots", slotAt(0) + 60, 0xBAD);
  Table table(reader);
  bool found = false;
  EXPECT_EQ(table.safeLookup({1}, found), Record::of(1, 6));
  EXPECT_EQ(table.readerCounters().lookasideReads, 1U);
}

}  // namespace
}  // namespace Merla::Test
