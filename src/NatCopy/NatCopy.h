// The copying of NAT configuration between sessions: all that a host includes to use it.
#pragma once

#include "Nat/Nat.h"
#include "NatCopy/ConfigCopyHandler.h"
#include "Vesk/runtime/Trace.h"
