#include "Vesk/model/EntityOf.h"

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

}  // namespace Vesk
