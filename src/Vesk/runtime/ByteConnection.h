// Big-endian numbers and length-prefixed strings, written to and read from memory.
#pragma once

#include <bit>
#include <cstring>
#include <memory>
#include <span>

#include "Vesk/Exception.h"

namespace Vesk {

/// Selects the constructor that reads a value from an attribute log.
struct StreamBogon {};

template <std::unsigned_integral T>
constexpr T bigEndian(T number) {
  static_assert(std::endian::native == std::endian::little);
  if constexpr (sizeof(T) == 2) return __builtin_bswap16(number);
  if constexpr (sizeof(T) == 4) return __builtin_bswap32(number);
  if constexpr (sizeof(T) == 8) return __builtin_bswap64(number);
  return number;
}

namespace Connection {

/// A cursor over bytes that someone else owns. Every read, skip and limit is checked: going
/// outside the bytes is a range error that leaves the cursor where it was.
class In : public PtrInterface {
 public:
  explicit In(std::span<U8 const> bytes = {}) { bytesIs(bytes); }

  /// Starts again at the first of these bytes.
  void bytesIs(std::span<U8 const> bytes) {
    data_ = bytes.data();
    position_ = 0;
    limit_ = size_ = static_cast<U32>(bytes.size());
  }
  U32 position() const { return position_; }
  /// Moves to any position up to the limit.
  void positionIs(U32 position);
  U32 limit() const { return limit_; }
  void limitIs(U32 limit);
  U32 remaining() const { return limit_ - position_; }

  /// Skips `count` bytes and returns that number.
  U32 nextBytes(U32 count) {
    take(count);
    return count;
  }
  /// The next `count` bytes, in place.
  U8 const* take(U32 count) {
    if (count > remaining()) [[unlikely]] {
      throwTruncated(count);
    }
    return data_ + std::exchange(position_, position_ + count);
  }

 private:
  [[noreturn]] void throwTruncated(U32 count) const;

  U8 const* data_ = nullptr;
  U32 size_ = 0;
  U32 position_ = 0;
  U32 limit_ = 0;
};

/// A queue of bytes that grows at its end and is consumed from its front.
class Out : public PtrInterface {
 public:
  /// What opens and closes the payload of a record.
  enum class TransactToken : U8 { begin = 1, end = 3 };

  /// What has been written and not yet consumed.
  std::span<U8 const> bytes() const { return {data_.get() + begin_, size()}; }
  std::size_t size() const { return end_ - begin_; }
  void consume(std::size_t count);

  /// Adds `count` bytes and returns them for the caller to fill.
  U8* extend(std::size_t count) {
    if (count > capacity_ - end_) [[unlikely]] {
      makeRoom(count);
    }
    return data_.get() + std::exchange(end_, end_ + count);
  }

 protected:
  U8* front() { return data_.get() + begin_; }
  /// Takes back everything after the first `size` bytes.
  void truncate(std::size_t size) { end_ = begin_ + size; }

 private:
  void makeRoom(std::size_t count);

  std::unique_ptr<U8[]> data_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace Connection

namespace ByteConnection {

class In : public Connection::In {
 public:
  using Connection::In::In;

  template <std::unsigned_integral T>
  T next() {
    T number;
    std::memcpy(&number, take(sizeof number), sizeof number);
    return bigEndian(number);
  }
  bool nextbool() { return nextU8() != 0; }
  U8 nextU8() { return next<U8>(); }
  U16 nextU16() { return next<U16>(); }
  U32 nextU32() { return next<U32>(); }
  U64 nextU64() { return next<U64>(); }
  double nextDouble() { return std::bit_cast<double>(nextU64()); }
  String8 nextString();
};

class Out : public Connection::Out {
 public:
  template <std::unsigned_integral T>
  void put(T number) {
    number = bigEndian(number);
    std::memcpy(extend(sizeof number), &number, sizeof number);
  }
  /// A 32-bit length, then the bytes.
  void putString(std::string_view text);
};

}  // namespace ByteConnection

/// Lets only the next `count` bytes of an input be read, for as long as it lives.
class ConnectionInSizeAnchor {
 public:
  ConnectionInSizeAnchor(Ptr<Connection::In> const& in, U32 count);
  ConnectionInSizeAnchor(ConnectionInSizeAnchor const&) = delete;
  ConnectionInSizeAnchor& operator=(ConnectionInSizeAnchor const&) = delete;
  ~ConnectionInSizeAnchor() { in_->limitIs(savedLimit_); }

 private:
  Ptr<Connection::In> in_;
  U32 savedLimit_;
};

}  // namespace Vesk
