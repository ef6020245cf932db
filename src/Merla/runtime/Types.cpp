/*
 * Prints the table's modes, descriptors and iteration hints as short text, such as "IterHint{
 * version 6, slot 12, bucket 3 }".
 */
#include "Merla/runtime/Types.h"

#include <ostream>

namespace Merla {

std::ostream& operator<<(std::ostream& out, MerlaType type) {
  switch (type) {
    case MerlaType::writer: return out << "writer";
    case MerlaType::shadow: return out << "shadow";
    case MerlaType::reader: return out << "reader";
    case MerlaType::keyshadow: return out << "keyshadow";
  }
  // Reached only by a value outside the enumeration, which prints as nothing and leaves the stream
  // usable.
  return out;
}

std::ostream& operator<<(std::ostream& out, MapDescriptor const& descriptor) {
  return out << "md{ mode:" << descriptor.mode << " localMem:" << descriptor.localMem
             << " maxSize:" << descriptor.maxSize << " fixedCapacity:" << descriptor.fixedCapacity
             << " }";
}

std::ostream& operator<<(std::ostream& out, IterHint const& hint) {
  return out << "IterHint{ version " << hint.version << ", slot " << hint.slot << ", bucket "
             << hint.bucket << " }";
}

}  // namespace Merla
