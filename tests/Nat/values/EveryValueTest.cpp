// What must hold for each of the value types.
#include <gtest/gtest.h>

#include "Nat/values/Samples.h"

namespace Ip::Nat {
namespace {

// The fixture is empty and serves to carry the type parameter.
template <class T>
class EveryValue : public testing::Test {};

using Values =
    testing::Types<Marker, NetlinkConntrackMsg, NatTrapFilter, PoolRange, NatStaticConfig,
                   NatDynamicConfig, StaticKey, TwiceNatKey, HostConnectionConfig,
                   HostConnectionStatus, NatStaticConnection, NatDynamicConnection,
                   NatTwiceConnection, NatDynamicTrapRule, NatKernelDropRule, NatKernelDnatRule,
                   NatAddrOnlyConnKey, ConnMarkRuleKey, ConnMarkRule, NatAddrOnlySrcIpColl,
                   NatAddrOnlyIntfColl, NatAddrOnlyShowCmdColl>;
// The trailing comma passes an empty argument to the variadic macro, which keeps pedantic
// compilers quiet.
TYPED_TEST_SUITE(EveryValue, Values, );

TYPED_TEST(EveryValue, SurvivesTheWireAndRefusesEveryTruncation) {
  auto const value = sample<TypeParam>();
  Bytes const bytes = bytesOf(value);
  EXPECT_TRUE(fromBytes<TypeParam>(bytes) == value);
  // Tries each prefix from zero bytes up to one short of the whole. The last byte must matter too,
  // so no type may treat a missing tail as a default.
  for (auto end = bytes.begin(); end != bytes.end(); ++end) {
    EXPECT_THROW(fromBytes<TypeParam>(Bytes(bytes.begin(), end)), Vesk::RangeException);
  }
}

TYPED_TEST(EveryValue, ReadsItsTextBackUnlessItHoldsACollection) {
  auto const value = sample<TypeParam>();
  Vesk::String8 const text = valueToStrep(value);
  auto const parse = [](Vesk::String8 const& form) {
    return TypeParam::_fwkType()->genericIf(form, true);
  };
  // The text of a collection is None, without its members, so such a value cannot come back from
  // its text and reading must fail. The lambda is asked about the types of the attributes at
  // compile time.
  if (Vesk::anyAttribute<TypeParam>([]<class A>(A) { return Vesk::isCollection<A>; })) {
    EXPECT_THROW(parse(text), Vesk::RangeException);
  } else {
    EXPECT_TRUE(parse(text)->template as<TypeParam>() == value) << text;
  }
  // Bare text has no closing bracket to miss: cutting the Marker text 4095 to 409 gives another
  // valid number. The other types must fail for each shortened text.
  if (TypeParam::valueOptions.bareText) return;
  for (U32 length = 0; length < text.size(); ++length) {
    EXPECT_THROW(parse(text.substr(0, length)), Vesk::RangeException) << length;
  }
}

TYPED_TEST(EveryValue, OrdersStrictlyAndKnowsItsDefault) {
  auto const a = sample<TypeParam>(1);
  auto const b = sample<TypeParam>(2);
  // Exactly one of the two may be less. The samples 1 and 2 must therefore differ in a field that
  // the order looks at; for NatTrapFilter that is the sequence number alone.
  EXPECT_TRUE(a != b && (a < b) != (b < a) && (a < b) == (b > a) && (a <= b) == (b >= a));
  EXPECT_TRUE(a <= a && a >= a && !(a < a) && !(a > a));
  EXPECT_FALSE(!a);
  // Made from no argument, the value is a default one, and the reflected operator must say so.
  Vesk::Ptr<Vesk::GenericIf> const empty = TypeParam::_fwkType()->genericIf(nullptr, true);
  EXPECT_TRUE(call(empty, 0, Op::isDefault)->as<bool>());
}

}  // namespace
}  // namespace Ip::Nat
