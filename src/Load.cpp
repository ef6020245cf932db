// What runs when the model's library is loaded. The platform's has been loaded in full by then.
#include "Nat/registration/NatUnit.h"
#include "NatSync/NatSyncUnit.h"

namespace {

/// One function runs the initialisers of all units, since their order matters.
[[gnu::constructor]] void loadModel() {
  Ip::Nat::veskLoadNat();
  Ip::Nat::Sync::veskLoadNatSync();
}

}  // namespace
