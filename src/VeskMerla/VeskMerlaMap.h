// A shared-memory table as a part of an entity: named for the entity's place in the tree, and
// telling the entity what a shadow learns.
#pragma once

#include <optional>

#include "Merla/MerlaMap.h"
#include "Vesk/runtime/Entity.h"

namespace VeskMerla {

/// A model value as the table stores it: the same bytes, keyed by their first field.
template <class Value, class Key, auto keyOf>
struct VeskMerlaMapValueWrapper : Value {
  VeskMerlaMapValueWrapper() = default;
  VeskMerlaMapValueWrapper(Value const& value) : Value(value) {}

  Key const& fwkKey() const { return (this->*keyOf)(); }
  Value const& fwkValue() const { return *this; }

  bool operator==(VeskMerlaMapValueWrapper const& other) const {
    return fwkValue() == other.fwkValue();
  }
  friend std::ostream& operator<<(std::ostream& out, VeskMerlaMapValueWrapper const& wrapper) {
    return out << wrapper.fwkValue();
  }
};

template <class Owner, class Key>
class VeskNotifier final : public ::Merla::Notifier {
 public:
  using Callback = void (Owner::*)(Key const&);

  VeskNotifier(Owner* owner, Callback callback) : owner_(owner), callback_(callback) {}

  void notify(::Merla::RawKey const& key) override {
    // A copy, since an observer may use the table before the next one is called.
    (owner_->*callback_)(Key(::Merla::fromRaw<Key>(key)));
  }
  Vesk::Ptr<Vesk::PtrInterface const> owner() const override { return owner_; }

 private:
  Owner* owner_;
  Callback callback_;
};

/// The part of the binding that needs no types.
class RawVeskMerlaMap : public ::Merla::RawMerlaMap {
 public:
  ~RawVeskMerlaMap() override;

  /// Call it whenever the owner gains or loses its parent. Either closes the table and discards
  /// its private entries; a second parent is an Oskel::InvalidInitializeException.
  void handleParent();

  bool validateFiles() override;
  std::string classType() const override;

 protected:
  using RawMerlaMap::RawMerlaMap;
  void bindTo(std::string const& attrName, Vesk::Entity const& owner, ::Merla::Notifier& notifier);

 private:
  Vesk::Entity const* owner_ = nullptr;
  bool parentSeen_ = false;
};

template <class Owner, class Value, class Key>
class VeskMerlaMap : public ::Merla::MerlaMap<Key, Value, RawVeskMerlaMap> {
 public:
  VeskMerlaMap() : VeskMerlaMap::MerlaMap(Value::veskTypeName) {}

  /// Call it once, before anything else. The table is then private until init().
  void entity(Vesk::String8 attrName, Owner* owner,
              typename VeskNotifier<Owner, Key>::Callback callback) {
    this->bindTo(attrName.stdString(), *owner, notifier_.emplace(owner, callback));
  }

 private:
  std::optional<VeskNotifier<Owner, Key>> notifier_;
};

}  // namespace VeskMerla
