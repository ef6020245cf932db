// The enumeration pattern.
//
//   VESK_ENUMERATION(Ip::Nat, NatTarget, source, destination)
//
// declares the type, its conversions NatTargetInstance(), its adapter, its descriptor and
// _fwkType_NatTarget(), which VESK_DEFINE_ENUMERATION of ValueImpl.h defines. Literals are numbered
// from 0, or from the digit given to the first, as in `init = 1`. A variable can hold a number that
// is no literal: it prints as "NatTarget(7)", and every conversion and reader refuses it, but the
// reader of an attribute or a value's field with Option::acceptsUnknown (readFor below).
#pragma once

#include "Vesk/model/Attribute.h"
#include "Vesk/model/ValueAdapter.h"

namespace Vesk {

/// The names and numbers of an enumeration's literals.
class Literals {
 public:
  /// `list` is the literals as they are declared. `scopedName` includes the class around the type.
  consteval Literals(char const* shortName, char const* scopedName, std::string_view list)
      : shortName_(shortName), scopedName_(scopedName), list_(list) {
    std::size_t const equals = list.rfind("= ");
    if (equals != std::string_view::npos) {
      if (equals + std::string_view("= 1").size() != list.find(',')) {
        throwRangeException("only the first literal may be given a number, of one digit");
      }
      first_ = static_cast<U32>(list[list.find(',') - 1] - '0');
    }
    for (char const character : list) count_ += character == ',';
  }

  constexpr U32 first() const { return first_; }
  constexpr bool has(U32 number) const { return number - first_ < count_; }

  /// `number` if it is a literal's; otherwise a range error.
  U32 checked(U32 number) const {
    if (!has(number)) [[unlikely]] {
      throwRangeException(scopedName_);
    }
    return number;
  }
  /// The number of the literal of exactly that name; otherwise a range error.
  U32 number(String8 const& wanted) const;
  String8 name(U32 number) const;

 private:
  char const* shortName_;
  char const* scopedName_;
  std::string_view list_;
  U32 first_ = 0;
  U32 count_ = 1;
};

template <class E>
concept Enumeration = std::is_enum_v<E> && requires(E literal) {
  veskEnumeration(literal);
};

template <Enumeration E>
constexpr bool isLiteral(E value) {
  return Description<E>::literals.has(static_cast<U32>(value));
}

template <Enumeration E>
E literalNumbered(U32 number) {
  return static_cast<E>(Description<E>::literals.checked(number));
}

template <Enumeration E>
E literalNamed(String8 const& name) {
  return static_cast<E>(Description<E>::literals.number(name));
}

template <Enumeration E>
String8 stringValue(E value) {
  return Description<E>::literals.name(static_cast<U32>(value));
}

template <Enumeration E>
std::ostream& operator<<(std::ostream& stream, E const& value) {
  return stream << stringValue(value);
}

template <Enumeration E>
struct Text<E> {
  static String8 write(E value) { return Text<String8>::write(stringValue(value)); }
  static E read(TextPosition& position, TextPosition const& end) {
    return literalNamed<E>(Text<String8>::read(position, end));
  }
};

template <Enumeration E>
struct Wire<E> {
  static void write(NboAttrLog::Out& out, E value) { out.put(static_cast<U32>(value)); }
  static E read(NboAttrLog::In& in) { return literalNumbered<E>(in.nextU32()); }
};

/// Reads a T of the attribute or field A. Where A keeps the numbers that are no literal of its
/// enumeration, which a peer of a later version may send, each is counted on `tally`, if there is
/// one. A value is read field by field with the same tally, so that a number kept in a value
/// counts where the record that carries it counts.
template <class A, class T>
T readFor(NboAttrLog::In& in, NboAttrLog::Demuxer* tally) {
  if constexpr (std::is_enum_v<T> && hasOption<A>(Option::acceptsUnknown)) {
    auto const value = static_cast<T>(in.nextU32());
    if (!isLiteral(value)) NboAttrLog::countUnknownEnum(tally);
    return value;
  } else if constexpr (requires(NboAttrLog::In & input, T & value, NboAttrLog::Demuxer * counter) {
                         Wire<T>::readFields(input, value, counter);
                       }) {
    T value;
    Wire<T>::readFields(in, value, tally);
    return value;
  } else {
    return readValue<T>(in);
  }
}

}  // namespace Vesk

#define VESK_ENUMERATION_IN(Scope, E, scopedName, linkage, finder, ...)                       \
  enum class E : Vesk::S32 { __VA_ARGS__ };                                                   \
  linkage Vesk::VeskType* _fwkType_##E();                                                     \
  struct E##Description {                                                                     \
    static constexpr char const* veskTypeName = #Scope "::" scopedName;                       \
    static constexpr char const* veskShortName = #E;                                          \
    static constexpr Vesk::Literals literals{#E, scopedName, #__VA_ARGS__};                   \
    static Vesk::VeskType* _fwkType() { return _fwkType_##E(); }                              \
  };                                                                                          \
  finder E##Description veskEnumeration(E) { return {}; }                                     \
  linkage inline E E##Instance(Vesk::U32 number) { return Vesk::literalNumbered<E>(number); } \
  linkage inline E E##Instance(Vesk::String8 name) { return Vesk::literalNamed<E>(name); }    \
  using E##_GenericIf_ = Vesk::ValueAdapter<E>;                                               \
  using E##__Type = Vesk::ValueType<E>;

/// An enumeration in the namespace `Scope`.
#define VESK_ENUMERATION(Scope, E, ...) VESK_ENUMERATION_IN(Scope, E, #E, , inline, __VA_ARGS__)

/// An enumeration in the class `Outer` of the namespace `Scope`.
#define VESK_NESTED_ENUMERATION(Scope, Outer, E, ...) \
  VESK_ENUMERATION_IN(Scope, E, #Outer "::" #E, static, friend, __VA_ARGS__)
