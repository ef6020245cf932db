// The text forms, adapters and descriptors of values, enumerations and builtins.
//
// Only the source file that defines a type includes this, so that each exists once in a process.
#pragma once

#include "Vesk/model/AttributeReflection.h"
#include "Vesk/model/Declaration.h"
#include "Vesk/model/Value.h"
#include "Vesk/model/ValueSyntax.h"

namespace Vesk {

// The text form of a value.

template <class T>
void checkBoundsOf(T const& value) {
  // A type without checkBounds compiles to an empty body, so read and genericIfListConstructor can
  // call this for every T.
  if constexpr (requires { value.checkBounds(); }) value.checkBounds();
}

// The text is first read into a local of the getter's type and stored only then, so a field whose
// text throws leaves `value` as it was.
template <class A, class T>
void readField(TextPosition& position, TextPosition const& end, T& value) {
  using Field = std::remove_cvref_t<decltype(A::get(value))>;
  // A collection's text is still parsed, for its errors and its effect on `position`, and the
  // result is dropped.
  [[maybe_unused]] Field field = deserializeAttr<Field>(position, end, nullptr, A::name);
  // No text gives a collection any member.
  if constexpr (!isCollection<A>) A::store(value, std::move(field));
}

// With bareText the value is written as its first attribute alone, with no Value(...) around it.
// read must branch on the same option, or it could not take back what this wrote.
template <class T>
String8 ValueText<T>::write(T const& value) {
  if constexpr (T::valueOptions.bareText) {
    return strepOf(AttributeOf<T, T::firstAttributeId>::get(value));
  } else {
    ValueTextWriter writer(T::veskTypeName);
    forEachField<T>([&]<class A>(A) { writer.field(A::name, strepOf(A::get(value))); });
    return writer.finish();
  }
}

// Starts from the default T, so a field that the text omits keeps its default. Fields are matched
// by name and may come in any order; for a plain field given twice, the later text stays.
template <class T>
T ValueText<T>::read(TextPosition& position, TextPosition const& end) {
  T value;
  if constexpr (T::valueOptions.bareText) {
    readField<AttributeOf<T, T::firstAttributeId>>(position, end, value);
  } else {
    ValueTextReader reader(position, end, T::veskTypeName, T::veskShortName);
    // The reader holds a reference to this same `position`: nextField leaves it at the field's
    // text, and readField must use up that text before nextField is called again.
    while (std::optional<String8> const name = reader.nextField()) {
      bool const known = anyField<T>([&]<class A>(A) {
        if (*name != A::name) return false;
        readField<A>(position, end, value);
        return true;
      });
      if (!known) reader.throwNoSuchField(*name);
    }
  }
  // Runs once all fields are in, so the check sees the finished value and not a half-filled one.
  checkBoundsOf(value);
  return value;
}

// The operations of an adapter.

/// The only attribute of a builtin or an enumeration: the value itself.
struct OwnValue {
  static constexpr AttributeId id = 1;
  static constexpr char const* name = "value";
};

// Presents a whole builtin as if it were one declared attribute, so that attributeOp can hand it
// to singleAttributeOp like any plain field.
template <class T>
struct OwnValueAttribute : OwnValue {
  static constexpr AttributeKind kind = AttributeKind::plain;
  using Value = T;
  static T const& get(T const& owner) { return owner; }
  static void set(T& owner, T const& value) { owner = value; }
};

/// An operation on a value as a whole; null when T has no such operation.
template <class T>
Ptr<GenericIf> wholeValueOp(T const& held, AttributeRequest const& request) {
  using Op = AttributeRequest::Op;
  // Fetched only by the operations that use it: isDefault needs no operand, and an operation that
  // T lacks returns null without looking at the index.
  auto const operand = [&]() -> T const& {
    return requiredArgument<T>(request.index, "veskOpArg");
  };
  if (request.op == Op::isDefault) return request.answer(held == T());
  // A number type answers only isDefault and add here. Its comparisons give null, which sends them
  // on to GenericIf::attributeOp.
  if constexpr (requires { requires T::valueOptions.isNumber; }) {
    if (request.op == Op::add) return request.answer(held + operand());
  } else {
    if (request.op == Op::equal) return request.answer(held == operand());
    if (request.op == Op::notEqual) return request.answer(held != operand());
    // Builtins always get the four orderings; a model value gets them only if it is an
    // OrderedValue, since the operators need not exist otherwise.
    if constexpr (!ModelValue<T> || OrderedValue<T>) {
      if (request.op == Op::greater) return request.answer(held > operand());
      if (request.op == Op::less) return request.answer(held < operand());
      if (request.op == Op::greaterOrEqual) return request.answer(held >= operand());
      if (request.op == Op::lessOrEqual) return request.answer(held <= operand());
    }
  }
  return nullptr;
}

template <class A, class T>
Ptr<GenericIf> valueAttributeOp(T& held, AttributeRequest const& request) {
  if constexpr (isCollection<A>) {
    return collectionAttributeOp<A>(held, request);
  } else if constexpr (isKind<A, AttributeKind::function>) {
    return queryAttributeOp<A>(held, request);
  } else {
    return singleAttributeOp<A>(held, request);
  }
}

template <class T>
ValueAdapter<T>::ValueAdapter(Argument<T> value, bool readOnly)
    : GenericIf(readOnly), value_(value) {
  isRegisteredNotifieeIs(true);
}

template <class T>
ValueAdapter<T>::~ValueAdapter() = default;

template <class T>
Ptr<ValueAdapter<T>> ValueAdapter<T>::GenericIf_Is(Argument<T> value, bool readOnly) {
  return makePtr<ValueAdapter>(value, readOnly);
}

// For a model value an empty list gives T(), while a null list is a TypeException from
// ArgumentReader. Otherwise the arguments fill the constructor's parameters in order: too few fail
// while reading, too many fail in finish, and the bounds are checked last.
template <class T>
Ptr<GenericIf> ValueAdapter<T>::genericIfListConstructor(Ptr<GenericIf const> const& arguments) {
  if constexpr (ModelValue<T>) {
    ArgumentReader reader(arguments.ptr());
    if (reader.atEnd()) return GenericIf_Is(T(), false);
    auto const value = std::make_from_tuple<T>(readArguments(reader, parametersOf<T>()));
    reader.finish(T::veskShortName);
    checkBoundsOf(value);
    return GenericIf_Is(value, false);
  } else {
    // The qualified call bypasses virtual dispatch. ValueType overrides this overload by calling
    // genericIfListConstructor, so a plain call would recurse without end.
    return typeOf<T>()->VeskType::genericIf(arguments.ptr(), false);
  }
}

template <class T>
ValueAdapter<T>* ValueAdapter<T>::valIs(Argument<T> value) {
  value_ = value;
  return this;
}

template <class T>
VeskType* ValueAdapter<T>::type() const {
  return typeOf<T>();
}

// The pointer leads into this adapter and lasts only as long as it does. `type` must be T's own
// descriptor, which can be compared directly because each exists once in a process.
template <class T>
void* ValueAdapter<T>::voidPtrIs(Ptr<VeskType const> const& type) const {
  if (type != typeOf<T>()) throwTypeException(shortNameOf<T>);
  return &value_;
}

template <class T>
String8 ValueAdapter<T>::strRep() const {
  return strepOf(value_);
}

// The clone takes over the read-only flag along with a copy of the value.
template <class T>
Ptr<GenericIf> ValueAdapter<T>::clone() {
  return GenericIf_Is(value_, readOnly());
}

template <class T>
AttributeId ValueAdapter<T>::attributeId(String8 name) const {
  // "value" whatever the registry knows; every other name, literals included, as it knows it.
  if (!ModelValue<T> && name == OwnValue::name) return OwnValue::id;
  return GenericIf::attributeId(std::move(name));
}

template <class T>
Ptr<GenericIf> ValueAdapter<T>::attributeOp(AttributeOp const& op,
                                            Ptr<GenericIf const> const& index,
                                            Ptr<GenericIf> const& value) {
  AttributeId const id = op.attributeId();
  // For an enumeration, any operation on id 1 answers with a new writable copy, whatever the
  // operation and its operands are; the held value never changes here.
  if constexpr (Enumeration<T>) {
    if (id != OwnValue::id) throwUnknownAttrException(shortNameOf<T>);
    return GenericIf_Is(value_, false);
  } else {
    // Stands before every path below that gets value_ by reference, so a refused change has
    // touched nothing.
    refuseChangeIfReadOnly(op);
    AttributeRequest const request{op.opId(), index.ptr(), value.ptr(), readOnly()};
    Ptr<GenericIf> result;
    if (id == wholeValueId) {
      // Null means that T has no such operation, and control falls through to
      // GenericIf::attributeOp at the end.
      result = wholeValueOp(value_, request);
      if (result) return result;
    } else if constexpr (ModelValue<T>) {
      auto const apply = [&]<class A>(A) { result = valueAttributeOp<A>(value_, request); };
      // The answer of withAttribute decides, not `result`, so an attribute operation that answers
      // null still ends here and is not passed on as unknown.
      if (withAttribute<T>(id, apply)) return result;
    } else if (id == OwnValue::id) {
      return singleAttributeOp<OwnValueAttribute<T>>(value_, request);
    }
    return GenericIf::attributeOp(op, index, value);
  }
}

template <class T>
GenericIf::AttributeIteratorConst ValueAdapter<T>::attributeIteratorConst(AttributeId id) const {
  if constexpr (ModelValue<T>) return startWalk(*this, value_, id);
  return GenericIf::attributeIteratorConst(id);
}

template <class T>
GenericIf::AttributeIteratorConst ValueAdapter<T>::attributeIteratorKeyConst(
    AttributeId id, Ptr<GenericIf const> const& key) const {
  if constexpr (ModelValue<T>) return startWalk(*this, value_, id, {true, key.ptr()});
  return GenericIf::attributeIteratorKeyConst(id, key);
}

// The descriptor.

template <class T>
class ValueType final : public DeclaredType {
 public:
  using DeclaredType::DeclaredType;
  ValueType() : DeclaredType(shortNameOf<T>, nullptr, nullptr) {}

