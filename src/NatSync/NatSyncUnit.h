// The registration of peer synchronisation. Private to the library.
#pragma once

namespace Ip::Nat::Sync {

/// Declares the peer-sync types to the registry, once, if it is active.
[[gnu::visibility("hidden")]] void veskInitNatSync();

/// The load-time initialiser.
[[gnu::visibility("hidden")]] void veskLoadNatSync();

}  // namespace Ip::Nat::Sync
