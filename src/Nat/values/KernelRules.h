// The rules kept in the kernel's packet filter, and the connection marks that they match.
#pragma once

#include "Keplo/IpAddr.h"
#include "Nat/values/Enumerations.h"

namespace Ip::Nat {

/// A rule that drops packets.
class NatKernelDropRule : public Vesk::ValueOf<NatKernelDropRule> {
  VESK_VALUE(Ip::Nat, NatKernelDropRule)
  VESK_VALUE_PARAMETER(2, intfName, Vesk::String8)
  VESK_VALUE_PARAMETER(3, acl, Vesk::String8)
  VESK_VALUE_PARAMETER(4, seqNum, U32)
  VESK_VALUE_PARAMETER(5, source, Keplo::IpAddrWithFullMask)
  VESK_VALUE_PARAMETER(6, destination, Keplo::IpAddrWithFullMask)
  VESK_VALUE_PARAMETER(7, deny, bool)
  VESK_VALUE_PARAMETER(8, inToOut, bool)
  VESK_VALUE_PARAMETER(9, connMark, U32)
  VESK_VALUE_PARAMETER(10, deviceName, Vesk::String8)
  VESK_VALUE_HASH(11, source_, destination_, intfName_, acl_, seqNum_, deny_, inToOut_, connMark_,
                  deviceName_)
};

/// A rule that rewrites a destination address and port.
class NatKernelDnatRule : public Vesk::ValueOf<NatKernelDnatRule> {
  VESK_VALUE(Ip::Nat, NatKernelDnatRule)
  VESK_VALUE_PARAMETER(2, oldDstAddress, Keplo::IpAndPort)
  VESK_VALUE_PARAMETER(3, newDstAddress, Keplo::IpAndPort)
  VESK_VALUE_PARAMETER(4, proto, U8)
  VESK_VALUE_PARAMETER(5, connMark, U32)
  VESK_VALUE_PARAMETER(6, intfName, Vesk::String8)
  VESK_VALUE_HASH(7, intfName_, oldDstAddress_, newDstAddress_, proto_, connMark_)
};

/// The interface and the access list that a connection mark stands for.
class ConnMarkRuleKey : public Vesk::ValueOf<ConnMarkRuleKey> {
  VESK_VALUE(Ip::Nat, ConnMarkRuleKey)
  VESK_VALUE_PARAMETER(2, intfName, Vesk::Name)
  VESK_VALUE_PARAMETER(3, aclName, Vesk::String8)
  VESK_VALUE_HASH(4, intfName_, aclName_)
};

/// What a connection mark stands for, and how often it is in use.
class ConnMarkRule : public Vesk::ValueOf<ConnMarkRule> {
  VESK_VALUE(Ip::Nat, ConnMarkRule)
  VESK_VALUE_PARAMETER(2, cmrKey, ConnMarkRuleKey)
  VESK_VALUE_FIELD(3, addrOnly, bool)
  VESK_VALUE_FIELD(4, refCount, U32)
};

}  // namespace Ip::Nat
