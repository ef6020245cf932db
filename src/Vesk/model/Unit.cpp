/*
 * Turns the constant descriptions of a unit's types into calls on the introspection registry.
 * Unit::load() binds the names and then tries Unit::declare(), which creates the descriptors,
 * opens the namespace and walks the type list recursively. Each type gets a TypeDeclarer, whose
 * open() and close() enclose the declarations of the types nested in it. The reactor holds the
 * scope that is open, so every scope opened must be left again, innermost first.
 */
#include "Vesk/model/Unit.h"

#include <algorithm>

#include "Vesk/model/Declaration.h"
#include "Vesk/runtime/IntrospectionReactor.h"
#include "Vesk/runtime/NboAttrLog.h"

namespace Vesk {
namespace {

using Flags = VeskAttr::AttrFlags;
using Kind = AttributeKind;
using TypeKind = TypeDeclaration::Kind;

constexpr std::string_view scopeSeparator = "::";

template <class... Kinds>
bool isAny(AttributeDeclaration const& attribute, Kinds... kinds) {
  return ((attribute.kind == kinds) || ...);
}

// Names the kinds without storage, so a kind added to the enumeration counts as stored until it is
// listed here.
bool isStored(AttributeDeclaration const& attribute) {
  return !isAny(attribute, Kind::constant, Kind::computed, Kind::function);
}

bool createsEntities(AttributeDeclaration const& attribute) {
  return isAny(attribute, Kind::childCollection, Kind::singleChild);
}

/// The flags of an attribute that can change.
Flags changeFlags(TypeDeclaration const& owner) {
  // Enumerations take the value branch too: only an entity counts as changing in an entity.
  U32 const where = owner.kind == TypeKind::entity ? Flags::changesInEntity : Flags::changesInValue;
  return {Flags::changeable | where, owner.hasAttrLog ? Flags::logged : 0U};
}

Flags flagsOf(AttributeDeclaration const& attribute, TypeDeclaration const& owner) {
  // A fixed parameter is stored but cannot change. A settable parameter of a logged entity starts
  // with changeable and changesInEntity in the first word and logged in the second.
  bool const changeable = isStored(attribute) && attribute.kind != Kind::fixedParameter;
  Flags flags = changeable ? changeFlags(owner) : Flags{};
  flags.first |= Flags::readable | Flags::declaredByModel;
  flags.second |= Flags::accessible;
  // Returns early, so a literal gets none of the data, storage or collection flags below.
  if (owner.kind == TypeKind::enumeration) {
    flags.second |= Flags::literal | Flags::invariable;
    return flags;
  }

  if (attribute.kind != Kind::function) flags.first |= Flags::data;
  if (isStored(attribute)) flags.first |= Flags::stored;
  if (isAny(attribute, Kind::fixedParameter, Kind::settableParameter)) {
    flags.first |= Flags::parameter;
  }
  // The key's type makes a collection, not the kind or the key's name: a map has no key name and
  // still gets this flag.
  if (attribute.keyType) flags.first |= Flags::collection;
  if (createsEntities(attribute) || isAny(attribute, Kind::reference, Kind::referenceCollection)) {
    flags.first |= Flags::holdsEntities;
  }
  if (createsEntities(attribute)) flags.second |= Flags::createsEntities;
  if (attribute.kind == Kind::constant) flags.second |= Flags::constant;
  if (isAny(attribute, Kind::constant, Kind::fixedParameter) ||
      includes(attribute.options, Option::invariable)) {
    flags.second |= Flags::invariable;
  }
  return flags;
}

// The order of the tests matters: a keyed collection is stored as well, and would pass for plain
// state if its key name were not tested first.
VeskAttr::VeskAttrIntrospectionFlags introspectionFlagsOf(AttributeDeclaration const& attribute) {
  if (attribute.kind == Kind::function) return VeskAttr::introspectFunction;
  if (attribute.keyName) return VeskAttr::introspectKeyedState;
  return isStored(attribute) ? VeskAttr::introspectState : VeskAttr::noIntrospection;
}

/// Declares one type, in the scope that is open.
class TypeDeclarer {
 public:
  // The cast to a reference throws std::bad_cast for a descriptor that is no DeclaredType, before
  // the type's scope is opened.
  TypeDeclarer(IntrospectionReactor& reactor, VeskType& type)
      : reactor_(reactor),
        type_(type),
        declaration_(dynamic_cast<DeclaredType&>(type).declaration()) {}

