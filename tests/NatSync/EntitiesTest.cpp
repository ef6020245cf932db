// The peer-sync types by themselves: where they differ from the pattern and from one another.
#include <cmath>
#include <sstream>

#include "NatSync/SyncTesting.h"

namespace Ip::Nat::Sync {
namespace {

// Three attributes share their names across both types but not their defaults: settings begin with
// "zq", 0 and false, a session with an empty text, 4532 and true. Code that moves values from one
// to the other must not skip a field because it still has its default.
TEST(SyncDefaults, SettingsAndSessionDifferUnderTheSameNames) {
  auto const config = configFactory("config");
  auto const status = statusFactory("status");
  EXPECT_EQ(std::tuple(config->sysname(), config->connPort(), config->shutdown()),
            std::tuple(String8("zq"), 0, false));
  EXPECT_EQ(std::tuple(status->sysname(), status->connPort(), status->shutdown()),
            std::tuple(String8(), 4532, true));
  EXPECT_EQ(config->peerExpiryPeriod(), 3600);
  EXPECT_EQ(status->state(), Status::State::init);
  EXPECT_EQ(status->rootMountState(), MountState::mountUnmounted);
  EXPECT_TRUE(rebootInfoFactory("reboot")->reboot());
  EXPECT_EQ(versionFactory("v")->minVersion(), 1U);
  EXPECT_EQ(versionFactory("v")->maxVersion(), 1U);
}

TEST(SyncDefaults, AConnectionIsLastActiveWhenItIsMade) {
  // The clock is read on both sides of the construction, so the time has only to lie between the
  // readings, however slowly the test runs.
  Vesk::Seconds const before = Vesk::now();
  auto const made = connection(1, 7);
  EXPECT_TRUE(before <= made->lastActivityTime() && made->lastActivityTime() <= Vesk::now());
  EXPECT_TRUE(made->name().empty() && made->connMark() == 7);
  // The counter starts at 0, so this brings it to 2^64 - 1, and 3 more wrap it round to 2. The
  // result is the count after the addition.
  EXPECT_EQ(made->pktCountInc(~0ULL), ~0ULL);
  EXPECT_EQ(made->pktCountInc(3), 2U);
}

TEST(SyncValues, APortRangeHasEqualityOnly) {
  static_assert(std::equality_comparable<PortRange> && !std::totally_ordered<PortRange>);
  // The start lies above the end, and the constructor neither swaps nor refuses the ports: 5000 to
  // 4000 stays different from 4000 to 5000 and survives the way through text and back.
  PortRange const range(5000, 4000);
  EXPECT_NE(range, PortRange(4000, 5000));
  EXPECT_EQ(valueToStrep(range),
            "Value('Ip::Nat::Sync::PortRange', ** {'startPort': 5000, 'endPort': 4000})");
  EXPECT_EQ(Vesk::strepToValue<PortRange>(valueToStrep(range)), range);
  EXPECT_EQ(bytesOf(range), bytesOf(5000U, 4000U));
}

TEST(SyncValues, TheStateStartsAtOneAndHasTwoErrorTexts) {
  // States are numbered 1 to 6 and mount states 0 to 3, so 0 and 4 are the nearest numbers
  // outside. A bad number reports the qualified name, an unknown text the short one, and "Init" is
  // unknown because case counts.
  EXPECT_EQ(Status::StateInstance(6), Status::State::failed);
  EXPECT_EQ(errorOf([] { Status::StateInstance(0); }), "Status::State");
  EXPECT_EQ(errorOf([] { Status::StateInstance("Init"); }), "State");
  EXPECT_EQ(errorOf([] { MountStateInstance(4); }), "MountState");
  // Braces make an enumeration value without the check in StateInstance, so -1 can exist; it
  // prints as type and number, while a known value prints as its bare name.
  EXPECT_EQ((std::ostringstream() << Status::State{-1} << MountState{2}).str(),
            "Status::State(-1)mountMounted");
}

struct SessionObserver : Status::Notifiee {
  using Status::Notifiee::Notifiee;
  void onNatVersion() override { ++versions; }
  void onFsmEstablishedTime() override { ++times; }
  int versions = 0;
  int times = 0;
};

TEST(Session, AVersionOfAnotherNameReplacesTheChildWithOneNotification) {
  auto status = statusFactory("status");
  auto const observer = makePtr<SessionObserver>(status);
  auto const first = status->natVersionIs("a");
  EXPECT_EQ(status->natVersionIs("a"), first);
  auto const second = status->natVersionIs("b");
  // One notification for "a", none for asking for "a" again, and one for "b", although that both
  // drops the old child and makes a new one.
  EXPECT_EQ(observer->versions, 2);
  EXPECT_FALSE(first->parent());
  EXPECT_TRUE(second->parent() == status && second->parentAttrId() == 271);

  // While the observer holds the session strongly, clearing `status` would not release the last
  // reference. Once the session goes, it detaches its child and notifies a third time.
  observer->isWeakReferenceIs(true);
  status = nullptr;
  EXPECT_FALSE(second->parent());
  EXPECT_EQ(observer->versions, 3);
}

TEST(Session, ATimeIsComparedAsAFloatingPointNumber) {
  auto const status = statusFactory("status");
  auto const observer = makePtr<SessionObserver>(status);
  // Negative zero equals the initial zero, so the setter sees no change and the stored sign stays
  // positive. NaN is unequal even to itself, so both calls below count as changes.
  status->fsmEstablishedTimeIs(-0.0);
  EXPECT_FALSE(std::signbit(status->fsmEstablishedTime()));
  status->fsmEstablishedTimeIs(NAN);
  status->fsmEstablishedTimeIs(NAN);
  EXPECT_EQ(observer->times, 2);
}

TEST(AdvertisedInterface, MembersAreSharedAndComparedByIdentity) {
  struct Observer : AdvertisedIntfStatus::Notifiee {
    using AdvertisedIntfStatus::Notifiee::Notifiee;
    void onNatAdvertisedConnection(Keplo::ConnTuple const&) override { heard += 'a'; }
    void onRstConn(Keplo::ConnTuple const&) override { heard += 'r'; }
    std::string heard;
  };
  auto const intf = advertisedIntfStatusFactory(ethernet1);
  auto const observer = makePtr<Observer>(intf);
  auto const first = connection(1);
  auto const twin = connection(1);
  intf->natAdvertisedConnectionIs(first);
  intf->natAdvertisedConnectionIs(first);
  intf->rstConnIs(first);
  U32 const changes = intf->natAdvertisedConnection().changeCount();
  // The twin has the same tuple and so the same key, but it is another object: it takes the entry
  // over and is notified, while the map's change count stays as it was.
  intf->natAdvertisedConnectionIs(twin);
  EXPECT_EQ(intf->natAdvertisedConnection().changeCount(), changes);
  EXPECT_EQ(intf->natAdvertisedConnectionDel(tuple(1)), twin);
  EXPECT_EQ(observer->heard, "araa");

  static_assert(std::is_same_v<decltype(intf->rstConn(tuple(1))), Ptr<AdvertisedConnection const>>);
  EXPECT_EQ(intf->rstConn(tuple(1)), first);
  // Membership sets no parent. After the twin displaced it from the other map, `first` is held by
  // the local variable and by the rstConn entry, which makes two.
  EXPECT_TRUE(!first->parent() && first->references() == 2);
}

TEST(AdvertisedInterface, ANullMemberIsRefused) {
  auto const intf = advertisedIntfStatusFactory(ethernet1);
  EXPECT_EQ(errorOf([&] { intf->rstConnIs(nullptr); }),
            "null _rstConn parameter to mutator for "
            "Ip::Nat::Sync::AdvertisedIntfStatus::rstConn not allowed\"");
  // The message has the same form as above: the attribute's name appears twice and has 23 letters
  // instead of 7, which turns 96 characters into 128.
  EXPECT_EQ(errorOf([&] { intf->natAdvertisedConnectionIs(nullptr); }).size(), 128U);
}

TEST(AdvertisedRoot, RulesAreKeptInTheOrderOfTheirMarks) {
  struct Observer : AdvertisedStatus::Notifiee {
    using AdvertisedStatus::Notifiee::Notifiee;
    void onIntfStatus(Keplo::IntfId) override { heard.push_back(0); }
    void onConnMarkRule(U32 mark) override { heard.push_back(mark); }
    std::vector<U32> heard;
  };
  auto const status = advertisedStatusFactory("advertised");
  for (U32 const mark : {7U, ~0U, 2U}) status->connMarkRuleIs(mark, {});
  auto const observer = makePtr<Observer>(status);
  ConnMarkRule const rule(ConnMarkRuleKey("Ethernet1", "acl"));
  // This replaces the rule under 7 without a notification: the first mark heard is 2, from the
  // deletion below, which goes through the marks as unsigned numbers and so ends with ~0U.
  status->newConnMarkRule(7, rule);
  EXPECT_EQ(status->connMarkRule(7), rule);
  status->connMarkRuleDelAll();
  EXPECT_EQ(status->intfStatusIs(ethernet1), status->intfStatusIs(ethernet1));
  EXPECT_EQ(observer->heard, (std::vector<U32>{2, 7, ~0U, 0}));
}

}  // namespace
}  // namespace Ip::Nat::Sync
