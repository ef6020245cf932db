// All that the table engine knows of a key and a value.
//
// The engine is compiled once, for any types: it moves values as bytes and asks a table of
// functions for the rest. MerlaMap puts the types back on.
#pragma once

#include <concepts>
#include <cstring>
#include <iosfwd>
#include <string_view>
#include <type_traits>

#include "Merla/runtime/Types.h"

namespace Merla {

/// A key and a value of the table's types. Never defined.
struct RawKey;
struct RawValue;

/// A value starts with its key.
inline RawKey const& keyOf(RawValue const& value) { return reinterpret_cast<RawKey const&>(value); }

template <class Raw, class T>
auto& toRaw(T& object) {
  return *static_cast<std::conditional_t<std::is_const_v<T>, Raw const, Raw>*>(
      static_cast<std::conditional_t<std::is_const_v<T>, void const, void>*>(&object));
}
template <class T, class Raw>
auto& fromRaw(Raw& raw) {
  return toRaw<T>(raw);
}

/// Plain bytes that mean the same in every process, and can be compared.
template <class T>
concept PlainBytes = std::is_trivially_copyable_v<T> && requires(T a, T b) {
  { a == b } -> std::same_as<bool>;
};

/// Its hash() must be the same in every process.
template <class Key>
concept StorableKey = PlainBytes<Key> && requires(Key a, Key b) {
  { a < b } -> std::same_as<bool>;
  { a.hash() } -> std::same_as<U32>;
};

template <class T>
concept AlignsInSlot = (alignof(T) <= alignof(void*));

/// A value starts with its key, which fwkKey() gives.
template <class V, class Key>
concept Storable = StorableKey<Key> && PlainBytes<V> && AlignsInSlot<V> && requires(V value) {
  { value.fwkKey() } -> std::convertible_to<Key>;
};

struct Ops {
  /// Prints a key or a value, and costs nothing until it does.
  struct Text {
    void (*print)(std::ostream&, void const*);
    void const* object;

    friend std::ostream& operator<<(std::ostream& out, Text text) {
      text.print(out, text.object);
      return out;
    }
  };

  template <class Key, Storable<Key> Value>
  static Ops of(std::string_view valueType) {
    static Value const empty{};
    return {
        .keySize = sizeof(Key),
        .valueSize = sizeof(Value),
        .valueType = valueType,
        .emptyValue = &toRaw<RawValue>(empty),
        .hash = [](RawKey const& key) { return fromRaw<Key>(key).hash(); },
        .compare = compareAs<Key>,
        .equal = equalAs<Value>,
        .copy = [](RawValue& to, RawValue const& from) { std::memcpy(&to, &from, sizeof(Value)); },
        .printKey = print<Key>,
        .printValue = print<Value>,
    };
  }

  Text text(RawKey const& key) const { return {printKey, &key}; }
  Text text(RawValue const& value) const { return {printValue, &value}; }

  U32 keySize;
  U32 valueSize;
  /// The value's full type name, which must outlive the table.
  std::string_view valueType;
  /// The default value, with the default key: what an absent key reads as.
  RawValue const* emptyValue;

  U32 (*hash)(RawKey const&);
  /// Negative, zero or positive.
  int (*compare)(RawKey const&, RawKey const&);
  bool (*equal)(RawValue const&, RawValue const&);
  void (*copy)(RawValue& to, RawValue const& from);
  void (*printKey)(std::ostream&, void const*);
  void (*printValue)(std::ostream&, void const*);

 private:
  template <class Key>
  static int compareAs(RawKey const& a, RawKey const& b) {
    if (fromRaw<Key>(a) == fromRaw<Key>(b)) return 0;
    return fromRaw<Key>(a) < fromRaw<Key>(b) ? -1 : 1;
  }

  template <class Value>
  static bool equalAs(RawValue const& a, RawValue const& b) {
    return fromRaw<Value>(a) == fromRaw<Value>(b);
  }

  template <class T>
  static void print(std::ostream& out, void const* object) {
    out << *static_cast<T const*>(object);
  }
};

}  // namespace Merla
