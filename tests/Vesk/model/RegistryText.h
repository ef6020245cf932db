// A descriptor as lines of text, for comparison with what should have been declared.
#pragma once

#include <string>

#include "Vesk/runtime/VeskType.h"

namespace Vesk::Testing {

inline std::string parametersText(std::vector<Name> const& names, std::vector<Name> const& types) {
  std::string text;
  for (std::size_t index = 0; index < names.size(); ++index) {
    text += (index ? ", " : "") + names[index].stdString() + " " + types.at(index).stdString();
  }
  return "(" + text + ")";
}

/// The constructor's parameters, then a line for each attribute:
///
///   id name valueType[keyType keyField](parameters) firstWord secondWord introspectionFlags
inline std::string registryText(VeskType const* type) {
  std::string text = parametersText(type->constructorArgNameQ(), type->constructorArgTypeQ());
  for (auto const& place : type->attributeQ()) {
    VeskAttr const& attribute = *place.fwkValue();
    text += format("\n%d %s %s", attribute.id(), attribute.name().charPtr(),
                   attribute.valueType()->name().charPtr())
                .view();
    if (attribute.keyType()) {
      text += "[" + attribute.keyType()->name().stdString();
      if (!attribute.keyAttrName().empty()) text += " " + attribute.keyAttrName().stdString();
      text += "]";
    }
    if (!attribute.instantiationArgNameQ().empty()) {
      text += parametersText(attribute.instantiationArgNameQ(), attribute.instantiationArgTypeQ());
    }
    text += format(" %x %x %x", attribute.flags().first, attribute.flags().second,
                   unsigned{attribute.introspectionFlags()})
                .view();
  }
  return text;
}

}  // namespace Vesk::Testing
