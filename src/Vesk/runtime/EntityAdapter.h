// Everything that an entity's attribute-log adapter does without knowing the entity's type.
#pragma once

#include "Vesk/runtime/StreamAdapter.h"

namespace Vesk {

/// The record that an adapter is handling.
struct IncomingRecord {
  NboAttrLog::In& in;
  /// The id with its sign: negative for a removal.
  AttributeId id;
  U32 length;
  /// False when the record is only to be answered with the entity's present state.
  bool apply;
  /// In a wrapped record, where the field after key and parameters lies; otherwise 0.
  U32 endOfParameters = 0;

  bool isRemoval() const { return id < 0; }
  void skipToEndOfParameters() const;
};

/// One step of a deferred transfer: an attribute that travels, and its typed operations.
struct StreamedAttribute {
  using Adapter = Entity::VeskNboAttrLogSa;
  enum class Shape : U8 { plain, parameter, text, singleChild, collection, childCollection };

  AttributeId id;
  Shape shape;
  /// Calls the attribute's sender; `key` is read for a collection only.
  void (*send)(Adapter&, void const* key) = nullptr;
  /// Sends what is owed of a text or a collection; true when that is all.
  bool (*transfer)(Adapter&) = nullptr;
  void (*receive)(Adapter&, IncomingRecord const&) = nullptr;
  /// Marks or sweeps members; null when there are none.
  void (*transact)(Adapter&, StreamAdapter::AttrTransactionType) = nullptr;
  /// Detaches the children's adapters; null when there are none.
  void (*detachChildren)(Adapter&) = nullptr;

  bool isCollection() const { return shape >= Shape::collection; }
  bool hasChildren() const { return detachChildren != nullptr; }
};

/// A transfer with one bit for each step: a dirty bit or, for a collection, a has-synced bit.
class EntityFlowOut : public NboAttrLog::FlowOut {
 public:
  bool hasDirtyAttributes() const override;
  void oweFrom(AttributeId start) override;

  using VeskDirtyBitSet0 = U64;
  using VeskDirtyBitSet1 = U64;
  using VeskDirtyBitSet2 = U64;
  /// The bits of the type at that depth of derivation from Vesk::Entity.
  VeskDirtyBitSet0 veskDirtyBitSet0() const { return bitsOfDepth(0); }
  VeskDirtyBitSet1 veskDirtyBitSet1() const { return bitsOfDepth(1); }
  VeskDirtyBitSet2 veskDirtyBitSet2() const { return bitsOfDepth(2); }

  bool bit(unsigned step) const { return (bits_ >> step & 1) != 0; }
  void bitIs(unsigned step, bool on) { bits_ = (bits_ & ~(1ULL << step)) | U64{on} << step; }

 protected:
  EntityFlowOut(Entity::VeskNboAttrLogSa* adapter, bool withoutPasses, AttributeId start);

 private:
  U64 bitsOfDepth(int depth) const;

  std::span<StreamedAttribute const> steps_;
  U64 bits_ = 0;
  /// What `bits_` is when nothing is owed.
  U64 cleanBits_ = 0;
};

/// Sends an entity's changes and applies its peer's, through a table of the type's attributes.
class Entity::VeskNboAttrLogSa : public StreamAdapter {
 public:
  /// Says for one scope whether the deferred transfer is running.
  class HandlingScheduledFlowOutAnchor : ScopedFlag {
   public:
    HandlingScheduledFlowOutAnchor(VeskNboAttrLogSa& adapter, bool handling)
        : ScopedFlag(adapter, AdapterFlag::draining, handling) {}
  };

  /// The type's attributes that travel, in id order.
  virtual std::span<StreamedAttribute const> steps() const = 0;

  AttributeId handleAttrFlowOut(AttributeId resumeId) override;
  void handleAttrDeserialization(AttributeId id, DeserializationOptions options, U32 length,
                                 Ptr<NboAttrLog::In> const& given) override;
  void handleAttrTransaction(AttributeId id, AttrTransactionType type, U32 value) override;
  void doNotification(AttributeId id, void* key) override;
  void doSerializeOrphan() override;
  void syncModeIs(SyncMode mode) override;
  bool veskInstantiateSerialize() override;
  void doRemountSelf(Ptr<NboAttrLog::Out> const& out) override;

  /// The adapter goes with its entity.
  void onZeroReferences() override { doRemountSelf(nullptr); }
  /// A change that cannot be sent closes the log, whose peer would otherwise differ unawares.
  void onNotificationException(AttributeId id) override;
  using StreamAdapter::onNotificationException;

