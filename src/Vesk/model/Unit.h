// A unit: the types of one namespace that are registered together when their library loads.
#pragma once

#include <span>

#include "Vesk/runtime/Entity.h"
#include "Vesk/runtime/TypeOf.h"

namespace Vesk {

struct UnitType {
  char const* fullName;
  /// Yields a DeclaredType.
  VeskType* (*descriptor)();
  /// For an entity type of a unit that exports its pointer accessors: forcePointerAccess<T>.
  void (*forcePointerAccess)() = nullptr;
  /// For an entity type of the unit's own: the type that it derives from.
  UnitType const* base = nullptr;
};

template <class T, bool exportsPointerAccess>
constexpr auto pointerAccessOf() -> void (*)() {
  if constexpr (exportsPointerAccess) {
    return &forcePointerAccess<T>;
  } else {
    return nullptr;
  }
}

/// T as a unit lists it, or as it lists the base of one of its types when `isBase`.
template <class T, bool exportsPointerAccess, bool isBase = false>
inline constexpr UnitType unitTypeOf = {typeNameOf<T>, &typeOf<T>};

template <class T, bool exportsPointerAccess, bool isBase>
constexpr UnitType const* unitBaseOf() {
  if constexpr (requires { typename T::VeskBase; } && !isBase) {
    return &unitTypeOf<typename T::VeskBase, exportsPointerAccess, true>;
  } else {
    return nullptr;
  }
}

template <class T, bool exportsPointerAccess, bool isBase>
requires std::is_base_of_v<Entity, T>
inline constexpr UnitType unitTypeOf<T, exportsPointerAccess, isBase> = {
    typeNameOf<T>, &typeOf<T>, pointerAccessOf<T, exportsPointerAccess>(),
    unitBaseOf<T, exportsPointerAccess, isBase>()};

template <class... T>
inline constexpr UnitType unitTypes[] = {unitTypeOf<T, false>...};

/// As unitTypes, for a unit whose library exports `Ptr<T>::operator*() const` and
/// `Ptr<T>::operator->() const` for each of its entity types and their bases: the registration
/// routine makes them with forcePointerAccess().
template <class... T>
inline constexpr UnitType unitTypesExportingPointerAccess[] = {unitTypeOf<T, true>...};

/// Define one as `constinit`, since a descriptor may be asked for at any point of the loading.
/// It takes no lock: only the loading thread ever finds work to do here.
class Unit {
 public:
  /// The types are bound in the order given and declared in that order too, except that a type
  /// nested in another is declared within that one. They and their bases are created in the order
  /// of their names.
  constexpr Unit(char const* nameSpace, std::span<UnitType const> types)
      : nameSpace_(nameSpace), types_(types) {}

  /// The registration routine: creates every descriptor, those of the bases of its entity types
  /// too, then declares its own types. It does nothing while the registry is inactive, nor once it
  /// has started, so the `_fwkType()` that it calls may call it back. A run that an exception
  /// ended is not repeated.
  void declare();

  /// The load-time initialiser: binds every type's full name to its descriptor.
  void load();

 private:
  char const* nameSpace_;
  std::span<UnitType const> types_;
  bool declared_ = false;
};

}  // namespace Vesk
