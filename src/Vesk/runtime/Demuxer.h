// One attribute log without its transport: bytes in, bytes out, and the entities between them.
#pragma once

#include <set>
#include <unordered_map>
#include <vector>

#include "Vesk/runtime/EntityAdapter.h"

namespace Vesk {

/// A demultiplexer of any kind, known to the manager under a name of its own while it lives.
class BaseDemuxer : public PtrInterface {
 public:
  Name const& name() const { return name_; }

 protected:
  BaseDemuxer();
  ~BaseDemuxer() override;

 private:
  Name name_;
};

namespace NboAttrLog {

/// Hands each record that arrives to its entity's adapter, and drains the adapters' deferred
/// transfers into the output. Link runs one over a descriptor; most hosts want that.
///
/// Both ends are alike: either may publish, and either may change what the other has published,
/// though changes that cross on the way are not reconciled (docs/wire-format.md).
/// A record that makes no sense closes the log and leaves the entities as the last good record
/// left them. Handlers and observers may close the log or let go of it.
class Demuxer : public BaseDemuxer {
 public:
  using RootHandler = std::function<void(Ptr<Entity> const& root)>;
  /// `error` is empty when the log was closed on purpose, by either end.
  using ClosedHandler = std::function<void(String8 const& error)>;

  /// While one lives, the peer is not told of adapters that go.
  class Quiet {
   public:
    explicit Quiet(Demuxer* demuxer) : demuxer_(demuxer) {
      if (demuxer_) ++demuxer_->quiet_;
    }
    Quiet(Quiet const&) = delete;
    Quiet& operator=(Quiet const&) = delete;
    ~Quiet() {
      if (demuxer_) --demuxer_->quiet_;
    }

   private:
    Ptr<Demuxer> demuxer_;
  };

  explicit Demuxer(String8 peerName = {});
  ~Demuxer() override;

  // What a host does.

  /// Gives the peer a live copy of `root` and everything below it, for as long as the entity
  /// lives: the log does not hold it. Publishing it again changes nothing.
  void publish(Ptr<Entity const> const& root);
  /// Does nothing for a child, which travels with its owner.
  void withdraw(Ptr<Entity const> const& root);
  /// Has the peer's root of the same type, name and fixed parameters, when it arrives, land in
  /// `copy` instead of a new entity. Whatever the peer no longer has is removed from it.
  void resynchronise(Ptr<Entity> const& copy);

  /// A root has arrived, still without its attributes. The log holds it while it is published.
  void onRootIs(RootHandler handler) { onRoot_ = std::move(handler); }
  /// A root has been received whole.
  void onSynchronisedIs(RootHandler handler) { onSynchronised_ = std::move(handler); }
  void onClosedIs(ClosedHandler handler) { onClosed_ = std::move(handler); }

  /// The peer may neither change what is published from now on nor publish anything itself.
  void peerIsReadOnlyIs(bool readOnly) { peerIsReadOnly_ = readOnly; }
  /// Local changes of the copies that arrive from now on are reported and not sent.
  void copiesAreReadOnlyIs(bool readOnly) { copiesAreReadOnly_ = readOnly; }

  /// Detaches every entity. Does nothing when the log is closed already.
  void close(String8 const& error = {});
  bool isOpen() const { return out_->demuxer() != nullptr; }
  String8 const& error() const { return error_; }
  /// Whether nothing waits to be sent, not even for an entity to be published.
  bool isIdle() const { return out_->size() == 0 && !canDrain() && !parked_.front(); }
  String8 const& peerName() const { return peerName_; }
  /// How many received enumeration numbers were no literal.
  U32 unknownEnums() const { return unknownEnums_; }
  std::size_t reactorCount() const { return reactors_.size(); }

  // What a transport does.

  /// Takes any part of the peer's byte stream.
  void receive(std::span<U8 const> bytes);
  /// Runs deferred transfers until the output is full or nothing more can be sent.
  void drain();
  Ptr<Out> const& out() const { return out_; }
  Ptr<In> const& in() const { return in_; }

  // What adapters do.

  /// The adapter that is kept under `id`, or null.
  StreamAdapter* reactor(EntityId const& id) const;
  /// The same, but an id that neither end has ever announced is a range error.
  StreamAdapter* announcedReactor(EntityId const& id) const;
  /// Whether either end has announced `id`; it may have been dropped since.
  bool wasAnnounced(EntityId const& id) const;
  void reactorDel(EntityId const& id);
  /// Checks that the peer may give `id` to `entity`, which is null when it is yet to be made.
  void claimEntityId(EntityId const& id, Entity const* entity);
  /// Whether the peer has replaced the entity that `child` copies by the one with `id`. When the
  /// child is kept all the same, its old adapter goes.
  bool checkEphemeralEntityDeletion(Ptr<Entity> const& child, EntityId const& id, bool keepChild);

