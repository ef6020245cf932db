// The notification queue's two files, "conquer.1" and "conquer.2".
//
// One is active: the writer appends to it the number of each slot that changes. When it is full,
// what shadows have yet to read is copied to the other, and the two swap.
#pragma once

#include <array>
#include <string>

#include "Merla/FileStamp.h"
#include "Merla/MerlaMem.h"

namespace Merla {

/// What the writer's and the shadows' views of the queue share.
class Conquer : public Oskel::Debuggable {
 public:
  enum ConquerTableId : U32 { primary = 0, secondary = 1 };

  class Entry {
   public:
    /// In place of the slot: a later entry names it.
    static constexpr U32 tombstone = 0xFFFFFFFF;

    /// Entries are not aligned, so a sequence is whole only if the tables did not swap meanwhile.
    U64 sequence() const { return sequenceLow_.load() | U64{sequenceHigh_.load()} << 32; }
    U32 slot() const { return slot_.load(); }
    void bury() { slot_.store(tombstone); }
    void fill(U64 sequence, U32 slot) {
      sequenceLow_.store(static_cast<U32>(sequence));
      sequenceHigh_.store(static_cast<U32>(sequence >> 32));
      slot_.store(slot);
    }

   private:
    Mem::SharedU32 sequenceLow_;
    Mem::SharedU32 sequenceHigh_;
    Mem::SharedU32 slot_;
  };

  /// The entries start right after currentPos, in the padding of the header.
  static constexpr U32 entriesOffset = 52;

  struct Header {
    void format(U32 fenix, U32 capacity);
    bool validate(DebugHandler& handler, U64 size, U32 fenix, std::string& reason) const;
    void trace(DebugHandler& handler) const;

    FileStamp stamp;
    /// Notifications up to this one may be gone. Kept in the primary file, like the next three.
    Mem::SharedU64 minSeq;
    Mem::SharedU32 numReaders;
    U32 reserved;
    /// The ConquerTableId of the active file.
    Mem::VersionedRef currentTable;
    /// How many entries this file holds, and how many of them are used.
    Mem::VersionedRef notifications;
    Mem::SharedU32 currentPos;
  };

  /// Releases both files.
  void detach();

 protected:
  static constexpr std::array tableIds{primary, secondary};

  Conquer(DebugHandler& handler, RootPath const& root, bool localMem);
  ~Conquer() = default;

  static U64 fileSizeFor(U64 capacity) { return sizeof(Header) + capacity * sizeof(Entry); }
  static U32 capacityFor(U64 size) {
    return size > sizeof(Header) ? static_cast<U32>((size - sizeof(Header)) / sizeof(Entry)) : 0;
  }

  Header& header(ConquerTableId id) const { return *regions_[id].as<Header>(); }
  Entry* entries(ConquerTableId id) const {
    return reinterpret_cast<Entry*>(regions_[id].base() + entriesOffset);
  }
  /// As of the last getTable().
  ConquerTableId activeId() const { return static_cast<ConquerTableId>(currentTable_.value); }
  /// Looks up which file is active.
  void getTable();

  std::array<MerlaMem, 2> regions_;
  VerU32 currentTable_;
};

static_assert(sizeof(Conquer::Entry) == 12 && sizeof(Conquer::Header) == 56 &&
              offsetof(Conquer::Header, currentTable) == 32 &&
              offsetof(Conquer::Header, currentPos) + sizeof(U32) == Conquer::entriesOffset);

}  // namespace Merla
