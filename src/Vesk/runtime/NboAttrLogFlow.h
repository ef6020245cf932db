// What an adapter still owes its peer (FlowOut), and what it has only partly received (FlowIn).
#pragma once

#include <any>

#include "Vesk/Collection.h"
#include "Vesk/runtime/Entity.h"

namespace Vesk {

class StreamAdapter;

/// The two ends of a transfer.
class ConnectDesc {
 public:
  ConnectDesc() = default;
  ConnectDesc(EntityUriPath local, EntityUriPath remote)
      : local_(std::move(local)), remote_(std::move(remote)) {}
  EntityUriPath const& local() const { return local_; }
  EntityUriPath const& remote() const { return remote_; }

 private:
  EntityUriPath local_;
  EntityUriPath remote_;
};

namespace NboAttrLog {

/// A start id with which a new transfer owes nothing.
constexpr AttributeId owesNothing = 0x7FFFFFFF;

/// Where an interrupted transfer of one attribute goes on. It knows its attribute and the type of
/// its position, so that no other attribute can take it for its own.
class SavedPosition {
 public:
  SavedPosition() = default;
  template <class Position>
  SavedPosition(AttributeId owner, Position position)
      : owner_(owner), position_(std::move(position)) {}

  explicit operator bool() const { return position_.has_value(); }
  bool belongsTo(AttributeId id) const { return *this && owner_ == id; }
  AttributeId owner() const { return owner_; }

  /// The default position when there is none of that type.
  template <class Position>
  Position position() const {
    auto const* const held = std::any_cast<Position>(&position_);
    return held ? *held : Position();
  }

 private:
  AttributeId owner_ = 0;
  std::any position_;
};

/// The state of one adapter's deferred transfer. Each entity type adds its dirty bits and keys.
class FlowOut : public PtrInterface {
 public:
  using VeskPendingAbort = MapMember<HashMapLink, AttributeId, bool>;
  using PendingAborts = HashMap<VeskPendingAbort, AttributeId, bool>;

  /// Data bit: collections are not passed whole; only their dirty keys are sent.
  static constexpr U8 noPassBit = 0x04;
  /// Data bit: something could not be written, and the transfer resumes where it stands.
  static constexpr U8 stopBit = 0x10;

  StreamAdapter* streamAdapter() const { return adapter_; }
  void streamAdapterIs(StreamAdapter* adapter) { adapter_ = adapter; }

  virtual bool hasDirtyAttributes() const { return !pendingAborts_.empty(); }
  /// Owes every attribute from `start` on once more, besides what is owed already.
  virtual void oweFrom(AttributeId start) = 0;

  /// The attribute at which the transfer stands.
  AttributeId attrId() const { return attrId_; }
  void attrIdIs(AttributeId id) { attrId_ = id; }
  /// What the next call of handleAttrFlowOut() is given.
  AttributeId resumeId() const { return resumeId_; }
  void resumeIdIs(AttributeId id) { resumeId_ = id; }

  U8 veskDataBits() const { return dataBits_; }
  void veskDataBitsIs(U8 bits) { dataBits_ = bits; }
  bool stopped() const { return (dataBits_ & stopBit) != 0; }
  void stoppedIs(bool stopped) { dataBits_ = stopped ? dataBits_ | stopBit : dataBits_ & ~stopBit; }

  /// The key at which a collection's pass goes on.
  SavedPosition const& bookmark() const { return bookmark_; }
  void bookmarkIs(SavedPosition bookmark) { bookmark_ = std::move(bookmark); }
  /// The position at which a text goes on.
  SavedPosition const& valueIter() const { return valueIter_; }
  void valueIterIs(SavedPosition position) { valueIter_ = std::move(position); }
  U32 outstandingKeys() const { return outstandingKeys_; }
  void outstandingKeysIs(U32 count) { outstandingKeys_ = count; }
  void outstandingKeysInc(U32 count) { outstandingKeys_ += count; }

  /// The attributes whose pass or text was given up, and whose abort marker is still to be sent.
  PendingAborts const& pendingAborts() const { return pendingAborts_; }
  void pendingAbortIs(AttributeId id, bool value);
  void pendingAbortDel(AttributeId id) { pendingAborts_._memberDel(id); }

