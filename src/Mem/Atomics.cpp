/*
 * Formats a versioned word for the traces and error texts elsewhere.
 */
#include "Mem/Atomics.h"

#include "Oskel/Text.h"

namespace Mem {

std::ostream& operator<<(std::ostream& out, VerU32 pair) {
  return out << Oskel::Hex{pair.version} << ':' << pair.value;
}

}  // namespace Mem
