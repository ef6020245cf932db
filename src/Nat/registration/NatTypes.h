// The types of the NAT model, in the order in which they are declared and bound.
#pragma once

#include "Nat/Nat.h"
#include "Vesk/model/Unit.h"

namespace Ip::Nat {

/// Each stands after every type that its attributes name.
inline constexpr std::span<Vesk::UnitType const> natTypes = Vesk::unitTypesExportingPointerAccess<
    NatTarget, NatType, NatConntrackQuery, NatConntrackEvent, Marker, NetlinkConntrackMsg,
    NatTrapFilter, PoolRange, PoolConfig, ServiceListConfig, NatStaticConfig, NatDynamicConfig,
    StaticKey, TwiceNatKey, NatTwiceConfig, IntfConfig, HostConnectionConfig, HostConnectionStatus,
    Config, NatStaticConnection, NatDynamicConnection, NatTwiceConnection, NatDynamicTrapRule,
    NatKernelDropRule, NatKernelDnatRule, NatAddrOnlyConnKey, NatAddrOnlyConnMapping, IntfStatus,
    ConnMarkRuleKey, ConnMarkRule, Status, HwNatStaticConnection, HwNatDynamicConnection,
    HwNatTwiceConnection, HwIntfStatus, HwStatus, NatAddrOnlySrcIpColl, NatAddrOnlyIntfColl,
    NatAddrOnlyShowCmdColl>;

}  // namespace Ip::Nat
