/*
 * Fills a local store from the shared table and then keeps it current from the notification queue.
 * initialize() attaches the reader, the store and the queue, notes the writer's sequence in
 * prepareSync() and has syncer_ pass over the slots. syncComplete() takes that sequence as the
 * point reached and lets conquer_ go on from there, while resync() repeats the pass for a shadow
 * that has fallen behind. Lookups and iteration read the store, and directLookup() goes to the
 * shared table.
 */
#include "Merla/MerlaShadow.h"

#include <algorithm>

#include "Merla/SyncGroup.h"

namespace Merla {

// merla_ has to be declared before conquer_ and store_, which are built from it.
MerlaShadow::MerlaShadow(DebugHandler& handler, std::string name, Ops const& ops, RawMerlaMap& map,
                         Notifier& notifier, bool keyShadow, SyncGroup* syncGroup)
    : MerlaBase(ops),
      Debuggable(handler),
      merla_(handler, std::move(name), ops),
      syncer_(handler, *this),
      conquer_(handler, merla_.root(), merla_.counters(), *this),
      map_(map),
      store_(keyShadow ? new KeyShadowStore(handler, merla_, notifier)
                       : new ShadowStore(handler, merla_, notifier)),
      syncGroup_(syncGroup) {}

// Corruption is reported to the map and becomes a false result; other exceptions, such as a lack
// of memory, reach the caller.
bool MerlaShadow::initialize() {
  try {
    return doInitialize();
  } catch (CorruptionDetectedException const& corruption) {
    trace(0, "MerlaShadow::initialize() corruption detected: ", corruption.msg());
    map_.corruptionDetected(corruption.msg());
    return false;
  }
}

bool MerlaShadow::doInitialize() {
  if (initialized_) {
    reconnect();
    // True even if the writer could not be reached, because the copy remains usable without a
    // connection.
    return true;
  }
  if (!merla_.initialize()) {
    trace(0, "MerlaShadow::initialize() merla.initialize() Failed");
    return false;
  }
  if (!store_->initialize()) return false;
  if (!conquer_.initialize()) {
    trace(0, "MerlaShadow::initialize() conquer_.initialize() Failed");
    return false;
  }
  prepareSync();
  // The writer never has fewer slots than it starts with.
  if (latestSeq_ != 0 && capacity() == 0) {
    throwCorruption("MerlaShadow::initialize() no slots, but the queue is at sequence:",
                    latestSeq_);
  }
  if (conquer_.connected()) conquer_.sendSequence(latestSeq_);
  trace(1, "MerlaShadow::initialize() Synchronizing into local shadow, latestSeq:", latestSeq_,
        " numSlots:", capacity(), " connected:", conquer_.connected(),
        " asynchronous:", asynchronous());
  if (asynchronous()) {
    // Done before sync(): if the pass ended inside that call, leaveSyncGroup() would otherwise run
    // too early and the entry would stay pending.
    syncGroup_->registerPendingSync(merlaName());
    syncPending_ = true;
  }
  // A queue that never had an entry may still be younger than the table.
  syncer_.sync(latestSeq_ == 0 && merla_.members() == 0 ? 0 : capacity(), false);
  // Not simply true, since the owner may have detached the shadow during the pass.
  return initialized_ = attached();
}

void MerlaShadow::reconnect() {
  if (conquer_.connected()) return;
  conquer_.doConnect();
  if (!conquer_.connected()) return;
  if (!conquer_.filesAreCurrent()) {
    throwCorruption("MerlaShadow::doInitialize() the queue files were replaced");
  }
  U64 latest = 0;
  try {
    latest = conquer_.latestSequence();
  } catch (Oskel::MemoryResourceException const&) {
    conquer_.doCloseWriterConnection(false);  // Or the mounter would not try again.
    throw;
  }
  // A shadow cannot have applied more than was written: being at 120 when the writer is at 100 is
  // damage, while being equal is fine.
  if (sequence() > latest) {
    throwCorruption("MerlaShadow::doInitialize() bad reader sequence:", sequence(),
                    " writer sequence:", latest);
  }
  conquer_.sendSequence(sequence());
  trace(1, "MerlaShadow::doInitialize() now connected, seq:", sequence(), " latestSeq:", latest);
}

void MerlaShadow::prepareSync() {
  U64 latest = 0;
  do {
    // Read again whenever the slot count has changed, so that the sequence is never newer than the
    // count the pass uses. latestSeq_ keeps its old value if this throws.
    latest = conquer_.latestSequence();
  } while (merla_.doResize());
  latestSeq_ = latest;
}

void MerlaShadow::resync() {
  try {
    prepareSync();
  } catch (Oskel::MemoryResourceException const&) {
    maybeEnableConquer();  // The next walk finds itself overtaken, and tries again.
    throw;
  }
  // If the table shrank from 100 slots to 60, the store may still hold entries for slots 60 to 99,
  // and the pass must reach them too.
  U32 const numSlots = std::max(capacity(), store_->numSlots());
  ++merla_.counters().resyncs;
  trace(1,
        "MerlaShadow::resync() Out-of-sync, re-synchronizing local shadow  latestSeq:", latestSeq_,
        " numSlots:", numSlots, " connected:", conquer_.connected());
  syncer_.sync(numSlots, true);
}

void MerlaShadow::syncComplete() {
  // Set before the queue is enabled, so that it starts from the sequence this pass covers.
  merla_.counters().syncSequence = merla_.counters().lastSequence = latestSeq_;
  trace(1, "MerlaShadow::syncComplete() Synchronization complete, seq:", latestSeq_);
  leaveSyncGroup();
  maybeEnableConquer();
}

void MerlaShadow::maybeEnableConquer() {
  trace(5, "MerlaShadow::maybeEnableConquer() syncer done:", syncer_.done(),
        ", conquer ready:", conquer_.conquerReady());
  if (syncer_.done() && conquer_.conquerReady()) conquer_.enable();
}

void MerlaShadow::leaveSyncGroup() {
  // The flag is set only when there is a group, so the pointer is not null here, and the exchange
  // makes repeated calls harmless.
  if (std::exchange(syncPending_, false)) syncGroup_->removePendingSync(merlaName());
}

void MerlaShadow::detach() {
  // Tests the reader and not initialized_, which is still false if the owner detaches during the
  // first pass.
  if (!attached()) return trace(5, "MerlaShadow::detach() already detached");
  syncer_.notifying(false);
  conquer_.doCloseWriterConnection(true);
  conquer_.notifying(false);
  conquer_.detach();
  merla_.detach();
  // Comes after the reader is detached, so if the owner calls detach() again while being told of
  // the removed keys, it returns at once.
  store_->flush();
  leaveSyncGroup();
  initialized_ = false;
  trace(2, "MerlaShadow::detach() detached");
}

U32 MerlaShadow::mountStatus() const {
  // The connection is tested first, so a shadow still in its first pass already reports as
  // connected.
  U32 const status = conquer_.connected() ? mountedAndConnected
                     : initialized_       ? mounted
                                          : notMounted;
  trace(5, "MerlaShadow::mountStatus(): ", status);
  return status;
}

void MerlaShadow::notifying(bool on) {
  trace(5, "MerlaShadow()::notifying() notifying: ", on);
  if (conquer_.closedForGood()) return;
  syncer_.notifying(on);
  conquer_.notifying(on);
}

void MerlaShadow::yieldTimeIs(double const& seconds) {
  trace(5, "MerlaShadow()::yieldTimeIs() yieldTime: ", seconds);
  yieldTime_ = seconds;
}

void MerlaShadow::sampleIs(U32 slots) {
  trace(5, "MerlaShadow()::sampleIs() sample: ", slots);
  sample_ = slots;
}

}  // namespace Merla
