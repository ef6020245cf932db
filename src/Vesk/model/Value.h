// The value pattern: a small record that is copied, compared, hashed, encoded, printed and parsed.
//
//   class PoolRange : public Vesk::ValueOf<PoolRange> {
//     VESK_VALUE(Ip::Nat, PoolRange)
//     VESK_VALUE_PARAMETER(2, startIp, Keplo::IpAddr)
//     VESK_VALUE_PARAMETER(3, endIp, Keplo::IpAddr)
//     VESK_VALUE_HASH(4, startIp_, endIp_)
//   };
//
// The order of the ids is the order of the constructor's parameters, of comparison, of the wire
// form and of the text form. Every field starts at its zero. VESK_DEFINE_VALUE of ValueImpl.h
// instantiates the text form, the adapter and the descriptor. A value differs from the pattern by
// its `valueOptions`, by an operator< of its own, or by a checkBounds() that refuses a value made
// from a text or an argument list. A field differs by its options: an enumeration's field with
// Vesk::Option::acceptsUnknown keeps and counts a received number that is no literal, as an
// entity's attribute with that option does, so that the value passes on wherever it travels.
//
// A collection field travels as its members, closed by the default key. A member that has the
// default key (a filter address of 0.0.0.0/0) cannot travel: the writer leaves it out.
#pragma once

#include <compare>

#include "Vesk/FieldHash.h"
#include "Vesk/model/Enumeration.h"
#include "Vesk/model/Parameters.h"
#include "Vesk/model/ValueCollection.h"

namespace Vesk {

/// The ways in which one value type differs from the others.
struct ValueOptions {
  /// Has <, <=, > and >= besides == and !=.
  bool ordered = true;
  bool hasWireForm = true;
  /// Its text form is that of its only field, with no type name and no braces.
  bool bareText = false;
  /// Stands for the number in its field `value`: reflection adds two, and compares none.
  bool isNumber = false;
};

template <class T>
class ValueOf {
 public:
  using GenericIf_ = ValueAdapter<T>;
  using _Type = ValueType<T>;

  static constexpr AttributeId firstAttributeId = 2;
  static constexpr ValueOptions valueOptions{};

  VeskType* fwkType() const { return T::_fwkType(); }
  /// Whether this is the default value.
  bool operator!() const { return static_cast<T const&>(*this) == T(); }
};

template <class T>
concept ModelValue = std::is_class_v<T> && std::is_same_v<typename T::_Type, ValueType<T>>;

template <class T>
concept OrderedValue = ModelValue<T> && T::valueOptions.ordered;

template <class T>
concept WiredValue = ModelValue<T> && T::valueOptions.hasWireForm;

template <class A>
constexpr bool isField =
    !isKind<A, AttributeKind::constant, AttributeKind::computed, AttributeKind::function>;

/// anyAttribute(), for the attributes that are stored.
template <class T, class Visit>
constexpr bool anyField(Visit&& visit) {
  return anyAttribute<T>([&]<class A>(A) {
    if constexpr (isField<A>) return visit(A{});
    return false;
  });
}

template <class T, class Visit>
constexpr void forEachField(Visit&& visit) {
  forEachAttribute<T>([&]<class A>(A) {
    if constexpr (isField<A>) visit(A{});
  });
}

/// A flag is kept as a byte, since a record that comes from shared memory may hold any there.
template <class V>
using Storage = std::conditional_t<std::is_same_v<V, bool>, U8, V>;

/// One argument for each of T's parameters; a T itself is for the copy constructor.
template <class T, class First, class... Rest>
concept ConstructsValue =
    !std::is_same_v<std::remove_cvref_t<First>, T> && ArgumentsOf<T, First, Rest...>;

template <class T, class... A, class... Args>
void storeParameters(T& value, AttributeList<A...>, Args&&... arguments) {
  (A::store(value, std::forward<Args>(arguments)), ...);
}

// Comparison.

/// Field by field and member by member: the first that differ decide.
template <class T>
std::strong_ordering compareParts(T const& a, T const& b) {
  auto order = std::strong_ordering::equal;
  if constexpr (ModelValue<T>) {
    anyField<T>([&]<class A>(A) { return (order = compareParts(A::get(a), A::get(b))) != 0; });
  } else if constexpr (std::is_base_of_v<BaseCollection, T>) {
    for (auto x = a.begin(), y = b.begin(); x && y && order == 0; ++x, ++y) {
      order = compareParts(x.key(), y.key());
      if (order == 0) order = compareParts(x.value(), y.value());
    }
    if (order == 0) order = a.size() <=> b.size();
  } else {
    order = a <=> b;
  }
  return order;
}

template <ModelValue T>
bool operator==(T const& a, T const& b) {
  return !anyField<T>([&]<class A>(A) { return !(A::get(a) == A::get(b)); });
}

template <OrderedValue T>
bool operator<(T const& a, T const& b) {
  return compareParts(a, b) < 0;
}

template <OrderedValue T>
bool operator>(T const& a, T const& b) {
  return b < a;
}

template <OrderedValue T>
bool operator<=(T const& a, T const& b) {
  return !(b < a);
}

template <OrderedValue T>
bool operator>=(T const& a, T const& b) {
  return !(a < b);
}

// The wire form: the fields, with nothing before, between or after them.

template <WiredValue T>
struct Wire<T> {
  static void write(NboAttrLog::Out& out, T const& value) {
    forEachField<T>([&]<class A>(A) {
      if constexpr (isCollection<A>) {
        writeMembers(out, A::get(value));
      } else {
        writeValue(out, A::get(value));
      }
    });
  }

