/*
 * Drives the peer-synchronisation entities through their reflection adapters and checks results,
 * refusals and reports against the typed side. Each test builds a fresh entity, wraps it with
 * reflect and reads or changes attributes by name or by number. An operation that should succeed
 * goes through call, while refusal yields the text carried by the exception that should be raised.
 * Reports collects the attribute numbers that the entity announces. The last test leaves the
 * entities aside and looks up enumeration literals through the adapters of their types.
 */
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
  // A single child has no key, so a del that is given an argument is refused, and so is count.
  // Both refusals carry the attribute's name, whereas the set with an empty list names the missing
  // argument.
  EXPECT_EQ(refusal<BadIndexAttrException>(view, 271, Op::del, view), "natVersion");
  EXPECT_EQ(refusal<OpNotSupportedException>(view, 271, Op::count), "natVersion");
  EXPECT_EQ(refusal<TypeException>(view, 271, Op::set, {}, listOf()), "name");
  // Five calls, three sets and two dels, leave three reports: making "a", replacing it by "b" and
  // deleting "b". The repeated "a" and the del of an absent child add none.
  for (char const* name : {"a", "a", "b"}) view->attributeIs("natVersion", listOf(Name(name)));
  EXPECT_FALSE(view->attribute("natVersion")->readOnly());
  EXPECT_EQ(call(view, 271, Op::del)->as<Version>().name(), "b");
  EXPECT_FALSE(call(view, 271, Op::del));
  EXPECT_EQ(reports.take(), "271 271 271 ");
}

TEST(SyncReflection, AReferenceIsSetAndClearedAndAConstTargetIsReadOnly) {
  auto const view = reflect(Sync::statusFactory("sync"));
  auto const target = advertisedStatusFactory("mine");
  // The same mutable target goes through every row, so whether it comes back read-only depends on
  // the attribute alone. Only the first row spells out its type, from which the list takes its
  // element type.
  for (auto const& [name, isConst] : {std::pair{"advertisedStatus", true},
                                      {"discoveredStatus", false},
                                      {"recoveredStatus", true}}) {
    view->attributeIs(name, reflect(target));
    EXPECT_EQ(view->attribute(name)->as<Ptr<AdvertisedStatus>>(), target);
    EXPECT_EQ(view->attribute(name)->readOnly(), isConst) << name;
  }
  EXPECT_EQ(refusal<TypeException>(view, 280, Op::set, {}, reflect(target)), "AdvertisedStatus");
  // A reference can be cleared by a null adapter or by the adapter that its type makes for the
  // name "None". Either way the attribute then reads as absent.
  view->attributeIs("advertisedStatus", nullptr);
  view->attributeIs("discoveredStatus", target->fwkType()->genericIf("None", false));
  EXPECT_FALSE(view->attribute("advertisedStatus"));
  EXPECT_FALSE(view->attribute("discoveredStatus"));
}

