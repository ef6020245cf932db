/*
 * Checks what a shadow tells its owner through onChange and that this suffices to keep up with the
 * writer. The Shadow fixture pairs a writer with a follower that records each reported id: open()
 * mounts and discards the ids of the first copy, a test then changes the source, and news()
 * settles and hands over what was heard since. Later tests pause the follower, restart the writer,
 * make resizes fail, and call back into the table from its own notification.
 */
#include <random>

#include "Merla/Fixture.h"
#include "Merla/SyncGroup.h"
#include "Merla/runtime/KickSocket.h"

namespace Merla::Test {
namespace {

using enum MerlaType;
using Ids = std::vector<U32>;

// The callback writes to heard, which is therefore declared before table and outlives it. The
// constructor starts the writer but does not mount the follower, so that a test can fill the
// source before open().
class Shadow : public Fixture {
 protected:
  Shadow() {
    table.onChange = [this](U32 id) { heard.push_back(id); };
  }

  void open(MerlaType mode = shadow) {
    table.init(mode, false, 0);
    settle();
    heard.clear();
  }
  Ids news() {
    settle();
    return std::exchange(heard, {});
  }
  void restartWriter() {
    // The old writer has to go first. Assigning alone would construct the new one while the old
    // still lives, and a second writer is refused.
    source.reset();
    source = std::make_unique<Table>(writer);
  }

