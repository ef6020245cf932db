// The table of adapters, and the driver of their deferred transfers.
#include "Vesk/runtime/Demuxer.h"

#include <algorithm>

namespace Vesk::NboAttrLog {
namespace {

[[noreturn]] void throwIdInUse(EntityId const& id) {
  throwRangeException(format("entity id (%u, %u) is in use", id.first(), id.second()));
}

}  // namespace

Demuxer::Demuxer(String8 peerName) : peerName_(std::move(peerName)) {
  out_->demuxer_ = in_->demuxer_ = this;
}

Demuxer::~Demuxer() { detachAll(); }

void Demuxer::publish(Ptr<Entity const> const& root) {
  auto& entity = const_cast<Entity&>(valid(root.ptr()));
  if (!isOpen()) return;
  // An adapter that has no entity id yet does not count as published, and the code below goes on
  // with it.
  if (auto const present = entity.veskNboAttrLogSa(out_); present && present->entityId()) {
    if (present->isRoot_ || entity.parent()) return;
    present->doRemountSelf(nullptr);  // A removed child, whose copy the peer lets go of.
  }
  auto const flags =
      Vesk_BitSet(AdapterFlag::weak).with(AdapterFlag::readOnlyPeer, peerIsReadOnly_);
  Ptr<StreamAdapter> const adapter =
      entity.veskNboAttrLogSaIs(flags, defaultAdapterValue, out_, nullptr);
  adapter->isRoot_ = true;
  adapter->doAssignEntityId();
  // The root record is the transfer's first step, so a stalled peer costs nothing for an entity
  // that comes and goes meanwhile.
  adapter->doThis();
}

void Demuxer::withdraw(Ptr<Entity const> const& root) {
  auto const adapter = valid(root.ptr()).veskNboAttrLogSa(out_);
  // An entity that the peer knows only as a child is left alone.
  if (adapter && adapter->isRoot_) adapter->doRemountSelf(nullptr);
}

void Demuxer::resynchronise(Ptr<Entity> const& copy) {
  expectedCopies_.emplace_back(&valid(copy.ptr()));
}

void Demuxer::close(String8 const& error) {
  if (!isOpen()) return;
  // onClose, the released entities or the handler may drop the last outside reference; this one
  // keeps the members alive until the function returns.
  Ptr<Demuxer> const self(this);
  error_ = error;
  out_->abandonRecord();
  onClose();
  detachAll();
  // A handler may hold this log, so none is kept.
  onRoot_ = onSynchronised_ = nullptr;
  // The handler is taken out before it is called, so it runs at most once.
  if (auto const handler = std::exchange(onClosed_, nullptr)) handler(error_);
}

// Serves both close and the destructor. As reactors_ is already empty when the adapters are
// remounted, an unbind finds no entry for them and writes no record.
void Demuxer::detachAll() {
  out_->demuxer_ = in_->demuxer_ = nullptr;
  // All are detached before any is released, since a release may end other entities.
  auto const reactors = std::exchange(reactors_, {});
  for (auto const& [id, adapter] : reactors) adapter->StreamAdapter::doRemountSelf(nullptr);
  flowIns_.clear();
  synchronising_.clear();
  expectedCopies_.clear();
}

StreamAdapter* Demuxer::reactor(EntityId const& id) const {
  auto const found = reactors_.find(id.value());
  return found == reactors_.end() ? nullptr : found->second.ptr();
}

// A live adapter answers by its own flag. Without one, a unified id counts if its serial is not
// above the highest seen on its side: with lastPeerSerial_ at 7, peer serial 5 was announced and 8
// was not.
bool Demuxer::wasAnnounced(EntityId const& id) const {
  if (StreamAdapter const* const adapter = reactor(id)) return adapter->entityIdInitialized();
  return id.isUnified() && id.serial() != 0 &&
         id.serial() <= (id.isPeers() ? lastPeerSerial_ : lastSerial_);
}

// Has three outcomes: the adapter, null for an announced id whose adapter has since gone, and a
// range error for an id never announced. Callers must expect the null.
StreamAdapter* Demuxer::announcedReactor(EntityId const& id) const {
  StreamAdapter* const adapter = reactor(id);
  if (adapter ? !adapter->entityIdInitialized() : !wasAnnounced(id)) {
    throwRangeException(format("unknown entity id (%u, %u)", id.first(), id.second()));
  }
  return adapter;
}

void countUnknownEnum(Demuxer* demuxer) {
  if (demuxer) demuxer->unknownEnumsInc(1);
}

void Demuxer::reactorDel(EntityId const& id) {
  if (StreamAdapter* const adapter = reactor(id)) adapter->doRemountSelf(nullptr);
}

void Demuxer::notePeerId(EntityId const& id) {
  if (id.isUnified() && id.isPeers()) lastPeerSerial_ = std::max(lastPeerSerial_, id.serial());
}

void Demuxer::claimEntityId(EntityId const& id, Entity const* entity) {
  // Must come first: a new peer id lies above lastPeerSerial_ until it is noted, and
  // announcedReactor would refuse it as unknown.
  notePeerId(id);
  StreamAdapter* const holder = announcedReactor(id);
  if (!holder || holder->veskNotifierEntity() == entity) return;
  // The peer may name a child again that this end has just removed.
  if (holder->isRoot_ || valid(holder->veskNotifierEntity()).parent()) throwIdInUse(id);
  // Keeps unbind from writing a withdrawal for the old holder, since the peer already uses this id
  // for another entity.
  Quiet const quiet(this);
  holder->doRemountSelf(nullptr);
}

// The child counts as replaced when its own id came from the peer but `id` leads to another
// adapter or to none. With keepChild its adapter is detached here; otherwise only the answer is
// given.
bool Demuxer::checkEphemeralEntityDeletion(Ptr<Entity> const& child, EntityId const& id,
                                           bool keepChild) {
  auto const adapter = child ? child->veskNboAttrLogSa(out_) : nullptr;
  bool const replaced = adapter && adapter->entityId().isPeers() && reactor(id) != adapter.ptr();
  if (replaced && keepChild) adapter->doRemountSelf(nullptr);
  return replaced;
}

// An adapter can be found under its current id and the one before. After binding A, B and C in
// turn, C is current, B is former and A is forgotten. Binding the former id again changes nothing,
// so a late use of B does not displace C.
void Demuxer::bind(StreamAdapter& adapter, EntityId const& id) {
  if (id == adapter.formerEntityId_) return;
  if (!reactors_.emplace(id.value(), &adapter).second) throwIdInUse(id);
  forget(std::exchange(adapter.formerEntityId_, std::exchange(adapter.entityId_, id)));
}

void Demuxer::unbind(StreamAdapter& adapter) {
  EntityId const id = adapter.entityId_;
  // An adapter that the table no longer holds under its id is already unbound, or the log has been
  // detached.
  if (reactor(id) != &adapter) return;
  forget(adapter.formerEntityId_);
  forget(id);
  // The peer is told only of an id that was announced, and not while the log is quiet.
  if (!adapter.entityIdInitialized() || quiet_ != 0) return;
  writeRecord(*out_, {EntityId::channel(), -FrameworkAttribute::root},
              [&] { out_->put(id.value()); });
}

// Clears every table that is keyed by the id; a leftover in synchronising_ would later announce an
// entity that is gone. The empty id, which an adapter has as its former one at first, is skipped.
void Demuxer::forget(EntityId const& id) {
  if (!id) return;
  reactors_.erase(id.value());
  flowIns_.erase(id.value());
  synchronising_.erase(id.value());
}

void Demuxer::rootAnnounced(StreamAdapter& adapter) {
  adapter.isRoot_ = true;
  adapter.entityIdInitializedIs(true);
  // The id waits here until announceSynchronised finds no transfer pending.
  synchronising_.insert(adapter.entityId().value());
}

Ptr<FlowIn> Demuxer::flowIn(EntityId const& id) const {
  auto const found = flowIns_.find(id.value());
  return found == flowIns_.end() ? nullptr : found->second;
}

Ptr<FlowIn> Demuxer::flowInIs(EntityId const& id) {
  Ptr<FlowIn>& flowIn = flowIns_[id.value()];
  if (!flowIn) flowIn = makePtr<FlowIn>(id);
  return flowIn;
}

Ptr<FlowOut> const& Demuxer::createFlowOut(Ptr<StreamAdapter> const& adapter,
                                           ConnectDesc const& description, bool withoutPasses,
                                           AttributeId start) {
  // A transfer under way is only told to owe the attributes from `start` again; `description` and
  // `withoutPasses` then have no effect.
  if (valid(adapter.ptr()).flowOut()) {
    adapter->flowOut()->oweFrom(start);
  } else {
    adapter->installFlowOut(adapter->flowOutIs(out_, description, withoutPasses, start));
  }
  if (!adapter->hasFlag(AdapterFlag::draining)) schedule(*adapter);
  return adapter->flowOut();
}

void Demuxer::schedule(StreamAdapter& adapter) {
  adapter.parked_ = false;
  // One link serves both queues, so an adapter stands in ready_ or in parked_ but not in both.
  adapter.transferLink_.moveToBackOf(ready_);
  onOutput();
}

// Only sets a flag and asks for output; the next drain moves the adapters. Several calls before
// that cost no more than one.
void Demuxer::retryParked() {
  if (!parked_.front()) return;
  parkedMayGoOn_ = true;
  onOutput();
}

void Demuxer::wakeParked() {
  // The flag is used up here, so transfers that get stuck again wait for the next retryParked
  // instead of keeping drain busy.
  if (!std::exchange(parkedMayGoOn_, false)) return;
  while (StreamAdapter* const adapter = parked_.front()) schedule(*adapter);
}

void Demuxer::drain() {
  Ptr<Demuxer> const self(this);
  try {
    wakeParked();
    while (isOpen() && out_->hasSufficientBuffer()) {
      // A retry may have been asked for by the transfers just run, so parked ones are woken once
      // more before the loop gives up.
      if (!hasReadyTransfers()) wakeParked();
      Ptr<StreamAdapter> const adapter = ready_.front();
      if (!adapter) break;
      runTransfer(*adapter);
    }
    announceSynchronised();
  } catch (...) {
    // No exception leaves drain: it closes the log and its text becomes the error.
    close(currentExceptionText());
  }
}

// Runs passes until the transfer is complete, has to give others a turn, or can write nothing. It
// then ends the transfer, queues it again in ready_, or parks it.
void Demuxer::runTransfer(StreamAdapter& adapter) {
  Ptr<FlowOut> const state = adapter.flowOut();
  for (;;) {
    U64 const written = out_->recordsWritten();
    AttributeId const start = state->resumeId();
    state->resumeIdIs(adapter.handleAttrFlowOut(start));
    // Handling attributes can end or replace this transfer, and the new state is not this call's
    // to change.
    if (adapter.flowOut() != state) return;

    if (!state->hasDirtyAttributes()) return adapter.installFlowOut(nullptr);
    if (!adapter.continueFlowOut()) return adapter.transferLink_.moveToBackOf(ready_);
    bool const stuck = out_->recordsWritten() == written;
    // From the start, so that the attributes before the one that waits are not held up.
    if (stuck || state->stopped()) state->resumeIdIs(0);
    // Only a full pass without a record proves that nothing can go on. A pass from attribute 5
    // that writes nothing leads to another from 0; if that writes nothing either, the adapter is
    // parked.
    if (stuck && start == 0) break;
  }
  adapter.parked_ = true;
  adapter.transferLink_.moveToBackOf(parked_);
}

// A root is whole only when its children and the entities that it refers to are, and any pending
// transfer may be one of theirs.
void Demuxer::announceSynchronised() {
  while (!synchronising_.empty() && !ready_.front() && !parked_.front() &&
         out_->hasSufficientBuffer()) {
    // One id is taken out per round, so when the buffer fills up the others stay for a later
    // drain.
    EntityId const id(synchronising_.extract(synchronising_.begin()).value());
    writeRecord(*out_, {id, FrameworkAttribute::syncMode, 0, sizeof(U32)},
                [&] { out_->put(static_cast<U32>(StreamAdapter::SyncMode::synchronised)); });
  }
}

void throwReadOnlyPeer(Entity const& entity, Out const& out) {
  throwInternalException("write-update from readonly proxy: " + entity.fullName() +
                         " peerName: " + out.peerName());
}

}  // namespace Vesk::NboAttrLog