  static T read(NboAttrLog::In& in) { return T(&in, StreamBogon{}); }

  /// Counts on `tally` the numbers that a field with Option::acceptsUnknown keeps.
  static void readFields(NboAttrLog::In& in, T& value, NboAttrLog::Demuxer* tally) {
    forEachField<T>([&]<class A>(A) {
      if constexpr (isCollection<A>) {
        readMembers<A>(in, value, tally);
      } else {
        A::store(value, readFor<A, typename A::Value>(in, tally));
      }
    });
  }
};

// The text form: Value('Ip::Nat::PoolRange', ** {'startIp': '10.0.0.1', 'endIp': '10.0.0.9'})

template <class T>
struct ValueText {
  /// A collection is "None", whatever it holds, and so a value that has one does not read back.
  static String8 write(T const& value);
  /// Fields may come in any order; one that is left out keeps its default.
  static T read(TextPosition& position, TextPosition const& end);
};

template <ModelValue T>
struct Text<T> : ValueText<T> {};

template <ModelValue T>
std::ostream& operator<<(std::ostream& stream, T const& value) {
  return stream << Text<T>::write(value);
}

}  // namespace Vesk

/// Once in each namespace of values or enumerations: makes their free functions its own.
#define VESK_USING_VALUE_FUNCTIONS                                                      \
  using Vesk::sequenceToValue, Vesk::stringValue, Vesk::valueToStrep, Vesk::operator<<, \
      Vesk::NboAttrLog::operator<<;

/// Opens the value T of the namespace `Scope`. Its constructors are templates so that only those
/// that a host calls are compiled there.
#define VESK_VALUE(Scope, T)                                                             \
 public:                                                                                 \
  static constexpr char const* veskTypeName = #Scope "::" #T;                            \
  static constexpr char const* veskShortName = #T;                                       \
  static Vesk::VeskType* _fwkType();                                                     \
  T() = default;                                                                         \
  template <class First, class... Rest, Vesk::ConstructsValue<First, Rest...> Self = T>  \
  explicit(sizeof...(Rest) == 0) T(First&& first, Rest&&... rest) {                      \
    Vesk::storeParameters(*this, Vesk::parametersOf<Self>(), std::forward<First>(first), \
                          std::forward<Rest>(rest)...);                                  \
  }                                                                                      \
  template <Vesk::WiredValue Self = T>                                                   \
  T(Vesk::NboAttrLog::In* in, Vesk::StreamBogon) {                                       \
    Vesk::Wire<Self>::readFields(*in, *this, in->demuxer());                             \
  }                                                                                      \
  template <class Self = T>                                                              \
  T(Vesk::TextPosition& position, Vesk::TextPosition const& end)                         \
      : T(Vesk::Text<Self>::read(position, end)) {}

/// The members that the description of every attribute has.
#define VESK_VALUE_DESCRIBE(id_, attr, kind_, options_, V)                \
  static constexpr Vesk::AttributeId id = id_;                            \
  static constexpr char const* name = #attr;                              \
  static constexpr Vesk::AttributeKind kind = Vesk::AttributeKind::kind_; \
  static constexpr Vesk::Option options = options_;                       \
  using Value = V;                                                        \
  static decltype(auto) get(auto const& owner) { return owner.attr(); }

/// An attribute without storage, which the member function `attr()` yields.
#define VESK_VALUE_ATTRIBUTE(id, attr, kind, options, V) \
  struct attr##Attribute {                               \
    VESK_VALUE_DESCRIBE(id, attr, kind, options, V)      \
  };                                                     \
  static attr##Attribute attribute(Vesk::Id<id>);