 protected:
  FlowOut(StreamAdapter* adapter, bool withoutPasses)
      : adapter_(adapter), dataBits_(withoutPasses ? noPassBit : 0) {}

 private:
  StreamAdapter* adapter_;
  U8 dataBits_;
  AttributeId attrId_ = 0;
  AttributeId resumeId_ = 0;
  U32 outstandingKeys_ = 0;
  SavedPosition bookmark_;
  SavedPosition valueIter_;
  PendingAborts pendingAborts_;
};

/// An entity's open transaction or partly received text.
class FlowIn : public PtrInterface {
 public:
  explicit FlowIn(EntityId const& id) : entityId_(id) {}

  EntityId entityId() const { return entityId_; }
  AttributeId aid() const { return aid_; }
  void aidIs(AttributeId id) { aid_ = id; }
  /// Whether the commit of aid() is being applied.
  bool handlingTransaction() const { return handlingTransaction_; }
  void handlingTransactionIs(bool handling) { handlingTransaction_ = handling; }
  String8::Iterator* iter() { return text_ ? &*text_ : nullptr; }
  void iterIs(std::optional<String8::Iterator> text) { text_ = std::move(text); }

 private:
  EntityId entityId_;
  AttributeId aid_ = 0;
  bool handlingTransaction_ = false;
  std::optional<String8::Iterator> text_;
};

/// The places by which these assertions are known in crash reports; they do not move with the code.
namespace FlowAssertion {
constexpr char const* file = "Vesk/NboAttrLogFlow";
constexpr int bookmarkLine = 23;
constexpr int valueLine = 51;
constexpr int flowInLine = 128;
}  // namespace FlowAssertion

/// Saves the key at which the pass of `owner`, by default the current attribute, goes on.
template <class Key>
void veskFlowOutBookmarkEnq(Ptr<FlowOut> const& flowOut, Key const& key, AttributeId owner = 0) {
  requireInvariant(!flowOut->bookmark(), "!rsc->bookmark()", FlowAssertion::file,
                   FlowAssertion::bookmarkLine);
  flowOut->bookmarkIs({owner != 0 ? owner : flowOut->attrId(), key});
}

/// Takes the bookmark out; the default key when there is none.
template <class Key>
Key veskFlowOutBookmarkDeq(Ptr<FlowOut> const& flowOut) {
  Key key = flowOut->bookmark().position<Key>();
  flowOut->bookmarkIs({});
  return key;
}

/// Saves the position at which the text of the current attribute goes on.
template <class Position>
void veskFlowOutValueEnq(Ptr<FlowOut> const& flowOut, Position const& position) {
  requireInvariant(!flowOut->valueIter(), "!rsc->valueIter()", FlowAssertion::file,
                   FlowAssertion::valueLine);
  flowOut->valueIterIs({flowOut->attrId(), position});
}

/// Takes the position out; the start of the empty text when there is none.
template <class Position>
Position veskFlowOutValueDeq(Ptr<FlowOut> const& flowOut) {
  auto position = flowOut->valueIter().position<Position>();
  flowOut->valueIterIs({});
  return position;
}

template <class Text>
void veskFlowInIteratorIs(FlowIn* flowIn, AttributeId aid, Text const& text) {
  requireInvariant(!flowIn->iter(), "!rrc->iter()", FlowAssertion::file, FlowAssertion::flowInLine);
  flowIn->aidIs(aid);
  flowIn->iterIs(text);
}

/// The partial text, whichever attribute it is of; an empty one is made unless `noCreate`.
template <class Text>
Text* veskFlowInIterator(FlowIn* flowIn, AttributeId aid, bool noCreate) {
  if (!flowIn->iter() && !noCreate) veskFlowInIteratorIs(flowIn, aid, Text());
  return flowIn->iter();
}

template <class Text>
void veskFlowInIteratorDel(FlowIn* flowIn, AttributeId) {
  if (!flowIn->iter()) return;
  flowIn->iterIs(std::nullopt);
  flowIn->aidIs(0);
}

inline void FlowOut::pendingAbortIs(AttributeId id, bool value) {
  if (!pendingAborts_[id]) pendingAborts_._memberAdd(makePtr<VeskPendingAbort>(id, value));
}

}  // namespace NboAttrLog
}  // namespace Vesk
