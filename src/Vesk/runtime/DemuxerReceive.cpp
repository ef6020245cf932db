// From the peer's bytes to calls of the adapters.
#include <algorithm>

#include "Vesk/runtime/Demuxer.h"
#include "Vesk/runtime/IntrospectionReactor.h"

namespace Vesk::NboAttrLog {
namespace {

/// Calls `read` with the input limited to the next section, and skips what it leaves.
template <class Read>
auto readSection(Ptr<In> const& in, Out::PayloadSection expected, Read const& read) {
  if (U8 const section = in->nextU8(); section != static_cast<U8>(expected)) {
    throwRangeException(format("a root record has section %u in place of section %u", section,
                               static_cast<unsigned>(expected)));
  }
  ConnectionInSizeAnchor const bound(in, in->nextU32());
  auto result = read();
  in->nextBytes(in->remaining());
  return result;
}

/// Sets a number back, when it ends, to what it was when it began.
class Restored {
 public:
  explicit Restored(U32& number) : number_(number), kept_(number) {}
  Restored(Restored const&) = delete;
  Restored& operator=(Restored const&) = delete;
  ~Restored() { number_ = kept_; }

 private:
  U32& number_;
  U32 kept_;
};

/// The first of the type and its bases that this process knows.
VeskType const* readType(In& in) {
  String8 const own = in.nextString();
  VeskType const* type = IntrospectionReactor::global()->type(own);
  while (!type && in.remaining() != 0) type = IntrospectionReactor::global()->type(in.nextString());
  if (type) return type;
  constexpr U32 longestQuote = 200;
  throwRangeException("a root record names the unknown type " + own.substr(0, longestQuote));
}

}  // namespace

void Demuxer::receive(std::span<U8 const> bytes) {
  if (receiving_) throwInternalException("a log cannot receive from inside one of its records");
  if (!isOpen()) return;
  Ptr<Demuxer> const self(this);
  std::optional<String8> failure;
  receiving_ = true;
  try {
    std::copy(bytes.begin(), bytes.end(), unparsed_->extend(bytes.size()));
    receiveWholeRecords();
  } catch (...) {
    failure = currentExceptionText();
  }
  receiving_ = false;
  in_->bytesIs({});
  if (failure) close(*failure);
}

void Demuxer::receiveWholeRecords() {
  while (isOpen() && unparsed_->size() >= sizeof(U32)) {
    in_->bytesIs(unparsed_->bytes().first(sizeof(U32)));
    U32 const length = in_->nextU32();
    if (length < MsgHeader::size || length > recordSizeLimit) {
      throwRangeException(format("a record cannot be %u bytes long", length));
    }
    if (unparsed_->size() - sizeof length < length) return;
    receiveRecord(unparsed_->bytes().subspan(sizeof length, length));
    unparsed_->consume(sizeof length + length);
  }
}

void Demuxer::receiveRecord(std::span<U8 const> record) {
  in_->bytesIs(record);
  MsgHeader const header = in_->nextHeader();
  AttributeId const id = header.attributeId;

  if (header.entityId == EntityId::channel()) {
    if (id == FrameworkAttribute::root) return receiveRoot();
    if (id != -FrameworkAttribute::root) throwRangeException(format("unknown record %d", id));
    // Held beyond the quiet: what else ends with the adapter is news to the peer.
    Ptr<StreamAdapter> const dropped = announcedReactor(in_->nextEntityId());
    Quiet const quiet(this);
    if (dropped) dropped->doRemountSelf(nullptr);
    return;
  }

  // Records that crossed this end's drop of their id are skipped.
  Ptr<StreamAdapter> const adapter = announcedReactor(header.entityId);
  if (!adapter) return skipRecord(header);
  if (header.attachField == MsgHeader::marker) return receiveMarker(*adapter, id);
  try {
    in_->namesDroppedEntity_ = false;
    adapter->handleAttrDeserialization(id, {}, in_->remaining(), nullptr);
  } catch (RangeException const&) {
    // A collection refuses a member that crossed the drop of its id, through no fault of the peer.
    if (!in_->namesDroppedEntity_) throw;
  }

  if (id == FrameworkAttribute::syncMode && adapter->isRoot_ &&
      adapter->syncMode() == StreamAdapter::SyncMode::synchronised) {
    if (auto const handler = onSynchronised_) handler(adapter->veskNotifierEntity());
  }
}

// The id that ends an attach record has been announced all the same, and its records will follow.
void Demuxer::skipRecord(MsgHeader const& header) {
  if (header.attachField != MsgHeader::attach || in_->remaining() < sizeof(U64)) return;
  in_->nextBytes(in_->remaining() - sizeof(U64));
  notePeerId(in_->nextEntityId());
}

void Demuxer::receiveMarker(StreamAdapter& adapter, AttributeId id) {
  using Type = StreamAdapter::AttrTransactionType;
  U8 const type = in_->nextU8();
  U32 const value = in_->nextU32();
  if (type > static_cast<U8>(Type::commit)) throwRangeException(format("unknown marker %u", type));
  adapter.checkPeerMayWrite(id);
  adapter.handleAttrTransaction(id, static_cast<Type>(type), value);
}

void Demuxer::receiveRoot() {
  using Section = Out::PayloadSection;
  auto const flags =
      Vesk_BitSet(AdapterFlag::weak).with(AdapterFlag::readOnlyProxy, copiesAreReadOnly_);
  VeskType const* const type = readSection(in_, Section::type, [&] { return readType(*in_); });
  auto const readRoot = [&] {
    return readSection(in_, Section::parameters,
                       [&] { return type->newEntity(in_, flags, defaultAdapterValue, nullptr); });
  };
  if (peerIsReadOnly_) {
    // Refused before it counts for anything here, as a record of such a peer is: the parameters
    // are read only to name the root in the error.
    Restored const count(unknownEnums_);
    throwReadOnlyPeer(*readRoot(), *out_);
  }
  Ptr<Entity> root = readRoot();
  EntityId const id = readSection(in_, Section::entityId, [&] { return in_->nextEntityId(); });

  // A root that is announced again is about to be sent again.
  StreamAdapter const* const known = reactor(id);
  if (known && known->isRoot_ && known->veskNotifierEntity()->veskIsSameInstance(*root)) return;
  claimEntityId(id, nullptr);
  if (Ptr<Entity> const copy = takeExpectedCopy(*root)) {
    copy->veskNboAttrLogSaDel(out_);
    copy->veskSettableParametersFrom(*root);
    root = copy;
    if (!isOpen()) return;
  }
  Ptr<StreamAdapter> const adapter =
      root->veskNboAttrLogSaIs(flags, defaultAdapterValue, out_, nullptr);
  adapter->isRoot_ = true;
  adapter->isWeakReferenceIs(false);
  adapter->doEntityIdIs(id, this, true);
  if (auto const handler = onRoot_) handler(root);
}

Ptr<Entity> Demuxer::takeExpectedCopy(Entity const& received) {
  auto const found =
      std::find_if(expectedCopies_.begin(), expectedCopies_.end(),
                   [&](auto const& copy) { return copy->veskIsSameInstance(received); });
  if (found == expectedCopies_.end()) return nullptr;
  Ptr<Entity> copy = *found;
  expectedCopies_.erase(found);
  return copy;
}

}  // namespace Vesk::NboAttrLog
