/*
 * Checks what a sender writes when entities are published, changed, removed or withdrawn, and what
 * the receiver's copies then hold. A test usually calls copyOf first, so that the first transfer
 * is over, then makes a change and lets settle carry the traffic and hand back the records. The
 * records are compared as raw bytes, as tuples from shape, or as labels, where a minus marks a
 * removal, a plus an attached child, and begin, commit and abort the markers of a pass over a
 * collection. Several tests use leaveRoom to stall the sender, so that changes pile up as marks on
 * the adapter's outgoing state instead of as records.
 */
#include "Nat/config/ConfigTesting.h"
#include "Vesk/model/AdapterOf.h"

namespace Ip::Nat {
namespace {

using Vesk::Name;
using Vesk::String8;
using Vesk::NboAttrLog::owesNothing;

/// A record as (attribute, flag, width, attach field, payload).
auto shape(Record const& record) {
  auto const& header = record.header;
  // The small header fields are widened to int so that the tuples compare with plain literals.
  return std::tuple(header.attributeId, int{header.variableSize}, int(header.width),
                    int(header.attachField), record.payload);
}

TEST(Send, TheBytesOfARootRecordAndOfAChange) {
  Log log;
  auto const pool = poolConfigFactory("p", 24);
  log.sender->publish(pool);
  Bytes const sent = carry(*log.sender, *log.receiver);
  // The leading length counts what follows it: 8 + 4 + 4 bytes of header and 55 of payload make
  // 71. The payload is three fields, each a tag byte, a four-byte length and its contents, so the
  // type name takes 1 + 4 + 23, its 23 being a four-byte count and 19 characters. The last field
  // gives the pool id 5, which the later change is addressed to.
  Bytes const root = bytesOf(U32{71}, U64{1}, 136, U32{0x01000000},           //
                             U8{1}, U32{23}, String8("Ip::Nat::PoolConfig"),  //
                             U8{3}, U32{9}, Name("p"), U32{24},               //
                             U8{4}, U32{8}, U64{5});
  // More records follow the root in the first transfer, so only the start is compared.
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + root.size()), root);
  pool->prefixLenIs(16);
  // Here the length is 8 + 4 + 4 + 4 = 20, and the 4 inside 0x00040000 is the width of the value.
  EXPECT_EQ(carry(*log.sender, *log.receiver),
            bytesOf(U32{20}, U64{5}, 259, U32{0x00040000}, U32{16}));
}

TEST(Send, EachKindOfChangeIsOneRecord) {
  Log log;
  auto const config = configFactory("nat");
  auto const pool = config->poolConfigIs("lan", 24);
  auto const intf = config->intfConfigIs("eth");
  auto const twice = intf->twiceNatIs(5);
  // The first transfer has to be over before the changes start, because record looks only at the
  // first record that settle returns.
  log.copyOf(config);
  auto const key = sample<StaticKey>();
  auto const rule = sample<NatStaticConfig>();
  auto const dynamic = sample<NatDynamicConfig>();
  auto const address = sample<IpAndPort>();
  auto const record = [&](auto const& change) {
    change();
    return shape(log.settle().at(0));
  };
  using std::tuple;

  // A double is flagged as variable in size and has width 0, while bool, U8 and U32 values carry
  // their widths of 1, 1 and 4. Ids belong to a type: 264 is the UDP timeout here and the version
  // in a twice rule.
  EXPECT_EQ(record([&] { config->udpTimeoutIs(1.5); }), tuple(264, 1, 0, 0, bytesOf(1.5)));
  EXPECT_EQ(record([&] { config->counterEnabledIs(true); }), tuple(273, 0, 1, 0, bytesOf(true)));
  EXPECT_EQ(record([&] { twice->protocolIs(6); }), tuple(263, 0, 1, 0, bytesOf(U8{6})));
  EXPECT_EQ(record([&] { twice->versionIs(2); }), tuple(264, 0, 4, 0, bytesOf(2U)));
  EXPECT_EQ(record([&] { twice->srcIpAndPortOldIs(address); }),
            tuple(259, 1, 0, 0, bytesOf(address)));
  EXPECT_EQ(record([&] { pool->poolRangeIs(range(1), false); }),
            tuple(258, 1, 0, 0, bytesOf(range(1), false)));
  // A removal negates the id and carries the key alone.
  EXPECT_EQ(record([&] { pool->poolRangeDel(range(1)); }), tuple(-258, 1, 0, 0, bytesOf(range(1))));
  EXPECT_EQ(record([&] { intf->staticNatIs(key, rule); }), tuple(258, 1, 0, 0, bytesOf(key, rule)));
  EXPECT_EQ(record([&] { intf->dynamicNatIs(dynamic); }), tuple(259, 1, 0, 0, bytesOf(dynamic)));
  EXPECT_EQ(record([&] { intf->dynamicNatDel(dynamic.acl()); }),
            tuple(-259, 1, 0, 0, bytesOf(dynamic.acl())));
  // Notifying without a change sends the attachment again: the key, the pool's prefix length and
  // last the id under which the child's own records travel.
  EXPECT_EQ(
      record([&] { config->poolConfigNotify("lan"); }),
      tuple(270, 1, 0, 151, bytesOf(Name("lan"), 24U, log.adapterOf(pool)->entityId().value())));
  EXPECT_EQ(record([&] { intf->twiceNatDel(5); }), tuple(-260, 1, 0, 0, bytesOf(U8{5})));
}

