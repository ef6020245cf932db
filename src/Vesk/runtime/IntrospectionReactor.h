// The introspection registry: the types and attributes that the loaded libraries have declared.
#pragma once

#include <map>
#include <vector>

#include "Vesk/runtime/VeskType.h"

namespace Vesk {

/// Written while libraries load, on the loading thread; only read afterwards.
class IntrospectionReactor : public PtrInterface {
 public:
  /// One thing that was declared: a namespace, a type or an attribute.
  struct Declaration {
    /// With the scopes around it, as "Ip::Nat::PoolRange::startIp".
    Name path;
    /// The type, or the attribute's owner; null for a namespace.
    VeskType const* type = nullptr;
    /// Only for a type, and null when it has no base.
    VeskType const* base = nullptr;
    Ptr<VeskAttr> attribute;
  };

  /// Never null; usable at any point of a library's loading.
  static Ptr<IntrospectionReactor> global();

  /// A library that loads while the registry is inactive binds its types' names but declares
  /// nothing, so its attributes cannot be found by name. Active by default.
  bool active() const { return active_; }
  void activeIs(bool active) { active_ = active; }

  /// The type bound to that full name, or null.
  VeskType const* type(Name const& fullName) const;
  /// Everything declared, in the order of its declaration.
  std::vector<Declaration> const& declarations() const { return declarations_; }
  /// Whether every scope that was opened has been closed.
  bool atGlobalScope() const { return scopes_.empty(); }

  // A namespace and a type open a scope, which handleScopeExit() closes.
  void handleNameSpace(char const* name);
  void handleType(Ptr<VeskType const> const& type, Ptr<VeskType const> const& base);
  void handleScopeExit();

  /// Declares an attribute of the current type and opens its context.
  void handleAttr(Ptr<VeskAttr> const& attribute);
  void handleAttrContextExit();
  /// Makes an attribute, appends it to its owner and declares it.
  Ptr<VeskAttr> defNoninstantiatingAttr(Ptr<VeskType> const& owner, Name name,
                                        Ptr<VeskType> const& valueType,
                                        Ptr<VeskType> const& keyType,
                                        VeskAttr::AttrFlags const& flags,
                                        VeskAttr::VeskAttrIntrospectionFlags introspectionFlags,
                                        AttributeId id);

 private:
  friend VeskType;

  void open(Declaration declaration);

  bool active_ = true;
  std::map<Name, Ptr<VeskType const>> types_;
  std::vector<Declaration> declarations_;
  /// Indices into declarations_, the innermost last.
  std::vector<std::size_t> scopes_;
};

}  // namespace Vesk
