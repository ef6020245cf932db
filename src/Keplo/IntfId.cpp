// The 64 bits of an id, the most significant first, are either
//
//   1, the kind (7 bits), up to 14 symbols of its number (4 bits each), or
//   0, up to 9 characters (7 bits each).
//
// Symbols and characters are never zero, and stand at the low end: Ethernet2 < Ethernet10.
#include "Keplo/IntfId.h"

#include <optional>

namespace Keplo {
namespace {

/// Ids are kept in shared files: add kinds only at the end.
constexpr std::string_view kinds[] = {"Ethernet",   "Port-Channel", "Vlan", "Loopback",
                                      "Management", "Tunnel",       "Vxlan"};
constexpr U64 hasKindBit = 1ULL << 63;
constexpr unsigned kindShift = 56;
constexpr U64 numberMask = (1ULL << kindShift) - 1;

/// A way of packing a text, `width` bits to a character; the code 0 is none.
struct Packing {
  unsigned width;
  std::size_t capacity;
  /// The characters of the codes from 1 on; empty when a character is its own code.
  std::string_view alphabet;

  std::optional<U64> pack(std::string_view text) const {
    if (text.size() > capacity) return std::nullopt;
    U64 bits = 0;
    for (char const character : text) {
      std::size_t const code =
          alphabet.empty() ? static_cast<U8>(character) : alphabet.find(character) + 1;
      if (code == 0 || code >> width != 0) return std::nullopt;
      bits = bits << width | code;
    }
    return bits;
  }

  std::string unpack(U64 bits) const {
    std::string text;
    for (; bits != 0; bits >>= width) {
      auto const code = static_cast<std::size_t>(bits & ((1U << width) - 1));
      if (code == 0) continue;
      text.insert(text.begin(), alphabet.empty() ? static_cast<char>(code) : alphabet[code - 1]);
    }
    return text;
  }
};

constexpr Packing number{4, 14, "0123456789/.:-_"};
constexpr Packing shortName{7, 9, ""};

std::optional<U64> pack(std::string_view name) {
  for (U64 kind = 0; kind < std::size(kinds); ++kind) {
    if (!name.starts_with(kinds[kind])) continue;
    if (auto const bits = number.pack(name.substr(kinds[kind].size()))) {
      return hasKindBit | kind << kindShift | *bits;
    }
  }
  return shortName.pack(name);
}

}  // namespace

void IntfId::handleInitialized(Vesk::String8 name) {
  std::optional<U64> const bits = pack(name.view());
  if (!bits) Vesk::throwRangeException(valueToStrep(name) + " does not fit a Keplo::IntfId");
  high_ = static_cast<U32>(*bits >> 32);
  low_ = static_cast<U32>(*bits);
}

IntfId IntfId::fromString(Vesk::String8 const& text) { return IntfId(text); }

Vesk::String8 IntfId::stringValue() const {
  U64 const bits = U64{high_} << 32 | low_;
  if (!(bits & hasKindBit)) return shortName.unpack(bits);
  // Another process may have written the id, with a kind that this one does not know.
  U64 const kind = (bits & ~hasKindBit) >> kindShift;
  Vesk::String8 const prefix = kind < std::size(kinds) ? kinds[kind] : "Unknown";
  return prefix + Vesk::String8(number.unpack(bits & numberMask));
}

}  // namespace Keplo