TEST(Send, AnEntrySerializerSendsWhatItIsGivenAndANullChildAsTheKeysRemoval) {
  Log log;
  auto const config = configFactory("nat");
  auto const pool = config->poolConfigIs("lan", 24);
  pool->poolRangeIs(range(1), true);
  auto const copy = log.copyOf(config);
  auto const sent = [&](auto const& serialize) {
    serialize();
    return shape(log.settle().at(0));
  };
  auto const configLog = log.adapterOf(config);
  auto const poolLog = log.adapterOf(pool);
  using std::tuple;

  // The pool does not hold range(2), yet it is sent as given. The next call sends the removal of
  // range(1) although the pool still holds it.
  EXPECT_EQ(sent([&] { poolLog->veskHandlePoolRangeSerializeSing(range(2), false); }),
            tuple(258, 1, 0, 0, bytesOf(range(2), false)));
  EXPECT_EQ(sent([&] { poolLog->veskHandlePoolRangeSerializeSing(range(1), false, true); }),
            tuple(-258, 1, 0, 0, bytesOf(range(1))));
  // Only the peer loses the pool here; config still holds it, so it can be attached again below.
  EXPECT_EQ(sent([&] { configLog->veskHandlePoolConfigSerializeSing("lan", nullptr); }),
            tuple(-270, 1, 0, 0, bytesOf(Name("lan"))));
  EXPECT_FALSE(copy->poolConfigHas("lan"));
  auto const attached = sent([&] { configLog->veskHandlePoolConfigSerializeSing("lan", pool); });
  EXPECT_EQ(attached, tuple(270, 1, 0, 151,
                            bytesOf(Name("lan"), 24U, log.adapterOf(pool)->entityId().value())));
  // The entity was never changed: the new copy has what it holds.
  EXPECT_EQ(copy->poolConfig("lan")->poolRangeCount(), 1U);
  EXPECT_TRUE(copy->poolConfig("lan")->poolRange(range(1)));
}

TEST(Send, TheFirstTransferGoesInIdOrderAndLeavesOutParameters) {
  Log log;
  auto const config = configFactory("nat");
  config->poolConfigIs("lan", 24)->poolRangeIs(range(1), true);
  log.sender->publish(config);
  // After 277 comes the pool's own transfer. Its prefix length, 259, does not appear there because
  // it already travelled as a parameter in 270+.
  EXPECT_EQ(labels(log.settle()),
            "136 6 264 265 266 267 268 269 270:begin 270+ 270:commit 271:begin 271:commit 273 "
            "274:begin 274:commit 275 276 277:begin 277:commit 6 258:begin 258 258:commit 135");
}

