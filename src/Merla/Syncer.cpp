/*
 * Passes over a shadow's slots in time slices, one for each call of doSync(). currentSlot_ keeps
 * what remains, so the timer can resume a pass where the last slice ended. sync() sets it anew,
 * while notifying(false) pauses the pass without losing the place.
 */
#include "Merla/Syncer.h"

#include "Merla/MerlaShadow.h"

namespace Merla {

Syncer::Syncer(DebugHandler& handler, MerlaShadow& shadow)
    : Debuggable(handler), shadow_(shadow), timer_(Oskel::Platform::getTimerControl(this)) {}

void Syncer::sync(U32 numSlots, bool resync) {
  trace(1, "Syncer::sync() ",
        done() ? "Synchronizing," : "Interrupting and restarting synchronization,",
        " resync:", resync, " asynchronous:", shadow_.asynchronous(), " numSlots:", numSlots);
  timer_->disarm();
  currentSlot_ = numSlots;
  resync_ = resync;
  doSync();
}

void Syncer::notifying(bool on) {
  trace(5, "Syncer::notifying() notifying: ", on);
  stop_ = !on;
  on && !done() ? timer_->arm(0) : timer_->disarm();
}

void Syncer::timeout() {
  RawMerlaMap::CallScope const scope(shadow_.map_);
  doSync();
}

void Syncer::doSync() {
  if (stop_) return trace(1, "Syncer::doSync() notifications temporarily disabled");
  bool const mayYield = shadow_.asynchronous() || shadow_.initialized_;
  TimeSlice slice(mayYield ? shadow_.yieldTime_ : 0, shadow_.sample_);
  trace(5, "Syncer::doSync() Syncing, resync:", resync_, " asynchronous:", shadow_.asynchronous(),
        " sample:", shadow_.sample_, " yieldTime:", shadow_.yieldTime_,
        " currentSlot:", currentSlot_, " start:", slice.start());
  bool yield = false;
  U32 count = 0;
  try {
    for (; !done() && !stop_; --currentSlot_, ++count) {
      // Every slice makes progress, however short the host has made it.
      if ((yield = slice.isOver() && count > 0)) break;
      // With 3 slots the pass takes 2, 1, then 0. The count drops only after doSlot() returns, so
      // a slot that throws is taken again.
      shadow_.store_->doSlot(currentSlot_ - 1, resync_);
    }
  } catch (CorruptionDetectedException const& corruption) {
    // Damage goes to the map, and no retry is armed here.
    trace(0, "Syncer::doSync() corruption detected: ", corruption.msg());
    return shadow_.map_.corruptionDetected(corruption.msg());
  } catch (...) {
    // The place in the pass is kept, so the retry resumes at the failing slot while the caller
    // still sees the exception.
    timer_->arm(ReaderKickSm::errorRetryDelay);
    throw;
  }
  trace(5, "Syncer::doSync() Synced ", count, " slots in ", slice.elapsed(),
        " seconds, currentSlot:", currentSlot_, " yield:", yield, " stop:", stop_);
  if (done()) {
    timer_->disarm();
    return shadow_.syncComplete();
  }
  if (yield) ++shadow_.merla_.counters().syncYields;
  // stop_ was false on entry, so it was set while the loop ran.
  if (stop_ && !shadow_.initialized_) {
    trace(1, "Syncer::doSync() Interrupted shadow synchronization, synced ", count, " slots (",
          currentSlot_, " slots remaining)");
  }
  timer_->arm(0);
}

}  // namespace Merla
