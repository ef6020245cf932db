/*
 * Keeps the bounds of a read cursor and the storage of a growing byte queue, and adds
 * length-prefixed strings to both. An anchor narrows a reader's limit for a while and restores it
 * when it ends.
 */
#include "Vesk/runtime/ByteConnection.h"

#include <algorithm>

namespace Vesk {

void Connection::In::positionIs(U32 position) {
  if (position > limit_) {
    throwRangeException(format("position %u lies outside a record of %u bytes", position, limit_));
  }
  position_ = position;
}

void Connection::In::limitIs(U32 limit) {
  // A limit may also grow, up to size_, which is how an anchor restores the outer one.
  if (limit < position_ || limit > size_) {
    throwRangeException(format("limit %u lies outside bytes %u to %u", limit, position_, size_));
  }
  limit_ = limit;
}

void Connection::In::throwTruncated(U32 count) const {
  throwRangeException(format("record ends early: %u bytes wanted, %u left", count, remaining()));
}

void Connection::Out::consume(std::size_t count) {
  begin_ += std::min(count, size());
  // An emptied queue starts again at offset 0, so its room is reused without moving bytes.
  if (begin_ == end_) begin_ = end_ = 0;
}

void Connection::Out::makeRoom(std::size_t count) {
  constexpr std::size_t smallestCapacity = 256;
  std::size_t const held = size();
  // Sliding only while half the room stays free keeps the cost per byte constant.
  if (held + count > capacity_ / 2) {
    // With 100 bytes held, 100 wanted and a capacity of 256, 200 exceeds 128 and the new capacity
    // is 400.
    std::size_t const capacity = std::max(smallestCapacity, 2 * (held + count));
    auto larger = std::make_unique_for_overwrite<U8[]>(capacity);
    std::copy_n(front(), held, larger.get());
    data_ = std::move(larger);
    capacity_ = capacity;
  } else {
    std::memmove(data_.get(), front(), held);
  }
  begin_ = 0;
  end_ = held;
}

String8 ByteConnection::In::nextString() {
  U32 const start = position();
  U32 const length = nextU32();
  if (length > remaining()) [[unlikely]] {
    U32 const left = remaining();
    // Goes back to before the length, so a failed read moves nothing; `left` is taken first
    // because this changes remaining().
    positionIs(start);
    throwRangeException(format("record ends early: a string of %u bytes, %u left", length, left));
  }
  return std::string_view(reinterpret_cast<char const*>(take(length)), length);
}

void ByteConnection::Out::putString(std::string_view text) {
  put(static_cast<U32>(text.size()));
  std::copy(text.begin(), text.end(), extend(text.size()));
}

ConnectionInSizeAnchor::ConnectionInSizeAnchor(Ptr<Connection::In> const& in, U32 count)
    : in_(in), savedLimit_(in->limit()) {
  U32 const start = in_->position();
  // Checks `count` against the current limit, which limitIs would not: it allows up to size_, so a
  // nested anchor could reach past the outer one.
  in_->nextBytes(count);
  in_->positionIs(start);
  in_->limitIs(start + count);
}

}  // namespace Vesk
