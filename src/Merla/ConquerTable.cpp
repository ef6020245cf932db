/*
 * Formats, checks and looks up the headers of the two queue files, for the writer's and the
 * shadows' side alike. Each file has a full header, but which file is active is read from the
 * primary one. getTable() copies that choice into currentTable_, on which activeId() relies until
 * the next call.
 */
#include "Merla/ConquerTable.h"

#include <limits>

namespace Merla {
namespace {

// The version stands here twice, as a number and inside versionSuffix, and both must change
// together.
constexpr FileFormat queueFormat{.magic = "MERLACQR",
                                 .version = 6,
                                 .checker = "ConquerTable::validate()",
                                 .versionSuffix = " conquer version: 6"};

}  // namespace

void Conquer::Header::format(U32 fenix, U32 capacity) {
  stamp.format(queueFormat, fenix);
  minSeq.store(0);
  numReaders.store(0);
  currentTable.store({.version = 0, .value = primary});
  notifications.store({.version = 1, .value = capacity});
  currentPos.store(0);
}

bool Conquer::Header::validate(DebugHandler& handler, U64 size, U32 fenix,
                               std::string& reason) const {
  if (!stamp.validate(handler, 0, queueFormat, size, sizeof(Header), fenix, reason)) return false;
  U32 const capacity = notifications.ref();
  // A capacity of 336 needs 56 + 336 * 12 = 4088 bytes. currentPos is not checked here;
  // ConquerWriter::validate() does that.
  if (fileSizeFor(capacity) > std::min<U64>(size, std::numeric_limits<U32>::max())) {
    return failCheck(handler, 0, reason, queueFormat.checker, " bad shmem size:", size,
                     " wanted:", fileSizeFor(capacity), " for ", capacity, " notifications");
  }
  if (currentTable.ref() > secondary) {
    return failCheck(handler, 0, reason, queueFormat.checker, " bad tableId:", currentTable.ref());
  }
  return true;
}

void Conquer::Header::trace(DebugHandler& handler) const {
  Oskel::trace(handler, 3, "ConquerTable::Header()", stamp, " numReaders:", numReaders.load(),
               " currentTable:", currentTable.ref(), " notifications:", notifications.load(),
               " currentPos:", currentPos.load());
}

// The order must follow ConquerTableId, whose values index regions_.
Conquer::Conquer(DebugHandler& handler, RootPath const& root, bool localMem)
    : Debuggable(handler),
      regions_{MerlaMem(handler, root, FileName::primaryQueue, localMem),
               MerlaMem(handler, root, FileName::secondaryQueue, localMem)} {}

void Conquer::detach() {
  for (MerlaMem& region : regions_) region.detach();
  currentTable_ = {};
}

void Conquer::getTable() {
  // Loaded once, so that the id checked is the id kept, whatever the writer stores meanwhile. The
  // check keeps activeId() within the two regions.
  VerU32 const table = header(primary).currentTable.load();
  if (table.value > secondary) {
    throwCorruption("ConquerTable::getTable() bad tableId: ", table.value);
  }
  currentTable_ = table;
}

}  // namespace Merla
