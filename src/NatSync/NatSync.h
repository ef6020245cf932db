// The model of peer synchronisation: all that a host includes to use it.
#pragma once

#include "Nat/Nat.h"
#include "NatSync/Advertised.h"
#include "NatSync/Settings.h"
#include "NatSync/Status.h"
