/*
 * Defines the connection, interface and root entities that one side advertises, registered through
 * veskInitNatSync.
 */
#include "NatSync/Advertised.h"

#include "NatSync/NatSyncUnit.h"
#include "Vesk/model/EntityImpl.h"

VESK_DEFINE_ENTITY(Ip::Nat::Sync::AdvertisedConnection, veskInitNatSync)
VESK_DEFINE_ENTITY(Ip::Nat::Sync::AdvertisedIntfStatus, veskInitNatSync)
VESK_DEFINE_ENTITY(Ip::Nat::Sync::AdvertisedStatus, veskInitNatSync)
