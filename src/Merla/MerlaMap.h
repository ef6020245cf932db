// A hash table that one process writes into shared memory and any number read without a lock.
#pragma once

#include <iterator>
#include <string>

#include "Merla/RawMerlaMap.h"

namespace Merla {

/// The table with its types. It starts as an empty private table; init() opens it.
///
/// Damage to the files is a CorruptionDetectedException for the writer. For the others the table
/// reads as empty until it is mounted again.
template <class Key, Storable<Key> Value, std::derived_from<RawMerlaMap> Raw = RawMerlaMap>
class MerlaMap : public Raw {
 public:
  /// Holds a copy of its entry, so it survives any change to the table. It meets every entry that
  /// is there throughout, once.
  class Iterator {
   public:
    /// At the end.
    Iterator() = default;
    /// At the first entry.
    explicit Iterator(MerlaMap const* map) : map_(map) {
      valid_ = map->rawFirst(toRaw<RawValue>(current_), hint_);
    }
    /// At the key's entry, or at the end if there is none.
    Iterator(MerlaMap const* map, Key const& key) : map_(map) {
      current_ = map->safeLookup(key, valid_);
    }

    explicit operator bool() const { return valid_; }
    bool operator==(std::default_sentinel_t) const { return !valid_; }
    Value const& operator*() const { return current_; }
    Value const* operator->() const { return &current_; }
    Key key() const { return current_.fwkKey(); }

    Iterator& operator++() {
      advance();
      return *this;
    }
    void advance() {
      Key const previous = key();
      valid_ = valid_ && map_->rawNext(toRaw<RawKey>(previous), toRaw<RawValue>(current_), hint_);
    }

   private:
    MerlaMap const* map_ = nullptr;
    IterHint hint_;
    Value current_{};
    bool valid_ = false;
  };

  /// `valueType` is recorded in the files, and only a table of that type can be mounted. `path` is
  /// for the name of the debug handler. Only a shadow needs the notifier.
  MerlaMap(std::string_view valueType, std::string name, std::string path,
           Notifier* notifier = nullptr)
      : MerlaMap(valueType) {
    this->bind(std::move(name), std::move(path), notifier);
    this->createDefaultLocalWriter();
  }

  // Keys are taken by value: one may lie in an earlier result, which the next operation overwrites.

  /// The default value for an absent key.
  Value safeLookup(Key key, bool& found) const {
    return fromRaw<Value>(this->rawLookup(toRaw<RawKey>(key), found));
  }
  /// Null for an absent key; otherwise valid until the table is next used.
  Value const* operator[](Key key) const {
    bool found = false;
    RawValue const& value = this->rawLookup(toRaw<RawKey>(key), found);
    return found ? &fromRaw<Value>(value) : nullptr;
  }
  /// Reads shared memory, which may be ahead of a shadow's copy.
  Value directLookup(Key key, bool& found) const {
    return fromRaw<Value>(this->rawDirectLookup(toRaw<RawKey>(key), found));
  }
  Iterator begin() const { return Iterator(this); }
  std::default_sentinel_t end() const { return {}; }

  /// Returns the value as stored, valid until the next change.
  Value const* safeWrite(Value const& value, bool overwrite) {
    return &fromRaw<Value>(*this->rawWrite(toRaw<RawValue>(value), overwrite));
  }
  /// Returns whether the key was there; its value is then removedValue().
  bool safeRemove(Key key) {
    return this->rawRemove(toRaw<RawKey>(key), toRaw<RawValue>(removedValue_));
  }
  Value const& removedValue() const { return removedValue_; }
  /// A default value holding the key, to fill in place and then publish with directCommit().
  /// The key must stay as it is. Any other change before the commit abandons the value.
  Value& directWrite(Key key) { return fromRaw<Value>(this->rawDirectWrite(toRaw<RawKey>(key))); }

 protected:
  explicit MerlaMap(std::string_view valueType) : Raw(Ops::of<Key, Value>(valueType)) {}

 private:
  Value removedValue_{};
};

}  // namespace Merla
