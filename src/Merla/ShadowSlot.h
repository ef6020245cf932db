// A shadow's copy of one slot.
#pragma once

#include <cstring>

#include "Merla/Engine.h"

namespace Merla {

/// The head of the copy; the value, or just its key, follows.
struct ShadowSlot {
  bool linked() const { return prev != nullptr; }
  RawValue& value() { return toRaw<RawValue>(this[1]); }
  RawValue const& value() const { return toRaw<RawValue>(this[1]); }
  RawKey const& key() const { return keyOf(value()); }

  ShadowSlot* next = nullptr;
  /// The link that points here: a bucket, or another slot's `next`.
  ShadowSlot** prev = nullptr;
  U32 reversedHash = 0;
};

/// What follows the head in one kind of shadow.
struct ShadowSlotKind {
  U32 slotSize() const {
    return Vesk::roundUp<U32>(sizeof(ShadowSlot) + payloadSize, alignof(ShadowSlot));
  }
  void fill(ShadowSlot& slot, RawValue const& value) const {
    std::memcpy(&slot.value(), &value, payloadSize);
  }
  /// Unlinked and holding the default.
  void reset(ShadowSlot& slot) const {
    slot = {};
    fill(slot, *ops.emptyValue);
  }

  Ops const& ops;
  U32 payloadSize;
  bool holdsValue;
};

struct ValueShadowSlot : ShadowSlotKind {
  explicit ValueShadowSlot(Ops const& ops) : ShadowSlotKind{ops, ops.valueSize, true} {}
};

struct KeyShadowSlot : ShadowSlotKind {
  explicit KeyShadowSlot(Ops const& ops) : ShadowSlotKind{ops, ops.keySize, false} {}
};

}  // namespace Merla
