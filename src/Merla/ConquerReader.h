// A shadow's side of the notification queue.
#pragma once

#include <array>

#include "Merla/ConquerTable.h"
#include "Merla/runtime/ReaderKickSm.h"

namespace Merla {

class MerlaShadow;

/// Hands the slot of each live entry after its sequence to the shadow's store.
///
/// The writer may swap the files, and refill the one being read, at any moment. So nothing that was
/// read is used, or reported as damage, before the table version is seen to be unchanged.
class ConquerReader final : public Conquer, public ReaderKickSm {
 public:
  /// The mapped entries of one file.
  struct ConquerNotifications {
    Entry const& operator[](U32 index) const {
      if (index >= mapped.value) [[unlikely]] {
        throwCorruption("ConquerReader::ConquerSlots::operator[] out-of-range index:", index,
                        " max:", mapped.value);
      }
      return entries[index];
    }

    Entry const* entries = nullptr;
    /// The file's capacity when it was mapped.
    VerU32 mapped = nothingMapped;
  };

  ConquerReader(DebugHandler& handler, RootPath const& root, Reader::Counters& counters,
                MerlaShadow& owner);

  /// Maps and checks both files, and connects if the writer is there.
  bool initialize();
  /// The sequence of the writer's last notification.
  U64 latestSequence();
  /// Whether the mapped files are still those in the table's directory.
  bool filesAreCurrent() const;
  /// Starts following the queue from the shadow's sequence.
  void enable();

 private:
  enum class Step { applied, swapped, caughtUp, overtaken };

  U64 doProcessNotifications() override;
  void handleConnected() override;
  void handleAck() override;
  void handleEnabled() override;
  void readFdEvent(int) override { runEvent(&ConquerReader::handleWriterMessage); }
  void timeout() override { runEvent(&ConquerReader::processNotifications); }
  /// Keeps the shadow alive during an event, and reports the damage that it meets.
  void runEvent(void (ReaderKickSm::*event)());

  bool attachConquer(ConquerTableId id);
  /// Follows a resize of the active file; returns whether there was one.
  bool doResize();
  bool swapped() const { return header(primary).currentTable.load() != currentTable_; }
  /// Makes the next findPosition() search.
  void forgetPosition() { --currentTable_.version; }
  U32 usedEntries() const { return header(activeId()).currentPos.load(); }
  ConquerNotifications const& table() const { return tableViews_[activeId()]; }
  /// Runs a step that reads the active file. A fault that a swap can explain gives false.
  template <class Read>
  bool readsStably(Read read);

  /// After a swap, finds the first entry after lastSeq_. False for an empty file.
  bool findPosition();
  void search(U32 used);
  U64 conquer();
  /// Passes tombstones and applies one live entry.
  Step doConquer();

  RootPath const& root_;
  MerlaShadow& owner_;
  std::array<ConquerNotifications, 2> tableViews_;
  /// Of the last entry consumed, and the position of the next.
  U64 lastSeq_ = 0;
  U32 pos_ = 0;
  bool overtaken_ = false;
};

}  // namespace Merla
