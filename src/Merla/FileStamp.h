// What the headers of all table files have in common.
#pragma once

#include <bit>
#include <string>

#include "Merla/Engine.h"

namespace Merla {

static_assert(std::endian::native == std::endian::little, "table files are little-endian");

struct FileFormat {
  /// Eight characters.
  char const* magic;
  U32 version;
  /// The pieces of the error texts that differ between the files.
  char const* checker;
  char const* fenixChecker = checker;
  char const* versionSuffix = "";
};

/// The first 16 bytes of a table file.
struct FileStamp {
  static constexpr U32 anyFenix = 0;

  void format(FileFormat const& format, U32 writerFenix);
  /// A failure is traced as the caller's, at `site`.
  bool validate(DebugHandler& handler, Oskel::Platform::TraceSite site, FileFormat const& format,
                U64 size, U32 headerSize, U32 wantedFenix, std::string& error) const;

  U64 magic;
  U32 version;
  /// Of the writer that formatted the file.
  U32 fenix;
};
static_assert(sizeof(FileStamp) == 16);
std::ostream& operator<<(std::ostream& out, FileStamp const& stamp);

/// A private copy of a header that the writer may be changing, made between two changes of the
/// count in it.
template <class Header>
Header snapshot(Header const& shared, Mem::VersionedRef Header::*count) {
  for (;;) {
    VerU32 const before = (shared.*count).load();
    Header copy = shared;
    Mem::Atomics::afterDataLoads();
    if ((shared.*count).load() != before) continue;
    (copy.*count).store(before);
    return copy;
  }
}

/// The count pair of a reader's view that has mapped only the header.
inline constexpr VerU32 nothingMapped{.version = 0xFFFFFFFF, .value = 0};

}  // namespace Merla