  /// Opens the type's scope and declares all that comes before the types nested in it.
  void open() {
    reactor_.handleType(&type_, type_.baseType());
    type_.sizeIs(declaration_.size);
    // A new descriptor has no flags: only what the kind makes true is set.
    if (declaration_.kind == TypeKind::entity) {
      type_.isEntityIs(true);
    } else {
      type_.isValueIs(true);
      if (declaration_.kind == TypeKind::enumeration) type_.isEnumTypeIs(true);
    }
    type_.hasGenericIfSupportIs(true);
    // The two queues grow in step, so that a name and its type share a position.
    for (ParameterDeclaration const& parameter : declaration_.parameters) {
      type_.constructorArgNameQEnq(parameter.name);
      type_.constructorArgTypeQEnq(parameter.typeName);
    }
    // Inherited attributes precede the type's own. The base's queue is filled up to the end of its
    // close(), so a base of the same unit must be listed before the types derived from it.
    if (VeskType const* const base = type_.baseType()) {
      for (auto const& place : base->attributeQ()) append(place.fwkValue()->derivedAttr(&type_));
    }
  }

  /// Declares the type's attributes and closes its scope.
  void close() {
    if (declaration_.hasIsNondestructing) {
      Flags flags = changeFlags(declaration_);
      flags.first |= Flags::readable | Flags::ofFramework;
      define("isNondestructing", FrameworkAttribute::isNondestructing, typeOf<bool>(), flags);
    }
    if (declaration_.hasAttrLog) {
      define("veskHasAttrLogInterface", FrameworkAttribute::veskHasAttrLogInterface, typeOf<bool>(),
             {Flags::readable | Flags::ofFramework | Flags::declaredByModel, Flags::accessible},
             VeskAttr::introspectFunction);
    }
    for (AttributeDeclaration const& attribute : declaration_.attributes) {
      // A map goes to define(), which can pass its key type; a keyed collection needs build() for
      // its key name.
      if (attribute.keyName || createsEntities(attribute) || !attribute.parameters.empty()) {
        build(attribute);
      } else {
        define(attribute.name, attribute.id, attribute.valueType, flagsOf(attribute, declaration_),
               introspectionFlagsOf(attribute), attribute.keyType);
      }
    }
    if (declaration_.keyType) {
      define("fwkKey", FrameworkAttribute::fwkKey, declaration_.keyType,
             {Flags::readable | Flags::data, Flags::accessible});
    }
    // Looks "value" up by name, so it has to follow the loop that declares the attributes.
    if (declaration_.hasValueAttribute) type_.valAttrIs(type_.attrScope()->attr("value").ptr());
    reactor_.handleScopeExit();
  }

 private:
  void define(Name const& name, AttributeId id, VeskType* valueType, Flags flags,
              VeskAttr::VeskAttrIntrospectionFlags introspection = VeskAttr::noIntrospection,
              VeskType* keyType = nullptr) {
    reactor_.defNoninstantiatingAttr(&type_, name, valueType, keyType, flags, introspection, id);
  }

