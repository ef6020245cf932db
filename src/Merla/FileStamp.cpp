/*
 * Fills in, checks and prints the 16 bytes that open a table file. Checking stops at the first
 * mismatch, whose text goes to `error`, and leaves the stamp itself unchanged.
 */
#include "Merla/FileStamp.h"

#include <cstring>

namespace Merla {

void FileStamp::format(FileFormat const& format, U32 writerFenix) {
  std::memcpy(&magic, format.magic, sizeof magic);
  version = format.version;
  fenix = writerFenix;
}

bool FileStamp::validate(DebugHandler& handler, Oskel::Platform::TraceSite site,
                         FileFormat const& format, U64 size, U32 headerSize, U32 wantedFenix,
                         std::string& error) const {
  // Must come first: in a file shorter than its header, the fields compared below may lie past the
  // end.
  if (size < headerSize) {
    return failCheck(handler, site, error, format.checker, " bad header file size: ", size,
                     " wanted:", headerSize);
  }
  if (std::memcmp(&magic, format.magic, sizeof magic) != 0) {
    return failCheck(handler, site, error, format.checker, " bad magic: ", Hex{magic});
  }
  if (version != format.version) {
    return failCheck(handler, site, error, format.checker, " bad version: ", version,
                     format.versionSuffix);
  }
  // A wanted value of anyFenix accepts a file whichever writer formatted it; a wanted 7 refuses a
  // file stamped 8.
  if (wantedFenix != anyFenix && fenix != wantedFenix) {
    return failCheck(handler, site, error, format.fenixChecker, " bad fenix:", Hex{fenix},
                     " wanted:", Hex{wantedFenix});
  }
  return true;
}

std::ostream& operator<<(std::ostream& out, FileStamp const& stamp) {
  return out << " magic:" << Hex{stamp.magic} << " version:" << stamp.version
             << " fenix:" << Hex{stamp.fenix};
}

}  // namespace Merla
