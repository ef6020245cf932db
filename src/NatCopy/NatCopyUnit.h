// The registration of the copy handler and its directory. Private to the library.
#pragma once

namespace Ip::Nat {

/// Declares the two types to the registry, once, if it is active.
[[gnu::visibility("hidden")]] void veskInitNatCopy();

/// The load-time initialiser.
[[gnu::visibility("hidden")]] void veskLoadNatCopy();

}  // namespace Ip::Nat
