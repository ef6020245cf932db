/*
 * Supplies the definitions behind the connection records, for kernel tracking, hosts and
 * translations alike, and registers them through veskInitNat.
 */
#include "Nat/values/Connections.h"

#include "Nat/registration/NatUnit.h"
#include "Vesk/model/ValueImpl.h"

VESK_DEFINE_VALUE(Ip::Nat::NetlinkConntrackMsg, veskInitNat)
VESK_DEFINE_VALUE(Ip::Nat::HostConnectionStatus, veskInitNat)
VESK_DEFINE_VALUE(Ip::Nat::NatStaticConnection, veskInitNat)
VESK_DEFINE_VALUE(Ip::Nat::NatDynamicConnection, veskInitNat)
VESK_DEFINE_VALUE(Ip::Nat::NatTwiceConnection, veskInitNat)
