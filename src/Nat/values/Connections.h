// The records of connections and of their tracking.
#pragma once

#include "Keplo/ConnTuple.h"
#include "Nat/values/ConfigValues.h"

namespace Ip::Nat {

/// One record of the kernel's connection tracking. No attribute holds it or HostConnectionStatus,
/// so neither comes from a peer, and their readers refuse a target that is no literal.
class NetlinkConntrackMsg : public Vesk::ValueOf<NetlinkConntrackMsg> {
  VESK_VALUE(Ip::Nat, NetlinkConntrackMsg)
  VESK_VALUE_PARAMETER(2, fwdTuple, Keplo::ConnTuple)
  VESK_VALUE_PARAMETER(3, revTuple, Keplo::ConnTuple)
  VESK_VALUE_FIELD(4, globalAddress, Keplo::IpAndPort)
  VESK_VALUE_FIELD(5, target, NatTarget)
  VESK_VALUE_FIELD(6, status, U32)
  VESK_VALUE_FIELD(7, tcpState, U8)
  VESK_VALUE_FIELD(8, mark, U32)
  VESK_VALUE_FIELD(9, timeout, U32)
  VESK_VALUE_FIELD(10, pktCount, U64)
  VESK_VALUE_FIELD(11, pktCountReply, U64)
};

/// The connection state of one host.
class HostConnectionStatus : public Vesk::ValueOf<HostConnectionStatus> {
  VESK_VALUE(Ip::Nat, HostConnectionStatus)
  VESK_VALUE_PARAMETER(2, hostIp, Keplo::IpAddr)
  VESK_VALUE_FIELD(3, dropRule, bool)
  VESK_VALUE_FIELD(4, numConnections, U32)
  VESK_VALUE_FIELD(5, seqNum, U32)
  VESK_VALUE_FIELD(6, connMark, U32)
  VESK_VALUE_FIELD(7, target, NatTarget)
};

/// The connection of a static translation. Like the connections in hardware, which a host may
/// copy it from, it keeps a target that is no literal, as does NatDynamicConnection.
class NatStaticConnection : public Vesk::ValueOf<NatStaticConnection> {
  VESK_VALUE(Ip::Nat, NatStaticConnection)
  VESK_VALUE_PARAMETER(2, localAddress, Keplo::IpAndPort)
  VESK_VALUE_PARAMETER(3, globalAddress, Keplo::IpAndPort)
  VESK_VALUE_PARAMETER(4, target, NatTarget, Vesk::Option::acceptsUnknown)
  VESK_VALUE_PARAMETER(5, protocol, U8)
  VESK_VALUE_PARAMETER(6, vlanId, U16)
  /// The address 0.0.0.0/0 does not travel on an attribute log.
  VESK_VALUE_MAP(7, filterAddress, FilterAddress, Hashed, Keplo::IpAddrWithFullMask, bool)
};

/// A dynamic connection, identified by its tuple.
class NatDynamicConnection : public Vesk::ValueOf<NatDynamicConnection> {
  VESK_VALUE(Ip::Nat, NatDynamicConnection)
  VESK_VALUE_PARAMETER(2, connTuple, Keplo::ConnTuple)
  VESK_VALUE_PARAMETER(3, globalAddress, Keplo::IpAndPort)
  VESK_VALUE_PARAMETER(4, target, NatTarget, Vesk::Option::acceptsUnknown)
  VESK_VALUE_SETTABLE_PARAMETER(5, connMark, U32)
  VESK_VALUE_PARAMETER(6, pktCount, U64)
  VESK_VALUE_PARAMETER(7, pktCountReply, U64)
  VESK_VALUE_FIELD(8, fullCone, bool)
  VESK_VALUE_FIELD(9, addrOnly, bool)

  /// These wrap around, and return the new count.
  U64 pktCountInc(Vesk::Argument<U64> delta) { return pktCount_ += delta; }
  U64 pktCountReplyInc(Vesk::Argument<U64> delta) { return pktCountReply_ += delta; }
};

/// A twice-NAT connection. Its group is a field of its own, beside the one in its key.
class NatTwiceConnection : public Vesk::ValueOf<NatTwiceConnection> {
  VESK_VALUE(Ip::Nat, NatTwiceConnection)
  VESK_VALUE_PARAMETER(2, twiceNatKey, TwiceNatKey)
  VESK_VALUE_PARAMETER(3, group, U8)
  VESK_VALUE_PARAMETER(4, protocol, U8)
  VESK_VALUE_PARAMETER(5, vlanId, U16)
};

}  // namespace Ip::Nat
