// The NAT model: all that a host includes to use it.
#pragma once

#include "Keplo/IntfId.h"
#include "Nat/config/Config.h"
#include "Nat/hw/HwStatus.h"
#include "Nat/status/Status.h"
#include "Nat/values/AddrOnlyConnections.h"
#include "Nat/values/ConfigValues.h"
#include "Nat/values/Connections.h"
#include "Nat/values/Enumerations.h"
#include "Nat/values/KernelRules.h"
#include "Nat/values/Marker.h"
#include "Nat/values/TrapRules.h"
#include "Vesk/runtime/ArgumentList.h"
#include "Vesk/runtime/Dir.h"
#include "Vesk/runtime/IntrospectionReactor.h"
#include "Vesk/runtime/Link.h"
#include "Vesk/runtime/Reflect.h"
