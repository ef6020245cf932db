// The registration of the shared-memory table. Private to the library.
#pragma once

namespace Ip::Nat::Sync::Merla {

/// Declares the table's types to the registry, once, if it is active.
[[gnu::visibility("hidden")]] void veskInitNatSyncMerla();

/// The load-time initialiser.
[[gnu::visibility("hidden")]] void veskLoadNatSyncMerla();

}  // namespace Ip::Nat::Sync::Merla
