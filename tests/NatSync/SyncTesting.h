// What the tests of peer synchronisation share.
#pragma once

#include <gtest/gtest.h>

#include "NatSync/NatSync.h"
#include "Vesk/LogTesting.h"
#include "Vesk/model/AdapterOf.h"

namespace Ip::Nat::Sync {

using namespace Vesk::Testing;
using Vesk::makePtr;
using Vesk::Ptr;
using Vesk::String8;

inline Keplo::IntfId const ethernet1("Ethernet1");

// Only the source address depends on the number: tuple(1) starts from 0x0A000001. Different
// numbers therefore give different tuples.
inline Keplo::ConnTuple tuple(U32 number) {
  return {Keplo::IpAddr(0x0A000000 + number), Keplo::IpAddr(0x14000001), 1024, 80, 6};
}

inline Ptr<AdvertisedConnection> connection(U32 number, U32 connMark = 0) {
  return advertisedConnectionFactory(tuple(number), Keplo::IpAndPort(Keplo::IpAddr(1), 2),
                                     NatTarget::source, connMark);
}

/// A published X and its copy.
template <class X>
class Replicated : public testing::Test {
 protected:
  explicit Replicated(Ptr<X> entity) : source(std::move(entity)) {}

  // Puts a record into the log under the number by which the sender knows source. The payload need
  // not match what source holds, which lets a test send partial or contradictory changes.
  void forge(Vesk::AttributeId id, Bytes const& payload, U32 kind = MsgHeader::change) const {
    log.forge({source->entityId(log.sender->out()), id, 1, 0, kind}, payload);
  }
  void forgeMarker(Vesk::AttributeId id, Vesk::StreamAdapter::AttrTransactionType type) const {
    log.adapterOf(source)->sendTransactionMarker(id, type, 0);
  }
  U64 idOf(Vesk::Entity const& entity) const { return entity.entityId(log.sender->out()).value(); }
  /// What the sender still had to send, without the filling of Log::leaveRoom().
  std::string settle() {
    auto records = log.settle();
    // Every record with this label goes, so a test cannot use settle() to look for one.
    std::erase_if(records, [](Record const& record) { return record.label() == "6"; });
    return labels(records);
  }

  // The order of these members matters: copy is made by log from source, so both must be
  // constructed before it.
  Log log;
  Ptr<X> const source;
  Ptr<X> const copy = log.copyOf(source);
};

using Transaction = Vesk::StreamAdapter::AttrTransactionType;

}  // namespace Ip::Nat::Sync
