/*
 * Exercises the status entities and how their changes travel to a copy. A Log joins a sender and a
 * receiver: a test changes the original, calls settle() to carry the records over, and then looks
 * at the records, at the copy, or at what the receiver echoed. Because settle() hands back what
 * was sent since the last call, tests settle once before the step they want to examine.
 * StatusDiary listens to a Status and can run a hook in the middle of a notification, which is how
 * changes during a sweep are provoked.
 */
#include <functional>

#include <gtest/gtest.h>

#include "Nat/values/Samples.h"
#include "Vesk/LogTesting.h"
#include "Vesk/model/AdapterOf.h"

namespace Ip::Nat {
namespace {

using Vesk::makePtr;
using Vesk::Ptr;

/// Writes down what it hears. Its overrides also pin how each key is passed.
class StatusDiary : public Status::Notifiee {
 public:
  using Status::Notifiee::Notifiee;

  void onIntfStatus(Vesk::Name name) override { heard_ += name.stdString() + ";"; }
  void onConnMarkRule(unsigned mark) override {
    heard_ += std::to_string(mark) + ";";
    // The hook runs after the mark is noted and while the caller is still at work, so a test can
    // change the status from inside a sweep.
    if (onMark) onMark();
  }
  void onRuleConnMark(ConnMarkRuleKey const&) override { heard_ += "reverse;"; }
  void onNatKernelDropRule(NatKernelDropRule const&) override { heard_ += "drop;"; }
  void onNatKernelDnatRule(NatKernelDnatRule const&) override { heard_ += "dnat;"; }
  void onNlMsgErr() override { heard_ += "nlMsgErr;"; }

  // Taking empties the text, so the next check sees just what was heard since.
  std::string take() { return std::exchange(heard_, {}); }
  std::function<void()> onMark;

 private:
  std::string heard_;
};

/// A status that has been published, and its copy.
class PublishedStatus : public testing::Test {
 protected:
  // The string keeps the order of the iterator, so comparing it checks the order of keys as well
  // as membership.
  static std::string marksOf(Ptr<Status> const& owner) {
    std::string marks;
    for (auto at = owner->connMarkRuleIterator(); at; ++at) marks += std::to_string(at.key()) + ";";
    return marks;
  }

