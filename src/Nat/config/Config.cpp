/*
 * Defines the five configuration entities, each after the child entities it holds, and ties them
 * all to veskInitNat.
 */
#include "Nat/config/Config.h"

#include "Nat/registration/NatUnit.h"
#include "Vesk/model/EntityImpl.h"

VESK_DEFINE_ENTITY(Ip::Nat::PoolConfig, veskInitNat)
VESK_DEFINE_ENTITY(Ip::Nat::ServiceListConfig, veskInitNat)
VESK_DEFINE_ENTITY(Ip::Nat::NatTwiceConfig, veskInitNat)
VESK_DEFINE_ENTITY(Ip::Nat::IntfConfig, veskInitNat)
VESK_DEFINE_ENTITY(Ip::Nat::Config, veskInitNat)