TEST(SyncReflection, AReferenceCollectionSharesItsMembersAndRefusesNull) {
  auto const view = reflect(advertisedIntfStatusFactory(Keplo::IntfId("Ethernet1")));
  auto const connection = someConnection();
  auto const key = reflect(connection->connTuple());
  // Both collections take the same steps with the same connection. The flag says whether a member
  // must come back read-only, from a get as well as from an iterator.
  for (auto const& [id, isConst] : {std::pair{259, false}, {260, true}}) {
    EXPECT_THROW(call(view, id, Op::set), RangeException);
    EXPECT_THROW(call(view, id, Op::set, key, reflect(connection)), BadIndexAttrException);
    EXPECT_EQ(refusal<TypeException>(view, id, Op::get), "connTuple");
    // The key is left null because the member supplies it: the next get finds the connection under
    // its own connTuple. Passing even that matching key explicitly is refused above.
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
  // The marks go in as 9 and then 3. Starting from 4, which is not a key, must skip 3 and give 9.
  for (U32 const mark : {9U, 3U}) status->connMarkRuleIs(mark, {});
  EXPECT_EQ(keysFrom(view->attributeIteratorKey(260, reflect(4U))), "9 ");

  for (char const* name : {"Ethernet1", "Ethernet2"}) status->intfStatusIs(Keplo::IntfId(name));
  // Deleting the first key leaves the other interface after it, so an iterator started from the
  // deleted key still has somewhere to land.
  auto const first = view->attributeIterator(259).key();
  call(view, 259, Op::del, first);
  EXPECT_TRUE(view->attributeIteratorKey(259, first));
}

TEST(SyncReflection, OnlyTheStatusTypesReportIsNondestructing) {
  // Switches the flag on and off again, so a type that reports it is heard twice and one that does
  // not leaves an empty text.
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

// The registry knows each literal by its number, and an enumeration's adapter hands it every name
// but "value", which is 1 even where a literal has that number too.
TEST(SyncReflection, EveryEnumerationsAdapterFindsItsLiteralsByName) {
  struct Row {
    VeskType* type;
    char const* name;
    AttributeId id;
  };
  // Numbers start at 0 in five of these enumerations but at 1 in Status::State, so a new row needs
  // its literal's own number and not its position.
  Row const rows[] = {
      {_fwkType_NatTarget(), "source", 0},
      {_fwkType_NatTarget(), "destination", 1},
      {_fwkType_NatType(), "staticNat", 0},
      {_fwkType_NatType(), "dynamicNat", 1},
      {_fwkType_NatConntrackQuery(), "conntrackQueryCreate", 0},
      {_fwkType_NatConntrackQuery(), "conntrackQueryUpdate", 1},
      {_fwkType_NatConntrackQuery(), "conntrackQueryDelete", 2},
      {_fwkType_NatConntrackQuery(), "conntrackQueryDump", 3},
      {_fwkType_NatConntrackEvent(), "conntrackEventNone", 0},
      {_fwkType_NatConntrackEvent(), "conntrackEventNew", 1},
      {_fwkType_NatConntrackEvent(), "conntrackEventUpdate", 2},
      {_fwkType_NatConntrackEvent(), "conntrackEventDelete", 3},
      {_fwkType_MountState(), "mountUnmounted", 0},
      {_fwkType_MountState(), "mountMounting", 1},
      {_fwkType_MountState(), "mountMounted", 2},
      {_fwkType_MountState(), "mountFailed", 3},
      {Status::_fwkType_State(), "init", 1},
      {Status::_fwkType_State(), "connecting", 2},
      {Status::_fwkType_State(), "connected", 3},
      {Status::_fwkType_State(), "disconnecting", 4},
      {Status::_fwkType_State(), "disconnected", 5},
      {Status::_fwkType_State(), "failed", 6},
  };
  for (Row const& row : rows) {
    Ptr<GenericIf> const adapter = row.type->genericIf(nullptr, true);
    EXPECT_EQ(adapter->attributeId(row.name), row.id) << row.name;
    // The qualified name runs GenericIf's own lookup even where the adapter overrides it, so that
    // both lookups must agree.
    EXPECT_EQ(adapter->GenericIf::attributeId(row.name), row.id) << row.name;
    EXPECT_EQ(adapter->attributeId("value"), 1) << row.name;
  }

  // A literal of another enumeration, or spelt otherwise, is unknown.
  auto const unknown = [](VeskType* type, char const* name) -> std::string {
    // Joins the exception's subject and message so that one comparison checks both. A lookup that
    // succeeds gives the fixed text at the end and fails the comparison.
    try {
      type->genericIf(nullptr, false)->attributeId(name);
    } catch (UnknownAttrException const& error) {
      return error.subject().stdString() + "|" + error.what();
    }
    return "(nothing thrown)";
  };
  EXPECT_EQ(unknown(_fwkType_NatTarget(), "connected"), "connected|unknown attribute: connected");
  EXPECT_EQ(unknown(_fwkType_NatConntrackEvent(), "conntrackQueryDump"),
            "conntrackQueryDump|unknown attribute: conntrackQueryDump");
  EXPECT_EQ(unknown(_fwkType_MountState(), "MountMounted"),
            "MountMounted|unknown attribute: MountMounted");
  EXPECT_EQ(unknown(Status::_fwkType_State(), "connected "),
            "connected |unknown attribute: connected ");
  // Case matters for the extra name too: "value" was found in the loop above, "Value" is not.
  EXPECT_EQ(unknown(Status::_fwkType_State(), "Value"), "Value|unknown attribute: Value");
}

}  // namespace
}  // namespace Ip::Nat::Sync
