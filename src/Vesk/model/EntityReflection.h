// X::GenericIf_: the adapter through which an X is read, changed and observed by attribute id.
//
// It holds its entity, and makes every change through the entity's public mutator. A host gets one
// from reflect() and need not include this.
#pragma once

#include "Vesk/model/AttributeReflection.h"
#include "Vesk/model/ChangeReporter.h"
#include "Vesk/model/ObserverAdapter.h"

namespace Vesk {

/// Calls `function` with one argument from `list` for each of the parameters. Nothing is called
/// unless all are in order; a surplus is an error that names `subject`.
template <class List, class Function>
decltype(auto) callWithArguments(GenericIf const* list, List parameters, char const* subject,
                                 Function const& function) {
  ArgumentReader reader(list);
  auto const arguments = readArguments(reader, parameters);
  reader.finish(subject);
  return std::apply(function, arguments);
}

/// The value is the list of the child's constructor parameters.
template <class A, class X>
Ptr<GenericIf> makeChildOp(X& entity, AttributeRequest const& request) {
  request.refuseIndex(A::name);
  return callWithArguments(
      request.value, entityParametersOf<typename A::Child>(), A::name,
      [&](auto const&... arguments) { return request.answer(A::make(entity, arguments...)); });
}

/// A function is called with `get`, so also through a read-only adapter. The index is the list of
/// its arguments.
template <class A, class X>
Ptr<GenericIf> functionOp(X& entity, AttributeRequest const& request) {
  if (request.op != AttributeRequest::Op::get) request.refuse(A::name);
  auto const call = [&](auto const&... arguments) -> Ptr<GenericIf> {
    if constexpr (std::is_void_v<decltype(A::call(entity, arguments...))>) {
      A::call(entity, arguments...);
      return nullptr;
    } else {
      return request.answer(A::call(entity, arguments...));
    }
  };
  return callWithArguments(request.index, functionParametersOf<A>(), A::name, call);
}

template <class A, class X>
Ptr<GenericIf> entityAttributeOp(X& entity, AttributeRequest const& request) {
  if constexpr (ownsChildren<A>) {
    if (request.op == AttributeRequest::Op::set) return makeChildOp<A>(entity, request);
  }
  if constexpr (isKind<A, AttributeKind::function>) {
    return functionOp<A>(entity, request);
  } else if constexpr (isCollection<A>) {
    return collectionAttributeOp<A>(entity, request);
  } else {
    return singleAttributeOp<A>(entity, request);
  }
}

/// The key under which a member of a child collection is held.
struct FwkKeyAttribute {
  static constexpr char const* name = "fwkKey";
  static constexpr AttributeKind kind = AttributeKind::computed;
  static auto const& get(auto const& entity) { return entity.fwkKey(); }
};

template <class X>
class EntityReflection : public Observing<X, EntityReflection<X>, ChangeReporter<X>> {
  using Layers = Observing<X, EntityReflection, ChangeReporter<X>>;
  using Walk = GenericIf::AttributeIteratorConst;

 public:
  using GenericIf_Adapter_ = ObserverAdapter<X, EntityReflection>;

  EntityReflection(Ptr<X> const& entity, bool readOnly) : Layers(readOnly) {
    this->observe(entity);
  }

  static Ptr<GenericIf_Adapter_> GenericIf_Adapter_Is(Ptr<X> const& entity,
                                                      Ptr<EntityReflection> const& adapter) {
    return makePtr<GenericIf_Adapter_>(entity, adapter);
  }

  /// A writable adapter over a new entity, which has no owner.
  template <HasFactory Self = X>
  static Ptr<GenericIf> genericIfListConstructor(Ptr<GenericIf const> const& arguments) {
    return reflect(callWithArguments(arguments.ptr(), entityParametersOf<X>(), X::veskShortName,
                                     factoryOf<Self>));
  }

  X const* obj() const override { return entity(); }
  X* obj() override { return entity(); }
  VeskType* type() const override { return X::_fwkType(); }
  void* voidPtrIs(Ptr<VeskType const> const& type) const override { return addressAs<X>(type); }

  Ptr<GenericIf> attributeOp(GenericIf::AttributeOp const& op, Ptr<GenericIf const> const& index,
                             Ptr<GenericIf> const& value) override {
    this->refuseChangeIfReadOnly(op);
    AttributeId const id = op.attributeId();
    if (isInherited(id)) return this->baseGenericIf()->attributeOp(op, index, value);

    AttributeRequest const request{op.opId(), index.ptr(), value.ptr(), this->readOnly()};
    Ptr<X> const held = entity();
    if constexpr (isCollectionMember<X>) {
      if (id == FrameworkAttribute::fwkKey) {
        return singleAttributeOp<FwkKeyAttribute>(valid(held.ptr()), request);
      }
    }
    Ptr<GenericIf> result;
    bool const own = withAttribute<X>(
        id, [&]<class A>(A) { result = entityAttributeOp<A>(valid(held.ptr()), request); });
    return own ? result : GenericIfEntity::attributeOp(op, index, value);
  }

  Walk attributeIteratorConst(AttributeId id) const override {
    if (isInherited(id)) return this->baseGenericIf()->attributeIteratorConst(id);
    return startWalk(*this, valid(entity()), id);
  }
  Walk attributeIteratorKeyConst(AttributeId id, Ptr<GenericIf const> const& key) const override {
    if (isInherited(id)) return this->baseGenericIf()->attributeIteratorKeyConst(id, key);
    return startWalk(*this, valid(entity()), id, {true, key.ptr()});
  }

 private:
  X* entity() const { return this->notifier().ptr(); }

  /// Whether the id is one of those that the types between X and Entity number.
  static bool isInherited(AttributeId id) {
    if (id < Entity::firstDerivedId) return false;
    return id < X::firstAttributeId;
  }

  template <class T>
  void* addressAs(Ptr<VeskType const> const& type) const {
    if constexpr (std::is_same_v<T, Entity>) {
      return GenericIfEntity::voidPtrIs(type);
    } else {
      return type == typeOf<T>() ? static_cast<T*>(entity())
                                 : addressAs<typename T::VeskBase>(type);
    }
  }
};

}  // namespace Vesk
