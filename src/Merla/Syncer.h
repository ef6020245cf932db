// A shadow's full pass over the writer's slots.
#pragma once

#include <memory>

#include "Merla/Engine.h"
#include "Oskel/EventHandlers.h"

namespace Merla {

class MerlaShadow;

/// Goes from the highest slot down, in slices that give the event loop back. Only the first copy
/// of a shadow without a sync group runs whole.
class Syncer final : Oskel::Platform::TimeoutHandler, Oskel::Debuggable {
 public:
  Syncer(DebugHandler& handler, MerlaShadow& shadow);

  /// Starts a pass, in place of any that is running. A `resync` tells only of differences.
  void sync(U32 numSlots, bool resync);
  bool done() const { return currentSlot_ == 0; }
  void notifying(bool on);

 private:
  void timeout() override;
  void doSync();

  MerlaShadow& shadow_;
  std::unique_ptr<Oskel::Platform::TimerControl> timer_;
  bool stop_ = false;
  bool resync_ = false;
  /// How many slots are still to do.
  U32 currentSlot_ = 0;
};

}  // namespace Merla
