/*
 * Compares what the introspection registry holds for the peer-sync types with written-out
 * expectations. The table of texts and natSyncTypes are walked side by side, so an entry must
 * stand at the same position in both. Two further tests cover the order of the declarations, which
 * differs from the order of binding, and which types can be made from a name alone. The tests read
 * the global registry without changing its types, so they do not depend on one another's order.
 */
#include <gtest/gtest.h>

#include "NatSync/NatSyncTypes.h"
#include "Vesk/model/RegistryText.h"

namespace Ip::Nat::Sync {
namespace {

using Vesk::IntrospectionReactor;

std::string const scope = "Ip::Nat::Sync::";

/// What every entity has from its base, before the rows below.
constexpr char const* inherited = "\n1 name Vesk::Name 202001 40000400 0";

/// In the order of binding.
constexpr std::pair<char const*, char const*> declared[] = {
    {"Status::State", R"(()
1 init State 20001 40200400 0
2 connecting State 20001 40200400 0
3 connected State 20001 40200400 0
4 disconnecting State 20001 40200400 0
5 disconnected State 20001 40200400 0
6 failed State 20001 40200400 0)"},
    {"Version", R"((name Vesk::Name)
6 isNondestructing bool 2043 1000000 0
154 veskHasAttrLogInterface bool 22001 400 8
258 minVersion U32 220143 1000400 2
259 minVersionDefault U32 220001 40000410 0
260 maxVersion U32 220143 1000400 2
261 maxVersionDefault U32 220001 40000410 0)"},
    {"RebootInfo", R"((name Vesk::Name)
6 isNondestructing bool 2043 1000000 0
154 veskHasAttrLogInterface bool 22001 400 8
258 reboot bool 220143 1000400 2)"},
    {"PortRange", R"((startPort U32, endPort U32)
2 startPort U32 220109 40000400 2
3 endPort U32 220109 40000400 2)"},
    {"Config", R"((name Vesk::Name)
6 isNondestructing bool 2043 1000000 0
154 veskHasAttrLogInterface bool 22001 400 8
258 description Vesk::String 220143 1000400 2
259 sysname Vesk::String 220143 1000400 2
260 defaultSysname Vesk::String 220001 40000410 0
261 remote IpAddr 220143 1000400 2
262 localIntfId IntfId 220143 1000400 2
263 connPort U16 220143 1000400 2
264 portRange PortRange 220143 1000400 2
265 peerExpiryPeriod U16 220143 1000400 2
266 peerExpiryPeriodDefault U16 220001 40000410 0
267 shutdown bool 220143 1000400 2
268 shutdownDefault bool 220001 40000410 0)"},
    {"MountState", R"(()
0 mountUnmounted MountState 20001 40200400 0
1 mountMounting MountState 20001 40200400 0
2 mountMounted MountState 20001 40200400 0
3 mountFailed MountState 20001 40200400 0)"},
    {"AdvertisedConnection",
     R"((connTuple Keplo::ConnTuple, globalAddress Keplo::IpAndPort, target Ip::Nat::NatTarget, connMark U32)
6 isNondestructing bool 2043 1000000 0
154 veskHasAttrLogInterface bool 22001 400 8
258 connTuple ConnTuple 220109 40000400 2
259 globalAddress IpAndPort 220109 40000400 2
260 target NatTarget 220109 40000400 2
261 connMark U32 22014b 1000400 2
262 fullCone bool 220143 1000400 2
263 addrOnly bool 220143 1000400 2
264 lastActivityTime Vesk::Seconds 220143 1000400 2
265 tcpState U8 220143 1000400 2
266 pktCount U64 220143 1000400 2
267 pktCountReply U64 220143 1000400 2)"},
    {"AdvertisedIntfStatus", R"((intfId Keplo::IntfId)
6 isNondestructing bool 2043 1000000 0
154 veskHasAttrLogInterface bool 22001 400 8
258 intfId IntfId 220109 40000400 2
259 natAdvertisedConnection AdvertisedConnection[ConnTuple connTuple] 9a20143 1000400 22
260 rstConn AdvertisedConnection[ConnTuple connTuple] 9a20143 1000400 22
0 fwkKey IntfId 200001 400 0)"},
    {"AdvertisedStatus", R"((name Vesk::Name)
6 isNondestructing bool 2043 1000000 0
154 veskHasAttrLogInterface bool 22001 400 8
258 portRange PortRange 220143 1000400 2
259 intfStatus AdvertisedIntfStatus[IntfId intfId](intfId Keplo::IntfId) 9a20143 11000400 22
260 connMarkRule ConnMarkRule[U32] 1a20143 1000400 2)"},
    {"Status", R"((name Vesk::Name)
6 isNondestructing bool 2043 1000000 0
154 veskHasAttrLogInterface bool 22001 400 8
258 sysname Vesk::String 220143 1000400 2
259 remote IpAddr 220143 1000400 2
260 connSrc IpAddr 220143 1000400 2
261 connPort U16 220143 1000400 2
262 natPortDefault U16 220001 40000410 0
263 localIntfId IntfId 220143 1000400 2
264 kernelDevName Vesk::String 220143 1000400 2
265 localIntfUp bool 220143 1000400 2
266 retry U32 220143 1000400 2
267 state State 220143 1000400 2
268 shutdown bool 220143 1000400 2
269 rootMountState MountState 220143 1000400 2
270 versionMountState MountState 220143 1000400 2
271 natVersion Version(name Vesk::Name) 8220143 11000400 2
272 rebootMountState MountState 220143 1000400 2
273 natRebootInfo RebootInfo 8220143 1000400 2
274 verCompatible bool 220143 1000400 2
275 statusMountState MountState 220143 1000400 2
276 recoverMountState MountState 220143 1000400 2
277 advertisedStatus AdvertisedStatus 8220143 1000400 2
278 discoveredStatus AdvertisedStatus 8220143 1000400 2
279 recoveredStatus AdvertisedStatus 8220143 1000400 2
280 delAdvConn AdvertisedConnection 8220143 1000400 2
281 fsmEstablishedTime Vesk::Seconds 220143 1000400 2)"},
};

// A text holds the constructor's parameters, then one row per attribute or enumerator that begins
// with its number, name and type. A new attribute, a changed number or another type therefore
// shows up as a difference in the text, and the table has to change along with the declaration.
TEST(SyncRegistration, LoadingBindsEveryTypeWithAllItsAttributes) {
  // The loop below moves `listed` once per row of the table without looking for the end of
  // natSyncTypes. With unequal sizes it could run past that end, so the test must stop here rather
  // than go on.
  ASSERT_EQ(natSyncTypes.size(), std::size(declared));
  auto listed = natSyncTypes.begin();
  for (auto const& [name, text] : declared) {
    EXPECT_EQ(listed->fullName, scope + name);
    // Looking the type up by its full name must give the same descriptor as the list, not merely
    // one with equal contents.
    EXPECT_EQ(IntrospectionReactor::global()->type(scope + name), listed->descriptor());
    std::string expected = text;
    // The shared row goes in at the first line break, between the parameters and the type's own
    // rows: for Version, "(name Vesk::Name)" is followed by row 1 and then by row 6. Enumerations
    // and PortRange are not entities and keep their text as it stands.
    if (listed->descriptor()->isEntity()) expected.insert(expected.find('\n'), inherited);
    EXPECT_EQ(Vesk::Testing::registryText(listed->descriptor()), expected) << name;
    ++listed;
  }
}

// Binding puts Status::State first in the table above, but among the declarations it follows
// Status, the type that encloses it.
TEST(SyncRegistration, TheSessionsStateIsDeclaredInsideTheSession) {
  std::string order;
  for (auto const& declaration : IntrospectionReactor::global()->declarations()) {
    std::string const path = declaration.path.stdString();
    // Declarations from other namespaces are passed over. Those under Merla begin with the same
    // prefix and have to be excluded separately.
    if (!path.starts_with(scope) || path.starts_with(scope + "Merla::")) continue;
    // The declarations also contain attributes, whose paths name no type and so drop out. One
    // attribute is let through as a marker: it shows that the nested State comes after Status
    // itself but before this attribute of the session.
    if (IntrospectionReactor::global()->type(path) || path == scope + "Status::isNondestructing") {
      order += path.substr(scope.size()) + " ";
    }
  }
  EXPECT_EQ(order,
            "Version RebootInfo PortRange Config MountState AdvertisedConnection "
            "AdvertisedIntfStatus AdvertisedStatus Status Status::State Status::isNondestructing ");
}

// These five have a constructor that takes nothing but a name, which is all that newEntity has to
// give them besides the null second argument.
TEST(SyncRegistration, OnlyNamedTypesAreCreatedInADirectory) {
  for (auto const* name : {"Version", "RebootInfo", "Config", "AdvertisedStatus", "Status"}) {
    EXPECT_EQ(IntrospectionReactor::global()->type(scope + name)->newEntity("a", nullptr)->name(),
              "a");
  }
  // A connection needs a tuple, an address, a target and a mark, and an interface status needs an
  // interface id. A name supplies none of these, so creation throws instead of yielding a
  // half-filled entity.
  EXPECT_ANY_THROW(AdvertisedConnection::_fwkType()->newEntity("a", nullptr));
  EXPECT_ANY_THROW(AdvertisedIntfStatus::_fwkType()->newEntity("a", nullptr));
}

}  // namespace
}  // namespace Ip::Nat::Sync
