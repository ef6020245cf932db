// The records of the shared-memory table. Their bytes are a file format, the same on every
// architecture: there is no padding but what is spelled out, and that is zero.
#pragma once

#include "Keplo/ConnTuple.h"
#include "Keplo/IntfId.h"
#include "Nat/values/Enumerations.h"

namespace Ip::Nat::Sync::Merla {

VESK_USING_VALUE_FUNCTIONS

#pragma pack(push, 4)

/// A connection, and the interface on which it was seen.
class AdvertisedConnectionKey : public Vesk::ValueOf<AdvertisedConnectionKey> {
  VESK_VALUE(Ip::Nat::Sync::Merla, AdvertisedConnectionKey)
  static constexpr Vesk::ValueOptions valueOptions{.hasWireForm = false};

  VESK_VALUE_PARAMETER(2, intfId, Keplo::IntfId)
  VESK_VALUE_PARAMETER(3, connTuple, Keplo::ConnTuple)
  VESK_VALUE_PADDING(connTuple, 2)

  VESK_VALUE_ATTRIBUTE(4, hash, function, Vesk::Option::none, U32)
  U32 hash() const { return intfId_.hash() ^ connTuple_.hash(); }
};

/// A connection that is advertised to the peer: its translation and its counters.
class AdvertisedConnection : public Vesk::ValueOf<AdvertisedConnection> {
  VESK_VALUE(Ip::Nat::Sync::Merla, AdvertisedConnection)
  static constexpr Vesk::ValueOptions valueOptions{.ordered = false, .hasWireForm = false};

  VESK_VALUE_PARAMETER(2, key, AdvertisedConnectionKey)
  VESK_VALUE_PARAMETER(3, globalAddress, Keplo::IpAndPort)
  VESK_VALUE_PADDING(globalAddress, 2)
  VESK_VALUE_PARAMETER(4, target, NatTarget)
  VESK_VALUE_PARAMETER(5, connMark, U32)
  VESK_VALUE_PARAMETER(6, fullCone, bool)
  VESK_VALUE_PARAMETER(7, addrOnly, bool)
  VESK_VALUE_PADDING(addrOnly, 2)
  VESK_VALUE_PARAMETER(8, lastActivityTime, Vesk::Seconds)
  VESK_VALUE_PARAMETER(9, tcpState, U8)
  VESK_VALUE_PADDING(tcpState, 3)
  VESK_VALUE_PARAMETER(10, pktCount, U64)
  VESK_VALUE_PARAMETER(11, pktCountReply, U64)

  friend struct FileLayout;
};

#pragma pack(pop)

}  // namespace Ip::Nat::Sync::Merla
