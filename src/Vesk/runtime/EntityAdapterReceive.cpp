// The receiving side of an entity's adapter: records, texts, children, transactions, sync mode.
#include <algorithm>

#include "Vesk/runtime/Demuxer.h"
#include "Vesk/runtime/Dir.h"

namespace Vesk {

using namespace NboAttrLog;
using Adapter = Entity::VeskNboAttrLogSa;
using Shape = StreamedAttribute::Shape;

namespace {

/// Moves to a position that the peer has named, which may not lie behind what has been read.
void advanceTo(In& in, U32 position) {
  // The present position itself is accepted and moves nothing: with the reader at byte 20, a named
  // 20 passes and 19 throws. Without the test, a peer could have the same bytes read a second
  // time.
  if (position < in.position()) {
    throwRangeException(
        format("a wrapped record points back from byte %u to byte %u", in.position(), position));
  }
  in.positionIs(position);
}

}  // namespace

// Zero stands for a record that is not wrapped, or wrapped without parameters, and leaves the
// input where it is.
void IncomingRecord::skipToEndOfParameters() const {
  if (endOfParameters != 0) advanceTo(in, endOfParameters);
}

// Keeps the id and key that were in force, so that a scope opened inside another one can put them
// back. The key is held as a bare pointer and must outlive the scope.
Adapter::Applying::Applying(Adapter& adapter, AttributeId id, void const* key)
    : ScopedFlag(adapter, AdapterFlag::applying),
      adapter_(adapter),
      formerId_(std::exchange(adapter.applyingId_, id)),
      formerKey_(std::exchange(adapter.applyingKey_, key)) {}

Adapter::Applying::~Applying() {
  adapter_.applyingId_ = formerId_;
  adapter_.applyingKey_ = formerKey_;
}

// Without `given` the record is read from the reverse side of the adapter's own log and applied.
// With it, the record is only answered, so neither the check for a nested record nor the one for
// the peer's right to write is made.
void Adapter::handleAttrDeserialization(AttributeId id, DeserializationOptions options, U32 length,
                                        Ptr<In> const& given) {
  Ptr<In> const in = given ? given : nboAttrLogOut() ? nboAttrLogOut()->reverseLog() : nullptr;
  if (!in) return;
  // Held to the end, because applying the record may take away the last other reference to the
  // entity.
  Ptr<Entity> const entity = &valid(veskNotifierEntity());
  IncomingRecord record{*in, id, length, !given};
  if (record.apply) {
    if (hasFlag(AdapterFlag::applying)) throwInternalException("entity reactor is already active");
    checkPeerMayWrite(id);
  }
  // From here on record.id names the attribute, as unwrapping may have replaced the id that was
  // passed in.
  if (id == FrameworkAttribute::wrapped || id == -FrameworkAttribute::wrapped) unwrap(record);

  if (StreamedAttribute const* const attribute = findStep(record.id)) {
    attribute->receive(*this, record);
    wakeTransfer();  // The record may have replaced the reference that it was waiting for.
  } else if (id == FrameworkAttribute::syncMode) {
    // bracketCollections() does nothing without the applying bit, so a record that is only to be
    // answered opens and closes no transactions here.
    std::optional<Applying> applying;
    if (record.apply) applying.emplace(*this, id);
    receiveSyncMode(*in);
  } else {
    doBaseVeskNboAttrLogSaMsg(record.id, options, length, given);
  }
}

void Adapter::unwrap(IncomingRecord& record) const {
  auto const all = steps();
  // For a type without children nothing is read, and the record goes on with its wrapped id and
  // its input untouched.
  if (std::none_of(all.begin(), all.end(), std::mem_fn(&StreamedAttribute::hasChildren))) return;
  In& in = record.in;
  U32 const start = in.position();
  // Both lengths count from `start` and so include their own four bytes. With start 100 and
  // lengths 12 and 30, the ids lie in bytes 104 to 111 and the parameters end at 130.
  U32 const endOfIds = start + in.nextU16();
  U16 const parametersLength = in.nextU16();
  while (in.position() < endOfIds) {
    AttributeId const id = in.nextint();
    // The first id that is a child attribute of this type wins. Others are passed over, and if
    // none fits, the record keeps its wrapped id.
    if (auto const* const attribute = findStep(id); attribute && attribute->hasChildren()) {
      advanceTo(in, endOfIds);
      record.id = id;
      break;
    }
  }
  // A removal has no such field between the ids and the parameters.
  if (record.id > 0) in.nextU32();
  if (parametersLength != 0) record.endOfParameters = start + parametersLength;
}

// Collects a text that may come in several records. The part received so far lives in the entity's
// incoming flow, of which there is one for each entity id; a text for another attribute therefore
// discards an unfinished one.
std::optional<String8> Adapter::receiveText(IncomingRecord const& record) {
  Demuxer& demuxer = valid(streamDemuxer());
  auto const flowIn = demuxer.flowInIs(entityId());
  if (flowIn->aid() != record.id) veskFlowInIteratorDel<String8::Iterator>(flowIn.ptr(), record.id);
  auto& text = *veskFlowInIterator<String8::Iterator>(flowIn.ptr(), record.id, false);
  if (record.length != 0) {
    // Keeps the text from reading on into the record that follows.
    ConnectionInSizeAnchor const bound(&record.in, record.length);
    Ptr<ByteConnection::In>(&record.in) >> text;
  }
  // A position other than 0 means that pieces are still to come, so the flow stays for the next
  // record.
  if (text.index() != 0) return std::nullopt;
  demuxer.flowInDel(entityId());
  return text.string();
}

// Only looks at the id: the position is put back so that bindChild() can read it again. The mark
// on the present child makes its passGate() answer `muted`.
EntityId Adapter::prepareAttachment(In& in, Entity const* present) const {
  U32 const position = in.position();
  EntityId const id = in.nextEntityId();
  in.positionIs(position);
  valid(streamDemuxer()).claimEntityId(id, present);
  if (present) markChild(*present);
  return id;
}

bool Adapter::isReplacedChild(Entity& child, EntityId id, bool keepChild) const {
  Demuxer* const demuxer = streamDemuxer();
  return demuxer && demuxer->checkEphemeralEntityDeletion(&child, id, keepChild);
}

void Adapter::bindChild(Entity& child) {
  Demuxer* const demuxer = streamDemuxer();
  if (!demuxer || !hasFlag(AdapterFlag::streaming)) return;
  // A host may set the applying bit itself; whatever is in the input then is not for this adapter.
  if (applyingId_ == 0) return;
  // Consumes the id that prepareAttachment() left in the input, so nothing may be read between the
  // parameters and this call.
  EntityId const id = demuxer->in()->nextEntityId();
  auto const adapter = child.veskNboAttrLogSaIs(childFlags(), defaultAdapterValue, nboAttrLogOut(),
                                                msgChannel().ptr());
  doFixChildFlags(adapter);
  adapter->doEntityIdIs(id, demuxer, true);
}

void Adapter::markChild(Entity const& child) const {
  if (auto const adapter = childAdapter(child)) adapter->flagIs(AdapterFlag::resyncMark, true);
}

bool Adapter::isChildStale(Entity const& child) const {
  // Once the log has gone no child has an adapter, which says nothing about what the peer holds.
  if (!hasFlag(AdapterFlag::streaming)) return false;
  auto const adapter = childAdapter(child);
  // A child without an adapter counts as stale, like one whose mark has not been taken away.
  return !adapter || adapter->hasFlag(AdapterFlag::resyncMark);
}

void Adapter::handleAttrTransaction(AttributeId id, AttrTransactionType type, U32) {
  Ptr<Demuxer> const demuxer = streamDemuxer();
  Ptr<Entity> const entity = veskNotifierEntity();
  StreamedAttribute const* const attribute = id > 0 ? findStep(id) : nullptr;
  if (!demuxer || !entity || !attribute) return;
  // A text has nothing to mark or sweep but goes on, since an abort must discard its partial text
  // together with the flow.
  if (!attribute->transact && attribute->shape != Shape::text) return;

  // Abort and commit end the flow, also when a removal throws: it would mute the attribute.
  struct FlowEnd {
    ~FlowEnd() {
      if (flowIn) demuxer.flowInDel(flowIn->entityId());
    }
    Demuxer& demuxer;
    Ptr<FlowIn> flowIn = nullptr;
  } flowEnd{*demuxer};

  auto const flowIn = demuxer->flowIn(entityId());
  if (type == AttrTransactionType::begin) {
    // One flow names one attribute, while a change of sync mode brackets all collections in turn.
    // There the changingSyncMode flag holds back the senders instead, as isSweeping() shows.
    if (!flowIn && !hasFlag(AdapterFlag::changingSyncMode)) {
      demuxer->flowInIs(entityId())->aidIs(id);
    }
  } else if (flowIn && flowIn->aid() == id) {
    // Set for a commit only. It makes handlingFlowInFor() true while transact() below removes
    // members, which suspends this attribute's senders.
    flowIn->handlingTransactionIs(type == AttrTransactionType::commit);
    flowEnd.flowIn = flowIn;
  }
  if (attribute->transact) attribute->transact(*this, type);
  wakeTransfer();  // One that ran during the sweep had to leave the collection out.
}

void Adapter::syncModeIs(SyncMode mode) {
  StreamAdapter::syncModeIs(mode);
  bracketCollections();
}

void Adapter::bracketCollections() {
  if (!streamDemuxer() || !hasFlag(AdapterFlag::applying)) return;
  // Beginning marks the members and committing sweeps those still marked, so every mode other than
  // resynchronising ends in a sweep.
  auto const type = syncMode() == SyncMode::resynchronising ? AttrTransactionType::begin
                                                            : AttrTransactionType::commit;
  for (StreamedAttribute const& attribute : steps()) {
    if (attribute.transact) handleAttrTransaction(attribute.id, type, 0);
  }
}

void Adapter::receiveSyncMode(In& in) {
  SyncMode const mode = SyncModeInstance(in.nextU32());
  Ptr<Entity> const entity = veskNotifierEntity();
  for (auto demuxer = globalNboAttrLogDemuxerManager()->nboDemuxerIterator(); demuxer; ++demuxer) {
    Ptr<StreamAdapter> const adapter = demuxer->reactor(entityId());
    // The same id may stand for another entity under another demuxer, hence the comparison of the
    // entities.
    if (!adapter || entity != adapter->veskNotifierEntity() || !hasUnifiedEntityId()) continue;
    ScopedFlag const changing(*adapter, AdapterFlag::changingSyncMode);
    adapter->syncModeIs(mode);
  }
  channelModeIs(MsgChannel::Mode::syncMode);

  auto const dir = dynamicCast<Dir>(entity->parent());
  if (mode != SyncMode::synchronised || !dir) return;
  // Cleared before the entry changes, so that what its observers do to this entity in answer is
  // not taken for part of the peer's record.
  flagIs(AdapterFlag::applying, false);
  // The directory may hold another entity under this name by now, whose entry must stay as it is.
  if (auto const entry = dir->entry(entity->name()); entry && entry->entity() == entity) {
    entry->stateIs(Dir::Entry::State::synchronised);
  }
}

}  // namespace Vesk
