// The rules by which an interface traps packets for dynamic NAT.
#pragma once

#include "Keplo/IpAddr.h"
#include "Nat/values/Enumerations.h"

namespace Ip::Nat {

/// One filter of a trap rule.
class NatTrapFilter : public Vesk::ValueOf<NatTrapFilter> {
  VESK_VALUE(Ip::Nat, NatTrapFilter)
  VESK_VALUE_PARAMETER(2, seqNum, U32)
  VESK_VALUE_PARAMETER(3, source, Keplo::IpAddrWithFullMask)
  VESK_VALUE_PARAMETER(4, destination, Keplo::IpAddrWithFullMask)
  VESK_VALUE_PARAMETER(5, reverse, bool)
  VESK_VALUE_FIELD(6, deny, bool)
  VESK_VALUE_FIELD(7, srcPort, U16)
  VESK_VALUE_FIELD(8, dstPort, U16)
  VESK_VALUE_HASH(9, source_, destination_, srcPort_, dstPort_)

  /// The greater sequence number comes first. Filters that share one are in no order, though
  /// they need not be equal.
  bool operator<(NatTrapFilter const& other) const { return seqNum_ > other.seqNum_; }
};

/// A trap rule; an interface files it under its access list.
class NatDynamicTrapRule : public Vesk::ValueOf<NatDynamicTrapRule> {
  VESK_VALUE(Ip::Nat, NatDynamicTrapRule)
  VESK_VALUE_PARAMETER(2, acl, Vesk::String8)
  VESK_VALUE_FIELD(3, trapAll, bool)
  VESK_VALUE_FIELD(4, denyAll, bool)
  VESK_VALUE_FIELD(5, fullCone, bool)
  VESK_VALUE_FIELD(6, addrOnly, bool)
  VESK_VALUE_PARAMETER(7, vlanId, U16)
  VESK_VALUE_FIELD(8, priority, U32)
  /// Filters that share a sequence number stay in the order of their insertion. The default
  /// filter does not travel on an attribute log.
  VESK_VALUE_MAP(9, trapFilter, TrapFilter, Ordered, NatTrapFilter, bool)
};

}  // namespace Ip::Nat
