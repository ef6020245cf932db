/*
 * Guards a table against a second writer with an flock on its directory, and keeps the short text
 * files that lie there. Text goes through replaceText(), which overwrites in place, and comes back
 * through fileRead(), where a missing file and an empty one look the same. The owner and
 * corruption files are best effort, so a failed write is traced and forgotten. A fenix that cannot
 * be written throws instead.
 */
#include "Merla/runtime/Util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>

#include "Oskel/Debuggable.h"

namespace Merla {
namespace {

using Oskel::trace;

// With the newline the file is nine bytes long; read() takes any other length as no fenix.
constexpr int fenixDigits = 8;
constexpr int hexadecimal = 16;
constexpr std::size_t longestFileText = 4096;

/// Writes over the old text before it cuts off the rest, so that the file is never empty.
bool replaceText(Oskel::FileDescriptor const& file, std::string const& text) {
  // Signed, to compare with pwrite(), which returns -1 on failure. A short write also counts as
  // failure, and the old tail then stays, because ftruncate() is skipped.
  auto const length = static_cast<ssize_t>(text.size());
  return file && pwrite(file.get(), text.data(), text.size(), 0) == length &&
         ftruncate(file.get(), length) == 0;
}

void fileWrite(DebugHandler& handler, std::string const& path, std::string const& text) {
  if (replaceText(Mem::openFile(path, O_WRONLY | O_CREAT), text)) return;
  trace(handler, 0, "Util::fileWrite() ", path, ": ", Oskel::systemError());
}

std::string fenixPath(std::string const& directory) { return directory + "/" + FileName::fenix; }

}  // namespace

U32 Util::encodeFenix(Vesk::U16 pid, Vesk::U16 instance) {
  // The pid is widened before the shift, since a U16 would promote to a signed int. Pid 1 and
  // instance 2 give 0x00010002 before mixing. A result of 0 becomes 1, because FenixFile::read()
  // returns 0 for no fenix.
  return std::max(Vesk::mixBits(U32{pid} << 16 | instance), U32{1});
}

int Util::acquireWriterLock(DebugHandler& handler, RootPath const& root) {
  char const* const path = root.directory().c_str();
  // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, and the lock with
  // it.
  int const directory = root.create() ? open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (directory >= 0 && flock(directory, LOCK_EX | LOCK_NB) == 0) return directory;
  // Taken before close(), which may overwrite errno.
  std::string const cause =
      errno == EWOULDBLOCK ? "the table already has a writer" : Oskel::systemError();
  if (directory >= 0) close(directory);
  std::string const text = Oskel::concat("Util::acquireWriterLock() ", path, ": ", cause);
  trace(handler, 0, text);
  throw Oskel::InvalidInitializeException(text);
}

void Util::releaseWriterLock(DebugHandler& handler, int descriptor) {
  trace(handler, 5, "Util::~AutoLock releasing lock: ", descriptor);
  // An flock belongs to the open file description, so closing its last descriptor drops it without
  // LOCK_UN.
  close(descriptor);
}

Util::AutoLock::AutoLock(DebugHandler& handler, RootPath const& root, int held)
    : handler_(handler) {
  trace(handler_, 5, "Util::AutoLock lock: ", held);
  // Locking again through a new open() would fail even in the process that has the lock.
  // descriptor_ stays -1, so the destructor leaves the caller's lock alone.
  if (held >= 0) return;
  descriptor_ = acquireWriterLock(handler_, root);
  trace(handler_, 5, "Util::AutoLock lock acquired: ", descriptor_);
}

Util::AutoLock::~AutoLock() {
  if (descriptor_ >= 0) releaseWriterLock(handler_, descriptor_);
}

bool Util::validateFile(DebugHandler& handler, std::string const& fileName, U64 size) {
  struct stat status;
  // lstat() does not follow a symbolic link, so a link fails S_ISREG even if it leads to a good
  // file. A file larger than `size` passes.
  bool const sound = lstat(fileName.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
                     static_cast<U64>(status.st_size) >= size;
  if (!sound) trace(handler, 0, "Util::validateFile() ", fileName, " lacks its ", size, " bytes");
  return sound;
}

std::string Util::fileRead(DebugHandler& handler, std::string const& path) {
  char text[longestFileText];
  Oskel::FileDescriptor const file = Mem::openFile(path, O_RDONLY);
  // One read() into a fixed buffer, so anything past 4096 bytes is left out.
  ssize_t const length = file ? read(file.get(), text, sizeof text) : -1;
  if (length >= 0) return {text, text + length};
  trace(handler, 5, "Util::fileRead() ", path, ": ", Oskel::systemError());
  return {};
}

void Util::writeCorruptionFile(DebugHandler& handler, std::string const& directory,
                               std::string const& reason) {
  fileWrite(handler, directory + "/" + FileName::corruptionDetected, reason);
}

void Util::writeOwnerPid(DebugHandler& handler, std::string const& directory) {
  fileWrite(handler, directory + "/" + FileName::lastOwner,
            Oskel::concat(getpid(), " ", program_invocation_short_name, "\n"));
}

U32 Util::readOwnerPid(DebugHandler& handler, std::string const& directory, std::string& name) {
  std::istringstream text(fileRead(handler, directory + "/" + FileName::lastOwner));
  U32 pid = 0;
  // std::getline() leaves its string untouched on a stream that has already failed, so the
  // caller's old name would survive a missing file.
  name.clear();
  // "1234 some name\n" gives 1234 and "some name"; std::ws eats the space between them.
  std::getline(text >> pid >> std::ws, name);
  return pid;
}

U32 FenixFile::read(DebugHandler& handler, std::string const& directory) {
  std::string const text = Util::fileRead(handler, fenixPath(directory));
  if (text.size() != fenixDigits + 1 || text.back() != '\n') return 0;
  U32 fenix = 0;
  char const* const end = &text.back();
  // All eight characters must be hexadecimal digits: "0000002a" gives 42, while "0000002g" stops
  // early and gives 0.
  return std::from_chars(text.data(), end, fenix, hexadecimal).ptr == end ? fenix : 0;
}

void FenixFile::write(DebugHandler& handler, std::string const& directory, U32 fenix) {
  // Opened for writing before the comparison, so that closing it raises an event even when the
  // text is already right.
  Oskel::FileDescriptor const file = Mem::openFile(fenixPath(directory), O_WRONLY | O_CREAT);
  if (file && read(handler, directory) == fenix) return;
  if (replaceText(file, Oskel::concat(Oskel::Hex{fenix, fenixDigits}, "\n"))) return;
  // Saved first, since building the message may change errno.
  std::string const cause = Oskel::systemError();
  Oskel::throwWith<Oskel::InvalidInitializeException>("FenixFile::write() ", fenixPath(directory),
                                                      ": ", cause);
}

bool FenixFile::validate(DebugHandler& handler, std::string const& directory, U32 fenix) {
  U32 const found = read(handler, directory);
  if (found == fenix) return true;
  trace(handler, 0, "FenixFile::validate() ", directory, " has ", found, " wanted:", fenix);
  return false;
}

}  // namespace Merla
