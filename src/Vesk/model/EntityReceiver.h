// The typed half of receiving: each record is read whole, then applied through the public mutator.
#pragma once

#include "Vesk/model/EntitySender.h"

namespace Vesk {

/// Reads the constructor parameters of an X, each with `read(description)`.
template <class X, class Read>
typename Parameters<X>::Values readParameters(Read const& read) {
  return [&]<class... P>(AttributeList<P...>) {
    return typename Parameters<X>::Values{read(P{})...};  // Braces fix the order.
  }(entityParametersOf<X>());
}

template <class X>
class EntityReceiver : public EntitySender<X> {
  using Base = EntitySender<X>;
  using Applying = typename Base::Applying;
  using Transaction = StreamAdapter::AttrTransactionType;

 public:
  template <class A>
  void receive(IncomingRecord const& record) {
    if constexpr (ownsChildren<A>) {
      record.isRemoval() ? receiveRemoval<A>(record) : receiveChild<A>(record);
    } else if constexpr (isCollection<A>) {
      record.isRemoval() ? receiveRemoval<A>(record) : receiveMember<A>(record);
    } else {
      receiveValue<A>(record);
    }
  }

  /// A begin marks every member, and a commit removes those that have not been sent since.
  template <class A>
  void transact(Transaction type) {
    auto const& members = A::get(this->entity());
    if constexpr (!isCollection<A>) {
      if (members && type == Transaction::begin) this->markChild(*members);
    } else {
      // An observer of a removal may add members behind the walk, and may do so every time.
      constexpr int mostWalks = 8;
      std::optional<U32> seen;
      for (int walk = 0; walk < mostWalks && seen != members.changeCount(); ++walk) {
        seen = members.changeCount();
        for (auto at = members.begin(); at; at.advance()) {
          if (type == Transaction::begin) mark<A>(*at.ptr());
          if (type == Transaction::commit && isStale<A>(*at.ptr())) remove<A>(at.key());
        }
      }
    }
  }

  template <class A>
  void detachChildren() {
    if constexpr (isCollection<A>) {
      for (auto const& child : A::get(this->entity())) this->detachChild(&child);
    } else {
      this->detachChild(A::get(this->entity()).ptr());
    }
  }

 protected:
  using Base::Base;

 private:
  /// Answers a record with the entity's present state.
  template <class A, class... Key>
  void resend(Key const&... key) {
    A::notify(static_cast<AdapterOf<X>&>(*this), key...);
  }

  /// Reads a T of the attribute A.
  template <class A, class T>
  T read(NboAttrLog::In& in) {
    T value = readFor<A, T>(in, this->streamDemuxer());
    if constexpr (requires { typename T::element_type; }) {
      this->channelModeIs(MsgChannel::Mode::entities);
    }
    return value;
  }

  template <class A>
  void receiveValue(IncomingRecord const& record) {
    std::optional<typename A::Value> value;
    if constexpr (hasOption<A>(Option::sentInPieces)) {
      this->channelModeIs(MsgChannel::Mode::entities);
      if (record.apply) value = this->receiveText(record);
    } else {
      value = read<A, typename A::Value>(record.in);
    }
    if (!record.apply) {
      if constexpr (!isParameter<A>) resend<A>();
    } else if (value) {
      Applying const applying(*this, A::id);
      A::set(this->entity(), *value);
    }
  }

  template <class A>
  void receiveMember(IncomingRecord const& record) {
    if constexpr (isKind<A, AttributeKind::map>) {
      auto const key = read<A, typename A::Key>(record.in);
      applyMember<A>(record, key, key, read<A, typename A::Value>(record.in));
    } else {
      auto const value = read<A, typename A::Value>(record.in);
      if constexpr (refersToEntities<A>) {
        if (!value) throwNullMember(X::veskTypeName, A::name);
      }
      applyMember<A>(record, A::keyOf(value), value);
    }
  }

