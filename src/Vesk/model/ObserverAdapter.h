// How an adapter follows its entity. It is not on the entity's list itself: a small weak observer
// is, and forwards every callback to the adapter's handler of the same name. The two switch their
// notification, and are marked for deletion, together.
#pragma once

#include "Vesk/model/DeclareEntity.h"

namespace Vesk {

template <class X, class Reactor>
class ForwardingObserver : public X::Notifiee {
  using Observer = PtrInterface::NotifieeConst;

 public:
  Ptr<Reactor> veskReactorAdapter() const { return reactor_; }
  void veskReactorAdapterIs(Ptr<Reactor> const& reactor) { reactor_ = reactor.ptr(); }
  Observer* veskRawReactor() const override { return reactor_; }

  void hasNotificationActiveIs(bool on) override {
    if (on == this->hasNotificationActive()) return;
    Observer::hasNotificationActiveIs(on);
    if (reactor_ && !this->veskMarkedForDeletion()) reactor_->hasNotificationActiveIs(on);
  }
  void veskDoZombieReactors(bool marked) override {
    if (marked == this->veskMarkedForDeletion()) return;
    if (this->rawNotifier()) hasNotificationActiveIs(!marked);
    this->veskMarkedForDeletionIs(marked);
  }
  void onZeroReferences() override {
    if (auto const reactor = veskReactorAdapter()) reactor->onZeroReferences();
    hasNotificationActiveIs(false);
  }
  void onNotificationException(AttributeId id) override {
    if (auto const reactor = veskReactorAdapter()) reactor->onNotificationException(id);
  }
  using Observer::onNotificationException;

 protected:
  template <class A, class... Key>
  void forward(Key const&... key) {
    if (auto const reactor = veskReactorAdapter()) A::notify(*reactor, key...);
  }
  void forwardWhole(AttributeId id) {
    if (auto const reactor = veskReactorAdapter()) reactor->onAttribute(id);
  }

 private:
  Reactor* reactor_ = nullptr;
};

template <class A, class Base>
using WithForwarders = typename A::template Forwarders<Base>;
template <class A, class Base>
using WithHandlers = typename A::template Handlers<Base>;

/// The observer of an X on behalf of a Reactor.
template <class X, class Reactor>
class ObserverAdapter
    : public Stacked<WithForwarders, ForwardingObserver<X, Reactor>, ChangeableAttributes<X>> {
 public:
  ObserverAdapter(Ptr<X> const& entity, Ptr<Reactor> const& reactor) {
    this->veskReactorAdapterIs(reactor);
    this->isWeakReferenceIs(true);
    this->isRegisteredNotifieeIs(true);
    this->notifierIs(entity);
  }
};

/// The Reactor's half of the pair, on top of Base, which has a template handleChange<A>([key]).
template <class X, class Reactor, class Base>
class Observing : public Stacked<WithHandlers, Base, ChangeableAttributes<X>> {
  using Handlers = Stacked<WithHandlers, Base, ChangeableAttributes<X>>;

 public:
  using Handlers::Handlers;
  ~Observing() override {
    if (!observer_) return;
    observer_->isRegisteredNotifieeIs(false);
    observer_->notifierIs(nullptr);
    observer_->veskReactorAdapterIs(nullptr);
  }

  Ptr<X> notifier() const {
    return static_cast<X*>(const_cast<PtrInterface*>(this->rawNotifier()));
  }
  /// An object that is no X counts as none.
  void notifierIs(Ptr<PtrInterface const> const& notifier) override {
    if (observer_) observer_->notifierIs(notifier);
    Base::notifierIs(dynamicCast<X const>(notifier));
  }
  void hasNotificationActiveIs(bool on) override {
    if (on == this->hasNotificationActive()) return;
    Base::hasNotificationActiveIs(on);
    if (observer_) observer_->hasNotificationActiveIs(on);
  }
  void veskDoZombieReactors(bool marked) override {
    if (marked == this->veskMarkedForDeletion()) return;
    if (observer_) {
      observer_->veskDoZombieReactors(marked);
      // While it is marked the observer passes no switch on, not even that of its revival.
      if (!marked) hasNotificationActiveIs(observer_->hasNotificationActive());
    }
    this->veskMarkedForDeletionIs(marked);
  }

 protected:
  /// For the Reactor's constructor.
  void observe(Ptr<X> const& entity) {
    observer_ = makePtr<ObserverAdapter<X, Reactor>>(entity, static_cast<Reactor*>(this));
    this->isRegisteredNotifieeIs(false);
    Base::notifierIs(entity);
  }

 private:
  Ptr<ObserverAdapter<X, Reactor>> observer_;
};

}  // namespace Vesk
