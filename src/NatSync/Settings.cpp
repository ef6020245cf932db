/*
 * Defines the link's settings; PortRange is a value and the others are entities, hence both
 * implementation headers.
 */
#include "NatSync/Settings.h"

#include "NatSync/NatSyncUnit.h"
#include "Vesk/model/EntityImpl.h"
#include "Vesk/model/ValueImpl.h"

VESK_DEFINE_VALUE(Ip::Nat::Sync::PortRange, veskInitNatSync)
VESK_DEFINE_ENTITY(Ip::Nat::Sync::Config, veskInitNatSync)
VESK_DEFINE_ENTITY(Ip::Nat::Sync::Version, veskInitNatSync)
VESK_DEFINE_ENTITY(Ip::Nat::Sync::RebootInfo, veskInitNatSync)
