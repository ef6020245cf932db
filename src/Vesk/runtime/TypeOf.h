// From a C++ type to its names and its descriptor.
#pragma once

#include <type_traits>

#include "Vesk/String.h"

namespace Vesk {

/// The name under which a builtin type is registered; null for every other type.
template <class T>
inline constexpr char const* builtinName = nullptr;
// clang-format off
template <> inline constexpr char const* builtinName<bool> = "bool";
template <> inline constexpr char const* builtinName<U8> = "U8";
template <> inline constexpr char const* builtinName<U16> = "U16";
template <> inline constexpr char const* builtinName<U32> = "U32";
template <> inline constexpr char const* builtinName<U64> = "U64";
template <> inline constexpr char const* builtinName<S32> = "S32";
template <> inline constexpr char const* builtinName<Seconds> = "Vesk::Seconds";
template <> inline constexpr char const* builtinName<String8> = "Vesk::String";
template <> inline constexpr char const* builtinName<Name> = "Vesk::Name";
/// The result type of a function that has no result.
template <> inline constexpr char const* builtinName<void*> = "void*";
// clang-format on

template <class T>
concept BuiltinType = (builtinName<T> != nullptr);

/// What a class says of itself, said for a type that cannot.
template <class T>
struct Builtin {
  static_assert(BuiltinType<T>);
  static constexpr char const* veskTypeName = builtinName<T>;
  static constexpr char const* veskShortName = builtinName<T>;
  static VeskType* _fwkType();
};

template <class T>
struct DescriptionOf {
  using Type = T;
};
template <BuiltinType T>
struct DescriptionOf<T> {
  using Type = Builtin<T>;
};
template <class E>
requires std::is_enum_v<E>
struct DescriptionOf<E> {
  using Type = decltype(veskEnumeration(E{}));
};
template <>
struct DescriptionOf<PtrInterface> {
  struct Type {
    static constexpr char const* veskTypeName = "Vesk::PtrInterface";
    static constexpr char const* veskShortName = "PtrInterface";
    static VeskType* _fwkType() { return PtrInterface::_fwkType(); }
  };
};
/// A reference to an entity is of the entity's type.
template <class T>
struct DescriptionOf<Ptr<T>> : DescriptionOf<std::remove_const_t<T>> {};

/// The class that has T's `veskTypeName`, `veskShortName` and `_fwkType()`.
template <class T>
using Description = typename DescriptionOf<std::remove_const_t<T>>::Type;

/// Never null, and the same on every call.
template <class T>
VeskType* typeOf() {
  return Description<T>::_fwkType();
}

template <class T>
inline constexpr char const* typeNameOf = Description<T>::veskTypeName;

template <class T>
inline constexpr char const* shortNameOf = Description<T>::veskShortName;

}  // namespace Vesk
