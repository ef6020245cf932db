// The types by which hosts and subclasses take the mutators, counters, callbacks and factories of
// the NAT model, the operations of its adapters, and what its registration calls. Numbers of up to
// 32 bits, flags, enumerations, names, strings, addresses and interface ids go by value; doubles,
// 64-bit numbers and values go by const reference; an iterator by reference. Each line fails to
// compile when a parameter drifts to the other side.
#include <ostream>

#include "Nat/config/Config.h"
#include "Nat/hw/HwStatus.h"
#include "Nat/status/Status.h"
#include "NatCopy/NatCopy.h"
#include "Vesk/SignatureTesting.h"
#include "Vesk/model/AdapterOf.h"
#include "Vesk/runtime/IntrospectionReactor.h"

namespace Ip::Nat {
namespace {

using Keplo::ConnTuple;
using Keplo::IntfId;
using Keplo::IpAddr;
using Keplo::IpAddrWithFullMask;
using Keplo::IpAndPort;
using Vesk::AttributeId;
using Vesk::Name;
using Vesk::Ptr;
using Vesk::Seconds;
using Vesk::String8;
using Vesk::VeskAttr;
using Vesk::VeskType;
using Vesk::Testing::takes;
using Out = Vesk::NboAttrLog::Out;

// The global configuration.
static_assert(takes<void (Config::*)(double const&)>(&Config::udpTimeoutIs));
// A caller writing tcpTimeoutIs(5.0) would compile with a double by value or by reference. A
// pointer to the member would not, because the two are different function types, and that is what
// these lines hold fixed.
static_assert(takes<void (Config::*)(double const&)>(&Config::tcpTimeoutIs));
static_assert(takes<void (Config::*)(double const&)>(&Config::finWaitTimeoutIs));
static_assert(takes<void (Config::*)(double const&)>(&Config::synTimeoutIs));
// The built-in type is spelled out instead of an alias, so a change of the alias behind the
// declaration shows up here too.
static_assert(takes<void (Config::*)(unsigned int)>(&Config::connLimitIs));
static_assert(takes<void (Config::*)(bool)>(&Config::counterEnabledIs));
// The setter takes the record alone while the removal below takes an IpAddr, so the key has to
// come from within the record. Compare connMarkRuleIs further down, where the key is a parameter
// of its own.
static_assert(
    takes<void (Config::*)(HostConnectionConfig const&)>(&Config::hostConnectionConfigIs));
// The removed record is returned by value, so the caller can still read it once it has left the
// collection.
static_assert(takes<HostConnectionConfig (Config::*)(IpAddr)>(&Config::hostConnectionConfigDel));
// Creating a child returns a Ptr to it. The key comes first, and what else the child needs
// follows: a PoolConfig takes a number besides its name, an IntfConfig only the name.
static_assert(takes<Ptr<PoolConfig> (Config::*)(Name, unsigned int)>(&Config::poolConfigIs));
static_assert(takes<Ptr<IntfConfig> (Config::*)(Name)>(&Config::intfConfigIs));
// A callback for a keyed attribute is given the key and nothing of the member, so an observer has
// to look the member up to learn its present state.
static_assert(takes<void (Config::NotifieeConst::*)(Name)>(&Config::NotifieeConst::onPoolConfig));
static_assert(
    takes<void (Config::NotifieeConst::*)(IpAddr)>(&Config::NotifieeConst::onHostConnectionConfig));
static_assert(takes<Ptr<Config> (*)(Name)>(&configFactory));
// PoolRange is the key here, and as a value it goes by const reference even in that place; the
// bool stored beside it goes by value.
static_assert(takes<void (PoolConfig::*)(PoolRange const&, bool)>(&PoolConfig::poolRangeIs));
static_assert(takes<void (PoolConfig::*)(unsigned int)>(&PoolConfig::prefixLenIs));
static_assert(takes<void (IntfConfig::*)(NatDynamicConfig const&)>(&IntfConfig::dynamicNatIs));
// An address together with its port counts as a value and goes by const reference, although the
// bare IpAddr above goes by value.
static_assert(
    takes<void (NatTwiceConfig::*)(IpAndPort const&)>(&NatTwiceConfig::srcIpAndPortOldIs));

// A subclass's callbacks override only with the same types.
struct IntfObserver : IntfConfig::Notifiee {
  // Without `override`, a callback whose parameter had drifted would compile as a new function
  // that the model never calls. With it the class definition itself fails, and no object needs to
  // be made.
  void onStaticNat(StaticKey const&) override {}
  void onDynamicNat(Vesk::String8) override {}
  void onTwiceNat(unsigned char) override {}
};
struct StatusObserver : Status::Notifiee {
  void onIntfStatus(Name) override {}
  void onConnMarkRule(unsigned int) override {}
  void onNatKernelDnatRule(NatKernelDnatRule const&) override {}
  // A single attribute has no key to pass on, so its callback takes nothing, unlike the three
  // above.
  void onNewConnEvent() override {}
};

// The kernel's status: its 64-bit counters, and those of 32 bits.
static_assert(takes<void (Status::*)(unsigned long long const&)>(&Status::newConnEventIs));
// The rule concerns parameters: the amount goes in by const reference, but the result comes back
// by value. The type is unsigned long long exactly; unsigned long is a different type even where
// both have 64 bits.
static_assert(
    takes<unsigned long long (Status::*)(unsigned long long const&)>(&Status::newConnEventInc));
static_assert(takes<void (Status::*)(unsigned long long const&)>(&Status::estAfterCloseIs));
static_assert(
    takes<unsigned long long (Status::*)(unsigned long long const&)>(&Status::estAfterCloseInc));
static_assert(takes<void (Status::*)(unsigned long long const&)>(&Status::nlMsgErrIs));
static_assert(
    takes<unsigned long long (Status::*)(unsigned long long const&)>(&Status::nlMsgErrInc));
// At 32 bits the same pair of setter and increment passes its number by value.
static_assert(takes<void (Status::*)(unsigned int)>(&Status::clearCountersRequestIs));
static_assert(takes<unsigned int (Status::*)(unsigned int)>(&Status::clearCountersRequestInc));
static_assert(takes<void (Status::*)(unsigned int)>(&Status::connLimitLowMarkIs));
static_assert(takes<void (Status::*)(bool)>(&Status::natSupportedIs));
static_assert(takes<void (Status::*)(unsigned int, ConnMarkRule const&)>(&Status::connMarkRuleIs));
static_assert(takes<ConnMarkRule (Status::*)(unsigned int)>(&Status::connMarkRuleDel));
// The mirror image of connMarkRuleIs: here the record is the key and the number is the value. Each
// parameter follows its own type, whatever its role.
static_assert(
    takes<void (Status::*)(ConnMarkRuleKey const&, unsigned int)>(&Status::ruleConnMarkIs));
static_assert(
    takes<void (Status::*)(NatKernelDropRule const&, bool)>(&Status::natKernelDropRuleIs));
// Removing a child gives back a Ptr to it, so a caller can go on holding the child after its owner
// has dropped it.
static_assert(takes<Ptr<IntfStatus> (Status::*)(Name)>(&Status::intfStatusDel));
static_assert(takes<void (Status::NotifieeConst::*)(Name)>(&Status::NotifieeConst::onIntfStatus));
static_assert(
    takes<void (Status::NotifieeConst::*)(unsigned int)>(&Status::NotifieeConst::onConnMarkRule));
// The callback's parameter follows the key's type, not the value's: ConnMarkRuleKey goes by const
// reference although the attribute stores a plain number.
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
// The result has the type that the setter stores beside the key: bool here, as connMarkRuleDel
// returns a ConnMarkRule.
static_assert(takes<bool (HwNatStaticConnection::*)(IpAddrWithFullMask const&)>(
    &HwNatStaticConnection::filterAddressDel));
static_assert(takes<void (HwNatStaticConnection::NotifieeConst::*)(IpAddrWithFullMask const&)>(
    &HwNatStaticConnection::NotifieeConst::onFilterAddress));
// A time goes the way of the doubles, by const reference, both here and in the factories below.
static_assert(takes<void (HwNatDynamicConnection::*)(Seconds const&)>(
    &HwNatDynamicConnection::lastChangedTimeIs));
static_assert(takes<void (HwNatDynamicConnection::*)(unsigned long long const&)>(
    &HwNatDynamicConnection::pktCountReplyIs));
static_assert(takes<unsigned long long (HwNatDynamicConnection::*)(unsigned long long const&)>(
    &HwNatDynamicConnection::pktCountReplyInc));
static_assert(takes<unsigned long long (HwNatTwiceConnection::*)(unsigned long long const&)>(
    &HwNatTwiceConnection::pktCountInc));
// The same five parameters in the same order appear in HwIntfStatus::dynamicConnectionHwIs below.
// Whoever changes one list has to look at the other, and at both assertions.
static_assert(
    takes<Ptr<HwNatDynamicConnection> (*)(ConnTuple const&, IpAndPort const&, NatTarget, bool,
                                          Seconds const&)>(&hwNatDynamicConnectionFactory));
// The two unsigned char parameters have the same type, so this line fixes their number and place
// but cannot tell one from the other.
static_assert(takes<Ptr<HwNatTwiceConnection> (*)(TwiceNatKey const&, unsigned char, unsigned char,
                                                  unsigned short)>(&hwNatTwiceConnectionFactory));
// The owner's way of making a child: the key first, then what the child is made from, with the
// enumeration and the two small numbers by value.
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
// The same pair of signatures as on HwNatStaticConnection. That one is an entity and this one a
// value, so each is checked for itself.
static_assert(takes<void (NatStaticConnection::*)(IpAddrWithFullMask const&, bool)>(
    &NatStaticConnection::filterAddressIs));
static_assert(takes<bool (NatStaticConnection::*)(IpAddrWithFullMask const&)>(
    &NatStaticConnection::filterAddressDel));
// IntfId belongs to Keplo and not to the NAT model, yet its string goes by value as well.
static_assert(takes<void (IntfId::*)(String8)>(&IntfId::handleInitialized));

// Removal through an iterator that stands on the member. The writable one is taken by reference;
// one from a const walk still serves, and neither makes a call ambiguous.
static_assert(
    takes<bool (PoolConfig::*)(PoolConfig::PoolRangeMap::Iterator&)>(&PoolConfig::poolRangeDel));
// Both overloads share one name, so the pointer type written here is what selects this one. An
// exact match is needed: Iterator& and IteratorConst const& do not convert into each other in a
// function's type.
static_assert(takes<bool (PoolConfig::*)(PoolConfig::PoolRangeMap::IteratorConst const&)>(
    &PoolConfig::poolRangeDel));
// The parameters of a requires-expression are only names with types. Nothing is constructed or
// called; each line just has to resolve to one overload.
static_assert(requires(PoolConfig & pool, PoolConfig::PoolRangeMap::Iterator& at,
                       PoolConfig::PoolRangeMap::IteratorConst const& walked) {
  pool.poolRangeDel(at);
  pool.poolRangeDel(walked);
  // A temporary cannot bind to a non-const reference, so one of the other overloads has to accept
  // this iterator.
  pool.poolRangeDel(PoolConfig::PoolRangeMap::Iterator());
  // Removal by key must remain reachable beside the two iterator forms.
  pool.poolRangeDel(PoolRange());
});
// Through a non-const reference the removal is able to change the caller's own iterator, which a
// copy would not allow. The result is the removed child.
static_assert(takes<Ptr<NatTwiceConfig> (IntfConfig::*)(IntfConfig::TwiceNatMap::Iterator&)>(
    &IntfConfig::twiceNatDel));
static_assert(takes<bool (Status::*)(Status::NatKernelDropRuleMap::Iterator&)>(
    &Status::natKernelDropRuleDel));
// Returns the same type as the removal by key above, so a caller may switch between the two forms
// without changing what it does with the result.
static_assert(
    takes<ConnMarkRule (Status::*)(Status::ConnMarkRuleMap::Iterator&)>(&Status::connMarkRuleDel));
static_assert(
    takes<Ptr<IntfStatus> (Status::*)(Status::IntfStatusMap::Iterator&)>(&Status::intfStatusDel));
static_assert(
    takes<NatDynamicConnection (IntfStatus::*)(IntfStatus::DynamicConnectionMap::Iterator&)>(
        &IntfStatus::dynamicConnectionDel));
static_assert(
    takes<Ptr<HwNatStaticConnection> (HwIntfStatus::*)(
        HwIntfStatus::StaticConnectionHwMap::Iterator&)>(&HwIntfStatus::staticConnectionHwDel));
static_assert(
    takes<bool (HwNatStaticConnection::*)(HwNatStaticConnection::FilterAddressMap::Iterator&)>(
        &HwNatStaticConnection::filterAddressDel));

// What an adapter sends for one key: a value with a flag for its removal; a child, null when the
// key has none. These members come from the layers of the adapter's pattern, whose pointers the
// compiler converts only at run time: a requires-expression checks them.
using PoolLog = PoolConfig::VeskNboAttrLogSa;
using IntfLog = IntfConfig::VeskNboAttrLogSa;
using ConfigLog = Config::VeskNboAttrLogSa;
using StatusLog = Status::VeskNboAttrLogSa;
using HwIntfLog = HwIntfStatus::VeskNboAttrLogSa;
// Each line only has to be a valid expression; its value is not looked at. In the first, PoolRange
// is the key, the first bool is the value stored for it and the last bool is the removal flag,
// which closes each of the value forms. The child forms have no flag and take the Ptr by const
// reference.
static_assert(requires {
  takes<void (PoolLog::*)(PoolRange const&, bool, bool)>(
      &PoolLog::veskHandlePoolRangeSerializeSing);
  takes<void (IntfLog::*)(String8, NatDynamicConfig const&, bool)>(
      &IntfLog::veskHandleDynamicNatSerializeSing);
  takes<void (ConfigLog::*)(IpAddr, HostConnectionConfig const&, bool)>(
      &ConfigLog::veskHandleHostConnectionConfigSerializeSing);
  takes<void (StatusLog::*)(unsigned int, ConnMarkRule const&, bool)>(
      &StatusLog::veskHandleConnMarkRuleSerializeSing);
  takes<void (StatusLog::*)(ConnMarkRuleKey const&, unsigned int, bool)>(
      &StatusLog::veskHandleRuleConnMarkSerializeSing);
  takes<void (ConfigLog::*)(Name, Ptr<PoolConfig> const&)>(
      &ConfigLog::veskHandlePoolConfigSerializeSing);
  takes<void (IntfLog::*)(unsigned char, Ptr<NatTwiceConfig> const&)>(
      &IntfLog::veskHandleTwiceNatSerializeSing);
  takes<void (StatusLog::*)(Name, Ptr<IntfStatus> const&)>(
      &StatusLog::veskHandleIntfStatusSerializeSing);
  takes<void (HwIntfLog::*)(StaticKey const&, Ptr<HwNatStaticConnection> const&)>(
      &HwIntfLog::veskHandleStaticConnectionHwSerializeSing);
});
// An adapter has the callbacks of an observer, with the same parameters: compare
// Config::NotifieeConst::onPoolConfig above.
static_assert(takes<void (ConfigLog::*)(Name)>(&ConfigLog::onPoolConfig));
static_assert(takes<void (IntfLog::*)(unsigned char)>(&IntfLog::onTwiceNat));
static_assert(takes<void (StatusLog::*)(unsigned int)>(&StatusLog::onConnMarkRule));

// The keys that a transfer still owes, by the same rule, and removed through an iterator.
using PoolFlow = PoolLog::FlowOut;
using IntfFlow = IntfLog::FlowOut;
using StatusFlow = StatusLog::FlowOut;
// Three operations on one collection of flags: `new...` returns a Ptr to the entry, `...Is`
// returns nothing, and `...Del` returns a bool. The key's type alone decides how it is passed, so
// String8, Name and numbers go by value and PoolRange by const reference.
static_assert(requires {
  takes<Ptr<IntfFlow::VeskVeskIsDynamicNatDirty> (IntfFlow::*)(String8, bool)>(
      &IntfFlow::newVeskIsDynamicNatDirty);
  takes<void (IntfFlow::*)(String8, bool)>(&IntfFlow::veskIsDynamicNatDirtyIs);
  takes<bool (IntfFlow::*)(String8)>(&IntfFlow::veskIsDynamicNatDirtyDel);
  takes<void (PoolFlow::*)(PoolRange const&, bool)>(&PoolFlow::veskIsPoolRangeDirtyIs);
  takes<bool (PoolFlow::*)(PoolRange const&)>(&PoolFlow::veskIsPoolRangeDirtyDel);
  takes<bool (PoolFlow::*)(
      Vesk::HashMap<PoolFlow::VeskVeskIsPoolRangeDirty, PoolRange, bool>::Iterator&)>(
      &PoolFlow::veskIsPoolRangeDirtyDel);
  takes<void (StatusFlow::*)(unsigned int, bool)>(&StatusFlow::veskIsConnMarkRuleDirtyIs);
  takes<bool (StatusFlow::*)(Name)>(&StatusFlow::veskIsIntfStatusDirtyDel);
});

// An entity's adapter on an output, and a child's, found from a const owner or not.
static_assert(takes<Ptr<Vesk::Entity::VeskNboAttrLogSa> (Status::*)(Ptr<Out const> const&)>(
    &Status::veskNboAttrLogSa));
// The trailing const is part of the pointer's type, and a const member function does not convert
// to the non-const form, so both overloads have to exist. The adapter that comes back is writable
// in either case.
static_assert(takes<Ptr<Vesk::Entity::VeskNboAttrLogSa> (Status::*)(Ptr<Out const> const&) const>(
    &Status::veskNboAttrLogSa));
// The child's adapter is found through the owner's adapter and comes back as PoolLog, the child's
// own adapter type, while the lookup on Status gives only the base type of Entity.
static_assert(takes<Ptr<PoolLog> (ConfigLog::*)(Ptr<PoolConfig const> const&)>(
    &ConfigLog::poolConfigNboAttrLogAdapter));
static_assert(takes<Ptr<PoolLog> (ConfigLog::*)(Ptr<PoolConfig const> const&) const>(
    &ConfigLog::poolConfigNboAttrLogAdapter));

// Enumerations and values in reflection, by name and on a stream.
static_assert(takes<NatTarget_GenericIf_* (NatTarget_GenericIf_::*)(NatTarget)>(
    &NatTarget_GenericIf_::valIs));
// A plain function pointer to a class member means that the member is static: no reflection object
// is needed before the first one is made.
static_assert(
    takes<Ptr<NatTarget_GenericIf_> (*)(NatTarget, bool)>(&NatTarget_GenericIf_::GenericIf_Is));
static_assert(takes<PoolRange::GenericIf_* (PoolRange::GenericIf_::*)(PoolRange const&)>(
    &PoolRange::GenericIf_::valIs));
static_assert(takes<NatTarget (*)(String8)>(&NatTargetInstance));
// Here the enumeration is obtained from a number, where the line above obtains one from a string.
static_assert(takes<NatType (*)(unsigned int)>(&NatTypeInstance));
// The explicit template argument picks one instance of the stream operator. The enumeration goes
// by const reference here, unlike in the setters.
static_assert(
    takes<std::ostream& (*)(std::ostream&, NatTarget const&)>(&Vesk::operator<< <NatTarget>));

// The copy handler, and what it inherits from the session's handler.
static_assert(
    takes<Ptr<Cli::Session::Copied> (ConfigCopyHandler::*)(Name)>(&ConfigCopyHandler::copiedIs));
// A pointer to an inherited member has the base's type and converts to one of the derived class,
// so this holds wherever in the hierarchy the function is declared. The first entity is writable
// and the second const, which keeps the two from being swapped unnoticed when the second is held
// as const.
static_assert(takes<Ptr<Cli::Session::PostAttributeCopy> (ConfigCopyHandler::*)(
                  unsigned int, Ptr<Vesk::Entity> const&, Ptr<Vesk::Entity const> const&, String8,
                  Name)>(&ConfigCopyHandler::postAttributeCopyIs));
// Only the number comes through, the first parameter of postAttributeCopyIs; the entities and
// names are not passed along.
static_assert(takes<void (ConfigCopyHandler::NotifieeConst::*)(unsigned int)>(
    &ConfigCopyHandler::NotifieeConst::onPostAttributeCopy));
static_assert(takes<void (NatTwiceConfig::*)(unsigned int)>(&NatTwiceConfig::versionIs));

// The registry, as a type's registration calls it.
static_assert(takes<Ptr<VeskAttr> (Vesk::IntrospectionReactor::*)(
                  Ptr<VeskType> const&, Name, Ptr<VeskType> const&, Ptr<VeskType> const&,
                  VeskAttr::AttrFlags const&, VeskAttr::VeskAttrIntrospectionFlags, AttributeId)>(
    &Vesk::IntrospectionReactor::defNoninstantiatingAttr));
// The flags go by const reference and the id by value. The two raw VeskAttr pointers stand beside
// Ptr parameters, and the assertion keeps that difference.
static_assert(
    takes<Ptr<VeskAttr> (VeskAttr::*)(Name, Ptr<VeskType> const&, VeskAttr*, VeskAttr*,
                                      VeskAttr::AttrFlags const&, AttributeId)>(&VeskAttr::attrIs));
static_assert(takes<Ptr<VeskAttr> (VeskAttr::*)(Name)>(&VeskAttr::attrDel));
static_assert(takes<Ptr<VeskAttr> (VeskAttr::*)(Name)>(&VeskAttr::attr));
// A const attribute hands out only const ones, so constness carries over to what is looked up,
// unlike with the adapters above.
static_assert(takes<Ptr<VeskAttr const> (VeskAttr::*)(Name) const>(&VeskAttr::attr));

}  // namespace
}  // namespace Ip::Nat
