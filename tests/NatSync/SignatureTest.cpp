// The types by which hosts take the mutators, counters, callbacks and factories of peer
// synchronisation, by the same rule as the NAT model's: doubles and 64-bit numbers by const
// reference, as values and references to entities; smaller numbers, flags, enumerations, strings,
// names, addresses and interface ids by value.
#include "NatSync/NatSync.h"
#include "Vesk/SignatureTesting.h"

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
static_assert(takes<void (Status::*)(String8)>(&Status::sysnameIs));
static_assert(takes<void (Status::*)(IpAddr)>(&Status::remoteIs));
static_assert(takes<void (Status::*)(IntfId)>(&Status::localIntfIdIs));
static_assert(takes<void (Status::*)(unsigned short)>(&Status::connPortIs));
static_assert(takes<void (Status::*)(unsigned int)>(&Status::retryIs));
static_assert(takes<unsigned int (Status::*)(unsigned int)>(&Status::retryInc));
static_assert(takes<void (Status::*)(Status::State)>(&Status::stateIs));
static_assert(takes<void (Status::*)(MountState)>(&Status::rootMountStateIs));
static_assert(takes<void (Status::*)(bool)>(&Status::shutdownIs));
static_assert(takes<void (Status::*)(Ptr<RebootInfo> const&)>(&Status::natRebootInfoIs));
static_assert(
    takes<void (Status::*)(Ptr<AdvertisedStatus const> const&)>(&Status::advertisedStatusIs));
static_assert(takes<Ptr<Version> (Status::*)(Name)>(&Status::natVersionIs));
static_assert(takes<Ptr<Status> (*)(Name)>(&statusFactory));

// What a side advertises.
static_assert(takes<void (AdvertisedConnection::*)(double const&)>(
    &AdvertisedConnection::lastActivityTimeIs));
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
static_assert(takes<Ptr<AdvertisedConnection> (*)(ConnTuple const&, IpAndPort const&, NatTarget,
                                                  unsigned int)>(&advertisedConnectionFactory));
static_assert(takes<void (AdvertisedStatus::*)(PortRange const&)>(&AdvertisedStatus::portRangeIs));
static_assert(takes<Ptr<AdvertisedIntfStatus> (AdvertisedStatus::*)(IntfId)>(
    &AdvertisedStatus::intfStatusIs));
static_assert(takes<Ptr<AdvertisedIntfStatus> (AdvertisedStatus::*)(IntfId)>(
    &AdvertisedStatus::intfStatusDel));
static_assert(takes<void (AdvertisedStatus::NotifieeConst::*)(IntfId)>(
    &AdvertisedStatus::NotifieeConst::onIntfStatus));
static_assert(takes<void (AdvertisedIntfStatus::NotifieeConst::*)(ConnTuple const&)>(
    &AdvertisedIntfStatus::NotifieeConst::onNatAdvertisedConnection));

}  // namespace
}  // namespace Ip::Nat::Sync
