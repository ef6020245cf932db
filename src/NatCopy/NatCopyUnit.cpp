/*
 * Keeps one unit for both entry points; constinit makes it ready before dynamic initialisers run.
 */
#include "NatCopy/NatCopyUnit.h"

#include "NatCopy/NatCopyTypes.h"

namespace Ip::Nat {
namespace {

constinit Vesk::Unit unit("Ip::Nat", natCopyTypes);

}  // namespace

void veskInitNatCopy() { unit.declare(); }
void veskLoadNatCopy() { unit.load(); }

}  // namespace Ip::Nat
