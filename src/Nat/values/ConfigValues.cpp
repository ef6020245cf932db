/*
 * Supplies the definitions behind the address ranges, keys and rules of the NAT configuration,
 * with veskInitNat as their common registration function.
 */
#include "Nat/values/ConfigValues.h"

#include "Nat/registration/NatUnit.h"
#include "Vesk/model/ValueImpl.h"

VESK_DEFINE_VALUE(Ip::Nat::PoolRange, veskInitNat)
VESK_DEFINE_VALUE(Ip::Nat::StaticKey, veskInitNat)
VESK_DEFINE_VALUE(Ip::Nat::TwiceNatKey, veskInitNat)
VESK_DEFINE_VALUE(Ip::Nat::NatStaticConfig, veskInitNat)
VESK_DEFINE_VALUE(Ip::Nat::NatDynamicConfig, veskInitNat)
VESK_DEFINE_VALUE(Ip::Nat::HostConnectionConfig, veskInitNat)
