// The base of every entity: an object with a name, a place in a tree, and observers.
#pragma once

#include <functional>

#include "Vesk/ListRaw.h"
#include "Vesk/runtime/NboAttrLog.h"
#include "Vesk/runtime/Notifiee.h"

namespace Vesk {

class VeskAttr;

/// The text that names an entity by its place in the tree.
class EntityUriPath {
 public:
  explicit EntityUriPath(String8 path = {}) : path_(std::move(path)) {}
  String8 const& path() const { return path_; }

 private:
  String8 path_;
};

/// An entity is used from one thread. It is held by its parent and does not hold it.
class Entity : public Notifier {
 public:
  class NotifieeConst;
  class VeskNboAttrLogSa;
  using ObserverList = ListRaw<NotifieeConst>;

  static constexpr char const* veskTypeName = "Vesk::Entity";
  static constexpr char const* veskShortName = "Entity";
  /// Each step of derivation numbers its attributes from this much further on: 258, 386, 514.
  static constexpr AttributeId idsPerDepth = 128;
  static constexpr AttributeId firstAttributeId = 130;
  static constexpr AttributeId firstDerivedId = firstAttributeId + idsPerDepth;

  static VeskType* _fwkType();
  VeskType* fwkType() const override { return _fwkType(); }

  Name const& name() const { return name_; }
  Ptr<Entity> parent() { return parent_; }
  Ptr<Entity const> parent() const { return parent_; }
  /// Calls handleParent() with the former parent.
  void parentIs(Ptr<Entity> const& parent);
  /// The attribute under which the parent holds this entity.
  AttributeId parentAttrId() const { return parentAttrId_; }
  void parentAttrIdIs(AttributeId id) { parentAttrId_ = id; }
  Ptr<VeskAttr const> parentAttr() const;

  /// The path from the top of the tree: "/nat/intfConfig/Ethernet1/twiceNat/3".
  String8 fullName() const;
  EntityUriPath uriPath() const { return EntityUriPath(fullName()); }
  virtual String8 attributeString(AttributeId id) const;
  /// Stops at the first child for which `visit` returns true, and says whether there was one.
  virtual bool veskAnyChild(std::function<bool(Entity&)> const& /*visit*/) const { return false; }

  void isNondestructingIs(bool on) override;
  void zeroReferencesIs(bool) override;
  ObserverList const& observers() const { return observers_; }
  /// Registers `observer` on this entity.
  void veskNotifieeAdapterIs(Ptr<NotifieeConst> const& observer) const;

  virtual bool veskHasAttrLogInterface() const { return false; }
  /// The adapter on `out`, or null.
  Ptr<VeskNboAttrLogSa> veskNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out) const;
  Ptr<VeskNboAttrLogSa> veskNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out);
  /// Another adapter on the message channel of `given`, or null.
  Ptr<VeskNboAttrLogSa> veskNboAttrLogSaForMsgChannel(Ptr<VeskNboAttrLogSa> const& given) const;
  /// Finds or makes the adapter on `out`. A new one is silent until it has been announced.
  ValidPtr<VeskNboAttrLogSa> veskNboAttrLogSaIs(Vesk_BitSet flags, U32 value,
                                                Ptr<NboAttrLog::Out> const& out,
                                                PtrInterface* channelEntry);
  /// Detaches the adapter on `out` and returns it, or null.
  Ptr<VeskNboAttrLogSa> veskNboAttrLogSaDel(Ptr<NboAttrLog::Out const> const& out);
  /// The id under which the peer on `out` knows this entity. Without one: the null id, or
  /// EntityIdUnavailableException when it is `required`. `create` publishes the entity first.
  EntityId entityId(Ptr<NboAttrLog::Out> const& out, bool create = false, bool required = true,
                    bool announcedOnly = true) const;

  /// Whether `other` is of this type and has the same name and fixed parameters.
  virtual bool veskIsSameInstance(Entity const& /*other*/) const { return false; }
  /// Takes the settable parameters of an entity for which veskIsSameInstance() holds.
  virtual void veskSettableParametersFrom(Entity const& /*other*/) {}

 protected:
  explicit Entity(Name name = {});
  ~Entity() override;

  virtual void handleParent(Ptr<Entity> const& /*formerParent*/) {}
  /// What tells this entity from its siblings in fullName(); empty for a single, nameless child.
  virtual String8 veskKeyString() const { return name_; }
  /// The step from this entity's full name to that of `child`.
  virtual String8 veskPathTo(Entity const& child) const;
  virtual bool veskIsOwnAdapter(VeskNboAttrLogSa const&) const { return false; }
  virtual Ptr<VeskNboAttrLogSa> veskNewAdapter(Vesk_BitSet flags, U32 value,
                                               Ptr<NboAttrLog::Out> const& out,
                                               PtrInterface* channelEntry);

  /// Calls `callback` on a snapshot of the observers. What it throws goes to that observer's
  /// onNotificationException(id), and the others are still called.
  template <class Callback>
  void notifyObservers(AttributeId id, Callback const& callback) const {
    if (observers_.count() == 0) return;
    notifyEach(id, &callback, [](void const* closure, NotifieeConst& observer) {
      (*static_cast<Callback const*>(closure))(observer);
    });
  }
  /// Tells the adapters that the notification which follows is of a key that was absent.
  void noteInsertion() const;
  /// The entity's end as its observers see it: they are left without a notifier.
  void releaseObservers() noexcept;

 private:
  friend struct NameAttribute;

  void notifyEach(AttributeId id, void const* closure,
                  void (*call)(void const*, NotifieeConst&)) const;
  template <class Match>
  Ptr<VeskNboAttrLogSa> findAdapter(Match const& match) const;

  Name name_;
  AttributeId parentAttrId_ = FrameworkAttribute::root;
  Entity* parent_ = nullptr;
  mutable ObserverList observers_;
};

/// The base of each entity type's observer interface, which keeps the observer on its entity's
/// list: attribute-log adapters at the front, everything else at the back.
class Entity::NotifieeConst : public PtrInterface::NotifieeConst, public ListRawLink {
 public:
  ~NotifieeConst() override;

  void isRegisteredNotifieeIs(bool registered) const override;
  /// An object of another type than the observer's counts as none.
  void notifierIs(Ptr<PtrInterface const> const& notifier) override;
  /// The notifier's name.
  Name name() const override;

  virtual void onParent() {}
  virtual void onVersion() {}
  virtual void onIsNondestructing() {}

 protected:
  Entity const* entity() const { return static_cast<Entity const*>(rawNotifier()); }
  /// `object` if it is of the type that this interface observes, otherwise null.
  virtual Entity const* veskObservable(PtrInterface const* object) const = 0;

 private:
  void link() const;
  void unlink() const;
};

}  // namespace Vesk