  /// Whether the commit of a received transaction on the attribute is being applied.
  bool handlingFlowInFor(AttributeId id) const;
  /// Whether a record may be written although a transfer is pending: only inside its drain.
  bool prepareImmediateTransmission(AttributeId id, bool outputIsShort);
  void sendTransactionMarker(AttributeId id, AttrTransactionType type, U32 value);
  /// The next key to be sent has just been inserted.
  void noteInsertion() { insertionNoted_ = true; }
  /// Whether a child that is leaving the attribute `id` has to give up its entity id at once.
  bool mustDropRemovedChild(AttributeId id, VeskNboAttrLogSa const& child);
  /// Writes a child's attach record now, for the descriptor's childAttrLogIs().
  void announceChildOnRequest(AttributeId id, Entity& child,
                              std::function<void()> const& writeParameters);

 protected:
  /// How often a record is tried after AttrLogRecordException before it is left for later.
  static constexpr int recordAttempts = 8;

  enum class Gate {
    open,
    suspended,  ///< Not now; what is owed stays owed.
    muted,      ///< Nothing is sent.
    echo,       ///< This is the change that the adapter is applying.
  };

  /// Says for one scope which change must not be sent back: one attribute, and one key of it.
  class Applying : ScopedFlag {
   public:
    Applying(VeskNboAttrLogSa& adapter, AttributeId id, void const* key = nullptr);
    ~Applying();

   private:
    VeskNboAttrLogSa& adapter_;
    AttributeId formerId_;
    void const* formerKey_;
  };

  VeskNboAttrLogSa(Vesk_BitSet const& flags, U32 value, Ptr<NboAttrLog::Out> const& out,
                   PtrInterface* channelEntry);

  bool isApplying(AttributeId id) const {
    return hasFlag(AdapterFlag::applying) && (applyingId_ == id || applyingId_ == 0);
  }
  template <class Key>
  bool isApplying(AttributeId id, Key const& key) const {
    return isApplying(id) && (!applyingKey_ || *static_cast<Key const*>(applyingKey_) == key);
  }

  bool takeNotedInsertion() { return std::exchange(insertionNoted_, false); }

  /// The tests with which every sender begins. An `echo` has used up the applying bit.
  Gate passGate(AttributeId id, bool isEcho);
  /// The same tests for a whole collection, which leave the applying bit alone.
  Gate passCollectionGate(AttributeId id);
  /// False when the change is to be marked instead; there is a transfer to mark it in then.
  bool mayWriteNow(AttributeId id);
  /// The transfer, which is made when there is none.
  EntityFlowOut& deferTo(AttributeId id);

  template <class WritePayload>
  void writeRecord(NboAttrLog::MsgHeader header, WritePayload&& writePayload) {
    header.entityId = entityId();
    NboAttrLog::writeRecord(*nboAttrLogOut(), header, writePayload);
  }
  /// Runs `write`, whose record names entities. False when it cannot be written yet: the transfer
  /// is stopped then, and the caller marks the change in it.
  bool writeNamingEntities(AttributeId id, std::function<void()> const& write);
  /// Stops the transfer likewise when the peer does not know `target` yet. That is the rule for one
  /// that has just been published, and so too common for an exception.
  bool waitsForId(AttributeId id, Entity const* target);

  bool sendText(unsigned step, String8 const& text);
  /// The text, once its last piece has arrived.
  std::optional<String8> receiveText(IncomingRecord const& record);

  virtual void writeRootSections(NboAttrLog::Out& out) const = 0;

  Vesk_BitSet childFlags() const;
  Ptr<VeskNboAttrLogSa> childAdapter(Entity const& child) const;
  /// Finds or makes the child's adapter and writes the attach record.
  Ptr<VeskNboAttrLogSa> attachChild(AttributeId id, Entity& child, Vesk_BitSet flags, U32 value,
                                    PtrInterface* channelEntry,
                                    std::function<void()> const& writeParameters);
  /// What follows a sender's attach record.
  void startChild(Ptr<VeskNboAttrLogSa> const& adapter);
  /// Gives the child an adapter with the id that comes next in the input.
  void bindChild(Entity& child);
  Ptr<VeskNboAttrLogSa> detachChild(Entity const* child) const;
  /// Checks the id that ends an attach record and leaves it in the input. The present child of
  /// that key, if any, keeps quiet about what the record does to it.
  EntityId prepareAttachment(NboAttrLog::In& in, Entity const* present) const;
  /// Whether `child` stands for an entity that the peer has since replaced by the one with `id`.
  bool isReplacedChild(Entity& child, EntityId id, bool keepChild) const;
  void markChild(Entity const& child) const;
  bool isChildStale(Entity const& child) const;

  /// Opens or closes a transaction on everything that has members, as the sync mode says.
  void bracketCollections();

 private:
  StreamedAttribute const* findStep(AttributeId id) const;
  /// While what the peer no longer has is being removed, nothing is written.
  bool isSweeping(AttributeId id) const;
  AttributeId runSteps(std::size_t first);
  void unwrap(IncomingRecord& record) const;
  void receiveSyncMode(NboAttrLog::In& in);
  void writePiece(AttributeId id, String8::IteratorConst& position);

  bool insertionNoted_ = false;
  AttributeId applyingId_ = 0;
  void const* applyingKey_ = nullptr;
};

}  // namespace Vesk