  /// Makes sure that the adapter has a transfer which owes the attributes from `start` on.
  Ptr<FlowOut> const& createFlowOut(Ptr<StreamAdapter> const& adapter,
                                    ConnectDesc const& description, bool withoutPasses,
                                    AttributeId start);
  bool hasFlowIns() const { return !flowIns_.empty(); }
  Ptr<FlowIn> flowIn(EntityId const& id) const;
  Ptr<FlowIn> flowInIs(EntityId const& id);
  void flowInDel(EntityId const& id) { flowIns_.erase(id.value()); }
  void unknownEnumsInc(U32 count) { unknownEnums_ += count; }

 protected:
  /// There is more to send: a record has been written, or a transfer has become ready.
  virtual void onOutput() {}
  /// The log is being closed; the transport lets go.
  virtual void onClose() {}
  bool hasReadyTransfers() const { return ready_.front() != nullptr; }
  bool canDrain() const {
    return hasReadyTransfers() || parkedMayGoOn_ || (!synchronising_.empty() && !parked_.front());
  }
  bool isReceiving() const { return receiving_; }
  bool hasPartialRecord() const { return unparsed_->size() != 0; }

 private:
  friend class Out;
  friend class Vesk::StreamAdapter;
  friend class Entity::VeskNboAttrLogSa;

  EntityId newEntityId() { return EntityId::assigned(++lastSerial_); }
  void notePeerId(EntityId const& id);
  void bind(StreamAdapter& adapter, EntityId const& id);
  void unbind(StreamAdapter& adapter);
  void forget(EntityId const& id);
  void detachAll();
  void rootAnnounced(StreamAdapter& adapter);

  void schedule(StreamAdapter& adapter);
  /// An id has appeared or a gate may have opened: the next drain tries the parked transfers.
  void retryParked();
  void wakeParked();
  void runTransfer(StreamAdapter& adapter);
  void announceSynchronised();

  void receiveWholeRecords();
  void receiveRecord(std::span<U8 const> record);
  void skipRecord(MsgHeader const& header);
  void receiveMarker(StreamAdapter& adapter, AttributeId id);
  void receiveRoot();
  Ptr<Entity> takeExpectedCopy(Entity const& received);

  Ptr<Out> out_ = makePtr<Out>();
  Ptr<In> in_ = makePtr<In>();
  Ptr<Connection::Out> unparsed_ = makePtr<Connection::Out>();
  String8 peerName_;
  String8 error_;
  RootHandler onRoot_;
  RootHandler onSynchronised_;
  ClosedHandler onClosed_;

  /// Transfers that wait for room, and those that wait for an id or for their gate to open.
  TransferLink ready_;
  TransferLink parked_;
  std::unordered_map<U64, Ptr<StreamAdapter>> reactors_;
  std::unordered_map<U64, Ptr<FlowIn>> flowIns_;
  /// The announced roots whose peer has not yet been told that it has them whole.
  std::set<U64> synchronising_;
  std::vector<Ptr<Entity>> expectedCopies_;

  U64 lastSerial_ = 0;
  U64 lastPeerSerial_ = 0;
  U32 unknownEnums_ = 0;
  int quiet_ = 0;
  bool parkedMayGoOn_ = false;
  bool receiving_ = false;
  bool peerIsReadOnly_ = false;
  bool copiesAreReadOnly_ = false;
};

/// All the demultiplexers of the process. It does not hold them.
class DemuxerManager : public PtrInterface {
  using Member = MapMember<HashMapLink, Name, BaseDemuxer*>;
  using Demuxers = HashMap<Member, Name, BaseDemuxer*>;

 public:
  /// Walks the attribute-log demultiplexers, holding the one that it stands on.
  class NboDemuxerIterator {
   public:
    explicit NboDemuxerIterator(DemuxerManager& manager);
    explicit operator bool() const { return current_ != nullptr; }
    Demuxer* ptr() const { return current_.ptr(); }
    Demuxer* operator->() const { return ptr(); }
    NboDemuxerIterator& operator++();

   private:
    void settle();

    Ptr<DemuxerManager> manager_;
    Demuxers::IteratorConst position_;
    Ptr<Demuxer> current_;
  };

  NboDemuxerIterator nboDemuxerIterator() { return NboDemuxerIterator(*this); }

 private:
  friend class Vesk::BaseDemuxer;
  Demuxers demuxers_;
  U64 lastNumber_ = 0;
};

[[noreturn]] void throwReadOnlyPeer(Entity const& entity, Out const& out);

}  // namespace NboAttrLog

Ptr<NboAttrLog::DemuxerManager> globalNboAttrLogDemuxerManager();
Ptr<NboAttrLog::Demuxer> demuxFor(Ptr<NboAttrLog::In const> const& in);

}  // namespace Vesk
