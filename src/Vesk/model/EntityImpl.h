// What is compiled once for each entity type, in the library that defines it.
#pragma once

#include "Vesk/model/EntityType.h"

namespace Vesk {

// Implements the virtual members of EntityOf by expanding X's attribute list at compile time, so
// each operation becomes a run of typed steps over the attributes that X itself declares. Naming,
// child search, parent changes and destruction cover one level of the hierarchy and pass on to
// Base for the rest. Destruction depends on its order: children leave first, then observers are
// released, and references are let go last.
template <class X, class Base>
VeskType* EntityOf<X, Base>::fwkType() const {
  return X::_fwkType();
}

template <class X, class Base>
String8 EntityOf<X, Base>::attributeString(AttributeId id) const {
  // Only X's own attributes are searched here; an id without a name at this level goes up through
  // Base.
  char const* const name = findName(ownAttributesOf<X>(), id);
  return name ? name : Base::attributeString(id);
}

template <class X, class Base>
bool EntityOf<X, Base>::veskHasAttrLogInterface() const {
  return X::entityOptions.hasAttrLog;
}

// Inherited children are visited first, and the walk ends at the first visit that returns true. An
// empty single child is skipped.
template <class X, class Base>
bool EntityOf<X, Base>::veskAnyChild(std::function<bool(Entity&)> const& visit) const {
  if (Base::veskAnyChild(visit)) return true;
  return anyOf(ownAttributesOf<X>(), [&]<class A>(A) {
    if constexpr (isKind<A, AttributeKind::singleChild>) {
      return A::get(self()) && visit(*A::get(self()));
    } else if constexpr (isKind<A, AttributeKind::childCollection>) {
      for (auto at = A::get(self()).begin(); at; at.advance()) {
        if (visit(*at.ptr())) return true;
      }
    }
    return false;
  });
}

template <class X, class Base>
bool EntityOf<X, Base>::veskIsSameInstance(Entity const& other) const {
  // The types must match exactly, which is also what makes the static_cast below valid.
  if (other.fwkType() != fwkType()) return false;
  // Looks for one fixed parameter that differs. Two entities that differ only in a settable
  // parameter still count as the same instance.
  return !anyOf(entityParametersOf<X>(), [&]<class P>(P) {
    return isKind<P, AttributeKind::fixedParameter> &&
           !(P::get(self()) == P::get(static_cast<X const&>(other)));
  });
}

template <class X, class Base>
void EntityOf<X, Base>::veskSettableParametersFrom(Entity const& other) {
  forEach(entityParametersOf<X>(), [&]<class P>(P) {
    if constexpr (isKind<P, AttributeKind::settableParameter>) {
      // The cast to a reference throws std::bad_cast if other is not an X.
      P::set(self(), P::get(dynamic_cast<X const&>(other)));
    }
  });
}

template <class X, class Base>
void EntityOf<X, Base>::handleParent(Ptr<Entity> const& formerParent) {
  Base::handleParent(formerParent);
  forEach(ownAttributesOf<X>(), [&]<class A>(A) {
    if constexpr (isKind<A, AttributeKind::table>) A::of(self()).handleParent();
  });
}

template <class X, class Base>
String8 EntityOf<X, Base>::veskKeyString() const {
  // An X without constructor parameters has no key to print, so it takes the name as a named type
  // does.
  if constexpr (X::entityOptions.named || std::tuple_size_v<typename Parameters<X>::Values> == 0) {
    return this->name();
  } else {
    return strepOf(fwkKey());
  }
}

template <class X, class Base>
bool EntityOf<X, Base>::veskIsOwnAdapter(Entity::VeskNboAttrLogSa const& adapter) const {
  if constexpr (X::entityOptions.hasAttrLog) {
    return dynamic_cast<AdapterOf<X> const*>(&adapter) != nullptr;
  } else {
    return false;
  }
}

template <class X, class Base>
Ptr<Entity::VeskNboAttrLogSa> EntityOf<X, Base>::veskNewAdapter(Vesk_BitSet flags, U32 value,
                                                                Ptr<NboAttrLog::Out> const& out,
                                                                PtrInterface* channelEntry) {
  if constexpr (X::entityOptions.hasAttrLog) {
    return makePtr<AdapterOf<X>>(flags, &self(), value, out, channelEntry);
  } else {
    // Goes straight to Entity's version, passing over Base even if Base has an adapter of its own.
    return Entity::veskNewAdapter(flags, value, out, channelEntry);
  }
}

template <class X, class Base>
void EntityOf<X, Base>::veskDestruct() noexcept {
  auto const removeChildren = [&]<class A>(A) {
    if constexpr (isKind<A, AttributeKind::singleChild>) {
      veskSingleChildDel<A>();
    } else if constexpr (isKind<A, AttributeKind::childCollection>) {
      veskRemoveAll<A>();
    }
  };
  // The first pass notifies, so it must run before the root of the hierarchy releases the
  // observers.
  forEach(ownAttributesOf<X>(), removeChildren);
  if constexpr (std::is_same_v<Base, Entity>) {
    this->releaseObservers();
  } else {
    Base::veskDestruct();  // Now, while the observers that it notifies still find a whole X.
  }
  // Children that observers have added meanwhile must not keep a dead parent. They go unheard, or
  // an observer that puts back whatever is removed would never let the entity end.
  forEach(ownAttributesOf<X>(), removeChildren);
  // Each pointer is emptied before its target is released. If A holds the last reference to B, and
  // B to C, then B's end only queues C in releaseTarget, and C ends after B has returned, so stack
  // depth does not grow with the chain.
  forEach(ownAttributesOf<X>(), [&]<class A>(A) {
    constexpr bool mayRefer = isKind<A, AttributeKind::reference> || isParameter<A>;
    if constexpr (mayRefer && isPtr<typename A::Value>) {
      releaseTarget(std::exchange(A::of(self()), nullptr));
    }
  });
}

}  // namespace Vesk

/// Outside every namespace, with T's full name. `routine` registers the unit that T belongs to.
#define VESK_DEFINE_ENTITY(T, routine)                                                 \
  Vesk::VeskType* T::_fwkType() { return Vesk::registeredDescriptor<_Type>(routine); } \
  template class Vesk::EntityOf<T, T::VeskBase>;
