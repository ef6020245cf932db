/*
 * Exercises the file side of shared tables in a scratch directory: how names become paths, how
 * mappings behave when the file changes size, and how a watch reports events. The Watch fixture is
 * its own watcher: notify() collects names, and fired() settles, then tells whether any came since
 * it was last asked.
 */
#include <sys/wait.h>

#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "Mem/Inotify.h"
#include "Mem/Region.h"
#include "ScratchDirectory.h"

namespace Mem {
namespace {

TEST(RootPath, NoNameLeadsOutOfTheBaseDirectoryOrOntoAnother) {
  ScratchDirectory const base;
  EXPECT_EQ(RootPath("/a//b.c/").directory(), base.path() + "/a/b.c");
  EXPECT_EQ(RootPath("../x/./..").directory(), base.path() + "/%2e%2e/x/%2e/%2e%2e");
  // The percent sign is escaped too, or this name would share a directory with the escaped form of
  // ".".
  EXPECT_EQ(RootPath("%2e").directory(), base.path() + "/%252e");
  EXPECT_EQ(RootPath({"..\0/x", 5}).directory(), base.path() + "/..%00/x");
}

TEST(SharedRegion, AReaderSurvivesAShrinkAndAFailedResize) {
  ScratchDirectory const base;
  Shared writer(base.path(), "file");
  Shared reader(base.path(), "file");
  U32 const last = 3 * pageSize_ - 1;
  ASSERT_EQ(reader.attach(1, Mode::readOnly), nullptr);
  writer.attach(last + 1, Mode::readWrite)[last] = std::byte{7};
  EXPECT_EQ(reader.attach(last + 1, Mode::readOnly)[last], std::byte{7});
  // This size is one more than 32 bits can hold. The failed call must leave the old mapping in
  // place, as it is read below.
  EXPECT_EQ(reader.resize(1ULL << 32), nullptr);
  writer.resize(1);
  // On a plain mapping, a read of a page wholly past the end of the file raises SIGBUS; here it
  // must give zero.
  EXPECT_EQ(reader.base()[last], std::byte{0});
}

class Watch : public testing::Test, InotifyMgr::Watcher {
 protected:
  Watch() : Watcher(*handler) { EXPECT_TRUE(watch.initialize()); }

  void notify(std::string const& name) override { events.push_back(name); }
  bool fired() {
    settle();
    return !std::exchange(events, {}).empty();
  }
  void write(char const* file) const { std::ofstream{root.fullPath(file)}; }

  // Static because the Watcher base is built before the fixture's own members and already needs
  // it.
  static inline auto const handler = Oskel::Platform::getDebugHandler("watch");
  ScratchDirectory const base;
  RootPath const root{"a/b"};
  WatchDescriptor::Reader watch{*handler, root.fullPath("file"), *this};
  std::vector<std::string> events;
};

TEST_F(Watch, WorksBeforeItsDirectoryExistsAndAfterItWasRemoved) {
  for (int round = 0; round < 2; ++round) {
    root.create();
    write("file");
    EXPECT_TRUE(fired());
    write("other");
    EXPECT_FALSE(fired());
    write("file");
    EXPECT_TRUE(fired());
    // An open file outlives its name, so the removal must be noticed while the file itself still
    // exists.
    std::ifstream const keepsTheDirectoryAlive(root.fullPath("file"));
    std::filesystem::remove_all(base.path());
    EXPECT_TRUE(fired());
  }
}

TEST_F(Watch, AForkedChildDoesNotTakeItsParentsEvents) {
  root.create();
  fired();
  if (fork() == 0) {
    write("file");
    // _exit() skips destructors and exit handlers, so the child does not tear down the fixture
    // that the parent still uses.
    _exit(fired() ? 0 : 1);
  }
  int status = 1;
  wait(&status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fired());
}

}  // namespace
}  // namespace Mem
