// The small types that cross the table engine, and its errors.
#pragma once

#include <iosfwd>

#include "Oskel/DebugHandler.h"
#include "Oskel/Exception.h"
#include "Vesk/Types.h"

namespace Merla {

using Oskel::Platform::DebugHandler;
using Vesk::U32;
using Vesk::U64;

/// The role of a process at a table.
enum class MerlaType : U32 {
  /// The one process that changes the table.
  writer = 0,
  /// Keeps a private copy, and is told of every change.
  shadow = 1,
  /// Reads straight from shared memory, and is told nothing.
  reader = 2,
  /// A shadow that copies only the keys, and reads values from shared memory.
  keyshadow = 3,
};

/// What a table is opened as.
struct MapDescriptor {
  MerlaType mode = MerlaType::writer;
  /// Private memory in place of files; such a table is a writer whatever the mode.
  bool localMem = true;
  /// The writer's file doubles up to this many entries, and beyond that grows by tenths.
  U32 maxSize = 0;
  /// The writer takes room for maxSize entries at once, and never grows or shrinks.
  bool fixedCapacity = false;
};

/// The values of mountStatus().
enum MountStatus : U32 {
  notMounted = 0,
  mounted = 1,
  /// A shadow that is also connected to a running writer.
  mountedAndConnected = 2,
};

/// Where an iteration stands. It saves a search; a stale one does no harm.
struct IterHint {
  static constexpr U32 nowhere = 0xFFFFFFFF;

  /// The slot's status word when it was copied.
  U32 version = 0;
  U32 slot = nowhere;
  U32 bucket = nowhere;
};

std::ostream& operator<<(std::ostream& out, MerlaType type);
std::ostream& operator<<(std::ostream& out, MapDescriptor const& descriptor);
std::ostream& operator<<(std::ostream& out, IterHint const& hint);

/// The table's files are inconsistent.
class CorruptionDetectedException : public Oskel::Exception {
 public:
  using Exception::Exception;
  char const* name() const override { return "Merla::CorruptionDetectedException"; }
};

/// A table of fixed capacity has no free slot.
class TableFullException : public Oskel::Exception {
 public:
  using Exception::Exception;
  char const* name() const override { return "Merla::TableFullException"; }
};

}  // namespace Merla
