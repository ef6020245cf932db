/*
 * Defines the NAT enumerations apart from the value types that use them, with veskInitNat as
 * registration function.
 */
#include "Nat/values/Enumerations.h"

#include "Nat/registration/NatUnit.h"
#include "Vesk/model/ValueImpl.h"

VESK_DEFINE_ENUMERATION(Ip::Nat, NatTarget, veskInitNat)
VESK_DEFINE_ENUMERATION(Ip::Nat, NatType, veskInitNat)
VESK_DEFINE_ENUMERATION(Ip::Nat, NatConntrackQuery, veskInitNat)
VESK_DEFINE_ENUMERATION(Ip::Nat, NatConntrackEvent, veskInitNat)
