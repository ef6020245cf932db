/*
 * Converts between literal numbers and names by scanning the text of the declared list, with no
 * table beside it. Searching by name goes through name() for each candidate, so both directions
 * read the list alike.
 */
#include "Vesk/model/Enumeration.h"

#include "Vesk/model/Declaration.h"

namespace Vesk {

String8 Literals::name(U32 number) const {
  if (!has(number)) return format("%s(%d)", scopedName_, static_cast<S32>(number));
  std::string_view rest = list_;
  // In "init = 1, up, down", number 3 passes two commas, leaving " down". Number 1 passes none,
  // and the cut at the first space drops "= 1".
  for (U32 passed = first_; passed != number; ++passed) rest.remove_prefix(rest.find(',') + 1);
  rest.remove_prefix(rest.find_first_not_of(' '));
  return rest.substr(0, rest.find_first_of(" ,"));
}

U32 Literals::number(String8 const& wanted) const {
  for (U32 candidate = first_; has(candidate); ++candidate) {
    if (name(candidate) == wanted) return candidate;
  }
  throwRangeException(shortName_);
}

TypeDeclaration declareEnumeration(VeskType* type, Literals const& literals) {
  TypeDeclaration declaration{TypeDeclaration::Kind::enumeration, sizeof(U32)};
  for (U32 number = literals.first(); literals.has(number); ++number) {
    declaration.attributes.push_back({literals.name(number), static_cast<AttributeId>(number),
                                      AttributeKind::constant, Option::none, type});
  }
  declaration.hasValueAttribute = true;
  return declaration;
}

}  // namespace Vesk
