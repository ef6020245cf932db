// The shared-memory table of advertised connections: all that a host includes to use it.
#pragma once

#include "Mem/Files.h"
#include "Merla/SyncGroup.h"
#include "NatSyncMerla/AdvertisedStatus.h"
#include "Vesk/runtime/ArgumentList.h"
#include "Vesk/runtime/Dir.h"
#include "Vesk/runtime/IntrospectionReactor.h"
#include "Vesk/runtime/Reflect.h"
#include "Zorv/Writer.h"
