// The NAT configuration: the global settings, and the pools, interfaces and services below them.
#pragma once

#include "Nat/values/ConfigValues.h"
#include "Vesk/model/DeclareEntity.h"

namespace Ip::Nat {

/// A pool of addresses to translate to.
class PoolConfig : public Vesk::EntityOf<PoolConfig>, public Vesk::HashMapLink {
  // poolRange maps each range to a bool, so a range's presence and its value are separate facts:
  // one set to false is still a key. The prefix length is a parameter that can be changed later,
  // unlike the group of NatTwiceConfig, which has no setter name.
  VESK_ENTITY(Ip::Nat, PoolConfig, .hasFactory = true)
  VESK_MAP(258, poolRange, PoolRange, PoolRange, bool)
  VESK_SETTABLE_PARAMETER(259, prefixLen, PrefixLen, U32)
};

/// The application protocols that a dynamic rule looks into.
class ServiceListConfig : public Vesk::EntityOf<ServiceListConfig>, public Vesk::HashMapLink {
  // FTP starts switched off, so a list that is created and left alone selects no protocol.
  VESK_ENTITY(Ip::Nat, ServiceListConfig, .hasFactory = true)
  VESK_ATTRIBUTE(258, serviceFtp, ServiceFtp, bool, false)
};

/// A rule that translates both ends of a connection.
class NatTwiceConfig : public Vesk::EntityOf<NatTwiceConfig>, public Vesk::HashMapLink {
  // Has no name, unlike the other entities here. The group is a parameter and belongs to the rule
  // from its creation, while the endpoints, protocol and version are attributes that start out
  // empty or 0 and are filled in afterwards.
  VESK_ENTITY(Ip::Nat, NatTwiceConfig, .named = false)
  VESK_PARAMETER(258, group, U8)
  VESK_ATTRIBUTE(259, srcIpAndPortOld, SrcIpAndPortOld, Keplo::IpAndPort, {})
  VESK_ATTRIBUTE(260, dstIpAndPortOld, DstIpAndPortOld, Keplo::IpAndPort, {})
  VESK_ATTRIBUTE(261, srcIpAndPortNew, SrcIpAndPortNew, Keplo::IpAndPort, {})
  VESK_ATTRIBUTE(262, dstIpAndPortNew, DstIpAndPortNew, Keplo::IpAndPort, {})
  VESK_ATTRIBUTE(263, protocol, Protocol, U8, 0)
  VESK_ATTRIBUTE(264, version, Version, U32, 0)
};

/// The rules of one interface, which it is named after.
class IntfConfig : public Vesk::EntityOf<IntfConfig>, public Vesk::HashMapLink {
  // The three kinds of rule are held differently. Static rules are values under a separate
  // StaticKey, dynamic rules are values keyed by their own acl, so there is at most one for each
  // acl, and twice rules are child entities.
  VESK_ENTITY(Ip::Nat, IntfConfig)
  VESK_MAP(258, staticNat, StaticNat, StaticKey, NatStaticConfig)
  VESK_KEYED(259, dynamicNat, DynamicNat, NatDynamicConfig, acl, Vesk::String8)
  VESK_CHILDREN(260, twiceNat, TwiceNat, NatTwiceConfig)
};

/// The root of the configuration.
class Config : public Vesk::EntityOf<Config> {
  // The constants give the starting values, so an untouched configuration has a UDP timeout of 300
  // seconds, or five minutes, and a TCP timeout of 86400, or one day. finWaitTimeout starts from
  // finrstTimeoutDefault, despite the different name. allHostsConnLimit and allHostsLowMarkPerc
  // spell out their 0 and 90, so changing connLimitDefault or connLimitLowMarkPercDefault does not
  // reach them.
  VESK_ENTITY(Ip::Nat, Config, .hasFactory = true, .createdInDirectory = true)
  VESK_CONSTANT(258, udpTimeoutDefault, Vesk::Seconds, 300.0)
  VESK_CONSTANT(259, tcpTimeoutDefault, Vesk::Seconds, 86400.0)
  VESK_CONSTANT(260, finrstTimeoutDefault, Vesk::Seconds, 60.0)
  VESK_CONSTANT(261, synTimeoutDefault, Vesk::Seconds, 60.0)
  VESK_CONSTANT(262, connLimitDefault, U32, 0)
  VESK_CONSTANT(263, connLimitLowMarkPercDefault, U32, 90)
  VESK_ATTRIBUTE(264, udpTimeout, UdpTimeout, Vesk::Seconds, udpTimeoutDefault())
  VESK_ATTRIBUTE(265, tcpTimeout, TcpTimeout, Vesk::Seconds, tcpTimeoutDefault())
  VESK_ATTRIBUTE(266, finWaitTimeout, FinWaitTimeout, Vesk::Seconds, finrstTimeoutDefault())
  VESK_ATTRIBUTE(267, synTimeout, SynTimeout, Vesk::Seconds, synTimeoutDefault())
  VESK_ATTRIBUTE(268, connLimit, ConnLimit, U32, connLimitDefault())
  VESK_ATTRIBUTE(269, connLimitLowMarkPerc, ConnLimitLowMarkPerc, U32,
                 connLimitLowMarkPercDefault())
  VESK_CHILDREN(270, poolConfig, PoolConfig, PoolConfig)
  VESK_CHILDREN(271, intfConfig, IntfConfig, IntfConfig)
  VESK_CONSTANT(272, counterEnabledDefault, bool, false)
  VESK_ATTRIBUTE(273, counterEnabled, CounterEnabled, bool, counterEnabledDefault())
  VESK_KEYED(274, hostConnectionConfig, HostConnectionConfig, HostConnectionConfig, hostIp,
             Keplo::IpAddr)
  VESK_ATTRIBUTE(275, allHostsConnLimit, AllHostsConnLimit, U32, 0)
  VESK_ATTRIBUTE(276, allHostsLowMarkPerc, AllHostsLowMarkPerc, U32, 90)
  VESK_CHILDREN(277, serviceListConfig, ServiceListConfig, ServiceListConfig)
};

// A reference, so this name and Vesk::factoryOf<Config> are one object. The entities declared with
// .hasFactory have such a name; IntfConfig and NatTwiceConfig have neither.
inline constexpr auto& configFactory = Vesk::factoryOf<Config>;
inline constexpr auto& poolConfigFactory = Vesk::factoryOf<PoolConfig>;
inline constexpr auto& serviceListConfigFactory = Vesk::factoryOf<ServiceListConfig>;

}  // namespace Ip::Nat
