// Address-only connections: their key, and the table of them that a show command gathers.
//
// A member whose key is the default one (the zero tuple, 0.0.0.0:0, the empty name) does not
// travel on an attribute log.
#pragma once

#include "Nat/values/Connections.h"

namespace Ip::Nat {

/// A source, and the interface on which it was seen.
class NatAddrOnlyConnKey : public Vesk::ValueOf<NatAddrOnlyConnKey> {
  VESK_VALUE(Ip::Nat, NatAddrOnlyConnKey)
  VESK_VALUE_PARAMETER(2, srcAddr, Keplo::IpAndPort)
  VESK_VALUE_PARAMETER(3, intfName, Vesk::Name)
  VESK_VALUE_HASH(4, intfName_, srcAddr_)
};

/// The connections of one source.
class NatAddrOnlySrcIpColl : public Vesk::ValueOf<NatAddrOnlySrcIpColl> {
  VESK_VALUE(Ip::Nat, NatAddrOnlySrcIpColl)
  VESK_VALUE_PARAMETER(2, srcIp, Keplo::IpAndPort)
  VESK_VALUE_KEYED(3, dynamicConnection, DynamicConnection, Hashed, NatDynamicConnection, connTuple,
                   Keplo::ConnTuple)
};

/// The sources of one interface.
class NatAddrOnlyIntfColl : public Vesk::ValueOf<NatAddrOnlyIntfColl> {
  VESK_VALUE(Ip::Nat, NatAddrOnlyIntfColl)
  VESK_VALUE_PARAMETER(2, intfName, Vesk::Name)
  VESK_VALUE_KEYED(3, addrOnlySrcIpColl, AddrOnlySrcIpColl, Hashed, NatAddrOnlySrcIpColl, srcIp,
                   Keplo::IpAndPort)
};

/// All interfaces.
class NatAddrOnlyShowCmdColl : public Vesk::ValueOf<NatAddrOnlyShowCmdColl> {
  VESK_VALUE(Ip::Nat, NatAddrOnlyShowCmdColl)
  static constexpr Vesk::ValueOptions valueOptions{.bareText = true};

  VESK_VALUE_KEYED(2, addrOnlyIntfColl, AddrOnlyIntfColl, Hashed, NatAddrOnlyIntfColl, intfName,
                   Vesk::Name)
};

}  // namespace Ip::Nat
