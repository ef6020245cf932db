/*
 * Supplies the descriptor of Entity and the adapter that answers for the framework's own
 * attributes. A request first turns a name into an id with attributeId, then attributeOp switches
 * on that id; what neither knows goes on to GenericIf. New adapters are made by a descriptor's
 * genericIf_, which clone and baseGenericIf also use, so the descriptor decides the adapter's
 * class. They share the entity and carry the read-only flag along.
 */
#include "Vesk/model/GenericIfEntity.h"

#include "Vesk/model/AttributeReflection.h"
#include "Vesk/model/DeclareEntity.h"

namespace Vesk {
namespace {

// Gives a member function of Entity the shape of a declared attribute, so that findId,
// singleAttributeOp and queryAttributeOp can take it like the others.
struct HasAttrLogInterfaceAttribute {
  static constexpr AttributeId id = FrameworkAttribute::veskHasAttrLogInterface;
  static constexpr char const* name = "veskHasAttrLogInterface";
  static constexpr AttributeKind kind = AttributeKind::function;
  static bool get(Entity const& entity) { return entity.veskHasAttrLogInterface(); }
};

using FrameworkAttributes =
    AttributeList<NameAttribute, IsNondestructingAttribute, HasAttrLogInterfaceAttribute>;

/// The descriptor of Entity. It declares only the name, which every type inherits: a type declares
/// for itself those of the framework's other attributes that apply to it.
class BaseEntityType final : public VeskType {
 public:
  BaseEntityType(Name shortName, VeskType* outer, VeskType* base)
      : VeskType(std::move(shortName), outer, base) {
    using Flags = VeskAttr::AttrFlags;
    isEntityIs(true);
    hasGenericIfSupportIs(true);
    Flags const flags{Flags::readable | Flags::ofFramework | Flags::data,
                      Flags::accessible | Flags::invariable};
    attributeQEnq(attrScope()->attrIs(NameAttribute::name, typeOf<Name>(), nullptr, nullptr, flags,
                                      NameAttribute::id));
  }

  using VeskType::genericIf;
  Ptr<GenericIf> genericIf(String8 const& text, bool readOnly) const override {
    return genericIf_(strepToValue<Ptr<Entity>>(text).ptr(), readOnly);
  }
  // The object is set through notifierIs and not in the constructor, because the cast there turns
  // an object that is no entity into null.
  Ptr<GenericIf> genericIf_(PtrInterface* object, bool readOnly) const override {
    auto const adapter = makePtr<GenericIfEntity>(readOnly);
    adapter->notifierIs(object);
    return adapter;
  }
};

}  // namespace

VeskType* Entity::_fwkType() { return platformDescriptor<Entity, BaseEntityType>(); }

Ptr<GenericIf> GenericIfPtrInterface::baseGenericIf() const {
  // The adapter's constness is cast away only to fit genericIf_'s parameter; passing readOnly() on
  // keeps a read-only view read-only at the base.
  return valid(type()->baseType()).genericIf_(const_cast<PtrInterface*>(rawNotifier()), readOnly());
}

void GenericIfEntity::notifierIs(Ptr<PtrInterface const> const& notifier) {
  // GenericIfEntity::obj() casts the stored pointer statically, so nothing but an Entity or null
  // may be stored. This checked cast keeps that rule.
  GenericIfPtrInterface::notifierIs(dynamicCast<Entity const>(notifier));
}

// The caller gets a void pointer and will treat it as exactly `wanted`, so each type needs its own
// conversion before the type is lost. With no entity, both known types give null; any other type
// is a type error.
void* GenericIfEntity::voidPtrIs(Ptr<VeskType const> const& wanted) const {
  auto* const entity = const_cast<Entity*>(obj());
  if (wanted == Entity::_fwkType()) return entity;
  if (wanted == PtrInterface::_fwkType()) return static_cast<PtrInterface*>(entity);
  throwTypeException(type()->name().charPtr());
}

String8 GenericIfEntity::strRep() const { return valueToStrepOfRawPtr(obj(), typeid(Entity)); }

// The copy is of the adapter alone: both then stand over the same entity.
Ptr<GenericIf> GenericIfEntity::clone() { return type()->genericIf_(obj(), readOnly()); }

AttributeId GenericIfEntity::attributeId(String8 name) const {
  auto const id = findId(FrameworkAttributes{}, name);
  // `name` may be moved from here because the search is finished.
  return id ? *id : GenericIf::attributeId(std::move(name));
}

Ptr<GenericIf> GenericIfEntity::attributeOp(AttributeOp const& op,
                                            Ptr<GenericIf const> const& index,
                                            Ptr<GenericIf> const& value) {
  // Comes before the switch so that one check covers the framework's attributes and the fallback
  // alike.
  refuseChangeIfReadOnly(op);
  // The request borrows plain pointers from `index` and `value`, which the caller keeps alive for
  // the length of this call.
  AttributeRequest const request{op.opId(), index.ptr(), value.ptr(), readOnly()};
  switch (op.attributeId()) {
    // valid() turns an adapter over no entity into the range error before the attribute is
    // touched.
    case NameAttribute::id: return singleAttributeOp<NameAttribute>(valid(obj()), request);
    case IsNondestructingAttribute::id:
      return singleAttributeOp<IsNondestructingAttribute>(valid(obj()), request);
    case HasAttrLogInterfaceAttribute::id:
      // It is declared as a function, and may also be read like any other attribute.
      return index ? queryAttributeOp<HasAttrLogInterfaceAttribute>(valid(obj()), request)
                   : singleAttributeOp<HasAttrLogInterfaceAttribute>(valid(obj()), request);
    default: return GenericIf::attributeOp(op, index, value);
  }
}

}  // namespace Vesk