  template <class A, class... Args>
  void applyMember(IncomingRecord const& record, typename A::Key const& key,
                   Args const&... member) {
    if (!record.apply) return resend<A>(key);
    if constexpr (refersToEntities<A>) {
      // The peer has the key now, even if its member is the one that is here already.
      auto* const dirty = this->state() ? this->state()->template dirtyKeys<A>()[key] : nullptr;
      if (dirty) dirty->veskMarkedForDeletionIs(false);
    }
    Applying const applying(*this, A::id, &key);
    A::put(this->entity(), member...);
    if (auto* const node = A::get(this->entity())[key]) node->veskMarkedForDeletionIs(false);
  }

  template <class A>
  void receiveRemoval(IncomingRecord const& record) {
    if constexpr (isCollection<A>) {
      auto const key = read<A, typename A::Key>(record.in);
      record.apply ? remove<A>(key) : resend<A>(key);
    } else {
      record.apply ? remove<A>() : resend<A>();
    }
  }

  template <class A, class... Key>
  void remove(Key const&... key) {
    Applying const applying(*this, A::id, &key...);
    A::del(this->entity(), key...);
  }

  template <class A>
  void receiveChild(IncomingRecord const& record) {
    auto const parameters = readParameters<typename A::Child>(
        [&]<class P>(P) { return read<P, typename P::Value>(record.in); });
    record.skipToEndOfParameters();
    if constexpr (isCollection<A>) {
      attach<A>(record, parameters, std::get<0>(parameters));
    } else {
      attach<A>(record, parameters);
    }
  }

  template <class A, class... Key>
  typename A::Value child(Key const&... key) const {
    if constexpr (isCollection<A>) {
      return A::get(this->entity()).operator[](key...);
    } else {
      return A::get(this->entity());
    }
  }

  /// Makes the child or finds it. Its notification reaches this adapter's sender as an echo, which
  /// binds the child to the id that is left in the record.
  template <class A, class Values, class... Key>
  void attach(IncomingRecord const& record, Values const& parameters, Key const&... key) {
    if (!record.apply) return resend<A>(key...);
    EntityId const id = this->prepareAttachment(record.in, child<A>(key...).ptr());
    MsgChannel::DeserializingEidAnchor const anchor(id, &this->entity());
    // False when the present child has to give way to another.
    auto const make = [&] {
      Applying const applying(*this, A::id, &key...);
      auto const present = child<A>(key...);
      auto const made = std::apply(
          [&](auto const&... value) { return A::make(this->entity(), value...); }, parameters);
      made->veskMarkedForDeletionIs(false);
      if (!this->hasFlag(AdapterFlag::applying)) {
        // A child that was there makes no echo. What passed for one was done by an observer of its
        // settable parameter, and is news to the peer.
        if (made == present) resend<A>(key...);
        return true;
      }
      if (this->isReplacedChild(*made, id, isCollection<A>) && !isCollection<A>) return false;
      resend<A>(key...);
      return true;
    };
    bool attached = false;
    try {
      Expect const guard(Exception::Id::nameInUse);
      attached = make();
    } catch (NameInUseException const&) {
      attached = false;
    }
    if (!attached) {
      // The id may be the former child's, which has to give it up without telling the peer.
      auto const former = child<A>(key...);
      remove<A>(key...);
      this->prepareAttachment(record.in, child<A>(key...).ptr());
      make();
    }
    this->channelModeIs(MsgChannel::Mode::entities);
  }

  template <class A, class Node>
  void mark(Node const& member) const {
    if constexpr (ownsChildren<A>) {
      this->markChild(member);
    } else {
      member.veskMarkedForDeletionIs(true);
    }
  }

  template <class A, class Node>
  bool isStale(Node const& member) const {
    if constexpr (ownsChildren<A>) {
      // A child that was made here and waits to be announced is unknown to the peer, not gone.
      if (this->state() && this->state()->template dirtyKeys<A>()[member.fwkKey()]) return false;
      return this->isChildStale(member);
    } else {
      return member.veskMarkedForDeletion();
    }
  }
};

}  // namespace Vesk
