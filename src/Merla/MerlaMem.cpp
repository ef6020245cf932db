/*
 * Sends attaching and resizing to the file-backed or the anonymous implementation, as localMem_
 * says. The constructor sets that flag and passes the matching default flags to the base, so a
 * region stays of one kind for its whole life.
 */
#include "Merla/MerlaMem.h"

namespace Merla {

MerlaMem::MerlaMem(DebugHandler& handler, RootPath const& root, char const* name, bool localMem)
    : Shared(root.directory(), name, localMem ? LOCAL_DEFAULT_FLAGS : SHARED_DEFAULT_FLAGS),
      Debuggable(handler),
      localMem_(localMem) {
  trace(5, "MerlaMem::MerlaMem() prefix: ", root.directory(), " name:", name,
        " localMem:", localMem);
}

std::byte* MerlaMem::attach(U64 newSize, Mem::Mode mode) {
  trace(5, "MerlaMem::attach() size: ", size(), " localMem: ", localMem_,
        " filename: ", getFilename());
  return localMem_ ? Local::attach(newSize, mode) : Shared::attach(newSize, mode);
}

std::byte* MerlaMem::resize(U64 newSize) {
  trace(5, "MerlaMem::resize() resizing from ", size(), " to ", newSize, " localMem: ", localMem_,
        " filename: ", getFilename());
  return localMem_ ? Local::resize(newSize) : Shared::resize(newSize);
}

bool MerlaMem::detach() {
  trace(5, "MerlaMem::detach() localMem: ", localMem_, " filename: ", getFilename());
  return Shared::detach();
}

bool MerlaMem::validateFile() const {
  // Private memory has no file to compare, so it passes at once; a file is checked against the
  // size that is mapped.
  return localMem_ || Util::validateFile(handler(), fileName(), size());
}

void MerlaMem::removeFile() const {
  if (!localMem_) Shared::removeFile();
}

}  // namespace Merla
