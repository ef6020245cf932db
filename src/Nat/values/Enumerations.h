// The enumerations of the NAT model.
#pragma once

#include "Vesk/model/Value.h"

namespace Ip::Nat {

using Vesk::U16;
using Vesk::U32;
using Vesk::U64;
using Vesk::U8;
VESK_USING_VALUE_FUNCTIONS

/// Which address a translation rewrites.
VESK_ENUMERATION(Ip::Nat, NatTarget, source, destination)

/// The kind of a rule.
VESK_ENUMERATION(Ip::Nat, NatType, staticNat, dynamicNat)

/// A request to the kernel's connection tracking.
VESK_ENUMERATION(Ip::Nat, NatConntrackQuery, conntrackQueryCreate, conntrackQueryUpdate,
                 conntrackQueryDelete, conntrackQueryDump)

/// An event from the kernel's connection tracking.
VESK_ENUMERATION(Ip::Nat, NatConntrackEvent, conntrackEventNone, conntrackEventNew,
                 conntrackEventUpdate, conntrackEventDelete)

}  // namespace Ip::Nat