  /// For an attribute with more settings than one call of the registry takes.
  void build(AttributeDeclaration const& declared) {
    VeskAttr& scope = *type_.attrScope();
    // Whatever bears this name goes first, since the argument queues below are only ever added to.
    scope.attrDel(declared.name);
    // Looked up in the owner's scope; the key's name is recorded below whatever this finds.
    Ptr<VeskAttr> const key = declared.keyName ? scope.attr(declared.keyName) : nullptr;
    Ptr<VeskAttr> const attribute =
        scope.attrIs(declared.name, declared.valueType, key.ptr(), nullptr,
                     flagsOf(declared, declaration_), declared.id);
    if (declared.keyType) attribute->keyTypeIs(declared.keyType);
    for (ParameterDeclaration const& parameter : declared.parameters) {
      attribute->instantiationArgNameQEnq(parameter.name);
      attribute->instantiationArgTypeQEnq(parameter.typeName);
    }
    if (declared.keyName) attribute->keyAttrNameIs(declared.keyName);
    if (declared.kind == Kind::childCollection) attribute->instantiationModeIs(0);
    attribute->introspectionFlagsIs(introspectionFlagsOf(declared));
    append(attribute);
  }

  // Serves inherited attributes and those of build(), which calls it last, once all settings are
  // made.
  void append(Ptr<VeskAttr> const& attribute) {
    type_.attributeQEnq(attribute);
    reactor_.handleAttr(attribute);
    reactor_.handleAttrContextExit();
  }

  IntrospectionReactor& reactor_;
  VeskType& type_;
  TypeDeclaration const declaration_;
};

/// Declares those of `types` that stand directly in `scope`, a namespace or a type.
void declareTypesIn(std::string_view scope, std::span<UnitType const> types,
                    IntrospectionReactor& reactor) {
  for (UnitType const& type : types) {
    std::string_view const fullName = type.fullName;
    // "Ip::Nat::PoolRange" stands in "Ip::Nat". A nested type is reached only through its
    // enclosing type, which must therefore be in the list too.
    if (fullName.substr(0, fullName.rfind(scopeSeparator)) != scope) continue;
    TypeDeclarer declarer(reactor, *type.descriptor());
    declarer.open();
    declareTypesIn(fullName, types, reactor);
    declarer.close();
  }
}

/// Opens each namespace of a name such as "Ip::Nat", and returns their number.
int openNameSpaces(std::string_view name, IntrospectionReactor& reactor) {
  std::size_t const end = name.find(scopeSeparator);
  // The part may end in the middle of the name, with no zero after it; the copy supplies one and
  // lasts until the call returns.
  reactor.handleNameSpace(std::string(name.substr(0, end)).c_str());
  if (end == std::string_view::npos) return 1;
  // For "Ip::Nat" the first call opens "Ip", the second opens "Nat" and returns 1, and the sum is
  // 2.
  return 1 + openNameSpaces(name.substr(end + scopeSeparator.size()), reactor);
}

}  // namespace

void Unit::declare() {
  if (declared_) return;
  Ptr<IntrospectionReactor> const reactor = IntrospectionReactor::global();
  // Leaves declared_ false, so that a later call can still do the work.
  if (!reactor->active()) return;
  declared_ = true;

  // Compares the characters; the bare pointers would compare by address.
  auto const nameOf = [](UnitType const& type) { return std::string_view(type.fullName); };
  std::vector<UnitType> byName(types_.begin(), types_.end());
  for (UnitType const& type : types_) {
    // Searches the growing list, so a base shared by several types, or listed in the unit itself,
    // is entered once.
    if (type.base && std::ranges::find(byName, nameOf(*type.base), nameOf) == byName.end()) {
      byName.push_back(*type.base);
    }
  }
  // Only this copy is sorted: declaration below keeps the order of types_. An enclosing type's
  // name is a prefix of its nested types' names and so sorts before them.
  std::ranges::sort(byName, {}, nameOf);
  for (UnitType const& type : byName) {
    type.descriptor();
    if (type.forcePointerAccess) type.forcePointerAccess();
  }

  int openScopes = openNameSpaces(nameSpace_, *reactor);
  declareTypesIn(nameSpace_, types_, *reactor);
  for (; openScopes > 0; --openScopes) reactor->handleScopeExit();
}

void Unit::load() {
  // Binds the names even while the registry is inactive, when declare() returns at once.
  for (UnitType const& type : types_) VeskType::typeNodeIs(type.descriptor(), type.fullName);
  // The registry may have become active only now.
  declare();
}

}  // namespace Vesk
