/*
 * Frames outgoing records in a byte buffer, checks the headers of incoming ones, and carries long
 * texts in pieces. A record starts with nextHeaderIs(), which leaves its length blank; the payload
 * may be split into sections with lengths of their own. The end token fills in the lengths still
 * open and then tells the demuxer, through which ids read from a record are also resolved to
 * entities.
 */
#include "Vesk/runtime/NboAttrLog.h"

#include "Vesk/runtime/Demuxer.h"

namespace Vesk {
namespace NboAttrLog {

MsgHeader In::nextHeader() {
  MsgHeader header;
  header.entityId = nextEntityId();
  header.attributeId = nextint();
  header.variableSize = nextU8();
  header.width = nextU8();
  header.attachField = nextU8();
  header.lastByte = nextU8();
  // A fixed-size payload must fill the rest of the record exactly: with variableSize 0, a width of
  // 4 passes only if 4 bytes remain. With variableSize 1 the width must be 0.
  bool const sound =
      header.variableSize <= 1 && header.width == (header.variableSize ? 0 : remaining()) &&
      (header.attachField == MsgHeader::change || header.attachField == MsgHeader::marker ||
       header.attachField == MsgHeader::attach) &&
      header.lastByte == 0;
  if (!sound) {
    throwRangeException(format("malformed header (%d, %u, %u, %u, %u) before %u bytes of payload",
                               header.attributeId, header.variableSize, header.width,
                               header.attachField, header.lastByte, remaining()));
  }
  return header;
}

Ptr<Entity> In::nextEntity() {
  EntityId const id = nextEntityId();
  if (!demuxer_ || !demuxer_->wasAnnounced(id)) return nullptr;
  StreamAdapter* const adapter = demuxer_->reactor(id);
  // Only an id that was announced and has no adapter now marks the record; an unannounced one
  // gives null without the mark.
  if (!adapter) namesDroppedEntity_ = true;
  return adapter ? adapter->veskNotifierEntity() : nullptr;
}

Ptr<PtrInterface> In::nextObject() { return nextEntity(); }

void throwWrongEntityType() { throw AttrLogEntityException("Entity is the wrong type"); }

void Out::nextHeaderIs(MsgHeader const& header) {
  abandonRecord();
  recordStart_ = size();
  put(U32{0});
  put(header.entityId.value());
  put(static_cast<U32>(header.attributeId));
  // Width and attachField must each fit in a byte, or they spill into the neighbouring field. A
  // variable-size attach header gives 0x01009700.
  put(U32{header.variableSize} << 24 | header.width << 16 | header.attachField << 8 |
      header.lastByte);
}

void Out::currentPayloadSectionIs(PayloadSection section) {
  if (sectionStart_) closeLength(*sectionStart_);
  put(static_cast<U8>(section));
  sectionStart_ = size();
  put(U32{0});
}

void Out::tokenIs(TransactToken token) {
  if (token != TransactToken::end || !recordStart_) return;
  // The limit does not count the four length bytes. The record is taken back before the throw, so
  // no unfinished bytes stay in the buffer.
  if (size() - *recordStart_ - sizeof(U32) > recordSizeLimit) {
    abandonRecord();
    throwRangeException(format("a record may not be longer than %u bytes", recordSizeLimit));
  }
  if (sectionStart_) closeLength(*sectionStart_);
  closeLength(*recordStart_);
  recordStart_ = sectionStart_ = std::nullopt;
  ++recordsWritten_;
  // Comes last, so that the demuxer finds the record closed and its lengths filled in.
  if (demuxer_) demuxer_->onOutput();
}

void Out::abandonRecord() noexcept {
  if (recordStart_) truncate(*recordStart_);
  recordStart_ = sectionStart_ = std::nullopt;
}

void Out::closeLength(std::size_t start) {
  // A record begun at 100 that holds only its header ends at 120, which gives 120 - 100 - 4 = 16.
  U32 const length = bigEndian(static_cast<U32>(size() - start - sizeof length));
  std::memcpy(front() + start, &length, sizeof length);
}

Ptr<In> Out::reverseLog() const { return demuxer_ ? demuxer_->in() : nullptr; }

String8 Out::peerName() const { return demuxer_ ? demuxer_->peerName() : String8(); }

Out* operator<<(Ptr<Out> const& out, Out::TransactToken token) {
  out->tokenIs(token);
  return out.ptr();
}

Out* operator<<(Ptr<Out> const& out, TypeId const& type) {
  out->putString(type.fullName().view());
  return out.ptr();
}

Out* operator<<(Ptr<Out> const& out, EntityId const& id) {
  out->put(id.value());
  return out.ptr();
}

}  // namespace NboAttrLog

namespace {

/// Leaves room for the frame within the smallest maxMessageSize().
constexpr U32 pieceSize = 32000;

void checkTextLength(U32 length) {
  if (length > NboAttrLog::recordSizeLimit) {
    throwRangeException(format("a text of %u bytes is longer than the %u that a log carries",
                               length, NboAttrLog::recordSizeLimit));
  }
}

}  // namespace

ByteConnection::Out* operator<<(Ptr<ByteConnection::Out> const& out,
                                String8::IteratorConst& position) {
  checkTextLength(position.string().size());
  // A text of 70000 bytes takes three calls, with pieces of 32000, 32000 and 6000 bytes at offsets
  // 0, 32000 and 64000.
  std::string_view const piece = position.rest().substr(0, pieceSize);
  out->put(position.string().size());
  out->put(static_cast<U32>(position.index()));
  out->putString(piece);
  position.advance(static_cast<S32>(piece.size()));
  return out.ptr();
}

ByteConnection::In* operator>>(Ptr<ByteConnection::In> const& in, String8::Iterator& text) {
  U32 const total = in->nextU32();
  U32 const offset = in->nextU32();
  String8 const piece = in->nextString();
  checkTextLength(total);
  auto const received = static_cast<U32>(text.index());
  // Offset 0 restarts the text even when part of one is held; any other offset must equal what has
  // been received. The sum is taken in 64 bits so that it cannot wrap, and an empty piece passes
  // only for an empty text.
  if ((offset != 0 && offset != received) || U64{offset} + piece.size() > total ||
      (piece.empty() && total != 0)) {
    throwRangeException(format("a piece of %u bytes at %u does not continue %u of %u bytes",
                               piece.size(), offset, received, total));
  }
  if (offset == 0) text = {};
  text.append(piece.view());
  if (offset + piece.size() == total) text.finish();
  return in.ptr();
}

}  // namespace Vesk
