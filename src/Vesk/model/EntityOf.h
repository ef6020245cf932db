// The entity pattern: storage, mutators and notification, for any declared type.
//
// A mutator changes the entity first and notifies afterwards, and notifies nobody when nothing has
// changed. DeclareEntity.h gives these operations their names.
#pragma once

#include "Vesk/model/EntityDescription.h"
#include "Vesk/model/ValueCollection.h"
#include "Vesk/runtime/ReferenceText.h"
#include "Vesk/runtime/TypeOf.h"

namespace Vesk {

template <class X>
class AdapterOf;
template <class X>
class EntityReflection;
template <class X>
class EntityType;

template <class A, class Base>
using WithCallbacks = typename A::template Callbacks<Base>;

/// X::NotifieeConst: one callback for each attribute that can change, three for a collection.
template <class X>
class NotifieeConstOf : public Stacked<WithCallbacks, typename X::VeskBase::NotifieeConst,
                                       decltype(changeableOf(ownAttributesOf<X>()))> {
 public:
  NotifieeConstOf() = default;
  /// Observes `notifier` from now on, and holds it.
  explicit NotifieeConstOf(Ptr<X const> const& notifier) {
    this->isRegisteredNotifieeIs(true);
    this->notifierIs(notifier);
  }

  Ptr<X const> notifier() const { return static_cast<X const*>(this->entity()); }

 protected:
  Entity const* veskObservable(PtrInterface const* object) const override {
    return dynamic_cast<X const*>(object);
  }
};

/// X::Notifiee: the same for an observer that may change its entity.
template <class X>
class NotifieeOf : public NotifieeConstOf<X> {
 public:
  NotifieeOf() = default;
  explicit NotifieeOf(Ptr<X> const& notifier) : NotifieeConstOf<X>(notifier) {}

  Ptr<X> notifier() const { return const_cast<X*>(NotifieeConstOf<X>::notifier().ptr()); }
};

[[noreturn]] void throwParameterDiffers(Entity const& child, char const* parameter,
                                        String8 const& requested, String8 const& current);
[[noreturn]] void throwChildExists(Entity const& child);
[[noreturn]] void throwNullMember(char const* typeName, char const* attribute);
/// Lets go of what an ending entity refers to. A peer can make a chain of references as long as it
/// likes, so the entities of a chain end one after the other instead of one inside the other.
void releaseTarget(Ptr<Entity const> target) noexcept;

/// The base of the entity type X. A type that is a member of its owner's collection also derives
/// from HashMapLink or RbTreeLink. What is only declared here is in EntityImpl.h.
template <class X, class Base = Entity>
class EntityOf : public Base {
 public:
  using VeskSelf = X;
  using VeskBase = Base;
  using NotifieeConst = NotifieeConstOf<X>;
  using Notifiee = NotifieeOf<X>;
  using VeskNboAttrLogSa = AdapterOf<X>;
  using GenericIf_ = EntityReflection<X>;
  using _Type = EntityType<X>;

  static constexpr AttributeId firstAttributeId = Base::firstAttributeId + Entity::idsPerDepth;

  VeskType* fwkType() const override;
  String8 attributeString(AttributeId id) const override;
  bool veskHasAttrLogInterface() const override;
  bool veskAnyChild(std::function<bool(Entity&)> const& visit) const override;
  bool veskIsSameInstance(Entity const& other) const override;
  void veskSettableParametersFrom(Entity const& other) override;

  template <class Self = X>
  typename KeyParameter<Self>::Value const& fwkKey() const {
    return KeyParameter<Self>::of(const_cast<X&>(self()));
  }
  X const& fwkValue() const { return self(); }
  X& fwkValue() { return self(); }

 protected:
  /// A table lives where its entity does.
  void handleParent(Ptr<Entity> const& formerParent) override;
  String8 veskKeyString() const override;
  bool veskIsOwnAdapter(Entity::VeskNboAttrLogSa const& adapter) const override;
  Ptr<Entity::VeskNboAttrLogSa> veskNewAdapter(Vesk_BitSet flags, U32 value,
                                               Ptr<NboAttrLog::Out> const& out,
                                               PtrInterface* channelEntry) override;

  template <class... Args>
  void veskConstruct(Args const&... arguments) {
    Parameters<X>::each([&]<class A>(A, auto const& value) { A::of(self()) = value; },
                        arguments...);
    forEach(allAttributesOf<X>(), [&]<class A>(A) {
      if constexpr (isKind<A, AttributeKind::table>) A::of(self()).bindTo(self());
    });
  }
  /// Removes the children, each with its notification; everything else goes silently.
  void veskDestruct() noexcept;

