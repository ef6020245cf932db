// The state of NAT in the kernel: its rules, its connections and the counts of what happened.
#pragma once

#include "Nat/values/AddrOnlyConnections.h"
#include "Nat/values/ConfigValues.h"
#include "Nat/values/Connections.h"
#include "Nat/values/KernelRules.h"
#include "Nat/values/TrapRules.h"
#include "Vesk/model/DeclareEntity.h"

namespace Ip::Nat {

/// The connections that share one address-only mapping. A root of its own, which a host makes with
/// Vesk::makePtr.
class NatAddrOnlyConnMapping : public Vesk::EntityOf<NatAddrOnlyConnMapping> {
  VESK_ENTITY(Ip::Nat, NatAddrOnlyConnMapping, .named = false)
  VESK_PARAMETER(258, key, NatAddrOnlyConnKey)
  VESK_KEYED(259, dynamicConnection, DynamicConnection, NatDynamicConnection, connTuple,
             Keplo::ConnTuple)
  VESK_GAUGE(260, tcpConnCnt, TcpConnCnt, U32)
};

/// The connections and trap rules of one interface, which it is named after.
class IntfStatus : public Vesk::EntityOf<IntfStatus>, public Vesk::HashMapLink {
  VESK_ENTITY(Ip::Nat, IntfStatus)
  VESK_MAP(258, staticConnection, StaticConnection, StaticKey, NatStaticConnection)
  VESK_KEYED(259, dynamicConnection, DynamicConnection, NatDynamicConnection, connTuple,
             Keplo::ConnTuple)
  VESK_KEYED(260, twiceNatConnection, TwiceNatConnection, NatTwiceConnection, twiceNatKey,
             TwiceNatKey)
  VESK_KEYED(261, dynamicTrapRule, DynamicTrapRule, NatDynamicTrapRule, acl, Vesk::String8)
};

/// The root of the kernel's state.
class Status : public Vesk::EntityOf<Status> {
  VESK_ENTITY(Ip::Nat, Status, .hasFactory = true, .createdInDirectory = true)
  VESK_ATTRIBUTE(258, natSupported, NatSupported, bool, false)
  VESK_CHILDREN(259, intfStatus, IntfStatus, IntfStatus)
  VESK_MAP(260, connMarkRule, ConnMarkRule, U32, ConnMarkRule, Vesk::Option::ordered)
  /// The reverse of connMarkRule, as far as the host keeps it so.
  VESK_MAP(261, ruleConnMark, RuleConnMark, ConnMarkRuleKey, U32, Vesk::Option::ordered)
  /// In both sets of rules, one that is set to false is still a member.
  VESK_MAP(262, natKernelDropRule, NatKernelDropRule, NatKernelDropRule, bool,
           Vesk::Option::ordered)
  VESK_MAP(263, natKernelDnatRule, NatKernelDnatRule, NatKernelDnatRule, bool,
           Vesk::Option::ordered)
  VESK_ATTRIBUTE(264, connLimitLowMark, ConnLimitLowMark, U32, 0)
  VESK_COUNTER(265, newConnEvent, NewConnEvent, U64)
  VESK_COUNTER(266, updateConnEvent, UpdateConnEvent, U64)
  VESK_COUNTER(267, deleteConnEvent, DeleteConnEvent, U64)
  VESK_COUNTER(268, createConnError, CreateConnError, U64)
  VESK_COUNTER(269, updateConnError, UpdateConnError, U64)
  VESK_COUNTER(270, deleteConnError, DeleteConnError, U64)
  VESK_COUNTER(271, kernelSyncRequest, KernelSyncRequest, U64)
  VESK_COUNTER(272, kernelSyncRequestError, KernelSyncRequestError, U64)
  VESK_COUNTER(273, kernelSyncInProgress, KernelSyncInProgress, U64)
  VESK_COUNTER(274, iptablesWriteError, IptablesWriteError, U64)
  VESK_COUNTER(275, nlReceiveError, NlReceiveError, U64)
  VESK_COUNTER(276, nlNoBufferError, NlNoBufferError, U64)
  VESK_COUNTER(277, nlTruncatedMsg, NlTruncatedMsg, U64)
  VESK_COUNTER(278, nlSeqNumMismatch, NlSeqNumMismatch, U64)
  VESK_COUNTER(279, nlSeqNumRangeMismatch, NlSeqNumRangeMismatch, U64)
  VESK_COUNTER(280, nlBadMsgLen, NlBadMsgLen, U64)
  VESK_COUNTER(281, nlNoSpaceError, NlNoSpaceError, U64)
  VESK_COUNTER(282, nlDumpDoneError, NlDumpDoneError, U64)
  VESK_COUNTER(283, nlDumpIgnoreTcpConn, NlDumpIgnoreTcpConn, U64)
  VESK_COUNTER(284, enobufDumpCnt, EnobufDumpCnt, U64)
  VESK_COUNTER(285, enobufMsgCnt, EnobufMsgCnt, U64)
  VESK_COUNTER(286, eagainDumpCnt, EagainDumpCnt, U64)
  VESK_COUNTER(287, eagainRecvCnt, EagainRecvCnt, U64)
  VESK_COUNTER(288, maxMsgCntInRecvBuf, MaxMsgCntInRecvBuf, U64)
  VESK_COUNTER(289, estAfterClose, EstAfterClose, U64)
  VESK_COUNTER(290, clearCountersRequest, ClearCountersRequest, U32)
  VESK_COUNTER(291, nlMsgErr, NlMsgErr, U64)
  VESK_ATTRIBUTE(292, counterStatus, CounterStatus, bool, false)
};

inline constexpr auto& statusFactory = Vesk::factoryOf<Status>;

}  // namespace Ip::Nat
