// The types by which a table's time limit and sample size are set, through the table, its shadow
// and a control attribute: the seconds by const reference, the slots and flags by value.
#include "Merla/MerlaBase.h"
#include "Merla/MerlaShadow.h"
#include "Merla/runtime/ControlBase.h"
#include "Vesk/SignatureTesting.h"

namespace Merla {
namespace {

using Vesk::Testing::takes;

static_assert(takes<void (MerlaBase::*)(double const&)>(&MerlaBase::yieldTimeIs));
static_assert(takes<void (MerlaBase::*)(unsigned int)>(&MerlaBase::sampleIs));
static_assert(takes<void (MerlaBase::*)(bool)>(&MerlaBase::notifying));
static_assert(takes<void (MerlaShadow::*)(double const&)>(&MerlaShadow::yieldTimeIs));
static_assert(takes<void (MerlaShadow::*)(unsigned int)>(&MerlaShadow::sampleIs));
static_assert(takes<void (MerlaShadow::*)(bool)>(&MerlaShadow::notifying));
static_assert(takes<void (ControlBase::*)(double const&) const>(&ControlBase::yieldTimeIs));
static_assert(takes<void (ControlBase::*)(unsigned int) const>(&ControlBase::sampleIs));

}  // namespace
}  // namespace Merla
