// The reflection of attributes, written once over their descriptions for values and entities.
//
// Every change goes through the owner's public mutator. Not for hosts to include.
#pragma once

#include <tuple>

#include "Vesk/model/Parameters.h"
#include "Vesk/runtime/ArgumentList.h"
#include "Vesk/runtime/Reflect.h"

namespace Vesk {

/// One call of attributeOp(), with the flag of the adapter that answers it.
struct AttributeRequest {
  using Op = GenericIf::AttributeOp;

  Op::OpId op;
  GenericIf const* index;
  GenericIf const* value;
  bool readOnly;

  template <class T>
  Ptr<GenericIf> answer(T&& result) const {
    return reflect(std::forward<T>(result), readOnly);
  }
  void refuseIndex(char const* attribute) const {
    if (index) GenericIf::throwBadIndexAttrException(attribute);
  }
  [[noreturn]] void refuse(char const* attribute) const {
    GenericIf::throwOpNotSupportedException(attribute, op, false);
  }
};

/// What an argument holds. Its absence is a type error that names `subject`, unless T is a
/// reference, which is then null.
template <class T>
decltype(auto) requiredArgument(GenericIf const* argument, char const* subject) {
  if constexpr (isPtr<T>) {
    return argumentOrNull<T>(argument);
  } else {
    if (!argument) GenericIf::throwTypeException(subject);
    return argument->as<T>();
  }
}

/// The key that `index` holds for the collection A.
template <class A>
typename A::Key const& requiredKey(GenericIf const* index) {
  char const* const keyName = A::keyName;
  return requiredArgument<typename A::Key>(index, keyName ? keyName : "vesk_index");
}

/// Reads one argument for each of the parameters, in their order.
template <class... A>
std::tuple<typename A::Value...> readArguments([[maybe_unused]] ArgumentReader& reader,
                                               AttributeList<A...>) {
  return {reader.next<typename A::Value>(A::name)...};
}

/// An operation on an attribute that holds or computes one value. For a single child, `set` is
/// the caller's to answer.
template <class A, class Owner>
Ptr<GenericIf> singleAttributeOp(Owner& owner, AttributeRequest const& request) {
  request.refuseIndex(A::name);
  if (request.op == AttributeRequest::Op::get) return request.answer(A::get(owner));
  if constexpr (isKind<A, AttributeKind::plain, AttributeKind::settableParameter,
                       AttributeKind::reference>) {
    if (request.op == AttributeRequest::Op::set) {
      A::set(owner, requiredArgument<typename A::Value>(request.value, A::name));
      return nullptr;
    }
  } else if constexpr (isKind<A, AttributeKind::singleChild>) {
    if (request.op == AttributeRequest::Op::del) return request.answer(A::del(owner));
  }
  request.refuse(A::name);
}

/// An operation on a collection of any kind. An absent entity is null, an absent value the
/// default value. For children, `set` is the caller's to answer.
template <class A, class Owner>
Ptr<GenericIf> collectionAttributeOp(Owner& owner, AttributeRequest const& request) {
  using Op = AttributeRequest::Op;
  using Value = typename A::Value;
  auto const& members = A::get(owner);
  switch (request.op) {
    case Op::count: return request.answer(members.size());
    case Op::changeCount: return request.answer(members.changeCount());
    case Op::contains: return request.answer(members[requiredKey<A>(request.index)] != nullptr);
    case Op::del: return request.answer(A::del(owner, requiredKey<A>(request.index)));
    case Op::get:
      if (auto* const member = members[requiredKey<A>(request.index)]) {
        return request.answer(member->fwkValue());
      }
      if constexpr (isKind<A, AttributeKind::map, AttributeKind::keyedCollection,
                           AttributeKind::table>) {
        return request.answer(Value());
      }
      return nullptr;
    case Op::set:
      if constexpr (isKind<A, AttributeKind::map>) {
        auto const& key = requiredKey<A>(request.index);
        A::put(owner, key, requiredArgument<Value>(request.value, A::name));
        return nullptr;
      } else if constexpr (!isKind<A, AttributeKind::childCollection>) {
        request.refuseIndex(A::name);
        A::put(owner, requiredArgument<Value>(request.value, A::name));
        return nullptr;
      }
      break;
    default: break;
  }
  request.refuse(A::name);
}

/// A function without parameters or effects: its index is an empty argument list.
template <class A, class Owner>
Ptr<GenericIf> queryAttributeOp(Owner& owner, AttributeRequest const& request) {
  if (request.op != AttributeRequest::Op::get) request.refuse(A::name);
  ArgumentReader(request.index).finish(A::name);
  return request.answer(A::get(owner));
}

/// A collection's own iterator, as reflection sees it.
template <class Iterator>
class CursorOf final : public GenericIf::Cursor {
 public:
  CursorOf(Ptr<PtrInterface const> entity, Iterator const& iterator)
      : entity_(std::move(entity)), iterator_(iterator) {}

  std::unique_ptr<Cursor> clone() const override { return std::make_unique<CursorOf>(*this); }
  bool hasMember() const override { return static_cast<bool>(iterator_); }
  Ptr<GenericIf> key() const override { return reflect(iterator_.key(), true); }
  Ptr<GenericIf> object(bool readOnly) const override {
    return reflect(iterator_->fwkValue(), readOnly);
  }
  void advance() override { iterator_.advance(); }

 private:
  /// The collection's owner, if that is an entity: its adapter may be given another meanwhile.
  Ptr<PtrInterface const> entity_;
  Iterator iterator_;
};

/// Where a walk starts: at the first member, or at the key that an adapter holds.
struct WalkStart {
  bool atKey = false;
  GenericIf const* key = nullptr;
};

template <class A, class Owner>
std::unique_ptr<GenericIf::Cursor> makeCursor(Owner const& owner, WalkStart start) {
  auto const& members = A::get(owner);
  using Iterator = decltype(members.begin());
  Iterator iterator = members.begin();
  if (start.atKey) {
    auto const& key = requiredKey<A>(start.key);
    if (!hasOption<A>(Option::seeksNextKey) && !members[key]) return nullptr;
    iterator = Iterator(&members, key);
  }
  PtrInterface const* entity = nullptr;
  if constexpr (std::is_base_of_v<PtrInterface, Owner>) entity = &owner;
  return std::make_unique<CursorOf<Iterator>>(entity, iterator);
}

/// attributeIteratorConst() and attributeIteratorKeyConst() of the adapter that holds `owner`.
template <class Owner>
GenericIf::AttributeIteratorConst startWalk(GenericIf const& adapter, Owner const& owner,
                                            AttributeId id, WalkStart start = {}) {
  std::unique_ptr<GenericIf::Cursor> cursor;
  bool const found = anyAttribute<Owner>([&]<class A>(A) {
    if constexpr (isCollection<A>) {
      if (A::id == id) cursor = makeCursor<A>(owner, start);
    }
    return isCollection<A> && A::id == id;
  });
  if (!found) return adapter.GenericIf::attributeIteratorConst(id);
  return {&adapter, id, std::move(cursor)};
}

}  // namespace Vesk
