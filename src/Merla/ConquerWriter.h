// The writer's side of the notification queue.
#pragma once

#include <algorithm>
#include <array>
#include <string>

#include "Merla/ConquerTable.h"
#include "Merla/runtime/WriterKickSm.h"

namespace Merla {

/// A slot has at most one live entry, so however far a shadow falls behind, the queue stays within
/// a small multiple of the table's size.
class ConquerWriter final : public Conquer, public WriterKickSm {
 public:
  /// For each slot, where its live entry is in the active file.
  class ConquerPos : Mem::Local, Oskel::Debuggable {
   public:
    static constexpr U32 none = 0xFFFFFFFF;

    explicit ConquerPos(DebugHandler& handler) : Debuggable(handler) {}

    U32 operator[](U32 slot) const { return slot < count() ? positions()[slot] : none; }
    void positionIs(U32 slot, U32 position) {
      if (slot >= count()) [[unlikely]] {
        resize(std::max(slot + 1, 2 * count()));
      }
      positions()[slot] = position;
    }
    void prefetch(U32 slot) const {
      if (slot < count()) __builtin_prefetch(positions() + slot, 1);
    }
    /// Covers the slots up to n; 0 forgets everything.
    void resize(U32 n);

   private:
    U32 count() const { return size() / sizeof(U32); }
    U32* positions() const { return reinterpret_cast<U32*>(base()); }
  };

  ConquerWriter(DebugHandler& handler, RootPath const& root, bool localMem,
                Writer::Counters& counters);

  /// The most entries that a file can hold for a table whose slot numbers stay below `slotLimit`:
  /// a compaction keeps a live entry per slot and makes room for at most twice as many more. A
  /// limit that a file's length gives may be beyond any mapping, and so beyond any file's count.
  static U32 mostEntriesFor(U64 slotLimit) {
    return capacityFor(
        std::min(Mem::roundUpToWholePage(fileSizeFor(3 * slotLimit)), Mem::largestRegion));
  }

  /// Maps both files afresh; each must suit a table whose slot numbers stay below `slotLimit`.
  /// Returns whether it re-formatted one.
  bool attach(U32 fenix, U64 slotLimit);
  /// Checks both files, and rebuilds from them what the writer keeps privately. No entry may name
  /// a slot from `slotLimit` up.
  bool validate(U32 fenix, U64 slotLimit, std::string& reason);
  bool validateFile() const;
  void cleanup() const;

  /// Makes sure that the next notifications need no file to grow. Call it before a change, so that
  /// a full file system cannot leave the change made but not announced.
  void makeRoom(U32 count = 1) {
    if (U64{currentPos()} + count > capacity(activeId())) [[unlikely]] {
      compact(count);
    }
  }
  void notify(U32 slot);
  /// Where notify() will bury the slot's last entry, or ConquerPos::none. A position whose entry
  /// names another slot is a CorruptionDetectedException: ask for each slot that a change will
  /// notify, after makeRoom() and before the change, so that damage does not stop it halfway.
  U32 liveEntryOf(U32 slot) const;
  /// Says that a slot may soon be notified. Any number will do.
  void prefetch(U32 slot) const { positions_.prefetch(slot); }
  /// Makes every shadow compare its whole copy, as if it had missed a notification.
  void forceResync();

  /// The active file, for the validator.
  U32 capacity() const { return capacity(activeId()); }
  U32 currentPos() const { return header(activeId()).currentPos.load(); }
  U32 slotAt(U32 position) const { return entry(activeId(), position).slot(); }
  U32 positionOf(U32 slot) const { return positions_[slot]; }

  U32 numReaders() const override { return header(primary).numReaders.load(); }

 private:
  void updateNumReaders() override;
  void readFdEvent(int descriptor) override { handleReaderConnection(descriptor); }
  void timeout() override { handleReaderConnectionTimeout(); }

  /// Of the mapping, which damage to the header cannot change.
  U32 capacity(ConquerTableId id) const { return capacityFor(regions_[id].size()); }
  Entry& entry(ConquerTableId id, U32 position) const {
    if (position >= capacity(id)) [[unlikely]] {
      throwCorruption("ConquerWriter::notify() conquer index out-of-range, pos:", position,
                      " max:", capacity(id));
    }
    return entries(id)[position];
  }

  bool attachConquer(ConquerTableId id, U32 fenix, U64 slotLimit);
  /// Whether the adopted file's capacity suits a table whose slot numbers stay below `slotLimit`.
  bool suits(ConquerTableId id, U64 slotLimit, std::string& reason) const;
  bool rebuildPositions(U64 slotLimit, std::string& reason);
  /// Returns the entry's position.
  U32 append(U32 slot);
  void compact(U32 room);
  /// The sequence up to which notifications may be dropped.
  U64 prune();
  /// Gives the inactive file room for at least n entries.
  void resize(ConquerTableId id, U64 n);
  void resizeRegion(ConquerTableId id, U64 size);

  Writer::Counters& counters_;
  ConquerPos positions_;
  /// A file that needs fewer entries than this is shrunk.
  std::array<U32, 2> minCapacity_{};
};

}  // namespace Merla
