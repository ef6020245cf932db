/*
 * Checks what an end of a log does with the records it receives: brackets that sweep stale
 * members, changes that cross, malformed bytes, read-only peers and copies, and a new log taking
 * over an old copy. The fixture keeps config at the sender and its copy at the receiver. A test
 * changes either side or puts in records by forge() and mark(); settle() then lets them through. A
 * diary shows what observers heard, and echoes() what the copy's end sent back. Changes made at
 * both ends before settle() cross each other.
 */
#include "Nat/config/ConfigTesting.h"
#include "Vesk/model/AdapterOf.h"

namespace Ip::Nat {
namespace {

using Vesk::EntityId;
using Vesk::Name;
using Vesk::String8;
using Transaction = Vesk::StreamAdapter::AttrTransactionType;

/// A configuration with one pool and two hosts, and its copy.
struct Receive : testing::Test {
  // Static, so tests outside the fixture can build the same start: pool lan with prefix 24, hosts
  // 1 and 2.
  static Ptr<Config> makeConfig() {
    auto config = configFactory("nat");
    config->poolConfigIs("lan", 24);
    for (U32 host : {1, 2}) config->hostConnectionConfigIs(HostConnectionConfig(IpAddr(host)));
    return config;
  }
  // Written under config's id, so the copy takes the record for one sent by its peer.
  void forge(Vesk::AttributeId attribute, Bytes const& payload) {
    log.forge({id, attribute}, payload);
  }
  void mark(Vesk::AttributeId attribute, Transaction type) {
    log.adapterOf(config)->sendTransactionMarker(attribute, type, 0);
  }
  auto copyAdapter() {
    return Vesk::dynamicCast<Config::VeskNboAttrLogSa>(copy->veskNboAttrLogSa(log.receiver->out()));
  }

