/*
 * Declares and loads peer synchronisation through one unit, which constinit readies before dynamic
 * initialisation.
 */
#include "NatSync/NatSyncUnit.h"

#include "NatSync/NatSyncTypes.h"

namespace Ip::Nat::Sync {
namespace {

constinit Vesk::Unit unit("Ip::Nat::Sync", natSyncTypes);

}  // namespace

void veskInitNatSync() { unit.declare(); }
void veskLoadNatSync() { unit.load(); }

}  // namespace Ip::Nat::Sync
