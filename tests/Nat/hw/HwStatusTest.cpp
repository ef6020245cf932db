/*
 * Tests the connections below a hardware interface: how they are created and compared, how they
 * travel to a copy, and what the copy does when a received one differs from its own. A
 * connection's constructor parameters are fixed, so a request or an attachment that changes them
 * is refused or replaces the child, while a dynamic connection's time may simply be updated. The
 * fixture publishes an interface and attaches a diary to the copy. Tests then change the original,
 * settle the log and look at the records, the copy and the echoes, which are what the receiver
 * sends back.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Nat/values/Samples.h"
#include "Vesk/LogTesting.h"
#include "Vesk/model/AdapterOf.h"

namespace Ip::Nat {
namespace {

using Vesk::makePtr;
using Vesk::NameInUseException;
using Vesk::Ptr;
using Vesk::strepOf;

/// Writes down what it hears: "+" for a connection that is there, "-" for one that has gone.
class HwDiary : public HwIntfStatus::Notifiee {
 public:
  using HwIntfStatus::Notifiee::Notifiee;

  // The callback brings only the key, so the diary asks the interface whether the connection is
  // there now.
  void onStaticConnectionHw(StaticKey const& key) override {
    note("static", notifier()->staticConnectionHwHas(key));
  }
  void onDynamicConnectionHw(ConnTuple const& key) override {
    note("dynamic", notifier()->dynamicConnectionHwHas(key));
  }
  void onTwiceNatConnectionHw(TwiceNatKey const& key) override {
    note("twice", notifier()->twiceNatConnectionHwHas(key));
  }

  // Empties the diary as it reads it, so each call returns only what was heard since the last one.
  std::string take() { return std::exchange(heard_, {}); }

 private:
  void note(char const* kind, bool present) { (heard_ += present ? "+" : "-") += kind; }
  std::string heard_;
};

/// An interface that has been published, and its copy.
class HwInterface : public testing::Test {
 protected:
  static ConnTuple tuple(U32 number) { return sample<ConnTuple>(number); }
  // Everything but the time is fixed, so connecting the same number again can differ only in its
  // time.
  Ptr<HwNatDynamicConnection> connect(U32 number, Vesk::Seconds time = 1.5) {
    return intf->dynamicConnectionHwIs(tuple(number), address, NatTarget::source, false, time);
  }
  // Ids are given out per log, so this is the id on the sender's output, as it appears in the
  // payloads.
  U64 idOf(Ptr<Vesk::Entity> const& entity) const {
    return entity->entityId(log.sender->out()).value();
  }

  // The order matters: the copy is made by publishing the interface through the log, and the diary
  // listens to that copy. The first transfer is therefore over before a test body runs.
  Log log;
  Ptr<HwIntfStatus> const intf = hwIntfStatusFactory("Vlan1");
  Ptr<HwIntfStatus> const copy = log.copyOf(intf);
  Ptr<HwDiary> const diary = makePtr<HwDiary>(copy);
  StaticKey const staticKey = sample<StaticKey>();
  TwiceNatKey const twiceKey = sample<TwiceNatKey>();
  IpAndPort const address = sample<IpAndPort>(1);
  IpAndPort const otherAddress = sample<IpAndPort>(2);
};

TEST_F(HwInterface, AskingAgainNamesTheFirstParameterThatDiffersAndChangesNothing) {
  using enum NatTarget;
  intf->staticConnectionHwIs(staticKey, address, source, 6, 10);
  intf->twiceNatConnectionHwIs(twiceKey, 1, 6, 10);
  auto const dynamic = connect(1);
  log.settle();

  auto const refusal = [](std::string const& parameter, auto requested, auto current) {
    return "Reinstantiating the entity with name '' where constructor parameter attribute _" +
           parameter + " has a different value of " + Vesk::String8(requested).stdString() +
           " than the current value of " + Vesk::String8(current).stdString() + " not allowed";
  };
  auto const askStatic = [&](auto... parameters) {
    return errorOf<NameInUseException>(
        [&] { intf->staticConnectionHwIs(staticKey, parameters...); });
  };
  // All four parameters differ, yet only the address is named. Each further question puts one more
  // right, so the next parameter in order is reported: target, protocol, then VLAN.
  EXPECT_EQ(askStatic(otherAddress, destination, 17, 11),
            refusal("globalAddress", strepOf(otherAddress), strepOf(address)));
  EXPECT_EQ(askStatic(address, destination, 17, 11),
            refusal("target", strepOf(destination), strepOf(source)));
  EXPECT_EQ(askStatic(address, source, 200, 11), refusal("protocol", "200", "6"));
  EXPECT_EQ(askStatic(address, source, 6, 11), refusal("vlanId", "11", "10"));
  EXPECT_EQ(errorOf<NameInUseException>([&] { intf->twiceNatConnectionHwIs(twiceKey, 2, 17, 10); }),
            refusal("group", "2", "1"));
  // The time differs too, but addrOnly is what is refused, and the new time must not slip in; the
  // empty labels below show that.
  EXPECT_EQ(errorOf<NameInUseException>(
                [&] { intf->dynamicConnectionHwIs(tuple(1), address, source, true, 9.0); }),
            refusal("addrOnly", "True", "False"));
  EXPECT_EQ(labels(log.settle()), "");

  // Only the time differs, so the existing connection is returned with its time updated, and a
  // single 264 is sent.
  EXPECT_EQ(connect(1, 9.0), dynamic);
  EXPECT_EQ(labels(log.settle()), "264");
  EXPECT_EQ(copy->dynamicConnectionHw(tuple(1))->lastChangedTime(), 9.0);
}

TEST_F(HwInterface, AnAttachmentCarriesTheParametersAndTheChildSendsTheRest) {
  auto const fixed = intf->staticConnectionHwIs(staticKey, address, NatTarget::destination, 6, 10);
  auto const dynamic = connect(1);
  auto const twice = intf->twiceNatConnectionHwIs(twiceKey, 1, 17, 20);
  fixed->filterAddressIs(sample<IpAddrWithFullMask>(), false);
  EXPECT_TRUE(fixed->name().empty());

  auto const records = log.settle();
  // The three attachments go first, in id order, and then each child sends what is left. The
  // dynamic connection's time, 264, is not repeated because its attachment carried it.
  ASSERT_EQ(labels(records),
            "258+ 259+ 260+ 6 262:begin 262 262:commit 264 265 6 262 263 6 262 263");
  // The target travels as a U32, 1 for destination here and 0 for source below. Each payload ends
  // with the child's id.
  EXPECT_EQ(records[0].payload, bytesOf(staticKey, address, 1U, U8{6}, U16{10}, idOf(fixed)));
  EXPECT_EQ(records[1].payload, bytesOf(tuple(1), address, 0U, false, 1.5, idOf(dynamic)));
  EXPECT_EQ(records[2].payload, bytesOf(twiceKey, U8{1}, U8{17}, U16{20}, idOf(twice)));
  EXPECT_EQ(copy->staticConnectionHw(staticKey)->filterAddressCount(), 1U);
}

TEST_F(HwInterface, AChildDisplacedByANewOneLosesItsParent) {
  auto const displaced = connect(1);
  // Unlike dynamicConnectionHwIs, which would refuse the changed addrOnly, this puts a new child
  // under the key without comparing.
  auto const made = intf->newDynamicConnectionHw(tuple(1), address, NatTarget::source, true, 2.0);
  EXPECT_EQ(displaced->parent(), nullptr);
  EXPECT_EQ(made->parent(), intf);
  EXPECT_EQ(intf->dynamicConnectionHw(tuple(1)), made);
  EXPECT_EQ(intf->dynamicConnectionHwCount(), 1U);
}

TEST_F(HwInterface, AReceivedConnectionThatDiffersReplacesTheCopysOwn) {
  intf->twiceNatConnectionHwIs(twiceKey, 1, 6, 10);
  connect(1);
  log.settle();
  diary->take();
  auto const former = copy->twiceNatConnectionHw(twiceKey);
  auto const kept = copy->dynamicConnectionHw(tuple(1));

  // The removals never travel.
  log.leaveRoom(*intf);
  intf->twiceNatConnectionHwDel(twiceKey);
  intf->twiceNatConnectionHwIs(twiceKey, 1, 6, 11)->pktCountIs(5);
  intf->dynamicConnectionHwDel(tuple(1));
  connect(1, 7.0);
  log.settle();
  // The VLAN went from 10 to 11, a fixed parameter, so the copy's twice connection is replaced and
  // reported as gone and there again. The dynamic one differs only in time, so it is kept and the
  // diary hears nothing.
  EXPECT_EQ(diary->take(), "-twice+twice");
  EXPECT_EQ(former->parent(), nullptr);
  EXPECT_EQ(copy->twiceNatConnectionHw(twiceKey)->vlanId(), 11);
  EXPECT_EQ(copy->twiceNatConnectionHw(twiceKey)->pktCount(), 5U);
  EXPECT_EQ(copy->dynamicConnectionHw(tuple(1)), kept);
  EXPECT_EQ(kept->lastChangedTime(), 7.0);
  EXPECT_EQ(log.echoes(), "");
}

TEST_F(HwInterface, ARemovalInAnswerToAnAttachmentsNewTimeReachesThePeer) {
  struct Reaper : HwNatDynamicConnection::Notifiee {
    using HwNatDynamicConnection::Notifiee::Notifiee;
    void onLastChangedTime() override {
      // Removes the connection at the receiving end while the attachment that brought the new time
      // is still being handled.
      Vesk::dynamicCast<HwIntfStatus>(notifier()->parent())->dynamicConnectionHwDel(tuple(1));
    }
  };
  connect(1);
  log.settle();
  auto const reaper = makePtr<Reaper>(copy->dynamicConnectionHw(tuple(1)));

  // Stalls the sender so that the removal below is not sent and the copy's child, with the reaper
  // on it, receives the new time.
  log.leaveRoom(*intf);
  intf->dynamicConnectionHwDel(tuple(1));
  connect(1, 7.0);
  log.settle();
  // The removal travels back as the only echo and empties the sender's interface as well.
  EXPECT_EQ(log.echoes(), "-259");
  EXPECT_EQ(intf->dynamicConnectionHwCount() + copy->dynamicConnectionHwCount(), 0U);
  EXPECT_TRUE(log.sender->isOpen() && log.receiver->isOpen());
}

TEST_F(HwInterface, AReplacementUnderTheSameIdGoesOnStreaming) {
  auto const twice = intf->twiceNatConnectionHwIs(twiceKey, 1, 6, 10);
  log.settle();
  for (U16 const vlanId : {11, 12}) {
    // The second time, a host still holds the child that is replaced.
    auto const held = vlanId == 12 ? copy->twiceNatConnectionHw(twiceKey) : nullptr;
    // Imitates the sender by attaching the same key and id with another VLAN. The receiver has to
    // replace its child and bind the id to the new one, or the packet count below would not
    // arrive.
    log.forge({.entityId = intf->entityId(log.sender->out()),
               .attributeId = 260,
               .attachField = MsgHeader::attach},
              bytesOf(twiceKey, U8{1}, U8{6}, vlanId, idOf(twice)));
    log.settle();
    twice->pktCountInc(1);
    log.settle();
    ASSERT_EQ(log.receiver->error(), "");
    EXPECT_EQ(copy->twiceNatConnectionHw(twiceKey)->vlanId(), vlanId);
    EXPECT_EQ(copy->twiceNatConnectionHw(twiceKey)->pktCount(), twice->pktCount());
  }
}

TEST_F(HwInterface, AnUnknownTargetIsCountedAndKeptInAChildAndInARoot) {
  NatTarget const unknown{7};
  intf->staticConnectionHwIs(staticKey, address, unknown, 6, 10);
  intf->dynamicConnectionHwIs(tuple(1), address, unknown, false, 0.0);
  connect(2);
  log.settle();
  // Two of the three connections carry the unknown target; connect(2) uses a known one.
  EXPECT_EQ(log.receiver->unknownEnums(), 2U);
  EXPECT_EQ(copy->staticConnectionHw(staticKey)->target(), unknown);
  EXPECT_EQ(copy->dynamicConnectionHw(tuple(1))->target(), unknown);

  auto const alone = hwNatStaticConnectionFactory(staticKey, address, unknown, 6, 10);
  log.sender->publish(alone);
  log.settle();
  auto const* const root = dynamic_cast<HwNatStaticConnection*>(log.lastRoot().ptr());
  ASSERT_TRUE(root) << log.receiver->error();
  EXPECT_EQ(root->target(), unknown);
  EXPECT_EQ(log.receiver->unknownEnums(), 3U);

  // An attachment handed in on another input is counted all the same, and only answered.
  Bytes const payload = bytesOf(staticKey, otherAddress, unknown, U8{17}, U16{11});
  // Clears what came back earlier, so that the echo checked below can only be the answer to this
  // attachment.
  log.returned.clear();
  copy->veskNboAttrLogSa(log.receiver->out())
      ->handleAttrDeserialization(258, {}, payload.size(), makePtr<Vesk::NboAttrLog::In>(payload));
  log.settle();
  EXPECT_EQ(log.receiver->unknownEnums(), 4U);
  // The payload named another address and VLAN 11, but the copy keeps its own child and answers
  // with an attachment of it.
  EXPECT_EQ(copy->staticConnectionHw(staticKey)->globalAddress(), address);
  EXPECT_EQ(copy->staticConnectionHw(staticKey)->vlanId(), 10U);
  EXPECT_EQ(log.echoes(), "258+");
}

TEST_F(HwInterface, APassThatIsCutAfterEveryChildAttachesEachOnceAndInOrder) {
  for (U32 const number : {5, 1, 4, 2, 3}) connect(number);
  log.settle();
  // Owes the whole interface again, which starts a new pass although the copy is already complete.
  log.adapterOf(intf)->doThis();

  std::string sent;
  auto const ownId = intf->entityId(log.sender->out());
  // The bound of 100 rounds ends the test with a failure instead of an endless loop if the pass
  // never finishes.
  for (int round = 0; round < 100 && !log.sender->isIdle(); ++round) {
    auto const owed = log.adapterOf(intf)->flowOut();
    // Removes the connection the pass has stopped at, so the next round has to go on from a key
    // that no longer exists.
    if (owed && owed->bookmark().position<ConnTuple>() == tuple(3)) {
      intf->dynamicConnectionHwDel(tuple(3));
    }
    // Thirty bytes of room in each round force the pass to stop again and again.
    log.leaveRoom(*intf, 30);
    for (Record const& record : parseRecords(carry(*log.sender, *log.receiver))) {
      if (record.header.entityId != ownId || std::abs(record.header.attributeId) != 259) continue;
      bool const isMarker = record.header.attachField == MsgHeader::marker;
      // The fourth payload byte tells the sampled tuples apart, so tuple(5) is written down as
      // 259+/5.
      sent += record.label() + (isMarker ? "" : "/" + std::to_string(record.payload.at(3))) + " ";
    }
  }
  // The children go out in key order, not in the order they were made. The third was removed
  // before its turn, so it is left out and its removal follows the commit.
  EXPECT_EQ(sent, "259:begin 259+/1 259+/2 259+/4 259+/5 259:commit -259/3 ");
  EXPECT_EQ(copy->dynamicConnectionHwCount(), 4U);
}

TEST_F(HwInterface, AConnectionsTimeIsComparedAsADouble) {
  auto const dynamic = connect(1, 0.0);
  log.settle();
  // Minus zero equals zero as a double, so nothing is stored or sent and the sign stays positive.
  dynamic->lastChangedTimeIs(-0.0);
  EXPECT_FALSE(std::signbit(dynamic->lastChangedTime()));
  dynamic->lastChangedTimeIs(NAN);
  // NaN differs even from itself, so setting it a second time counts as a change and gives the
  // second 264.
  connect(1, NAN);
  EXPECT_EQ(labels(log.settle()), "264 264");
  EXPECT_TRUE(std::isnan(copy->dynamicConnectionHw(tuple(1))->lastChangedTime()));
  EXPECT_EQ(log.echoes(), "");
}

TEST(HwStatus, AnnouncingTheInterfacesOnRequestSaysWhetherAllWentOut) {
  Log log;
  auto const status = hwStatusFactory("hw");
  status->intfStatusIs("Vlan1");
  log.copyOf(status);
  auto const adapter = log.adapterOf(status);
  EXPECT_TRUE(adapter->veskInstantiateSerialize());
  EXPECT_EQ(labels(log.settle()), "259+");

  adapter->doThis();
  // With a whole transfer owed again the answer is false, and the interface is attached between
  // the begin and commit of that transfer's pass.
  EXPECT_FALSE(adapter->veskInstantiateSerialize());
  EXPECT_TRUE(labels(log.settle()).starts_with("259:begin 6 258 259+ 259:commit"));
}

// It decides the order of a connection's records.
TEST(HwFilterAddress, IsHashedByItsAddressAndItsMaskTogether) {
  // Address and mask are equal here, so a plain exclusive or of the two would give 0.
  EXPECT_EQ(IpAddrWithFullMask(IpAddr(0xFF000000), 0xFF000000).hash(), 0xCAA3CAA3);
  EXPECT_EQ(IpAddrWithFullMask(IpAddr(0xF5FFFF01), 0xFFFFFF00).hash(), 0x51590679U);
}

}  // namespace
}  // namespace Ip::Nat
