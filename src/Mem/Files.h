// Files and directories on the shared-memory file system. None is writable by other users.
#pragma once

#include <string>
#include <string_view>

#include "Oskel/DebugHandler.h"
#include "Oskel/FileDescriptor.h"

namespace Mem {

/// Takes the flags of open(); follows no symbolic link and waits for no pipe.
Oskel::FileDescriptor openFile(std::string const& path, int flags);

/// Whether the path names the very file that the descriptor has open.
bool leadsTo(std::string const& path, int descriptor);

bool fileExists(Oskel::Platform::DebugHandler const& handler, std::string const& path);

/// A directory of shared files, somewhere below the base directory.
class RootPath {
 public:
  /// "/dev/shm/merla" unless set otherwise. Processes that share files must agree on it.
  static std::string const& baseDirectory();
  /// Holds for the root paths made from now on.
  static void baseDirectoryIs(std::string directory);

  /// Each part of the name, between slashes, becomes a directory. Parts that would lead
  /// elsewhere ("." and "..") are escaped with percent signs.
  explicit RootPath(std::string_view name);

  std::string const& directory() const { return directory_; }
  std::string fullPath(std::string const& file) const { return directory_ + "/" + file; }

  /// Makes the directory and those above it. Fails, with errno set, also when another user has
  /// made one of them between the base directory and here.
  bool create() const;
  bool removeFile(std::string const& file) const;
  /// Removes the directory if it is empty.
  void cleanup() const;

 private:
  std::string directory_;
  std::size_t baseLength_;
};

}  // namespace Mem
