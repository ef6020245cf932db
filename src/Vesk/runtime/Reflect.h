// From a value or an entity to its reflection adapter.
#pragma once

#include "Vesk/runtime/VeskType.h"

namespace Vesk {

/// An adapter over a copy of a value, or over an entity itself. A const entity's is read-only.
template <class T>
Ptr<GenericIf> reflect(T&& subject, bool readOnly = false) {
  using Subject = std::remove_cvref_t<T>;
  if constexpr (std::is_pointer_v<Subject>) {
    return subject ? reflect(*subject, readOnly) : nullptr;
  } else if constexpr (requires { subject.ptr(); }) {
    return reflect(subject.ptr(), readOnly);
  } else if constexpr (std::is_base_of_v<PtrInterface, Subject>) {
    PtrInterface* const entity = const_cast<Subject*>(&subject);
    return VeskType::genericIf(entity, readOnly || std::is_const_v<std::remove_reference_t<T>>);
  } else {
    return typeOf<Subject>()->genericIf(static_cast<void const*>(&subject), readOnly);
  }
}

}  // namespace Vesk
