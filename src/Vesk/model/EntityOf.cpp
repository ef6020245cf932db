#include "Vesk/model/EntityOf.h"

#include <vector>

namespace Vesk {

void throwParameterDiffers(Entity const& child, char const* parameter, String8 const& requested,
                           String8 const& current) {
  throwNameInUseException("Reinstantiating the entity with name " + strepOf(child.name()) +
                          " where constructor parameter attribute _" + parameter +
                          " has a different value of " + requested + " than the current value of " +
                          current + " not allowed");
}

void throwChildExists(Entity const& child) {
  throwNameInUseException(child.fullName() + " exists already");
}

void throwNullMember(char const* typeName, char const* attribute) {
  // The closing quotation mark is part of the text that callers know.
  throwRangeException(format("null _%s parameter to mutator for %s::%s not allowed\"", attribute,
                             typeName, attribute));
}

void releaseTarget(Ptr<Entity const> target) noexcept {
  using Targets = std::vector<Ptr<Entity const>>;
  // Set while a call further up this thread's stack is letting go of one.
  thread_local Targets* waiting = nullptr;
  if (!target) return;
  if (waiting) return waiting->push_back(std::move(target));
  Targets targets;
  waiting = &targets;
  target = nullptr;
  while (!targets.empty()) {
    Ptr<Entity const> const next = std::move(targets.back());
    targets.pop_back();
  }
  waiting = nullptr;
}

}  // namespace Vesk