  // Members are built in the order of declaration: copyOf() needs the log and the status, and the
  // diary needs the status. Do not reorder them.
  Log log;
  Ptr<Status> const status = statusFactory("nat");
  Ptr<Status> const copy = log.copyOf(status);
  Ptr<StatusDiary> const diary = makePtr<StatusDiary>(status);
  ConnMarkRule const rule = sample<ConnMarkRule>();
};

// A missing method gives false here instead of a compile error because X is a template parameter.
// The same test on a concrete type would not compile.
template <class X>
constexpr bool countsDown = requires(X& entity) {
  entity.newConnEventDec(1);
};
template <class X>
constexpr bool countsLowMark = requires(X& entity) {
  entity.connLimitLowMarkInc(1);
};
// Status must offer no way to lower the newConnEvent counter or to add to the connLimitLowMark
// setting. Adding either method breaks the build here.
static_assert(!countsDown<Status> && !countsLowMark<Status>);

TEST_F(PublishedStatus, CountersWrapAtTheirOwnWidthAndTravelAsValues) {
  // Inc returns the new value. Adding zero changes nothing, so nobody is notified.
  EXPECT_EQ(status->nlMsgErrInc(0), 0U);
  EXPECT_EQ(diary->take(), "");
  status->nlMsgErrIs(~0ULL);
  // The counter has 64 bits: its maximum plus 2 wraps to 1. Adding 2^32 next shows that neither
  // the amount nor the sum is cut to 32 bits.
  EXPECT_EQ(status->nlMsgErrInc(2), 1U);
  EXPECT_EQ(status->nlMsgErrInc(1ULL << 32), (1ULL << 32) + 1);
  EXPECT_EQ(diary->take(), "nlMsgErr;nlMsgErr;nlMsgErr;");
  status->clearCountersRequestIs(~0U);
  log.settle();

  // This counter has 32 bits, so its maximum plus 1 is 0.
  EXPECT_EQ(status->clearCountersRequestInc(1), 0U);
  status->nlMsgErrInc(1);
  status->connLimitLowMarkIs(7);
  status->counterStatusIs(true);
  auto const records = log.settle();
  // The records come in the order of the changes, not of the ids: 264 stands between 291 and 292.
  ASSERT_EQ(labels(records), "290 291 264 292");
  // A record carries the new total in big-endian form, not the amount added. nlMsgErr stood at
  // 2^32 + 1 and was raised by 1, hence the words 1 and 2. The width of the field sets the length
  // of the payload.
  Bytes const payloads[] = {{0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 2}, {0, 0, 0, 7}, {1}};
  for (std::size_t index = 0; index < records.size(); ++index) {
    EXPECT_EQ(records[index].payload, payloads[index]);
    EXPECT_EQ(records[index].header.width, payloads[index].size());
    EXPECT_FALSE(records[index].header.variableSize);
  }
}

TEST_F(PublishedStatus, DirtyBitsBeyondTheFirstWordAreNotLostOrMixedUp) {
  log.leaveRoom(*status);
  for (int event = 0; event < 5; ++event) status->estAfterCloseInc(1);
  status->counterStatusIs(true);
  // Bit n stands for attribute 257 + n, so these five bits are attributes 259 to 263.
  constexpr U64 collectionsSynced = 0b1111100;
  // Bit 32 is estAfterClose (289) and bit 35 is counterStatus (292). Both lie past the first 32
  // bits, where a shift done in 32 bits would lose them.
  EXPECT_EQ(log.adapterOf(status)->flowOut()->veskDirtyBitSet0(),
            1ULL << 35 | 1ULL << 32 | collectionsSynced);
  EXPECT_EQ(labels(log.settle()), "6 289 292");
  // Five increments left one dirty bit, so a single record brought the total of 5.
  EXPECT_EQ(copy->estAfterClose(), 5U);

  // A full pass marks bits 0 to 35, except for the five collection bits.
  auto const everything = log.adapterOf(status)->flowOutIs(log.sender->out(), {}, false, 0);
  EXPECT_EQ(static_cast<Vesk::EntityFlowOut&>(*everything).veskDirtyBitSet0(),
            ((1ULL << 36) - 1) & ~collectionsSynced);
}

TEST_F(PublishedStatus, ARuleSetToFalseIsAMemberHereAndAtThePeer) {
  auto const drop = sample<NatKernelDropRule>();
  auto const dnat = sample<NatKernelDnatRule>();
  status->natKernelDropRuleIs(drop, false);
  // Setting the same rule to the same value again is silent: the diary below holds one "drop;" for
  // both calls.
  status->natKernelDropRuleIs(drop, false);
  status->natKernelDnatRuleIs(dnat, true);
  EXPECT_EQ(log.settle().at(0).payload, bytesOf(drop, false));
  EXPECT_TRUE(copy->natKernelDropRuleHas(drop));

  // Del returns the value that was stored, not whether something was removed. False therefore
  // comes back both for this member and for the absent dnat rule two lines down.
  EXPECT_FALSE(status->natKernelDropRuleDel(drop));
  EXPECT_TRUE(status->natKernelDnatRuleDel(dnat));
  EXPECT_FALSE(status->natKernelDnatRuleDel(dnat));
  EXPECT_EQ(diary->take(), "drop;dnat;drop;dnat;");
  // A removal carries the key alone, without the bool that an addition has behind it.
  EXPECT_EQ(log.settle().at(0).payload, bytesOf(drop));
}

TEST_F(PublishedStatus, RemovingAllGoesUpwardsAndSparesWhatIsAddedBehindIt) {
  for (U32 const mark : {1U << 31, 1U, 5U}) status->connMarkRuleIs(mark, rule);
  // Filling the map by mark does not fill the reverse map; the two are kept separately.
  EXPECT_EQ(status->ruleConnMarkCount(), 0U);
  diary->take();
  diary->onMark = [&] {
    // This holds once 1 and 5 are gone and only 2^31 is left. Rule 2 then lands behind the sweep
    // and rule 6 ahead of it, so 6 is removed too and 2 survives. Testing for 2 keeps the hook
    // from adding twice.
    if (status->connMarkRuleCount() != 1 || status->connMarkRuleHas(2)) return;
    status->newConnMarkRule(2, rule);
    status->newConnMarkRule(6, rule);
  };
  status->connMarkRuleDelAll();
  // Keys compare as unsigned numbers, so 2^31 comes last.
  EXPECT_EQ(diary->take(), "1;5;6;2147483648;");
  EXPECT_EQ(marksOf(status), "2;");
}

TEST_F(PublishedStatus, AnInterruptedPassGoesOnInKeyOrderAndEndsWithTheDirtyKeys) {
  for (U32 const mark : {9, 2, 7, 4, 1, 6}) status->connMarkRuleIs(mark, rule);
  log.settle();
  std::size_t const entrySize = sizeof(U32) + MsgHeader::size + bytesOf(1U, rule).size();
  log.sender->createFlowOut(log.adapterOf(status), {}, false, 260)->resumeIdIs(260);
  // There is room for two entries, so rules 1 and 2 go out and the bookmark rests on 4, the next
  // key.
  log.leaveRoom(*status, 2 * entrySize);
  log.sender->drain();
  ASSERT_EQ(log.adapterOf(status)->flowOut()->bookmark().position<U32>(), 4U);

  // The four changes fall on different sides of the bookmark. Key 4 is the bookmark itself and
  // vanishes, so the pass goes on at 6. Key 8 lies ahead and is picked up in its place. Keys 3 and
  // 1 lie behind and must wait until after the commit.
  status->connMarkRuleDel(4);
  status->connMarkRuleIs(8, rule);
  status->connMarkRuleIs(3, rule);
  status->connMarkRuleDel(1);
  std::string sent;
  for (Record const& record : log.settle()) {
    // A removal has the negated id, so both signs are accepted.
    if (std::abs(record.header.attributeId) != 260) continue;
    bool const isMarker = record.header.attachField == MsgHeader::marker;
    // The key is a big-endian U32 at the start of the payload. Its last byte is enough while the
    // marks stay below 256.
    sent += record.label() + (isMarker ? "" : "/" + std::to_string(record.payload.at(3))) + " ";
  }
  EXPECT_EQ(sent, "260:begin 260/1 260/2 260/6 260/7 260/8 260/9 260:commit -260/1 260/3 -260/4 ");
  EXPECT_EQ(marksOf(copy), "2;3;6;7;8;9;");
}

TEST_F(PublishedStatus, ACallThatRanOutOfRoomDoesNotCutTheNextOneShort) {
  auto const adapter = log.adapterOf(status);
  log.sender->createFlowOut(adapter, {}, false, 270);
  log.leaveRoom(*status, 1);
  // The return value is the id to go on from, and 0 when nothing is left to send.
  EXPECT_EQ(adapter->handleAttrFlowOut(270), 271);
  // Emptying the output makes room again. The next call must judge by that and not by the shortage
  // the first one met.
  log.sender->out()->consume(log.sender->out()->size());
  EXPECT_EQ(adapter->handleAttrFlowOut(271), 0);
  EXPECT_FALSE(adapter->flowOut()->hasDirtyAttributes());
}

TEST_F(PublishedStatus, ATransferThatHadToSkipACollectionStillOwesIt) {
  // The status lacks this rule, so the sweep removes it from the copy, and that removal runs the
  // hook below.
  copy->newConnMarkRule(1, rule);
  // While the copy sweeps a collection it sends nothing of it, so this transfer runs to its end
  // and leaves the new rule out.
  auto const hook = makePtr<StatusDiary>(copy);
  hook->onMark = [&] {
    if (copy->connMarkRuleHas(2)) return;
    copy->connMarkRuleIs(2, rule);
    copy->nlMsgErrIs(3);
    log.receiver->drain();
    EXPECT_EQ(labels(parseRecords(log.receiver->out()->bytes())), "291");
    // The transfer has ended, yet rule 2 is still owed, so the receiver must not count as idle.
    // Its record follows later, as the 260 in the echoes.
    EXPECT_FALSE(log.receiver->isIdle());
  };
  log.adapterOf(status)->doThis();
  log.settle();
  EXPECT_EQ(log.echoes(), "291 260");
  EXPECT_EQ(marksOf(status), "2;");
  EXPECT_TRUE(log.receiver->isIdle());
}

TEST_F(PublishedStatus, ASecondChildOfOneNameIsRefused) {
  auto const first = status->intfStatusIs("Vlan1");
  EXPECT_THROW(status->newIntfStatus("Vlan1"), Vesk::NameInUseException);
  // The refused call must leave the first child in place.
  EXPECT_EQ(status->intfStatus("Vlan1"), first);
  EXPECT_EQ(first->parent(), status);
}

TEST(IntfStatus, OnlyAStaticConnectionTravelsWithASeparateKey) {
  Log log;
  auto const intf = makePtr<IntfStatus>("Vlan1");
  log.copyOf(intf);
  auto const key = sample<StaticKey>();
  auto const fixed = sample<NatStaticConnection>();
  auto const dynamic = sample<NatDynamicConnection>();
  auto const twice = sample<NatTwiceConnection>();
  auto const trap = sample<NatDynamicTrapRule>();
  // StaticKey is handed in beside its connection. The other three kinds hold their key as a field,
  // so they take one argument.
  intf->staticConnectionIs(key, fixed);
  intf->dynamicConnectionIs(dynamic);
  intf->twiceNatConnectionIs(twice);
  intf->dynamicTrapRuleIs(trap);
  intf->staticConnectionDelAll();
  intf->dynamicConnectionDelAll();
  intf->twiceNatConnectionDelAll();
  intf->dynamicTrapRuleDelAll();

  // Entries were added and removed before anything was settled, and still all eight changes are
  // sent, in call order.
  auto const records = log.settle();
  EXPECT_EQ(labels(records), "258 259 260 261 -258 -259 -260 -261");
  Bytes payloads;
  for (Record const& record : records) {
    payloads.insert(payloads.end(), record.payload.begin(), record.payload.end());
  }
  // The static connection sends key and value. The others send the value alone. Removals send
  // keys: the StaticKey, the connTuple, the twiceNatKey and the acl.
  EXPECT_EQ(payloads, bytesOf(key, fixed, dynamic, twice, trap, key, dynamic.connTuple(),
                              twice.twiceNatKey(), trap.acl()));
}

TEST(IntfStatus, AConnectionsUnknownTargetIsCountedAndKeptOnEitherInput) {
  Log log;
  auto const intf = makePtr<IntfStatus>("Vlan1");
  auto const copy = log.copyOf(intf);
  auto const tuple = sample<ConnTuple>();
  NatDynamicConnection const connection(tuple, sample<IpAndPort>(), NatTarget{7}, 0U, U64{0},
                                        U64{0});
  // The literals of NatTarget are 0 and 1, so 7 is none of them. The copy stores it unchanged and
  // raises a count, without an error on the receiver.
  intf->dynamicConnectionIs(connection);
  log.settle();
  ASSERT_EQ(log.receiver->error(), "");
  EXPECT_EQ(copy->dynamicConnection(tuple), connection);
  EXPECT_EQ(log.receiver->unknownEnums(), 1U);

  // Handed in on another input, it is counted on the adapter's own log and only answered.
  Bytes const payload =
      bytesOf(NatDynamicConnection(tuple, IpAndPort(), NatTarget{9}, 1U, U64{0}, U64{0}));
  copy->veskNboAttrLogSa(log.receiver->out())
      ->handleAttrDeserialization(259, {}, payload.size(), makePtr<Vesk::NboAttrLog::In>(payload));
  log.settle();
  EXPECT_EQ(log.receiver->unknownEnums(), 2U);
  // The value with target 9 was not stored; the copy still holds 7 and answers with its own entry.
  EXPECT_EQ(copy->dynamicConnection(tuple), connection);
  EXPECT_EQ(log.echoes(), "259");
}

TEST(NatAddrOnlyConnMapping, IsANamelessRootThatIsKnownByItsKeyAfterAReconnect) {
  auto const mapping = makePtr<NatAddrOnlyConnMapping>(sample<NatAddrOnlyConnKey>(1));
  auto const other = makePtr<NatAddrOnlyConnMapping>(sample<NatAddrOnlyConnKey>(2));
  // This Log is a temporary, so the link is gone after this statement while the copy lives on.
  auto const copy = Log().copyOf(mapping);
  EXPECT_TRUE(copy->name().empty());
  EXPECT_EQ(copy->key(), mapping->key());

  // Changed while no link exists, so the copy misses it. It also shows the 32-bit wrap from 0 down
  // to the maximum.
  EXPECT_EQ(mapping->tcpConnCntDec(1), ~0U);
  Log log;
  log.receiver->resynchronise(copy);
  // The mapping with a different key is published first, to show that the waiting copy is not
  // simply given to whoever comes next. The name cannot tell them apart, since it is empty.
  EXPECT_NE(log.copyOf(other), copy);
  EXPECT_EQ(log.copyOf(mapping), copy);
  EXPECT_EQ(copy->tcpConnCnt(), ~0U);
}

}  // namespace
}  // namespace Ip::Nat