  template <class A, class... Key>
  void veskNotify(Key const&... key) {
    if constexpr (isKind<A, AttributeKind::table>) A::of(self()).countNotification();
    this->notifyObservers(A::id, [&](Entity::NotifieeConst& observer) {
      if constexpr (std::is_same_v<Base, Entity>) {
        A::notify(static_cast<NotifieeConst&>(observer), key...);
      } else if (auto* const typed = dynamic_cast<NotifieeConst*>(&observer)) {
        A::notify(*typed, key...);  // Observers of a base type share the list.
      }
    });
  }

  // Plain attributes and references.

  template <class A>
  typename A::Value veskSet(typename A::Value value) {
    if (A::of(self()) == value) return value;
    // What is released may have observers of its own, who must find the change made and told.
    [[maybe_unused]] auto const former = std::exchange(A::of(self()), value);
    veskNotify<A>();
    return value;
  }

  // Collections of values and of references.

  template <class A>
  void veskPut(typename A::Key const& key, typename A::Value const& value) {
    // The arguments may lie in the member, which an observer may change or remove.
    typename A::Key const heldKey = key;
    if (auto* const member = A::of(self())[key]) {
      if (member->fwkValue() == value) return;
      [[maybe_unused]] auto const former = std::exchange(member->fwkValue(), value);
      return veskNotify<A>(heldKey);
    }
    addMember(A::of(self()), key, value);
    if constexpr (refersToEntities<A>) this->noteInsertion();
    veskNotify<A>(heldKey);
  }

  template <class A>
  void veskPutReference(typename A::Value const& target) {
    if (!target) throwNullMember(X::veskTypeName, A::name);
    veskPut<A>(A::keyOf(target), target);
  }

  // Every collection.

  /// A node that is no member, or no longer one, counts as absent.
  template <class A, class Node>
  typename A::Value veskRemove(Node* node) {
    Ptr<Node> member = node;
    if (!member || !A::of(self()).erase(node)) return {};
    Ptr<Entity> const keptAlive = this;
    if constexpr (ownsChildren<A>) member->parentIs(nullptr);
    veskNotify<A>(member->fwkKey());
    if constexpr (ownsChildren<A>) {
      return member;
    } else {
      return member->fwkValue();
    }
  }

  template <class A>
  void veskRemoveAll() {
    Ptr<Entity> const keptAlive = this;
    for (auto member = A::of(self()).begin(); member; member.advance()) veskRemove<A>(member.ptr());
  }

  // Children.

  /// Makes a child without notifying. It joins a collection: an ordered one in place of any child
  /// with its key, while a hashed one refuses that. A single child is not stored, so nothing
  /// takes its parent from it when this entity ends: that is left to the caller.
  template <class A, class... Args>
  typename A::Value veskNewChild(Args const&... parameters) {
    auto child = Parameters<typename A::Child>::make(parameters...);
    child->parentAttrIdIs(A::id);
    if constexpr (isCollection<A>) {
      typename A::Value const displaced = A::of(self())[child->fwkKey()];
      if (displaced) {
        if (!hasOption<A>(Option::ordered)) throwChildExists(*displaced);
        A::of(self()).erase(displaced.ptr());
      }
      A::of(self())._memberAdd(child);
      if (displaced) displaced->parentIs(nullptr);
    }
    child->parentIs(this);
    return child;
  }

  template <class A, class... Args>
  typename A::Value veskChildIs(typename A::Key const& key, Args const&... parameters) {
    typename A::Value child = A::of(self())[key];
    if (child) {
      requestAgain(*child, key, parameters...);
    } else {
      child = veskNewChild<A>(key, parameters...);
      veskNotify<A>(child->fwkKey());
    }
    return child;
  }

  /// A child of another name is replaced, with one notification.
  template <class A, class... Args>
  typename A::Value veskSingleChildIs(Args const&... name) {
    auto former = A::of(self());
    if (former && ((former->name() == Name(name)) && ...)) return former;
    if (former) former->parentIs(nullptr);
    return veskSet<A>(veskNewChild<A>(name...));
  }

  template <class A>
  typename A::Value veskSingleChildDel() {
    auto child = std::exchange(A::of(self()), nullptr);
    if (child) {
      Ptr<Entity> const keptAlive = this;
      child->parentIs(nullptr);
      veskNotify<A>();
    }
    return child;
  }

 private:
  X& self() { return static_cast<X&>(*this); }
  X const& self() const { return static_cast<X const&>(*this); }

  /// Nothing is set unless every fixed parameter is the same.
  template <class Child, class... Args>
  static void requestAgain(Child& child, Args const&... parameters) {
    Parameters<Child>::each(
        [&]<class P>(P, auto const& requested) {
          if (isKind<P, AttributeKind::fixedParameter> && !(P::get(child) == requested)) {
            throwParameterDiffers(child, P::name, strepOf(requested), strepOf(P::get(child)));
          }
        },
        parameters...);
    Parameters<Child>::each(
        [&]<class P>(P, auto const& requested) {
          if constexpr (isKind<P, AttributeKind::settableParameter>) P::set(child, requested);
        },
        parameters...);
  }
};

}  // namespace Vesk
