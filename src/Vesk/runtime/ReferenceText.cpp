/*
 * Writes an entity pointer as its quoted full name or None, and turns such text back into an
 * entity by a lookup from a given entity or the root directory. The typed reader in the header
 * runs that lookup, then calls cannotConvert when the entity found has the wrong type.
 */
#include "Vesk/runtime/ReferenceText.h"

#include <cxxabi.h>

#include <cstdlib>

#include "Vesk/runtime/Dir.h"

namespace Vesk {
namespace {

constexpr std::string_view noEntity = "None";

}  // namespace

String8 demangle(std::type_info const& type) {
  // The demangler allocates with malloc, hence std::free; on failure it gives null and the mangled
  // name is returned.
  std::unique_ptr<char, void (*)(void*)> const readable(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, nullptr), std::free);
  return readable ? readable.get() : type.name();
}

String8 valueToStrepOfRawPtr(Entity const* entity, std::type_info const&) {
  return entity ? strepOf(entity->fullName()) : String8(noEntity);
}

Ptr<PtrInterface> sequenceToValueOfPtr(TextPosition& position, TextPosition const& end,
                                       Entity* top) {
  if (textBetween(position, end).starts_with(noEntity)) {
    needString(position, end, noEntity);
    return nullptr;
  }
  return findEntity(top ? *top : Dir::root(), Text<String8>::read(position, end).view());
}

void cannotConvert(TextPosition const& position, TextPosition const&,
                   std::type_info const& wanted) {
  throwRangeException(format("cannot convert the reference before column %d of %s to %s",
                             position.index(), position.string().charPtr(),
                             demangle(wanted).charPtr()));
}

}  // namespace Vesk
