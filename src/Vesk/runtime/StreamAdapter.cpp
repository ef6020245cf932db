/*
 * Ties an entity's adapter to its log's demultiplexer: it binds an id, holds the transfer that
 * sends the attributes, wakes that transfer while it is parked, and finally takes the adapter off
 * the log. A child's adapter first gets an id, then counts as known to the peer, then asks for a
 * transfer, which installFlowOut() puts in place.
 */
#include "Vesk/runtime/StreamAdapter.h"

#include "Vesk/runtime/Demuxer.h"
#include "Vesk/runtime/VeskType.h"

namespace Vesk {

using namespace NboAttrLog;

StreamAdapter::SyncMode StreamAdapter::SyncModeInstance(U32 number) {
  // The bound is the last mode, 2, so 3 is the first number refused; a mode added after it must
  // move the bound.
  if (number > static_cast<U32>(SyncMode::resynchronising)) throwRangeException("SyncMode");
  return static_cast<SyncMode>(number);
}

StreamAdapter::StreamAdapter(Vesk_BitSet flags, Ptr<Out> out, PtrInterface* channelEntry)
    : out_(std::move(out)),
      msgChannel_(dynamic_cast<MsgChannel::Constrainer::VeskEntry*>(channelEntry)) {
  // The qualified call sets the flags without the wake-up in this class's own override. noFlowOut
  // starts set because flowOut_ is still null.
  NotifieeConst::vesk_bitSetIs(Vesk_BitSet(flags.notificationFlags())
                                   .with(AdapterFlag::streaming)
                                   .with(AdapterFlag::noFlowOut));
}

StreamAdapter::~StreamAdapter() {
  // The transfer is reference-counted and can outlive the adapter, so its pointer back must be
  // cleared.
  if (flowOut_) flowOut_->streamAdapterIs(nullptr);
}

void StreamAdapter::hasNotificationActiveIs(bool on) {
  NotifieeConst::hasNotificationActiveIs(on);
  if (on) wakeTransfer();
}

void StreamAdapter::vesk_bitSetIs(Vesk_BitSet flags) {
  NotifieeConst::vesk_bitSetIs(flags);
  wakeTransfer();
}

Name StreamAdapter::name() const {
  return veskNotifierEntity() ? veskNotifierEntity()->name() : Name();
}

void StreamAdapter::wakeTransfer() {
  if (parked_ && streamDemuxer()) streamDemuxer()->schedule(*this);
}

void StreamAdapter::entityIdInitializedIs(bool initialized) {
  entityIdInitialized_ = initialized;
  if (initialized && streamDemuxer()) streamDemuxer()->retryParked();
}

void StreamAdapter::doAssignEntityId() {
  if (entityId_) return;
  Demuxer& demuxer = valid(streamDemuxer());
  doEntityIdIs(demuxer.newEntityId(), &demuxer, false);
}

void StreamAdapter::doEntityIdIs(EntityId const& id, Ptr<Demuxer> const& demuxer, bool fromPeer) {
  // A repeated id is not bound again, but one from the peer still marks the adapter as initialised
  // below.
  if (id != entityId_) valid(demuxer.ptr()).bind(*this, id);
  if (fromPeer) entityIdInitializedIs(true);
}

void StreamAdapter::veskOnInit() {
  doAssignEntityId();
  entityIdInitializedIs(true);
  doThis();
}

void StreamAdapter::doThis() {
  if (Demuxer* const demuxer = streamDemuxer()) demuxer->createFlowOut(this, {}, false, 0);
}

void StreamAdapter::doFixChildFlags(Ptr<StreamAdapter> const& child) const {
  child->flagIs(AdapterFlag::weak, true);
  child->isWeakReferenceIs(true);
}

void StreamAdapter::installFlowOut(Ptr<FlowOut> state) {
  // The old transfer loses its resume state and its pointer back before it is replaced. The new
  // one starts outside any queue and not parked, whatever state the old one was in.
  if (flowOut_) {
    freeResyncState(flowOut_);
    flowOut_->streamAdapterIs(nullptr);
  }
  flowOut_ = std::move(state);
  flagIs(AdapterFlag::noFlowOut, !flowOut_);
  transferLink_.leave();
  parked_ = false;
}

void StreamAdapter::doRemountSelf(Ptr<Out> const& out) {
  // Unbinding may drop the demultiplexer's reference, perhaps the last one; this keeps the members
  // usable until the end.
  Ptr<StreamAdapter> const self(this);
  flagIs(AdapterFlag::streaming, false);
  installFlowOut(nullptr);
  hasNotificationActiveIs(false);
  if (Demuxer* const demuxer = streamDemuxer()) demuxer->unbind(*this);
  if (out && veskNotifierEntity()) valid(out->demuxer()).publish(veskNotifierEntity());
}

AttributeId StreamAdapter::handleAttrFlowOut(AttributeId) {
  // Only a root that the peer has not been told of needs a root record. The 0 means that this base
  // class has nothing further to send.
  if (isRoot_ && !entityIdInitialized_) doSerializeOrphan();
  return 0;
}

void StreamAdapter::freeResyncState(Ptr<FlowOut> const& state) {
  if (!state) return;
  state->bookmarkIs({});
  state->valueIterIs({});
}

void StreamAdapter::doBaseVeskNboAttrLogSaMsg(AttributeId id, DeserializationOptions, U32,
                                              Ptr<In> const&) const {
  throwRangeException(valid(veskNotifierEntity()).fullName() + format(" takes no record %d", id));
}

void StreamAdapter::checkPeerMayWrite(AttributeId id) {
  // The tests run in order, so convertedToWritable() is asked only for a flagged peer and an
  // attribute without an exemption. By default both hooks answer false, and the flag alone
  // decides.
  if (!hasFlag(AdapterFlag::readOnlyPeer) || readOnlyRemoteOk(id) || convertedToWritable(false)) {
    return;
  }
  throwReadOnlyPeer(valid(veskNotifierEntity()), *out_);
}

void StreamAdapter::doThrowReadOnly(Ptr<VeskAttr const> const& attribute) const {
  String8 const what = attribute ? String8(attribute->name()) : "an attribute";
  throw ReadOnlyException("cannot change " + what + " of the read-only copy " +
                          valid(veskNotifierEntity()).fullName());
}

}  // namespace Vesk
