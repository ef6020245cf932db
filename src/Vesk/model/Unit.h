// A unit: the types of one namespace that are registered together when their library loads.
#pragma once

#include <span>

#include "Vesk/runtime/TypeOf.h"

namespace Vesk {

struct UnitType {
  char const* fullName;
  /// Yields a DeclaredType.
  VeskType* (*descriptor)();
};

template <class... T>
inline constexpr UnitType unitTypes[] = {{typeNameOf<T>, &typeOf<T>}...};

/// Define one as `constinit`, since a descriptor may be asked for at any point of the loading.
/// It takes no lock: only the loading thread ever finds work to do here.
class Unit {
 public:
  /// The types are bound in the order given and declared in that order too, except that a type
  /// nested in another is declared within that one. They are created in the order of their names.
  constexpr Unit(char const* nameSpace, std::span<UnitType const> types)
      : nameSpace_(nameSpace), types_(types) {}

  /// The registration routine: creates every descriptor, then declares it. It does nothing while
  /// the registry is inactive, nor once it has started, so the `_fwkType()` that it calls may call
  /// it back. A run that an exception ended is not repeated.
  void declare();

  /// The load-time initialiser: binds every type's full name to its descriptor.
  void load();

 private:
  char const* nameSpace_;
  std::span<UnitType const> types_;
  bool declared_ = false;
};

}  // namespace Vesk
