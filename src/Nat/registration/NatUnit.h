// The registration of the NAT model. Private to the library.
#pragma once

namespace Ip::Nat {

/// Declares the NAT types to the registry, once, if it is active.
[[gnu::visibility("hidden")]] void veskInitNat();

/// The load-time initialiser.
[[gnu::visibility("hidden")]] void veskLoadNat();

}  // namespace Ip::Nat
