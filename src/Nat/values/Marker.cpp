/*
 * Defines the single bounded-number value, registered through veskInitNat.
 */
#include "Nat/values/Marker.h"

#include "Nat/registration/NatUnit.h"
#include "Vesk/model/ValueImpl.h"

VESK_DEFINE_VALUE(Ip::Nat::Marker, veskInitNat)