  // Members are initialised from top to bottom: copyOf needs log and config, and the id is asked
  // for after config has been copied.
  Log log;
  Ptr<Config> const config = makeConfig();
  Ptr<Config> const copy = log.copyOf(config);
  EntityId const id = config->entityId(log.sender->out());
  U64 const freshId = EntityId::assigned(100).value();
};

TEST_F(Receive, ACommitRemovesWhatWasNotSentSinceTheBeginEvenAfterAnAbort) {
  ConfigDiary diary(copy);
  mark(274, Transaction::begin);
  mark(270, Transaction::begin);
  // Host 2 alone is sent again inside the brackets. The abort of 274 removes nothing, yet its
  // begin still counts, so the later commit removes host 1; lan was not sent since the begin of
  // 270 and goes too.
  config->hostConnectionConfigNotify(IpAddr(2));
  mark(274, Transaction::abort);
  log.settle();
  EXPECT_EQ(diary.take(), "");
  mark(274, Transaction::commit);
  mark(270, Transaction::commit);
  log.settle();
  EXPECT_EQ(diary.take(), "host;pool lan;");
  EXPECT_TRUE(copy->hostConnectionConfigHas(IpAddr(2)));
  EXPECT_EQ(log.echoes(), "");
}

// Only a collection or a text keeps a bracket's bookkeeping: on a plain attribute nothing would
// ever end it, and it would hold back that attribute's changes at the end that received it.
TEST_F(Receive, AMarkerOnAPlainAttributeKeepsNothingAndHoldsNothingBack) {
  mark(268, Transaction::begin);
  log.settle();
  EXPECT_FALSE(log.receiver->hasFlowIns());
  copy->connLimitIs(7);
  log.settle();
  EXPECT_EQ(config->connLimit(), 7U);

  // A commit without a begin, and then a complete bracket, must leave just as little behind.
  mark(268, Transaction::commit);
  mark(268, Transaction::begin);
  mark(268, Transaction::commit);
  log.settle();
  EXPECT_FALSE(log.receiver->hasFlowIns());
  copy->connLimitIs(8);
  log.settle();
  EXPECT_EQ(config->connLimit(), 8U);
  config->connLimitIs(9);
  log.settle();
  EXPECT_EQ(copy->connLimit(), 9U);

  // A collection's bracket still has the bookkeeping to itself.
  mark(274, Transaction::begin);
  config->hostConnectionConfigNotify(IpAddr(2));
  mark(274, Transaction::commit);
  log.settle();
  EXPECT_FALSE(copy->hostConnectionConfigHas(IpAddr(1)));
  EXPECT_TRUE(copy->hostConnectionConfigHas(IpAddr(2)));
  EXPECT_FALSE(log.receiver->hasFlowIns());
  EXPECT_EQ(log.receiver->error() + log.sender->error(), "");
}

TEST_F(Receive, SyncModeBracketsEveryCollection) {
  // The value 2 opens a bracket over the collections and 1 closes it. Only lan is sent in between,
  // so one pool stays and both hosts go.
  forge(135, bytesOf(2U));
  config->poolConfigNotify("lan");
  forge(135, bytesOf(1U));
  auto const dir = makePtr<Vesk::Dir>();
  dir->entityIs(copy);
  log.settle();
  EXPECT_EQ(std::pair(copy->poolConfigCount(), copy->hostConnectionConfigCount()),
            std::pair(1U, 0U));
  EXPECT_EQ(dir->entry("nat")->state(), Vesk::Dir::Entry::State::synchronised);
  EXPECT_EQ(log.echoes(), "");
}

TEST_F(Receive, ASweepThatThrowsLeavesNoFlagBehind) {
  struct Fatal : ConfigDiary {
    using ConfigDiary::ConfigDiary;
    // Rethrows the exception being handled, which needs a caller that is inside its catch block.
    // The failure then leaves the sweep and becomes the receiver's error.
    void onNotificationException(Vesk::AttributeId) override { throw; }
  } fatal(copy);
  fatal.react = [] { throw std::runtime_error("observer failed"); };
  auto const adapter = copyAdapter();
  forge(135, bytesOf(2U));
  forge(135, bytesOf(1U));
  log.settle();
  EXPECT_EQ(log.receiver->error(), "observer failed");
  EXPECT_FALSE(adapter->hasFlag(AdapterFlag::changingSyncMode) ||
               adapter->hasFlag(AdapterFlag::applying));
}

TEST_F(Receive, WhatAnObserverChangesMeanwhileGoesBackToThePeer) {
  // This observer runs before the owner's sender has seen the attachment.
  PoolHook const hook(copy->poolConfig("lan"), [&] {
    copy->connLimitIs(7);
    copy->poolConfigIs("local", 8);
  });
  log.adapterOf(config->poolConfig("lan"))->flagIs(AdapterFlag::muted, true);
  // The new prefix fires the hook while the copy is still applying the record, so the hook's
  // changes are made during that step and must still be sent back.
  config->poolConfigIs("lan", 16);
  config->poolConfigNotify("lan");
  log.settle();
  EXPECT_EQ(log.echoes(), "268 270+ 6 258:begin 258:commit");
  EXPECT_EQ(config->connLimit(), 7U);
  // The range belongs to lan and must arrive there, not in local, which was made while lan's
  // record was applied. The hook runs again but finds its values in place.
  config->poolConfig("lan")->poolRangeIs(range(1), true);
  log.settle();
  EXPECT_EQ(copy->poolConfig("lan")->poolRangeCount(), 1U);
  EXPECT_EQ(copy->poolConfig("local")->poolRangeCount(), 0U);
}

TEST_F(Receive, AChildThatAnObserverPutsBackDuringASweepStays) {
  ConfigDiary diary(copy);
  // The sweep removes lan, the diary puts it back with prefix 12, and that addition calls the
  // diary again; asking for 12 a second time changes nothing, which ends the recursion. The new
  // pool then travels back to config.
  diary.react = [&] { copy->poolConfigIs("lan", 12); };
  mark(270, Transaction::begin);
  mark(270, Transaction::commit);
  log.settle();
  EXPECT_EQ(config->poolConfig("lan")->prefixLen(), 12U);
  EXPECT_EQ(log.receiver->error() + log.sender->error(), "");
}

TEST_F(Receive, AChildThatAnObserverPutsBackDuringASyncModesSweepStays) {
  ConfigDiary diary(copy);
  // Runs for the swept hosts as well, since sync mode covers that collection too.
  diary.react = [&] { copy->poolConfigIs("lan", 12); };
  forge(135, bytesOf(2U));
  forge(135, bytesOf(1U));
  log.settle();
  EXPECT_EQ(config->poolConfig("lan")->prefixLen(), 12U);
}

TEST_F(Receive, ASweepEndsAlthoughAChildThatCannotBeSentKeepsComingBack) {
  // The muted copy cannot announce the pool that the diary keeps putting back. The sweep must
  // finish all the same, instead of removing it again and again.
  copyAdapter()->flagIs(AdapterFlag::muted, true);
  ConfigDiary diary(copy);
  diary.react = [&] { copy->poolConfigIs("lan", 12); };
  mark(270, Transaction::begin);
  mark(270, Transaction::commit);
  log.settle();
  EXPECT_EQ(log.receiver->error(), "");
}

TEST_F(Receive, ADrainInsideTheSweepOfTheLastAttributeWaitsInsteadOfSpinning) {
  config->serviceListConfigIs("ftp");
  // The copy needs ftp before the bracket, or the sweep would find nothing to remove.
  log.settle();
  ConfigDiary diary(copy);
  diary.react = [&] {
    copy->serviceListConfigIs("local");
    // Both changes are made in the middle of the sweep. The drain below has to return although the
    // sweep is unfinished, and they reach config afterwards.
    copy->connLimitIs(7);
    log.receiver->drain();  // As an observer does that runs the event loop.
  };
  mark(277, Transaction::begin);
  mark(277, Transaction::commit);
  log.settle();
  EXPECT_EQ(config->connLimit(), 7U);
  EXPECT_TRUE(config->serviceListConfigHas("local"));
}

TEST_F(Receive, AChildMadeAtBothEndsAtOnceKeepsStreamingBothWays) {
  auto const here = config->serviceListConfigIs("ftp");
  // Neither end has heard of the other's ftp yet, so the one list comes to have two ids. Changes
  // in either direction must still find it.
  auto const there = copy->serviceListConfigIs("ftp");
  log.settle();
  config->serviceListConfigNotify("ftp");  // Announces it under the other of its two ids.
  log.settle();
  here->serviceFtpIs(true);
  log.settle();
  EXPECT_TRUE(there->serviceFtp());
  there->serviceFtpIs(false);
  log.settle();
  EXPECT_FALSE(here->serviceFtp());
}

TEST_F(Receive, AChildOfThePeersThatIsReplacedDuringAStallIsNotTakenForItsSuccessor) {
  copyAdapter()->flagIs(AdapterFlag::alwaysDefer, true);
  auto removed = copy->poolConfigDel("lan");
  auto const successor = copy->poolConfigIs("lan", 8);
  log.settle();
  // The removed pool is still alive and shares its name with the successor. Its range must not end
  // up in config's lan, while the successor's change from 8 to 16 must.
  removed->poolRangeIs(range(1), true);
  removed = nullptr;
  successor->prefixLenIs(16);
  log.settle();
  EXPECT_EQ(config->poolConfig("lan")->poolRangeCount(), 0U);
  EXPECT_EQ(config->poolConfig("lan")->prefixLen(), 16U);
}

TEST_F(Receive, RecordsThatCrossTheRemovalOfTheirEntityAreSkipped) {
  auto const intf = config->intfConfigIs("eth");
  log.settle();
  copy->intfConfigDel("eth");
  // Made before the copy's removal of eth has arrived, so the rule's records meet an interface
  // that is gone. Neither end treats that as an error, and the removal wins.
  intf->twiceNatIs(1)->protocolIs(6);
  log.settle();
  EXPECT_EQ(log.receiver->error() + log.sender->error(), "");
  EXPECT_FALSE(config->intfConfigHas("eth"));
  // The configuration and lan remain; the reactors of eth and its rule have gone.
  EXPECT_EQ(log.sender->reactorCount(), 2U);
}

TEST_F(Receive, AGivenInputIsAnsweredAndNotApplied) {
  auto const answer = [&](auto const& adapter, Vesk::AttributeId attribute, Bytes const& payload) {
    adapter->handleAttrDeserialization(attribute, {}, payload.size(),
                                       makePtr<Vesk::NboAttrLog::In>(payload));
    return labels(log.settle());
  };
  auto const adapter = log.adapterOf(config);
  // The replies state what config holds: its own connLimit, host 1 that was to be removed, and the
  // absence of the interface.
  EXPECT_EQ(answer(adapter, 268, bytesOf(9U)), "268");
  EXPECT_EQ(answer(adapter, -274, bytesOf(IpAddr(1))), "274");
  EXPECT_EQ(answer(adapter, 271, bytesOf(Name("absent"))), "-271");
  EXPECT_EQ(answer(log.adapterOf(config->poolConfig("lan")), 259, bytesOf(9U)), "");
  EXPECT_EQ(std::pair(config->connLimit(), config->hostConnectionConfigCount()), std::pair(0U, 2U));
}

TEST_F(Receive, ApplyingTwiceAtOnceIsRefused) {
  // Puts the adapter in the state of applying a record. The stream passed below is null, so the
  // refusal has to come before anything is read.
  Vesk::ScopedFlag const applying(*copyAdapter(), AdapterFlag::applying);
  EXPECT_EQ(errorOf<Vesk::InternalException>(
                [&] { copyAdapter()->handleAttrDeserialization(268, {}, 0, nullptr); }),
            "entity reactor is already active");
}

TEST_F(Receive, AWrappedRecordIsUnwrappedAndItsUnknownParametersAreSkipped) {
  // Ids end at 16; a dropped word; name and prefix length end at 29; one byte is unknown.
  forge(144, bytesOf(U16{16}, U16{30}, 999, 270, 271, 0U, Name("w"), 20U, U8{0xEE}, freshId));
  // Four bytes of positions and one id end at 8. The negative id takes lan away.
  forge(-144, bytesOf(U16{8}, U16{0}, -270, Name("lan")));
  // Reaches the new pool only if its id was read from position 30, behind the unknown byte.
  log.forge({EntityId(freshId), 259}, bytesOf(21U));
  log.settle();
  EXPECT_EQ(log.receiver->error(), "");
  EXPECT_FALSE(copy->poolConfigHas("lan"));
  EXPECT_EQ(copy->poolConfig("w")->prefixLen(), 21U);
}

TEST(ReceiveNonsense, ClosesTheLogAndChangesNothing) {
  // In the error texts an assigned number n shows as 4n + 3: root as 7, pool as 11, and 50 as 203.
  EntityId const root = EntityId::assigned(1), pool = EntityId::assigned(2);
  U64 const fresh = EntityId::assigned(100).value();
  auto const section = [](U8 number, String8 const& text) {
    return bytesOf(number, text.size() + 4, text);
  };
  // Positions in the texts count from the start of the record, 16 bytes ahead of the payload: 999
  // becomes 1015, and 25 bytes of payload make a record of 41. In the last wrapped case the ids,
  // one word and the name end at 8 + 4 + 5 = 17, which is byte 33 and already past the stated
  // position 4, byte 20.
  struct {
    MsgHeader header;
    Bytes payload;
    char const* error;
  } const cases[] = {
      {{root, 268}, bytesOf(U16{1}), "record ends early: 4 bytes wanted, 2 left"},
      {{root, 271}, bytesOf(~0U), "record ends early: a string of 4294967295 bytes, 0 left"},
      {{root, 271}, bytesOf(Name("no id")), "record ends early: 8 bytes wanted, 0 left"},
      {{root, 258}, bytesOf(1.0), "/nat takes no record 258"},
      {{root, -268}, {}, "/nat takes no record -268"},
      {{root, INT32_MIN}, {}, "/nat takes no record -2147483648"},
      {{root, 135}, bytesOf(9U), "SyncMode"},
      {{root, 268, 0, 8},
       bytesOf(1U),
       "malformed header (268, 0, 8, 0, 0) before 4 bytes of payload"},
      {{root, 274, 1, 0, MsgHeader::marker}, bytesOf(U8{3}, 0U), "unknown marker 3"},
      {{EntityId::assigned(50), 268}, bytesOf(1U), "unknown entity id (203, 0)"},
      {{root, 271}, bytesOf(Name("x"), U64{4}), "unknown entity id (6, 0)"},
      {{root, 271}, bytesOf(Name("x"), root.value()), "entity id (7, 0) is in use"},
      {{root, 271}, bytesOf(Name("x"), pool.value()), "entity id (11, 0) is in use"},
      {{pool, 144}, bytesOf(U16{8}, U16{0}, 258, 0U), "/nat/poolConfig/lan takes no record 144"},
      {{root, 144},
       bytesOf(U16{999}, U16{0}, 271, 0U, Name("x"), fresh),
       "position 1015 lies outside a record of 41 bytes"},
      {{root, 144},
       bytesOf(U16{8}, U16{999}, 271, 0U, Name("x"), fresh),
       "position 1015 lies outside a record of 41 bytes"},
      {{root, 144},
       bytesOf(U16{8}, U16{4}, 271, 0U, Name("x"), fresh),
       "a wrapped record points back from byte 33 to byte 20"},
      {{EntityId::channel(), 136},
       section(1, "No::Such"),
       "a root record names the unknown type No::Such"},
      {{EntityId::channel(), 136},
       section(3, "nat"),
       "a root record has section 3 in place of section 1"},
      {{EntityId::channel(), 7}, {}, "unknown record 7"},
  };
  for (auto const& bad : cases) {
    Log log;
    auto const config = Receive::makeConfig();
    ConfigDiary diary(log.copyOf(config));
    String8 reported;
    log.receiver->onClosedIs([&](String8 const& error) { reported = error; });
    log.forge(bad.header, bad.payload);
    // A valid change behind the bad record: the diary stays empty, so nothing after the failure is
    // applied either.
    config->connLimitIs(1);
    carry(*log.sender, *log.receiver);
    EXPECT_EQ(reported.view(), bad.error);
    EXPECT_EQ(diary.take(), "") << bad.error;
    EXPECT_EQ(log.receiver->reactorCount(), 0U);
  }
}

TEST(ReceiveNonsense, ALengthIsNotBelieved) {
  // Two lengths fall short of the 16 bytes that precede a payload, and one is the largest that 32
  // bits allow. The length alone is enough for the refusal.
  for (U32 length : {0U, 15U, ~0U}) {
    Log log;
    log.receiver->receive(bytesOf(length));
    EXPECT_EQ(log.receiver->error(), Vesk::format("a record cannot be %u bytes long", length));
  }
}

TEST(ReadOnly, APeerCanChangeNothingByRecordMarkerOrRoot) {
  auto const other = configFactory("nat");
  using Attempt = std::function<void(Log&, Config::VeskNboAttrLogSa&, Config&)>;
  auto const forged = [](int attribute, Bytes const& payload) -> Attempt {
    // Captures the payload by value, as the attempt runs after forged() has returned and its
    // argument has gone.
    return [=](Log& log, auto& adapter, Config&) {
      Vesk::NboAttrLog::writeRecord(*log.receiver->out(), {adapter.entityId(), attribute}, [&] {
        for (U8 byte : payload) log.receiver->out()->put(byte);
      });
    };
  };
  Attempt const attempts[] = {
      [](Log&, auto&, Config& copy) { copy.connLimitIs(1); },
      [](Log&, auto&, Config& copy) { copy.poolConfig("lan")->prefixLenIs(1); },
      [](Log&, auto& adapter, Config&) {
        adapter.sendTransactionMarker(274, Transaction::begin, 0);
      },
      forged(135, bytesOf(2U)),
      forged(-144, bytesOf(U16{8}, U16{0}, -270, Name("lan"))),
      [&](Log& log, auto&, Config&) { log.receiver->publish(other); },
  };
  for (Attempt const& attempt : attempts) {
    Log log;
    log.sender->peerIsReadOnlyIs(true);
    auto const config = Receive::makeConfig();
    auto const copy = log.copyOf(config);
    ConfigDiary diary(config);
    // Held in a variable, since the reference handed to the attempt must stay valid until it
    // returns.
    auto const adapter = copy->veskNboAttrLogSa(log.receiver->out());
    attempt(log, dynamic_cast<Config::VeskNboAttrLogSa&>(*adapter), *copy);
    log.settle();
    auto const error = log.sender->error().view();
    EXPECT_TRUE(error.starts_with("write-update from readonly proxy: /nat") &&
                error.ends_with(" peerName: receiver"))
        << error;
    EXPECT_EQ(diary.take(), "");
    EXPECT_EQ(config->poolConfig("lan")->prefixLen(), 24U);
  }
}

TEST(ReadOnly, AChangeOfAReadOnlyCopyIsReportedAndNotSent) {
  Log log;
  log.receiver->copiesAreReadOnlyIs(true);
  auto const config = Receive::makeConfig();
  auto const copy = log.copyOf(config);
  testing::internal::CaptureStderr();
  copy->poolConfig("lan")->prefixLenIs(1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "cannot change prefixLen of the read-only copy /nat/poolConfig/lan"),
            std::string::npos);
  // The other direction stays open: config's change still reaches the copy.
  config->connLimitIs(5);
  log.settle();
  EXPECT_EQ(log.echoes(), "");
  EXPECT_EQ(copy->connLimit(), 5U);
}

TEST(Resynchronise, OnlyTheDifferencesReachTheCopysObservers) {
  auto const config = Receive::makeConfig();
  config->intfConfigIs("gone");
  // The temporary log ends with this statement, so the copy misses the three changes made next and
  // still holds gone, host 1 and connLimit 0.
  auto const copy = Log().copyOf(config);
  auto const pool = copy->poolConfig("lan");
  config->intfConfigDel("gone");
  config->hostConnectionConfigDel(IpAddr(1));
  config->connLimitIs(3);

  ConfigDiary diary(copy);
  Log log;
  int synchronised = 0;
  log.receiver->onSynchronisedIs([&](auto const& root) { synchronised += root == copy; });
  // A root that the peer does not publish, which must not be mistaken for the copy.
  log.receiver->resynchronise(configFactory("another"));
  log.receiver->resynchronise(copy);
  EXPECT_EQ(log.copyOf(config), copy);
  // What is equal at both ends, lan and host 2, is not reported.
  EXPECT_EQ(diary.take(), "connLimit;intf gone;host;");
  EXPECT_EQ(copy->poolConfig("lan"), pool);
  EXPECT_EQ(synchronised, 1);
}

TEST_F(Receive, AnObserverMayCloseAndDropTheLogInTheMiddleOfASweep) {
  config->poolConfigIs("second", 8);
  config->poolConfigIs("kept", 8);
  log.settle();
  ConfigDiary diary(copy);
  // Taken now, because react puts another Demuxer into log.receiver before carry() has finished.
  Demuxer& receiver = *log.receiver;
  diary.react = [&] { std::exchange(log.receiver, makePtr<Demuxer>())->close(); };
  mark(270, Transaction::begin);
  // This pool is sent within the bracket, so the sweep concerns lan and second, and the log is
  // closed at the first of them.
  config->poolConfigNotify("kept");
  mark(270, Transaction::commit);
  carry(*log.sender, receiver);
  EXPECT_TRUE(copy->poolConfigHas("kept"));
}

}  // namespace
}  // namespace Ip::Nat
