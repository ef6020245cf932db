/*
 * Checks a configuration within one process: its defaults, which calls notify, how children hang
 * on their parent, and in what order and for how long observers are served. ConfigDiary turns
 * callbacks into text and PoolHook runs a function, so a test makes a change and compares what was
 * heard. As take() empties the diary, each comparison covers what happened since the previous one.
 * The last test finds entities by path through a Dir.
 */
#include <cmath>

#include "Nat/config/ConfigTesting.h"

namespace Ip::Nat {
namespace {

TEST(Config, StartsWithItsDefaults) {
  auto const config = configFactory("nat");
  EXPECT_EQ(std::tuple(config->udpTimeout(), config->tcpTimeout(), config->finWaitTimeout(),
                       config->synTimeout()),
            std::tuple(300.0, 86400.0, 60.0, 60.0));
  EXPECT_EQ(
      std::tuple(config->connLimit(), config->connLimitLowMarkPerc(), config->counterEnabled(),
                 config->allHostsConnLimit(), config->allHostsLowMarkPerc()),
      std::tuple(0U, 90U, false, 0U, 90U));
  EXPECT_EQ(config->parentAttrId(), 136);
  EXPECT_EQ(config->attributeString(260), "finrstTimeoutDefault");
  EXPECT_EQ(config->attributeString(278), "unknown");
}

TEST(Config, NotifiesOnlyWhatChanges) {
  auto const config = configFactory("nat");
  ConfigDiary diary(config);
  HostConnectionConfig host(IpAddr(1));
  // The comma runs the change first and then empties the diary into the result.
  auto const heard = [&](auto const& change) { return change(), diary.take(); };

  EXPECT_EQ(heard([&] { config->udpTimeoutIs(300.0); }), "");
  // NaN is unequal to itself, so storing it again counts as a change, unlike the repeated 300.0
  // above.
  EXPECT_EQ(heard([&] { config->udpTimeoutIs(NAN), config->udpTimeoutIs(NAN); }),
            "udpTimeout;udpTimeout;");
  EXPECT_EQ(
      heard([&] { config->hostConnectionConfigIs(host), config->hostConnectionConfigIs(host); }),
      "host;");
  host.connLimitIs(5);
  EXPECT_EQ(heard([&] { config->hostConnectionConfigIs(host); }), "host;");
  // Removing what is absent returns a default value or null and notifies nobody.
  EXPECT_EQ(config->hostConnectionConfigDel(IpAddr(2)), HostConnectionConfig());
  EXPECT_EQ(config->poolConfigDel("absent"), nullptr);
  EXPECT_EQ(diary.take(), "");
  EXPECT_EQ(config->hostConnectionConfigDel(IpAddr(1)), host);
  EXPECT_EQ(diary.take(), "host;");
  EXPECT_EQ(heard([&] { config->isNondestructingIs(true), config->isNondestructingIs(true); }),
            "isNondestructing;");
  config->isNondestructingIs(false);
}

TEST(Config, AskingAgainForAChildSetsItsParameterAndTellsOnlyTheChildsObservers) {
  auto const config = configFactory("nat");
  auto const pool = config->poolConfigIs("lan", 24);
  ConfigDiary diary(config);
  int poolChanges = 0;
  PoolHook const hook(pool, [&] { ++poolChanges; });
  // The pool exists, so this changes its prefix from 24 to 16 and returns the same object; the
  // repeat finds 16 and changes nothing. The configuration's set of pools stays as it was, hence
  // the empty diary.
  EXPECT_EQ(config->poolConfigIs("lan", 16), pool);
  EXPECT_EQ(config->poolConfigIs("lan", 16), pool);
  EXPECT_EQ(pool->prefixLen(), 16U);
  EXPECT_EQ(poolChanges, 1);
  EXPECT_EQ(diary.take(), "");
}

TEST(Config, ChildrenKnowTheirPlaceUntilTheyAreRemoved) {
  auto const config = configFactory("nat");
  auto const intf = config->intfConfigIs("Ethernet1/1");
  auto const rule = intf->twiceNatIs(3);
  // A rule is keyed by number, so its name is empty and its group is 3. The interface's name
  // contains a slash itself, which the full name keeps.
  EXPECT_EQ(std::tuple(rule->name(), rule->group(), rule->parentAttrId()), std::tuple("", 3, 260));
  EXPECT_EQ(rule->fullName(), "/nat/intfConfig/Ethernet1/1/twiceNat/3");
  EXPECT_EQ(intf->twiceNatDel(3), rule);
  EXPECT_EQ(rule->parent(), nullptr);
}

TEST(Config, RemovalThroughAStaleIteratorCountsAsAbsent) {
  auto const pool = poolConfigFactory("lan", 24);
  pool->poolRangeIs(range(1), true);
  auto const stale = pool->poolRangeIterator();
  EXPECT_TRUE(pool->poolRangeDel(stale));
  pool->poolRangeIs(range(1), true);
  int changes = 0;
  PoolHook const hook(pool, [&] { ++changes; });
  // An equal range is back, but stale belongs to the entry removed before and must not take out
  // the new one.
  EXPECT_FALSE(pool->poolRangeDel(stale));
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(pool->poolRangeCount(), 1U);
}

TEST(Config, RemovingAllTellsOfEachMemberAfterItHasGone) {
  auto const pool = poolConfigFactory("lan", 24);
  for (U32 number : {1, 2, 3}) pool->poolRangeIs(range(number), false);
  std::vector<U32> left;
  PoolHook const hook(pool, [&] { left.push_back(pool->poolRangeCount()); });
  pool->poolRangeDelAll();
  // Each hook runs after its member has gone and before the next one goes, so three members leave
  // 2, 1 and 0.
  EXPECT_EQ(left, (std::vector<U32>{2, 1, 0}));
}

TEST(Observers, AdaptersComeFirstAndTheOthersInTheirOrder) {
  auto const config = configFactory("nat");
  ConfigDiary a(config), b(config);
  Log first, second;
  first.copyOf(config);
  second.copyOf(config);
  std::vector<Vesk::PtrInterface const*> order;
  for (auto* at = config->observers().head(); at; at = Vesk::Entity::ObserverList::next(at)) {
    order.push_back(at->veskRawReactor());
  }
  // The logs were attached after both diaries yet stand before them, the later log in front; the
  // diaries keep the order of their registration.
  EXPECT_EQ(order, (std::vector<Vesk::PtrInterface const*>{
                       config->veskNboAttrLogSa(second.sender->out()).ptr(),
                       config->veskNboAttrLogSa(first.sender->out()).ptr(), &a, &b}));
}

TEST(Observers, OneThatThrowsDoesNotSilenceTheNext) {
  auto const config = configFactory("nat");
  ConfigDiary thrower(config), next(config);
  // An int does not derive from std::exception, so catching that type alone would let it escape.
  thrower.react = [] { throw 1; };
  config->connLimitIs(5);
  EXPECT_EQ(thrower.take(), "connLimit;failed 268;");
  EXPECT_EQ(next.take(), "connLimit;");
}

TEST(Observers, ANotificationGoesToThoseWhoWereThereAndAreStillHeld) {
  auto const config = configFactory("nat");
  ConfigDiary first(config), unregistered(config), late;
  auto released = makePtr<ConfigDiary>(config);
  released->react = [] { ADD_FAILURE() << "called after its release"; };
  // All three steps happen while connLimit is being reported. The diary called unregistered still
  // hears this change, because it was listed at the start and is still held; released has been
  // destroyed and is skipped; late joins for the next change.
  first.react = [&] {
    unregistered.isRegisteredNotifieeIs(false);
    released = nullptr;
    config->veskNotifieeAdapterIs(&late);
  };
  config->connLimitIs(1);
  EXPECT_EQ(unregistered.take() + "|" + late.take(), "connLimit;|");
  config->connLimitIs(2);
  EXPECT_EQ(unregistered.take() + "|" + late.take(), "|connLimit;");
}

TEST(Observers, SwitchingOffAndMovingKeepTheRegistration) {
  auto const one = configFactory("one"), other = configFactory("other");
  ConfigDiary diary(one);
  diary.hasNotificationActiveIs(false);
  one->connLimitIs(1);
  diary.hasNotificationActiveIs(true);
  one->udpTimeoutIs(1);
  diary.notifierIs(other);
  one->connLimitIs(2);
  other->poolConfigIs("p", 8);
  EXPECT_EQ(diary.name(), "other");
  // A pool is not a Config, so the diary ends up with no notifier and hears nothing of the change
  // that follows.
  diary.notifierIs(poolConfigFactory("no configuration", 8));
  other->connLimitIs(3);
  EXPECT_EQ(diary.take(), "udpTimeout;pool p;");
  EXPECT_EQ(diary.notifier(), nullptr);
}

TEST(Observers, AWeakOneHearsItsEntityEndAndIsLeftWithoutIt) {
  auto config = configFactory("nat");
  config->serviceListConfigIs("s");
  config->intfConfigIs("i");
  auto const pool = config->poolConfigIs("p", 8);
  config->hostConnectionConfigIs(HostConnectionConfig(IpAddr(1)));
  ConfigDiary listening(config), unregistered(config);
  listening.isWeakReferenceIs(true);
  unregistered.isWeakReferenceIs(true);
  unregistered.isRegisteredNotifieeIs(false);
  // Both diaries are weak, so this ends the configuration. The listening one hears zero first and
  // then its children leaving; the host, a plain value, is not mentioned.
  config = nullptr;
  EXPECT_EQ(listening.take(), "zero;pool p;intf i;list s;");
  EXPECT_EQ(pool->parent(), nullptr);
  EXPECT_EQ(listening.notifier(), nullptr);
  EXPECT_EQ(unregistered.notifier(), nullptr);
  unregistered.isRegisteredNotifieeIs(true);
}

TEST(Observers, OneMayLetGoOfTheEntityInTheMiddleOfARemoveAll) {
  auto config = configFactory("nat");
  for (char const* name : {"a", "b"}) config->intfConfigIs(name);
  ConfigDiary diary(config);
  // A weak diary does not hold the entity, so clearing config inside the callback ends it while
  // intfConfigDelAll() is still running.
  diary.isWeakReferenceIs(true);
  diary.react = [&] { config = nullptr; };
  config->intfConfigDelAll();
  EXPECT_TRUE(diary.take().ends_with(";zero;"));
}

TEST(Dir, MakesARootByTypeNameAndFindsWhatIsBelowIt) {
  auto const top = makePtr<Vesk::Dir>();
  auto const config = Vesk::dynamicCast<Config>(top->entityIs("Ip::Nat::Config", "nat"));
  ASSERT_TRUE(config);
  EXPECT_EQ(top->entityIs("Ip::Nat::Config", "nat"), config);
  config->intfConfigIs("Ethernet1");
  auto const rule = config->intfConfigIs("Ethernet1/1")->twiceNatIs(3);
  EXPECT_EQ(top->find("/nat/intfConfig/Ethernet1/1/twiceNat/3"), rule);
  // Two names begin with Ethernet, but no child has it as its whole name.
  EXPECT_EQ(top->find("/nat/intfConfig/Ethernet"), nullptr);

  EXPECT_THROW(top->entityIs(configFactory("nat")), Vesk::NameInUseException);
  EXPECT_THROW(top->entityIs("Ip::Nat::IntfConfig", "x"), Vesk::Exception);
  EXPECT_THROW(top->entityIs("No::Such", "x"), Vesk::RangeException);
  EXPECT_THROW(top->entityIs(top), Vesk::RangeException);
  EXPECT_EQ(top->entityDel("nat"), config);
  EXPECT_EQ(config->parent(), nullptr);
}

}  // namespace
}  // namespace Ip::Nat
