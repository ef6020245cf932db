/*
 * Maps the writer's slots for reading and follows changes in their number. attach() maps the
 * header alone, and remap(), reached through doResize(), then maps as many slots as the header
 * gives. The mapping can move on the way, so a reference to a slot must not be kept across
 * doResize().
 */
#include "Merla/SlotReaderTable.h"

namespace Merla {

bool SlotReaderTable::attach() {
  if (region_.memSize() == 0) {
    trace(0, "SlotReader::attach() no shared memory region");
    return false;
  }
  numSlots_ = nothingMapped;
  slots_ = {};
  if (region_.attach(fileSizeFor(ops_, 0), Mem::Mode::readOnly) == nullptr) {
    trace(0, "SlotReader::attach() cannot attach to shmem size:", fileSizeFor(ops_, 0));
    return false;
  }
  headerSnapshot().trace(handler());
  return true;
}

bool SlotReaderTable::detach() {
  trace(5, "SlotReader::detach() delegating to SlotTable::detach()");
  numSlots_ = {};
  slots_ = {};
  return SlotTable::detach();
}

void SlotReaderTable::remap() {
  // One copy of the header serves throughout, so the size check, the mapping and the recorded
  // count agree even if the writer changes the count meanwhile.
  Header const copy = headerSnapshot();
  VerU32 const count = copy.numSlots.load();
  U64 const need = fileSizeFor(ops_, count.value);
  // A file is lengthened before its count is raised and never shortened, so this is no race.
  if (U64 const size = region_.memSize(); need > size) {
    throwCorruption("SlotReader::doResize() requesting to map ", region_.getFilename(), " ",
                    count.value, " slots. Requested file resize to ", need,
                    " but real file size is ", size);
  }
  trace(2, "SlotReader::doResize() ", root_.directory(), " from ", numSlots_, " slots to ",
        count.value);
  void const* const oldBase = region_.address();
  if (region_.resize(need) == nullptr) {
    throwWith<Oskel::MemoryResourceException>(
        "SlotReader::doResize() failed to resize shared memory to size ", need,
        " - the system may be out of memory.");
  }
  if (region_.address() != oldBase) {
    trace(5, "SlotReader::doResize() changed base address mapping from ", oldBase, " to ",
          region_.address());
    ++counters_.slotBaseMoves;
  }
  ++counters_.slotRemaps;
  copy.trace(handler());
  // Recorded only after the mapping has succeeded: if an exception is thrown above, the old count
  // stays and the next doResize() tries again.
  numSlots_ = count;
  slots_ = {mappedSlots(count.value)};
  trace(5, "SlotReader::doResize() successful");
}

}  // namespace Merla
