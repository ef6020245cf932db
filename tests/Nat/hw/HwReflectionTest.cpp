/*
 * Checks, through reflection adapters, where walks over hardware and plain status collections
 * start when given a key, and how a connection is made from an argument list.
 */
#include <gtest/gtest.h>

#include "Nat/values/Samples.h"
#include "Vesk/ReflectionTesting.h"

namespace Ip::Nat {
namespace {

using namespace Vesk;

TEST(HwReflection, AKeyIteratorOnAnAbsentKeyMovesOnOnlyAmongTheHardwaresInterfaces) {
  auto const hardware = hwStatusFactory("hw");
  auto const status = statusFactory("status");
  for (char const* name : {"a", "b"}) {
    hardware->intfStatusIs(name);
    status->intfStatusIs(name);
  }
  // Removing the first key of the walk guarantees that another interface comes after it, so moving
  // on and stopping can be told apart.
  Ptr<GenericIf const> const first = reflect(hardware)->attributeIterator(259).key();
  hardware->intfStatusDel(first->as<Name>());
  status->intfStatusDel(first->as<Name>());
  EXPECT_TRUE(reflect(hardware)->attributeIteratorKey(259, first));
  EXPECT_FALSE(reflect(status)->attributeIteratorKey(259, first));

  for (U32 const mark : {9U, 5U, 11U}) status->connMarkRuleIs(mark, {});
  // Mark 7 is absent, so the walk is empty although 9 and 11 would follow.
  EXPECT_EQ(keysFrom(reflect(status)->attributeIteratorKey(260, reflect(7U))), "");
  EXPECT_EQ(keysFrom(reflect(status)->attributeIteratorKey(260, reflect(9U))), "9 11 ");
}

TEST(HwReflection, AConnectionsArgumentsAreItsParametersAndItsFilterKeysAreReadOnly) {
  auto const view = reflect(hwIntfStatusFactory("Ethernet1"));
  // The VLAN is optional here, so that one call can leave out the last parameter and be refused by
  // its name.
  auto const arguments = [](auto... vlanId) {
    return listOf(sample<StaticKey>(), sample<IpAndPort>(), NatTarget::source, U8{6}, vlanId...);
  };
  EXPECT_EQ(refusal<TypeException>(view, 258, Op::set, {}, arguments()), "vlanId");
  auto const connection = view->attributeIs("staticConnectionHw", arguments(U16{10}));
  EXPECT_EQ(connection->attribute("vlanId")->as<U16>(), 10);
  // The key exists with VLAN 10, so asking for 11 is a conflict.
  EXPECT_THROW(view->attributeIs("staticConnectionHw", arguments(U16{11})), NameInUseException);

  Reports reports(connection);
  connection->attributeIs("filterAddress", reflect(sample<IpAddrWithFullMask>()), reflect(false));
  ASSERT_TRUE(reports.lastKey);
  EXPECT_TRUE(reports.lastKey->readOnly());
  EXPECT_TRUE(call(connection, 262, Op::contains, reports.lastKey)->as<bool>());
}

}  // namespace
}  // namespace Ip::Nat
