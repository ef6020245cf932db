// The typed half of sending: each kind of attribute as records, at once or in a deferred transfer.
//
// A value is read from the entity when its record is written, not when it changed.
#pragma once

#include "Vesk/model/FlowOutOf.h"

namespace Vesk {

/// A reference travels as its target's id on the log; null as 0.
template <class T>
struct Wire<Ptr<T>> {
  static void write(NboAttrLog::Out& out, Ptr<T> const& target) {
    out.put(target ? target->entityId(&out).value() : 0);
  }
  static Ptr<T> read(NboAttrLog::In& in) { return in.nextEntity<T>(); }
};

template <class X>
void writeParameters(NboAttrLog::Out& out, X const& entity) {
  forEach(entityParametersOf<X>(), [&]<class P>(P) { writeValue(out, P::get(entity)); });
}

template <class X>
class EntitySender : public Entity::VeskNboAttrLogSa {
  using MsgHeader = NboAttrLog::MsgHeader;

 public:
  using FlowOut = FlowOutOf<X>;

  Ptr<FlowOut> flowOut() const { return state(); }
  Ptr<NboAttrLog::FlowOut> flowOutIs(Ptr<NboAttrLog::Out> const& out,
                                     ConnectDesc const& description, bool withoutPasses,
                                     AttributeId start) override {
    return makePtr<FlowOut>(out, this, description, withoutPasses, start);
  }

  /// The sender of an attribute that is no collection.
  template <class A>
  void handleChange() {
    sendValue<A>();
  }
  /// The sender of a collection: the member with that key, or its removal.
  template <class A>
  void handleChange(typename A::Key const& key) {
    sendMember<A>(key, find<A>(key));
  }

  /// False when something of it is still owed.
  template <class A>
  bool sendValue() {
    if constexpr (hasOption<A>(Option::sentInPieces)) {
      return sendText(FlowOut::template stepOf<A>, A::get(entity()));
    } else {
      Gate const gate = passGate(A::id, isApplying(A::id));
      if constexpr (ownsChildren<A>) {
        if (gate == Gate::echo && A::get(entity())) bindChild(*A::get(entity()));
      }
      if (gate != Gate::open) return gate != Gate::suspended;
      auto const& value = A::get(entity());
      bool const written = tryToWrite<A>(&value, [&] { writeAttribute<A>(value); });
      if (state()) state()->template bitOfIs<A>(!written);
      return written;
    }
  }

  /// A value's serializer: `removed` says that the key has no member, since a value cannot say it.
  template <class A>
  void sendGivenValue(typename A::Key const& key, typename A::Value const& value, bool removed) {
    sendGivenMember<A>(key, removed ? nullptr : &value);
  }

  /// An entity's serializer: a null entity says that the key has none.
  template <class A>
  void sendGivenEntity(typename A::Key const& key, typename A::Value const& entity) {
    sendGivenMember<A>(key, entity ? &entity : nullptr);
  }

  /// The sender of a member that the caller gives; null for the key's removal.
  template <class A>
  void sendGivenMember(typename A::Key const& key, typename A::Value const* member) {
    if constexpr (ownsChildren<A>) {
      sendMember<A>(key, member ? member->ptr() : nullptr);
    } else {
      sendMember<A>(key, member);
    }
  }

  /// A pass over a collection that the peer has not had whole, then its dirty keys. True when
  /// nothing more is owed.
  template <class A>
  bool sendMembers() {
    if (Gate const gate = passCollectionGate(A::id); gate != Gate::open) {
      return gate != Gate::suspended;
    }
    Ptr<FlowOut> const owed = state();
    if (!owed) {
      for (auto at = A::get(entity()).begin(); at; at.advance()) sendMemberAt<A>(at);
      return true;
    }
    bool const passes = (owed->veskDataBits() & FlowOut::noPassBit) == 0;
    if (passes && !owed->template bitOf<A>() && !runPass<A>(*owed)) return false;
    if (owed->attrId() != A::id) return true;
    if (!owed->template bitOf<A>()) {
      owed->template bitOfIs<A>(true);
      sendTransactionMarker(A::id, AttrTransactionType::commit, 0);
    }
    for (auto dirty = owed->template dirtyKeys<A>().begin(); dirty; dirty.advance()) {
      if (!continueFlowOut() || !sendMember<A>(dirty.key(), find<A>(dirty.key()))) return false;
    }
    return true;
  }

  /// Finds or makes the child's adapter on this output and writes the attach record.
  template <class A, class Child>
  Ptr<AdapterOf<Child>> announceChild(Vesk_BitSet flags, Ptr<Child> const& child, U32 value,
                                      PtrInterface* channelEntry) {
    auto const adapter = attachChild(A::id, valid(child.ptr()), flags, value, channelEntry,
                                     [&] { writeParameters(*nboAttrLogOut(), *child); });
    return static_cast<AdapterOf<Child>*>(adapter.ptr());
  }

 protected:
  EntitySender(Vesk_BitSet const& flags, U32 value, Ptr<NboAttrLog::Out> const& out,
               PtrInterface* channelEntry)
      : VeskNboAttrLogSa(flags, value, out, channelEntry) {}

  X& entity() const { return static_cast<X&>(valid(veskNotifierEntity())); }
  FlowOut* state() const { return static_cast<FlowOut*>(StreamAdapter::flowOut().ptr()); }

