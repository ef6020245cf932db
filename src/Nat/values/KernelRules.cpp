/*
 * Defines the kernel rule values and the connection-mark values beside them, registered through
 * veskInitNat.
 */
#include "Nat/values/KernelRules.h"

#include "Nat/registration/NatUnit.h"
#include "Vesk/model/ValueImpl.h"

VESK_DEFINE_VALUE(Ip::Nat::NatKernelDropRule, veskInitNat)
VESK_DEFINE_VALUE(Ip::Nat::NatKernelDnatRule, veskInitNat)
VESK_DEFINE_VALUE(Ip::Nat::ConnMarkRuleKey, veskInitNat)
VESK_DEFINE_VALUE(Ip::Nat::ConnMarkRule, veskInitNat)
