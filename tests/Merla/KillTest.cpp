// Writers killed at chosen points of an update, and the writer that starts after them.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>

#include "Merla/Fixture.h"

namespace Merla::Test {
namespace {

using enum MerlaType;

/// A writer runs in a child process and dies at a chosen trace; a shadow and a reader in the
/// test's process follow it, and then the writer that the test starts.
class KilledWriter : public Fixture {
 protected:
  /// Lets the followers catch up, and the writer hear of it.
  using Sync = std::function<void()>;
  using Work = std::function<void(Table&, Sync const&)>;

  /// Runs `work` on a writer in a child, until the nth trace that starts with `at` kills it. The
  /// followers open once the writer has started. Returns the last sequence that the writer queued.
  U64 killedAt(Work const& work, std::string const& at, U32 nth) {
    int toChild[2];
    int toParent[2];
    EXPECT_EQ(pipe(toChild) | pipe(toParent), 0);
    pid_t const child = fork();
    if (child == 0) {
      close(toChild[1]);
      close(toParent[0]);
      runChild(work, at, nth, toParent[1], toChild[0]);
    }
    close(toChild[0]);
    close(toParent[1]);
    U64 dead = 0;
    for (char request = 0; read(toParent[0], &request, 1) == 1;) {
      if (request == 'd') {
        EXPECT_EQ(read(toParent[0], &dead, sizeof dead), ssize_t{sizeof dead});
        continue;
      }
      if (!shadow_) {
        shadow_.emplace().init(shadow, false, 0);
        reader_.emplace().init(reader, false, 0);
      }
      settle();
      EXPECT_EQ(write(toChild[1], "k", 1), 1);
    }
    close(toParent[0]);
    close(toChild[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer never reached " << at << " " << nth << ", status " << status;
    return dead;
  }

  /// Starts a writer where one died, and checks that it kept the table and that the followers
  /// carry on with it.
  void expectAdoptionAfter(U64 dead, U32 members) {
    settle();
    U32 const fenix = shadow_->fenixId();
    U64 const seen = shadow_->sequence();
    EXPECT_LE(seen, dead);
    Table source(writer);
    EXPECT_EQ(source.fenixId(), fenix);
    EXPECT_EQ(source.members(), members);
    EXPECT_GT(source.sequence(), dead);
    wait(60);
    for (U32 id : {members, 0U}) {
      source.put(id, 1);
      settle();
      EXPECT_EQ(shadow_->sequence(), source.sequence());
      EXPECT_EQ(shadow_->contents(), source.contents());
      EXPECT_EQ(reader_->contents(), source.contents());
    }
    EXPECT_EQ(timesTraced("MerlaMap::corruptionDetected()"), 0);
    shadow_.reset();
    reader_.reset();
    source.cleanup();
  }

 private:
  [[noreturn]] static void runChild(Work const& work, std::string const& at, U32 nth, int out,
                                    int in) {
    auto const handshake = [&] {
      char answer = 0;
      if (write(out, "r", 1) != 1 || read(in, &answer, 1) != 1) _exit(2);
    };
    try {
      Oskel::Platform::defaultLevelMaskIs(0x3FF);
      Table table(writer);
      U32 seen = 0;
      Oskel::Platform::traceSinkIs([&](auto const&, auto const&, std::string const& text) {
        if (!text.starts_with(at) || ++seen != nth) return;
        char message[1 + sizeof(U64)] = {'d'};
        U64 const sequence = table.writerCounters().lastSequence;
        std::memcpy(message + 1, &sequence, sizeof sequence);
        if (write(out, message, sizeof message) == sizeof message) raise(SIGKILL);
        _exit(2);
      });
      handshake();  // The writer does not hear of the followers until a sync.
      work(table, [&] {
        settle();
        handshake();
        settle();
      });
    } catch (...) {
      _exit(3);
    }
    _exit(4);
  }

  std::optional<Table> shadow_;
  std::optional<Table> reader_;
};

TEST_F(KilledWriter, TheNextWriterKeepsTheTableAndItsFollowers) {
  /// Fills the active file, lets the followers catch up, and makes one more change.
  auto const onePastAFile = [](void (*change)(Table&)) -> Work {
    return [change](Table& table, Sync const& sync) {
      table.putRange(0, 336);
      sync();
      change(table);
    };
  };
  Work const addOne = onePastAFile([](Table& table) { table.put(336); });
  Work const changeOne = onePastAFile([](Table& table) { table.put(0, 1); });
  Work const removeOne = onePastAFile([](Table& table) { table.safeRemove({1}); });
  Work const addOneDirectly = onePastAFile([](Table& table) {
    table.directWrite({336});
    table.directCommit();
  });
  Work const changeOneDirectly = onePastAFile([](Table& table) {
    table.directWrite({0}).words[0] = 1;
    table.directCommit();
  });
  Work const unheard = [](Table& table, Sync const&) { table.putRange(0, 400); };
  Work const growTheQueue = [](Table& table, Sync const& sync) {
    table.putRange(0, 10);
    sync();
    table.putRange(10, 1000);
  };
  // The file that grew shrinks at the compaction after next.
  Work const shrinkTheQueue = [](Table& table, Sync const& sync) {
    table.putRange(0, 10);
    sync();
    table.putRange(10, 400);
    sync();
    for (U32 stamp = 0; stamp < 1000; ++stamp) table.put(1, stamp);
  };
  // The 49th removal shrinks the slots, and makes room for the moves before it removes.
  Work const shrinkTheSlots = [](Table& table, Sync const&) {
    table.putRange(0, 64);
    for (U32 stamp = 0; stamp < 200; ++stamp) table.put(0, stamp);
    table.removeRange(0, 49);
  };
  // The 69th removal shrinks the slots from 100 to 64, and then the buckets from 128: a writer
  // killed in between leaves twice as many buckets as slots.
  Work const shrinkTheSlotsAndTheBuckets = [](Table& table, Sync const&) {
    table.putRange(0, 100);
    table.removeRange(0, 100);
  };
  struct Case {
    Work const& work;
    char const* at;
    U32 nth;
    /// The entries that the table holds after the death.
    U32 members;
  };
  for (Case const& c : {
           Case{addOne, "ConquerWriter::compact() compacting primary", 1, 336},
           Case{addOne, "ConquerWriter::prune() pruning up to", 1, 336},
           Case{addOne, "ConquerWriter::compact() pruning slot", 200, 336},
           Case{addOne, "MerlaWriter::write() new", 337, 337},
           Case{addOne, "ConquerWriter::notify() notifying slot", 337, 337},
           Case{changeOne, "ConquerWriter::compact() compacting primary", 1, 336},
           Case{changeOne, "ConquerWriter::notify() notifying slot", 337, 336},
           Case{removeOne, "ConquerWriter::notify() notifying slot", 337, 335},
           Case{addOneDirectly, "ConquerWriter::compact() compacting primary", 1, 336},
           Case{addOneDirectly, "ConquerWriter::notify() notifying slot", 337, 337},
           Case{changeOneDirectly, "ConquerWriter::compact() compacting primary", 1, 336},
           Case{changeOneDirectly, "ConquerWriter::notify() notifying slot", 337, 336},
           Case{unheard, "ConquerWriter::notify() notifying slot", 337, 337},
           Case{growTheQueue, "ConquerWriter::resize() /", 1, 336},
           Case{growTheQueue, "ConquerWriter::compact() compacting slot", 100, 336},
           Case{growTheQueue, "ConquerWriter::notify() notifying slot", 337, 337},
           Case{growTheQueue, "ConquerWriter::resize() /", 2, 688},
           Case{shrinkTheQueue, "ConquerWriter::resize() /", 2, 400},
           Case{shrinkTheQueue, "ConquerWriter::compact() compacting slot", 328, 400},
           Case{shrinkTheSlots, "ConquerWriter::compact() compacting primary", 1, 16},
           Case{shrinkTheSlotsAndTheBuckets, "SlotWriter::shrink() /", 1, 31},
       }) {
    SCOPED_TRACE(std::string(c.at) + " " + std::to_string(c.nth));
    traces.clear();
    expectAdoptionAfter(killedAt(c.work, c.at, c.nth), c.members);
  }
}

// States between two stores that no trace separates, as a writer killed there leaves them.
TEST_F(KilledWriter, WhatItLeavesBetweenTwoStoresIsAdoptedToo) {
  struct Case {
    char const* what;
    char const* file;
    U32 offset;
    U32 word;
    /// The file is first lengthened to this.
    U32 length = 0;
  };
  for (Case const& c : {
           Case{"a resync that has raised minSeq and not queued its entry", "conquer.1", 16, 4},
           Case{"a shrunk file that is yet to be emptied", "conquer.2", 48, 337},
           Case{"a grown file that is yet to publish its capacity", "conquer.2", 44, 336, 8192},
       }) {
    SCOPED_TRACE(c.what);
    traces.clear();
    auto source = std::make_unique<Table>(writer);
    source->putRange(0, 3);
    Table early;
    early.init(shadow, false, 0);
    settle();
    U32 const fenix = source->fenixId();
    source.reset();
    std::ofstream{path("kick")};
    if (c.length != 0) std::filesystem::resize_file(path(c.file), c.length);
    poke(c.file, c.offset, c.word);
    Table late;
    late.init(shadow, false, 0);
    settle();
    source = std::make_unique<Table>(writer);
    EXPECT_EQ(source->fenixId(), fenix);
    EXPECT_EQ(source->members(), 3U);
    EXPECT_GT(source->sequence(), 3U);
    wait(60);
    source->put(3);
    settle();
    for (Table const* follower : {&early, &late}) {
      EXPECT_EQ(follower->sequence(), source->sequence());
      EXPECT_EQ(follower->contents(), source->contents());
    }
    EXPECT_EQ(timesTraced("MerlaMap::corruptionDetected()"), 0);
    source->cleanup();
  }
}

}  // namespace
}  // namespace Merla::Test
