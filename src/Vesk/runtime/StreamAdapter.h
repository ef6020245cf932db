// An entity's place on one attribute log: its id, its flags and its deferred transfer.
#pragma once

#include "Vesk/runtime/MsgChannel.h"
#include "Vesk/runtime/NboAttrLogFlow.h"

namespace Vesk {

/// The `value` with which the framework makes every adapter. No adapter here reads it.
inline constexpr U32 defaultAdapterValue = 1;

/// A link of a circular list. It leaves its list when it ends; a link without an owner is a head.
class TransferLink {
 public:
  explicit TransferLink(StreamAdapter* owner = nullptr) : owner_(owner) {}
  TransferLink(TransferLink const&) = delete;
  TransferLink& operator=(TransferLink const&) = delete;
  ~TransferLink() { leave(); }

  /// Of a head: the first adapter of the list, or null.
  StreamAdapter* front() const { return next_->owner_; }
  void leave() {
    previous_->next_ = next_;
    next_->previous_ = previous_;
    previous_ = next_ = this;
  }
  void moveToBackOf(TransferLink& head) {
    leave();
    previous_ = std::exchange(head.previous_, this);
    previous_->next_ = this;
    next_ = &head;
  }

 private:
  StreamAdapter* owner_;
  TransferLink* previous_ = this;
  TransferLink* next_ = this;
};

/// The part of an adapter that the demultiplexer drives.
///
/// An adapter is silent until its id is initialised, that is until the peer has been told the id
/// or has chosen it. From then on the demultiplexer holds it, until doRemountSelf().
class StreamAdapter : public PtrInterface::NotifieeConst {
 public:
  enum class SyncMode : U32 {
    none = 0,
    synchronised = 1,     ///< Everything has been sent.
    resynchronising = 2,  ///< What is not sent again before the next mode has gone.
  };
  enum class AttrTransactionType : U8 { begin = 0, abort = 1, commit = 2 };
  enum class DeserializationOptions : U32 { none = 0 };

  /// A number that is no mode is the range error "SyncMode".
  static SyncMode SyncModeInstance(U32 number);
  /// The flags that a child's adapter takes from its owner's.
  static constexpr U32 inheritedFlagsMask() { return 0xFFFFC3CF; }

  bool isStreamAdapter() const override { return true; }
  void hasNotificationActiveIs(bool on) override;
  void vesk_bitSetIs(Vesk_BitSet flags) override;
  Name name() const override;

  Entity* veskNotifierEntity() const {
    return static_cast<Entity*>(const_cast<PtrInterface*>(rawNotifier()));
  }
  Ptr<NboAttrLog::Out> const& nboAttrLogOut() const { return out_; }
  /// Null once the log has been closed.
  NboAttrLog::Demuxer* streamDemuxer() const { return out_ ? out_->demuxer() : nullptr; }
  Ptr<MsgChannel::Constrainer::VeskEntry> const& msgChannel() const { return msgChannel_; }
  void msgChannelIs(Ptr<MsgChannel::Constrainer::VeskEntry> const& entry) { msgChannel_ = entry; }

  EntityId entityId() const { return entityId_; }
  EntityId realEntityId() const { return entityId_; }
  bool hasUnifiedEntityId() const { return entityId_.isUnified(); }
  bool entityIdInitialized() const { return entityIdInitialized_; }
  void entityIdInitializedIs(bool initialized);
  /// Gives the adapter an id of this end's, unless it has one.
  void doAssignEntityId();
  /// Gives the adapter an id under which `demuxer` keeps it; `fromPeer` says that the peer knows
  /// it.
  void doEntityIdIs(EntityId const& id, Ptr<NboAttrLog::Demuxer> const& demuxer, bool fromPeer);
  /// Whether a root record, as opposed to an attach record, stands for the entity on the log.
  bool isRoot() const { return isRoot_; }

  SyncMode syncMode() const { return syncMode_; }
  virtual void syncModeIs(SyncMode mode) { syncMode_ = mode; }

