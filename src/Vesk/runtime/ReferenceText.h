// The text form of a reference: the entity's full name as a quoted string, or None.
#pragma once

#include <typeinfo>

#include "Vesk/Text.h"
#include "Vesk/runtime/Entity.h"

namespace Vesk {

/// The type's name as the source spells it.
String8 demangle(std::type_info const& type);

String8 valueToStrepOfRawPtr(Entity const* entity, std::type_info const& = typeid(Entity));

/// Reads a reference to an entity at or below `top`, which by default is Dir::root(). A name that
/// leads to no entity gives null.
Ptr<PtrInterface> sequenceToValueOfPtr(TextPosition& position, TextPosition const& end,
                                       Entity* top = nullptr);

/// Throws the range error for a reference, just read, to an entity that is no `wanted`.
[[noreturn]] void cannotConvert(TextPosition const& position, TextPosition const& end,
                                std::type_info const& wanted);

template <std::derived_from<Entity> E>
Ptr<E> sequenceToValue(TextPosition& position, TextPosition const& end, Ptr<E>* = nullptr) {
  Ptr<PtrInterface> const object = sequenceToValueOfPtr(position, end);
  Ptr<E> entity = dynamicCast<E>(object);
  if (object && !entity) cannotConvert(position, end, typeid(E));
  return entity;
}

template <class E>
struct Text<Ptr<E>> {
  static String8 write(Ptr<E> const& entity) { return valueToStrepOfRawPtr(entity.ptr()); }
  static Ptr<E> read(TextPosition& position, TextPosition const& end) {
    return sequenceToValue<E>(position, end);
  }
};

}  // namespace Vesk
