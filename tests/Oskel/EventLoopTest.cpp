/*
 * Checks the firing order of timers, the descriptor that tells a host when to dispatch, and the
 * destruction of watches from inside a handler. All tests share the global loop, so each must
 * leave the real clock running and no timer or watch behind.
 */
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Oskel/EventLoop.h"

namespace Oskel {
namespace {

bool descriptorBecomesReadable() {
  pollfd ready{.fd = EventLoop::global().descriptor(), .events = POLLIN, .revents = 0};
  // The wait ends after ten seconds, so a loop that never signals fails the test instead of
  // hanging it.
  return poll(&ready, 1, 10'000) == 1;
}

TEST(EventLoop, TimersFireInDeadlineOrderAndWakeTheHost) {
  EventLoop& loop = EventLoop::global();
  loop.fakeClockIs(true);
  std::string fired;
  Timer late([&] { fired += "late "; });
  Timer early([&] { fired += "early "; });
  Timer cancelled([&] { fired += "cancelled "; });
  late.arm(60);
  early.arm(30);
  cancelled.arm(1);
  cancelled.disarm();
  EXPECT_FALSE(loop.dispatch());
  loop.advanceClock(60);
  EXPECT_TRUE(descriptorBecomesReadable());
  EXPECT_TRUE(loop.dispatch());
  EXPECT_EQ(fired, "early late ");
  loop.fakeClockIs(false);
}

TEST(EventLoop, ATimerThatRearmsItselfCannotStarveTheHost) {
  int calls = 0;
  Timer timer([&] {
    ++calls;
    timer.arm(0);
  });
  timer.arm(0);
  // The timer is due again at once, but must wait for the next dispatch, which the descriptor
  // announces.
  EventLoop::global().dispatch();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(descriptorBecomesReadable());
}

TEST(EventLoop, AHandlerMayDestroyAWatchThatIsAlsoReady) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Two descriptors for one pipe end make both watches ready with a single byte. Whichever handler
  // runs first destroys both, so the other must not be called.
  int const twin = dup(ends[0]);
  ASSERT_EQ(write(ends[1], "x", 1), 1);
  std::unique_ptr<DescriptorWatch> watches[2];
  int calls = 0;
  auto const destroyBoth = [&](bool, bool) {
    ++calls;
    for (auto& watch : watches) watch.reset();
  };
  watches[0] = std::make_unique<DescriptorWatch>(ends[0], destroyBoth);
  watches[1] = std::make_unique<DescriptorWatch>(twin, destroyBoth);
  EventLoop::global().dispatch();
  EXPECT_EQ(calls, 1);
  for (int descriptor : {ends[0], ends[1], twin}) close(descriptor);
}

}  // namespace
}  // namespace Oskel
