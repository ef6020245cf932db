// IntfStatus::dynamicConnection against std::unordered_map with the same key, value and hash.
#include <malloc.h>

#include <unordered_map>

#include "Bench.h"

namespace Bench {
namespace {

using namespace Ip::Nat;

double heapInUse() {
  auto const heap = mallinfo2();
  // `uordblks` leaves out blocks that malloc maps on their own, as it does for large arrays;
  // `hblkhd` adds them.
  return static_cast<double>(heap.uordblks + heap.hblkhd);
}

template <class Insert, class Lookup>
Figures insertAndLookUp(U32 size, Insert const& insert, Lookup const& packetsOf) {
  auto const all = connections(size);
  auto const tuples = shuffledTuples(size);
  Figures figures;
  double const before = heapInUse();
  // Kept in a local until the heap has been read again: a new entry in `figures` would count as
  // the collection's own memory. The input vectors are made before the first reading for the same
  // reason.
  double const insertTime = timeEach(size, [&] {
    for (auto const& connection : all) insert(connection);
  });
  figures["bytes"] = (heapInUse() - before) / size;
  figures["insert"] = insertTime;
  U64 packets = 0;
  figures["lookup"] = timeEach(size, [&] {
    for (auto const& tuple : tuples) packets += packetsOf(tuple);
  });
  // The packet counts run from 0 to size - 1, so for 1,000 connections they must add up to
  // 499,500. Using the sum also keeps the compiler from dropping the lookups.
  require(packets == U64{size} * (size - 1) / 2, "every connection is found");
  return figures;
}

Figures ours(U32 size) {
  auto const status = statusFactory("nat");
  auto const intf = status->intfStatusIs("Ethernet1");
  return insertAndLookUp(
      size, [&](auto const& connection) { intf->dynamicConnectionIs(connection); },
      [&](auto const& tuple) { return intf->dynamicConnection(tuple).pktCount(); });
}

Figures standard(U32 size) {
  std::unordered_map<Keplo::ConnTuple, NatDynamicConnection, TupleHash> map;
  return insertAndLookUp(
      size,
      [&](auto const& connection) { map.insert_or_assign(connection.connTuple(), connection); },
      [&](auto const& tuple) { return map.at(tuple).pktCount(); });
}

// "collection/insert" is the name given to measure(), a slash and the key in `figures`. A row
// whose names match nothing is left out of the table without a word.
bool const registered = measure("collection", ours) && measure("unordered_map", standard) &&
                        compare("collection insert: time over std::unordered_map's", "<= 1.3",
                                "collection/insert", "unordered_map/insert") &&
                        compare("collection lookup: time over std::unordered_map's", "<= 1.3",
                                "collection/lookup", "unordered_map/lookup") &&
                        compare("collection: memory over std::unordered_map's", "<= 1.1",
                                "collection/bytes", "unordered_map/bytes");

}  // namespace
}  // namespace Bench
