// The types that copy NAT configuration, in the order in which they are declared and bound.
#pragma once

#include "NatCopy/ConfigCopyHandler.h"
#include "Vesk/model/Unit.h"

namespace Ip::Nat {

inline constexpr std::span<Vesk::UnitType const> natCopyTypes =
    Vesk::unitTypesExportingPointerAccess<ConfigCopyHandler, NatConfigCopyHandlerDir>;

}  // namespace Ip::Nat
