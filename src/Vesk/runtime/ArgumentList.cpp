/*
 * Holds argument lists for reflection and reads them back in order. A list is wrapped in an
 * adapter; ArgumentReader unwraps it, hands out one argument per call and finally checks that none
 * is left.
 */
#include "Vesk/runtime/ArgumentList.h"

#include "Vesk/runtime/VeskType.h"

namespace Vesk {
namespace {

GenericIf::List::Queue const& queueOf(GenericIf const* list) {
  // The cast of a null pointer gives null, so a missing list throws too.
  if (!dynamic_cast<GenericIf::List_ const*>(list)) {
    GenericIf::throwTypeException("Vesk::GenericIf::List_");
  }
  return list->as<GenericIf::List>().genericIf();
}

}  // namespace

GenericIf::List::List(std::initializer_list<Ptr<GenericIf>> arguments) {
  for (Ptr<GenericIf> const& argument : arguments) genericIfEnq(argument);
}

Ptr<GenericIf::List_> GenericIf::List_::GenericIf_Is(List const& list, bool readOnly) {
  return makePtr<List_>(list, readOnly);
}

void* GenericIf::List_::voidPtrIs(Ptr<VeskType const> const& type) const {
  if (type != List::_fwkType()) throwTypeException(List::veskShortName);
  return &list_;
}

String8 GenericIf::List_::strRep() const {
  String8 text;
  for (List::VeskGenericIf const& node : list_.genericIf()) {
    if (!text.empty()) text += ", ";
    text += node.fwkValue() ? node.fwkValue()->strRep() : "None";
  }
  return "[" + text + "]";
}

// position_ walks the reader's own copy, so arguments_ must stay declared before it.
ArgumentReader::ArgumentReader(GenericIf const* list)
    : arguments_(queueOf(list)), position_(&arguments_) {}

GenericIf const* ArgumentReader::nextOrNull(char const* parameter) {
  if (atEnd()) GenericIf::throwTypeException(parameter);
  GenericIf const* const argument = position_->fwkValue().ptr();
  // The adapter outlives this step because the copied queue still holds a reference to it.
  ++position_;
  return argument;
}

GenericIf const& ArgumentReader::next(char const* parameter) {
  GenericIf const* const argument = nextOrNull(parameter);
  if (!argument) GenericIf::throwTypeException(parameter);
  return *argument;
}

void ArgumentReader::finish(char const* subject) const {
  if (!atEnd()) GenericIf::throwUnknownArgException(subject);
}

}  // namespace Vesk
