// A table of plain records with the layout of the advertised connections.
#pragma once

#include <array>
#include <compare>
#include <functional>
#include <map>
#include <ostream>

#include "Merla/MerlaMap.h"
#include "Vesk/Hash.h"

namespace Merla::Test {

struct Key {
  /// Keys from here up all have one hash.
  static constexpr U32 colliding = 0xC0000000;

  U32 hash() const { return Vesk::mixBits(id < colliding ? id : colliding); }
  friend auto operator<=>(Key const&, Key const&) = default;
  friend std::ostream& operator<<(std::ostream& out, Key const& key) {
    return out << 'k' << key.id;
  }

  U32 id = 0;
  std::array<U32, 5> rest{};
};

struct Record {
  /// Every word follows from the id and the stamp, so a torn copy shows.
  static Record of(U32 id, U32 stamp = 0) {
    Record record{.key = {id}};
    for (U32 i = 0; i < record.words.size(); ++i) record.words[i] = stamp + i * id;
    return record;
  }
  U32 stamp() const { return words[0]; }
  bool whole() const { return *this == of(key.id, stamp()); }

  Key const& fwkKey() const { return key; }
  friend bool operator==(Record const&, Record const&) = default;
  friend std::ostream& operator<<(std::ostream& out, Record const& record) {
    return out << record.key << '=' << record.stamp();
  }

  Key key;
  std::array<U32, 12> words{};
};
static_assert(sizeof(Key) == 24 && sizeof(Record) == 72);

/// Stamps by id.
using Contents = std::map<U32, U32>;

class Table : Notifier, public MerlaMap<Key, Record> {
 public:
  explicit Table(std::string name = "t", std::string_view valueType = "Test::Record")
      : MerlaMap(valueType, std::move(name), "record", this) {}
  explicit Table(MerlaType mode, U32 maxSize = 100) : Table() { init(mode, false, maxSize); }
  using MerlaMap::owner;

  void put(U32 id, U32 stamp = 0) { safeWrite(Record::of(id, stamp), true); }
  void putRange(U32 from, U32 to, U32 stamp = 0) {
    for (U32 id = from; id < to; ++id) put(id, stamp);
  }
  void removeRange(U32 from, U32 to) {
    for (U32 id = from; id < to; ++id) safeRemove({id});
  }
  bool has(U32 id) const { return (*this)[{id}] != nullptr; }
  Contents contents() const {
    Contents all;
    for (Record const& record : *this) all[record.key.id] = record.stamp();
    return all;
  }

  /// Called with each key that a shadow tells of.
  std::function<void(U32 id)> onChange;

 private:
  void notify(RawKey const& key) override {
    if (auto const callback = onChange) callback(fromRaw<Key>(key).id);
  }
};

}  // namespace Merla::Test
