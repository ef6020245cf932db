/*
 * Holds the unit that lists the table's types, and forwards declaring and loading to it.
 */
#include "NatSyncMerla/NatSyncMerlaUnit.h"

#include "NatSyncMerla/NatSyncMerlaTypes.h"

namespace Ip::Nat::Sync::Merla {
namespace {

constinit Vesk::Unit unit("Ip::Nat::Sync::Merla", natSyncMerlaTypes);

}  // namespace

void veskInitNatSyncMerla() { unit.declare(); }
void veskLoadNatSyncMerla() { unit.load(); }

}  // namespace Ip::Nat::Sync::Merla
