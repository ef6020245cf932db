// The base of every observer, and the machinery that lets one be told later instead of at once.
#pragma once

#include <memory>

#include "Vesk/String.h"

namespace Vesk {

class ActivitySm;

/// What a deferred notification is replayed with.
struct ActivityConfig {
  ActivitySm* activity = nullptr;
};

/// The bits of an observer's flag word. All but `wasRegistered` steer attribute-log adapters.
enum class AdapterFlag : U32 {
  readOnlyProxy = 0x4,           ///< This end may not write.
  readOnlyPeer = 0x8,            ///< The other end may not write.
  applying = 0x10,               ///< A received change is being applied and must not go back.
  resyncMark = 0x20,             ///< A child that the peer's resynchronisation has not yet named.
  weak = 0x40,                   ///< The adapter does not keep its entity alive.
  muted = 0x100,                 ///< Nothing is sent.
  notForChildren = 0x400,        ///< Never handed down to a child's adapter.
  changingSyncMode = 0x2000,     ///< A received sync mode is being applied.
  wasRegistered = 0x80000,       ///< Registered when its notification was switched off.
  noFlowOut = 0x100000,          ///< No deferred transfer is pending.
  draining = 0x400000,           ///< The deferred transfer is running.
  alreadyAnnounced = 0x2000000,  ///< An existing child adapter needs no new attach record.
  streaming = 0x4000000,         ///< Changes are sent.
  alwaysDefer = 0x8000000,       ///< Nothing is written outside a deferred transfer.
};

/// An object that weak observers may outlive: it takes itself from them when it ends.
class Notifier : public PtrInterface {
 protected:
  ~Notifier() override { releaseWeakObservers(); }
  void releaseWeakObservers() noexcept;

 private:
  friend class PtrInterface::NotifieeConst;
  mutable NotifieeConst* weakObservers_ = nullptr;
};

/// An observer of one object, its notifier.
///
/// It holds its notifier unless it is weak, and the notifier never holds it. It hears of changes
/// while it has a notifier and is registered.
class PtrInterface::NotifieeConst : public PtrInterface {
 public:
  class Vesk_BitSet {
   public:
    constexpr Vesk_BitSet(U32 bits = 0) : bits_(bits) {}
    constexpr Vesk_BitSet(AdapterFlag flag) : bits_(static_cast<U32>(flag)) {}

    /// The bits that are settings, as opposed to the framework's own state.
    static constexpr U32 notificationBitMask() { return 0xFA8FFFFF; }
    constexpr U32 notificationFlags() const { return bits_ & notificationBitMask(); }
    constexpr void notificationFlagsIs(Vesk_BitSet flags) {
      bits_ = (bits_ & ~notificationBitMask()) | flags.notificationFlags();
    }

    constexpr U32 bits() const { return bits_; }
    constexpr bool has(AdapterFlag flag) const { return (bits_ & static_cast<U32>(flag)) != 0; }
    constexpr Vesk_BitSet with(AdapterFlag flag, bool on = true) const {
      return on ? bits_ | static_cast<U32>(flag) : bits_ & ~static_cast<U32>(flag);
    }
    bool operator==(Vesk_BitSet const&) const = default;

   private:
    U32 bits_;
  };

  /// The pending attribute when more than one has changed.
  static constexpr AttributeId severalAttributes = -1;
  /// The pending attribute when everything is to be reported, collections whole.
  static constexpr AttributeId allAttributes = -2;

  NotifieeConst();
  ~NotifieeConst() override;

  /// Switching off unregisters; switching on restores the registration that there was.
  void hasNotificationActiveIs(bool on) override;
  bool isRegisteredNotifiee() const { return registered_; }
  virtual void isRegisteredNotifieeIs(bool registered) const { registered_ = registered; }
  bool isWeakReference() const { return weak_; }
  void isWeakReferenceIs(bool weak);
  PtrInterface const* rawNotifier() const { return notifier_; }
  virtual void notifierIs(Ptr<PtrInterface const> const& notifier);
  virtual Name name() const { return {}; }

