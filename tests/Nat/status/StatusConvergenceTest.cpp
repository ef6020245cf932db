/*
 * Runs expectCopiesConverge on Status with its default argument and on two other roots with 3.
 */
#include "Nat/Convergence.h"

namespace Ip::Nat {
namespace {

using Vesk::Testing::expectCopiesConverge;

TEST(StatusConvergence, WholeStatus) { expectCopiesConverge<Status>(); }

TEST(StatusConvergence, OtherRoots) {
  expectCopiesConverge<IntfStatus>(3);
  expectCopiesConverge<NatAddrOnlyConnMapping>(3);
}

}  // namespace
}  // namespace Ip::Nat
