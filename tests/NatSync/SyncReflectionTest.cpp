#include <gtest/gtest.h>

#include "Nat/values/Samples.h"
#include "NatSync/NatSync.h"
#include "Vesk/ReflectionTesting.h"

namespace Ip::Nat::Sync {
namespace {

using namespace Vesk;

Ptr<AdvertisedConnection> someConnection() {
  return advertisedConnectionFactory(sample<ConnTuple>(), {}, NatTarget::source, 1);
}

TEST(SyncReflection, ASingleChildIsMadeReplacedAndRemoved) {
  auto const view = reflect(Sync::statusFactory("sync"));
  Reports reports(view);
  EXPECT_FALSE(view->attribute("natVersion"));
  EXPECT_EQ(refusal<BadIndexAttrException>(view, 271, Op::del, view), "natVersion");
  EXPECT_EQ(refusal<OpNotSupportedException>(view, 271, Op::count), "natVersion");
  EXPECT_EQ(refusal<TypeException>(view, 271, Op::set, {}, listOf()), "name");
  for (char const* name : {"a", "a", "b"}) view->attributeIs("natVersion", listOf(Name(name)));
  EXPECT_FALSE(view->attribute("natVersion")->readOnly());
  EXPECT_EQ(call(view, 271, Op::del)->as<Version>().name(), "b");
  EXPECT_FALSE(call(view, 271, Op::del));
  EXPECT_EQ(reports.take(), "271 271 271 ");
}

TEST(SyncReflection, AReferenceIsSetAndClearedAndAConstTargetIsReadOnly) {
  auto const view = reflect(Sync::statusFactory("sync"));
  auto const target = advertisedStatusFactory("mine");
  for (auto const& [name, isConst] : {std::pair{"advertisedStatus", true},
                                      {"discoveredStatus", false},
                                      {"recoveredStatus", true}}) {
    view->attributeIs(name, reflect(target));
    EXPECT_EQ(view->attribute(name)->as<Ptr<AdvertisedStatus>>(), target);
    EXPECT_EQ(view->attribute(name)->readOnly(), isConst) << name;
  }
  EXPECT_EQ(refusal<TypeException>(view, 280, Op::set, {}, reflect(target)), "AdvertisedStatus");
  view->attributeIs("advertisedStatus", nullptr);
  view->attributeIs("discoveredStatus", target->fwkType()->genericIf("None", false));
  EXPECT_FALSE(view->attribute("advertisedStatus"));
  EXPECT_FALSE(view->attribute("discoveredStatus"));
}

TEST(SyncReflection, AReferenceCollectionSharesItsMembersAndRefusesNull) {
  auto const view = reflect(advertisedIntfStatusFactory(Keplo::IntfId("Ethernet1")));
  auto const connection = someConnection();
  auto const key = reflect(connection->connTuple());
  for (auto const& [id, isConst] : {std::pair{259, false}, {260, true}}) {
    EXPECT_THROW(call(view, id, Op::set), RangeException);
    EXPECT_THROW(call(view, id, Op::set, key, reflect(connection)), BadIndexAttrException);
    EXPECT_EQ(refusal<TypeException>(view, id, Op::get), "connTuple");
    EXPECT_FALSE(call(view, id, Op::set, nullptr, reflect(connection)));
    EXPECT_EQ(call(view, id, Op::get, key)->readOnly(), isConst);
    EXPECT_EQ(view->attributeIterator(id).object()->readOnly(), isConst);
    EXPECT_EQ(call(view, id, Op::del, key)->as<Ptr<AdvertisedConnection>>(), connection);
    EXPECT_FALSE(call(view, id, Op::get, key));
  }
}

TEST(SyncReflection, TheAdvertisedStatussKeyIteratorsAreLowerBounds) {
  auto const status = advertisedStatusFactory("mine");
  auto const view = reflect(status);
  for (U32 const mark : {9U, 3U}) status->connMarkRuleIs(mark, {});
  EXPECT_EQ(keysFrom(view->attributeIteratorKey(260, reflect(4U))), "9 ");

  for (char const* name : {"Ethernet1", "Ethernet2"}) status->intfStatusIs(Keplo::IntfId(name));
  auto const first = view->attributeIterator(259).key();
  call(view, 259, Op::del, first);
  EXPECT_TRUE(view->attributeIteratorKey(259, first));
}

TEST(SyncReflection, OnlyTheStatusTypesReportIsNondestructing) {
  auto const reported = [](Ptr<Entity> const& entity) {
    Reports reports(reflect(entity));
    entity->isNondestructingIs(true);
    entity->isNondestructingIs(false);
    return reports.take();
  };
  EXPECT_EQ(reported(Sync::statusFactory("s")), "6 6 ");
  EXPECT_EQ(reported(advertisedStatusFactory("s")), "6 6 ");
  EXPECT_EQ(reported(advertisedIntfStatusFactory({})), "6 6 ");
  EXPECT_EQ(reported(someConnection()), "");
  EXPECT_EQ(reported(Sync::configFactory("s")), "");
}

}  // namespace
}  // namespace Ip::Nat::Sync
