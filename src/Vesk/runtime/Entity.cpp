/*
 * Gives an entity its place in the tree, its observers and its attribute-log adapters. Adapters
 * are reached through the observer list itself, so finding one for a log means walking that list
 * and asking each observer for its reactor. Observers link and unlink themselves as their
 * registration or their entity changes, and a change of parent drops the adapters that the former
 * owner's log no longer wants.
 */
#include "Vesk/runtime/Entity.h"

#include <utility>

#include "Vesk/runtime/Demuxer.h"
#include "Vesk/runtime/VeskType.h"

namespace Vesk {

using Adapter = Entity::VeskNboAttrLogSa;

Entity::Entity(Name name) : name_(std::move(name)) {}

Entity::~Entity() { releaseObservers(); }

void Entity::releaseObservers() noexcept {
  while (NotifieeConst* const observer = observers_.head()) observers_.remove(observer);
  releaseWeakObservers();
}

void Entity::parentIs(Ptr<Entity> const& parent) {
  if (parent == parent_) return;
  // The former parent is held to the end, since its adapters are asked below and handleParent()
  // receives it last, when the new parent is already in place.
  Ptr<Entity> const former = std::exchange(parent_, parent.ptr());
  if (former) {
    // An adapter goes only when the former parent has an adapter on the same log and that one asks
    // for it. The search starts afresh after each removal, because remounting may change the list
    // being walked.
    auto const mustGo = [&](Adapter& adapter) {
      auto const owner = former->veskNboAttrLogSa(adapter.nboAttrLogOut());
      return owner && owner->mustDropRemovedChild(parentAttrId_, adapter) ? &adapter : nullptr;
    };
    while (auto const adapter = findAdapter(mustGo)) adapter->doRemountSelf(nullptr);
  }
  handleParent(former);
}

Ptr<VeskAttr const> Entity::parentAttr() const {
  return parent_ ? parent_->fwkType()->attribute(parentAttrId_) : nullptr;
}

// Built from the top down: a parentless entity with an empty key is "/", its child "a" is "/a"
// with no doubled slash, and a child of that under attribute text "port" with key "3" is
// "/a/port/3".
String8 Entity::fullName() const {
  if (!parent_) return "/" + veskKeyString();
  String8 const above = parent_->fullName();
  return (above == "/" ? above : above + "/") + parent_->veskPathTo(*this);
}

String8 Entity::veskPathTo(Entity const& child) const {
  String8 const attribute = attributeString(child.parentAttrId_);
  String8 const key = child.veskKeyString();
  return key.empty() ? attribute : attribute + "/" + key;
}

String8 Entity::attributeString(AttributeId id) const {
  switch (id) {
    case FrameworkAttribute::isNondestructing: return "isNondestructing";
    case FrameworkAttribute::veskHasAttrLogInterface: return "veskHasAttrLogInterface";
    default: return "unknown";
  }
}

void Entity::isNondestructingIs(bool on) {
  if (on == isNondestructing()) return;
  // Held because changing the flag or running an observer may release the last other reference.
  Ptr<Entity> const self(this);
  PtrInterface::isNondestructingIs(on);
  notifyObservers(FrameworkAttribute::isNondestructing,
                  [](NotifieeConst& observer) { observer.onIsNondestructing(); });
}

void Entity::zeroReferencesIs(bool) {
  notifyObservers(FrameworkAttribute::zeroReferences,
                  [](NotifieeConst& observer) { observer.onZeroReferences(); });
}

void Entity::veskNotifieeAdapterIs(Ptr<NotifieeConst> const& observer) const {
  // Registering an observer that has no entity yet links nothing; setting the notifier afterwards
  // puts it in the list.
  valid(observer.ptr()).isRegisteredNotifieeIs(true);
  observer->notifierIs(this);
}

void Entity::notifyEach(AttributeId id, void const* closure,
                        void (*call)(void const*, NotifieeConst&)) const {
  Ptr<Entity const> const self(this);  // An observer may let go of it.
  // The walk uses a snapshot, so observers may come and go during the calls. What one throws is
  // handed back to it and the next is still called.
  for (SnapshotIterator<ObserverList> observer(observers_); observer; observer.advance()) {
    try {
      Expect const guard(Exception::Id::any);
      call(closure, *observer.ptr());
    } catch (...) {
      observer.ptr()->onNotificationException(id);
    }
  }
}

/// The first adapter that `match` makes of one of this entity's.
template <class Match>
Ptr<Adapter> Entity::findAdapter(Match const& match) const {
  for (auto* observer = observers_.head(); observer; observer = ObserverList::next(observer)) {
    auto* const reactor = observer->veskRawReactor();
    // This test is what permits the cast to Adapter below. A null from `match` means "go on", so a
    // callback that returns null throughout visits every adapter.
    if (!reactor || !reactor->isStreamAdapter()) continue;
    if (StreamAdapter* const found = match(static_cast<Adapter&>(*reactor))) {
      return static_cast<Adapter*>(found);
    }
  }
  return nullptr;
}

void Entity::noteInsertion() const {
  findAdapter([](Adapter& adapter) {
    adapter.noteInsertion();
    return nullptr;
  });
}

// An adapter made for `out` matches directly. With a null `out`, the first one with a unified id
// will do. Otherwise a unified id is looked up in the demultiplexer of `out`, and the adapter kept
// there is returned, provided that it serves this same entity; a closed log has no demultiplexer
// to ask.
Ptr<Adapter> Entity::veskNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out) const {
  return findAdapter([&](Adapter& adapter) -> StreamAdapter* {
    if (adapter.nboAttrLogOut() == out || (!out && adapter.hasUnifiedEntityId())) return &adapter;
    if (!out || !out->demuxer() || !adapter.hasUnifiedEntityId()) return nullptr;
    StreamAdapter* const namesake = out->demuxer()->reactor(adapter.entityId());
    return namesake && namesake->veskNotifierEntity() == this ? namesake : nullptr;
  });
}

