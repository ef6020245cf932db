/*
 * Drives plain values through type-erased adapters, where an attribute id, an operation and
 * optional index and value arguments take the place of a typed method call. Most tests build a
 * value with sample, wrap it with reflect, act on it through call and read the result back with
 * as. The refusal and errorOf helpers yield the text of the expected exception, so a test pins
 * both the exception type and the subject it names. The last tests cover construction from an
 * argument list, maps, keyed collections and iteration.
 */
#include <gtest/gtest.h>

#include "Nat/values/Samples.h"
#include "Vesk/ReflectionTesting.h"

namespace Ip::Nat {
namespace {

using namespace Vesk;
using Adapter = Ptr<GenericIf>;

TEST(ValueReflection, AChangeReachesOnlyTheAdaptersOwnCopy) {
  auto const connection = sample<NatDynamicConnection>();
  Adapter const adapter = reflect(connection);
  Adapter const clone = adapter->clone();
  AttributeId const connMark = adapter->attributeId("connMark");
  // A set that succeeds has no result, so call returns a null adapter.
  EXPECT_FALSE(call(adapter, connMark, Op::set, nullptr, reflect(77U)));

  // A get hands out an adapter around a copy of the number, with a "value" attribute of its own.
  // Setting that to 5 leaves the connection at 77.
  Adapter const field = call(adapter, connMark, Op::get);
  call(field, field->attributeId("value"), Op::set, nullptr, reflect(5U));
  EXPECT_EQ(field->strRep(), "5");
  EXPECT_EQ(adapter->as<NatDynamicConnection>().connMark(), 77U);
  // The clone was taken before the first set, so it still equals the untouched original.
  EXPECT_EQ(clone->as<NatDynamicConnection>(), connection);
}

TEST(ValueReflection, RefusalsComeInTheirOrderAndNameTheirSubject) {
  Adapter const writable = reflect(sample<NatStaticConfig>());
  Adapter const readOnly = reflect(sample<NatStaticConfig>(), true);
  Adapter const byte = reflect(U8{1});
  // Constness is tested before anything else: neither the id 99 nor the needless index gets a
  // complaint of its own. On the writable adapter below, the unknown id 9 is reported as such.
  for (AttributeId const id : {0, 1, 2, 7, 99}) {
    EXPECT_EQ(refusal<ConstException>(readOnly, id, 255, byte),
              "attempting to modify a const instance");
  }
  EXPECT_TRUE(call(readOnly, 7, Op::get)->readOnly());
  // A superfluous index is reported before an unsupported operation. The next line repeats the
  // call without the index and gets the other exception.
  EXPECT_EQ(refusal<BadIndexAttrException>(writable, 5, Op::set, byte), "acl");
  EXPECT_EQ(refusal<OpNotSupportedException>(writable, 5, Op::set), "acl");
  EXPECT_EQ(refusal<OpNotSupportedException>(writable, 8, Op::set), "hash");
  // Operation 256 passes the constness test that stops 255, and is then refused because the
  // attribute does not support it.
  EXPECT_EQ(refusal<OpNotSupportedException>(readOnly, 7, 256), "group");
  // A missing value is reported under the attribute's name, a value of the wrong type under the
  // name of that type.
  EXPECT_EQ(refusal<TypeException>(writable, 7, Op::set), "group");
  EXPECT_EQ(refusal<TypeException>(writable, 7, Op::set, nullptr, reflect(PoolRange())),
            "PoolRange");
  // A comparison takes its operand in the index position, as the comparison test below passes it.
  // Given as the value, the operand counts as missing.
  EXPECT_EQ(refusal<TypeException>(writable, 0, Op::equal, nullptr, readOnly), "veskOpArg");
  EXPECT_EQ(refusal<UnknownAttrException>(writable, 9, Op::get), "NatStaticConfig");
  // Names are matched with their case: the attribute is called "group".
  EXPECT_THROW(writable->attributeId("Group"), UnknownAttrException);
  EXPECT_THROW(writable->attributeIteratorConst(7), OpNotSupportedException);
  // None of the refused calls may have left a partial change behind.
  EXPECT_EQ(writable->as<NatStaticConfig>(), sample<NatStaticConfig>());
}

TEST(ValueReflection, ComparisonsUseTheTypesOwnOrder) {
  Adapter const first = reflect(sample<NatTrapFilter>(2));
  Adapter const second = reflect(sample<NatTrapFilter>(1));
  std::string answers;
  // Seven operators are asked in turn with the operands in a fixed order, one letter each. For
  // seed 2 against seed 1, only 257, 259 and 261 hold; swapping the operands would change the
  // string.
  for (S32 op = 256; op <= 262; ++op) answers += call(first, 0, op, second)->as<bool>() ? 'y' : 'n';
  EXPECT_EQ(answers, "nynynyn");
}

TEST(ValueReflection, AMarkerAddsAndDoesNotCompare) {
  Adapter const marker = reflect(Marker(4000));
  // The sum is not held to the maximum: 4000 + 200 gives 4200, although "max" answers 4095.
  EXPECT_EQ(call(marker, 0, 267, reflect(Marker(200)))->as<Marker>().value(), 4200U);
  EXPECT_EQ(call(marker, marker->attributeId("max"), Op::get)->as<U32>(), 4095U);
  EXPECT_EQ(call(marker, marker->attributeId("hash"), Op::get)->as<U32>(), 4000U);
  EXPECT_THROW(call(marker, 0, Op::equal, marker), OpNotSupportedException);
  // Addition belongs to the marker type and is refused for a value that does not define it.
  EXPECT_THROW(call(reflect(PoolRange()), 0, 267, marker), OpNotSupportedException);
}

TEST(ValueReflection, AnEnumerationAnswersOnlyItsValueWhateverIsAsked) {
  Adapter const target = _fwkType_NatTarget()->genericIf("'destination'", true);
  // The operation is a set without a value, which other types refuse with a TypeException. Here it
  // is answered like a get.
  Adapter const answer = call(target, target->attributeId("value"), Op::set);
  EXPECT_EQ(answer->as<NatTarget>(), NatTarget::destination);
  EXPECT_FALSE(answer->readOnly());
  EXPECT_EQ(refusal<UnknownAttrException>(target, 0, Op::get), "NatTarget");
}

TEST(ValueReflection, AnArgumentListGivesExactlyTheParameters) {
  auto const construct = [](Adapter const& list) {
    // With true the adapter comes back writable, as checked below, whereas true as the second
    // argument of reflect makes a read-only one.
    return NatDynamicTrapRule::_fwkType()->genericIf(list.ptr(), true);
  };
  auto const typeError = [&](Adapter const& list) {
    return errorOf<TypeException>([&] { construct(list); });
  };
  String8 const acl = "web";
  Adapter const made = construct(listOf(acl, U16{7}));
  EXPECT_FALSE(made->readOnly());
  EXPECT_EQ(made->as<NatDynamicTrapRule>().vlanId(), 7);
  // No arguments at all are accepted too and give an empty rule, but one argument out of two is
  // refused below.
  EXPECT_TRUE(!construct(listOf())->as<NatDynamicTrapRule>());

  // Something that is no list is refused under the name of the list type, be it null or a lone
  // string.
  EXPECT_EQ(typeError(nullptr), "Vesk::GenericIf::List_");
  EXPECT_EQ(typeError(reflect(acl)), "Vesk::GenericIf::List_");
  // The first parameter without an argument is named. A null element counts as missing, so the
  // next line gets "acl".
  EXPECT_EQ(typeError(listOf(acl)), "vlanId");
  EXPECT_EQ(typeError(GenericIf::List_::GenericIf_Is({nullptr})), "acl");
  EXPECT_EQ(typeError(listOf(acl, NatTarget::source)), "NatTarget");
  // Arguments are not converted: a Name is refused where a String8 is expected, even with the same
  // text.
  EXPECT_EQ(typeError(listOf(Name(acl), U16{7})), "Vesk::Name");
  EXPECT_EQ(errorOf<UnknownArgException>([&] { construct(listOf(acl, U16{7}, true)); }),
            "NatDynamicTrapRule");
}

TEST(ValueReflection, AMapTakesItsKeyAsTheIndex) {
  constexpr AttributeId id = 7;
  Adapter const connection = reflect(NatStaticConnection());
  Adapter const key = reflect(sample<IpAddrWithFullMask>());
  // An absent key reads as an adapter holding false, not as a null adapter. Only count and
  // contains can tell it from an entry whose value is false.
  EXPECT_FALSE(call(connection, id, Op::get, key)->as<bool>());
  call(connection, id, Op::set, key, reflect(false));
  // Read after the key was added, because replacing the value of a present key must not move the
  // count.
  U32 const changes = call(connection, id, Op::changeCount)->as<U32>();
  call(connection, id, Op::set, key, reflect(true));
  EXPECT_EQ(call(connection, id, Op::changeCount)->as<U32>(), changes);
  EXPECT_EQ(call(connection, id, Op::count, key)->as<U32>(), 1U);
  EXPECT_TRUE(call(connection, id, Op::del, key)->as<bool>());
  EXPECT_FALSE(call(connection, id, Op::contains, key)->as<bool>());

  // The index is examined before the value: with both missing, the index is named, and with the
  // key given, the attribute is.
  EXPECT_EQ(refusal<TypeException>(connection, id, Op::set), "vesk_index");
  EXPECT_EQ(refusal<TypeException>(connection, id, Op::set, key), "filterAddress");
  EXPECT_EQ(refusal<OpNotSupportedException>(connection, id, -1), "filterAddress");
}

TEST(ValueReflection, AKeyedCollectionTakesItsKeyFromTheValue) {
  constexpr AttributeId id = 3;
  auto const member = sample<NatDynamicConnection>();
  Adapter const source = reflect(NatAddrOnlySrcIpColl());
  Adapter const key = reflect(member.connTuple());
  // The member carries its own key, so a set with a separate index is refused, while get and del
  // need the key as index.
  EXPECT_EQ(refusal<BadIndexAttrException>(source, id, Op::set, key), "dynamicConnection");
  EXPECT_EQ(refusal<TypeException>(source, id, Op::get), "connTuple");
  // Deleting an absent key is no error and yields an empty connection.
  EXPECT_TRUE(!call(source, id, Op::del, key)->as<NatDynamicConnection>());
  call(source, id, Op::set, nullptr, reflect(member));
  EXPECT_EQ(call(source, id, Op::get, key)->as<NatDynamicConnection>(), member);
}

TEST(ValueReflection, AWalkSurvivesRemovalAndOutlivesItsAdapter) {
  constexpr AttributeId id = 9;
  Adapter rule = reflect(sample<NatDynamicTrapRule>());
  // The keys of the sample are those of seeds 1, 2 and 3. Looking for an absent one gives a null
  // iterator, a null key throws.
  EXPECT_FALSE(rule->attributeIteratorKeyConst(id, reflect(sample<NatTrapFilter>(9))));
  EXPECT_EQ(errorOf<TypeException>([&] { rule->attributeIteratorKeyConst(id, nullptr); }),
            "vesk_index");

  auto walk = rule->attributeIteratorConst(id);
  auto const clone = rule->attributeIterator_iterClone(walk);
  // The key is handed out read-only because it fixes the entry's place; the value may be changed.
  EXPECT_TRUE(rule->attributeIterator_iterKey(walk)->readOnly());
  EXPECT_FALSE(rule->attributeIterator_iterObj(walk)->readOnly());
  // Removes the entry under both iterators. The walk can still step on, from key 3 to key 2, and
  // the clone keeps showing key 3.
  rule->attributeOp({id, Op::del}, walk.key(), nullptr);
  rule->attributeIterator_iterInc(walk);
  EXPECT_EQ(walk.key()->as<NatTrapFilter>(), sample<NatTrapFilter>(2));
  EXPECT_EQ(clone.key()->as<NatTrapFilter>(), sample<NatTrapFilter>(3));
  // The clone's entry is already gone, so this only leaves the clone null.
  rule->attributeIterator_iterDel(clone);
  EXPECT_FALSE(rule->attributeIterator_nonNull(clone));

  walk = rule->attributeIteratorKeyConst(id, reflect(sample<NatTrapFilter>(1)));
  // The walk must keep the rule alive by itself from here on. Key 1 is the last in the order 3, 2,
  // 1, so one more step ends it.
  rule = nullptr;
  EXPECT_TRUE(walk.object()->as<bool>());
  EXPECT_FALSE((++walk).object());
}

}  // namespace
}  // namespace Ip::Nat
