// The connections that are programmed into the forwarding hardware, by interface.
#pragma once

#include "Nat/values/ConfigValues.h"
#include "Nat/values/Connections.h"
#include "Vesk/model/DeclareEntity.h"

namespace Ip::Nat {

/// The connection of a static rule. A peer of a later version may know more targets, so a received
/// target that is no literal is counted and kept, here and in HwNatDynamicConnection.
class HwNatStaticConnection : public Vesk::EntityOf<HwNatStaticConnection>,
                              public Vesk::RbTreeLink {
  VESK_ENTITY(Ip::Nat, HwNatStaticConnection, .named = false, .hasFactory = true)
  VESK_PARAMETER(258, staticKey, StaticKey)
  VESK_PARAMETER(259, globalAddress, Keplo::IpAndPort)
  VESK_PARAMETER(260, target, NatTarget, Vesk::Option::acceptsUnknown)
  VESK_PARAMETER(261, protocol, U8)
  VESK_MAP(262, filterAddress, FilterAddress, Keplo::IpAddrWithFullMask, bool,
           Vesk::Option::readOnlyKey)
  VESK_PARAMETER(263, vlanId, U16)
  VESK_COUNTER(264, pktCount, PktCount, U64)
  VESK_COUNTER(265, pktCountReply, PktCountReply, U64)
};

/// A connection that a dynamic rule translates.
class HwNatDynamicConnection : public Vesk::EntityOf<HwNatDynamicConnection>,
                               public Vesk::RbTreeLink {
  VESK_ENTITY(Ip::Nat, HwNatDynamicConnection, .named = false, .hasFactory = true)
  VESK_PARAMETER(258, connTuple, Keplo::ConnTuple)
  VESK_PARAMETER(259, globalAddress, Keplo::IpAndPort)
  VESK_PARAMETER(260, target, NatTarget, Vesk::Option::acceptsUnknown)
  VESK_PARAMETER(261, addrOnly, bool)
  VESK_COUNTER(262, pktCount, PktCount, U64)
  VESK_COUNTER(263, pktCountReply, PktCountReply, U64)
  VESK_SETTABLE_PARAMETER(264, lastChangedTime, LastChangedTime, Vesk::Seconds)
};

/// A connection of which both ends are translated.
class HwNatTwiceConnection : public Vesk::EntityOf<HwNatTwiceConnection>, public Vesk::RbTreeLink {
  VESK_ENTITY(Ip::Nat, HwNatTwiceConnection, .named = false, .hasFactory = true)
  VESK_PARAMETER(258, twiceNatKey, TwiceNatKey)
  /// Independent of the group in the key.
  VESK_PARAMETER(259, group, U8)
  VESK_PARAMETER(260, protocol, U8)
  VESK_PARAMETER(261, vlanId, U16)
  VESK_COUNTER(262, pktCount, PktCount, U64)
  VESK_COUNTER(263, pktCountReply, PktCountReply, U64)
};

/// The connections of one interface, which it is named after. Asking for a connection again with
/// another value of a fixed parameter throws Vesk::NameInUseException and changes nothing; a copy
/// that receives such a connection replaces its own.
class HwIntfStatus : public Vesk::EntityOf<HwIntfStatus>, public Vesk::HashMapLink {
  VESK_ENTITY(Ip::Nat, HwIntfStatus, .hasFactory = true)
  VESK_CHILDREN(258, staticConnectionHw, StaticConnectionHw, HwNatStaticConnection,
                Vesk::Option::ordered)
  VESK_CHILDREN(259, dynamicConnectionHw, DynamicConnectionHw, HwNatDynamicConnection,
                Vesk::Option::ordered)
  VESK_CHILDREN(260, twiceNatConnectionHw, TwiceNatConnectionHw, HwNatTwiceConnection,
                Vesk::Option::ordered)
};

/// The root of the hardware's state.
class HwStatus : public Vesk::EntityOf<HwStatus> {
  VESK_ENTITY(Ip::Nat, HwStatus, .hasFactory = true, .createdInDirectory = true)
  VESK_ATTRIBUTE(258, natSupported, NatSupported, bool, false)
  VESK_CHILDREN(259, intfStatus, IntfStatus, HwIntfStatus, Vesk::Option::seeksNextKey)
};

inline constexpr auto& hwStatusFactory = Vesk::factoryOf<HwStatus>;
inline constexpr auto& hwIntfStatusFactory = Vesk::factoryOf<HwIntfStatus>;
inline constexpr auto& hwNatStaticConnectionFactory = Vesk::factoryOf<HwNatStaticConnection>;
inline constexpr auto& hwNatDynamicConnectionFactory = Vesk::factoryOf<HwNatDynamicConnection>;
inline constexpr auto& hwNatTwiceConnectionFactory = Vesk::factoryOf<HwNatTwiceConnection>;

}  // namespace Ip::Nat
