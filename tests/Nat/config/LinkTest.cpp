/*
 * Runs Link over a Unix socket pair, against a forked process that stalls, a far end that is
 * closed and a record cut short. dispatchUntil() drives the event loop until the link reaches the
 * expected state.
 */
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Nat/config/ConfigTesting.h"

namespace Ip::Nat {
namespace {

using Vesk::NboAttrLog::Link;

// Counts only the dispatches that return false: 60 of them end the wait, while a busy loop may run
// on. The condition is asked once more at the end, since the last dispatch may have met it.
template <class Condition>
bool dispatchUntil(Condition const& done) {
  for (int idle = 0; !done() && idle < 60;) idle += !Oskel::EventLoop::global().dispatch(1.0);
  return done();
}

struct Sockets : testing::Test {
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
  int ends[2];
};

TEST_F(Sockets, AnotherProcessThatStallsNeverBlocksTheSenderAndCatchesUp) {
  constexpr U32 ranges = 50'000;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t const child = fork();
  // The child stays in read() until the parent writes to the pipe, so it takes nothing off the
  // socket before. Its verdict is the exit status: 0 for no error and all ranges, 1 otherwise, 2
  // without the go signal.
  if (child == 0) {
    close(ends[0]);
    char signal;
    if (read(go[0], &signal, 1) != 1) _exit(2);
    auto const link = makePtr<Link>(ends[1]);
    Ptr<Config> copy;
    link->onRootIs([&](auto const& root) { copy = Vesk::dynamicCast<Config>(root); });
    dispatchUntil([&] { return !link->isOpen(); });
    _exit(link->error().empty() && copy->poolConfig("lan")->poolRangeCount() == ranges ? 0 : 1);
  }
  // With this descriptor left open, the parent would not see the socket close when the child goes.
  close(ends[1]);
  auto const config = configFactory("nat");
  auto const pool = config->poolConfigIs("lan", 24);
  auto const link = makePtr<Link>(ends[0]);
  link->publish(config);
  ASSERT_TRUE(dispatchUntil([&] { return link->isIdle(); }));
  for (U32 number = 0; number < ranges; ++number) pool->poolRangeIs(range(number), true);
  EXPECT_LE(link->out()->size(), Vesk::NboAttrLog::Out::bufferSize);

  Oskel::EventLoop::global().dispatch();
  EXPECT_FALSE(Oskel::EventLoop::global().dispatch()) << "spins while the peer stalls";
  ASSERT_EQ(write(go[1], "x", 1), 1);
  EXPECT_TRUE(dispatchUntil([&] { return link->isIdle(); }));
  link->close();
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  for (int descriptor : go) close(descriptor);
}

// Writing to a closed socket raises SIGPIPE unless that is suppressed, and the signal would end
// the test process.
TEST_F(Sockets, WritingToAPeerThatHasLeftClosesWithoutASignal) {
  auto const config = configFactory("nat");
  auto const link = makePtr<Link>(ends[0]);
  link->publish(config);
  ASSERT_TRUE(dispatchUntil([&] { return link->isIdle(); }));
  close(ends[1]);
  for (U32 limit = 1; limit < 20'000; ++limit) config->connLimitIs(limit);
  EXPECT_TRUE(dispatchUntil([&] { return !link->isOpen(); }));
  EXPECT_EQ(config->observers().count(), 0U);
}

TEST_F(Sockets, APeerThatLeavesInsideARecordIsAnErrorAndTheHandlerMayDropTheLink) {
  auto link = makePtr<Link>(ends[0]);
  Vesk::String8 reported;
  link->onClosedIs([&](Vesk::String8 const& error) {
    // The text is read after the link is dropped, so the argument must outlive it.
    link = nullptr;
    reported = error;
  });
  // The first four bytes announce 32 in network order, but only four more follow.
  ASSERT_EQ(write(ends[1], "\0\0\0\x20half", 8), 8);
  close(ends[1]);
  EXPECT_TRUE(dispatchUntil([&] { return !link; }));
  EXPECT_EQ(reported, "the peer left in the middle of a record");
}

TEST(Link, ABadDescriptorIsRefused) { EXPECT_THROW(makePtr<Link>(-1), std::system_error); }

}  // namespace
}  // namespace Ip::Nat
