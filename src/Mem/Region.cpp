/*
 * Maps private memory and files: Local keeps the base and size, and Shared adds the open file.
 * Shared reserves space in the file before it lets Local map or remap, so a lack of room shows as
 * an error at that point. A Shared must be attached before it is resized, since Local attaches
 * without a file when nothing is mapped.
 */
#include "Mem/Region.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "Mem/Files.h"

namespace Mem {
namespace {

// The limit also keeps the casts to U32 for size_ from losing bits.
bool isMappable(U64 size) {
  if (size <= largestRegion) return true;
  errno = ENOMEM;
  return false;
}

}  // namespace

U32 const pageSize_ = static_cast<U32>(sysconf(_SC_PAGESIZE));
int const Local::LOCAL_DEFAULT_FLAGS = MAP_PRIVATE | MAP_ANONYMOUS;
int const Shared::SHARED_DEFAULT_FLAGS = MAP_SHARED;

std::byte* Local::map(U64 size, Mode mode, int descriptor) {
  detach();
  if (!isMappable(size)) return nullptr;
  int const protection = mode == Mode::readOnly ? PROT_READ : PROT_READ | PROT_WRITE;
  void* const base = mmap(nullptr, size, protection, flags_, descriptor, 0);
  if (base == MAP_FAILED) return nullptr;
  size_ = static_cast<U32>(size);
  return base_ = static_cast<std::byte*>(base);
}

std::byte* Local::resize(U64 newSize) {
  if (newSize == 0) {
    detach();
    return nullptr;
  }
  if (base_ == nullptr) return attach(newSize, Mode::readWrite);
  if (!isMappable(newSize)) return nullptr;
  void* const base = mremap(base_, size_, newSize, MREMAP_MAYMOVE);
  if (base == MAP_FAILED) return nullptr;
  size_ = static_cast<U32>(newSize);
  return base_ = static_cast<std::byte*>(base);
}

bool Local::detach() {
  if (base_ == nullptr) return false;
  // Clearing both members makes a second detach, such as the destructor's, do nothing.
  munmap(std::exchange(base_, nullptr), std::exchange(size_, 0));
  return true;
}

std::byte* Shared::attach(U64 size, Mode mode) {
  detach();
  mode_ = mode;
  file_ = openFile(fileName_, mode == Mode::readOnly ? O_RDONLY : O_RDWR | O_CREAT);
  if (!file_ || !reserve(size) || map(size, mode, file_.get()) == nullptr) file_ = {};
  return base();
}

bool Shared::reserve(U64 newSize) const {
  if (mode_ == Mode::readOnly || newSize <= size()) return true;
  if (!isMappable(newSize)) return false;
  do {
    // Returns its error instead of setting errno. Growing from 8192 to 12288 allocates 4096 bytes
    // at offset 8192; during attach(), size() is 0 and the range starts at the front.
    errno = posix_fallocate(file_.get(), size(), static_cast<off_t>(newSize - size()));
  } while (errno == EINTR);
  return errno == 0;
}

std::byte* Shared::resize(U64 newSize) {
  bool const grows = newSize > size();
  if (!reserve(newSize) || Local::resize(newSize) == nullptr) return nullptr;
  if (mode_ == Mode::readWrite && !grows) {
    // The page holding the new end stays: with 4096-byte pages, 5000 bytes keep 8192, and a
    // 16384-byte file gives back the 8192 behind them.
    auto const kept = static_cast<off_t>(roundUpToWholePage(newSize));
    auto const end = static_cast<off_t>(roundUpToWholePage(memSize()));
    // A file system without holes just keeps the pages.
    if (end > kept) {
      fallocate(file_.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, kept, end - kept);
    }
  }
  return base();
}

bool Shared::detach() {
  // A mapping outlives its descriptor, so the file may be closed first.
  file_ = {};
  return Local::detach();
}

U64 Shared::memSize() const {
  struct stat status;
  int const result = file_ ? fstat(file_.get(), &status) : stat(fileName_.c_str(), &status);
  return result == 0 ? status.st_size : 0;
}

U64 Shared::fileSize() const { return !file_ || leadsTo(fileName_, file_.get()) ? memSize() : 0; }

bool Shared::removeFile() const { return unlink(fileName_.c_str()) == 0; }

}  // namespace Mem
