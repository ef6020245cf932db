/*
 * Builds type descriptors and supplies what a type does until a derived descriptor overrides it:
 * the virtual factories here throw OpNotSupportedException, naming the type and the source it
 * cannot be made from. keep() makes a descriptor permanent and typeNodeIs() gives it its full
 * name. The static genericIf() starts from an object instead, asks it for its type and hands over
 * to that type's genericIf_().
 */
#include "Vesk/runtime/VeskType.h"

#include "Vesk/runtime/IntrospectionReactor.h"

namespace Vesk {

VeskType::VeskType(Name shortName, VeskType* outer, VeskType* base, VeskTypeFlags const& flags)
    : attrScope_(makePtr<VeskAttr>(std::move(shortName))),
      outer_(outer),
      base_(base),
      flags_(static_cast<U64>(flags)) {}

VeskType* VeskType::keep(VeskType*& cache, VeskType* created) {
  cache = created;
  created->isNondestructingIs(true);
  if (created->base_) created->base_->derivedTypeQEnq(created);
  return created;
}

void VeskType::typeNodeIs(VeskType const* type, Name const& fullName) {
  IntrospectionReactor::global()->types_[fullName] = type;
  type->fullTypeName_ = fullName;
}

void VeskType::flagIs(VeskTypeFlags flag, bool on) {
  // Leaving early when nothing changes keeps the hook silent and makes the XOR right: the bit is
  // known to differ, so flipping it gives the wanted state, as in 1 ^ 16 = 17.
  if (hasFlag(flag) == on) return;
  flags_ ^= static_cast<U64>(flag);
  typeFlagsDoEmbeddedWriteConstraints();
}

VeskAttr* VeskType::attribute(AttributeId id) const {
  for (VeskAttributeQ const& place : attributes_) {
    if (place.fwkValue()->id() == id) return place.fwkValue().ptr();
  }
  return nullptr;
}

void VeskType::attributeQEnq(Ptr<VeskAttr> const& attribute) {
  // Read before the loop may remove the tail, so numbers keep rising: replacing the last of 1, 2,
  // 3 leaves 1, 2, 4.
  unsigned const key = attributes_.empty() ? 1 : attributes_.tail()->fwkQkey() + 1;
  auto place = makePtr<VeskAttributeQ>(key, attribute);
  for (VeskAttributeQ& earlier : attributes_) {
    if (earlier.fwkValue()->name() == attribute->name()) attributes_.deleteMember(&earlier);
  }
  attributes_.pushBack(std::move(place));
}

void VeskType::throwCannotBeMadeFrom(char const* source) const {
  throw OpNotSupportedException(String8(name()) + " cannot be made from " + source, name());
}

Ptr<Entity> VeskType::newEntity(Name const&, Dir*) const { throwCannotBeMadeFrom("a name"); }

Ptr<Entity> VeskType::newEntity(Ptr<NboAttrLog::In> const&, Vesk_BitSet, U32, PtrInterface*) const {
  throwCannotBeMadeFrom("an attribute log");
}

void VeskType::childAttrLogIs(Ptr<VeskAttr const> const&, Ptr<PtrInterface> const&,
                              Ptr<NboAttrLog::Out> const&) const {}

Ptr<GenericIf> VeskType::genericIf(void const*, bool) const { throwCannotBeMadeFrom("a value"); }

Ptr<GenericIf> VeskType::genericIf(std::nullptr_t, bool readOnly) const {
  return genericIf(static_cast<void const*>(nullptr), readOnly);
}

Ptr<GenericIf> VeskType::genericIf(GenericIf const*, bool) const {
  throwCannotBeMadeFrom("an argument list");
}

Ptr<GenericIf> VeskType::genericIf(String8 const&, bool) const { throwCannotBeMadeFrom("a text"); }

// Without this overload a char pointer would convert to void const* rather than to String8, and
// the text would be taken for a value's address.
Ptr<GenericIf> VeskType::genericIf(char const* text, bool readOnly) const {
  return genericIf(String8(text), readOnly);
}

Ptr<GenericIf> VeskType::genericIf_(PtrInterface*, bool) const {
  throwCannotBeMadeFrom("an entity");
}

Ptr<GenericIf> VeskType::genericIf(PtrInterface* object, bool readOnly) {
  if (!object) return nullptr;
  VeskType const* const type = object->fwkType();
  // An object that reports no type falls back on the descriptor of PtrInterface.
  return (type ? type : PtrInterface::_fwkType())->genericIf_(object, readOnly);
}

}  // namespace Vesk
