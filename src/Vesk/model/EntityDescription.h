// What the entity pattern reads from a declaration: the type's options and lists of attributes.
//
// Beyond what Attribute.h says, the description of an entity's attribute has
//
//   of(entity)                 the storage
//   notify(observer[, key])    calls the attribute's callback, or anything else of that name
//   Child                      for children: the entity type
//   make(owner, parameters...) for children: calls the public mutator
//   call(owner, arguments...)  for a function, whose Signature is Function
//
// and templates that each add the attribute's named operations to a class: Callbacks (to the
// observer interface), Forwarders and Handlers (to an adapter's observer, and to the adapter),
// Serializers (to the attribute-log adapter) and DirtyFlags (to its transfer).
#pragma once

#include <optional>
#include <tuple>

#include "Vesk/Argument.h"
#include "Vesk/Collection.h"
#include "Vesk/model/Function.h"
#include "Vesk/runtime/Entity.h"

namespace Vesk {

/// The ways in which one entity type differs from the others.
struct EntityOptions {
  /// Its first constructor parameter is its name; otherwise the name is empty.
  bool named = true;
  /// A host may make one by itself, with its factory or from an argument list.
  bool hasFactory = false;
  /// Can be made by type name in a directory.
  bool createdInDirectory = false;
  bool hasAttrLog = true;
  /// Generic observers hear of a change of `isNondestructing`.
  bool reportsIsNondestructing = false;
};

/// An entity's name, as the first constructor parameter of a named type.
struct NameAttribute {
  static constexpr AttributeId id = FrameworkAttribute::name;
  static constexpr char const* name = "name";
  static constexpr AttributeKind kind = AttributeKind::fixedParameter;
  static constexpr Option options = Option::none;
  using Value = Name;
  static Name const& get(Entity const& entity) { return entity.name_; }
  static Name& of(Entity& entity) { return entity.name_; }
};

template <class... A, class... B>
constexpr AttributeList<A..., B...> operator+(AttributeList<A...>, AttributeList<B...>) {
  return {};
}

template <class... A, class Keep>
constexpr auto filter(AttributeList<A...>, Keep) {
  return (AttributeList<>{} + ... +
          std::conditional_t<Keep{}(A{}), AttributeList<A>, AttributeList<>>{});
}

template <class... A, class Visit>
constexpr void forEach(AttributeList<A...>, Visit&& visit) {
  (visit(A{}), ...);
}

template <class... A, class Visit>
constexpr bool anyOf(AttributeList<A...>, Visit&& visit) {
  return (visit(A{}) || ...);
}

template <class Wanted, class... A>
constexpr unsigned indexIn(AttributeList<A...>) {
  constexpr bool isWanted[] = {std::is_same_v<A, Wanted>...};
  unsigned index = 0;
  while (!isWanted[index]) ++index;
  return index;
}

/// Null when no attribute of the list has that id.
template <class... A>
constexpr char const* findName(AttributeList<A...> list, AttributeId id) {
  char const* name = nullptr;
  forEach(list, [&]<class B>(B) {
    if (B::id == id) name = B::name;
  });
  return name;
}

template <class... A>
std::optional<AttributeId> findId(AttributeList<A...> list, String8 const& name) {
  std::optional<AttributeId> id;
  forEach(list, [&]<class B>(B) {
    if (name == B::name) id = B::id;
  });
  return id;
}

template <class X, AttributeId id = X::firstAttributeId>
constexpr auto ownAttributesOf() {
  if constexpr (HasAttribute<X, id>) {
    return AttributeList<AttributeOf<X, id>>{} + ownAttributesOf<X, id + 1>();
  } else {
    return AttributeList<>{};
  }
}

/// Those of X's bases, then its own: all but the framework's, in id order.
template <class X>
constexpr auto allAttributesOf() {
  if constexpr (std::is_same_v<X, Entity>) {
    return AttributeList<>{};
  } else {
    return allAttributesOf<typename X::VeskBase>() + ownAttributesOf<X>();
  }
}

template <class X, class A>
concept DeclaresAgain = HasAttribute<X, A::id> && !std::is_same_v<AttributeOf<X, A::id>, A>;

/// X's own descriptions of the attributes with these ids.
template <class X, class... A>
constexpr auto asDeclaredBy(AttributeList<A...>) {
  return AttributeList<AttributeOf<X, A::id>...>{};
}

/// The functions of its bases that X declares again, under their ids, then its own attributes.
template <class X>
constexpr auto declaredAttributesOf() {
  auto const again = []<class A>(A) { return DeclaresAgain<X, A>; };
  return asDeclaredBy<X>(filter(allAttributesOf<typename X::VeskBase>(), again)) +
         ownAttributesOf<X>();
}

/// Whether an X can be a member of its owner's collection.
template <class X>
constexpr bool isCollectionMember =
    std::is_base_of_v<HashMapLink, X> || std::is_base_of_v<RbTreeLink, X>;

/// Whether an attribute can change, and so has callbacks.
template <class A>
constexpr bool isChangeable = !isKind<A, AttributeKind::constant, AttributeKind::computed,
                                      AttributeKind::fixedParameter, AttributeKind::function>;

template <class A>
constexpr bool ownsChildren = isKind<A, AttributeKind::childCollection, AttributeKind::singleChild>;

template <class A>
constexpr bool refersToEntities =
    isKind<A, AttributeKind::reference, AttributeKind::referenceCollection>;

template <class List>
constexpr auto changeableOf(List list) {
  return filter(list, []<class A>(A) { return isChangeable<A>; });
}

template <class X>
constexpr auto entityParametersOf() {
  using Named =
      std::conditional_t<X::entityOptions.named, AttributeList<NameAttribute>, AttributeList<>>;
  return Named{} + filter(allAttributesOf<X>(), []<class A>(A) { return isParameter<A>; });
}

template <class X, class... Args>
concept EntityArguments = argumentsFit<Args...>(entityParametersOf<X>());

template <class X, class = decltype(entityParametersOf<X>())>
struct Parameters;

/// The constructor parameters of the entity type X.
template <class X, class... A>
struct Parameters<X, AttributeList<A...>> {
  using List = AttributeList<A...>;
  using Values = std::tuple<typename A::Value...>;

  static Ptr<X> make(Argument<typename A::Value>... values) { return makePtr<X>(values...); }
  /// Calls `visit` with each parameter's description and its value.
  template <class Visit>
  static void each([[maybe_unused]] Visit&& visit, typename A::Value const&... values) {
    (visit(A{}, values), ...);
  }
};

template <class First, class... Rest>
First firstOf(AttributeList<First, Rest...>);

/// A child's key in its owner's collection is its first parameter.
template <class X>
using KeyParameter = decltype(firstOf(entityParametersOf<X>()));

template <class X>
concept HasFactory = X::entityOptions.hasFactory;

/// The function that makes an X from its parameters.
template <HasFactory X>
inline constexpr auto& factoryOf = Parameters<X>::make;

template <Option options>
using PolicyFor = std::conditional_t<includes(options, Option::ordered), Ordered, Hashed>;

template <template <class, class> class Layer, class Base, class List>
struct Stack {
  using Type = Base;
};
template <template <class, class> class Layer, class Base, class A, class... Rest>
struct Stack<Layer, Base, AttributeList<A, Rest...>>
    : Stack<Layer, Layer<A, Base>, AttributeList<Rest...>> {};

/// Base with one Layer on top of it for each attribute of the list.
template <template <class, class> class Layer, class Base, class List>
using Stacked = typename Stack<Layer, Base, List>::Type;

}  // namespace Vesk
