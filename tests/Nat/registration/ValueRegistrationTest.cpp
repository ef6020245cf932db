/*
 * Checks how the value types and enumerations register themselves. One test walks natTypes and
 * compares lookup by full name with the descriptor that each entry carries. The others print
 * single types and pin the field ids, which start at 2 for values and at 0 for the literals of an
 * enumeration, along with the flags.
 */
#include <gtest/gtest.h>

#include "Nat/registration/NatTypes.h"
#include "Vesk/model/RegistryText.h"

namespace Ip::Nat {
namespace {

using Vesk::Testing::registryText;

TEST(Registration, LoadingBindsAndDeclaresEveryType) {
  auto const registry = Vesk::IntrospectionReactor::global();
  EXPECT_TRUE(registry->atGlobalScope());
  for (Vesk::UnitType const& listed : natTypes) {
    Vesk::VeskType const* const type = listed.descriptor();
    EXPECT_EQ(registry->type(listed.fullName), type);
    EXPECT_EQ("Ip::Nat::" + Vesk::String8(type->name()), type->fullTypeName());
    EXPECT_TRUE(type->hasGenericIfSupport() && type->isNondestructing()) << listed.fullName;
  }
  // The name Vesk::String leads to the descriptor of String8, so both spellings mean one type.
  EXPECT_EQ(registry->type("Vesk::String"), Vesk::Builtin<Vesk::String8>::_fwkType());
  // Lookup wants the qualified name; a bare one finds nothing.
  EXPECT_EQ(registry->type("PoolRange"), nullptr);
}

TEST(Registration, AnEnumerationDeclaresItsLiterals) {
  Vesk::VeskType const* const type = _fwkType_NatTarget();
  EXPECT_TRUE(type->isValue() && type->isEnumType() && type->size() == 4 && !type->valAttr());
  EXPECT_EQ(registryText(type), R"(()
0 source NatTarget 20001 40200400 0
1 destination NatTarget 20001 40200400 0)");
}

TEST(Registration, EachKindOfFieldHasItsFlags) {
  EXPECT_EQ(registryText(Marker::_fwkType()), R"((value U32)
2 value U32 220109 40000400 2
3 min U32 220001 40000410 0
4 max U32 220001 40000410 0
5 null U32 220001 40000410 0
6 hash U32 220001 40000400 0)");
  // A type with a valAttr stands for that one field, here value with id 2. The enumeration above
  // has none.
  EXPECT_EQ(Marker::_fwkType()->valAttr(), Marker::_fwkType()->attribute(2));

  // The two constructor parameters, acl and vlanId, carry 220109 40000400. The plain fields that
  // are set later carry 220107 400.
  EXPECT_EQ(registryText(NatDynamicTrapRule::_fwkType()), R"((acl Vesk::String, vlanId U16)
2 acl Vesk::String 220109 40000400 2
3 trapAll bool 220107 400 2
4 denyAll bool 220107 400 2
5 fullCone bool 220107 400 2
6 addrOnly bool 220107 400 2
7 vlanId U16 220109 40000400 2
8 priority U32 220107 400 2
9 trapFilter bool[NatTrapFilter] 1a20107 400 2)");

  EXPECT_EQ(registryText(NatAddrOnlyIntfColl::_fwkType()), R"((intfName Vesk::Name)
2 intfName Vesk::Name 220109 40000400 2
3 addrOnlySrcIpColl NatAddrOnlySrcIpColl[IpAndPort srcIp] 1a20107 400 22)");

  using Flags = Vesk::VeskAttr::AttrFlags;
  EXPECT_EQ(NatDynamicConnection::_fwkType()->attribute(5)->flags(), (Flags{0x22010f, 0x400}));
  EXPECT_EQ(PoolRange::_fwkType()->attribute(4)->flags(), (Flags{0x220001, 0x400}));
}

}  // namespace
}  // namespace Ip::Nat
