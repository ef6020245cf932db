// The check that a writer's four files describe one consistent table.
#pragma once

#include <string>
#include <vector>

#include "Merla/ConquerWriter.h"
#include "Merla/WriterHashMap.h"

namespace Merla {

/// Every slot must be reached exactly once, through the chains or the free list, and the queue must
/// agree. It reads and never repairs, and serves for one validation.
class Validator : Oskel::Debuggable {
 public:
  Validator(Ops const& ops, SlotWriterTable const& slots, WriterHashMap& hashMap,
            ConquerWriter& queue);
  ~Validator() { hashMap_.validatorIs(nullptr); }

  /// Damage is a false result with error() set, or a CorruptionDetectedException.
  bool doValidate(U32 fenix);
  std::string const& error() const { return error_; }

  /// Called by the hash map for each slot that the walk reaches.
  void markOccupied(U32 slot);

 private:
  bool validateHeaders(U32 fenix);
  bool walkOccupiedSlots();
  bool walkFreeSlots();
  bool walkQueue();

  template <class... Pieces>
  bool fail(Oskel::Platform::TraceSite site, Pieces const&... pieces) {
    return failCheck(handler(), site, error_, pieces...);
  }

  Ops const& ops_;
  SlotWriterTable const& slots_;
  WriterHashMap& hashMap_;
  ConquerWriter& queue_;
  U32 occupiedCount_ = 0;
  U32 freeCount_ = 0;
  std::vector<bool> occupied_;
  std::vector<bool> free_;
  /// The queue positions that hold the live entry of an occupied slot.
  std::vector<bool> claimed_;
  std::string error_;
};

}  // namespace Merla
