/*
 * Tests the collection fields inside values: how they are written, in which order they are kept,
 * and whether copies share state. On the wire a collection is a run of members closed by a default
 * key, which is why a member with a default key is left out. Most cases write a value with
 * bytesOf, read it back with fromBytes, and compare the members that arrive.
 */
#include <gtest/gtest.h>

#include "Nat/values/Samples.h"

namespace Ip::Nat {
namespace {

NatTrapFilter filter(U32 seqNum, U16 port) {
  NatTrapFilter made(seqNum, IpAddrWithFullMask(), IpAddrWithFullMask(), false);
  made.dstPortIs(port);
  return made;
}

TEST(CollectionField, AMemberWithTheDefaultKeyCostsNoOtherMemberOnTheWire) {
  auto const connection = sample<NatStaticConnection>();
  auto withAny = connection;
  withAny.filterAddressIs(IpAddrWithFullMask(), true);
  EXPECT_EQ(bytesOf(withAny), bytesOf(connection));

  NatDynamicTrapRule rule;
  // Both filters have sequence number 0, so they rank equal in order. Just the default one may be
  // dropped; stopping at it would lose the filter for port 80 as well.
  rule.trapFilterIs(NatTrapFilter(), true);
  rule.trapFilterIs(filter(0, 80), true);
  auto const received = fromBytes<NatDynamicTrapRule>(bytesOf(rule));
  EXPECT_EQ(received.trapFilterCount(), 1U);
  EXPECT_TRUE(received.trapFilter(filter(0, 80)));
}

TEST(CollectionField, AKeyedMemberTravelsAfterItsKeyAndIsFiledUnderItsOwn) {
  auto const source = sample<IpAndPort>();
  auto first = sample<NatDynamicConnection>();
  NatAddrOnlySrcIpColl one(source);
  one.newDynamicConnection(first);
  // The key is written ahead of the member, although the member contains it, and a default
  // ConnTuple closes the run.
  EXPECT_EQ(bytesOf(one), bytesOf(source, first.connTuple(), first, ConnTuple()));

  auto later = first;
  EXPECT_EQ(later.pktCountInc(1), first.pktCount() + 1);
  // The second entry is announced under a foreign key, but its own tuple is that of the first. It
  // is filed by its own tuple and replaces the first, so one member remains.
  auto const read = fromBytes<NatAddrOnlySrcIpColl>(
      bytesOf(source, first.connTuple(), first, sample<ConnTuple>(99), later, ConnTuple()));
  EXPECT_EQ(read.dynamicConnectionCount(), 1U);
  EXPECT_EQ(read.dynamicConnection(first.connTuple()), later);
}

TEST(CollectionField, FiltersOfOneSequenceNumberAreAllFoundAndKeepTheirOrder) {
  NatDynamicTrapRule rule;
  // Filters run by descending sequence number: 9 (port 100), then the forty with 5 in order of
  // insertion (ports 40 down to 1), then 3 (port 200).
  std::vector<U16> expected{100};
  rule.trapFilterIs(filter(3, 200), true);
  for (U16 port = 40; port > 0; --port)
    rule.trapFilterIs(filter(5, expected.emplace_back(port)), false);
  rule.trapFilterIs(filter(9, 100), true);
  expected.push_back(200);
  // Setting existing filters again, in the opposite order, changes their value to true but must
  // not move them.
  for (U16 port = 1; port <= 40; ++port) rule.trapFilterIs(filter(5, port), true);

  auto const received = fromBytes<NatDynamicTrapRule>(bytesOf(rule));
  std::vector<U16> walked;
  for (auto member = received.trapFilterIterator(); member; ++member) {
    walked.push_back(member.key().dstPort());
    // The walk is over the received copy while the original is emptied. True comes back only if
    // the filter was found and its second value replaced the false.
    EXPECT_TRUE(rule.trapFilterDel(member.key()));
  }
  EXPECT_EQ(walked, expected);
  EXPECT_TRUE(!rule);
}

TEST(CollectionField, ACopyIsIndependentAndADifferenceThreeLevelsDownCounts) {
  auto const original = sample<NatAddrOnlyShowCmdColl>();
  auto copy = original;
  // These three are copies, so the change has to be put back level by level, from the innermost
  // outwards.
  NatAddrOnlyIntfColl intf = *copy.addrOnlyIntfCollIterator();
  NatAddrOnlySrcIpColl source = *intf.addrOnlySrcIpCollIterator();
  NatDynamicConnection connection = *source.dynamicConnectionIterator();
  connection.connMarkIs(connection.connMark() + 1);
  source.dynamicConnectionIs(connection);
  intf.addrOnlySrcIpCollIs(source);
  copy.addrOnlyIntfCollIs(intf);

  // Putting the interface back replaced the old one instead of adding a fourth.
  EXPECT_EQ(copy.addrOnlyIntfCollCount(), 3U);
  EXPECT_TRUE(original != copy && original < copy);
  copy.addrOnlyIntfCollDelAll();
  EXPECT_TRUE(!copy && copy < original);
  EXPECT_EQ(original, sample<NatAddrOnlyShowCmdColl>());
}

}  // namespace
}  // namespace Ip::Nat
