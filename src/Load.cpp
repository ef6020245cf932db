// The units of the model's library: what runs when it is loaded, and the manifest in its file.
#include "Nat/registration/NatTypes.h"
#include "Nat/registration/NatUnit.h"
#include "NatCopy/NatCopyTypes.h"
#include "NatCopy/NatCopyUnit.h"
#include "NatSync/NatSyncTypes.h"
#include "NatSync/NatSyncUnit.h"
#include "NatSyncMerla/NatSyncMerlaTypes.h"
#include "NatSyncMerla/NatSyncMerlaUnit.h"
#include "Vesk/model/Manifest.h"

namespace {

/// In the order in which they load.
constexpr Vesk::LibraryUnit units[] = {
    {Ip::Nat::natTypes, Ip::Nat::veskLoadNat},
    {Ip::Nat::natCopyTypes, Ip::Nat::veskLoadNatCopy},
    {Ip::Nat::Sync::natSyncTypes, Ip::Nat::Sync::veskLoadNatSync},
    {Ip::Nat::Sync::Merla::natSyncMerlaTypes, Ip::Nat::Sync::Merla::veskLoadNatSyncMerla},
};

/// One function runs all the initialisers, since their order matters. The platform's library has
/// been loaded in full by then.
[[gnu::constructor]] void loadModel() {
  for (Vesk::LibraryUnit const& unit : units) unit.load();
}

// Nothing refers to the manifest and no symbol may name it: the label is one that the assembler
// keeps to itself, and the linker keeps the section by its script. GCC puts no red zone behind an
// object in a named section; Clang has to be told.
#ifdef __clang__
[[clang::no_sanitize("address")]]
#endif
[[gnu::section(".vesk.type"), gnu::aligned(Vesk::manifestBoundary),
  gnu::used]] constinit auto manifest asm(".Lmanifest") = Vesk::manifestOf<units>();

}  // namespace