  using DeclaredType::genericIf;
  // A null `value` gives an adapter of the default T. Otherwise it must point to a T, as the cast
  // cannot check that.
  Ptr<GenericIf> genericIf(void const* value, bool readOnly) const override {
    if (!value) return ValueAdapter<T>::GenericIf_Is(T(), readOnly);
    return ValueAdapter<T>::GenericIf_Is(*static_cast<T const*>(value), readOnly);
  }
  // The flag is ignored: an adapter built from arguments is always writable.
  Ptr<GenericIf> genericIf(GenericIf const* arguments, bool) const override {
    return ValueAdapter<T>::genericIfListConstructor(arguments);
  }
  // The text is converted before the adapter is made, so a text that is refused leaves no adapter
  // behind.
  Ptr<GenericIf> genericIf(String8 const& text, bool readOnly) const override {
    return ValueAdapter<T>::GenericIf_Is(strepToValue<T>(text), readOnly);
  }

  // An enumeration is declared by its literals and returns at once. A builtin declares only its
  // kind and size; parameters and attributes are added for model values alone.
  TypeDeclaration declaration() const override {
    if constexpr (Enumeration<T>) return declareEnumeration(typeOf<T>(), Description<T>::literals);
    TypeDeclaration type{TypeDeclaration::Kind::value, sizeof(T)};
    if constexpr (ModelValue<T>) {
      type.parameters = declareParameters(parametersOf<T>());
      forEachAttribute<T>([&]<class A>(A) { type.attributes.push_back(declareAttribute<A>()); });
      type.hasValueAttribute = T::valueOptions.isNumber;
    }
    return type;
  }
};

}  // namespace Vesk

// Outside every namespace, with T's full name. `routine` registers the unit that T belongs to.

#define VESK_DEFINE_VALUE(T, routine)                                                  \
  Vesk::VeskType* T::_fwkType() { return Vesk::registeredDescriptor<_Type>(routine); } \
  template struct Vesk::ValueText<T>;                                                  \
  template class Vesk::ValueAdapter<T>;

/// `Scope` is the namespace or the class that E stands in.
#define VESK_DEFINE_ENUMERATION(Scope, E, routine)                                                 \
  Vesk::VeskType* Scope::_fwkType_##E() { return Vesk::registeredDescriptor<E##__Type>(routine); } \
  template class Vesk::ValueAdapter<Scope::E>;
