// The types by which hosts take the mutators, counters, callbacks and factories of the NAT model.
// Numbers of up to 32 bits, flags, enumerations, names, strings, addresses and interface ids go by
// value; doubles, 64-bit numbers and values go by const reference. Each line fails to compile when
// a parameter drifts to the other side.
#include "Nat/config/Config.h"
#include "Nat/hw/HwStatus.h"
#include "Nat/status/Status.h"
#include "Vesk/SignatureTesting.h"

namespace Ip::Nat {
namespace {

using Keplo::ConnTuple;
using Keplo::IpAddr;
using Keplo::IpAddrWithFullMask;
using Keplo::IpAndPort;
using Vesk::Name;
using Vesk::Ptr;
using Vesk::Seconds;
using Vesk::Testing::takes;

// The global configuration.
static_assert(takes<void (Config::*)(double const&)>(&Config::udpTimeoutIs));
static_assert(takes<void (Config::*)(double const&)>(&Config::tcpTimeoutIs));
static_assert(takes<void (Config::*)(double const&)>(&Config::finWaitTimeoutIs));
static_assert(takes<void (Config::*)(double const&)>(&Config::synTimeoutIs));
static_assert(takes<void (Config::*)(unsigned int)>(&Config::connLimitIs));
static_assert(takes<void (Config::*)(bool)>(&Config::counterEnabledIs));
static_assert(
    takes<void (Config::*)(HostConnectionConfig const&)>(&Config::hostConnectionConfigIs));
static_assert(takes<HostConnectionConfig (Config::*)(IpAddr)>(&Config::hostConnectionConfigDel));
static_assert(takes<Ptr<PoolConfig> (Config::*)(Name, unsigned int)>(&Config::poolConfigIs));
static_assert(takes<Ptr<IntfConfig> (Config::*)(Name)>(&Config::intfConfigIs));
static_assert(takes<void (Config::NotifieeConst::*)(Name)>(&Config::NotifieeConst::onPoolConfig));
static_assert(
    takes<void (Config::NotifieeConst::*)(IpAddr)>(&Config::NotifieeConst::onHostConnectionConfig));
static_assert(takes<Ptr<Config> (*)(Name)>(&configFactory));

// The kernel's status: its 64-bit counters, and those of 32 bits.
static_assert(takes<void (Status::*)(unsigned long long const&)>(&Status::newConnEventIs));
static_assert(
    takes<unsigned long long (Status::*)(unsigned long long const&)>(&Status::newConnEventInc));
static_assert(takes<void (Status::*)(unsigned long long const&)>(&Status::estAfterCloseIs));
static_assert(
    takes<unsigned long long (Status::*)(unsigned long long const&)>(&Status::estAfterCloseInc));
static_assert(takes<void (Status::*)(unsigned long long const&)>(&Status::nlMsgErrIs));
static_assert(
    takes<unsigned long long (Status::*)(unsigned long long const&)>(&Status::nlMsgErrInc));
static_assert(takes<void (Status::*)(unsigned int)>(&Status::clearCountersRequestIs));
static_assert(takes<unsigned int (Status::*)(unsigned int)>(&Status::clearCountersRequestInc));
static_assert(takes<void (Status::*)(unsigned int)>(&Status::connLimitLowMarkIs));
static_assert(takes<void (Status::*)(bool)>(&Status::natSupportedIs));
static_assert(takes<void (Status::*)(unsigned int, ConnMarkRule const&)>(&Status::connMarkRuleIs));
static_assert(takes<ConnMarkRule (Status::*)(unsigned int)>(&Status::connMarkRuleDel));
static_assert(
    takes<void (Status::*)(ConnMarkRuleKey const&, unsigned int)>(&Status::ruleConnMarkIs));
static_assert(
    takes<void (Status::*)(NatKernelDropRule const&, bool)>(&Status::natKernelDropRuleIs));
static_assert(takes<Ptr<IntfStatus> (Status::*)(Name)>(&Status::intfStatusDel));
static_assert(takes<void (Status::NotifieeConst::*)(Name)>(&Status::NotifieeConst::onIntfStatus));
static_assert(
    takes<void (Status::NotifieeConst::*)(unsigned int)>(&Status::NotifieeConst::onConnMarkRule));
static_assert(takes<void (Status::NotifieeConst::*)(ConnMarkRuleKey const&)>(
    &Status::NotifieeConst::onRuleConnMark));
static_assert(takes<unsigned int (NatAddrOnlyConnMapping::*)(unsigned int)>(
    &NatAddrOnlyConnMapping::tcpConnCntDec));
static_assert(takes<void (NatAddrOnlyConnMapping::NotifieeConst::*)(ConnTuple const&)>(
    &NatAddrOnlyConnMapping::NotifieeConst::onDynamicConnection));

// The connections that the hardware holds, and their owner.
static_assert(takes<void (HwNatStaticConnection::*)(unsigned long long const&)>(
    &HwNatStaticConnection::pktCountIs));
static_assert(takes<unsigned long long (HwNatStaticConnection::*)(unsigned long long const&)>(
    &HwNatStaticConnection::pktCountInc));
static_assert(takes<void (HwNatStaticConnection::*)(IpAddrWithFullMask const&, bool)>(
    &HwNatStaticConnection::filterAddressIs));
static_assert(takes<bool (HwNatStaticConnection::*)(IpAddrWithFullMask const&)>(
    &HwNatStaticConnection::filterAddressDel));
static_assert(takes<void (HwNatStaticConnection::NotifieeConst::*)(IpAddrWithFullMask const&)>(
    &HwNatStaticConnection::NotifieeConst::onFilterAddress));
static_assert(takes<void (HwNatDynamicConnection::*)(Seconds const&)>(
    &HwNatDynamicConnection::lastChangedTimeIs));
static_assert(takes<void (HwNatDynamicConnection::*)(unsigned long long const&)>(
    &HwNatDynamicConnection::pktCountReplyIs));
static_assert(takes<unsigned long long (HwNatDynamicConnection::*)(unsigned long long const&)>(
    &HwNatDynamicConnection::pktCountReplyInc));
static_assert(takes<unsigned long long (HwNatTwiceConnection::*)(unsigned long long const&)>(
    &HwNatTwiceConnection::pktCountInc));
static_assert(
    takes<Ptr<HwNatDynamicConnection> (*)(ConnTuple const&, IpAndPort const&, NatTarget, bool,
                                          Seconds const&)>(&hwNatDynamicConnectionFactory));
static_assert(takes<Ptr<HwNatTwiceConnection> (*)(TwiceNatKey const&, unsigned char, unsigned char,
                                                  unsigned short)>(&hwNatTwiceConnectionFactory));
static_assert(takes<Ptr<HwNatStaticConnection> (HwIntfStatus::*)(
                  StaticKey const&, IpAndPort const&, NatTarget, unsigned char, unsigned short)>(
    &HwIntfStatus::staticConnectionHwIs));
static_assert(takes<Ptr<HwNatDynamicConnection> (HwIntfStatus::*)(
                  ConnTuple const&, IpAndPort const&, NatTarget, bool, Seconds const&)>(
    &HwIntfStatus::dynamicConnectionHwIs));
static_assert(takes<void (HwStatus::*)(bool)>(&HwStatus::natSupportedIs));

// Values: their counters and setters follow the same rule.
static_assert(takes<unsigned long long (NatDynamicConnection::*)(unsigned long long const&)>(
    &NatDynamicConnection::pktCountInc));
static_assert(takes<unsigned long long (NatDynamicConnection::*)(unsigned long long const&)>(
    &NatDynamicConnection::pktCountReplyInc));
static_assert(
    takes<void (NatDynamicConnection::*)(unsigned int)>(&NatDynamicConnection::connMarkIs));
static_assert(takes<void (NetlinkConntrackMsg::*)(unsigned long long const&)>(
    &NetlinkConntrackMsg::pktCountIs));
static_assert(takes<void (NetlinkConntrackMsg::*)(NatTarget)>(&NetlinkConntrackMsg::targetIs));
static_assert(
    takes<void (NetlinkConntrackMsg::*)(unsigned char)>(&NetlinkConntrackMsg::tcpStateIs));
static_assert(
    takes<void (NetlinkConntrackMsg::*)(IpAndPort const&)>(&NetlinkConntrackMsg::globalAddressIs));

}  // namespace
}  // namespace Ip::Nat
