// The types of peer synchronisation, in the order in which they are bound.
#pragma once

#include "NatSync/NatSync.h"
#include "Vesk/model/Unit.h"

namespace Ip::Nat::Sync {

/// Each stands after every type that its attributes name.
inline constexpr std::span<Vesk::UnitType const> natSyncTypes =
    Vesk::unitTypesExportingPointerAccess<Status::State, Version, RebootInfo, PortRange, Config,
                                          MountState, AdvertisedConnection, AdvertisedIntfStatus,
                                          AdvertisedStatus, Status>;

}  // namespace Ip::Nat::Sync
