// IPv4 addresses: alone, with a port and with a mask.
//
// These are plain bytes with no pointer and no padding, since they are kept in shared memory.
// Their default is all zero; they order by their members in turn, addresses as numbers.
#pragma once

#include <compare>

#include "Keplo/NetworkValue.h"
#include "Vesk/Argument.h"
#include "Vesk/FieldHash.h"

namespace Keplo {

// An address may follow a port directly.
#pragma pack(push, 2)

/// 10.0.0.1
class IpAddr {
 public:
  KEPLO_VALUE(IpAddr)

  /// The first octet is the most significant byte.
  constexpr explicit IpAddr(U32 value) : networkOrder_(Vesk::bigEndian(value)) {}
  IpAddr(Vesk::NboAttrLog::In* in, Vesk::StreamBogon) : IpAddr(in->nextU32()) {}

  constexpr U32 value() const { return Vesk::bigEndian(networkOrder_); }

  constexpr std::strong_ordering operator<=>(IpAddr const& other) const {
    return value() <=> other.value();
  }
  constexpr U32 hash() const { return Vesk::mixBits(value()); }
  constexpr void feedTo(Vesk::FieldHash& hash) const { hash.feed(value()); }
  void writeTo(Vesk::NboAttrLog::Out& out) const { out.put(value()); }

 private:
  U32 networkOrder_ = 0;
};

/// 10.0.0.1:80
class IpAndPort {
 public:
  KEPLO_VALUE(IpAndPort)

  constexpr IpAndPort(IpAddr address, U16 port) : address_(address), port_(port) {}
  IpAndPort(Vesk::NboAttrLog::In* in, Vesk::StreamBogon tag)
      : address_(in, tag), port_(in->nextU16()) {}

  constexpr IpAddr address() const { return address_; }
  constexpr U16 port() const { return port_; }

  std::strong_ordering operator<=>(IpAndPort const&) const = default;
  constexpr U32 hash() const { return Vesk::mixBits(address_.value() ^ port_); }
  void writeTo(Vesk::NboAttrLog::Out& out) const {
    address_.writeTo(out);
    out.put(port_);
  }

 private:
  IpAddr address_;
  U16 port_ = 0;
};

/// 10.0.0.0/255.255.255.0. The mask may be any word, and is not applied to the address.
class IpAddrWithFullMask {
 public:
  KEPLO_VALUE(IpAddrWithFullMask)

  constexpr IpAddrWithFullMask(IpAddr address, U32 mask) : address_(address), mask_(mask) {}
  IpAddrWithFullMask(Vesk::NboAttrLog::In* in, Vesk::StreamBogon tag)
      : address_(in, tag), mask_(in->nextU32()) {}

  constexpr IpAddr address() const { return address_; }
  constexpr U32 mask() const { return mask_; }

  std::strong_ordering operator<=>(IpAddrWithFullMask const& other) const {
    return address_ != other.address_ ? address_ <=> other.address_ : mask() <=> other.mask();
  }
  constexpr U32 hash() const { return Vesk::mixBits(address_.value() ^ mask_); }
  constexpr void feedTo(Vesk::FieldHash& hash) const {
    hash.feed(address_);
    hash.feed(mask());
  }
  void writeTo(Vesk::NboAttrLog::Out& out) const {
    address_.writeTo(out);
    out.put(mask_);
  }

 private:
  IpAddr address_;
  U32 mask_ = 0;
};

#pragma pack(pop)

static_assert(sizeof(IpAndPort) == 6);

}  // namespace Keplo

template <>
inline constexpr bool Vesk::isPassedByValue<Keplo::IpAddr> = true;
