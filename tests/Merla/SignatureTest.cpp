// The types by which a table's time limit and sample size are set, through the table and through
// a control attribute: the seconds by const reference, the slots by value.
#include "Merla/MerlaBase.h"
#include "Merla/runtime/ControlBase.h"
#include "Vesk/SignatureTesting.h"

namespace Merla {
namespace {

using Vesk::Testing::takes;

static_assert(takes<void (MerlaBase::*)(double const&)>(&MerlaBase::yieldTimeIs));
static_assert(takes<void (MerlaBase::*)(unsigned int)>(&MerlaBase::sampleIs));
static_assert(takes<void (ControlBase::*)(double const&) const>(&ControlBase::yieldTimeIs));
static_assert(takes<void (ControlBase::*)(unsigned int) const>(&ControlBase::sampleIs));

}  // namespace
}  // namespace Merla
