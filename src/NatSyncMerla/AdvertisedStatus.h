// The owner of the shared-memory table of advertised connections.
//
//   auto status = advertisedStatusFactory("sync");
//   Vesk::Dir::root().entityIs(status);   // The table is named for its place, so place it first.
//   status->advertisedConnection().init(::Merla::MerlaType::writer, false, 100'000);
//
// Another process does the same with the mode reader, shadow or keyshadow.
#pragma once

#include "NatSyncMerla/AdvertisedConnection.h"
#include "VeskMerla/Table.h"

namespace Ip::Nat::Sync::Merla {

/// Its entries reach other processes through shared memory, never on an attribute log. Observers
/// hear of each key: in the writer's process at once, in a shadow's when that applies the change.
class AdvertisedStatus : public Vesk::EntityOf<AdvertisedStatus> {
  VESK_ENTITY(Ip::Nat::Sync::Merla, AdvertisedStatus, .hasFactory = true,
              .createdInDirectory = true, .hasAttrLog = false, .reportsIsNondestructing = true)
  VESK_TABLE(258, advertisedConnection, AdvertisedConnection, AdvertisedConnection, key,
             AdvertisedConnectionKey)
  VESK_TABLE_CONTROL(259, advertisedConnection)
};

inline constexpr auto& advertisedStatusFactory = Vesk::factoryOf<AdvertisedStatus>;

}  // namespace Ip::Nat::Sync::Merla

extern template class VeskMerla::Table<
    Ip::Nat::Sync::Merla::AdvertisedStatus::advertisedConnectionAttribute>;