  void writeRootSections(NboAttrLog::Out& out) const override {
    out.currentPayloadSectionIs(NboAttrLog::Out::PayloadSection::type);
    writeTypeIds<X>(out);
    out.currentPayloadSectionIs(NboAttrLog::Out::PayloadSection::parameters);
    writeParameters(out, entity());
  }

 private:
  template <class T>
  static void writeTypeIds(NboAttrLog::Out& out) {
    if constexpr (!std::is_same_v<T, Entity>) {
      Ptr(&out) << TypeId(T::veskTypeName);
      writeTypeIds<typename T::VeskBase>(out);
    }
  }

  /// The value or the child with that key, or null.
  template <class A>
  auto* find(typename A::Key const& key) const {
    auto* const member = A::get(entity())[key];
    return member ? &member->fwkValue() : nullptr;
  }

  /// `write` writes the record of `value`. False when the change has to be marked instead.
  template <class A, class Value, class Write>
  bool tryToWrite(Value const* value, Write const& write) {
    if (!mayWriteNow(A::id)) return false;
    if constexpr (refersToEntities<A>) {
      if (value && waitsForId(A::id, value->ptr())) return false;
    }
    if constexpr (ownsChildren<A> || refersToEntities<A>) return writeNamingEntities(A::id, write);
    write();
    return true;
  }

  template <class A>
  void writeChild(typename A::Child& child) {
    startChild(
        announceChild<A>(childFlags(), Ptr(&child), defaultAdapterValue, msgChannel().ptr()));
  }

  template <class A>
  void writeAttribute(typename A::Value const& value) {
    if constexpr (ownsChildren<A>) {
      if (value) return writeChild<A>(*value);
      writeRecord({.entityId = {}, .attributeId = -A::id, .variableSize = 0}, [] {});
    } else {
      constexpr bool fixed = std::is_unsigned_v<typename A::Value>;
      writeRecord({{}, A::id, !fixed, fixed ? U32{sizeof value} : 0},
                  [&] { writeValue(*nboAttrLogOut(), value); });
    }
  }

  template <class A, class Member>
  void writeMember(typename A::Key const& key, Member* member) {
    NboAttrLog::Out& out = *nboAttrLogOut();
    if (!member) {
      writeRecord({{}, -A::id}, [&] { writeValue(out, key); });
    } else if constexpr (ownsChildren<A>) {
      writeChild<A>(*member);
    } else {
      writeRecord({{}, A::id}, [&] {
        if constexpr (isKind<A, AttributeKind::map>) writeValue(out, key);
        writeValue(out, *member);
      });
    }
  }

  /// Entities come and go also while nothing can be sent. One that the peer has never heard of
  /// leaves no dirty key behind; true when that is what has happened.
  template <class A>
  bool dropKeyUnknownToPeer(typename A::Key const& key, bool isPresent) {
    auto* const dirty = state() ? state()->template dirtyKeys<A>()[key] : nullptr;
    if (!dirty || isPresent || !dirty->veskMarkedForDeletion()) return false;
    wakeTransfer();  // It may have been waiting for this very entity.
    return state()->template dirtyKeys<A>().erase(dirty);
  }

  /// A null member stands for the removal of the key. True when it is no longer owed.
  template <class A, class Member>
  bool sendMember(typename A::Key const& key, Member* member) {
    bool const isInsertion = refersToEntities<A> && takeNotedInsertion();
    Gate const gate = passGate(A::id, isApplying(A::id, key));
    if constexpr (ownsChildren<A>) {
      if (gate == Gate::echo && member) bindChild(*member);
    }
    if constexpr (refersToEntities<A>) {
      if (dropKeyUnknownToPeer<A>(key, member != nullptr)) return true;
    }
    if (gate != Gate::open) return false;
    bool const written = tryToWrite<A>(member, [&] { writeMember<A>(key, member); });
    if (!state()) return written;
    if (written) {
      state()->template dirtyKeyDel<A>(key);
    } else if (isInsertion && !state()->template dirtyKeys<A>()[key]) {
      addMember(state()->template dirtyKeys<A>(), key, true)->veskMarkedForDeletionIs(true);
    } else {
      putMember(state()->template dirtyKeys<A>(), key, true);
    }
    return written;
  }

  template <class A, class Iterator>
  bool sendMemberAt(Iterator const& at) {
    return sendMember<A>(at.key(), &at.ptr()->fwkValue());
  }

  /// Begins the pass or goes on with it. False when it has been interrupted.
  template <class A>
  bool runPass(FlowOut& owed) {
    auto const& members = A::get(entity());
    auto at = members.begin();
    if (owed.bookmark().belongsTo(A::id)) {
      at = {&members, NboAttrLog::veskFlowOutBookmarkDeq<typename A::Key>(&owed)};
    } else if (owed.bookmark()) {
      return false;  // Another collection's pass is under way.
    } else {
      sendTransactionMarker(A::id, AttrTransactionType::begin, 0);
    }
    while (at) {
      if (sendMemberAt<A>(at)) {
        at.advance();
      } else {
        owed.stoppedIs(true);
      }
      if (at && (owed.stopped() || !continueFlowOut())) {
        NboAttrLog::veskFlowOutBookmarkEnq<typename A::Key>(&owed, at.key(), A::id);
        return false;
      }
    }
    return true;
  }
};

}  // namespace Vesk
