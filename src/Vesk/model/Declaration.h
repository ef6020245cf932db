// What a type tells the introspection registry, as plain data taken from its attributes.
#pragma once

#include <vector>

#include "Vesk/model/Parameters.h"
#include "Vesk/runtime/VeskType.h"

namespace Vesk {

struct ParameterDeclaration {
  char const* name;
  char const* typeName;
};

struct AttributeDeclaration {
  Name name;
  AttributeId id;
  AttributeKind kind;
  Option options;
  VeskType* valueType;
  /// Null unless it is a collection.
  VeskType* keyType = nullptr;
  /// The member's field that is the key, or null.
  char const* keyName = nullptr;
  /// Of the child that the attribute creates, or of the function that it is.
  std::vector<ParameterDeclaration> parameters = {};
};

struct TypeDeclaration {
  enum class Kind { enumeration, value, entity };

  Kind kind;
  U32 size;
  std::vector<ParameterDeclaration> parameters = {};
  /// The type's own, in id order; an enumeration's literals are its constants.
  std::vector<AttributeDeclaration> attributes = {};
  /// Whether the attribute named "value" carries the type's whole value.
  bool hasValueAttribute = false;

  // The framework's attributes of an entity; those of its base come from its descriptor.

  /// Declares isNondestructing, as an entity does whose base is Vesk::Entity itself.
  bool hasIsNondestructing = false;
  /// Declares veskHasAttrLogInterface, and marks what can change as logged.
  bool hasAttrLog = false;
  /// Declares fwkKey, of this type, for an entity that is a member of a child collection.
  VeskType* keyType = nullptr;
};

/// The descriptor of a type that a Unit can declare.
class DeclaredType : public VeskType {
 public:
  using VeskType::VeskType;
  virtual TypeDeclaration declaration() const = 0;
};

class Literals;

TypeDeclaration declareEnumeration(VeskType* type, Literals const& literals);

template <class... A>
std::vector<ParameterDeclaration> declareParameters(AttributeList<A...>) {
  return {{A::name, typeNameOf<typename A::Value>}...};
}

/// All but `parameters`, which only the entity pattern knows.
template <class A>
AttributeDeclaration declareAttribute() {
  AttributeDeclaration attribute{A::name, A::id, A::kind, A::options, typeOf<typename A::Value>()};
  if constexpr (isCollection<A>) {
    attribute.keyType = typeOf<typename A::Key>();
    attribute.keyName = A::keyName;
  }
  return attribute;
}

}  // namespace Vesk
