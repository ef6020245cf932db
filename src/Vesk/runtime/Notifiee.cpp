/*
 * Ties observers to their notifiers and postpones their notifications on request. A strong
 * observer holds a reference, while a weak one is linked into a list that the notifier empties
 * when it ends. For a deferred observer, veskOnAttribute() merges changes into one pending
 * attribute and arms a timer, whose replay leads through handleNotification() and handleDefault()
 * to the callbacks.
 */
#include "Vesk/runtime/Notifiee.h"

#include <cstdio>
#include <limits>

#include "Oskel/EventLoop.h"
#include "Vesk/Exception.h"

namespace Vesk {

using NotifieeConst = PtrInterface::NotifieeConst;

/// Replays an observer's deferred notification from the event loop.
class ActivitySm {
 public:
  explicit ActivitySm(NotifieeConst& observer) : timer_([&observer] { replay(observer); }) {}

  void schedule() {
    // Changes that arrive while the timer is armed share its one replay.
    if (!timer_.armed()) timer_.arm(0);
  }

  static void replay(NotifieeConst& observer) {
    Ptr<NotifieeConst> const held(&observer);
    // Read before the replay, because handleNotification() clears it and the exception handler
    // still needs it.
    AttributeId const id = observer.pendingAttribute();
    if (id == 0 || observer.replaying_ || !observer.hasNotificationActive()) return;
    ActivityConfig config{observer.actsm()};
    observer.replaying_ = true;
    try {
      observer.handleNotification(&config);
      observer.replaying_ = false;
    } catch (...) {
      // Reset before the handler runs, so that changes it causes are deferred again instead of
      // reported at once.
      observer.replaying_ = false;
      observer.onNotificationException(id);
    }
  }

 private:
  Oskel::Timer timer_;
};

void Notifier::releaseWeakObservers() noexcept {
  while (NotifieeConst* const observer = weakObservers_) {
    // Unlinks the observer from the head of the list, which is what moves the loop on. The head is
    // read afresh each time, as a callback may alter the list.
    observer->releaseNotifier();
    observer->notifier_ = nullptr;
    observer->veskOnNotifierEnded();
  }
}

NotifieeConst::NotifieeConst() { PtrInterface::hasNotificationActiveIs(true); }

NotifieeConst::~NotifieeConst() { releaseNotifier(); }

void NotifieeConst::hasNotificationActiveIs(bool on) {
  if (on == hasNotificationActive()) return;
  PtrInterface::hasNotificationActiveIs(on);
  if (!on) {
    // Must be saved before the next line clears the registration.
    flagIs(AdapterFlag::wasRegistered, registered_);
    isRegisteredNotifieeIs(false);
    return;
  }
  if (hasFlag(AdapterFlag::wasRegistered)) isRegisteredNotifieeIs(true);
  if (activity_ && pendingAttribute_ != 0) activity_->schedule();
}

void NotifieeConst::holdNotifier() {
  if (!notifier_) return;
  if (!weak_) {
    notifier_->referencesInc();
  } else if (auto const* notifier = dynamic_cast<Notifier const*>(notifier_)) {
    weakLink_ = &notifier->weakObservers_;
    // Inserts at the head. The link holds the address of whichever pointer leads here, so removal
    // needs no walk through the list.
    nextWeak_ = std::exchange(*weakLink_, this);
    if (nextWeak_) nextWeak_->weakLink_ = &nextWeak_;
  }
}

Ptr<PtrInterface const> NotifieeConst::releaseNotifier() {
  // Hands the counted reference to the caller but leaves the pointer as it is; the caller must
  // replace or clear it.
  if (!weak_) return {notifier_, AdoptReference{}};
  if (weakLink_) {
    *weakLink_ = nextWeak_;
    if (nextWeak_) nextWeak_->weakLink_ = weakLink_;
    weakLink_ = nullptr;
  }
  return nullptr;
}

void NotifieeConst::isWeakReferenceIs(bool weak) {
  if (weak == weak_) return;
  // A notifier that is already ending must not be given a reference that would outlast it.
  if (!weak && notifier_ && notifier_->isDying()) notifierIs(nullptr);
  // Released under the old mode and held under the new. The former reference lasts until the end
  // of the method, so if it is the last one, the notifier already finds this observer in its weak
  // list.
  auto const former = releaseNotifier();
  weak_ = weak;
  holdNotifier();
}

void NotifieeConst::notifierIs(Ptr<PtrInterface const> const& notifier) {
  if (notifier == notifier_) return;
  auto const former = releaseNotifier();
  notifier_ = notifier.ptr();
  holdNotifier();
}

void NotifieeConst::notificationFlagsIs(Vesk_BitSet flags) {
  Vesk_BitSet merged = flags_;
  // The mask leaves out noFlowOut, draining and streaming, so these keep their values whatever is
  // passed in.
  merged.notificationFlagsIs(flags);
  vesk_bitSetIs(merged);
}

void NotifieeConst::handleNotificationException(AttributeId id) {
  if (Expect::isExpected(Exception::Id::any)) return;
  std::fprintf(stderr, "natmodel: an observer of attribute %d of '%s' failed: %s\n", id,
               name().charPtr(), currentExceptionText().charPtr());
}

void NotifieeConst::isDeferredIs(bool deferred) {
  if (deferred == isDeferred()) return;
  activity_ = deferred ? std::make_unique<ActivitySm>(*this) : nullptr;
  // What is still pending is delivered at once, since the timer has gone.
  if (!deferred) ActivitySm::replay(*this);
}

bool NotifieeConst::veskOnAttribute(AttributeId id, U8* pendingCount) {
  if (!hasNotificationActive()) return true;
  if (!activity_ || replaying_) return false;
  // Attribute 5 followed by 7 becomes severalAttributes, while 5 twice stays 5; a pending
  // allAttributes is kept.
  if (pendingAttribute_ == 0) {
    pendingAttribute_ = id;
  } else if (pendingAttribute_ != id && pendingAttribute_ != allAttributes) {
    pendingAttribute_ = severalAttributes;
  }
  // Stops at 255, where wrapping to 0 would look like no change.
  if (pendingCount && *pendingCount < std::numeric_limits<U8>::max()) ++*pendingCount;
  activity_->schedule();
  return true;
}

void NotifieeConst::handleNotification(ActivityConfig* config) {
  AttributeId const id = std::exchange(pendingAttribute_, 0);
  handleDefault(config, id, id == allAttributes);
}

void NotifieeConst::handleDefault(ActivityConfig*, AttributeId id, bool) {
  // The negative markers for several or all attributes name no single one, so they take the
  // general callback.
  if (id > 0) {
    onAttribute(id);
  } else {
    onNotification();
  }
}

String8 currentExceptionText() {
  // A bare throw with no exception in flight would end the process.
  if (!std::current_exception()) return "no exception";
  try {
    throw;
  } catch (std::exception const& error) {
    return error.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

}  // namespace Vesk
