/*
 * Attaches a writer and its readers to one file of buckets. The writer adopts an existing file if
 * its stamp, size and count pass the checks, and formats it otherwise; a reader starts with the
 * header alone and maps the buckets in remap(), from the count it finds there. On both sides
 * numBuckets_ is what the process's own mapping covers, which may differ from the count in the
 * header: the writer's resize() changes the mapping and leaves the header's count alone.
 */
#include "Merla/BucketTable.h"

#include <unistd.h>

namespace Merla {
namespace {

constexpr FileFormat bucketFormat{
    .magic = "MERLABKT", .version = 2, .checker = "BucketTable::validate()"};

}  // namespace

void BucketTable::Header::format(U32 fenix) {
  stamp.format(bucketFormat, fenix);
  numBuckets.store({.version = 0, .value = minBuckets});
  writerPid = static_cast<U32>(getpid());
  // The links lie right behind the header, so the mapping must already reach past sizeof(Header);
  // attach() maps room for minBuckets before formatting.
  auto* const links = reinterpret_cast<SlotLink*>(this + 1);
  links[0].store({.version = 1, .value = SlotLink::markerFor(1)});
  links[1].store({.version = 1, .value = SlotLink::end});
}

bool BucketTable::Header::validate(DebugHandler& handler, U64 size, U32 fenix,
                                   std::string& error) const {
  if (!stamp.validate(handler, 0, bucketFormat, size, sizeof(Header), fenix, error)) return false;
  // Loaded once, so that the checks and the messages speak of the same count.
  VerU32 const count = numBuckets.load();
  if (!isValidCount(count.value)) {
    return failCheck(handler, 0, error, bucketFormat.checker, " bad numBuckets:", count);
  }
  if (size < fileSizeFor(count.value)) {
    return failCheck(handler, 0, error, bucketFormat.checker, " bad shmem size:", size,
                     " wanted:", fileSizeFor(count.value), " for numBuckets:", count);
  }
  return true;
}

void BucketTable::Header::trace(DebugHandler& handler) const {
  Oskel::trace(handler, 3, "BucketTable::Header() ", stamp, " numBuckets:", numBuckets.load());
}

void BucketTable::detach() {
  trace(5, "BucketTable::detach()");
  region_.detach();
  numBuckets_ = 0;
}

bool BucketWriterTable::attach(U32 fenix, U32 slots) {
  // Cleared first, so that a failure below leaves no count without a mapping.
  region_.detach();
  numBuckets_ = 0;
  // Measured before attaching, which may create or lengthen the file; afterwards a new or
  // truncated one could look whole.
  U64 const fileSize = region_.memSize();
  bool const isNew = fileSize == 0;
  if (region_.attach(fileSizeFor(minBuckets), Mem::Mode::readWrite) == nullptr) {
    // Fetched before anything else can change errno.
    std::string const cause = Oskel::systemError();
    throwWith<Oskel::InvalidInitializeException>("BucketWriter::attach() cannot attach to shmem ",
                                                 region_.getFilename(),
                                                 " of size:", fileSizeFor(minBuckets), ": ", cause);
  }
  std::string error;
  // Another fenix goes straight to formatting without the checks. suits() comes last because it
  // relies on a count that validate() has accepted.
  bool const adopted = !isNew && header()->stamp.fenix == fenix &&
                       header()->validate(handler(), fileSize, fenix, error) && suits(slots, error);
  if (adopted) {
    map(header()->numBuckets.ref(), "attach");
    trace(2, "BucketWriter::attach() to existing ", region_.getFilename(),
          "numBuckets: ", header()->numBuckets.load());
  } else {
    header()->format(fenix);
    map(minBuckets, "attach");
    if (!isNew) {
      trace(1, "BucketWriter::attach() re-formatted ", region_.getFilename());
    } else if (!region_.localMem()) {
      trace(2, "BucketWriter::attach() to new file ", region_.getFilename());
    }
  }
  header()->trace(handler());
  // True when existing contents were discarded, which is the case neither for a new file nor for
  // an adopted one.
  return !adopted && !isNew;
}

// A long file proves nothing, since it may be all holes: the mapping would fill them, and the
// validation walk them.
bool BucketWriterTable::suits(U32 slots, std::string& error) const {
  U32 const count = header()->numBuckets.ref();
  if (count <= mostBucketsFor(slots)) return true;
  return failCheck(handler(), 0, error, "BucketWriter::attach() numBuckets:", count,
                   " beyond what ", slots, " slots need");
}

void BucketWriterTable::cleanup() const {
  trace(3, "BucketWriter::cleanup() removing file: ", region_.getFilename());
  region_.removeFile();
}

void BucketWriterTable::map(U32 count, char const* operation) {
  if (region_.resize(fileSizeFor(count)) == nullptr) {
    std::string const cause = Oskel::systemError();
    throwWith<Oskel::MemoryResourceException>("BucketWriter::", operation, "() failed shmem ",
                                              region_.getFilename(), " : ", cause);
  }
  // Set after the mapping has succeeded, so a throw leaves the old count with the old mapping.
  numBuckets_ = count;
}

void BucketWriterTable::resize(U32 newNumBuckets) {
  void const* const oldBase = region_.address();
  map(newNumBuckets, "resize");
  // Pointers into the old mapping are invalid once the base has moved.
  if (region_.address() != oldBase) {
    trace(5, "BucketWriter::resize() base address changed from ", oldBase, " to ",
          region_.address());
    ++counters_.bucketFileMoves;
  }
  ++counters_.bucketResizes;
}

bool BucketReaderTable::attach() {
  if (region_.memSize() == 0) {
    trace(0, "BucketReader::attach() no shared memory region");
    return false;
  }
  // Reset before mapping: until remap() runs, the header is mapped but the buckets are not.
  version_ = nothingMapped.version;
  numBuckets_ = nothingMapped.value;
  if (region_.attach(sizeof(Header), Mem::Mode::readOnly) == nullptr) {
    trace(0, "BucketReader::attach() cannot attach to shmem ", region_.getFilename(),
          " of size:", sizeof(Header));
    return false;
  }
  headerSnapshot().trace(handler());
  trace(1, "BucketReader::attach() ", root_.directory(), " successfully attached");
  return true;
}

void BucketReaderTable::remap() {
  // Works from a private copy, since the writer may change the header meanwhile.
  Header const copy = headerSnapshot();
  VerU32 const count = copy.numBuckets.load();
  U64 const need = fileSizeFor(count.value);
  if (U64 const size = region_.memSize(); need > size) {
    throwCorruption("BucketReader::doResize() bad shmem size:", size, " wanted:", need);
  }
  if (!isValidCount(count.value)) {
    throwCorruption("BucketReader::doResize() found invalid numBuckets:", count);
  }
  trace(2, "BucketReader::doResize() ", root_.directory(), " from ", mapped(), " buckets to ",
        count.value);
  void const* const oldBase = region_.address();
  if (region_.resize(need) == nullptr) {
    throwWith<Oskel::MemoryResourceException>("BucketReader::doResize() failed to resize from ",
                                              mapped(), " to ", count.value, " buckets");
  }
  if (region_.address() != oldBase) {
    trace(5, "BucketReader::doResize() changed base address mapping from ", oldBase, " to ",
          region_.address());
    ++counters_.bucketBaseMoves;
  }
  ++counters_.bucketRemaps;
  copy.trace(handler());
  // Taken from the copy and not from the live header, so that a change published in the meantime
  // still shows as a different version.
  version_ = count.version;
  numBuckets_ = count.value;
}

}  // namespace Merla
