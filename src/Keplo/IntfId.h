// An interface's name in eight bytes.
#pragma once

#include <compare>

#include "Keplo/NetworkValue.h"
#include "Vesk/Argument.h"

namespace Keplo {

/// The name itself is packed, so an id means the same in every process. Two kinds of name fit:
///
///   - Ethernet, Port-Channel, Vlan, Loopback, Management, Tunnel or Vxlan, followed by at most
///     14 digits and characters of "/.:-_", as Ethernet3/12/1.4094;
///   - any other name of at most 9 ASCII characters. The empty name gives the default id.
///
/// A name that does not fit is a range error. Its plain text and its wire form are its name.
class IntfId {
 public:
  KEPLO_VALUE(IntfId)

  explicit IntfId(Vesk::String8 name) { handleInitialized(name); }
  IntfId(Vesk::NboAttrLog::In* in, Vesk::StreamBogon) : IntfId(in->nextString()) {}

  /// Makes this the id of the interface of that name.
  void handleInitialized(Vesk::String8 name);

  std::strong_ordering operator<=>(IntfId const&) const = default;
  constexpr U32 hash() const { return Vesk::hashWords(high_, low_); }
  void writeTo(Vesk::NboAttrLog::Out& out) const { out.putString(stringValue().view()); }

 private:
  // Two words, so that it is aligned alike on every architecture.
  U32 high_ = 0;
  U32 low_ = 0;
};

static_assert(sizeof(IntfId) == 8);

}  // namespace Keplo

template <>
inline constexpr bool Vesk::isPassedByValue<Keplo::IntfId> = true;
