// The type manifest: the full names of a library's types, for tools that read its file.
//
// Each name ends with a zero byte. The units follow one another in the order in which they load,
// each with its names in the reverse of the order in which it binds them. A unit's first name and
// every long name start on a boundary, and the gaps are zero.
#pragma once

#include <array>
#include <string_view>

#include "Vesk/model/Unit.h"

namespace Vesk {

/// A unit as its library lists it.
struct LibraryUnit {
  std::span<UnitType const> types;
  /// The load-time initialiser.
  void (*load)();
};

/// The alignment of the manifest, and the size from which on a name is long, its zero included.
inline constexpr std::size_t manifestBoundary = 32;

/// Calls `place` with each name and its offset, and returns the size of the manifest.
template <class Place>
constexpr std::size_t layOutManifest(std::span<LibraryUnit const> units, Place place) {
  std::size_t offset = 0;
  for (LibraryUnit const& unit : units) {
    for (auto type = unit.types.rbegin(); type != unit.types.rend(); ++type) {
      std::string_view const name = type->fullName;
      std::size_t const size = name.size() + 1;
      if (type == unit.types.rbegin() || size >= manifestBoundary) {
        offset = roundUp(offset, manifestBoundary);
      }
      place(name, offset);
      offset += size;
    }
  }
  return offset;
}

/// The bytes of the manifest of a constant array of LibraryUnit.
template <auto const& units>
consteval auto manifestOf() {
  std::array<char, layOutManifest(units, [](std::string_view, std::size_t) {})> bytes{};
  layOutManifest(units, [&](std::string_view name, std::size_t offset) {
    for (char const letter : name) bytes[offset++] = letter;
  });
  return bytes;
}

}  // namespace Vesk
