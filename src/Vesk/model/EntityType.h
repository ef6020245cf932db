// X::_Type: the descriptor of an entity type.
#pragma once

#include "Vesk/model/AdapterOf.h"
#include "Vesk/model/Declaration.h"
#include "Vesk/model/EntityReflection.h"

namespace Vesk {

// The options of X are looked at during compilation: where one is missing, the method shrinks to a
// call of DeclaredType's version. Changing X::entityOptions therefore changes how entities of the
// type can be made, with no edit here.
template <class X>
class EntityType : public DeclaredType {
 public:
  // The base's descriptor is an argument, so it is obtained before this one is constructed, and
  // likewise up the chain.
  EntityType() : DeclaredType(X::veskShortName, nullptr, X::VeskBase::_fwkType()) {}

  /// Entering the entity into the directory is left to the caller.
  Ptr<Entity> newEntity(Name const& name, Dir* dir) const override {
    if constexpr (X::entityOptions.createdInDirectory) {
      return Parameters<X>::make(name);
    } else {
      return DeclaredType::newEntity(name, dir);
    }
  }

  // Counterpart of writeParameters: the parameters come out of the record and go to
  // Parameters<X>::make as one argument list. `flags`, `value` and `owner` matter only to the
  // fallback.
  Ptr<Entity> newEntity(Ptr<NboAttrLog::In> const& in, Vesk_BitSet flags, U32 value,
                        PtrInterface* owner) const override {
    if constexpr (X::entityOptions.hasAttrLog) {
      NboAttrLog::In& input = valid(in.ptr());
      // The demuxer goes along as the tally, so a number that is no literal is counted there if
      // the parameter accepts it. An enumeration parameter without Option::acceptsUnknown ends in
      // a range error instead.
      auto const read = [&]<class P>(P) {
        return readFor<P, typename P::Value>(input, input.demuxer());
      };
      return std::apply(Parameters<X>::make, readParameters<X>(read));
    } else {
      return DeclaredType::newEntity(in, flags, value, owner);
    }
  }

  void childAttrLogIs(Ptr<VeskAttr const> const& attribute, Ptr<PtrInterface> const& child,
                      Ptr<NboAttrLog::Out> const& out) const override {
    bool const attached = anyOf(ownAttributesOf<X>(), [&]<class A>(A) {
      if constexpr (ownsChildren<A>) {
        if (valid(attribute.ptr()).name() == A::name) {
          attachChild<A>(child, out);
          return true;
        }
      }
      return false;
    });
    // Only X's own attributes were tried above. An inherited one is found by the descriptor of the
    // type that declares it, whose attachChild then casts the parent to that type.
    if (!attached) baseType()->childAttrLogIs(attribute, child, out);
  }

  using DeclaredType::genericIf;
  Ptr<GenericIf> genericIf(GenericIf const* arguments, bool readOnly) const override {
    if constexpr (X::entityOptions.hasFactory) {
      return EntityReflection<X>::genericIfListConstructor(arguments);
    } else {
      return DeclaredType::genericIf(arguments, readOnly);
    }
  }
  Ptr<GenericIf> genericIf(String8 const& text, bool readOnly) const override {
    return genericIf_(strepToValue<Ptr<X>>(text).ptr(), readOnly);
  }
  /// Over no entity when the object is no X.
  Ptr<GenericIf> genericIf_(PtrInterface* object, bool readOnly) const override {
    // The cast gives null both for a null object and for one of another type.
    return makePtr<EntityReflection<X>>(dynamic_cast<X*>(object), readOnly);
  }

  TypeDeclaration declaration() const override {
    TypeDeclaration type{TypeDeclaration::Kind::entity, sizeof(X),
                         declareParameters(entityParametersOf<X>())};
    forEach(declaredAttributesOf<X>(), [&]<class A>(A) {
      auto& attribute = type.attributes.emplace_back(declareAttribute<A>());
      if constexpr (ownsChildren<A>) {
        // The same list that writeParameters follows for the child's attach record.
        attribute.parameters = declareParameters(entityParametersOf<typename A::Child>());
      } else if constexpr (isKind<A, AttributeKind::function>) {
        attribute.parameters = declareParameters(functionParametersOf<A>());
      }
    });
    // True only directly below Entity. With B derived from A and A from Entity, it is set for A
    // and not for B.
    type.hasIsNondestructing = std::is_same_v<typename X::VeskBase, Entity>;
    type.hasAttrLog = X::entityOptions.hasAttrLog;
    if constexpr (isCollectionMember<X>) {
      type.keyType = typeOf<typename KeyParameter<X>::Value>();
    }
    return type;
  }

 private:
  // Goes from the child to its parent, and from there to the parent's adapter on `out`, which
  // makes the announcement. Each result is held in a ValidPtr, so the adapter is not called when a
  // step yields null.
  template <class A>
  static void attachChild(Ptr<PtrInterface> const& object, Ptr<NboAttrLog::Out> const& out) {
    ValidPtr<typename A::Child> const child = dynamicCast<typename A::Child>(object);
    ValidPtr<X> const owner = dynamicCast<X>(child->parent());
    ValidPtr<Entity::VeskNboAttrLogSa> const adapter =
        owner->veskNboAttrLogSa(ValidPtr<NboAttrLog::Out>(out));
    // The parameters are read from the child when this callback runs. It refers to locals of this
    // call, so it must not be kept beyond it.
    adapter->announceChildOnRequest(A::id, *child, [&] { writeParameters(*out, *child); });
  }
};

}  // namespace Vesk
