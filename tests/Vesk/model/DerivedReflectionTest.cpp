// Function attributes and derivation, on two small types of the test's own.
#include <gtest/gtest.h>

#include "Vesk/ReflectionTesting.h"
#include "Vesk/model/EntityImpl.h"
#include "Vesk/model/RegistryText.h"
#include "Vesk/model/Unit.h"

namespace Shop {

using namespace Vesk;

class Tool : public EntityOf<Tool> {
  VESK_ENTITY(Shop, Tool, .named = false, .hasAttrLog = false)
  virtual String8 use(Ptr<Tool const> const&, String8) { return "tool"; }
  VESK_FUNCTION(258, use, "with", "how")
  VESK_MAP(259, notch, Notch, U32, bool, Option::ordered)
  VESK_ATTRIBUTE(260, wear, Wear, U32, 0, Option::unreported)
};

class Saw : public EntityOf<Saw, Tool> {
  VESK_ENTITY(Shop, Saw, .named = false, .hasFactory = true, .hasAttrLog = false)
  String8 use(Ptr<Tool const> const& with, String8 how) override {
    return how + (with ? " together" : " alone");
  }
  // Reuses Tool's id 258, which makes this replace the inherited declaration and gives the
  // parameter its new name, guide.
  VESK_FUNCTION(258, use, "guide", "how")
  VESK_ATTRIBUTE(386, sharp, Sharp, bool, false)
  void sharpen() { sharpIs(true); }
  VESK_FUNCTION(387, sharpen)
};

// Constant-initialized, so it is ready even if a static initializer elsewhere calls declareShop
// first.
static constinit Unit unit("Shop", unitTypes<Tool, Saw>);
static void declareShop() { unit.declare(); }

}  // namespace Shop

VESK_DEFINE_ENTITY(Shop::Tool, Shop::declareShop)
VESK_DEFINE_ENTITY(Shop::Saw, Shop::declareShop)

namespace Shop {
namespace {

using namespace Vesk::Testing;

TEST(DerivedReflection, AFunctionDeclaredAgainReplacesTheInheritedOne) {
  // The replaced use is listed after Tool's notch and wear, among Saw's own attributes, though its
  // id is lower.
  EXPECT_EQ(registryText(Saw::_fwkType()), R"(()
1 name Vesk::Name 202001 40000400 0
6 isNondestructing bool 2043 0 0
259 notch bool[U32] 1a20143 400 2
260 wear U32 220143 400 2
258 use Vesk::String(guide Shop::Tool, how Vesk::String) 20001 400 8
386 sharp bool 220143 400 2
387 sharpen void* 20001 400 8)");
}

TEST(DerivedReflection, AFunctionRunsEvenThroughAReadOnlyViewButOnlyWithAllItsArguments) {
  auto const saw = makePtr<Saw>();
  auto const view = reflect(saw, true);
  String8 const how = "cut";
  EXPECT_EQ(view->attribute("use", listOf(saw, how))->as<String8>(), "cut together");
  // A null Ptr counts as an argument given; leaving one out does not.
  EXPECT_EQ(view->attribute("use", listOf(Ptr<Tool>(), how))->as<String8>(), "cut alone");
  // The expected text tells the cases apart: a missing or mistyped second argument gives its name,
  // a wrong first one the type that was passed, and a surplus one the function.
  EXPECT_EQ(refusal<TypeException>(view, 258, Op::get, listOf(saw)), "how");
  EXPECT_EQ(refusal<TypeException>(view, 258, Op::get, listOf(saw, Ptr<Tool>())), "how");
  EXPECT_EQ(refusal<TypeException>(view, 258, Op::get, listOf(how, how)), "Vesk::String");
  EXPECT_EQ(refusal<UnknownArgException>(view, 258, Op::get, listOf(saw, how, how)), "use");

  // Even a function without parameters wants an argument list, so this call fails while the one
  // with an empty listOf() below succeeds.
  EXPECT_EQ(refusal<TypeException>(view, 387, Op::get), "Vesk::GenericIf::List_");
  EXPECT_EQ(refusal<UnknownArgException>(view, 387, Op::get, listOf(how)), "sharpen");
  EXPECT_EQ(refusal<OpNotSupportedException>(reflect(saw), 387, Op::set, listOf()), "sharpen");
  EXPECT_FALSE(saw->sharp());
  // sharpen returns void, so the result is null; the call still changes saw through the read-only
  // view.
  EXPECT_FALSE(view->attribute("sharpen", listOf()));
  EXPECT_TRUE(saw->sharp());
}

TEST(DerivedReflection, TheAttributesOfABaseAreReachedAndReported) {
  // Saw has a factory, so its descriptor can build one from an empty argument list.
  auto const view = Saw::_fwkType()->genericIf(listOf().ptr(), true);
  Reports reports(view);
  view->attributeIs("notch", reflect(3U), reflect(true));
  view->attributeIs("wear", reflect(1U));
  view->attributeIs("sharp", reflect(true));
  // wear was set too but is declared unreported, so 260 is absent.
  EXPECT_EQ(reports.take(), "259[3] 386 ");
  EXPECT_EQ(view->as<Tool>().wear(), 1U);
  EXPECT_EQ(keysFrom(view->attributeIterator(259)), "3 ");
  // Starting at key 2 finds nothing, though 3 follows it: the key itself must be present.
  EXPECT_EQ(keysFrom(view->attributeIteratorKey(259, reflect(2U))), "");
  EXPECT_FALSE(view->attribute("veskHasAttrLogInterface")->as<bool>());
  EXPECT_EQ(errorOf<TypeException>([&] { reflect(makePtr<Tool>())->as<Saw>(); }), "Tool");
}

}  // namespace
}  // namespace Shop
