/*
 * Defines the trap rule and its filter, registered through veskInitNat.
 */
#include "Nat/values/TrapRules.h"

#include "Nat/registration/NatUnit.h"
#include "Vesk/model/ValueImpl.h"

VESK_DEFINE_VALUE(Ip::Nat::NatTrapFilter, veskInitNat)
VESK_DEFINE_VALUE(Ip::Nat::NatDynamicTrapRule, veskInitNat)
