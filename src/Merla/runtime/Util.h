// The writer lock, and the small text files beside a table.
#pragma once

#include <string>
#include <string_view>

#include "Merla/runtime/RootPath.h"
#include "Merla/runtime/Types.h"
#include "Vesk/Hash.h"

namespace Merla {

namespace Util {

/// The same in every process: the slot file's checksum is made of it.
inline U32 hash(std::string_view bytes) { return Vesk::hashBytes(bytes); }
inline U32 hash(void const* bytes, std::size_t length) {
  return hash({static_cast<char const*>(bytes), length});
}
constexpr U32 reverse(U32 word) { return Vesk::bitReverse(word); }

/// Never 0, and unrelated to the fenix of a neighbouring process or instance, since a rebuilt
/// table takes the next number.
U32 encodeFenix(Vesk::U16 pid, Vesk::U16 instance);

/// Makes the table's directory and locks it; the descriptor is the directory's. The lock ends with
/// the process. Throws Oskel::InvalidInitializeException when another writer has it.
int acquireWriterLock(DebugHandler& handler, RootPath const& root);
void releaseWriterLock(DebugHandler& handler, int descriptor);

/// Holds the writer lock for a scope.
class AutoLock {
 public:
  /// `held` is the caller's own lock, which is then neither taken nor released, or -1.
  AutoLock(DebugHandler& handler, RootPath const& root, int held = -1);
  AutoLock(AutoLock const&) = delete;
  AutoLock& operator=(AutoLock const&) = delete;
  ~AutoLock();

  /// The lock that was taken here, or -1.
  int descriptor() const { return descriptor_; }

 private:
  DebugHandler& handler_;
  int descriptor_ = -1;
};

/// Whether there is a regular file of at least that size.
bool validateFile(DebugHandler& handler, std::string const& fileName, U64 size);

/// The start of a small file; empty without one.
std::string fileRead(DebugHandler& handler, std::string const& path);

/// A reader's report to the writer. One that may not write the directory only traces.
void writeCorruptionFile(DebugHandler& handler, std::string const& directory,
                         std::string const& reason);

/// Records this process as the table's last owner.
void writeOwnerPid(DebugHandler& handler, std::string const& directory);
/// 0 and an empty name when there has been none.
U32 readOwnerPid(DebugHandler& handler, std::string const& directory, std::string& name);

}  // namespace Util

/// The file that says which incarnation of the table is in the directory.
namespace FenixFile {

/// 0 when there is none.
U32 read(DebugHandler& handler, std::string const& directory);
/// Readers map the file, so it is rewritten in place, and not at all when it is already right.
/// Their watches fire either way. Throws Oskel::InvalidInitializeException.
void write(DebugHandler& handler, std::string const& directory, U32 fenix);
/// Only reads, and so fires no watch.
bool validate(DebugHandler& handler, std::string const& directory, U32 fenix);

}  // namespace FenixFile
}  // namespace Merla
