// What a hostile peer once could do to a host, or through it to the host's other peers.
#include <gtest/gtest.h>

#include "Nat/Nat.h"
#include "NatCopy/NatCopy.h"
#include "NatSync/NatSync.h"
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
  auto const* const copy = dynamic_cast<Cli::Session::PostAttributeCopy*>(log.lastRoot().ptr());
  ASSERT_TRUE(copy && copy->dst());
  EXPECT_EQ(copy->dst()->name(), "nat");
  EXPECT_TRUE(log.sender->isIdle());
}

// A peer of a later version may send numbers that are no literal. The host keeps them, and a third
// party, which has never met that peer, takes them from the host in any form in which they travel:
// as a parameter of a child or a root, as an attribute, and as a value's field.
TEST(HostilePeer, UnknownNumbersThatAHostKeptPassOnToItsOtherPeers) {
  Log fromPeer;
  Log toThird;
  std::vector<Ptr<Entity>> received;
  toThird.receiver->onRootIs([&](Ptr<Entity> const& root) { received.push_back(root); });
  NatTarget const unknown{7};
  StaticKey const key;
  Keplo::ConnTuple const tuple(Keplo::IpAddr(1), Keplo::IpAddr(2), 3, 4, 6);
  Keplo::IpAndPort const address(Keplo::IpAddr(5), 6);
  auto const intf = hwIntfStatusFactory("Vlan1");
  auto const session = Sync::statusFactory("peer");
  intf->staticConnectionHwIs(key, address, unknown, 6, 1);
  intf->dynamicConnectionHwIs(tuple, address, unknown, false, 0.0);
  session->stateIs(Sync::Status::State{0});
  session->recoverMountStateIs(Sync::MountState{9});
  auto const intfCopy = fromPeer.copyOf(intf);
  auto const sessionCopy = fromPeer.copyOf(session);
  ASSERT_TRUE(intfCopy && sessionCopy) << fromPeer.receiver->error();
  EXPECT_EQ(fromPeer.receiver->unknownEnums(), 4U);

  // The host holds on to a connection that the peer removes, and advertises it.
  Ptr<HwNatDynamicConnection> const kept = intfCopy->dynamicConnectionHw(tuple);
  intf->dynamicConnectionHwDel(tuple);
  fromPeer.settle();
  ASSERT_FALSE(kept->parent());
  auto const advertised = Sync::advertisedConnectionFactory(tuple, address, kept->target(), 0);

  // A generic tool of the host copies the kept connection into the kernel's status by name, and
  // the host files the target in values of every kind that hold one.
  Ptr<GenericIf> const view = VeskType::genericIf(kept.ptr(), true);
  auto const field = [&](char const* name) { return view->attribute(name); };
  auto const made = NatDynamicConnection::_fwkType()->genericIf(
      GenericIf::List_::GenericIf_Is({field("connTuple"), field("globalAddress"), field("target"),
                                      reflect(U32{0}), reflect(U64{0}), reflect(U64{0})})
          .ptr(),
      false);
  auto const& dynamicConnection = made->as<NatDynamicConnection>();
  ASSERT_EQ(dynamicConnection.target(), unknown);
  auto const status = statusFactory("nat");
  auto const intfStatus = status->intfStatusIs("Vlan1");
  intfStatus->dynamicConnectionIs(dynamicConnection);
  intfStatus->staticConnectionIs(key, NatStaticConnection(address, address, unknown, 6, 1));
  auto const mapping = makePtr<NatAddrOnlyConnMapping>(NatAddrOnlyConnKey(address, "Vlan1"));
  mapping->dynamicConnectionIs(dynamicConnection);
  auto const config = configFactory("nat");
  auto const intfConfig = config->intfConfigIs("Vlan1");
  intfConfig->staticNatIs(key, NatStaticConfig(address, address, unknown, "acl", 6));
  intfConfig->dynamicNatIs(NatDynamicConfig("acl", unknown, "pool", false, false, false, "", 0));

  for (Ptr<Entity> const& each :
       std::vector<Ptr<Entity>>{intfCopy, kept, advertised, sessionCopy, status, mapping, config}) {
    toThird.sender->publish(each);
  }
  toThird.settle();
  ASSERT_EQ(toThird.receiver->error(), "");
  ASSERT_EQ(received.size(), 7U);
  EXPECT_EQ(dynamic_cast<HwIntfStatus&>(*received[0]).staticConnectionHw(key)->target(), unknown);
  EXPECT_EQ(dynamic_cast<HwNatDynamicConnection&>(*received[1]).target(), unknown);
  EXPECT_EQ(dynamic_cast<Sync::AdvertisedConnection&>(*received[2]).target(), unknown);
  auto const& thirdSession = dynamic_cast<Sync::Status&>(*received[3]);
  EXPECT_EQ(thirdSession.state(), Sync::Status::State{0});
  EXPECT_EQ(thirdSession.recoverMountState(), Sync::MountState{9});
  auto const thirdIntfStatus = dynamic_cast<Status&>(*received[4]).intfStatus("Vlan1");
  ASSERT_TRUE(thirdIntfStatus);
  EXPECT_EQ(thirdIntfStatus->dynamicConnection(tuple), dynamicConnection);
  EXPECT_EQ(thirdIntfStatus->staticConnection(key).target(), unknown);
  EXPECT_EQ(dynamic_cast<NatAddrOnlyConnMapping&>(*received[5]).dynamicConnection(tuple),
            dynamicConnection);
  auto const thirdIntfConfig = dynamic_cast<Config&>(*received[6]).intfConfig("Vlan1");
  ASSERT_TRUE(thirdIntfConfig);
  EXPECT_EQ(thirdIntfConfig->staticNat(key), intfConfig->staticNat(key));
  EXPECT_EQ(thirdIntfConfig->dynamicNat("acl").target(), unknown);
  EXPECT_EQ(toThird.receiver->unknownEnums(), 10U);
}

TEST(HostilePeer, AReadOnlyPeersRootIsRefusedBeforeItsNumbersCount) {
  Log log;
  log.receiver->peerIsReadOnlyIs(true);
  auto const root = hwNatDynamicConnectionFactory(
      Keplo::ConnTuple(Keplo::IpAddr(1), Keplo::IpAddr(2), 3, 4, 6), {}, NatTarget{7}, false, 0.0);
  log.sender->publish(root);
  log.settle();
  EXPECT_EQ(log.receiver->error(),
            "write-update from readonly proxy: " + root->fullName() + " peerName: sender");
  EXPECT_EQ(log.receiver->unknownEnums(), 0U);
}

}  // namespace
}  // namespace Ip::Nat