  std::unique_ptr<Table> source = std::make_unique<Table>(writer);
  Ids heard;
  Table table;
};

TEST_F(Shadow, HearsOfEachChangedKeyOnce) {
  open();
  source->put(1);
  source->put(2);
  source->put(1, 1);
  // Id 1 was put before and after id 2 but is told once, at the place of its latest change.
  EXPECT_EQ(news(), (Ids{2, 1}));
  source->safeRemove({2});
  source->put(3);
  EXPECT_EQ(news(), (Ids{2, 3}));
  source->put(4);
  source->safeRemove({4});
  // Id 4 came and went between two looks at the queue, so there is nothing to tell, yet the
  // sequence still has to advance past both notifications.
  EXPECT_EQ(news(), Ids{});
  EXPECT_EQ(table.sequence(), source->sequence());
  EXPECT_EQ(source->writerCounters().kicksSent, 3U);
  table.controlDetach();
  // Detaching tells of each key that the shadow still held, as if it had been removed.
  EXPECT_EQ(news(), (Ids{1, 3}));
}

TEST_F(Shadow, IsNotToldOfAnEntryThatOnlyMoved) {
  source->putRange(0, 64);
  source->removeRange(0, 48);
  open();
  // Sixteen entries are left in 64 slots, and removing one more shrinks the table to 32. The other
  // 15 entries move to new slots, which the shadow follows by relinking them without a word to its
  // owner.
  source->safeRemove({48});
  EXPECT_EQ(news(), Ids{48});
  EXPECT_EQ(table.readerCounters().relinks, 15U);
  EXPECT_EQ(table.contents(), source->contents());
}

TEST_F(Shadow, WhatItTellsIsEnoughToMirrorTheWriter) {
  for (MerlaType const mode : {shadow, keyshadow}) {
    Contents mirror;
    // The callback learns only the id and looks up the rest: a key that is found is stored, one
    // that is not is erased. A missed or needless call therefore shows as a difference between
    // mirror and source.
    table.onChange = [&](U32 id) {
      bool found = false;
      Record const record = table.safeLookup({id}, found);
      found ? void(mirror[id] = record.stamp()) : void(mirror.erase(id));
    };
    open(mode);
    table.debugHandler().levelMaskIs(mode == shadow ? 0x3FF : 0);
    std::mt19937 random(2);
    for (U32 burst = 0; burst < 60; ++burst) {
      U32 const from = random() % 1000;
      U32 const to = from + random() % 1000;
      source->putRange(from, to, burst);
      source->putRange(Key::colliding, Key::colliding + burst % 5, burst);
      if (burst % 3 == 0) settle();
      // Every tenth burst removes nearly everything to force a shrink, the others the upper half
      // of the range just written.
      burst % 10 == 9 ? source->removeRange(random() % 10, 2000) : source->removeRange(to / 2, to);
      // Even bursts are not compared, so the changes of several bursts can reach the shadow
      // together. Burst 2, for example, is first read during burst 3.
      if (burst % 2 == 0) continue;
      settle();
      ASSERT_EQ(mirror, source->contents());
      ASSERT_EQ(table.contents(), mirror);
      traces.clear();
    }
    EXPECT_EQ(table.readerCounters().resyncs, 0U);
    EXPECT_GT(table.readerCounters().shadowShrinks, 0U);
    table.controlDetach();
    EXPECT_EQ(mirror, Contents{});
  }
}

TEST_F(Shadow, AKeyShadowDoesNotMistakeAReusedSlot) {
  source->put(1);
  open(keyshadow);
  source->safeRemove({1});
  source->put(2);
  // Nothing has settled, so the key shadow still links key 1 to a slot that now holds key 2. It
  // has to compare the key in the slot; this lookup and the iteration below each count one stale
  // key.
  EXPECT_FALSE(table.has(1));
  EXPECT_EQ(table.contents(), Contents{});
  EXPECT_EQ(table.readerCounters().staleKeys, 2U);
  bool found = false;
  EXPECT_EQ(table.directLookup({2}, found), Record::of(2));
}

TEST_F(Shadow, APausedOneKeepsTheQueueBoundedAndCatchesUp) {
  open();
  table.notifying(false);
  for (U32 stamp = 0; stamp < 20; ++stamp) {
    source->putRange(0, 1000, stamp);
    EXPECT_EQ(news(), Ids{});
  }
  EXPECT_LE(bytes("conquer.1").size(), 6 * 4096U);
  table.notifying(true);
  // Twenty thousand notifications come down to one for each of the 1000 keys.
  EXPECT_EQ(news().size(), 1000U);
  for (U32 stamp = 0; stamp < 100; ++stamp) {
    source->putRange(0, 100, stamp);
    settle();
  }
  // Once the shadow keeps up again, the queue is back to the 336 entries of a single page.
  EXPECT_EQ(peek("conquer.1", 44), 336U);
  EXPECT_EQ(table.contents(), source->contents());
}

// A paused shadow has the queue keep an entry for each slot that the file ever held. A restarted
// writer keeps that queue once the slots have shrunk, and also once the slot file has been
// lengthened beyond any mapping.
TEST_F(Shadow, APausedOneKeepsItsQueueThroughAShrinkAndARestart) {
  struct Case {
    U32 entries;
    U32 slots;
    U32 queue;
    /// The slot file is lengthened to this before the restart. For 1,431,655,800 slots the queue
    /// could need 2^32 entries and a page more, which a 32-bit count took for one page.
    std::uintmax_t slotFileLength = 0;
  };
  // The queue has a header of 56 bytes and entries of 12, and fills whole pages: two hold (8192 -
  // 56) / 12 = 678 entries and six hold 2043. The slot file has 264 bytes before its slots of 88
  // bytes each, from which the last length is computed.
  for (Case const& c : {Case{200, 256, 678}, Case{1000, 1024, 2043},
                        Case{200, 256, 678, 264 + 88 * std::uintmax_t{1'431'655'800}}}) {
    SCOPED_TRACE(testing::Message() << c.slots << " slots, then " << c.slotFileLength << " bytes");
    source.reset();
    source = std::make_unique<Table>(writer, 4096);
    open();
    table.notifying(false);
    source->putRange(0, c.entries);
    EXPECT_EQ(source->capacity(), c.slots);
    source->removeRange(10, c.entries);
    EXPECT_EQ(source->capacity(), 32U);
    // The queue in use may be either file, so the larger of the two counts is taken.
    EXPECT_EQ(std::max(peek("conquer.1", 44), peek("conquer.2", 44)), c.queue);
    source.reset();
    if (c.slotFileLength != 0) std::filesystem::resize_file(path("slots"), c.slotFileLength);
    traces.clear();
    source = std::make_unique<Table>(writer, 4096);
    EXPECT_FALSE(traced("will be lost"));
    table.notifying(true);
    // Ids 0 to 9 remain. The others were put and removed during the pause and are not mentioned.
    EXPECT_EQ(news().size(), 10U);
    EXPECT_EQ(table.contents(), source->contents());
    EXPECT_EQ(table.contents().size(), 10U);
    table.controlDetach();
    source->cleanup();
  }
}

TEST_F(Shadow, ARestartedWriterKeepsItsNotificationsForAWhile) {
  open();
  restartWriter();
  source->putRange(0, 1000);
  EXPECT_EQ(news().size(), 1000U);
  EXPECT_EQ(table.readerCounters().resyncs, 0U);
}

TEST_F(Shadow, OneThatWasOvertakenComparesAndTellsOnlyDifferences) {
  source->putRange(0, 10);
  open();
  table.notifying(false);
  restartWriter();
  // The wait outlasts the time for which a restarted writer keeps old notifications, so the 1000
  // puts below may overwrite what the paused shadow has not read. It then compares all entries,
  // and only ids 3 and 5 differ.
  wait(60);
  source->safeRemove({3});
  for (U32 stamp = 0; stamp < 1000; ++stamp) source->put(5, stamp);
  table.notifying(true);
  EXPECT_EQ(news(), (Ids{5, 3}));
  EXPECT_EQ(table.readerCounters().resyncs, 1U);
  source->put(6, 1);
  EXPECT_EQ(news(), Ids{6});
}

TEST_F(Shadow, LearnsOfAChangeThatAWriterDiedBeforeQueueing) {
  source->putRange(0, 3);
  open();
  source.reset();
  // Changes the stamp of id 1 in its slot, past the 16 bytes before the key and the key itself,
  // with no entry in the queue to announce it.
  poke("slots", slotAt(1) + 16 + sizeof(Key), 9);
  std::ofstream{path("kick")};
  restartWriter();
  source->put(2, 1);
  settle();
  EXPECT_EQ(table.contents(), (Contents{{0, 0}, {1, 9}, {2, 1}}));
}

TEST_F(Shadow, AReconnectFromTheCallbackSkipsNoNotification) {
  open();
  table.notifying(false);
  source->putRange(1, 3);
  source.reset();
  settle();
  table.notifying(true);
  table.onChange = [&](U32) {
    // The first call finds no writer and restarts it; later calls return here. The 400 puts exceed
    // one page of the queue, and the reconnect happens while the outer notification is still under
    // way.
    if (source) return;
    restartWriter();
    for (U32 stamp = 0; stamp < 400; ++stamp) source->put(1, stamp);
    table.notifying(true);
  };
  settle();
  EXPECT_EQ(table.contents(), source->contents());
}

/// A trace that throws stands in for the resize that it announces.
class ShadowOutOfMemory : public Shadow {
 protected:
  // The level mask is raised so that the announcement gets traced at all. The text is captured by
  // value because the sink stays installed after this call; expectRecovery() silences it through
  // the mask.
  void failAt(std::string const& announcement) {
    table.debugHandler().levelMaskIs(0x3FF);
    Oskel::Platform::traceSinkIs([=](auto const&, auto const&, std::string const& text) {
      if (text.starts_with(announcement)) throw Oskel::MemoryResourceException(text);
    });
  }
  // An exception ends a pass early and may leave events waiting, so this repeats until one pass
  // gets through without an error.
  static void settleDespiteErrors() {
    while (errorOf<Oskel::MemoryResourceException>(settle) != "(no error)") continue;
  }
  void expectRecovery() {
    table.debugHandler().levelMaskIs(0);
    wait(60);
    source->put(5000);
    settle();
    EXPECT_EQ(table.members(), source->members());
  }
};

TEST_F(ShadowOutOfMemory, ReconnectsAndResynchronisesLater) {
  for (char const* resize : {"ConquerReader::doResize()", "SlotReader::doResize()"}) {
    SCOPED_TRACE(resize);
    open();
    table.notifying(false);
    restartWriter();
    wait(60);
    // Starting at the member count keeps the ids new in the second round too, so that the stores
    // really have to grow.
    source->putRange(source->members(), source->members() + 2000);
    failAt(resize);
    errorOf<Oskel::MemoryResourceException>([&] { table.notifying(true); });
    settleDespiteErrors();
    expectRecovery();
    table.controlDetach();
  }
}

TEST_F(ShadowOutOfMemory, StillOwesTheNotificationAfterAReconnect) {
  open();
  failAt("ShadowStore::grow() resize");
  source->put(1);
  settleDespiteErrors();
  restartWriter();
  settleDespiteErrors();
  expectRecovery();
}

TEST_F(Shadow, AnAcknowledgementFromTheFutureDoesNotCostTheTable) {
  struct : Oskel::Platform::FdHandler {
    void readFdEvent(int) override { socket->receive(); }
    std::unique_ptr<KickSocket> socket;
  } liar;
  liar.socket = KickSocket::connect(RootPath("t"), liar);
  // Claims a position of 1,000,000 while the writer has queued nothing. The message of unknown
  // kind further down must cost the sender its connection, but not the writer its entries.
  liar.socket->send(KickMessage::Kind::subscribe, 1'000'000);
  settle();
  source->putRange(0, 1000);
  liar.socket->send(KickMessage::Kind{99}, 0);
  settle();
  EXPECT_EQ(source->writerCounters().connectedReaders, 0U);
  liar.socket.reset();
  restartWriter();
  EXPECT_EQ(source->members(), 1000U);
}

TEST_F(Shadow, ConnectsThroughAPathTooLongForASocketAddress) {
  // A Unix socket address on Linux has room for 108 bytes of path, less than this name alone.
  std::string const name(200, 'n');
  Table longSource(name);
  longSource.init(writer, false, 100);
  Table longShadow(name);
  longShadow.init(shadow, false, 0);
  longSource.put(1);
  settle();
  EXPECT_TRUE(longShadow.has(1));
}

TEST_F(Shadow, CopiesAndFollowsInSlicesAndTellsItsGroup) {
  struct : Oskel::Platform::TimeoutHandler {
    void timeout() override { ++calls; }
    int calls = 0;
  } done;
  SyncGroup group(done);
  source->putRange(0, 32);
  // Each callback uses up some of the time allowed for a slice, which ends after 8 entries here.
  // Copying 32 takes four slices with 3 yields between them, and following 20 more takes three
  // slices with 2 yields.
  table.onChange = [](U32) { Oskel::EventLoop::global().advanceClock(0.01); };
  table.syncGroupIs(&group);
  table.init(shadow, false, 0);
  group.openIs(false);
  EXPECT_EQ(table.members(), 8U);
  table.notifying(false);
  settle();
  EXPECT_EQ(table.members(), 8U);
  EXPECT_EQ(done.calls, 0);
  table.notifying(true);
  settle();
  EXPECT_EQ(table.readerCounters().syncYields, 3U);
  EXPECT_EQ(done.calls, 1);

  source->putRange(32, 52);
  settle();
  EXPECT_EQ(table.readerCounters().conquerYields, 2U);
  EXPECT_EQ(table.members(), 52U);
}

TEST_F(Shadow, ItsOwnerMayDoAnythingFromTheCallback) {
  std::function<void()> const actions[] = {
      [&] { table.controlDetach(); },
      [&] { table.corruptionDetected("from the callback"); },
      [&] { table.notifying(true); },
      [&] {
        table.controlDetach();
        table.init(shadow, false, 0);
      },
  };
  // The first copy, a walk of the queue, and the flush when a rebuilt table hangs up.
  for (U32 const when : {1, 4, 7}) {
    for (auto const& action : actions) {
      source->putRange(0, 3);
      U32 calls = 0;
      table.onChange = [&](U32) {
        if (++calls == when) action();
      };
      table.init(shadow, false, 0);
      settle();
      source->safeRemove({0});
      source->putRange(3, 4);
      source->put(1, 1);
      settle();
      source->cleanup();
      restartWriter();
      source->put(9);
      settle();
      EXPECT_GE(calls, when);
      // Some actions leave the table detached, and this mounts it again. For a table that is still
      // mounted it is a repeat, which init() ignores.
      table.init(shadow, false, 0);
      EXPECT_EQ(table.contents(), source->contents());
      table.controlDetach();
      // Empties the source, so that the next action again starts with a copy of exactly three
      // entries.
      source->safeRemove({9});
    }
  }
}

}  // namespace
}  // namespace Merla::Test
