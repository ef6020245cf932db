// The sending side of an entity's adapter: the send decision, texts, children and the transfer.
#include <algorithm>

#include "Vesk/runtime/Demuxer.h"
#include "Vesk/runtime/VeskType.h"

namespace Vesk {

using namespace NboAttrLog;
using Adapter = Entity::VeskNboAttrLogSa;
using Shape = StreamedAttribute::Shape;

// A set bit means "dirty" for most steps but "has synced" for a collection. For the steps plain,
// collection, text the clean value is binary 010, and owing everything gives 101. The clean value
// must be taken before oweFrom() changes the bits. One U64 holds them, so a type can have at most
// 64 steps.
EntityFlowOut::EntityFlowOut(Adapter* adapter, bool withoutPasses, AttributeId start)
    : FlowOut(adapter, withoutPasses), steps_(valid(adapter).steps()) {
  for (unsigned step = 0; step < steps_.size(); ++step) bitIs(step, steps_[step].isCollection());
  cleanBits_ = bits_;
  EntityFlowOut::oweFrom(start);
}

void EntityFlowOut::oweFrom(AttributeId start) {
  for (unsigned step = 0; step < steps_.size(); ++step) {
    StreamedAttribute const& attribute = steps_[step];
    // A parameter has travelled in the record that announced the entity.
    if (static_cast<U32>(attribute.id) < static_cast<U32>(start) ||
        attribute.shape == Shape::parameter) {
      continue;
    }
    bitIs(step, !attribute.isCollection());
    // A collection that was under way starts again from its first key. handleAttrFlowOut() sends
    // the abort before anything else, so that the peer gives up the transaction it had begun.
    if (bookmark().belongsTo(attribute.id)) {
      bookmarkIs({});
      pendingAbortIs(attribute.id, true);
    }
  }
}

bool EntityFlowOut::hasDirtyAttributes() const {
  return FlowOut::hasDirtyAttributes() || bits_ != cleanBits_;
}

// Packs the bits of one depth together from bit 0, wherever their steps stand in the table. Ids
// 258, 386 and 514 give offsets 0, 128 and 256 and so depths 0, 1 and 2; ids below 258 are clamped
// to depth 0.
U64 EntityFlowOut::bitsOfDepth(int depth) const {
  U64 bits = 0;
  unsigned count = 0;
  for (unsigned step = 0; step < steps_.size(); ++step) {
    AttributeId const offset = std::max(steps_[step].id - Entity::firstDerivedId, 0);
    if (offset / Entity::idsPerDepth != depth) continue;
    bits |= U64{bit(step)} << count++;
  }
  return bits;
}

Adapter::VeskNboAttrLogSa(Vesk_BitSet const& flags, U32, Ptr<Out> const& out,
                          PtrInterface* channelEntry)
    : StreamAdapter(flags, out, channelEntry) {}

void Adapter::onNotificationException(AttributeId id) {
  // Closing the demuxer may detach this adapter, which has to last until the call returns.
  Ptr<Adapter> const self(this);
  try {
    // Rethrown only to be sorted by type. A refused write to a read-only entity leaves the log
    // open; anything else closes it. With no exception in flight nothing happens.
    if (std::current_exception()) throw;
  } catch (ReadOnlyException const&) {
    handleNotificationException(id);
  } catch (...) {
    if (Demuxer* const demuxer = streamDemuxer()) demuxer->close(currentExceptionText());
  }
}

bool Adapter::handlingFlowInFor(AttributeId id) const {
  Demuxer const* const demuxer = streamDemuxer();
  if (!demuxer || !demuxer->hasFlowIns()) return false;
  auto const flowIn = demuxer->flowIn(entityId());
  return flowIn && flowIn->handlingTransaction() && flowIn->aid() == id;
}

Adapter::Gate Adapter::passGate(AttributeId id, bool isEcho) {
  // What an observer changes in answer to a sync mode's sweep is not the peer's doing.
  bool const isObserversChange = hasFlag(AdapterFlag::applying) && !isEcho;
  // Take a sweep that removes key 7. The sender is an echo and gets `suspended`, and the applying
  // id moves to syncMode. If an observer then puts key 7 back, isApplying() is false while the bit
  // is still on, so that change passes on to the tests below.
  if (hasFlag(AdapterFlag::changingSyncMode) && !isObserversChange) {
    // The applying bit stays, but the next change of the key that is being swept is an observer's.
    if (isEcho && applyingKey_) applyingId_ = FrameworkAttribute::syncMode;
    return Gate::suspended;
  }
  if (isEcho) {
    // Used up by the first echo: a further change of the same attribute, made by an observer in
    // answer, is then sent like any other.
    flagIs(AdapterFlag::applying, false);
    return Gate::echo;
  }
  if (hasFlag(AdapterFlag::resyncMark) || hasFlag(AdapterFlag::muted) ||
      !hasFlag(AdapterFlag::streaming) || !entityIdInitialized() || !streamDemuxer()) {
    return Gate::muted;
  }
  // Comes after the echo and muted tests, so the peer's own changes pass, and only a local change
  // that would really be sent is refused.
  if (hasFlag(AdapterFlag::readOnlyProxy) && !convertedToWritable(false)) {
    doThrowReadOnly(veskNotifierEntity()->fwkType()->attribute(id));
  }
  return Gate::open;
}

// The order matters: a sweep answers `suspended`, which keeps the collection owed, even when the
// adapter is also applying a change to it.
Adapter::Gate Adapter::passCollectionGate(AttributeId id) {
  if (isSweeping(id)) return Gate::suspended;
  return isApplying(id) ? Gate::muted : passGate(id, false);
}

bool Adapter::isSweeping(AttributeId id) const {
  return hasFlag(AdapterFlag::changingSyncMode) || handlingFlowInFor(id);
}

bool Adapter::prepareImmediateTransmission(AttributeId, bool outputIsShort) {
  // Inside the drain only the room decides. Outside it the answer is false whatever the room, and
  // the caller has to mark its change.
  if (hasFlag(AdapterFlag::draining)) return !outputIsShort;
  wakeTransfer();  // What it was waiting for may be just what has changed.
  return false;
}

bool Adapter::mayWriteNow(AttributeId id) {
  bool const sufficient = nboAttrLogOut()->hasSufficientBuffer();
  // With noFlowOut set, a drain may write regardless of room, and other callers need enough room
  // and no alwaysDefer. Without it, only a drain with enough room may write.
  bool const allowed =
      hasFlag(AdapterFlag::noFlowOut)
          ? hasFlag(AdapterFlag::draining) || (sufficient && !hasFlag(AdapterFlag::alwaysDefer))
          : prepareImmediateTransmission(id, !sufficient);
  if (allowed && !isSweeping(id)) return true;
  deferTo(id);
  return false;
}

EntityFlowOut& Adapter::deferTo(AttributeId id) {
  // A new transfer owes nothing by itself. Callers must mark their change in it, or the change is
  // lost. A demuxer is required, which an open passGate() has established.
  if (!flowOut()) streamDemuxer()->createFlowOut(this, {}, false, owesNothing)->attrIdIs(id);
  return static_cast<EntityFlowOut&>(*flowOut());
}

// `write` may run up to eight times, so it must be repeatable. A missing entity id ends the
// attempts at once, since trying again would not supply it; other exceptions go through to the
// caller.
bool Adapter::writeNamingEntities(AttributeId id, std::function<void()> const& write) {
  for (int attempt = 0; attempt < recordAttempts; ++attempt) {
    try {
      Expect const guard(Exception::Id::entityIdUnavailable);
      write();
      return true;
    } catch (EntityIdUnavailableException const&) {
      break;
    } catch (AttrLogRecordException const&) {
      continue;
    }
  }
  deferTo(id).stoppedIs(true);
  return false;
}

bool Adapter::waitsForId(AttributeId id, Entity const* target) {
  // A null target names nobody and needs no wait. Asking with `required` false gives a null id in
  // place of an exception.
  if (!target || target->entityId(nboAttrLogOut(), /*create=*/false, /*required=*/false)) {
    return false;
  }
  deferTo(id).stoppedIs(true);
  return true;
}

void Adapter::sendTransactionMarker(AttributeId id, AttrTransactionType type, U32 value) {
  writeRecord({.entityId = {}, .attributeId = id, .attachField = MsgHeader::marker}, [&] {
    nboAttrLogOut()->put(static_cast<U8>(type));
    nboAttrLogOut()->put(value);
  });
}

void Adapter::doSerializeOrphan() {
  Demuxer* const demuxer = streamDemuxer();
  if (!demuxer) return;
  // The id has to exist before the record is written, as it is the payload's last field.
  doAssignEntityId();
  Out& out = *nboAttrLogOut();
  // Calls the free function, because the member writeRecord() would put this entity's id in the
  // header. The peer learns that id only from this record, which therefore travels under the
  // channel's id.
  NboAttrLog::writeRecord(out, {EntityId::channel(), FrameworkAttribute::root}, [&] {
    writeRootSections(out);
    out.currentPayloadSectionIs(Out::PayloadSection::entityId);
    out.put(entityId().value());
  });
  demuxer->rootAnnounced(*this);
  doThis();
}

// A negative id matches only where removals exist: -300 finds a collection 300 but not a plain
// attribute 300. The result points into the table, and handleAttrFlowOut() computes an index from
// it, so steps() must return the same table each time.
StreamedAttribute const* Adapter::findStep(AttributeId id) const {
  for (StreamedAttribute const& attribute : steps()) {
    bool const hasRemovals = attribute.isCollection() || attribute.hasChildren();
    if (attribute.id == id || (hasRemovals && -attribute.id == id)) return &attribute;
  }
  return nullptr;
}

void Adapter::doNotification(AttributeId id, void* key) {
  StreamedAttribute const* const attribute = findStep(id);
  if (!attribute || attribute->shape == Shape::parameter) return;
  // A single child's removal id is found by findStep() but has no sender of its own, so it ends
  // here.
  if (id < 0 && !attribute->isCollection()) return;
  if (attribute->isCollection() && !key) throwNullValidPtr();
  attribute->send(*this, key);
}

bool Adapter::veskInstantiateSerialize() {
  bool done = StreamAdapter::veskInstantiateSerialize();
  for (StreamedAttribute const& attribute : steps()) {
    // An unfinished collection makes the result false without ending the loop, so later children
    // still get their turn.
    if (attribute.shape == Shape::childCollection && !attribute.transfer(*this)) done = false;
    if (attribute.shape == Shape::singleChild) attribute.send(*this, nullptr);
  }
  return done;
}

void Adapter::doRemountSelf(Ptr<Out> const& out) {
  // Remounting may release the last other reference to the adapter, which is still needed for the
  // children below.
  Ptr<Adapter> const self(this);
  StreamAdapter::doRemountSelf(out);
  if (!veskNotifierEntity()) return;
  // The peer drops the children's ids with their owner's.
  Demuxer::Quiet const quiet(streamDemuxer());
  for (StreamedAttribute const& attribute : steps()) {
    if (attribute.hasChildren()) attribute.detachChildren(*this);
  }
}

// Returns the id at which the next call should resume, or 0 when there is nothing to resume.
// Aborts go out first, then the root phases of the base class, then the type's own steps.
AttributeId Adapter::handleAttrFlowOut(AttributeId resumeId) {
  Ptr<FlowOut> const state = flowOut();
  HandlingScheduledFlowOutAnchor const anchor(*this, state != nullptr);
  beginFlowOutCall();
  if (state) {
    state->stoppedIs(false);
    // Each round makes a new iterator, because the entry it stands on is deleted at the end of the
    // round.
    while (FlowOut::PendingAborts::IteratorConst const pending{&state->pendingAborts()}) {
      sendTransactionMarker(pending.key(), AttrTransactionType::abort, 0);
      state->pendingAbortDel(pending.key());
    }
  }
  if (resumeId < FrameworkAttribute::isNondestructing) {
    // A root record waits like any other for the entities that its parameters name.
    AttributeId next = 0;
    // May run more than once; each run sets `next` afresh.
    auto const announce = [&] { next = StreamAdapter::handleAttrFlowOut(resumeId); };
    if (!writeNamingEntities(FrameworkAttribute::root, announce) || next != 0) return next;
    // The base class has finished its phases, so the type's steps follow in the same call if there
    // is still room.
    resumeId = FrameworkAttribute::isNondestructing;
    if (!continueFlowOut()) return resumeId;
  }
  StreamedAttribute const* const first = findStep(resumeId);
  return first && state ? runSteps(first - steps().data()) : 0;
}

AttributeId Adapter::runSteps(std::size_t first) {
  Ptr<EntityFlowOut> const state = static_cast<EntityFlowOut*>(flowOut().ptr());
  auto const all = steps();
  for (std::size_t step = first;; ++step) {
    StreamedAttribute const& attribute = all[step];
    state->attrIdIs(attribute.id);
    bool done = true;
    if (attribute.isCollection()) {
      done = attribute.transfer(*this);
    } else if (attribute.shape == Shape::text) {
      // A text with a saved position is half sent and must be finished even if its bit is off. The
      // bit is then set again for as long as some of the text remains.
      if (state->bit(step) || state->valueIter().belongsTo(attribute.id)) {
        done = attribute.transfer(*this);
      }
      state->bitIs(step, !done);
    } else if (state->bit(step)) {
      attribute.send(*this, nullptr);
    }

    // A stopped step waits for an entity id, so the transfer resumes at this attribute and not at
    // the next.
    if (state->stopped()) return attribute.id;
    if (step + 1 == all.size()) return done ? 0 : attribute.id;
    if (continueFlowOut()) continue;
    if (!done) return attribute.id;
    // The turn is over, but this step is done. Suppose 258 is a finished text and 259 comes next:
    // the result is 259 if anything is still dirty, otherwise 0. After an attribute without a
    // transfer function the next id is returned in any case.
    return !attribute.transfer || state->hasDirtyAttributes() ? all[step + 1].id : 0;
  }
}

void Adapter::writePiece(AttributeId id, String8::IteratorConst& position) {
  writeRecord({.entityId = {}, .attributeId = id},
              [&] { Ptr<ByteConnection::Out>(nboAttrLogOut()) << position; });
}

// Returns true when nothing more is owed. A muted or echoed change therefore counts as done, and a
// suspended one does not.
bool Adapter::sendText(unsigned step, String8 const& text) {
  /// The room in which a first piece is written without a transfer.
  constexpr U32 roomForImmediatePiece = 0xC000;
  AttributeId const id = steps()[step].id;
  if (Gate const gate = passGate(id, isApplying(id)); gate != Gate::open) {
    return gate != Gate::suspended;
  }

  String8::IteratorConst position = text.begin();
  if (!flowOut()) {
    // 0xC000 is 49152 bytes. A text that fits in the first piece needs no transfer at all. With
    // less room nothing is written, and the transfer starts from the beginning.
    if (nboAttrLogOut()->freeSpace() >= roomForImmediatePiece) {
      writePiece(id, position);
      if (position.eot()) return true;
    }
    EntityFlowOut& state = deferTo(id);
    state.bitIs(step, true);
    state.outstandingKeysIs(1);
    veskFlowOutValueEnq(flowOut(), position);
    return false;
  }

  EntityFlowOut& state = deferTo(id);
  // One text is finished before another begins: the peer keeps only one partial text.
  if (!hasFlag(AdapterFlag::draining) || (state.valueIter() && !state.valueIter().belongsTo(id))) {
    prepareImmediateTransmission(id, true);
    state.bitIs(step, true);
    return false;
  }
  auto const saved = veskFlowOutValueDeq<String8::IteratorConst>(flowOut());
  // Position 0 means that nothing was under way, and the present text is sent from its start.
  if (saved.index() != 0) position = saved;
  while (continueFlowOut()) {
    writePiece(id, position);
    if (!position.eot()) continue;
    // The position still refers to the text with which it began. If that was "old" and the value
    // is now "new", the loop goes round again, so the peer ends with the present value.
    if (position.string() == text) return true;
    position = text.begin();  // It has changed since its first piece.
  }
  // The turn ended before the text did; the next one takes up the saved position.
  veskFlowOutValueEnq(flowOut(), position);
  return false;
}

Vesk_BitSet Adapter::childFlags() const {
  return vesk_bitSet().notificationFlags() & inheritedFlagsMask();
}

Ptr<Adapter> Adapter::childAdapter(Entity const& child) const {
  return child.veskNboAttrLogSa(nboAttrLogOut());
}

Ptr<Adapter> Adapter::attachChild(AttributeId id, Entity& child, Vesk_BitSet flags, U32 value,
                                  PtrInterface* channelEntry,
                                  std::function<void()> const& writeParameters) {
  // Throws without a demuxer, before the child has been touched.
  valid(streamDemuxer());
  // One id cannot stand for both a root and a child at the peer.
  if (auto const found = childAdapter(child); found && found->isRoot()) detachChild(&child);
  Ptr<Adapter> adapter = child.veskNboAttrLogSaIs(flags, value, nboAttrLogOut(), channelEntry);
  // Read before veskOnInit() runs, after which the adapter may have its id. A child that already
  // has an id and was announced gets no second record.
  bool const isNew = !adapter->entityIdInitialized();
  if (!isNew && adapter->hasFlag(AdapterFlag::alreadyAnnounced)) return adapter;
  writeRecord({.entityId = {}, .attributeId = id, .attachField = MsgHeader::attach}, [&] {
    // A parameter may name an entity that has no id yet; the child must not start before that.
    writeParameters();
    if (isNew) adapter->veskOnInit();
    nboAttrLogOut()->put(adapter->entityId().value());
  });
  return adapter;
}

void Adapter::announceChildOnRequest(AttributeId id, Entity& child,
                                     std::function<void()> const& writeParameters) {
  // Until the owner has been announced itself, its first transfer is still to bring the child.
  if (!entityIdInitialized()) return;
  auto const flags =
      Vesk_BitSet(vesk_bitSet().notificationFlags()).with(AdapterFlag::notForChildren, false);
  doFixChildFlags(
      attachChild(id, child, flags, defaultAdapterValue, msgChannel().ptr(), writeParameters));
}

// A deferred removal may end up as the attachment of a new child. While its own id for the old one
// is in use, the peer would take the two for one child that both ends made at once.
bool Adapter::mustDropRemovedChild(AttributeId id, Adapter const& child) {
  // mayWriteNow() stands last because it has effects: it may create or wake the transfer, which
  // must not happen when an earlier test has already settled the answer.
  return child.entityId().isPeers() && !child.isRoot() && !isApplying(id) && !mayWriteNow(id);
}

void Adapter::startChild(Ptr<Adapter> const& adapter) {
  doFixChildFlags(adapter);
  // Otherwise the child is attached but not started here. During a drain it has to start at once,
  // as its attach record is part of the running transfer.
  if (syncMode() == SyncMode::resynchronising || hasFlag(AdapterFlag::draining)) adapter->doThis();
}

// Null for a null child or one without an adapter. The returned pointer keeps the detached adapter
// alive, so the caller can still ask for its id.
Ptr<Adapter> Adapter::detachChild(Entity const* child) const {
  Ptr<Adapter> adapter = child ? childAdapter(*child) : nullptr;
  if (adapter) adapter->doRemountSelf(nullptr);
  return adapter;
}

}  // namespace Vesk