Ptr<Adapter> Entity::veskNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out) {
  return std::as_const(*this).veskNboAttrLogSa(out);
}

Ptr<Adapter> Entity::veskNboAttrLogSaForMsgChannel(Ptr<Adapter> const& given) const {
  auto const& entry = valid(given.ptr()).msgChannel();
  return findAdapter([&](Adapter& adapter) {
    // The given adapter never matches itself, and when it has no channel entry, the channel of the
    // others does not matter.
    bool const matches = given != &adapter && adapter.hasUnifiedEntityId() &&
                         (!entry || adapter.msgChannel() == entry);
    return matches ? &adapter : nullptr;
  });
}

ValidPtr<Adapter> Entity::veskNboAttrLogSaIs(Vesk_BitSet flags, U32 value,
                                             Ptr<NboAttrLog::Out> const& out,
                                             PtrInterface* channelEntry) {
  valid(out.ptr());
  if (auto const found = veskNboAttrLogSa(out)) {
    // An adapter that is the entity's own is reused with new flags, while `value` and
    // `channelEntry` go unused. Another one is dropped first, so that the new adapter takes its
    // place on the log.
    if (veskIsOwnAdapter(*found)) {
      found->notificationFlagsIs(flags);
      return found;
    }
    veskNboAttrLogSaDel(out);
  }
  auto const adapter = veskNewAdapter(flags, value, out, channelEntry);
  adapter->hasNotificationActiveIs(true);
  return adapter;
}

Ptr<Adapter> Entity::veskNewAdapter(Vesk_BitSet, U32, Ptr<NboAttrLog::Out> const&, PtrInterface*) {
  throw AttrLogEntityException(fullName() + " has no attribute-log interface");
}

Ptr<Adapter> Entity::veskNboAttrLogSaDel(Ptr<NboAttrLog::Out const> const& out) {
  if (!out || !out->demuxer()) return nullptr;
  // The local pointer keeps the adapter alive through the remount, so the caller receives it
  // already detached.
  auto adapter = veskNboAttrLogSa(out);
  if (adapter) adapter->doRemountSelf(nullptr);
  return adapter;
}

EntityId Entity::entityId(Ptr<NboAttrLog::Out> const& out, bool create, bool required,
                          bool announcedOnly) const {
  // Publishing comes first so that the lookup below can find the adapter it makes.
  if (create) valid(valid(out.ptr()).demuxer()).publish(const_cast<Entity*>(this));
  auto const adapter = veskNboAttrLogSa(ValidPtr<NboAttrLog::Out>(out));
  // An id that is assigned but not yet initialised is returned only when `announcedOnly` is off;
  // otherwise it counts as missing, which is an error or an empty id depending on `required`.
  if (adapter && adapter->entityId() && (adapter->entityIdInitialized() || !announcedOnly)) {
    return adapter->entityId();
  }
  if (required) throw EntityIdUnavailableException(fullName() + " is not published on this log");
  return {};
}

Entity::NotifieeConst::~NotifieeConst() { unlink(); }

void Entity::NotifieeConst::link() const {
  if (!entity() || !isRegisteredNotifiee()) return;
  auto* const self = const_cast<NotifieeConst*>(this);
  auto const* const reactor = veskRawReactor();
  // Adapters go to the front, so findAdapter() meets them before the ordinary observers.
  if (reactor && reactor->isStreamAdapter()) {
    entity()->observers_.pushFront(self);
  } else {
    entity()->observers_.pushBack(self);
  }
}

void Entity::NotifieeConst::unlink() const {
  if (entity() && isRegisteredNotifiee()) {
    entity()->observers_.remove(const_cast<NotifieeConst*>(this));
  }
}

void Entity::NotifieeConst::isRegisteredNotifieeIs(bool registered) const {
  if (registered == isRegisteredNotifiee()) return;
  // Both unlink() and link() test the registered flag, so the first must run before it changes and
  // the second after. Turning it on makes the first idle, turning it off the second.
  unlink();
  PtrInterface::NotifieeConst::isRegisteredNotifieeIs(registered);
  link();
}

void Entity::NotifieeConst::notifierIs(Ptr<PtrInterface const> const& notifier) {
  Entity const* const observed = veskObservable(notifier.ptr());
  if (observed == entity()) return;
  // Keeps the former entity alive until the observer is out of its list and points elsewhere.
  Ptr<Entity const> const former = entity();
  unlink();
  PtrInterface::NotifieeConst::notifierIs(observed);
  link();
}

Name Entity::NotifieeConst::name() const { return entity() ? entity()->name() : Name(); }

}  // namespace Vesk
