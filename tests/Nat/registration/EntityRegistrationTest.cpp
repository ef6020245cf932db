/*
 * Pins the reflection data that the entity types register, then relies on the same data to make
 * entities. The first half compares the printed registry text, flags and ids with fixed strings,
 * so a moved id or a changed flag shows up as a text difference. The second half makes roots in
 * two ways: by type name inside a Dir, and from a byte stream of constructor parameters. The
 * natTypes table drives two of the tests, so its order is part of what they expect.
 */
#include <gtest/gtest.h>

#include "Nat/registration/NatTypes.h"
#include "Nat/values/Samples.h"
#include "Vesk/LogTesting.h"
#include "Vesk/model/RegistryText.h"

namespace Ip::Nat {
namespace {

TEST(Registration, EachKindOfEntityAttributeHasItsFlags) {
  // The bracketed line lists the constructor parameters. Below it come id, name, type and the two
  // flag words in hexadecimal. A parameter such as connTuple has 220109 40000400, while pktCount,
  // which is no parameter, has 220143 1000400. Being a parameter does not settle the flags:
  // lastChangedTime is one and still has 1000400.
  EXPECT_EQ(registryText(HwNatDynamicConnection::_fwkType()),
            "(connTuple Keplo::ConnTuple, globalAddress Keplo::IpAndPort, "
            R"(target Ip::Nat::NatTarget, addrOnly bool, lastChangedTime Vesk::Seconds)
1 name Vesk::Name 202001 40000400 0
6 isNondestructing bool 2043 1000000 0
154 veskHasAttrLogInterface bool 22001 400 8
258 connTuple ConnTuple 220109 40000400 2
259 globalAddress IpAndPort 220109 40000400 2
260 target NatTarget 220109 40000400 2
261 addrOnly bool 220109 40000400 2
262 pktCount U64 220143 1000400 2
263 pktCountReply U64 220143 1000400 2
264 lastChangedTime Vesk::Seconds 22014b 1000400 2
0 fwkKey ConnTuple 200001 400 0)");

  // The three collections differ in their last column. A collection whose brackets name a field of
  // the member, such as acl or group, ends in 22, while staticNat with its separate StaticKey ends
  // in 2.
  EXPECT_EQ(registryText(IntfConfig::_fwkType()), R"((name Vesk::Name)
1 name Vesk::Name 202001 40000400 0
6 isNondestructing bool 2043 1000000 0
154 veskHasAttrLogInterface bool 22001 400 8
258 staticNat NatStaticConfig[StaticKey] 1a20143 1000400 2
259 dynamicNat NatDynamicConfig[Vesk::String acl] 1a20143 1000400 22
260 twiceNat NatTwiceConfig[U8 group](group U8) 9a20143 11000400 22
0 fwkKey Vesk::Name 200001 400 0)");
  EXPECT_EQ(IntfConfig::_fwkType()->attribute(260)->instantiationMode(), 0U);
  EXPECT_FALSE(IntfConfig::_fwkType()->attribute(259)->instantiationMode());

  EXPECT_EQ(Config::_fwkType()->attribute(272)->flags(),
            (Vesk::VeskAttr::AttrFlags{0x220001, 0x40000410}));
  // The two types printed above list a fwkKey under id 0. This one must not have it.
  EXPECT_EQ(NatAddrOnlyConnMapping::_fwkType()->attrScope()->attr("fwkKey"), nullptr);
}

// Peers know an attribute only by its id. A declaration still compiles with a line put into its
// middle, or with a gap in its ids, which hides all that follows.
TEST(Registration, TheLastAttributeOfEachEntityKeepsItsId) {
  std::string last;
  for (Vesk::UnitType const& listed : natTypes) {
    Vesk::VeskType const* const type = listed.descriptor();
    // The table lists values too, and those number their fields from 2, so the walk from 258 makes
    // sense for entities alone.
    if (!type->isEntity()) continue;
    // The walk stops before the first missing id: with 258, 259 and 261 present it would report
    // 259. An entity whose only attribute is 258 never enters the loop. Id 258 itself must exist,
    // since it is dereferenced below without a check.
    Vesk::AttributeId id = 258;
    while (type->attribute(id + 1)) ++id;
    last += std::to_string(id) + " " + type->attribute(id)->name().stdString() + ", ";
  }
  // The entries follow the order of natTypes. Appending an attribute to an entity means changing
  // its pair here.
  EXPECT_EQ(last,
            "259 prefixLen, 258 serviceFtp, 264 version, 260 twiceNat, 277 serviceListConfig, "
            "260 tcpConnCnt, 261 dynamicTrapRule, 292 counterStatus, 265 pktCountReply, "
            "264 lastChangedTime, 263 pktCountReply, 260 twiceNatConnectionHw, 259 intfStatus, ");
}

TEST(RootByTypeName, OnlyTheThreeTopsAreMadeInADirectory) {
  auto const dir = Vesk::makePtr<Vesk::Dir>("nat");
  std::string made;
  for (Vesk::UnitType const& type : natTypes) {
    Vesk::Name const name = type.descriptor()->name();
    try {
      auto const root = dir->entityIs(type.fullName, name);
      EXPECT_TRUE(root->fwkType() == type.descriptor() && root->parent() == dir) << type.fullName;
      // The entry was named after its type, so this string also tells which types were accepted.
      made += root->name().stdString() + " ";
    } catch (Vesk::OpNotSupportedException const&) {
      // A refused type must leave no entry behind under its name. An exception of another kind is
      // not caught and fails the test.
      EXPECT_EQ(dir->entry(name), nullptr);
    }
  }
  EXPECT_EQ(made, "Config Status HwStatus ");
}

TEST(RootByTypeName, EveryEntityIsMadeFromExactlyItsParametersInAStream) {
  Bytes const name = bytesOf(Vesk::Name("Vlan1"));
  auto const address = sample<IpAndPort>();
  // The C++ type of a literal fixes its width in the stream. For HwNatDynamicConnection, 1U is the
  // four-byte target, true is addrOnly and 1.5 is lastChangedTime, in constructor order.
  std::pair<char const*, Bytes> const cases[] = {
      {"PoolConfig", bytesOf(Vesk::Name("pool"), 24U)},
      {"ServiceListConfig", name},
      {"NatTwiceConfig", bytesOf(U8{3})},
      {"IntfConfig", name},
      {"Config", name},
      {"NatAddrOnlyConnMapping", bytesOf(address, Vesk::Name("Vlan1"))},
      {"IntfStatus", name},
      {"Status", name},
      {"HwNatStaticConnection", bytesOf(sample<StaticKey>(), address, 1U, U8{6}, U16{10})},
      {"HwNatDynamicConnection", bytesOf(sample<ConnTuple>(), address, 1U, true, 1.5)},
      {"HwNatTwiceConnection", bytesOf(sample<TwiceNatKey>(), U8{1}, U8{6}, U16{10})},
      {"HwIntfStatus", name},
      {"HwStatus", name},
  };
  for (auto const& [shortName, parameters] : cases) {
    SCOPED_TRACE(shortName);
    auto const* const type =
        Vesk::IntrospectionReactor::global()->type(Vesk::format("Ip::Nat::%s", shortName));
    auto const in = Vesk::makePtr<Vesk::NboAttrLog::In>(parameters);
    auto const root = type->newEntity(in, {}, 1, nullptr);
    EXPECT_EQ(root->fwkType(), type);
    // A constructor that read fewer parameters than listed would leave bytes over here.
    EXPECT_EQ(in->remaining(), 0U);

    // It announces itself with the same bytes.
    Log log;
    log.sender->publish(root);
    Bytes const announced = log.settle().at(0).payload;
    // A search is used because the announcement may hold other bytes around the parameters.
    EXPECT_NE(std::search(announced.begin(), announced.end(), parameters.begin(), parameters.end()),
              announced.end());
    EXPECT_TRUE(log.lastRoot()->veskIsSameInstance(*root));
  }
}

}  // namespace
}  // namespace Ip::Nat
