/*
 * Defines the status entity and instantiates its table, which the header declares extern.
 */
#include "NatSyncMerla/AdvertisedStatus.h"

#include "NatSyncMerla/NatSyncMerlaUnit.h"
#include "Vesk/model/EntityImpl.h"

VESK_DEFINE_ENTITY(Ip::Nat::Sync::Merla::AdvertisedStatus, veskInitNatSyncMerla)

template class VeskMerla::Table<
    Ip::Nat::Sync::Merla::AdvertisedStatus::advertisedConnectionAttribute>;
