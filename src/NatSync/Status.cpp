/*
 * Defines the session entity and its two enumerations, one of them nested in Status itself.
 */
#include "NatSync/Status.h"

#include "NatSync/NatSyncUnit.h"
#include "Vesk/model/EntityImpl.h"
#include "Vesk/model/ValueImpl.h"

VESK_DEFINE_ENUMERATION(Ip::Nat::Sync, MountState, veskInitNatSync)
VESK_DEFINE_ENUMERATION(Ip::Nat::Sync::Status, State, veskInitNatSync)
VESK_DEFINE_ENTITY(Ip::Nat::Sync::Status, veskInitNatSync)
