/*
 * Binds the list of NAT types to one unit, which does the declaring and loading.
 */
#include "Nat/registration/NatUnit.h"

#include "Nat/registration/NatTypes.h"

namespace Ip::Nat {
namespace {

// Initialised at compile time, so it is ready before any load-time initialiser calls
// veskInitNat().
constinit Vesk::Unit unit("Ip::Nat", natTypes);

}  // namespace

void veskInitNat() { unit.declare(); }
void veskLoadNat() { unit.load(); }

}  // namespace Ip::Nat
