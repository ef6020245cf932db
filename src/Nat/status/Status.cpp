/*
 * Defines the kernel-state entities, with the root Status after the IntfStatus it holds.
 */
#include "Nat/status/Status.h"

#include "Nat/registration/NatUnit.h"
#include "Vesk/model/EntityImpl.h"

VESK_DEFINE_ENTITY(Ip::Nat::NatAddrOnlyConnMapping, veskInitNat)
VESK_DEFINE_ENTITY(Ip::Nat::IntfStatus, veskInitNat)
VESK_DEFINE_ENTITY(Ip::Nat::Status, veskInitNat)
