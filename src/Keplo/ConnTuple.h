// The addresses, ports and protocol that identify a connection.
#pragma once

#include "Keplo/IpAddr.h"

namespace Keplo {

/// 10.0.0.1:1024 > 20.0.0.2:80 proto 6
///
/// Plain bytes, as an IpAddr is; all zero by default.
class ConnTuple {
 public:
  KEPLO_VALUE(ConnTuple)

  constexpr ConnTuple(IpAddr srcIp, IpAddr dstIp, U16 srcPort, U16 dstPort, U8 protocol)
      : srcIp_(srcIp), dstIp_(dstIp), srcPort_(srcPort), dstPort_(dstPort), protocol_(protocol) {}
  ConnTuple(Vesk::NboAttrLog::In* in, Vesk::StreamBogon tag)
      : srcIp_(in, tag),
        dstIp_(in, tag),
        srcPort_(in->nextU16()),
        dstPort_(in->nextU16()),
        protocol_(in->nextU8()) {}

  constexpr IpAddr srcIp() const { return srcIp_; }
  constexpr IpAddr dstIp() const { return dstIp_; }
  constexpr U16 srcPort() const { return srcPort_; }
  constexpr U16 dstPort() const { return dstPort_; }
  constexpr U8 protocol() const { return static_cast<U8>(protocol_); }

  std::strong_ordering operator<=>(ConnTuple const&) const = default;
  constexpr U32 hash() const {
    return Vesk::hashWords(srcIp_.value(), dstIp_.value(), U32{dstPort_} << 16 | srcPort_,
                           protocol_);
  }
  void writeTo(Vesk::NboAttrLog::Out& out) const {
    srcIp_.writeTo(out);
    dstIp_.writeTo(out);
    out.put(srcPort_);
    out.put(dstPort_);
    out.put(protocol());
  }

 private:
  IpAddr srcIp_;
  IpAddr dstIp_;
  U16 srcPort_ = 0;
  U16 dstPort_ = 0;
  /// Wider than it need be, so that no byte of a tuple is padding.
  U16 protocol_ = 0;
};

static_assert(sizeof(ConnTuple) == 14);

}  // namespace Keplo
