// An entity's attribute that is a shared-memory table.
//
//   VESK_TABLE(258, route, Route, Route, prefix, Prefix)
//   VESK_TABLE_CONTROL(259, route)
//
// Unlike any other collection's, its mutators count each call before they act, even one that then
// fails, and never compare: writing the same value again notifies again.
#pragma once

#include "Vesk/model/DeclareEntity.h"
#include "VeskMerla/VeskMerlaMap.h"
#include "VeskMerla/runtime/CollectionControl.h"

namespace VeskMerla {

/// The process-wide counters "<attribute>Is", "<attribute>Del" and "<attribute>Notify".
struct CallCounters {
  explicit CallCounters(std::string const& attribute);

  std::uint64_t& is;
  std::uint64_t& del;
  std::uint64_t& notify;
};

template <class A>
using StoredValueOf = VeskMerlaMapValueWrapper<typename A::Value, typename A::Key, A::keyOf>;

/// The table that the description A describes. Instantiate it explicitly where the entity is
/// defined, so that the engine works with the library's copy of the key's operations.
template <class A>
class Table : public VeskMerlaMap<typename A::Owner, StoredValueOf<A>, typename A::Key> {
 public:
  using Owner = typename A::Owner;
  using Key = typename A::Key;
  using Value = typename A::Value;
  using Iterator = typename Table::MerlaMap::Iterator;

  Table();

  // With operator[] and begin(), what every collection has.
  Vesk::U32 size() const { return this->members(); }
  /// A table keeps none.
  Vesk::U32 changeCount() const { return 0; }

  Value valueOrDefault(Key const& key) const {
    bool found = false;
    return this->safeLookup(key, found);
  }

 private:
  friend Owner;
  template <class, class>
  friend class Vesk::EntityOf;

  void bindTo(Owner& owner) { this->entity(A::name, &owner, A::notifier()); }
  void notify(Owner& owner, Key const& key) { (owner.*A::notifier())(key); }

  void countNotification() { ++counters_.notify; }

  Value const& store(Value const& value) {
    this->safeWrite(value, true);
    return value;
  }

  void put(Owner& owner, Value const& value) {
    ++counters_.is;
    StoredValueOf<A> const stored = value;
    this->safeWrite(stored, true);
    notify(owner, stored.fwkKey());
  }

  void commit(Owner& owner, Value const* value) {
    ++counters_.is;
    Key const key = (Vesk::valid(value).*A::keyOf)();
    this->directCommit();
    notify(owner, key);
  }

  Value del(Owner& owner, Key const key) {
    ++counters_.del;
    if (!this->safeRemove(key)) return {};
    // An observer may remove another key, or let go of the owner.
    Value const removed = this->removedValue();
    notify(owner, key);
    return removed;
  }

  Value del(Owner& owner, Iterator const& at) {
    if (at) return del(owner, at.key());
    ++counters_.del;
    return {};
  }

  void delAll(Owner& owner) {
    Vesk::Ptr<Owner> const keptAlive = &owner;
    for (Iterator at = this->begin(); at; ++at) del(owner, at);
  }

  CallCounters const counters_;
};

template <class A>
Table<A>::Table() : counters_(A::name) {}

}  // namespace VeskMerla

// clang-format off

/// Values of V, each under its first field `key`, a K. attr() is the table itself, to open with
/// init() and to fill in place with directWrite() and attrCommit(). newAttr() does not notify.
#define VESK_TABLE(id, attr, Attr, V, key, K)                                                      \
  VESK_DESCRIBE(id, attr, table, Vesk::Option::none, V,                                            \
      using Owner = VeskSelf;                                                                      \
      using Key = K;                                                                               \
      static constexpr char const* keyName = #key;                                                 \
      static constexpr auto keyOf = &V::key;                                                       \
      static constexpr void (Owner::*notifier())(Key const&) { return &Owner::attr##Notify; }      \
      VESK_DESCRIBE_STORAGE(attr) VESK_DESCRIBE_KEY_CHANGE(attr, Attr)                             \
      static void put(auto& entity, Value const& value) { entity.attr##Is(value); }                \
      static Value del(auto& entity, Key const& at) { return entity.attr##Del(at); })              \
  using Attr##Map = VeskMerla::Table<attr##Attribute>;                                             \
 private:                                                                                          \
  Attr##Map attr##_;                                                                               \
 public:                                                                                           \
  Attr##Map const& attr() const { return attr##_; }                                                \
  Attr##Map& attr() { return attr##_; }                                                            \
  V attr(K const& at) const { return attr##_.valueOrDefault(at); }                                 \
  bool attr##Has(K const& at) const { return attr##_[at] != nullptr; }                             \
  Vesk::U32 attr##Count() const { return attr##_.size(); }                                         \
  Attr##Map::Iterator attr##Iterator() const { return attr##_.begin(); }                           \
  V const& new##Attr(V const& value) { return attr##_.store(value); }                              \
  void attr##Is(V const& value) { attr##_.put(*this, value); }                                     \
  void attr##Commit(V const* value) { attr##_.commit(*this, value); }                              \
  V attr##Del(K const& at) { return attr##_.del(*this, at); }                                      \
  V attr##Del(Attr##Map::Iterator& at) { return attr##_.del(*this, at); }                          \
  V attr##Del(Attr##Map::Iterator const& at) { return attr##_.del(*this, at); }                    \
  void attr##DelAll() { attr##_.delAll(*this); }                                                   \
  void attr##Notify(K const& at) { veskNotify<attr##Attribute>(at); }

/// The function attrControl(), through which reflection reaches the table's control operations.
#define VESK_TABLE_CONTROL(id, attr)                                                               \
  VeskMerla::CollectionControl attr##Control() { return {attr##_, this}; }                         \
  VESK_FUNCTION(id, attr##Control)

// clang-format on
