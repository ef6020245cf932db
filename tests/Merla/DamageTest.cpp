#include <functional>
#include <random>

#include "Merla/Fixture.h"

namespace Merla::Test {
namespace {

using enum MerlaType;

class Damage : public Fixture {
 protected:
  /// One run, in slots 0, 1, 2 and in that order.
  static void fillOneRun(Table& source) { source.putRange(Key::colliding, Key::colliding + 3); }
  static constexpr U32 theirBucket = Vesk::mixBits(Key::colliding) % 4;
  /// Below half of eight buckets, and empty whether there are four or eight.
  static constexpr U32 emptyBucket = (theirBucket + 1) % 4;

  /// What the writer keeps in its files.
  std::string tableFiles() const {
    return bytes("slots") + bytes("buckets") + bytes("conquer.1") + bytes("conquer.2");
  }
};

TEST_F(Damage, ARestartingWriterNamesItAndRebuilds) {
  struct Case {
    char const* file;
    U32 offset;
    U32 word;
    char const* text;
    /// The file is first lengthened to this, so that it is long enough for the word.
    U32 length = 0;
  };
  for (Case const& c : std::vector<Case>{
           {"slots", 0, 0, "SlotTable::Header::validate() bad magic: 544c534100000000"},
           {"slots", 8, 7, "SlotTable::Header::validate() bad version: 7"},
           {"slots", 148, 8, "SlotTable::Header::validate() checksum fail: "},
           {"slots", 160, 33, "bad occupiedSlots: 33 num slots: 0:32"},
           {"slots", 160, 2, "mismatch header->occupiedSlots:2 count:3"},
           {"slots", 164, 32, "bad freeSlots: 32 slots: 32"},
           {"slots", 164, 4, "bad slotCount:31 occupiedSlots:3 freeSlots:28 capacity:32"},
           {"slots", 172, 0x20000020, "bad shmem size:3080 wanted:47244643336 for 536870944 slots"},
           {"slots", slotAt(1) + slotStatus, 7, "stuck LOOKASIDE bit: 0x7"},
           {"slots", slotAt(1) + slotStatus, 4, "slot: 1 not marked as occupied"},
           {"slots", slotAt(1) + 12, 0, "corrupt hash detected, slot: 1"},
           {"slots", slotAt(2) + linkNext, 0, "duplicate slot: 0"},
           {"slots", slotAt(2) + linkNext, 32, "out-of-range index: 32 max:31"},
           {"slots", slotAt(9) + linkNext, 4, "duplicate freeSlot detected: 4"},
           {"slots", slotAt(9) + linkNext, 32, "out of bound index: 32"},
           {"slots", slotAt(9) + slotStatus, 1, "free slot not marked as empty: 9"},
           {"buckets", 20, 0, "BucketTable::validate() bad numBuckets:1:0"},
           {"buckets", 20, 3, "BucketTable::validate() bad numBuckets:1:3"},
           {"buckets", 20, 0x20000000, "bad shmem size:64 wanted:4294967328"},
           {"buckets", bucketAt(0) + linkNext, 0x80000000, "bucket cycle detected"},
           {"buckets", 20, 128, "numBuckets:128 beyond what 32 slots need", bucketAt(128)},
           {"conquer.1", 8, 5, "bad version: 5 conquer version: 6"},
           {"conquer.1", 16, 5, "ConquerWriter::validate() minSeq:5 sequence:3"},
           {"conquer.1", 36, 2, "ConquerTable::validate() bad tableId:2"},
           {"conquer.2", 44, 0x40000000, "wanted:12884901944 for 1073741824 notifications"},
           {"conquer.2", 44, 337, "notifications:337 beyond what 32 slots need", 2 * 4096},
           {"conquer.1", 48, 337, "table->currentPos:337 out of range: 336"},
           {"conquer.1", entryAt(1), 1, "pos:1 prevSeq:1 bad order: 1"},
           {"conquer.1", entryAt(1) + 8, 0, "duplicate notification at pos:0"},
           {"conquer.1", entryAt(1) + 8, 0x3FFFFFFF, "pos:1 bad slot:1073741823"},
       }) {
    SCOPED_TRACE(c.text);
    auto source = std::make_unique<Table>(writer);
    fillOneRun(*source);
    U32 const fenix = source->fenixId();
    source.reset();
    if (c.length != 0) std::filesystem::resize_file(path(c.file), c.length);
    poke(c.file, c.offset, c.word);
    traces.clear();
    source = std::make_unique<Table>(writer);
    EXPECT_TRUE(traced(c.text));
    EXPECT_EQ(source->fenixId(), fenix + 1);
    EXPECT_EQ(source->members(), 0U);
    source->cleanup();
  }
}

// Believed, the entry count had the buckets double at every new key, and an empty free list had the
// slots grow by a tenth.
TEST_F(Damage, AWordThatWouldGrowALiveTableBeyondItsSlotsIsCorruption) {
  struct Case {
    U32 offset;
    U32 word;
    char const* text;
  };
  for (Case const& c : std::vector<Case>{
           {160, 0x80000041, "SlotWriter::occupied() bad occupiedSlots: 2147483713 capacity: 32"},
           {160, 33, "SlotWriter::occupied() bad occupiedSlots: 33 capacity: 32"},
           {164, 0xFFFFFFFF, "no free slot, but occupiedSlots: 3 capacity: 32"},
       }) {
    SCOPED_TRACE(c.text);
    Table source(writer);
    fillOneRun(source);
    poke("slots", c.offset, c.word);
    for (U32 id = 0; id < 8; ++id) EXPECT_THROW(source.put(id), CorruptionDetectedException);
    EXPECT_TRUE(traced(c.text));
    EXPECT_EQ(peek("buckets", 20), 4U);
    EXPECT_EQ(bytes("buckets").size(), bucketAt(4));
    EXPECT_EQ(bytes("slots").size(), slotAt(32));
    source.cleanup();
  }
}

// Believed, a count below the truth had the slot shrink run out of free slots below its target,
// and a flag or link that hid an entry had it drop or overwrite one, after it had begun to change
// the free list. Keys 0 to `filled` - 1 are in the slots of their numbers.
TEST_F(Damage, AWordBelowTheTruthStopsARemovalBeforeItChangesAnything) {
  struct Case {
    U32 filled;
    /// These keys go before the damage.
    U32 removedFrom;
    U32 removedTo;
    U32 offset;
    U32 word;
    U32 removing;
    char const* text;
  };
  for (Case const& c : std::vector<Case>{
           {3, 0, 0, 160, 0, 1, "MerlaWriter::remove() occupiedSlots: 0, but slot 1 is in use"},
           {40, 0, 0, 160, 15, 0, "8 entries to move below 32, but 1 free slots there"},
           {50, 16, 50, slotAt(45) + slotStatus, 1, 15, "fromSlot:45 key not found"},
           {50, 16, 50, slotAt(50) + slotStatus, 1, 15, "fromSlot:50 not referenced"},
           {50, 0, 34, slotAt(41) + slotStatus, 4, 34, "from 32 up, 17 are free and 14 in use"},
           {50, 1, 35, slotAt(5) + linkNext, 0, 35, "checkShrink() free slot: 0 is in use"},
       }) {
    SCOPED_TRACE(c.text);
    Table source(writer);
    source.putRange(0, c.filled);
    source.removeRange(c.removedFrom, c.removedTo);
    U32 const word = peek("slots", c.offset);
    poke("slots", c.offset, c.word);
    std::string const before = tableFiles();
    EXPECT_THROW(source.safeRemove({c.removing}), CorruptionDetectedException);
    EXPECT_TRUE(traced(c.text));
    EXPECT_TRUE(tableFiles() == before) << "the files changed";
    poke("slots", c.offset, word);
    EXPECT_TRUE(source.validate());
    EXPECT_TRUE(source.has(c.removing));
    source.cleanup();
  }
}

// Believed, a free list that led to an entry had a new key overwrite it.
TEST_F(Damage, AFreeListThatLeadsToAnEntryStopsAWriteBeforeItChangesAnything) {
  struct Case {
    U32 offset;
    U32 word;
    /// New keys that the damage lets in first.
    U32 taken;
    /// The word that mends the free list afterwards.
    U32 head;
    char const* text;
  };
  for (Case const& c : std::vector<Case>{
           {164, 1, 0, 3, "SlotWriter::alloc() free slot: 1 is in use"},
           {slotAt(3) + linkNext, 0, 1, 4, "SlotWriter::alloc() free slot: 0 is in use"},
       }) {
    SCOPED_TRACE(c.text);
    Table source(writer);
    fillOneRun(source);
    poke("slots", c.offset, c.word);
    source.putRange(0, c.taken);
    std::string const before = tableFiles();
    EXPECT_THROW(source.put(7), CorruptionDetectedException);
    EXPECT_TRUE(traced(c.text));
    EXPECT_TRUE(tableFiles() == before) << "the files changed";
    poke("slots", 164, c.head);
    EXPECT_TRUE(source.validate());
    EXPECT_EQ(source.contents().size(), 3 + c.taken);
    source.cleanup();
  }
}

// Believed, a bucket that led into the free list or into another run had the writer cut that list
// or run where it split or joined the buckets. Found after the write or removal that called for
// that, it had the caller told of a failure that the shadows heard of as a change.
TEST_F(Damage, ABucketThatLeadsOutOfItsRunIsCorruptionBeforeTheBucketsChange) {
  struct Case {
    bool grows;
    U32 slot;
    char const* text;
  };
  for (Case const& c : std::vector<Case>{
           {true, 10, "WriterHashMap::splitPoint() slot: 10 not marked as occupied"},
           {true, 0, "WriterHashMap::splitPoint() corrupt key detected, slot: 0"},
           {false, 10, "WriterHashMap::splitPoint() slot: 10 not marked as occupied"},
       }) {
    SCOPED_TRACE(c.text);
    Table source(writer);
    // Four entries fill four buckets, five need eight, and one needs no more than four.
    source.putRange(Key::colliding, Key::colliding + (c.grows ? 4 : 5));
    if (!c.grows) source.removeRange(Key::colliding + 1, Key::colliding + 4);
    U32 const buckets = c.grows ? 4 : 8;
    U32 const word = peek("buckets", bucketAt(emptyBucket) + linkNext);
    poke("buckets", bucketAt(emptyBucket) + linkNext, c.slot);
    std::string const before = tableFiles();
    EXPECT_THROW(
        c.grows ? source.put(Key::colliding + 4) : void(source.safeRemove({Key::colliding + 4})),
        CorruptionDetectedException);
    EXPECT_TRUE(traced(c.text));
    EXPECT_TRUE(tableFiles() == before) << "the files changed";
    EXPECT_EQ(peek("buckets", 20), buckets);
    poke("buckets", bucketAt(emptyBucket) + linkNext, word);
    EXPECT_TRUE(source.validate());
    EXPECT_EQ(source.contents().size(), c.grows ? 4U : 2U);
    source.cleanup();
  }
}

// A word that a change found wrong only once it was made had the caller told of a failure, and the
// host's own observers not told, while the shadows heard of the change.
TEST_F(Damage, AChangeThatMeetsDamageIsNotMadeAndNobodyHearsOfIt) {
  struct Case {
    /// Keys 0 to `filled` - 1 go into the slots of their numbers and are notified in that order;
    /// then those up to `removedTo` are removed, and notified in that order.
    U32 filled;
    U32 removedTo;
    char const* file;
    U32 offset;
    U32 word;
    std::function<void(Table&)> change;
    char const* text;
  };
  auto const put = [](Table& table) { table.put(100); };
  auto const directWrite = [](Table& table) { table.directWrite({100}); };
  auto const overwrite = [](Table& table) { table.put(1, 1); };
  auto const remove = [](Table& table) { table.safeRemove({1}); };
  // This one shrinks the slots to 32: the entries of slots 32 to 39 move to 24, 23, 22 and so on.
  auto const shrink = [](Table& table) { table.safeRemove({24}); };
  for (Case const& c : std::vector<Case>{
           {3, 0, "slots", 160, 32, put, "SlotWriter::alloc() free slots, but occupiedSlots: 32"},
           {3, 0, "slots", 160, 32, directWrite, "free slots, but occupiedSlots: 32 capacity: 32"},
           {3, 1, "conquer.1", entryAt(3) + 8, 2, put, "slot mismatch, slot:2 index:0"},
           {3, 0, "conquer.1", entryAt(1) + 8, 2, overwrite, "slot mismatch, slot:2 index:1"},
           {3, 0, "conquer.1", entryAt(1) + 8, 2, remove, "slot mismatch, slot:2 index:1"},
           {40, 24, "conquer.1", entryAt(35) + 8, 5, shrink, "slot mismatch, slot:5 index:35"},
           {40, 24, "conquer.1", entryAt(40 + 23) + 8, 5, shrink, "slot mismatch, slot:5 index:23"},
       }) {
    SCOPED_TRACE(c.text);
    Table source(writer);
    source.putRange(0, c.filled);
    source.removeRange(0, c.removedTo);
    Table follower(shadow);
    settle();
    std::vector<U32> heard;
    follower.onChange = [&](U32 id) { heard.push_back(id); };
    U32 const word = peek(c.file, c.offset);
    poke(c.file, c.offset, c.word);
    std::string const before = tableFiles();
    EXPECT_THROW(c.change(source), CorruptionDetectedException);
    EXPECT_TRUE(traced(c.text));
    EXPECT_TRUE(tableFiles() == before) << "the files changed";
    settle();
    EXPECT_EQ(heard, std::vector<U32>{});
    poke(c.file, c.offset, word);
    EXPECT_TRUE(source.validate());
    EXPECT_EQ(follower.contents(), source.contents());
    follower.controlDetach();
    source.cleanup();
  }
}

TEST_F(Damage, AReaderReportsItAndTheWriterConfirms) {
  struct Case {
    char const* file;
    U32 offset;
    U32 word;
    bool iterate;
    char const* text;
  };
  for (Case const& c : std::vector<Case>{
           {"slots", slotAt(2) + linkNext, 0, false, "cycle detected, slotCount:33 capacity:32"},
           {"slots", slotAt(2) + linkNext, 0, true, "key out of order"},
           {"slots", slotAt(1) + slotStatus, 4, false, "slot:1 not marked as occupied key:"},
           {"slots", slotAt(1) + linkNext, 32, true, "out-of-range index:32 numSlots:32"},
           {"slots", 172, 0x20000020, false, "but real file size is 3080"},
           {"buckets", 20, 0, false, "found invalid numBuckets:1:0"},
           {"buckets", bucketAt(theirBucket) + linkNext, 0x80000004, false, "index:4 max:3"},
           {"buckets", bucketAt(0) + linkNext, 0x80000000, true, "bucketCount: 4 numBuckets: 4"},
       }) {
    SCOPED_TRACE(c.text);
    Table source(writer);
    fillOneRun(source);
    Table table(reader);
    settle();
    poke(c.file, c.offset, c.word);
    c.iterate ? void(table.contents()) : void(table.has(Key::colliding + 5));
    EXPECT_EQ(table.mountStatus(), notMounted);
    EXPECT_TRUE(bytes("corruption-detected").starts_with("Merla::CorruptionDetectedException(\""));
    EXPECT_NE(bytes("corruption-detected").find(c.text), std::string::npos);
    EXPECT_EQ(errorOf<CorruptionDetectedException>(settle),
              "WriterMounter::notify() failed merla validation");
    source.cleanup();
  }
}

// A slot count of 0 passes the header's checks when the count of entries and the free list say
// the same, and a shadow that found changes in the queue took it for a broken assertion.
TEST_F(Damage, AShadowReportsATableWithoutSlotsWhoseQueueHasChanges) {
  Table source(writer);
  source.put(1);
  source.safeRemove({1});
  poke("slots", 172, 0);
  poke("slots", 164, ~0U);
  Table table(shadow);
  EXPECT_EQ(table.mountStatus(), notMounted);
  EXPECT_NE(bytes("corruption-detected").find("no slots, but the queue is at sequence:2"),
            std::string::npos);
  EXPECT_EQ(errorOf<CorruptionDetectedException>(settle),
            "WriterMounter::notify() failed merla validation");
  source.cleanup();
}

TEST_F(Damage, AStrayFlagInAFreeSlotDoesNotReachItsNextEntry) {
  Table source(writer);
  poke("slots", slotAt(0) + slotStatus, 2);
  source.put(1, 5);
  EXPECT_EQ(Table(reader).contents(), (Contents{{1, 5}}));
}

TEST_F(Damage, AQueueThatEndsEarlyDoesNotKeepShadowAndWriterKickingEachOther) {
  Table source(writer);
  source.put(1);
  Table table(shadow);
  settle();
  source.put(2);
  poke("conquer.1", 48, 1);
  EXPECT_EQ(errorOf<CorruptionDetectedException>(settle),
            "WriterMounter::notify() failed merla validation");
  EXPECT_TRUE(traced("queue ends at sequence:1 kicked for:2"));
}

TEST_F(Damage, AShadowReportsADamagedQueueAndCopiesAfresh) {
  Table source(writer);
  source.put(1);
  Table table(shadow);
  settle();
  source.put(2);
  source.put(3);
  poke("conquer.1", entryAt(1), 1);
  source.controlDetach();
  settle();
  EXPECT_TRUE(traced("unexpected sequence in in active queue, lastSeq:1 notifSeq:1"));
  wait(60);
  EXPECT_EQ(table.members(), 3U);
}

/// Whatever the bytes, each side ends its work with a result or an Oskel::Exception other than an
/// assertion.
TEST_F(Damage, RandomBytesCauseNoCrashAndNoEndlessLoop) {
  auto const survives = [](auto work) {
    try {
      work();
    } catch (Oskel::AssertException const& error) {
      ADD_FAILURE() << "no bytes may break an invariant: " << error.what();
    } catch (Oskel::Exception const&) {
    }
  };
  char const* const files[] = {"slots", "slots", "buckets", "conquer.1", "conquer.2", "fenix"};
  std::mt19937 random(3);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    auto source = std::make_unique<Table>(writer);
    source->putRange(0, 20);
    Table followers[3];
    auto const mountAll = [&] {
      for (U32 i = 0; i < 3; ++i) survives([&] { followers[i].init(MerlaType{i + 1}, false, 0); });
    };
    bool const live = round % 2 == 0;
    if (live) mountAll();
    settle();
    source->putRange(10, 40);
    if (!live) source.reset();

    std::string const file = files[random() % std::size(files)];
    auto const size = static_cast<U32>(bytes(file).size());
    for (U32 n = 1 + random() % 4; n > 0; --n) {
      U32 const reach = std::min(size, random() % 2 == 0 ? 64U : 6000U);
      U32 const offset = random() % reach / 4 * 4;
      U32 const words[] = {U32(random() % 70), U32(0x80000000 + random() % 70), U32(random()), ~0U};
      poke(file, offset, words[random() % std::size(words)]);
    }
    if (!live && round % 10 == 1) std::filesystem::resize_file(path(file), random() % size);

    mountAll();
    for (Table& table : followers) {
      for (U32 id = 0; id < 50; ++id) table.has(id);
      table.contents();
    }
    if (live) {
      survives([&] { source->contents(); });
      survives([&] { source->putRange(30, 400); });
      survives([&] { ASSERT_TRUE(settle()); });
      survives([&] { source->removeRange(0, 400); });
    }
    survives([&] { ASSERT_TRUE(settle()); });

    for (Table& table : followers) table.controlDetach();
    source.reset();
    source = std::make_unique<Table>(writer);
    source->putRange(0, 100);
    ASSERT_TRUE(source->validate());
    source->cleanup();
  }
}

}  // namespace
}  // namespace Merla::Test
