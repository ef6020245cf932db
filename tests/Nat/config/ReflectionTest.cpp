/*
 * Drives a configuration tree through adapters that address attributes by name or by number, and
 * compares the results with the typed accessors of the same entities. Values go in wrapped by
 * reflect, several arguments at once as a listOf, and come out through as. A refused access is
 * identified by its exception type together with the subject its message names. The fixture builds
 * one configuration with one interface, so the views and the typed pointers share state within a
 * test.
 */
#include <gtest/gtest.h>

#include "Nat/values/Samples.h"
#include "Vesk/ReflectionTesting.h"

namespace Ip::Nat {
namespace {

using namespace Vesk;
using Adapter = Ptr<GenericIf>;

class ConfigReflection : public testing::Test {
 protected:
  // The root directory outlives the fixture and one test enters the configuration there, so the
  // name is taken out after every test, including those that never entered it.
  ~ConfigReflection() override { Dir::root().entityDel("nat"); }

  Ptr<Config> const config = configFactory("nat");
  // Members are initialised in declaration order, so config has to stay ahead of the interface,
  // and both ahead of the views that wrap them.
  Ptr<IntfConfig> const intf = config->intfConfigIs("Ethernet1/1");
  Adapter const view = reflect(config);
  Adapter const intfView = reflect(intf);
};

TEST_F(ConfigReflection, PlainAttributesAreReadAndSetByName) {
  // Setting a plain attribute answers with an empty adapter, whereas setting a child collection
  // answers with the child.
  EXPECT_FALSE(view->attributeIs("connLimit", reflect(100U)));
  EXPECT_EQ(config->connLimit(), 100U);
  EXPECT_EQ(view->attribute("connLimit")->as<U32>(), 100U);
  EXPECT_EQ(view->attribute("tcpTimeoutDefault")->as<Seconds>(), 86400.0);
  EXPECT_EQ(view->attributeString(277), "serviceListConfig");
  EXPECT_EQ(errorOf<UnknownAttrException>([&] { view->attribute("colour"); }), "colour");
}

TEST_F(ConfigReflection, TheFrameworksAttributesAreAnswered) {
  EXPECT_EQ(view->attribute("name")->as<Name>(), "nat");
  EXPECT_TRUE(view->attribute("veskHasAttrLogInterface", listOf())->as<bool>());
  EXPECT_EQ(reflect(intf->twiceNatIs(7))->attribute("fwkKey")->as<U8>(), 7);
  view->attributeIs("isNondestructing", reflect(true));
  EXPECT_TRUE(config->isNondestructing());
  view->attributeIs("isNondestructing", reflect(false));
  EXPECT_FALSE(view->attribute("isNondestructing")->as<bool>());
  EXPECT_EQ(reflect(makePtr<Dir>(Name("top")))->clone()->attribute("name")->as<Name>(), "top");
}

TEST_F(ConfigReflection, CollectionsOfValuesAnswerEveryOperation) {
  auto const rule = sample<NatStaticConfig>();
  Adapter const key = reflect(sample<StaticKey>());
  // An absent key reads as a default-constructed value and not as an error; deleting a key that
  // has already gone answers the same way.
  EXPECT_EQ(call(intfView, 258, Op::get, key)->as<NatStaticConfig>(), NatStaticConfig());
  intfView->attributeIs("staticNat", key, reflect(rule));
  EXPECT_EQ(call(intfView, 258, Op::get, key)->as<NatStaticConfig>(), rule);
  EXPECT_TRUE(call(intfView, 258, Op::contains, key)->as<bool>());
  // Counting needs no key, so the unrelated adapter passed here makes no difference.
  EXPECT_EQ(call(intfView, 258, Op::count, view)->as<U32>(), 1U);
  EXPECT_EQ(call(intfView, 258, Op::changeCount)->as<U32>(), intf->staticNat().changeCount());
  EXPECT_EQ(call(intfView, 258, Op::del, key)->as<NatStaticConfig>(), rule);
  EXPECT_EQ(call(intfView, 258, Op::del, key)->as<NatStaticConfig>(), NatStaticConfig());

  auto const dynamic = sample<NatDynamicConfig>();
  // The rule carries its own key, the acl, so it is set without a separate one.
  intfView->attributeIs("dynamicNat", reflect(dynamic));
  EXPECT_EQ(intf->dynamicNat(dynamic.acl()), dynamic);
}

TEST_F(ConfigReflection, AChildIsMadeFromItsArgumentsAndInheritsTheViewsFlag) {
  Adapter const name = reflect(Name("p"));
  EXPECT_FALSE(view->attribute("poolConfig", name));
  auto const pool = view->attributeIs("poolConfig", listOf(Name("p"), 24U))->as<Ptr<PoolConfig>>();
  EXPECT_EQ(pool, config->poolConfig("p"));
  // The name is already in use, so the existing pool goes from 24 to 16 instead of being replaced,
  // and the pointer taken above sees the change.
  view->attributeIs("poolConfig", listOf(Name("p"), 16U));
  EXPECT_EQ(pool->prefixLen(), 16U);

  EXPECT_FALSE(view->attribute("poolConfig", name)->readOnly());
  // The read-only flag passes from an adapter to its clone, and from there to the child fetched
  // through it.
  EXPECT_TRUE(reflect(config, true)->clone()->attribute("poolConfig", name)->readOnly());
  EXPECT_EQ(call(view, 270, Op::del, name)->as<Ptr<Entity>>(), pool);
  EXPECT_FALSE(call(view, 270, Op::del, name));
}

TEST_F(ConfigReflection, RefusalsComeInTheirOrderNameTheirSubjectAndChangeNothing) {
  // Listens until the end of the test; the empty take() there shows that none of the refused calls
  // on this view sent a notification.
  Reports reports(view);
  Adapter const one = reflect(1U);
  Name const p = "p";
  // Being read-only is checked first, so even 999, an id beyond the attributes, gets the same
  // answer as the others.
  for (AttributeId const id : {6, 258, 270, 999}) {
    EXPECT_EQ(refusal<ConstException>(reflect(config, true), id, 200, one),
              "attempting to modify a const instance");
  }
  EXPECT_EQ(refusal<BadIndexAttrException>(view, 258, 5, one), "udpTimeoutDefault");
  // A child's name belongs in the argument list when it is made, so a key given beside the set
  // operation is refused.
  EXPECT_EQ(refusal<BadIndexAttrException>(view, 270, Op::set, one), "poolConfig");
  EXPECT_EQ(refusal<BadIndexAttrException>(view, 274, Op::set, one), "hostConnectionConfig");
  EXPECT_EQ(refusal<OpNotSupportedException>(view, 262, Op::set, {}, one), "connLimitDefault");
  EXPECT_EQ(refusal<OpNotSupportedException>(view, 268, Op::del), "connLimit");
  EXPECT_EQ(refusal<OpNotSupportedException>(view, 270, -1), "poolConfig");
  EXPECT_EQ(refusal<OpNotSupportedException>(reflect(intf->twiceNatIs(1)), 258, Op::set), "group");
  // The first test reads the name of 277, but 278 is no attribute, so the message can name only
  // the type.
  EXPECT_EQ(refusal<UnknownAttrException>(view, 278, Op::get), "Config");

  EXPECT_EQ(refusal<TypeException>(view, 268, Op::set), "connLimit");
  EXPECT_EQ(refusal<TypeException>(view, 268, Op::set, {}, intfView), "IntfConfig");
  EXPECT_EQ(refusal<TypeException>(view, 270, Op::contains), "name");
  EXPECT_EQ(refusal<TypeException>(view, 274, Op::del), "hostIp");
  EXPECT_EQ(refusal<TypeException>(intfView, 258, Op::set), "vesk_index");
  EXPECT_EQ(refusal<TypeException>(intfView, 260, Op::get), "group");
  // The arguments of a child have to come as a list: a bare number is refused with the list type's
  // name, a short list with the parameter it lacks, and a long one with the collection's name.
  EXPECT_EQ(refusal<TypeException>(view, 270, Op::set, {}, one), "Vesk::GenericIf::List_");
  EXPECT_EQ(refusal<TypeException>(view, 270, Op::set, {}, listOf(p)), "prefixLen");
  EXPECT_EQ(refusal<UnknownArgException>(view, 270, Op::set, {}, listOf(p, 1U, 1U)), "poolConfig");
  EXPECT_EQ(reports.take(), "");
}

TEST_F(ConfigReflection, OnlyATypeWithAFactoryIsMadeFromAList) {
  Name const p = "p";
  auto const make = [](VeskType const* type, Adapter const& list) {
    return type->genericIf(list.ptr(), true);
  };
  Adapter const pool = make(PoolConfig::_fwkType(), listOf(p, 24U));
  // The adapter over a pool that was just made is writable although make passes true.
  EXPECT_FALSE(pool->readOnly());
  EXPECT_EQ(pool->as<PoolConfig>().prefixLen(), 24U);
  // A configuration is made from a single name, so the second p is one argument too many.
  EXPECT_EQ(errorOf<UnknownArgException>([&] { make(Config::_fwkType(), listOf(p, p)); }),
            "Config");
  EXPECT_THROW(make(IntfConfig::_fwkType(), listOf(p)), OpNotSupportedException);
}

TEST_F(ConfigReflection, AnAdapterOverNoEntityIsARangeError) {
  // An interface is no Config, so the adapter ends up over nothing. It can still be printed and
  // cloned, but reaching for the entity raises the range error.
  Adapter const empty = Config::_fwkType()->genericIf_(intf.ptr(), false);
  EXPECT_EQ(empty->strRep(), "None");
  EXPECT_FALSE(empty->clone()->as<Ptr<Config>>());
  for (AttributeId const id : {1, 6, 258, 268, 270}) {
    EXPECT_EQ(refusal<RangeException>(empty, id, Op::get), "null ValidPtr");
  }
  EXPECT_EQ(errorOf([&] { empty->attributeIterator(270); }), "null ValidPtr");
  EXPECT_EQ(errorOf([&] { empty->attributeIteratorKey(270, nullptr); }), "null ValidPtr");
  EXPECT_EQ(errorOf([&] { empty->as<Config>(); }), "null ValidPtr");
}

TEST_F(ConfigReflection, TheTextOfAReferenceLeadsBackToItsEntity) {
  // The path starts at the root directory, so the configuration has to be entered there before the
  // reference can be written and read back.
  Dir::root().entityIs(config);
  auto const rule = intf->twiceNatIs(3);
  String8 const text = reflect(rule)->strRep();
  EXPECT_EQ(text, "'/nat/intfConfig/Ethernet1/1/twiceNat/3'");
  // The interface's name contains a slash itself, so reading the path back has to take Ethernet1/1
  // as one key.
  EXPECT_EQ(NatTwiceConfig::_fwkType()->genericIf(text, true)->as<Ptr<NatTwiceConfig>>(), rule);
  EXPECT_EQ(strepToValue<Ptr<Entity const>>(text), rule);
  EXPECT_FALSE(strepToValue<Ptr<Config>>("None"));
  EXPECT_FALSE(strepToValue<Ptr<Config>>("'/nowhere'"));

  auto const error = [](char const* bad) {
    return errorOf([&] { PoolConfig::_fwkType()->genericIf(bad, false); });
  };
  // The quoted text fills columns 0 to 5, so the reference ends before column 6. In the same way
  // None fills columns 0 to 3 and the junk starts at 4.
  EXPECT_EQ(error("'/nat'"),
            "cannot convert the reference before column 6 of '/nat' to Ip::Nat::PoolConfig");
  EXPECT_EQ(error("None!"), "junk at column 4 deserializing None!");
  EXPECT_EQ(error("/nat"), "expected a quoted string at column 0");
}

TEST_F(ConfigReflection, AWalkSurvivesRemovalsAndStaysAtItsEnd) {
  for (U8 group = 1; group <= 4; ++group) intf->twiceNatIs(group);
  auto at = intfView->attributeIterator(260);
  std::string const all = keysFrom(at);
  // Each of the four keys prints as a digit and a space, 4 x 2 = 8 characters, so substr(2) below
  // drops exactly the first key, whatever order the walk takes.
  ASSERT_EQ(all.size(), 8U);
  EXPECT_TRUE(at.key()->readOnly());
  EXPECT_FALSE(at.object()->readOnly());

  Ptr<GenericIf const> const first = at.key();
  // The walk keeps hold of the entry it stands on, so its object can still be read after the
  // removal and the next step reaches the second key.
  call(intfView, 260, Op::del, first);
  EXPECT_EQ(at.object()->as<NatTwiceConfig>().group(), first->as<U8>());
  EXPECT_EQ(keysFrom(++at), all.substr(2));
  EXPECT_EQ(keysFrom(intfView->attributeIteratorKey(260, at.key())), all.substr(2));
  EXPECT_FALSE(intfView->attributeIteratorKey(260, first));

  while (at) ++at;
  intf->twiceNatIs(9);
  // Group 9 was added after the walk had ended, and a finished walk does not start again.
  EXPECT_FALSE(++at);
  EXPECT_FALSE(at.object());
  EXPECT_EQ(errorOf<TypeException>([&] { intfView->attributeIteratorKey(259, nullptr); }), "acl");
  EXPECT_THROW(view->attributeIterator(268), OpNotSupportedException);
}

TEST_F(ConfigReflection, AWalkKeepsItsEntityWhenTheAdapterIsGivenAnother) {
  Adapter const adapter = reflect(configFactory("other"));
  adapter->attributeIs("intfConfig", listOf(Name("a")));
  auto const at = adapter->attributeIterator(271);
  // The walk began over the other configuration, whose interface is 'a'; moving the adapter to
  // config must neither redirect the walk nor take its entity away.
  adapter->notifierIs(config);
  EXPECT_EQ(keysFrom(at), "'a' ");
}

}  // namespace
}  // namespace Ip::Nat
