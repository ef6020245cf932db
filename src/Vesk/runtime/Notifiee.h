// The base of every observer.
#pragma once

#include "Vesk/String.h"

namespace Vesk {

class PtrInterface::NotifieeConst : public PtrInterface {
 public:
  NotifieeConst() { PtrInterface::hasNotificationActiveIs(true); }

  void hasNotificationActiveIs(bool on) override {
    if (on == hasNotificationActive()) return;
    PtrInterface::hasNotificationActiveIs(on);
    if (!on) wasRegistered_ = registered_;
    if (wasRegistered_) isRegisteredNotifieeIs(on);
  }
  bool isRegisteredNotifiee() const { return registered_; }
  virtual void isRegisteredNotifieeIs(bool registered) const { registered_ = registered; }
  virtual void veskDoZombieReactors(bool marked) { veskMarkedForDeletionIs(marked); }
  virtual void onAttribute(AttributeId) {}

 private:
  mutable bool registered_ = false;
  bool wasRegistered_ = false;
};

class PtrInterface::Notifiee : public NotifieeConst {};

}  // namespace Vesk
