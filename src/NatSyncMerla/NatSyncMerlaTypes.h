// The types of the shared-memory table, in the order in which they are bound.
#pragma once

#include "NatSyncMerla/AdvertisedStatus.h"
#include "Vesk/model/Unit.h"

namespace Ip::Nat::Sync::Merla {

inline constexpr std::span<Vesk::UnitType const> natSyncMerlaTypes =
    Vesk::unitTypes<AdvertisedConnectionKey, AdvertisedConnection, AdvertisedStatus>;

}  // namespace Ip::Nat::Sync::Merla
