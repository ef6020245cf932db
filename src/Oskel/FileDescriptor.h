// Ownership of an open descriptor.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Oskel {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  /// Takes the result of the call that opened it; a failure gives an empty object.
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(FileDescriptor&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, -1)) {}
  FileDescriptor& operator=(FileDescriptor other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  /// Leaves errno alone, so that the cause of a failure survives the clean-up.
  ~FileDescriptor() {
    int const error = errno;
    if (*this) close(descriptor_);
    errno = error;
  }

  explicit operator bool() const { return descriptor_ >= 0; }
  int get() const { return descriptor_; }

 private:
  int descriptor_ = -1;
};

}  // namespace Oskel
