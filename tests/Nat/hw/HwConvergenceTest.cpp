/*
 * Runs the shared convergence check on a whole hardware status, then on its interface and
 * connection types published as roots.
 */
#include "Nat/Convergence.h"

namespace Ip::Nat {
namespace {

using Vesk::Testing::expectCopiesConverge;

TEST(HwConvergence, WholeStatus) { expectCopiesConverge<HwStatus>(); }

TEST(HwConvergence, ChildrenPublishedAsRoots) {
  expectCopiesConverge<HwIntfStatus>();
  expectCopiesConverge<HwNatStaticConnection>(2);
  expectCopiesConverge<HwNatDynamicConnection>(2);
  expectCopiesConverge<HwNatTwiceConnection>(2);
}

}  // namespace
}  // namespace Ip::Nat
