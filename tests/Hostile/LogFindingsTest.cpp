// What a hostile peer once could do to a host, or through it to the host's other peers.
#include <gtest/gtest.h>

#include "Nat/Nat.h"
#include "NatCopy/NatCopy.h"
#include "Vesk/LogTesting.h"

namespace Ip::Nat {
namespace {

using namespace Vesk;
using namespace Vesk::Testing;

TEST(HostilePeer, ALongChainOfReferencesEndsWithoutOverflowingTheStack) {
  Ptr<Entity> chain;
  for (int link = 0; link < 50'000; ++link) {
    auto const handler = configCopyHandlerFactory();
    if (link % 2 == 0) {
      handler->externalDestIs(chain);
    } else {
      handler->postAttributeCopyEnq(chain, nullptr, "", "");
    }
    chain = handler;
  }
  chain = nullptr;
}

TEST(HostilePeer, ARootWhoseParameterIsUnpublishedWaitsInsteadOfClosingTheLog) {
  auto const target = configFactory("nat");
  auto const root = makePtr<Cli::Session::PostAttributeCopy>(1U, target, nullptr, "", "");
  Log log;
  log.sender->publish(root);
  EXPECT_EQ(labels(log.settle()), "");
  EXPECT_EQ(log.sender->error(), "");

  log.sender->publish(target);
  log.settle();
  auto const* const copy = dynamic_cast<Cli::Session::PostAttributeCopy*>(log.lastRoot);
  ASSERT_TRUE(copy && copy->dst());
  EXPECT_EQ(copy->dst()->name(), "nat");
  EXPECT_TRUE(log.sender->isIdle());
}

}  // namespace
}  // namespace Ip::Nat
