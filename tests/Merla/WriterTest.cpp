/*
 * Tests the writing side: the layout of the files, growth and shrinkage, direct writes, errors and
 * the handover from one writer to the next. State is checked from two sides, through the table's
 * own interface and by peeking at words of its files, and a long random run is compared with a
 * std::map. FileSizeLimit makes growth fail on purpose, after which the table must still validate
 * and accept the same puts once the limit is lifted.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <random>

#include "Merla/Fixture.h"

namespace Merla::Test {
namespace {

using enum MerlaType;
using TableWriter = Fixture;

/// Makes the file system look full: no file can grow beyond the limit.
class FileSizeLimit {
 public:
  // Writing beyond the limit raises SIGXFSZ, which would end the process; once ignored, the call
  // fails with an error instead. Only the soft limit is lowered, because an unprivileged process
  // could not raise the hard one again.
  explicit FileSizeLimit(rlim_t bytes) : oldHandler_(signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit const limit{bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  sighandler_t oldHandler_;
  rlimit old_;
};

TEST_F(TableWriter, FilesHaveTheDocumentedBytes) {
  Table table(writer);
  table.put(7, 1);
  table.put(7, 2);
  U32 const fenix = table.fenixId();
  U32 const bucket = Key{7}.hash() % 2;

  // The sizes follow from the layout: 264 + 32 * 88 = 3080 for the slots, and 56 + 336 * 12 = 4088
  // for the queue.
  EXPECT_EQ(bytes("slots").size(), 3080U);
  EXPECT_EQ(bytes("buckets").size(), 48U);
  EXPECT_EQ(bytes("conquer.2").size(), 4088U);
  EXPECT_EQ(bytes("slots").substr(0, 8), "MERLASLT");
  EXPECT_EQ(bytes("buckets").substr(0, 8), "MERLABKT");
  EXPECT_EQ(bytes("conquer.1").substr(0, 8), "MERLACQR");
  EXPECT_STREQ(&bytes("slots")[16], "Test::Record");

  struct Words {
    char const* file;
    U32 offset;
    std::vector<U32> expected;
  };
  // The entry is the last of its run. In bucket 0 of 2 its link names the next bucket, 1, with the
  // top bit set; in the last bucket it is the end mark.
  U32 const endOfRun = bucket == 0 ? 0x80000001 : 0xFFFFFFFF;
  for (auto const& [file, offset, expected] : std::vector<Words>{
           {"slots", 8, {6, fenix}},
           {"slots", 144, {72, 88, 100}},
           {"slots", 160, {1, 1, 0, 32}},
           {"slots", 176, {0, 0xFFFFFFFF, 0, Vesk::bitReverse(Key{7}.hash()), 7}},
           {"slots", slotAt(0), {2, endOfRun, 9, Vesk::bitReverse(Key{7}.hash()), 7}},
           {"slots", slotAt(1), {1, 2, 0}},
           {"slots", slotAt(31), {1, 0xFFFFFFFF, 0}},
           {"buckets", 8, {2, fenix, 0, 2, static_cast<U32>(getpid())}},
           {"buckets", bucketAt(bucket), {2, 0}},
           {"conquer.1", 8, {6, fenix, 0, 0, 0, 0, 0, 0, 1, 336, 2}},
           {"conquer.1", entryAt(0), {1, 0, 0xFFFFFFFF, 2, 0, 0}},
       }) {
    for (U32 i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(peek(file, offset + 4 * i), expected[i]) << file << " at " << offset + 4 * i;
    }
  }
  for (auto const& file : std::filesystem::directory_iterator(path(""))) {
    using std::filesystem::perms;
    EXPECT_EQ(file.status().permissions() & (perms::group_write | perms::others_write),
              perms::none);
  }
}

TEST_F(TableWriter, AgreesWithAMapThroughGrowthAndShrinkage) {
  for (bool const localMem : {true, false}) {
    Table table;
    table.init(writer, localMem, 300);
    table.debugHandler().levelMaskIs(localMem ? 0x3FF : 0);
    Contents expected;
    std::mt19937 random(1);
    for (U32 step = 0; step < 9000; ++step) {
      U32 const id = random() % 20 == 0 ? Key::colliding + random() % 8 : random() % 700;
      // Steps 0 to 1499 and 4500 to 5999 write in 45 of 50 cases, the others in 1 of 50 and
      // otherwise try a removal. The table thus grows and drains twice, and ends on a drain, which
      // is why the final capacity has to be below the maximum.
      bool const filling = step / 1500 % 3 == 0;
      if (random() % 50 < (filling ? 45U : 1U)) {
        if (step % 2 == 0) {
          table.put(id, step);
        } else {
          table.directWrite({id}) = Record::of(id, step);
          table.directCommit();
        }
        expected[id] = step;
      } else if (table.safeRemove({id})) {
        ASSERT_EQ(table.removedValue(), Record::of(id, expected.at(id)));
        expected.erase(id);
      }
      // The colliding ids come up about once in 20 steps, so this also checks that removing one
      // key keeps the others of its hash within reach.
      ASSERT_EQ(table.has(id), expected.contains(id));
      if (step % 500 == 0) {
        ASSERT_TRUE(table.validate());
        ASSERT_EQ(table.contents(), expected);
      }
      traces.clear();
    }
    EXPECT_EQ(table.members(), expected.size());
    EXPECT_LT(table.capacity(), 300U);
  }
}

TEST_F(TableWriter, DoublesUpToItsMaximumThenGrowsByTenths) {
  // Doubling stops at the maximum, so 64 is followed by 100 and not 128. Beyond it a tenth and one
  // more are added: 100 + 10 + 1 = 111, then 111 + 11 + 1 = 123.
  for (auto const& [maxSize, expected] :
       std::map<U32, std::vector<U32>>{{100, {32, 64, 100, 111, 123}}, {40, {32, 40, 45, 50}}}) {
    Table table;
    table.init(writer, true, maxSize);
    std::vector<U32> capacities{table.capacity()};
    for (U32 id = 0; capacities.size() < expected.size(); ++id) {
      table.put(id);
      if (table.capacity() != capacities.back()) capacities.push_back(table.capacity());
    }
    EXPECT_EQ(capacities, expected);
  }
}

TEST_F(TableWriter, ShrinkingGivesPagesBackButNeverCutsAFile) {
  Table table(writer, 4096);
  table.putRange(0, 4000);
  struct stat grown;
  stat(path("slots").c_str(), &grown);
  table.removeRange(0, 3984);
  // Sixteen entries are still a quarter of 64 slots. The next removal leaves 15 and brings the
  // shrink to 32.
  EXPECT_EQ(table.capacity(), 64U);
  table.removeRange(3984, 3985);
  EXPECT_EQ(table.capacity(), 32U);
  struct stat shrunk;
  stat(path("slots").c_str(), &shrunk);
  // A process that still maps the old length would get a SIGBUS beyond the end of a shortened
  // file. The length therefore stays, and only the blocks behind it are released.
  EXPECT_EQ(shrunk.st_size, grown.st_size);
  EXPECT_LT(shrunk.st_blocks, grown.st_blocks / 10);
  EXPECT_EQ(table.contents().size(), 15U);
}

TEST_F(TableWriter, AFullFixedTableRefusesNewKeysOnly) {
  Table table;
  table.init({.mode = writer, .localMem = false, .maxSize = 3, .fixedCapacity = true});
  table.putRange(0, 3);
  EXPECT_EQ(errorOf<TableFullException>([&] { table.put(3); }),
            "SlotWriter::alloc() Merla table full (occupancy:3 tableSize:3) " + table.rootPath());
  table.put(2, 9);
  // With false as its second argument, safeWrite() leaves an existing entry alone and returns it.
  EXPECT_EQ(table.safeWrite(Record::of(2, 10), false)->stamp(), 9U);
  EXPECT_EQ(table.contents(), (Contents{{0, 0}, {1, 0}, {2, 9}}));
  // Three new keys and one rewrite make 4. Neither the refused put nor the write that changed
  // nothing is counted.
  EXPECT_EQ(table.sequence(), 4U);
  EXPECT_TRUE(table.validate());
}

TEST_F(TableWriter, ADirectWriteShowsOnlyOnceCommittedAndMayBeAbandoned) {
  Table table(writer);
  table.put(1, 1);
  // A direct write starts from a blank record with just the key set, not from the old value.
  // Committing it unfilled therefore turns stamp 1 into 0.
  EXPECT_EQ(table.directWrite({1}), Record{.key = {1}});
  EXPECT_EQ(table.contents(), (Contents{{1, 1}}));
  table.directCommit();
  EXPECT_EQ(table.contents(), (Contents{{1, 0}}));
  EXPECT_THROW(table.directCommit(), CorruptionDetectedException);

  table.directWrite({2});
  // Other writes come between the direct write and its commit, so the commit must fail and leave
  // no trace of id 2.
  table.putRange(3, 200);
  EXPECT_THROW(table.directCommit(), CorruptionDetectedException);
  EXPECT_FALSE(table.has(2));
  EXPECT_TRUE(table.validate());
}

TEST_F(TableWriter, AFullFileSystemIsAnErrorThatLosesNothing) {
  struct Case {
    char const* what;
    U32 slots;
    bool stoppedShadow;
    U32 limit;
    U32 members;
  };
  // Each limit stops a different file. 64 slots need 264 + 64 * 88 = 5896 bytes, more than 4096.
  // 1024 buckets of 8 bytes fill 8192 before any header, and the growth fails with the 513th entry
  // already in. A second page of the queue ends at 8192, beyond 8000, so 336 entries remain.
  for (Case const& c : {Case{"slots", 0, false, 4096, 32}, Case{"buckets", 2000, false, 8192, 513},
                        Case{"queue", 2000, true, 8000, 336}}) {
    SCOPED_TRACE(c.what);
    Table table;
    // A fixed capacity gets its slots here, before the limit applies, so that the puts run into
    // the buckets or the queue instead.
    table.init({writer, false, c.slots == 0 ? 100 : c.slots, c.slots != 0});
    Table follower;
    // The shadow gets no chance to read during the puts, which is what forces the queue to grow.
    if (c.stoppedShadow) follower.init(shadow, false, 0);
    settle();
    {
      FileSizeLimit const full(c.limit);
      EXPECT_THROW(table.putRange(0, 1000), Oskel::MemoryResourceException);
    }
    EXPECT_EQ(table.members(), c.members);
    EXPECT_EQ(table.sequence(), c.members);
    EXPECT_TRUE(table.validate());
    table.putRange(0, 1000);
    EXPECT_EQ(table.contents().size(), 1000U);
    table.cleanup();
  }
}

// A growth that failed leaves more entries than buckets. A direct write makes up for it, though a
// rewrite does not grow.
TEST_F(TableWriter, ADirectWriteGrowsTheBucketsThatAFailedGrowthLeft) {
  Table table;
  table.init({writer, false, 2000, true});
  {
    FileSizeLimit const full(8192);
    EXPECT_THROW(table.putRange(0, 1000), Oskel::MemoryResourceException);
  }
  EXPECT_EQ(table.members(), 513U);
  // The word at byte 20 is the number of buckets, here one fewer than the entries.
  EXPECT_EQ(peek("buckets", 20), 512U);
  table.put(0, 1);
  EXPECT_EQ(peek("buckets", 20), 512U);
  table.directWrite({1}) = Record::of(1, 1);
  table.directCommit();
  EXPECT_EQ(peek("buckets", 20), 1024U);
  EXPECT_TRUE(table.validate());
  table.cleanup();
}

TEST_F(TableWriter, ACleanRestartKeepsTheEntriesTheFenixAndTheSequence) {
  auto table = std::make_unique<Table>(writer);
  table->putRange(0, 500);
  table->removeRange(0, 490);
  Contents const contents = table->contents();
  U32 const fenix = table->fenixId();
  U64 const sequence = table->sequence();
  table.reset();
  table = std::make_unique<Table>(writer);
  EXPECT_EQ(table->contents(), contents);
  EXPECT_EQ(table->fenixId(), fenix);
  EXPECT_EQ(table->sequence(), sequence);
  EXPECT_EQ(table->owner(), "MerlaTests:" + std::to_string(getpid()));
}

TEST_F(TableWriter, ASecondWriterIsRefusedAndMayTryAgain) {
  auto first = std::make_unique<Table>(writer);
  first->put(1);
  Table second;
  EXPECT_THROW(second.init(writer, false, 100), Oskel::InvalidInitializeException);
  // The failed init() must leave second without the entries of the first writer, and the cleanup()
  // that follows must not touch that writer's files.
  EXPECT_FALSE(second.has(1));
  second.cleanup();
  EXPECT_TRUE(first->validate());
  first.reset();
  second.init(writer, false, 100);
  EXPECT_TRUE(second.has(1));
}

TEST_F(TableWriter, CleanupRemovesItsOwnFilesAndNoOthers) {
  Table table(writer);
  // A table that was never initialized has the same name but owns no files, so its cleanup removes
  // nothing.
  Table().cleanup();
  EXPECT_TRUE(exists("fenix"));
  table.cleanup();
  settle();
  EXPECT_FALSE(exists(""));

  Table successor(writer);
  // This table has already been cleaned up. Detaching it must not take away the kick file, which
  // now belongs to its successor.
  table.controlDetach();
  EXPECT_TRUE(exists("kick"));
  EXPECT_THROW(table.cleanup(), Oskel::InvalidInitializeException);
  successor.controlDetach();
  successor.cleanup();
  EXPECT_FALSE(exists(""));
}

TEST_F(TableWriter, WithoutShadowsTheQueueStaysOnePage) {
  Table table(writer);
  table.putRange(0, 336);
  EXPECT_EQ(table.writerCounters().tableSwitches, 0U);
  // The 337th notification finds the page full. With no shadow in need of the old ones the writer
  // changes to the other file, where this one alone is live, instead of enlarging the queue.
  table.put(0);
  EXPECT_EQ(table.writerCounters().liveNotifications, 1U);
  EXPECT_EQ(peek("conquer.1", 16), 336U);
  EXPECT_EQ(peek("conquer.1", 32), 1U);
  EXPECT_EQ(peek("conquer.1", 36), 1U);
  table.putRange(0, 5000);
  EXPECT_EQ(table.writerCounters().queueResizes, 0U);
}

TEST_F(TableWriter, InitRefusesWhatMakesNoSenseAndIgnoresARepeat) {
  using Oskel::InvalidInitializeException;
  Table table;
  // Before init() the table works on its own, with its entries in no shared table. The refused
  // calls below must keep this entry, and the first successful init() drops it.
  table.put(1);
  EXPECT_EQ(table.debugHandler().name(), "MerlaTemp-record");
  EXPECT_EQ(
      errorOf<InvalidInitializeException>([&] { table.init(writer, false, 0); }),
      "MerlaMap::init() 0 is not a valid initialization size for collection t in writer mode");
  EXPECT_EQ(errorOf<Oskel::AssertException>([&] { table.init(MerlaType{7}, false, 1); }),
            "MerlaMap::init() not a valid reader type:");
  EXPECT_TRUE(table.has(1));

  table.init(writer, false, 100);
  EXPECT_FALSE(table.has(1));
  EXPECT_EQ(table.debugHandler().name().substr(10), "-record-writer");
  table.put(2);
  // The same arguments are accepted and change nothing, whereas a different size is refused
  // because the table is already mounted.
  table.init(writer, false, 100);
  EXPECT_EQ(errorOf<InvalidInitializeException>([&] { table.init(writer, false, 101); }),
            "MerlaMap::init() name:t already initialized with "
            "md{ mode:writer localMem:0 maxSize:100 fixedCapacity:0 }");
  EXPECT_TRUE(table.has(2));
  EXPECT_THROW(table.readerCounters(), Oskel::UnimplementedException);
}

}  // namespace
}  // namespace Merla::Test