  /// The object on whose behalf this one observes: itself, unless it only forwards.
  virtual Ptr<NotifieeConst> veskReactor() const { return veskRawReactor(); }
  virtual NotifieeConst* veskRawReactor() const { return const_cast<NotifieeConst*>(this); }
  virtual bool isStreamAdapter() const { return false; }
  /// Sets the mark for deletion.
  virtual void veskDoZombieReactors(bool marked) { veskMarkedForDeletionIs(marked); }

  Vesk_BitSet vesk_bitSet() const { return flags_; }
  virtual void vesk_bitSetIs(Vesk_BitSet flags) { flags_ = flags; }
  void notificationFlagsIs(Vesk_BitSet flags);
  bool hasFlag(AdapterFlag flag) const { return flags_.has(flag); }
  void flagIs(AdapterFlag flag, bool on) { flags_ = flags_.with(flag, on); }

  virtual void onAttribute(AttributeId) { onNotification(); }
  virtual void onCollectionNotification(String8) { onNotification(); }
  virtual void onNotification() {}
  /// The notifier's last reference has gone.
  virtual void onZeroReferences() {}

  /// Called while the exception of a callback is being handled. By default it is reported on
  /// standard error, unless an Expect guard provides for it.
  virtual void onNotificationException(AttributeId id) { handleNotificationException(id); }
  virtual void onNotificationException() { handleNotificationException(); }
  virtual void handleNotificationException(AttributeId id);
  virtual void handleNotificationException() { handleNotificationException(0); }

  /// A deferred observer collects what veskOnAttribute() is told, and gets one
  /// handleNotification() for it from the event loop.
  bool isDeferred() const { return activity_ != nullptr; }
  void isDeferredIs(bool deferred);
  /// True when the change is not to be reported now. Counts it in `pendingCount` then.
  bool veskOnAttribute(AttributeId id, U8* pendingCount);
  AttributeId pendingAttribute() const { return pendingAttribute_; }
  void pendingAttributeIs(AttributeId id) { pendingAttribute_ = id; }
  virtual void handleNotification(ActivityConfig* config);
  virtual void handleDefault(ActivityConfig* config, AttributeId id, bool whole);
  /// Null unless the observer is deferred.
  virtual ActivitySm* actsm() { return activity_.get(); }
  virtual ActivitySm const* activityPtr() const { return activity_.get(); }
  virtual ActivitySm* veskFwkActivity() { return activity_.get(); }
  virtual ActivitySm const* veskFwkActivity() const { return activity_.get(); }
  /// The step between two attributes of a replay: false when the observer no longer listens.
  bool redispatch(ActivitySm*) const { return hasNotificationActive(); }

 protected:
  /// A weak observer's notifier has ended, whether or not the observer was listening.
  virtual void veskOnNotifierEnded() {}

 private:
  friend class Notifier;
  friend class ActivitySm;
  void holdNotifier();
  /// Returns the reference that holdNotifier() took, if it took one.
  Ptr<PtrInterface const> releaseNotifier();

  Vesk_BitSet flags_ = AdapterFlag::streaming;
  AttributeId pendingAttribute_ = 0;
  bool weak_ = false;
  mutable bool registered_ = false;
  bool replaying_ = false;
  PtrInterface const* notifier_ = nullptr;
  NotifieeConst* nextWeak_ = nullptr;
  NotifieeConst** weakLink_ = nullptr;
  std::unique_ptr<ActivitySm> activity_;
};

class PtrInterface::Notifiee : public NotifieeConst {};

using Vesk_BitSet = PtrInterface::NotifieeConst::Vesk_BitSet;

/// Gives a flag a value for one scope, then puts back what it was.
class ScopedFlag {
 public:
  ScopedFlag(PtrInterface::NotifieeConst& owner, AdapterFlag flag, bool on = true)
      : owner_(&owner), flag_(flag), saved_(owner.hasFlag(flag)) {
    owner.flagIs(flag, on);
  }
  ScopedFlag(ScopedFlag const&) = delete;
  ScopedFlag& operator=(ScopedFlag const&) = delete;
  ~ScopedFlag() { owner_->flagIs(flag_, saved_); }

 private:
  Ptr<PtrInterface::NotifieeConst> owner_;
  AdapterFlag flag_;
  bool saved_;
};

/// The text of the exception that is being handled.
String8 currentExceptionText();

}  // namespace Vesk