TEST(Send, AStartIdSaysWhatATransferOwes) {
  Log log;
  auto const pool = poolConfigFactory("lan", 24);
  log.copyOf(pool);
  // Starting at 0 owes everything, and starting at 258 still leaves the collection. From 259 on
  // there is only the prefix length, a parameter, so nothing is owed. Bit 1 is set in exactly the
  // cases that owe nothing, which is what hasDirtyAttributes reads as false.
  std::pair<Vesk::AttributeId, U64> const cases[] = {
      {0, 0b001}, {258, 0b000}, {259, 0b010}, {owesNothing, 0b010}, {-1, 0b010}};
  for (auto const& [start, bits] : cases) {
    PoolConfig::VeskNboAttrLogSa::FlowOut const state(log.sender->out(), log.adapterOf(pool), {},
                                                      false, start);
    EXPECT_EQ(state.veskDirtyBitSet0(), bits) << start;
    EXPECT_EQ(state.hasDirtyAttributes(), bits != 0b010) << start;
  }
}

TEST(Send, DoNotificationLooksAtTheEntityAndIgnoresParameters) {
  Log log;
  auto const pool = poolConfigFactory("lan", 24);
  auto present = range(1), absent = range(2);
  pool->poolRangeIs(present, true);
  log.copyOf(pool);
  auto const adapter = log.adapterOf(pool);
  // The sign of the id is not believed: the range is present, so -258 goes out as an entry, and
  // the absent range announced as 258 goes out as a removal.
  adapter->doNotification(-258, &present);
  adapter->doNotification(258, &absent);
  // Of these four only 6 produces a record; 259 is the prefix length, a parameter.
  for (int id : {259, -6, 300, 6}) adapter->doNotification(id, nullptr);
  EXPECT_EQ(labels(log.settle()), "258 -258 6");
}

