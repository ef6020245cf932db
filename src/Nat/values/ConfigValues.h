// The keys and rules of the NAT configuration.
#pragma once

#include "Keplo/IpAddr.h"
#include "Nat/values/Enumerations.h"

namespace Ip::Nat {

/// A range of addresses in a pool. Nothing requires the start to lie below the end.
class PoolRange : public Vesk::ValueOf<PoolRange> {
  VESK_VALUE(Ip::Nat, PoolRange)
  VESK_VALUE_PARAMETER(2, startIp, Keplo::IpAddr)
  VESK_VALUE_PARAMETER(3, endIp, Keplo::IpAddr)
  VESK_VALUE_HASH(4, startIp_, endIp_)
};

/// Identifies a static translation, in the configuration, the status and the hardware.
class StaticKey : public Vesk::ValueOf<StaticKey> {
  VESK_VALUE(Ip::Nat, StaticKey)
  VESK_VALUE_PARAMETER(2, localAddress, Keplo::IpAndPort)
  VESK_VALUE_PARAMETER(3, acl, Vesk::String8)
  VESK_VALUE_HASH(4, localAddress_, acl_)
};

/// Identifies a twice-NAT translation: both ends, before and after it.
class TwiceNatKey : public Vesk::ValueOf<TwiceNatKey> {
  VESK_VALUE(Ip::Nat, TwiceNatKey)
  VESK_VALUE_PARAMETER(2, srcIpAndPortOld, Keplo::IpAndPort)
  VESK_VALUE_PARAMETER(3, dstIpAndPortOld, Keplo::IpAndPort)
  VESK_VALUE_PARAMETER(4, srcIpAndPortNew, Keplo::IpAndPort)
  VESK_VALUE_PARAMETER(5, dstIpAndPortNew, Keplo::IpAndPort)
  VESK_VALUE_PARAMETER(6, group, U8)
  VESK_VALUE_HASH(7, srcIpAndPortOld_, dstIpAndPortOld_, srcIpAndPortNew_, dstIpAndPortNew_, group_)
};

/// A static translation rule. A target that is no literal, which a peer of a later version may
/// send, is kept, here and in NatDynamicConfig.
class NatStaticConfig : public Vesk::ValueOf<NatStaticConfig> {
  VESK_VALUE(Ip::Nat, NatStaticConfig)
  VESK_VALUE_PARAMETER(2, localAddress, Keplo::IpAndPort)
  VESK_VALUE_PARAMETER(3, globalAddress, Keplo::IpAndPort)
  VESK_VALUE_PARAMETER(4, target, NatTarget, Vesk::Option::acceptsUnknown)
  VESK_VALUE_PARAMETER(5, acl, Vesk::String8)
  VESK_VALUE_PARAMETER(6, protocol, U8)
  VESK_VALUE_FIELD(7, group, U8)
  VESK_VALUE_HASH(8, localAddress_, globalAddress_, target_, acl_, protocol_, group_)
};

/// A dynamic translation rule; an interface files it under its access list.
class NatDynamicConfig : public Vesk::ValueOf<NatDynamicConfig> {
  VESK_VALUE(Ip::Nat, NatDynamicConfig)
  VESK_VALUE_PARAMETER(2, acl, Vesk::String8)
  VESK_VALUE_PARAMETER(3, target, NatTarget, Vesk::Option::acceptsUnknown)
  VESK_VALUE_PARAMETER(4, pool, Vesk::String8)
  VESK_VALUE_PARAMETER(5, overload, bool)
  VESK_VALUE_PARAMETER(6, fullCone, bool)
  VESK_VALUE_PARAMETER(7, addrOnly, bool)
  VESK_VALUE_PARAMETER(8, serviceList, Vesk::String8)
  VESK_VALUE_PARAMETER(9, priority, U32)
  VESK_VALUE_HASH(10, acl_, target_, pool_, overload_)
};

/// The connection limit of one host.
class HostConnectionConfig : public Vesk::ValueOf<HostConnectionConfig> {
  VESK_VALUE(Ip::Nat, HostConnectionConfig)
  VESK_VALUE_PARAMETER(2, hostIp, Keplo::IpAddr)
  VESK_VALUE_FIELD(3, connLimit, U32)
};

}  // namespace Ip::Nat
