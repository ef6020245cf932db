// A table's control operations, for those who do not know its key and value.
#pragma once

#include <string>

#include "Merla/runtime/Counters.h"
#include "Merla/runtime/Types.h"

namespace Merla {

class ControlBase {
 public:
  /// Each is an Oskel::UnimplementedException on the other side.
  virtual Reader::Counters readerCounters() const = 0;
  virtual Writer::Counters writerCounters() const = 0;

  /// Opens the table, discarding its private entries. A reader or shadow need not find a writer:
  /// it stays empty until there is one. Repeating the request does nothing; another is refused.
  virtual void init(MapDescriptor const& descriptor) = 0;
  virtual void init(MerlaType mode, bool localMem, U32 size) = 0;
  /// Removes a writer's files.
  virtual void cleanup() = 0;

  /// The table's directory.
  virtual std::string rootPath() const = 0;
  virtual std::string merlaName() const = 0;

  /// Whether a writer's files describe one consistent table.
  virtual bool validate() = 0;
  /// Traces whatever is amiss with a writer's files on disk.
  virtual bool validateFiles() = 0;

  /// A MountStatus.
  virtual U32 mountStatus() const = 0;
  /// The last change that a writer made or a shadow applied.
  virtual U64 sequence() const = 0;
  /// Identifies this incarnation of the table: a rebuilt table has another.
  virtual U32 fenixId() const = 0;
  /// The last writer, as "name:pid".
  virtual std::string owner() const = 0;

  /// Closes the table, so that init() may open it again. Its files stay.
  virtual void controlDetach() = 0;

  virtual U32 maxSize() const = 0;
  virtual U32 capacity() const = 0;

  /// While off, a shadow applies no change and an unmounted table stays so.
  virtual void notifying(bool on) const = 0;
  /// How long a shadow may hold the event loop; 0 is no limit.
  virtual void yieldTimeIs(double const& seconds) const = 0;
  /// How many slots a shadow copies between two looks at the clock.
  virtual void sampleIs(U32 slots) const = 0;

 protected:
  ~ControlBase() = default;
};

}  // namespace Merla