  /// Readies a child's adapter for the attach record that follows.
  virtual void veskOnInit();
  /// Owes the peer the whole entity.
  void doThis();
  /// A child's adapter never keeps the child alive: it goes when the child does.
  void doFixChildFlags(Ptr<StreamAdapter> const& child) const;
  /// Takes the adapter off its log for good, and publishes the entity on `out` if there is one.
  virtual void doRemountSelf(Ptr<NboAttrLog::Out> const& out);
  /// Announces the entity's children now instead of in their turn. False when a collection of
  /// them has been left unfinished, for the deferred transfer to go on with.
  virtual bool veskInstantiateSerialize() { return true; }
  /// Writes the root record.
  virtual void doSerializeOrphan() = 0;
  /// Sends one attribute, or the entry of a collection with that key, again.
  virtual void doNotification(AttributeId id, void* key) = 0;

  Ptr<NboAttrLog::FlowOut> const& flowOut() const { return flowOut_; }
  /// Makes a transfer that owes the attributes from `start` on; the demultiplexer installs it.
  virtual Ptr<NboAttrLog::FlowOut> flowOutIs(Ptr<NboAttrLog::Out> const& out,
                                             ConnectDesc const& description, bool withoutPasses,
                                             AttributeId start) = 0;
  /// Sends what is owed from `resumeId` on. Returns where to go on, or 0 at the end.
  virtual AttributeId handleAttrFlowOut(AttributeId resumeId);
  /// False when the output has no room for a further record, and for the rest of that call.
  bool continueFlowOut() const {
    return mayContinue_ = mayContinue_ && out_->hasSufficientBuffer();
  }
  /// Forgets where an interrupted pass or text would have gone on.
  virtual void freeResyncState(Ptr<NboAttrLog::FlowOut> const& state);

  /// Applies the record in the log's own input or, given `in`, answers that record with the
  /// entity's present state.
  virtual void handleAttrDeserialization(AttributeId id, DeserializationOptions options, U32 length,
                                         Ptr<NboAttrLog::In> const& in) = 0;
  virtual void handleAttrTransaction(AttributeId id, AttrTransactionType type, U32 value) = 0;
  /// Refuses a record that the entity has no attribute for.
  void doBaseVeskNboAttrLogSaMsg(AttributeId id, DeserializationOptions options, U32 length,
                                 Ptr<NboAttrLog::In> const& in) const;

  /// Whether a read-only peer may write this attribute all the same.
  virtual bool readOnlyRemoteOk(AttributeId) const { return false; }
  /// Whether a read-only end has been allowed to write after all.
  virtual bool convertedToWritable(bool /*force*/) { return false; }
  /// Throws unless the peer may write the attribute.
  void checkPeerMayWrite(AttributeId id);
  [[noreturn]] void doThrowReadOnly(Ptr<VeskAttr const> const& attribute) const;

 protected:
  StreamAdapter(Vesk_BitSet flags, Ptr<NboAttrLog::Out> out, PtrInterface* channelEntry);
  ~StreamAdapter() override;

  void veskOnNotifierEnded() override { doRemountSelf(nullptr); }
  void channelModeIs(MsgChannel::Mode mode) const {
    if (msgChannel_) msgChannel_->modeIs(mode);
  }
  /// Has a transfer that was waiting for something tried again.
  void wakeTransfer();
  /// Begins a call of handleAttrFlowOut(): that an earlier one ran out of room no longer counts.
  void beginFlowOutCall() { mayContinue_ = true; }

 private:
  friend class NboAttrLog::Demuxer;
  void installFlowOut(Ptr<NboAttrLog::FlowOut> state);

  Ptr<NboAttrLog::Out> out_;
  Ptr<NboAttrLog::FlowOut> flowOut_;
  Ptr<MsgChannel::Constrainer::VeskEntry> msgChannel_;
  TransferLink transferLink_{this};
  EntityId entityId_;
  /// This end's id for a child that both ends made at once, which the peer has then taken.
  EntityId formerEntityId_;
  SyncMode syncMode_ = SyncMode::none;
  bool entityIdInitialized_ = false;
  bool isRoot_ = false;
  bool parked_ = false;
  mutable bool mayContinue_ = true;
};

/// A change of a copy that may not be written.
class ReadOnlyException : public InternalException {
 public:
  using InternalException::InternalException;
};

}  // namespace Vesk
