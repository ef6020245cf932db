// Inserts that reach another process: over an attribute log, and as raw records between two
// std::unordered_maps. The clock stops when the other process has them all.
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <unordered_map>

#include "Bench.h"

namespace Bench {
namespace {

using namespace Ip::Nat;
using Vesk::makePtr;
using Vesk::Ptr;
using Vesk::NboAttrLog::Link;

std::array<int, 2> socketPair() {
  std::array<int, 2> ends;
  require(socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()) == 0, "sockets can be made");
  return ends;
}

template <class Condition>
void runUntil(Link const& link, Condition const& done) {
  // The condition is tested first, so a link that closes after the last change has come still
  // counts as done.
  while (!done()) {
    require(link.isOpen(), "the link stays open");
    Oskel::EventLoop::global().dispatch(1.0);
  }
}

// Runs in the forked child. Its three sends answer the three calls of arrive() in overALog():
// interface present, all connections present, copy resynchronised. The two sides must keep the
// same number and order.
void follow(Process const& sender, int first, int second, U32 size) {
  Ptr<Status> copy;
  auto link = makePtr<Link>(first);
  link->onRootIs([&](auto const& root) { copy = Vesk::dynamicCast<Status>(root); });
  runUntil(*link, [&] { return copy && copy->intfStatusHas("Ethernet1"); });
  auto const intf = copy->intfStatus("Ethernet1");
  sender.send(0);
  runUntil(*link, [&] { return intf->dynamicConnectionCount() == size; });
  sender.send(0);

  bool synchronised = false;
  link = makePtr<Link>(second);
  link->resynchronise(copy);
  link->onSynchronisedIs([&](auto const&) { synchronised = true; });
  runUntil(*link, [&] { return synchronised; });
  // With 10,000 connections the other side deletes 1,000 before it publishes on the second link,
  // so 9,000 must remain.
  require(intf->dynamicConnectionCount() == size - size / 10, "the copy loses what has gone");
  sender.send(0);
}

Figures overALog(U32 size) {
  /// How many inserts a host makes before its event loop has a turn.
  constexpr U32 burst = 256;
  auto const first = socketPair(), second = socketPair();
  Process const follower([&](Process& sender) { follow(sender, first[1], second[1], size); });
  auto const all = connections(size);
  auto status = statusFactory("nat");
  IntfStatus& intf = *status->intfStatusIs("Ethernet1");
  auto link = makePtr<Link>(first[0]);
  // Runs the event loop until the link is idle before blocking in receive(), which gives the loop
  // no turn: data still waiting on this side would never leave, and both processes would wait for
  // ever.
  auto const arrive = [&] {
    runUntil(*link, [&] { return link->isIdle(); });
    follower.receive();
  };
  // The empty interface goes ahead, so that setting up the link stays out of the timing.
  link->publish(status);
  arrive();

  Figures figures;
  figures["replicate"] = timeEach(size, [&] {
    for (U32 number = 0; number < size; ++number) {
      intf.dynamicConnectionIs(all[number]);
      if (number % burst == 0) Oskel::EventLoop::global().dispatch();
    }
    arrive();
  });

  // The deletions fall between replacing the first link and publishing on the second, so the
  // follower still has those entries and must learn of their loss by resynchronising.
  link = makePtr<Link>(second[0]);
  for (U32 number = 0; number < size / 10; ++number)
    intf.dynamicConnectionDel(all[number].connTuple());
  figures["resynchronise"] = timeEach(size, [&] {
    link->publish(status);
    arrive();
  });
  figures["destroy"] = timeEach(size, [&] { status = nullptr; });
  return figures;
}

Figures asRawRecords(U32 size) {
  using Record = NatDynamicConnection;
  static_assert(std::is_trivially_copyable_v<Record>);
  constexpr std::size_t recordsInBuffer = (64 << 10) / sizeof(Record);
  // Declared before the fork, so each process has its own map and buffer under the same names.
  std::unordered_map<Keplo::ConnTuple, Record, TupleHash> map;
  std::vector<Record> buffer;
  auto const ends = socketPair();
  Process const follower([&](Process& sender) {
    sender.send(0);
    while (map.size() < size) {
      // Asks for no more than is still to come, as MSG_WAITALL would wait for the rest. With 1,000
      // records to a buffer and 2,500 in all, the reads take 1,000, 1,000 and 500.
      buffer.resize(std::min(recordsInBuffer, size - map.size()));
      require(recv(ends[1], buffer.data(), buffer.size() * sizeof(Record), MSG_WAITALL) > 0,
              "records arrive");
      for (Record const& record : buffer) map.insert_or_assign(record.connTuple(), record);
    }
    sender.send(0);
  });
  auto const all = connections(size);
  auto const flush = [&] {
    // The last flush is empty when `size` is a multiple of the buffer's capacity, so writing zero
    // bytes must pass.
    require(write(ends[0], buffer.data(), buffer.size() * sizeof(Record)) >= 0, "records leave");
    buffer.clear();
  };
  follower.receive();
  return {{"replicate", timeEach(size, [&] {
             for (Record const& record : all) {
               map.insert_or_assign(record.connTuple(), record);
               buffer.push_back(record);
               if (buffer.size() == recordsInBuffer) flush();
             }
             flush();
             follower.receive();
           })}};
}

bool const registered =
    measure("log", overALog) && measure("raw", asRawRecords) &&
    compare("replication: time over raw records between two maps", "<= 1.5", "log/replicate",
            "raw/replicate") &&
    compare("resynchronisation: time over that of replication", "", "log/resynchronise",
            "log/replicate") &&
    compare("destruction: time over that of replication", "", "log/destroy", "log/replicate");

}  // namespace
}  // namespace Bench
