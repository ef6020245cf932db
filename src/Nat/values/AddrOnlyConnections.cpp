/*
 * Ties the value types for address-only connections, from key to show-command table, to the
 * registration in veskInitNat.
 */
#include "Nat/values/AddrOnlyConnections.h"

#include "Nat/registration/NatUnit.h"
#include "Vesk/model/ValueImpl.h"

VESK_DEFINE_VALUE(Ip::Nat::NatAddrOnlyConnKey, veskInitNat)
VESK_DEFINE_VALUE(Ip::Nat::NatAddrOnlySrcIpColl, veskInitNat)
VESK_DEFINE_VALUE(Ip::Nat::NatAddrOnlyIntfColl, veskInitNat)
VESK_DEFINE_VALUE(Ip::Nat::NatAddrOnlyShowCmdColl, veskInitNat)
