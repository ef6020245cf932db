// Resizable mappings of private memory and of files.
//
// attach() and resize() return the base address, which a resize may change, or null with errno
// set. A failed resize leaves the old mapping as it was. No region reaches 4 GiB, so that
// a 32-bit process can follow whatever a 64-bit one does.
#pragma once

#include <cstddef>
#include <string>

#include "Oskel/FileDescriptor.h"
#include "Vesk/Types.h"

namespace Mem {

using Vesk::U32;
using Vesk::U64;

extern U32 const pageSize_;
/// The most bytes that a region maps.
constexpr U64 largestRegion = 0xFFFFFFFF;
inline U64 roundUpToWholePage(U64 size) { return Vesk::roundUp<U64>(size, pageSize_); }

enum class Mode { readWrite = 0, readOnly = 1 };

/// Memory private to the process.
class Local {
 public:
  /// The flags of mmap().
  static int const LOCAL_DEFAULT_FLAGS;

  explicit Local(int flags = LOCAL_DEFAULT_FLAGS) : flags_(flags) {}
  Local(Local const&) = delete;
  Local& operator=(Local const&) = delete;
  ~Local() { detach(); }

  std::byte* attach(U64 size, Mode mode) { return map(size, mode, -1); }
  /// Keeps the contents up to the smaller size. Attaches if need be; a size of 0 detaches.
  std::byte* resize(U64 newSize);
  /// Returns whether anything was mapped.
  bool detach();

  std::byte* base() const { return base_; }
  U32 size() const { return size_; }

 protected:
  std::byte* map(U64 size, Mode mode, int descriptor);

 private:
  std::byte* base_ = nullptr;
  U32 size_ = 0;
  int flags_;
};

/// The start of a file that other processes map too.
///
/// Touching a page beyond a file's end, or one that the file system has no room for, is a SIGBUS.
/// So a writable region reserves its pages before it maps them, and never lowers the file's
/// length: it gives pages back by punching a hole, which those who still map them read as zeros.
class Shared : public Local {
 public:
  static int const SHARED_DEFAULT_FLAGS;

  Shared(std::string const& directory, std::string const& name, int flags = SHARED_DEFAULT_FLAGS)
      : Local(flags), fileName_(directory + "/" + name) {}

  /// In the writable mode, creates the file or lengthens it as needed.
  std::byte* attach(U64 size, Mode mode);
  /// In the writable mode, unless the region grows, gives back every page beyond its new end.
  std::byte* resize(U64 newSize);
  bool detach();

  std::string const& fileName() const { return fileName_; }
  /// The length of the attached file, or else of the file of this name; 0 without one.
  U64 memSize() const;
  /// As memSize(), but 0 when the name no longer leads to the attached file.
  U64 fileSize() const;
  bool removeFile() const;

 private:
  bool reserve(U64 newSize) const;

  std::string fileName_;
  Oskel::FileDescriptor file_;
  Mode mode_ = Mode::readOnly;
};

}  // namespace Mem
