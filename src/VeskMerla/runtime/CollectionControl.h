// The value of a table's control attribute.
#pragma once

#include "Merla/runtime/ControlBase.h"
#include "Vesk/Ptr.h"

namespace VeskMerla {

/// Leads to a table's control operations, and keeps the table's owner alive.
///
/// Its reflection adapter has each operation whose arguments and result are builtins as a function
/// of the same name; a mode is given as its number. A read-only one refuses those that change the
/// table.
class CollectionControl {
 public:
  static constexpr char const* veskTypeName = "VeskMerla::CollectionControl";
  static constexpr char const* veskShortName = "CollectionControl";
  static Vesk::VeskType* _fwkType();

  CollectionControl(::Merla::ControlBase& table, Vesk::Ptr<Vesk::PtrInterface const> owner)
      : table_(&table), owner_(std::move(owner)) {}

  ::Merla::ControlBase* operator->() const { return table_; }
  ::Merla::ControlBase& operator*() const { return *table_; }

 private:
  ::Merla::ControlBase* table_;
  Vesk::Ptr<Vesk::PtrInterface const> owner_;
};

}  // namespace VeskMerla