TEST(Send, AStalledPeerCostsOneMarkForEachKey) {
  Log log;
  auto const pool = poolConfigFactory("lan", 24);
  auto const copy = log.copyOf(pool);
  log.leaveRoom(*pool);
  std::size_t const buffered = log.sender->out()->size();
  for (U32 change = 0; change < 10'000; ++change) {
    // Two keys take turns and each flips its value every time: range(0) is set to true at 0 and to
    // false at 2, range(1) to true at 1 and to false at 3.
    pool->poolRangeIs(range(change % 2), change % 4 < 2);
    pool->prefixLenIs(change);
    // This pool is a temporary that dies before the drain, so it must leave neither bytes nor a
    // reactor behind; the count below stays at 1.
    log.sender->publish(poolConfigFactory("short-lived", 8));
    log.sender->drain();
  }
  pool->poolRangeDel(range(0));
  EXPECT_EQ(log.sender->out()->size(), buffered);
  EXPECT_EQ(log.sender->reactorCount(), 1U);
  // Marks are kept by key, so 10,000 changes and a removal come down to two entries.
  EXPECT_EQ(log.adapterOf(pool)->flowOut()->veskIsPoolRangeDirty().size(), 2U);
  EXPECT_EQ(log.settle().size(), 4U);  // The filling, two keys and the prefix length.
  EXPECT_EQ(copy->prefixLen(), 9'999U);
  EXPECT_EQ(copy->poolRangeCount(), 1U);
  // Once everything owed has gone out, the adapter gives up its outgoing state.
  EXPECT_TRUE(log.adapterOf(pool)->hasFlag(AdapterFlag::noFlowOut));
}

/// An interface of three static rules whose second transfer has stopped after `room` bytes.
struct InterruptedPass : testing::Test {
  void interruptAfter(std::size_t room) {
    for (U32 seed : {1, 2, 3}) intf->staticNatIs(sample<StaticKey>(seed), {});
    // The copy has to be complete before the room is cut, or the first transfer would be the one
    // that stalls. The new transfer starts at 258, the static rules, and the drain stops when the
    // room is used up.
    copy = log.copyOf(intf);
    log.leaveRoom(*intf, room);
    log.sender->createFlowOut(log.adapterOf(intf), {}, false, 258);
    log.sender->drain();
  }
  // Drops the first label, one character and a space, which belongs to the record that leaveRoom
  // filled the buffer with.
  std::string rest() { return labels(log.settle()).substr(2); }

  // Declared first, so the log is destroyed after the interface and its copy.
  Log log;
  Ptr<IntfConfig> const intf = makePtr<IntfConfig>("eth");
  Ptr<IntfConfig> copy;
};

TEST_F(InterruptedPass, AMemberThatCouldNotBeWrittenIsNotSweptAtThePeer) {
  interruptAfter(1);  // The begin marker uses up the room.
  EXPECT_TRUE(log.adapterOf(intf)->flowOut()->stopped());
  // The rule that found no room is written again before the commit, at which the peer sweeps the
  // entries that the pass did not bring.
  EXPECT_EQ(rest(), "258:begin 258 258 258 258:commit 259:begin 259:commit 260:begin 260:commit");
  EXPECT_EQ(copy->staticNatCount(), 3U);
}

TEST_F(InterruptedPass, GoesOnAfterItsBookmarkedKeyHasGoneAndSendsRemovalsLast) {
  interruptAfter(40);
  // The bookmark is the key at which the stopped pass will go on.
  auto const bookmark = log.adapterOf(intf)->flowOut()->bookmark().position<StaticKey>();
  ASSERT_TRUE(intf->staticNatHas(bookmark));
  intf->staticNatDel(bookmark);
  // One rule went out before the stop and one is left to follow, so two entries lie between the
  // markers. The removal waits until the commit.
  EXPECT_EQ(rest(), "258:begin 258 258 258:commit -258 259:begin 259:commit 260:begin 260:commit");
  EXPECT_EQ(copy->staticNatCount(), 2U);
}

TEST_F(InterruptedPass, AnotherCollectionDoesNotTakeItsBookmark) {
  interruptAfter(40);
  intf->twiceNatIs(1);
  carry(*log.sender, *log.receiver);
  auto const adapter = log.adapterOf(intf);
  // Puts 260 in turn by hand while the pass over 258 is half done. The serializer has to answer
  // false and leave the bookmark to 258, or the static rules would lose their place.
  adapter->flowOut()->attrIdIs(260);
  EXPECT_FALSE(adapter->veskHandleTwiceNatSerializeColl());
  EXPECT_TRUE(adapter->flowOut()->bookmark().belongsTo(258));
  log.settle();
  EXPECT_EQ(std::pair(copy->staticNatCount(), copy->twiceNatCount()), std::pair(3U, 1U));
}

TEST_F(InterruptedPass, IsAbortedWhenEverythingIsOwedAgain) {
  interruptAfter(40);
  // Everything is owed again, so the half-finished pass is closed with an abort and a new one
  // starts from the first rule.
  log.adapterOf(intf)->doThis();
  EXPECT_TRUE(rest().starts_with("258:begin 258 258:abort 258:begin 258 258 258 258:commit"));
}

TEST(Send, WithoutPassesOnlyACommitAndTheDirtyKeysGoOut) {
  Log log;
  auto const pool = poolConfigFactory("lan", 24);
  pool->poolRangeIs(range(1), true);
  log.copyOf(pool);
  // With passes switched off there is no begin, and range(1), which the peer already has, is not
  // repeated; only range(2), set afterwards, follows the commit.
  log.sender->createFlowOut(log.adapterOf(pool), {}, true, 0);
  pool->poolRangeIs(range(2), true);
  EXPECT_EQ(labels(log.settle()), "6 258:commit 258");
}

TEST(Send, AGatedTransferWaitsAndGoesOnWhenTheGateOpens) {
  Log log;
  auto const pool = poolConfigFactory("lan", 24);
  auto const copy = log.copyOf(pool);
  auto const adapter = log.adapterOf(pool);
  auto const flags = adapter->vesk_bitSet();
  adapter->notificationFlagsIs(flags.with(AdapterFlag::alwaysDefer));
  pool->prefixLenIs(8);
  // Muting holds back what is owed without dropping it: nothing goes out now, and the new prefix
  // length follows once the saved flags are back.
  adapter->notificationFlagsIs(flags.with(AdapterFlag::muted));
  EXPECT_EQ(labels(log.settle()), "");
  adapter->notificationFlagsIs(flags);
  EXPECT_EQ(labels(log.settle()), "259");
}

TEST(Send, ChildrenCanBeAnnouncedOnRequest) {
  Log log;
  auto const config = configFactory("nat");
  auto const pool = config->poolConfigIs("lan", 24);
  config->intfConfigIs("eth");
  log.copyOf(config);
  auto const adapter = log.adapterOf(config);
  adapter->veskInstantiateSerialize();
  EXPECT_EQ(labels(log.settle()), "270+ 271+");

  auto const attach = [&](Ptr<PoolConfig> const& child, Ptr<Vesk::NboAttrLog::Out> const& out) {
    Config::_fwkType()->childAttrLogIs(pool->parentAttr(), child, out);
  };
  attach(pool, log.sender->out());
  EXPECT_EQ(labels(log.settle()), "270+");
  // The orphan has no parent to be attached to. The call after it fails because the pool was never
  // published on the receiver's output.
  EXPECT_EQ(errorOf([&] { attach(poolConfigFactory("orphan", 8), log.sender->out()); }),
            "null ValidPtr");
  EXPECT_EQ(errorOf([&] { attach(pool, log.receiver->out()); }), "null ValidPtr");

  // With the flag set, the notification for lan sends nothing, while the new pool is still
  // attached and followed by its own transfer.
  adapter->flagIs(AdapterFlag::alreadyAnnounced, true);
  config->poolConfigNotify("lan");
  config->poolConfigIs("new", 8);
  EXPECT_EQ(labels(log.settle()), "270+ 6 258:begin 258:commit");
}

TEST(Send, WithdrawingARootReleasesItsWholeTreeAtBothEnds) {
  Log log;
  auto const config = configFactory("nat");
  config->intfConfigIs("eth")->twiceNatIs(1);
  ConfigDiary diary(log.copyOf(config));
  // The diary must not keep the copy alive, so that its null notifier below shows that the copy is
  // gone.
  diary.isWeakReferenceIs(true);
  log.sender->withdraw(config);
  // The change comes after the withdrawal and must not be sent; -136 stays the only record.
  config->connLimitIs(1);
  EXPECT_EQ(labels(log.settle()), "-136");
  EXPECT_EQ(diary.notifier(), nullptr);
  EXPECT_EQ(log.sender->reactorCount() + log.receiver->reactorCount(), 0U);
  EXPECT_EQ(config->intfConfig("eth")->observers().count(), 0U);
}

TEST(Send, AChildCannotBeWithdrawnButOnceRemovedCanBePublished) {
  Log log;
  auto const config = configFactory("nat");
  auto const pool = config->poolConfigIs("lan", 24);
  auto const copy = log.copyOf(config);
  // A child travels with its parent, so withdrawing it has no effect and the next change still
  // reaches the copy.
  log.sender->withdraw(pool);
  pool->prefixLenIs(16);
  log.settle();
  EXPECT_EQ(copy->poolConfig("lan")->prefixLen(), 16U);

  // Once removed from its parent, the pool is an ordinary root and gets a copy of its own.
  auto const alone = log.copyOf(config->poolConfigDel("lan"));
  ASSERT_TRUE(alone);
  pool->prefixLenIs(8);
  log.settle();
  EXPECT_EQ(alone->prefixLen(), 8U);
}

TEST(Send, ASwitchedOffAdapterStillGoesWithItsEntity) {
  Log log;
  auto pool = poolConfigFactory("lan", 24);
  log.copyOf(pool);
  log.adapterOf(pool)->hasNotificationActiveIs(false);
  pool->prefixLenIs(8);
  // Drops the last reference. The change made while the adapter was off is not sent, but the end
  // of the entity still is.
  pool = nullptr;
  EXPECT_EQ(labels(log.settle()), "-136");
}

TEST(Send, ARecordThatIsTooLongClosesTheLogInsteadOfGoingMissing) {
  Log log;
  auto const config = configFactory("nat");
  log.copyOf(config);
  // The name alone is as long as the limit, so the record with its other contents exceeds it. The
  // log closes with nothing left in its buffer, while the interface itself has been created.
  config->intfConfigIs(std::string(Vesk::NboAttrLog::recordSizeLimit, 'x'));
  EXPECT_EQ(log.sender->error(), "a record may not be longer than 16777216 bytes");
  EXPECT_EQ(log.sender->out()->size(), 0U);
  EXPECT_EQ(config->intfConfigCount(), 1U);
}

}  // namespace
}  // namespace Ip::Nat
