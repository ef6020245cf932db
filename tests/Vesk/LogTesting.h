// Attribute logs whose bytes a test carries by hand, and can read and forge.
#pragma once

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "Vesk/ValueTesting.h"
#include "Vesk/runtime/Demuxer.h"

namespace Vesk::Testing {

using NboAttrLog::Demuxer;
using NboAttrLog::MsgHeader;

struct Record {
  /// The entity id is as its writer holds it.
  MsgHeader header;
  Bytes payload;

  /// "259" for a change, "-258" for a removal, "270+" for an attachment, "258:begin" for a marker.
  std::string label() const {
    std::string const id = std::to_string(header.attributeId);
    if (header.attachField == MsgHeader::attach) return id + "+";
    if (header.attachField != MsgHeader::marker) return id;
    return id + (payload[0] == 0 ? ":begin" : payload[0] == 1 ? ":abort" : ":commit");
  }
};

/// The whole records at the start of `bytes`.
inline std::vector<Record> parseRecords(std::span<U8 const> bytes) {
  std::vector<Record> records;
  auto const in = makePtr<NboAttrLog::In>(bytes);
  while (in->remaining() != 0) {
    ConnectionInSizeAnchor const bound(in, in->nextU32());
    MsgHeader header = in->nextHeader();
    header.entityId = header.entityId.seenFromOtherEnd();
    U32 const size = in->remaining();
    U8 const* const payload = in->take(size);
    records.push_back({header, {payload, payload + size}});
  }
  return records;
}

inline std::string labels(std::vector<Record> const& records) {
  std::string text;
  for (Record const& record : records) text += (text.empty() ? "" : " ") + record.label();
  return text;
}

/// Moves up to `limit` bytes from one end to the other, and returns them.
inline Bytes carry(Demuxer& from, Demuxer& to,
                   std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  from.drain();
  auto const waiting = from.out()->bytes();
  Bytes const bytes(waiting.begin(), waiting.begin() + std::min(limit, waiting.size()));
  from.out()->consume(bytes.size());
  to.receive(bytes);
  return bytes;
}

/// The two ends of a log.
struct Log {
  Log() {
    lastRootWatch->isWeakReferenceIs(true);
    receiver->onRootIs([this](Ptr<Entity> const& root) { lastRootWatch->notifierIs(root); });
  }
  Log(Log const&) = delete;

  /// Carries everything both ways. Returns what the sender wrote.
  std::vector<Record> settle() {
    Bytes sent;
    for (bool moved = true; moved;) {
      auto const forth = carry(*sender, *receiver);
      auto const back = carry(*receiver, *sender);
      sent.insert(sent.end(), forth.begin(), forth.end());
      returned.insert(returned.end(), back.begin(), back.end());
      moved = !forth.empty() || !back.empty();
    }
    return parseRecords(sent);
  }

  /// Publishes `root` and returns its finished copy; null when the log has closed.
  template <class X>
  Ptr<X> copyOf(Ptr<X> const& root) {
    sender->publish(root);
    settle();
    return receiver->isOpen() ? dynamic_cast<X*>(lastRoot().ptr()) : nullptr;
  }

  /// The root that arrived last, while it lives; the log may release it.
  Ptr<Entity> lastRoot() const {
    return dynamic_cast<Entity*>(const_cast<PtrInterface*>(lastRootWatch->rawNotifier()));
  }

  /// The sender's adapter of `entity`.
  template <class X>
  auto adapterOf(Ptr<X> const& entity) const {
    return dynamicCast<typename X::VeskNboAttrLogSa>(entity->veskNboAttrLogSa(sender->out()));
  }

  /// Writes a record behind the sender's back.
  void forge(MsgHeader const& header, Bytes const& payload) const {
    NboAttrLog::writeRecord(*sender->out(), header, [&] {
      std::copy(payload.begin(), payload.end(), sender->out()->extend(payload.size()));
    });
  }

  /// Fills the sender's output until `room` bytes more would make it defer. The filling is a
  /// harmless record of `entity`, which must have been published.
  void leaveRoom(Entity const& entity, std::size_t room = 0) const {
    auto const& out = sender->out();
    std::size_t const frame = sizeof(U32) + MsgHeader::size;
    Bytes filling(out->freeSpace() - out->maxMessageSize() - room + 1 - frame);
    forge({entity.entityId(out), FrameworkAttribute::isNondestructing}, filling);
  }

  /// What the receiver has written besides drops of ids: nothing, unless its side was changed.
  std::string echoes() const {
    auto records = parseRecords(returned);
    std::erase_if(records, [](Record const& record) {
      return record.header.attributeId == -FrameworkAttribute::root;
    });
    return labels(records);
  }

  Ptr<Demuxer> sender = makePtr<Demuxer>("receiver");
  Ptr<Demuxer> receiver = makePtr<Demuxer>("sender");
  /// Follows the root that arrived last, without holding it.
  Ptr<PtrInterface::NotifieeConst> lastRootWatch = makePtr<PtrInterface::NotifieeConst>();
  Bytes returned;
};

}  // namespace Vesk::Testing