#define VESK_VALUE_STORED(id, attr, kind, V, options)                                 \
 private:                                                                             \
  Vesk::Storage<V> attr##_{};                                                         \
                                                                                      \
 public:                                                                              \
  struct attr##Attribute {                                                            \
    VESK_VALUE_DESCRIBE(id, attr, kind, options, V)                                   \
    static void store(auto& owner, Value value) { owner.attr##_ = std::move(value); } \
    static void set(auto& owner, Value const& value) { owner.attr##Is(value); }       \
  };                                                                                  \
  static attr##Attribute attribute(Vesk::Id<id>);                                     \
  Vesk::Result<V> attr() const { return attr##_; }

#define VESK_VALUE_SETTABLE(id, attr, kind, V, options) \
  VESK_VALUE_STORED(id, attr, kind, V, options)         \
  void attr##Is(Vesk::Argument<V> value) { attr##_ = value; }

// A stored field may end with options, as Vesk::Option::acceptsUnknown does for an enumeration.

/// A field that is given to the constructor.
#define VESK_VALUE_PARAMETER(id, attr, V, ...) \
  VESK_VALUE_STORED(id, attr, fixedParameter, V, VESK_OPTIONS(__VA_ARGS__))
/// A field that is given to the constructor and has a setter.
#define VESK_VALUE_SETTABLE_PARAMETER(id, attr, V, ...) \
  VESK_VALUE_SETTABLE(id, attr, settableParameter, V, VESK_OPTIONS(__VA_ARGS__))
/// A field that has a setter.
#define VESK_VALUE_FIELD(id, attr, V, ...) \
  VESK_VALUE_SETTABLE(id, attr, plain, V, VESK_OPTIONS(__VA_ARGS__))

/// Bytes after the field `attr` that are always zero, in a value whose layout is a format.
#define VESK_VALUE_PADDING(attr, bytes)              \
 private:                                            \
  [[maybe_unused]] Vesk::U8 attr##Padding_[bytes]{}; \
                                                     \
 public:

#define VESK_VALUE_CONSTANT(id, attr, V, value)                   \
  VESK_VALUE_ATTRIBUTE(id, attr, constant, Vesk::Option::none, V) \
  static constexpr V attr() { return value; }

/// hash(), over these fields in this order.
#define VESK_VALUE_HASH(id, ...)                                          \
  VESK_VALUE_ATTRIBUTE(id, hash, computed, Vesk::Option::none, Vesk::U32) \
  Vesk::U32 hash() const { return Vesk::hashFields(__VA_ARGS__); }

#define VESK_VALUE_COLLECTION(id, attr, Attr, kind, Policy, K, V, keyName_)            \
  using Attr##Map = Vesk::Policy::Map<Vesk##Attr, K, V>;                               \
  struct attr##Attribute {                                                             \
    VESK_VALUE_DESCRIBE(id, attr, kind, Vesk::optionsOf<Vesk::Policy>, V)              \
    using Key = K;                                                                     \
    static constexpr char const* keyName = keyName_;                                   \
    static void put(auto& owner, auto const&... member) { owner.attr##Is(member...); } \
    static Value del(auto& owner, Key const& key) { return owner.attr##Del(key); }     \
  };                                                                                   \
  static attr##Attribute attribute(Vesk::Id<id>);                                      \
  Attr##Map const& attr() const { return attr##_; }                                    \
  V attr(Vesk::Argument<K> key) const { return Vesk::valueOrDefault(attr##_[key]); }   \
  bool attr##Has(Vesk::Argument<K> key) const { return attr##_[key] != nullptr; }      \
  Vesk::U32 attr##Count() const { return attr##_.size(); }                             \
  Attr##Map::IteratorConst attr##Iterator() const { return attr##_.begin(); }          \
  V attr##Del(Vesk::Argument<K> key) {                                                 \
    return Vesk::valueOrDefault(attr##_._memberDel(key).ptr());                        \
  }                                                                                    \
  void attr##DelAll() { attr##_.clear(); }                                             \
                                                                                       \
 private:                                                                              \
  Attr##Map attr##_;                                                                   \
                                                                                       \
 public:

/// A field that maps K to V, `Hashed` or `Ordered`. newAttr() is for a key that is absent.
#define VESK_VALUE_MAP(id, attr, Attr, Policy, K, V)                                \
  using Vesk##Attr = Vesk::MapMember<Vesk::Policy::Link, K, V>;                     \
  VESK_VALUE_COLLECTION(id, attr, Attr, map, Policy, K, V, nullptr)                 \
  Vesk::Ptr<Vesk##Attr> new##Attr(Vesk::Argument<K> key, Vesk::Argument<V> value) { \
    return Vesk::addMember(attr##_, key, value);                                    \
  }                                                                                 \
  void attr##Is(Vesk::Argument<K> key, Vesk::Argument<V> value) {                   \
    Vesk::putMember(attr##_, key, value);                                           \
  }

/// A field that holds values of V, each under its own field `key`, a K.
#define VESK_VALUE_KEYED(id, attr, Attr, Policy, V, key, K)                  \
  using Vesk##Attr = Vesk::KeyedMember<Vesk::Policy::Link, V, &V::key>;      \
  VESK_VALUE_COLLECTION(id, attr, Attr, keyedCollection, Policy, K, V, #key) \
  Vesk::Ptr<Vesk##Attr> new##Attr(V const& value) {                          \
    return Vesk::addMember(attr##_, value.key(), value);                     \
  }                                                                          \
  void attr##Is(V const& value) { Vesk::putMember(attr##_, value.key(), value); }
