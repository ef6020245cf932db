// The "slots" file: a header, the look-aside slot, then the slots.
#pragma once

#include <array>
#include <string>

#include "Merla/FileStamp.h"
#include "Merla/MerlaMem.h"
#include "Merla/Slot.h"

namespace Merla {

/// What the writer's and the readers' views of the file share.
class SlotTable : public Oskel::Debuggable {
 public:
  struct Header {
    using Name = std::array<char, 64>;

    /// Formats the header, the look-aside slot and the slots that follow, in place.
    Header(DebugHandler& handler, Ops const& ops, U32 slotCount, U32 maxSlots, U32 fenix,
           std::string const& classType);

    bool validate(DebugHandler& handler, Ops const& ops, U64 size, U32 fenix,
                  std::string& error) const;
    /// Whether this is the sound header of a table of another value type.
    bool isForeign(Ops const& ops) const;
    void trace(DebugHandler& handler) const;
    U32 checksum() const;

    FileStamp stamp;
    Name valueType;
    Name classType;
    U32 valueSize;
    U32 slotSize;
    U32 maxSlots;
    /// The checksum of the five fields above.
    U32 hash;
    Mem::SharedU32 occupiedSlots;
    /// The head of the free list.
    Mem::SharedU32 freeSlots;
    Mem::VersionedRef numSlots;
  };

  /// The largest power of two of slots whose file fits in one page, and at least 1.
  static U32 slotsInOnePage(Ops const& ops);

  virtual ~SlotTable() = default;
  virtual bool detach();
  virtual U32 capacity() const = 0;

  /// Null while detached.
  Header* header() const { return region_.as<Header>(); }
  Slot& lookaside() const { return *reinterpret_cast<Slot*>(header() + 1); }
  MerlaMem const& region() const { return region_; }
  /// How many slots the file has room for: the most that the table has ever had.
  U64 slotsInFile() const;

 protected:
  /// The mapped slots, without a check of the index.
  struct SlotArray {
    Slot& at(U32 index) const {
      return *reinterpret_cast<Slot*>(first + std::size_t{index} * slotSize);
    }

    std::byte* first = nullptr;
    U32 slotSize = 0;
    U32 count = 0;
  };

  SlotTable(DebugHandler& handler, RootPath const& root, Ops const& ops, bool localMem);

  static U64 fileSizeFor(Ops const& ops, U32 slotCount) {
    return sizeof(Header) + (U64{slotCount} + 1) * Slot::sizeFor(ops);
  }
  static void formatSlot(Ops const& ops, Slot& slot);
  SlotArray mappedSlots(U32 count) const {
    return {region_.base() + fileSizeFor(ops_, 0), Slot::sizeFor(ops_), count};
  }

  RootPath const& root_;
  Ops const& ops_;
  MerlaMem region_;
};

static_assert(sizeof(SlotTable::Header) == 176 && offsetof(SlotTable::Header, classType) == 80 &&
              offsetof(SlotTable::Header, hash) == 156 &&
              offsetof(SlotTable::Header, numSlots) == 168);

}  // namespace Merla
