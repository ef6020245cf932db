/*
 * Runs expectCopiesConverge on a whole configuration, then on four of its child types as roots of
 * their own.
 */
#include "Nat/Convergence.h"

namespace Ip::Nat {
namespace {

using Vesk::Testing::expectCopiesConverge;

TEST(ConfigConvergence, WholeConfiguration) { expectCopiesConverge<Config>(20); }

TEST(ConfigConvergence, ChildrenPublishedAsRoots) {
  expectCopiesConverge<PoolConfig>();
  expectCopiesConverge<IntfConfig>();
  expectCopiesConverge<NatTwiceConfig>(2);
  expectCopiesConverge<ServiceListConfig>(2);
}

}  // namespace
}  // namespace Ip::Nat
