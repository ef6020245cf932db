/*
 * Puts the settings, the session and the three advertised types through one templated check,
 * expectCopiesConverge, which holds the whole logic of the tests; two calls pass it a number of
 * their own.
 */
#include "Nat/Convergence.h"
#include "NatSync/NatSync.h"

namespace Ip::Nat::Sync {
namespace {

using Vesk::Testing::expectCopiesConverge;

TEST(SyncConvergence, SettingsWithLongTexts) { expectCopiesConverge<Config>(); }

TEST(SyncConvergence, SessionWithAllThatItRefersTo) { expectCopiesConverge<Status>(20); }

TEST(SyncConvergence, AdvertisedConnections) {
  expectCopiesConverge<AdvertisedStatus>();
  expectCopiesConverge<AdvertisedIntfStatus>();
  expectCopiesConverge<AdvertisedConnection>(2);
}

}  // namespace
}  // namespace Ip::Nat::Sync
