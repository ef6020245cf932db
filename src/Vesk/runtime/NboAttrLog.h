// The two streams of an attribute log and the frame of its records (docs/wire-format.md).
#pragma once

#include <optional>

#include "Vesk/runtime/ByteConnection.h"

namespace Vesk {

class Entity;

/// What names an entity on one attribute log.
///
/// Each end numbers the entities that it announces. Bit 1 says that the other end chose the
/// number; it is turned over when an id is read, so the two ends need not agree on who is who.
class EntityId {
 public:
  constexpr EntityId() = default;
  constexpr EntityId(U32 first, U32 second) : value_(first | U64{second} << 32) {}
  constexpr explicit EntityId(U64 value) : value_(value) {}

  /// The id of records that concern no entity yet: root records and drops.
  static constexpr EntityId channel() { return {1, 0}; }
  /// The id with that serial number, which starts at 1, among those that this end assigns.
  static constexpr EntityId assigned(U64 serial) { return EntityId(serial << 2 | unifiedBit); }

  constexpr U32 first() const { return static_cast<U32>(value_); }
  constexpr U32 second() const { return static_cast<U32>(value_ >> 32); }
  constexpr U64 value() const { return value_; }
  constexpr U64 serial() const { return value_ >> 2; }
  constexpr bool isUnified() const { return (value_ & unifiedBit) != 0; }
  constexpr bool isPeers() const { return (value_ & peerBit) != 0; }
  constexpr EntityId seenFromOtherEnd() const {
    return serial() == 0 ? *this : EntityId(value_ ^ peerBit);
  }
  constexpr explicit operator bool() const { return value_ != 0; }
  bool operator==(EntityId const&) const = default;

 private:
  static constexpr U64 unifiedBit = 1;
  static constexpr U64 peerBit = 2;
  U64 value_ = 0;
};

/// A type as a root record names it.
class TypeId {
 public:
  explicit TypeId(String8 fullName) : fullName_(std::move(fullName)) {}
  String8 const& fullName() const { return fullName_; }

 private:
  String8 fullName_;
};

/// The attribute ids that belong to the framework.
namespace FrameworkAttribute {
constexpr AttributeId fwkKey = 0;
constexpr AttributeId name = 1;
constexpr AttributeId zeroReferences = 5;
constexpr AttributeId isNondestructing = 6;
constexpr AttributeId syncMode = 135;
/// Announces a root entity; negated, withdraws any entity's id.
constexpr AttributeId root = 136;
constexpr AttributeId wrapped = 144;
constexpr AttributeId veskHasAttrLogInterface = 154;
}  // namespace FrameworkAttribute

namespace NboAttrLog {

class Demuxer;

/// No record is longer than this, and no text that is put together from pieces.
constexpr U32 recordSizeLimit = 16 << 20;

struct MsgHeader {
  /// The values of `attachField`.
  static constexpr U32 change = 0;
  static constexpr U32 marker = 150;
  static constexpr U32 attach = 151;

  /// Its size on the wire, after the record's length.
  static constexpr U32 size = 16;

  EntityId entityId;
  AttributeId attributeId = 0;
  U8 variableSize = 1;
  U32 width = 0;
  U32 attachField = change;
  U8 lastByte = 0;
};

/// The record that is being received.
class In : public ByteConnection::In {
 public:
  using ByteConnection::In::In;

  S32 nextint() { return static_cast<S32>(nextU32()); }
  Seconds nextSeconds() { return nextDouble(); }
  EntityId nextEntityId() { return EntityId(nextU64()).seenFromOtherEnd(); }
  /// Reads a header and checks it against the payload that follows.
  MsgHeader nextHeader();

  /// The entity that the next id names; null when it names none.
  Ptr<Entity> nextEntity();
  template <class T>
  Ptr<T> nextEntity();

  /// Null for an input that belongs to no attribute log.
  Demuxer* demuxer() const { return demuxer_; }

 private:
  friend class Demuxer;
  Ptr<PtrInterface> nextObject();

  Demuxer* demuxer_ = nullptr;
  /// Whether nextEntity() has met an id in this record that was good once.
  bool namesDroppedEntity_ = false;
};

/// The records that wait to be sent.
///
/// A record that has been begun is always taken whole, so the buffer's size is a mark at which
/// writers start to defer, not a limit.
class Out : public ByteConnection::Out {
 public:
  enum class PayloadSection : U8 { type = 1, parameters = 3, entityId = 4 };
  static constexpr U32 bufferSize = 256 << 10;

  virtual U32 maxMessageSize() const { return 32768; }
  U32 freeSpace() const { return size() < bufferSize ? bufferSize - static_cast<U32>(size()) : 0; }
  bool hasSufficientBuffer() const { return freeSpace() >= maxMessageSize(); }

  /// Begins a record. One that was left unfinished is taken back.
  void nextHeaderIs(MsgHeader const& header);
  void currentPayloadSectionIs(PayloadSection section);
  /// The closing token finishes the record; one above the size limit is a range error.
  void tokenIs(TransactToken token);
  void abandonRecord() noexcept;
  bool hasOpenRecord() const { return recordStart_.has_value(); }
  U64 recordsWritten() const { return recordsWritten_; }

  Ptr<In> reverseLog() const;
  String8 peerName() const;
  /// Null for an output that belongs to no attribute log, or to one that has been closed.
  Demuxer* demuxer() const { return demuxer_; }

 private:
  friend class Demuxer;
  /// Fills in the 32-bit length at `start` with the number of bytes that follow it.
  void closeLength(std::size_t start);

  Demuxer* demuxer_ = nullptr;
  std::optional<std::size_t> recordStart_;
  std::optional<std::size_t> sectionStart_;
  U64 recordsWritten_ = 0;
};

/// Writes one record, or nothing at all when `writePayload` throws.
template <class WritePayload>
void writeRecord(Out& out, MsgHeader const& header, WritePayload&& writePayload) {
  out.nextHeaderIs(header);
  try {
    out.tokenIs(Out::TransactToken::begin);
    writePayload();
  } catch (...) {
    out.abandonRecord();
    throw;
  }
  out.tokenIs(Out::TransactToken::end);
}

Out* operator<<(Ptr<Out> const& out, Out::TransactToken token);
Out* operator<<(Ptr<Out> const& out, TypeId const& type);
Out* operator<<(Ptr<Out> const& out, EntityId const& id);

[[noreturn]] void throwWrongEntityType();
/// Counts on `demuxer`, if there is one, an enumeration's number that was no literal.
void countUnknownEnum(Demuxer* demuxer);

template <class T>
Ptr<T> In::nextEntity() {
  Ptr<PtrInterface> const object = nextObject();
  Ptr<T> typed = dynamicCast<T>(object);
  if (object && !typed) throwWrongEntityType();
  return typed;
}

}  // namespace NboAttrLog

/// Writes the next piece of a text and moves `position` past it.
ByteConnection::Out* operator<<(Ptr<ByteConnection::Out> const& out,
                                String8::IteratorConst& position);
/// Adds the piece that fills the input to `text`, whose position is 0 once it is whole.
ByteConnection::In* operator>>(Ptr<ByteConnection::In> const& in, String8::Iterator& text);

}  // namespace Vesk
