/*
 * Formats and checks the slots file: a header, then a look-aside slot, then the numbered slots.
 * The Header constructor writes all three, so it must run at the start of a region with room for
 * them. validate() tests an existing header step by step, each test relying on those before it.
 * The checksum covers what is fixed at creation, while the counts that change later are checked
 * against each other and the file size.
 */
#include "Merla/SlotTable.h"

#include <algorithm>

namespace Merla {
namespace {

using Name = SlotTable::Header::Name;

constexpr FileFormat slotFormat{.magic = "MERLASLT",
                                .version = 6,
                                .checker = "SlotTable::Header::validate()",
                                .fenixChecker = "SlotTable::validate()"};

Name toName(DebugHandler& handler, char const* label, std::string_view text) {
  Name name{};
  // One byte must remain for the terminator, so an array of 64 would take at most 63 characters.
  // The rest of the name stays zero, which matters because checksum() hashes the whole array.
  if (text.size() >= name.size()) {
    std::string error;
    failCheck(handler, 0, error, "SlotTable::Header() ", label, text, " exceeds ", name.size(),
              " characters");
    throw Oskel::InvalidInitializeException(error);
  }
  text.copy(name.data(), text.size());
  return name;
}

/// A damaged name may lack its terminator.
std::string_view textOf(Name const& name) {
  return {name.data(), strnlen(name.data(), name.size())};
}

}  // namespace

SlotTable::Header::Header(DebugHandler& handler, Ops const& ops, U32 slotCount, U32 maxSlots,
                          U32 fenix, std::string const& classType)
    : valueType(toName(handler, "value typename ", ops.valueType)),
      classType(toName(handler, "class typename: ", classType)),
      valueSize(ops.valueSize),
      slotSize(Slot::sizeFor(ops)),
      maxSlots(maxSlots),
      hash(checksum()) {
  stamp.format(slotFormat, fenix);
  occupiedSlots.store(0);
  freeSlots.store(SlotLink::end);
  numSlots.store({.version = 0, .value = slotCount});
  // Index 0 is the look-aside slot here and slot i is at i + 1, so 4 slots mean 5 records to
  // format.
  SlotArray const lookasideAndSlots{reinterpret_cast<std::byte*>(this + 1), slotSize};
  // The look-aside slot comes last: a slot that a killed writer left flagged still leads to it.
  for (U32 i = slotCount + 1; i-- > 0;) formatSlot(ops, lookasideAndSlots.at(i));
}

U32 SlotTable::Header::checksum() const {
  auto const hashOf = [](auto const& field) { return Util::hash(&field, sizeof field); };
  return hashOf(valueType) + hashOf(classType) + hashOf(valueSize) + hashOf(slotSize) +
         hashOf(maxSlots);
}

// The checksum has to hold first, so that a damaged header is not mistaken for one of another
// value type. The class type and the maximum are not compared.
bool SlotTable::Header::isForeign(Ops const& ops) const {
  return checksum() == hash && (textOf(valueType) != ops.valueType || valueSize != ops.valueSize ||
                                slotSize != Slot::sizeFor(ops));
}

bool SlotTable::Header::validate(DebugHandler& handler, Ops const& ops, U64 size, U32 fenix,
                                 std::string& error) const {
  auto const headerSize = static_cast<U32>(fileSizeFor(ops, 0));
  if (!stamp.validate(handler, 0, slotFormat, size, headerSize, fenix, error)) return false;
  char const* const checker = slotFormat.checker;
  // Loaded once, so that the tests below all use the same count.
  VerU32 const count = numSlots.load();
  if (checksum() != hash) {
    return failCheck(handler, 0, error, checker, " checksum fail: ", Hex{checksum()},
                     " != ", Hex{hash});
  }
  if (isForeign(ops)) {
    return failCheck(handler, 0, error, checker, " bad value type: ", textOf(valueType),
                     " valueSize:", valueSize, " slotSize:", slotSize, " wanted:", ops.valueType);
  }
  if (occupiedSlots.load() > count.value) {
    return failCheck(handler, 0, error, checker, " bad occupiedSlots: ", occupiedSlots.load(),
                     " num slots: ", count);
  }
  // With 8 slots, 0 to 7 or the end marker will pass, and 8 fails.
  if (freeSlots.load() != SlotLink::end && freeSlots.load() >= count.value) {
    return failCheck(handler, 0, error, checker, " bad freeSlots: ", freeSlots.load(),
                     " slots: ", count.value);
  }
  // A longer file is accepted, because it is lengthened before the count is raised.
  if (size < fileSizeFor(ops, count.value)) {
    return failCheck(handler, 0, error, checker, " bad shmem size:", size,
                     " wanted:", fileSizeFor(ops, count.value), " for ", count.value, " slots");
  }
  return true;
}

void SlotTable::Header::trace(DebugHandler& handler) const {
  Oskel::trace(handler, 3, "SlotTable::Header() ", stamp, " valueSize:", valueSize,
               " valueType:", textOf(valueType), " classType:", textOf(classType),
               " maxSlots:", maxSlots, " hash:", Hex{hash}, " slotSize: ", slotSize,
               " occupiedSlots:", occupiedSlots.load(), " freeSlots: ", freeSlots.load(),
               " numSlots:", numSlots.load());
}

SlotTable::SlotTable(DebugHandler& handler, RootPath const& root, Ops const& ops, bool localMem)
    : Debuggable(handler),
      root_(root),
      ops_(ops),
      region_(handler, root, FileName::slots, localMem) {}

// Gives the largest power of two whose file fits in a page, or 1 if not even two slots fit. If
// there were room for 50 slots, the result would be 32. SlotCounters relies on the power of two
// when it derives its shift.
U32 SlotTable::slotsInOnePage(Ops const& ops) {
  U32 count = 1;
  while (fileSizeFor(ops, 2 * count) <= Mem::pageSize_) count *= 2;
  return count;
}

U64 SlotTable::slotsInFile() const {
  U64 const headerSize = fileSizeFor(ops_, 0);
  // Taking the larger size first keeps the unsigned subtraction from wrapping when the file is
  // missing or shorter than its header. An incomplete slot at the end is not counted.
  return (std::max(region_.memSize(), headerSize) - headerSize) / Slot::sizeFor(ops_);
}

void SlotTable::formatSlot(Ops const& ops, Slot& slot) {
  // The status is cleared first, and statusIs() orders that before the stores below, so the slot
  // no longer counts as occupied while its contents change.
  slot.statusIs(0);
  slot.link.store({.version = 0, .value = SlotLink::end});
  ops.copy(slot.value(), *ops.emptyValue);
}

bool SlotTable::detach() {
  trace(5, "SlotTable::detach()");
  return region_.detach();
}

}  // namespace Merla
