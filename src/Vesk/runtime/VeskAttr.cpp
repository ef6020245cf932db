/*
 * Keeps a scope's attributes in a list searched by name, with at most one entry for each name.
 * Adding goes through attrIs(), which replaces a namesake, and derivedAttr() uses it to place a
 * copy in another type's scope.
 */
#include "Vesk/runtime/VeskAttr.h"

#include "Vesk/runtime/VeskType.h"

namespace Vesk {

Ptr<VeskAttr> VeskAttr::attr(Name name) {
  for (Ptr<VeskAttr> const& attribute : scope_) {
    if (attribute->name() == name) return attribute;
  }
  return nullptr;
}

Ptr<VeskAttr const> VeskAttr::attr(Name name) const {
  return const_cast<VeskAttr&>(*this).attr(std::move(name));
}

Ptr<VeskAttr> VeskAttr::attrIs(Name name, Ptr<VeskType> const& valueType, VeskAttr* keyAttr,
                               VeskAttr*, AttrFlags const& flags, AttributeId id) {
  auto attribute = makePtr<VeskAttr>(std::move(name));
  attribute->id_ = id;
  attribute->flags_ = flags;
  attribute->valueType_ = valueType.ptr();
  attribute->keyAttr_ = keyAttr;
  // Removing the namesake first keeps names unique; the replacement goes to the end of the list,
  // not into the old place.
  attrDel(attribute->name());
  return scope_.emplace_back(std::move(attribute));
}

Ptr<VeskAttr> VeskAttr::attrDel(Name name) {
  Ptr<VeskAttr> removed = attr(std::move(name));
  // When nothing was found this compares with null, which matches no entry.
  std::erase(scope_, removed);
  return removed;
}

Ptr<VeskAttr> VeskAttr::derivedAttr(Ptr<VeskType const> const& derivedType) const {
  Ptr<VeskAttr> copy =
      derivedType->attrScope()->attrIs(name(), valueType_, keyAttr_.ptr(), nullptr, flags_, id_);
  // attrIs() takes only some of the fields, so the rest are copied by hand, and a new field needs
  // a line here. The copy's own scope starts empty, and its key attribute is still the one of the
  // original.
  copy->introspectionFlags_ = introspectionFlags_;
  copy->keyType_ = keyType_;
  copy->keyAttrName_ = keyAttrName_;
  copy->instantiationMode_ = instantiationMode_;
  copy->argumentNames_ = argumentNames_;
  copy->argumentTypes_ = argumentTypes_;
  return copy;
}

}  // namespace Vesk
