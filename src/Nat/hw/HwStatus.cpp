/*
 * Defines the hardware entities, from single connections up through the interface to the root, all
 * tied to veskInitNat.
 */
#include "Nat/hw/HwStatus.h"

#include "Nat/registration/NatUnit.h"
#include "Vesk/model/EntityImpl.h"

VESK_DEFINE_ENTITY(Ip::Nat::HwNatStaticConnection, veskInitNat)
VESK_DEFINE_ENTITY(Ip::Nat::HwNatDynamicConnection, veskInitNat)
VESK_DEFINE_ENTITY(Ip::Nat::HwNatTwiceConnection, veskInitNat)
VESK_DEFINE_ENTITY(Ip::Nat::HwIntfStatus, veskInitNat)
VESK_DEFINE_ENTITY(Ip::Nat::HwStatus, veskInitNat)
