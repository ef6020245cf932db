// The exact bytes, texts, orders and hashes that peers and stored data rely on.
#include <sstream>

#include <gtest/gtest.h>

#include "Nat/values/Samples.h"

namespace Ip::Nat {
namespace {

using Vesk::strepToValue;

IpAndPort const web(IpAddr(0x0A000001), 80);
PoolRange const pool(IpAddr(0x0A000001), IpAddr(0x0A00000A));

// Returns the message of the failed parse, so that tests can compare the wording itself.
template <class T>
std::string parseError(Vesk::String8 const& text) {
  return errorOf([&] { strepToValue<T>(text); });
}

TEST(ValueWire, IsTheFieldsInOrderAndNothingElse) {
  NatStaticConfig rule(web, IpAndPort(IpAddr(0x01020304), 258), NatTarget::destination, "ab", 6);
  rule.groupIs(9);
  Bytes bytes{10, 0, 0, 1, 0, 80, 1, 2, 3, 4, 1, 2, 0, 0, 0, 1, 0, 0, 0, 2, 'a', 'b', 6, 9};
  EXPECT_EQ(bytesOf(rule), bytes);

  // A target that is no literal is kept where a peer may send one, and refused elsewhere.
  bytes[15] = 2;
  // Index 15 is the low byte of the target, so the number becomes 2, which is no literal.
  EXPECT_EQ(fromBytes<NatStaticConfig>(bytes).target(), NatTarget{2});
  NetlinkConntrackMsg message;
  message.targetIs(NatTarget{2});
  EXPECT_EQ(errorOf([&] { fromBytes<NetlinkConntrackMsg>(bytesOf(message)); }), "NatTarget");
  // These four bytes are taken as the length of the first string, 4294967295, with nothing behind
  // them.
  EXPECT_THROW(fromBytes<ConnMarkRuleKey>(bytesOf(~0U)), Vesk::RangeException);
}

TEST(ValueText, NamesTheTypeAndEachField) {
  ConnMarkRule rule(ConnMarkRuleKey("eth0", "web"));
  rule.refCountIs(3);
  std::ostringstream printed;
  printed << rule;
  EXPECT_EQ(printed.str(),
            "Value('Ip::Nat::ConnMarkRule', ** {'cmrKey': Value('Ip::Nat::ConnMarkRuleKey', ** "
            "{'intfName': 'eth0', 'aclName': 'web'}), 'addrOnly': False, 'refCount': 3})");
  EXPECT_EQ(
      valueToStrep(NatAddrOnlyIntfColl("eth0")),
      "Value('Ip::Nat::NatAddrOnlyIntfColl', ** {'intfName': 'eth0', 'addrOnlySrcIpColl': None})");
  // The sample holds members, yet the text shows none of them.
  EXPECT_EQ(valueToStrep(sample<NatAddrOnlyShowCmdColl>()), "None");
}

TEST(ValueText, TakesFieldsInAnyOrderAndTheLastOfTwo) {
  EXPECT_EQ(strepToValue<PoolRange>(" Value (\n'Ip::Nat::PoolRange' , **{ 'endIp' : '1.1.1.1' ,"
                                    "'startIp':'10.0.0.1',\t'endIp': '10.0.0.10' } ) "),
            pool);
  // Fields that are left out keep their defaults.
  EXPECT_TRUE(!strepToValue<PoolRange>("Value('Ip::Nat::PoolRange', ** {})"));
}

TEST(ValueText, SaysWhatIsWrong) {
  Vesk::String8 const open = "Value('Ip::Nat::HostConnectionStatus', ** {";
  auto const error = [&](char const* rest) {
    return parseError<HostConnectionStatus>(open + rest);
  };
  EXPECT_EQ(error("'seqNum': 1"), "premature end of value type HostConnectionStatus");
  EXPECT_EQ(error("'hostip': 1})"), "HostConnectionStatus has no such attribute: hostip");
  // Literals are matched by case, so Source is not source.
  EXPECT_EQ(error("'target': 'Source'})"), "cannot read attribute target: NatTarget");
  // The column counts from zero: the opening text has 43 characters, the closing pair brings it to
  // 45, the space is skipped and x stands at 46.
  EXPECT_EQ(error("}) x"), ("junk at column 46 deserializing " + open + "}) x").stdString());
  // The text names HostConnectionStatus, and a different type must not accept it, even without
  // fields.
  EXPECT_THROW(strepToValue<PoolRange>(open + "})"), Vesk::RangeException);
  EXPECT_EQ(parseError<PoolRange>("Value('Ip::Nat::PoolRange', ** {'hash': 1})"),
            "PoolRange has no such attribute: hash");
}

TEST(ValueText, GivesACollectionNoMembers) {
  EXPECT_EQ(parseError<NatAddrOnlyShowCmdColl>("None"),
            "cannot read attribute addrOnlyIntfColl: This should not be used and doesn't work");
  // A collection that is left out, or given with nothing after its colon as below, is accepted and
  // stays empty. An explicit None is an error.
  EXPECT_EQ(strepToValue<NatAddrOnlyIntfColl>(
                "Value('Ip::Nat::NatAddrOnlyIntfColl', ** {'intfName': 'eth0'})"),
            NatAddrOnlyIntfColl("eth0"));
  EXPECT_EQ(strepToValue<NatDynamicTrapRule>(
                "Value('Ip::Nat::NatDynamicTrapRule', ** {'trapFilter': , 'vlanId': 7})"),
            NatDynamicTrapRule("", 7));
}

TEST(ValueOrder, TheFirstFieldThatDiffersDecides) {
  // Port 80 against 443 decides, although "z" is greater than "a".
  EXPECT_LT(StaticKey(web, "z"), StaticKey(IpAndPort(web.address(), 443), "a"));
  EXPECT_LT(StaticKey(web, "a"), StaticKey(web, "b"));
  auto const rule = [](NatTarget target, U32 priority) {
    return NatDynamicConfig("acl", target, "", false, false, false, "", priority);
  };
  // The priority compares as unsigned; as a signed number ~0U would be -1 and sort first.
  EXPECT_LT(rule(NatTarget::source, 1), rule(NatTarget::source, ~0U));
  // The target compares as signed, so -1 comes before source, which is 0, and the priorities 9 and
  // 1 are not looked at.
  EXPECT_LT(rule(static_cast<NatTarget>(-1), 9), rule(NatTarget::source, 1));
}

TEST(ValueOrder, TrapFiltersGoByDescendingSequenceNumberAlone) {
  NatTrapFilter const seven(7, IpAddrWithFullMask(), IpAddrWithFullMask(), false);
  NatTrapFilter const three(3, IpAddrWithFullMask(), IpAddrWithFullMask(), false);
  // The higher sequence number comes first, so seven is "less" than three.
  EXPECT_TRUE(seven <= three && three > seven && !(seven >= three));
  NatTrapFilter other = seven;
  other.dstPortIs(1);
  // Equality looks at the port but the order does not. Two filters can thus differ while neither
  // is less, so the order alone must not be used to tell filters apart.
  EXPECT_TRUE(other != seven && other <= seven && other >= seven);
}

TEST(ValueHash, MatchesKnownValues) {
  // A hexadecimal literal too large for int is unsigned even without the suffix, so the comparison
  // does not mix signs.
  EXPECT_EQ(pool.hash(), 0x9BB26120);
  EXPECT_EQ(PoolRange().hash(), 0U);
  EXPECT_EQ(web.hash(), 0x50F327AAU);
  EXPECT_EQ(Vesk::hashFields(web, 0U), 0x135C1FF7U);
  // A default value need not hash to zero: PoolRange does, this key does not.
  EXPECT_EQ(TwiceNatKey().hash(), 0x084DCFABU);
  EXPECT_EQ(TwiceNatKey(IpAndPort(IpAddr(0x0A000001), 1024), IpAndPort(IpAddr(0x14000002), 80),
                        IpAndPort(IpAddr(0x1E000003), 2048), IpAndPort(IpAddr(0x28000004), 8080), 1)
                .hash(),
            0xEBBDCB3E);
}

TEST(ValueHash, FeedsAMaskAsTwoWordsAndOnlyTheChosenFields) {
  IpAddrWithFullMask const network(IpAddr(0x0A000000), 0xFF000000);
  NatTrapFilter filter(5, network, IpAddrWithFullMask(), true);
  filter.dstPortIs(80);
  // Each network gives its address and then its mask, followed by two ports of 16 bits. The
  // sequence number 5 and the flag are not fed, so filters differing only there share a hash.
  EXPECT_EQ(filter.hash(), Vesk::hashFields(0x0A000000U, 0xFF000000U, 0U, 0U, U16{0}, U16{80}));
  // The name goes first although the constructor takes it last, and both parts are fed as their
  // hashes, not as fields.
  EXPECT_EQ(NatAddrOnlyConnKey(web, "eth0").hash(),
            Vesk::hashFields(Vesk::Name("eth0").hash(), web.hash()));
}

TEST(ValueHash, EachRuleFeedsItsOwnFieldsInItsOwnOrder) {
  using Vesk::hashFields;
  auto const drop = sample<NatKernelDropRule>();
  EXPECT_EQ(drop.hash(), hashFields(drop.source(), drop.destination(), drop.intfName(), drop.acl(),
                                    drop.seqNum(), drop.deny(), drop.inToOut(), drop.connMark(),
                                    drop.deviceName()));
  // The device name is the last constructor argument but the first to be hashed. The width matters
  // as well: 6 is fed as a U8 and 7 as a 32-bit number.
  EXPECT_EQ(NatKernelDnatRule(web, IpAndPort(), 6, 7, "eth0").hash(),
            hashFields(Vesk::String8("eth0"), web, IpAndPort(), U8{6}, 7U));
  // Hashing stops after the first flag. The last four arguments do not count, so configurations
  // that differ only in them collide.
  EXPECT_EQ(
      NatDynamicConfig("acl", NatTarget::destination, "pool", true, false, false, "list", 9).hash(),
      hashFields(Vesk::String8("acl"), 1U, Vesk::String8("pool"), U8{1}));
}

TEST(Enumeration, RefusesWhatIsNoLiteralButPrintsIt) {
  EXPECT_EQ(NatConntrackEventInstance(3), NatConntrackEvent::conntrackEventDelete);
  EXPECT_EQ(NatTargetInstance("destination"), NatTarget::destination);
  EXPECT_EQ(errorOf([] { NatConntrackEventInstance(4); }), "NatConntrackEvent");
  // Text in quotes is refused here, although valueToStrep puts quotes around a literal.
  EXPECT_EQ(errorOf([] { NatTargetInstance("'source'"); }), "NatTarget");
  EXPECT_EQ(Ip::Nat::valueToStrep(NatType::dynamicNat), "'dynamicNat'");
  std::ostringstream printed;
  // A stream prints a literal without quotes and any other number as the type name with the number
  // in brackets.
  printed << NatTarget::source << ' ' << static_cast<NatConntrackQuery>(-1);
  EXPECT_EQ(printed.str(), "source NatConntrackQuery(-1)");
}

TEST(Marker, IsBoundedOnlyFromTextAndArgumentLists) {
  std::string const outOfBounds = "Marker::value < Marker::min or > Marker::max not allowed";
  EXPECT_EQ(valueToStrep(strepToValue<Marker>("4095")), "4095");
  // The number is reduced to 32 bits before the bounds are compared: 2^32 becomes 0.
  EXPECT_EQ(strepToValue<Marker>("4294967296").value(), 0U);
  EXPECT_EQ(parseError<Marker>("4096"), outOfBounds);
  auto const construct = Marker::GenericIf_::genericIfListConstructor;
  EXPECT_EQ(errorOf([&] { construct(listOf(4096U)); }), outOfBounds);
  // The number of arguments is checked before the bounds, so 4096 is not complained about here.
  EXPECT_EQ(errorOf<Vesk::UnknownArgException>([&] { construct(listOf(4096U, 1U)); }), "Marker");
  // Bytes and arithmetic go past the bounds unchecked: 5000 is read as it is, and 4000 + 200 gives
  // 4200.
  EXPECT_EQ(fromBytes<Marker>(bytesOf(5000U)).value(), 5000U);
  EXPECT_EQ((Marker(4000) + Marker(200)).value(), 4200U);
}

}  // namespace
}  // namespace Ip::Nat
