// What one side of the link offers the other: its connections by interface, and their marks.
//
// A connection has no owner. It travels as a root of its own, and what refers to it travels as its
// id: a host publishes each connection on the link, before or after it files it. Until then the
// interface's changes wait. The peer's copy lives while it is published or referred to.
#pragma once

#include "Keplo/ConnTuple.h"
#include "Nat/values/KernelRules.h"
#include "NatSync/Settings.h"
#include "Vesk/runtime/Clock.h"

namespace Ip::Nat::Sync {

/// One translated connection. Any number of interfaces may hold it at once. Its target is that of
/// a connection in hardware, which may be a number that is no literal: it is counted and kept.
class AdvertisedConnection : public Vesk::EntityOf<AdvertisedConnection> {
  VESK_ENTITY(Ip::Nat::Sync, AdvertisedConnection, .named = false, .hasFactory = true)
  VESK_PARAMETER(258, connTuple, Keplo::ConnTuple)
  VESK_PARAMETER(259, globalAddress, Keplo::IpAndPort)
  VESK_PARAMETER(260, target, NatTarget, Vesk::Option::acceptsUnknown)
  VESK_SETTABLE_PARAMETER(261, connMark, ConnMark, U32)
  VESK_ATTRIBUTE(262, fullCone, FullCone, bool, false)
  VESK_ATTRIBUTE(263, addrOnly, AddrOnly, bool, false)
  VESK_ATTRIBUTE(264, lastActivityTime, LastActivityTime, Vesk::Seconds, Vesk::now())
  VESK_ATTRIBUTE(265, tcpState, TcpState, U8, 0)
  VESK_COUNTER(266, pktCount, PktCount, U64)
  VESK_COUNTER(267, pktCountReply, PktCountReply, U64)
};

/// The connections of one interface: those that are advertised, and those that are to be reset.
class AdvertisedIntfStatus : public Vesk::EntityOf<AdvertisedIntfStatus>, public Vesk::HashMapLink {
  VESK_ENTITY(Ip::Nat::Sync, AdvertisedIntfStatus, .named = false, .hasFactory = true,
              .reportsIsNondestructing = true)
  VESK_PARAMETER(258, intfId, Keplo::IntfId)
  VESK_REFERENCES(259, natAdvertisedConnection, NatAdvertisedConnection, AdvertisedConnection,
                  connTuple, Keplo::ConnTuple)
  VESK_REFERENCES(260, rstConn, RstConn, AdvertisedConnection const, connTuple, Keplo::ConnTuple)
};

/// The root of what one side advertises.
class AdvertisedStatus : public Vesk::EntityOf<AdvertisedStatus> {
  VESK_ENTITY(Ip::Nat::Sync, AdvertisedStatus, .hasFactory = true, .createdInDirectory = true,
              .reportsIsNondestructing = true)
  VESK_ATTRIBUTE(258, portRange, PortRange, PortRange, {})
  VESK_CHILDREN(259, intfStatus, IntfStatus, AdvertisedIntfStatus, Vesk::Option::seeksNextKey)
  VESK_MAP(260, connMarkRule, ConnMarkRule, U32, ConnMarkRule,
           Vesk::Option::ordered | Vesk::Option::seeksNextKey)
};

inline constexpr auto& advertisedConnectionFactory = Vesk::factoryOf<AdvertisedConnection>;
inline constexpr auto& advertisedIntfStatusFactory = Vesk::factoryOf<AdvertisedIntfStatus>;
inline constexpr auto& advertisedStatusFactory = Vesk::factoryOf<AdvertisedStatus>;

}  // namespace Ip::Nat::Sync
