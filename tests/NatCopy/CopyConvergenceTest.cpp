/*
 * Applies the shared convergence check to the copy handler and to its directory.
 */
#include "Nat/Convergence.h"
#include "NatCopy/NatCopy.h"

namespace Ip::Nat {
namespace {

using Vesk::Testing::expectCopiesConverge;

TEST(CopyConvergence, Handler) { expectCopiesConverge<ConfigCopyHandler>(); }

TEST(CopyConvergence, Directory) { expectCopiesConverge<NatConfigCopyHandlerDir>(); }

}  // namespace
}  // namespace Ip::Nat
