// The types by which hosts take the mutators, counters, callbacks and factories of peer
// synchronisation, and the operations of its adapters, by the same rule as the NAT model's:
// doubles and 64-bit numbers by const reference, as values and references to entities; smaller
// numbers, flags, enumerations, strings, names, addresses and interface ids by value; an iterator
// by reference.
#include <ostream>

#include "NatSync/NatSync.h"
#include "NatSyncMerla/NatSyncMerla.h"
#include "Vesk/SignatureTesting.h"
#include "Vesk/model/AdapterOf.h"

namespace Ip::Nat::Sync {
namespace {

using Keplo::ConnTuple;
using Keplo::IntfId;
using Keplo::IpAddr;
using Keplo::IpAndPort;
using Vesk::Name;
using Vesk::Ptr;
using Vesk::String8;
using Vesk::Testing::takes;

// The session.
static_assert(takes<void (Status::*)(double const&)>(&Status::fsmEstablishedTimeIs));
// The written-out pointer type selects the overload whose address is taken, so a changed parameter
// or result stops the build. Nothing here runs.
static_assert(takes<void (Status::*)(String8)>(&Status::sysnameIs));
static_assert(takes<void (Status::*)(IpAddr)>(&Status::remoteIs));
static_assert(takes<void (Status::*)(IntfId)>(&Status::localIntfIdIs));
static_assert(takes<void (Status::*)(unsigned short)>(&Status::connPortIs));
static_assert(takes<void (Status::*)(unsigned int)>(&Status::retryIs));
// Unlike the setter above, the increment returns a number, of the same width as the amount it
// takes.
static_assert(takes<unsigned int (Status::*)(unsigned int)>(&Status::retryInc));
static_assert(takes<void (Status::*)(Status::State)>(&Status::stateIs));
static_assert(takes<void (Status::*)(MountState)>(&Status::rootMountStateIs));
static_assert(takes<void (Status::*)(bool)>(&Status::shutdownIs));
static_assert(takes<void (Status::*)(Ptr<RebootInfo> const&)>(&Status::natRebootInfoIs));
// This reference is to a const entity, so the session cannot change the advertised status through
// it. natRebootInfoIs above and discoveredStatusIs further down take pointers to entities that can
// be changed.
static_assert(
    takes<void (Status::*)(Ptr<AdvertisedStatus const> const&)>(&Status::advertisedStatusIs));
// The version is a child that the session makes itself: the caller passes a name and gets the
// entity back, whereas a reference is handed in ready-made.
static_assert(takes<Ptr<Version> (Status::*)(Name)>(&Status::natVersionIs));
static_assert(takes<Ptr<Status> (*)(Name)>(&statusFactory));

// What a side advertises.
static_assert(takes<void (AdvertisedConnection::*)(double const&)>(
    &AdvertisedConnection::lastActivityTimeIs));
// Built-in types are spelled out because unsigned long and unsigned long long are distinct types
// even where both have 64 bits. An alias that moved from one to the other would change the
// signature without changing the width.
static_assert(takes<void (AdvertisedConnection::*)(unsigned long long const&)>(
    &AdvertisedConnection::pktCountIs));
static_assert(takes<unsigned long long (AdvertisedConnection::*)(unsigned long long const&)>(
    &AdvertisedConnection::pktCountInc));
static_assert(takes<unsigned long long (AdvertisedConnection::*)(unsigned long long const&)>(
    &AdvertisedConnection::pktCountReplyInc));
static_assert(
    takes<void (AdvertisedConnection::*)(unsigned char)>(&AdvertisedConnection::tcpStateIs));
static_assert(
    takes<void (AdvertisedConnection::*)(unsigned int)>(&AdvertisedConnection::connMarkIs));
// The four arguments become the connection's identity and mark. The target is an enumeration and
// the mark a small number, so both go by value, while the tuple and the address go by reference.
static_assert(takes<Ptr<AdvertisedConnection> (*)(ConnTuple const&, IpAndPort const&, NatTarget,
                                                  unsigned int)>(&advertisedConnectionFactory));
// A port range is two small numbers, but it is a structured value and so goes by reference.
static_assert(takes<void (AdvertisedStatus::*)(PortRange const&)>(&AdvertisedStatus::portRangeIs));
static_assert(takes<Ptr<AdvertisedIntfStatus> (AdvertisedStatus::*)(IntfId)>(
    &AdvertisedStatus::intfStatusIs));
// Deletion is overloaded: this form takes the key, another one below an iterator. Both hand back
// the removed child, so the caller can go on using it.
static_assert(takes<Ptr<AdvertisedIntfStatus> (AdvertisedStatus::*)(IntfId)>(
    &AdvertisedStatus::intfStatusDel));
// Callbacks on collections get the key alone, so a listener has to look the value up in the entity
// and must expect to find none after a deletion.
static_assert(takes<void (AdvertisedStatus::NotifieeConst::*)(IntfId)>(
    &AdvertisedStatus::NotifieeConst::onIntfStatus));
static_assert(takes<void (AdvertisedIntfStatus::NotifieeConst::*)(ConnTuple const&)>(
    &AdvertisedIntfStatus::NotifieeConst::onNatAdvertisedConnection));
static_assert(takes<void (AdvertisedIntfStatus::NotifieeConst::*)(ConnTuple const&)>(
    &AdvertisedIntfStatus::NotifieeConst::onRstConn));
static_assert(takes<void (AdvertisedIntfStatus::*)(Ptr<AdvertisedConnection> const&)>(
    &AdvertisedIntfStatus::natAdvertisedConnectionIs));
// The two maps differ in constness: rstConn takes and returns connections as const, while
// natAdvertisedConnection gives back ones that can be changed. One connection can be in both, as
// the pointer converts towards const but not back.
static_assert(takes<void (AdvertisedIntfStatus::*)(Ptr<AdvertisedConnection const> const&)>(
    &AdvertisedIntfStatus::rstConnIs));
static_assert(takes<Ptr<AdvertisedConnection> (AdvertisedIntfStatus::*)(ConnTuple const&)>(
    &AdvertisedIntfStatus::natAdvertisedConnectionDel));
// The iterator is a non-const reference, so the deletion can update the caller's own iterator, and
// a temporary cannot be passed.
static_assert(takes<Ptr<AdvertisedConnection> (AdvertisedIntfStatus::*)(
                  AdvertisedIntfStatus::NatAdvertisedConnectionMap::Iterator&)>(
    &AdvertisedIntfStatus::natAdvertisedConnectionDel));
static_assert(takes<Ptr<AdvertisedConnection const> (AdvertisedIntfStatus::*)(
                  AdvertisedIntfStatus::RstConnMap::Iterator&)>(&AdvertisedIntfStatus::rstConnDel));
static_assert(takes<Ptr<AdvertisedIntfStatus> (AdvertisedStatus::*)(
                  AdvertisedStatus::IntfStatusMap::Iterator&)>(&AdvertisedStatus::intfStatusDel));
// The mark is passed separately because it is the map's key and the rule does not supply it. A
// connection needs no such argument, since its connTuple is the key.
static_assert(takes<void (AdvertisedStatus::*)(unsigned int, ConnMarkRule const&)>(
    &AdvertisedStatus::connMarkRuleIs));
// A rule is a value, not an entity, so the deletion returns it by value and the result does not
// depend on the erased entry.
static_assert(
    takes<ConnMarkRule (AdvertisedStatus::*)(unsigned int)>(&AdvertisedStatus::connMarkRuleDel));
static_assert(
    takes<ConnMarkRule (AdvertisedStatus::*)(AdvertisedStatus::ConnMarkRuleMap::Iterator&)>(
        &AdvertisedStatus::connMarkRuleDel));

// What their adapters send for one key, and the keys that a transfer still owes. These members
// come from the layers of the adapter's pattern, whose pointers the compiler converts only at run
// time: a requires-expression checks them.
using IntfLog = AdvertisedIntfStatus::VeskNboAttrLogSa;
using StatusLog = AdvertisedStatus::VeskNboAttrLogSa;
using StatusFlow = StatusLog::FlowOut;
// A requires-expression checks that the calls would compile without evaluating them, so the
// pointer conversions need not be constant expressions. Outside a template a mismatch is a compile
// error in itself rather than a false result, and the build stops either way.
static_assert(requires {
  takes<void (IntfLog::*)(ConnTuple const&, Ptr<AdvertisedConnection> const&)>(
      &IntfLog::veskHandleNatAdvertisedConnectionSerializeSing);
  takes<void (IntfLog::*)(ConnTuple const&, Ptr<AdvertisedConnection const> const&)>(
      &IntfLog::veskHandleRstConnSerializeSing);
  takes<void (StatusLog::*)(IntfId, Ptr<AdvertisedIntfStatus> const&)>(
      &StatusLog::veskHandleIntfStatusSerializeSing);
  takes<void (StatusLog::*)(unsigned int, ConnMarkRule const&, bool)>(
      &StatusLog::veskHandleConnMarkRuleSerializeSing);
  takes<void (StatusFlow::*)(IntfId, bool)>(&StatusFlow::veskIsIntfStatusDirtyIs);
  takes<bool (StatusFlow::*)(IntfId)>(&StatusFlow::veskIsIntfStatusDirtyDel);
  takes<void (StatusFlow::*)(unsigned int, bool)>(&StatusFlow::veskIsConnMarkRuleDirtyIs);
  takes<bool (StatusFlow::*)(unsigned int)>(&StatusFlow::veskIsConnMarkRuleDirtyDel);
});
// The adapter has the same callbacks as the observers above, with the same parameter types: a
// changed key reaches it through these. If the types drifted apart, the adapter's function would
// no longer override the observer's.
static_assert(takes<void (StatusLog::*)(IntfId)>(&StatusLog::onIntfStatus));
static_assert(takes<void (StatusLog::*)(unsigned int)>(&StatusLog::onConnMarkRule));

// The link's settings, and the session's state by name, in reflection and on a stream.
static_assert(takes<void (Config::*)(String8)>(&Config::sysnameIs));
static_assert(takes<void (Config::*)(IpAddr)>(&Config::remoteIs));
static_assert(takes<void (Config::*)(IntfId)>(&Config::localIntfIdIs));
static_assert(takes<void (Config::*)(PortRange const&)>(&Config::portRangeIs));
// The period is 16 bits wide, so a larger number passed by a caller is cut down modulo 65536
// before the setter sees it: 65537 would arrive as 1.
static_assert(takes<void (Config::*)(unsigned short)>(&Config::peerExpiryPeriodIs));
static_assert(takes<void (Version::*)(unsigned int)>(&Version::minVersionIs));
static_assert(takes<void (RebootInfo::*)(bool)>(&RebootInfo::rebootIs));
static_assert(takes<void (Status::*)(String8)>(&Status::kernelDevNameIs));
static_assert(takes<void (Status::*)(Ptr<AdvertisedStatus> const&)>(&Status::discoveredStatusIs));
// StateInstance also accepts a number, so the parameter type written here is what picks the form
// that looks a state up by its text.
static_assert(takes<Status::State (*)(String8)>(&Status::StateInstance));
static_assert(takes<MountState (*)(String8)>(&MountStateInstance));
// This setter returns a pointer to its own class where the entities' setters return void, so
// callers may go on from the result.
static_assert(takes<Status::State_GenericIf_* (Status::State_GenericIf_::*)(Status::State)>(
    &Status::State_GenericIf_::valIs));
// The explicit template argument names one instance of the general stream operator. It takes the
// enumeration by const reference, unlike the mutators, which take enumerations by value.
static_assert(takes<std::ostream& (*)(std::ostream&, Status::State const&)>(
    &Vesk::operator<< <Status::State>));
static_assert(
    takes<std::ostream& (*)(std::ostream&, MountState const&)>(&Vesk::operator<< <MountState>));

// The advertised connections in shared memory: a table entity, and its binding to its owner.
namespace Table = Ip::Nat::Sync::Merla;
// The table's AdvertisedStatus and AdvertisedConnection are different classes from those of the
// same names in the enclosing namespace, so the prefix must stay. Entries here are values, not
// entities held by pointer, and the key is not passed separately.
static_assert(takes<void (Table::AdvertisedStatus::*)(Table::AdvertisedConnection const&)>(
    &Table::AdvertisedStatus::advertisedConnectionIs));
// Removal takes the table's own key type rather than a connection tuple, and returns the entry by
// value, as the form with an iterator below does.
static_assert(
    takes<Table::AdvertisedConnection (Table::AdvertisedStatus::*)(
        Table::AdvertisedConnectionKey const&)>(&Table::AdvertisedStatus::advertisedConnectionDel));
static_assert(takes<Table::AdvertisedConnection (Table::AdvertisedStatus::*)(
                  Table::AdvertisedStatus::AdvertisedConnectionMap::Iterator&)>(
    &Table::AdvertisedStatus::advertisedConnectionDel));
// Commit takes a pointer where advertisedConnectionIs takes a reference, so its type also admits
// null.
static_assert(takes<void (Table::AdvertisedStatus::*)(Table::AdvertisedConnection const*)>(
    &Table::AdvertisedStatus::advertisedConnectionCommit));
static_assert(
    takes<void (Table::AdvertisedStatus::NotifieeConst::*)(Table::AdvertisedConnectionKey const&)>(
        &Table::AdvertisedStatus::NotifieeConst::onAdvertisedConnection));
// The binding takes a name, the owning table and a member function of that owner which receives a
// key, in the same form as the observers' callback above. It is checked in a requires-expression,
// so the conversion is not evaluated here either.
static_assert(requires {
  takes<void (Table::AdvertisedStatus::AdvertisedConnectionMap::*)(
      String8, Table::AdvertisedStatus*,
      void(Table::AdvertisedStatus::*)(Table::AdvertisedConnectionKey const&))>(
      &Table::AdvertisedStatus::AdvertisedConnectionMap::entity);
});

}  // namespace
}  // namespace Ip::Nat::Sync
