// What the reflection adapters of all entities have in common.
#pragma once

#include "Vesk/runtime/Entity.h"
#include "Vesk/runtime/GenericIf.h"

namespace Vesk {

/// An adapter over a counted object itself, which is its notifier, and not over a copy.
class GenericIfPtrInterface : public GenericIf {
 public:
  /// An adapter with the same flag over the same object, seen as one of the type's base.
  Ptr<GenericIf> baseGenericIf() const;

 protected:
  using GenericIf::GenericIf;
};

/// Answers for the attributes that every entity has: name, isNondestructing and
/// veskHasAttrLogInterface. By itself it is the adapter of an entity of no declared type.
///
/// An adapter may be over no entity. Its attributes are then the range error "null ValidPtr".
class GenericIfEntity : public GenericIfPtrInterface {
 public:
  explicit GenericIfEntity(bool readOnly) : GenericIfPtrInterface(readOnly) {}

  virtual Entity const* obj() const { return static_cast<Entity const*>(rawNotifier()); }
  virtual Entity* obj() { return const_cast<Entity*>(std::as_const(*this).GenericIfEntity::obj()); }
  /// An object that is no entity counts as none.
  void notifierIs(Ptr<PtrInterface const> const& notifier) override;
  Name name() const override { return obj() ? obj()->name() : Name(); }

  VeskType* type() const override { return Entity::_fwkType(); }
  void* voidPtrIs(Ptr<VeskType const> const& wanted) const override;
  String8 strRep() const override;
  using GenericIf::clone;
  Ptr<GenericIf> clone() override;
  AttributeId attributeId(String8 name) const override;
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                             Ptr<GenericIf> const& value) override;
};

}  // namespace Vesk
