// The descriptor of an attribute, as the introspection registry knows it.
#pragma once

#include <optional>
#include <vector>

#include "Vesk/String.h"

namespace Vesk {

/// Whatever a scope knows by name.
class VeskConstraint : public PtrInterface {
 public:
  Name const& name() const { return name_; }

 protected:
  explicit VeskConstraint(Name name) : name_(std::move(name)) {}

 private:
  Name name_;
};

/// Describes one attribute, and is a scope in which others are found by name: a type keeps its
/// attributes in one. Types live as long as the process, so plain pointers to them are safe.
class VeskAttr : public VeskConstraint {
 public:
  struct AttrFlags {
    enum First : U32 {
      readable = 0x1,
      changeable = 0x2,
      changesInValue = 0x4,
      parameter = 0x8,
      changesInEntity = 0x40,
      stored = 0x100,
      ofFramework = 0x2000,
      declaredByModel = 0x20000,
      data = 0x200000,
      collection = 0x800000 | 0x1000000,
      holdsEntities = 0x8000000,
    };
    enum Second : U32 {
      constant = 0x10,
      accessible = 0x400,
      literal = 0x200000,
      logged = 0x1000000,
      createsEntities = 0x10000000,
      invariable = 0x40000000,
    };

    U32 first = 0;
    U32 second = 0;
    bool operator==(AttrFlags const&) const = default;
  };

  enum VeskAttrIntrospectionFlags : U8 {
    noIntrospection = 0,
    introspectState = 0x2,
    introspectFunction = 0x8,
    introspectKeyedState = 0x20 | introspectState,
  };

  /// An empty scope.
  explicit VeskAttr(Name name) : VeskConstraint(std::move(name)) {}

  AttributeId id() const { return id_; }
  AttrFlags flags() const { return flags_; }
  /// For a collection, the type of one member; for a function, that of its result.
  VeskType* valueType() const { return valueType_; }

  /// Null unless this is a collection.
  VeskType* keyType() const { return keyType_; }
  void keyTypeIs(VeskType* type) { keyType_ = type; }
  /// The member's field that is a collection's key; empty when the key stands apart.
  Name const& keyAttrName() const { return keyAttrName_; }
  void keyAttrNameIs(Name name) { keyAttrName_ = std::move(name); }
  /// The owner's own attribute of that name, if it has one.
  Ptr<VeskAttr> const& keyAttr() const { return keyAttr_; }

  VeskAttrIntrospectionFlags introspectionFlags() const { return introspectionFlags_; }
  void introspectionFlagsIs(VeskAttrIntrospectionFlags flags) { introspectionFlags_ = flags; }

  /// Set only on a collection that creates its members.
  std::optional<U32> instantiationMode() const { return instantiationMode_; }
  void instantiationModeIs(U32 mode) { instantiationMode_ = mode; }
  /// The parameters of the child that this attribute creates, or of the function that it is.
  std::vector<Name> const& instantiationArgNameQ() const { return argumentNames_; }
  std::vector<Name> const& instantiationArgTypeQ() const { return argumentTypes_; }
  void instantiationArgNameQEnq(Name name) { argumentNames_.push_back(std::move(name)); }
  void instantiationArgTypeQEnq(Name type) { argumentTypes_.push_back(std::move(type)); }

  /// The attribute of that name in this scope, or null.
  Ptr<VeskAttr> attr(Name name);
  Ptr<VeskAttr const> attr(Name name) const;
  /// Makes an attribute in this scope, in place of any other of that name.
  Ptr<VeskAttr> attrIs(Name name, Ptr<VeskType> const& valueType, VeskAttr* keyAttr,
                       VeskAttr* secondKeyAttr, AttrFlags const& flags, AttributeId id);
  /// Returns the attribute that was removed, or null.
  Ptr<VeskAttr> attrDel(Name name);

  /// Gives a derived type its own counterpart of this attribute.
  Ptr<VeskAttr> derivedAttr(Ptr<VeskType const> const& derivedType) const;

 private:
  AttributeId id_ = 0;
  AttrFlags flags_;
  VeskAttrIntrospectionFlags introspectionFlags_ = noIntrospection;
  VeskType* valueType_ = nullptr;
  VeskType* keyType_ = nullptr;
  Name keyAttrName_;
  Ptr<VeskAttr> keyAttr_;
  std::optional<U32> instantiationMode_;
  std::vector<Name> argumentNames_;
  std::vector<Name> argumentTypes_;
  std::vector<Ptr<VeskAttr>> scope_;
};

}  // namespace Vesk
