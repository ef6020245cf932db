/*
 * Keeps a flat list of declarations in order, with a stack of indices marking the open scopes.
 * Namespaces, types and attributes all enter through open(), which puts the innermost scope's path
 * in front, and each needs its matching exit before a sibling is declared.
 */
#include "Vesk/runtime/IntrospectionReactor.h"

#include "Vesk/Exception.h"

namespace Vesk {

Ptr<IntrospectionReactor> IntrospectionReactor::global() {
  // Never destroyed: a host's own static objects may use reflection while they are.
  static auto* const reactor = new IntrospectionReactor;
  return reactor;
}

VeskType const* IntrospectionReactor::type(Name const& fullName) const {
  auto const found = types_.find(fullName);
  return found == types_.end() ? nullptr : found->second.ptr();
}

void IntrospectionReactor::open(Declaration declaration) {
  if (!scopes_.empty()) {
    // The enclosing path is already complete, so one prefix is enough: inside "Ip::Nat",
    // "PoolRange" becomes "Ip::Nat::PoolRange".
    declaration.path = String8(declarations_[scopes_.back()].path) + "::" + declaration.path;
  }
  declarations_.push_back(std::move(declaration));
  // An index stays valid when declarations_ grows and moves its elements; a pointer would not.
  scopes_.push_back(declarations_.size() - 1);
}

void IntrospectionReactor::handleNameSpace(char const* name) {
  open({name, nullptr, nullptr, nullptr});
}

void IntrospectionReactor::handleType(Ptr<VeskType const> const& type,
                                      Ptr<VeskType const> const& base) {
  open({type->name(), type.ptr(), base.ptr(), nullptr});
}

void IntrospectionReactor::handleScopeExit() {
  if (scopes_.empty()) throwInternalException("no scope is open");
  scopes_.pop_back();
}

void IntrospectionReactor::handleAttr(Ptr<VeskAttr> const& attribute) {
  VeskType const* const owner = scopes_.empty() ? nullptr : declarations_[scopes_.back()].type;
  open({attribute->name(), owner, nullptr, attribute});
}

void IntrospectionReactor::handleAttrContextExit() { handleScopeExit(); }

Ptr<VeskAttr> IntrospectionReactor::defNoninstantiatingAttr(
    Ptr<VeskType> const& owner, Name name, Ptr<VeskType> const& valueType,
    Ptr<VeskType> const& keyType, VeskAttr::AttrFlags const& flags,
    VeskAttr::VeskAttrIntrospectionFlags introspectionFlags, AttributeId id) {
  Ptr<VeskAttr> attribute =
      owner->attrScope()->attrIs(std::move(name), valueType, nullptr, nullptr, flags, id);
  attribute->keyTypeIs(keyType.ptr());
  attribute->introspectionFlagsIs(introspectionFlags);
  owner->attributeQEnq(attribute);
  // The declaration records the type of the open scope, not `owner`; for the two to agree, the
  // owner's scope must be open.
  handleAttr(attribute);
  handleAttrContextExit();
  return attribute;
}

}  // namespace Vesk
