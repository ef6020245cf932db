/*
 * Opens files without following a final symbolic link and turns names into directories beneath a
 * process-wide base. A RootPath copies the base when it is made, so a later baseDirectoryIs() does
 * not move it. create() walks the stored path from the top, making what is absent and checking
 * owners from the base downwards.
 */
#include "Mem/Files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "Oskel/Debuggable.h"

namespace Mem {
namespace {

constexpr mode_t fileMode = 0644;
constexpr mode_t directoryMode = 0755;

std::string& base() {
  static auto* const directory = new std::string("/dev/shm/merla");
  return *directory;
}

std::string escaped(std::string_view part) {
  bool const isSpecial = part == "." || part == "..";
  std::string text;
  for (char const c : part) {
    // A literal percent sign is escaped too, or a part spelled like an escaped ".." would share
    // its directory.
    if (isSpecial || c == '%' || c == '\0') {
      text += Oskel::concat("%", Oskel::Hex{static_cast<unsigned char>(c), 2});
    } else {
      text += c;
    }
  }
  return text;
}

bool isTrusted(std::string const& directory) {
  struct stat status;
  if (stat(directory.c_str(), &status) != 0) return false;
  if (status.st_uid == geteuid() || status.st_uid == 0) return true;
  // stat() succeeded, so the reason for create()'s failure has to be set by hand.
  errno = EACCES;
  return false;
}

}  // namespace

Oskel::FileDescriptor openFile(std::string const& path, int flags) {
  return Oskel::FileDescriptor(
      open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, fileMode));
}

bool leadsTo(std::string const& path, int descriptor) {
  struct stat named;
  struct stat opened;
  return stat(path.c_str(), &named) == 0 && fstat(descriptor, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

bool fileExists(Oskel::Platform::DebugHandler const& handler, std::string const& path) {
  bool const exists = access(path.c_str(), F_OK) == 0;
  Oskel::trace(handler, 9, "Mem::fileExists() ", path, " exists:", exists);
  return exists;
}

std::string const& RootPath::baseDirectory() { return base(); }

void RootPath::baseDirectoryIs(std::string directory) {
  base() = std::filesystem::absolute(std::move(directory)).lexically_normal();
  if (base().ends_with('/')) base().pop_back();
}

RootPath::RootPath(std::string_view name) : directory_(base()), baseLength_(base().size()) {
  while (!name.empty()) {
    std::string_view const part = name.substr(0, name.find('/'));
    if (!part.empty()) directory_ += "/" + escaped(part);
    // Capped because the last part has no slash behind it. "a//b" gives "a", "" and "b", and the
    // empty one adds nothing.
    name.remove_prefix(std::min(part.size() + 1, name.size()));
  }
}

bool RootPath::create() const {
  // For "/dev/shm/merla/x" the prefixes are "/dev", "/dev/shm", "/dev/shm/merla" and the whole,
  // which substr() yields once end is npos. With the default base, owners are checked from the
  // third on, where the length reaches 14.
  for (std::size_t end = 0; end != std::string::npos;) {
    end = directory_.find('/', end + 1);
    std::string const path = directory_.substr(0, end);
    if (mkdir(path.c_str(), directoryMode) != 0 && errno != EEXIST) return false;
    if (path.size() >= baseLength_ && !isTrusted(path)) return false;
  }
  return true;
}

bool RootPath::removeFile(std::string const& file) const {
  return unlink(fullPath(file).c_str()) == 0;
}

void RootPath::cleanup() const { rmdir(directory_.c_str()); }

}  // namespace Mem
