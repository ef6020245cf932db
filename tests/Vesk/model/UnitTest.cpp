// Registration, and the options of the value and enumeration patterns, on a small model.
#include <gtest/gtest.h>

#include "Vesk/ValueTesting.h"
#include "Vesk/model/RegistryText.h"
#include "Vesk/model/Unit.h"
#include "Vesk/model/ValueImpl.h"
#include "Vesk/runtime/IntrospectionReactor.h"

namespace Shop::Floor {

using namespace Vesk;
VESK_USING_VALUE_FUNCTIONS

void initShop();

#pragma pack(push, 4)
// The options turn off ordering and the wire form; equality and the text form remain, and the last
// test relies on both.
class Reading : public ValueOf<Reading> {
  VESK_VALUE(Shop::Floor, Reading)
  static constexpr ValueOptions valueOptions{.ordered = false, .hasWireForm = false};

  VESK_VALUE_PARAMETER(2, sensor, U32)
  VESK_VALUE_PARAMETER(3, time, Seconds)
  VESK_VALUE_ATTRIBUTE(4, hash, function, Option::none, U32)
  U32 hash() const { return sensor_; }
};
#pragma pack(pop)
// 4 bytes of sensor and 8 of time: without the packing, aligning time to 8 would bring the size to
// 16.
static_assert(sizeof(Reading) == 12 && std::is_trivially_copyable_v<Reading>);
static_assert(!HasWireForm<Reading> && !std::totally_ordered<Reading>);

/// The descriptor of a would-be entity X, which only says what it declares.
template <class X>
struct EntityType : DeclaredType {
  // X::base() is evaluated here, so the descriptor of Oven asks for that of Device before it is
  // built itself.
  EntityType() : DeclaredType(X::veskShortName, nullptr, X::base()) {}
  TypeDeclaration declaration() const override { return X::declaration(); }
};

struct Device {
  static constexpr char const* veskTypeName = "Shop::Floor::Device";
  static constexpr char const* veskShortName = "Device";
  static VeskType* _fwkType() { return registeredDescriptor<EntityType<Device>>(initShop); }
  static VeskType* base() { return nullptr; }
  static TypeDeclaration declaration() {
    return {
        .kind = TypeDeclaration::Kind::entity,
        .size = 1,
        .attributes =
            {{"run", 258, AttributeKind::function, {}, typeOf<void*>()},
             {"log", 259, AttributeKind::table, {}, typeOf<Reading>(), typeOf<U32>(), "sensor"}},
        .hasIsNondestructing = true};
  }
};

struct Oven {
  // cold = 1 leaves 0 without a literal, and hot follows as 2.
  VESK_NESTED_ENUMERATION(Shop::Floor, Oven, State, cold = 1, hot)

  static constexpr char const* veskTypeName = "Shop::Floor::Oven";
  static constexpr char const* veskShortName = "Oven";
  static VeskType* _fwkType() { return registeredDescriptor<EntityType<Oven>>(initShop); }
  static VeskType* base() { return typeOf<Device>(); }
  // Declares run again under Device's id 258, now with a bool result and a parameter, and adds one
  // attribute for each of six other kinds.
  static TypeDeclaration declaration() {
    using enum AttributeKind;
    VeskType* const device = typeOf<Device>();
    return {
        .kind = TypeDeclaration::Kind::entity,
        .size = 1,
        .parameters = {{"name", "Vesk::Name"}},
        .attributes = {{"run", 258, function, {}, typeOf<bool>(), {}, {}, {{"for", "U8"}}},
                       {"state", 514, plain, {}, typeOf<State>()},
                       {"size", 515, settableParameter, {}, typeOf<U8>()},
                       {"fan", 516, singleChild, {}, device},
                       {"next", 517, reference, {}, device},
                       {"rack", 518, childCollection, {}, device, typeOf<U8>(), "n", {{"n", "U8"}}},
                       {"peer", 519, referenceCollection, {}, device, typeOf<U8>(), "n"}},
        .hasAttrLog = true,
        .keyType = typeOf<Name>()};
  }
};

constinit Unit shop("Shop::Floor", unitTypes<Oven::State, Reading, Device, Oven>);
void initShop() { shop.declare(); }

}  // namespace Shop::Floor

VESK_DEFINE_VALUE(Shop::Floor::Reading, initShop)
VESK_DEFINE_ENUMERATION(Shop::Floor::Oven, State, initShop)

namespace Shop::Floor {
namespace {

using namespace Vesk::Testing;

TEST(Unit, DeclaresOnceWithNestedTypesAfterInheritedAttributes) {
  shop.load();
  // The second load must change nothing; a repeat would show up in the order and in the count of
  // derived types.
  shop.load();
  std::string order;
  for (auto const& declared : IntrospectionReactor::global()->declarations()) {
    std::string_view const path = declared.path.view();
    std::string_view const scope = "Shop::Floor::Oven";
    // Oven's own path leaves an empty rest, hence the blank that opens the expected text.
    if (path.starts_with(scope)) order += std::string(path.substr(scope.size())) + " ";
  }
  // Inherited attributes come first, then the nested State with its literals, then what Oven
  // declares. ::run therefore appears twice, but only the later one is left in the descriptor that
  // the next test prints.
  EXPECT_EQ(order,
            " ::isNondestructing ::run ::log ::State ::State::cold ::State::hot "
            "::veskHasAttrLogInterface ::run ::state ::size ::fan ::next ::rack ::peer ::fwkKey ");
  EXPECT_EQ(IntrospectionReactor::global()->type("Shop::Floor::Oven::State"),
            Oven::_fwkType_State());
  EXPECT_EQ(typeOf<Device>()->derivedTypeQ().size(), 1U);
}

TEST(Unit, AnEntitysFlagsFollowFromEachKind) {
  // fan and next differ in one bit of the second word, 11000400 against 1000400, which sets a
  // child apart from a reference; rack and peer differ in the same bit.
  EXPECT_EQ(registryText(typeOf<Oven>()), R"((name Vesk::Name)
6 isNondestructing bool 2043 0 0
259 log Reading[U32 sensor] 1a20143 400 22
154 veskHasAttrLogInterface bool 22001 400 8
258 run bool(for U8) 20001 400 8
514 state State 220143 1000400 2
515 size U8 22014b 1000400 2
516 fan Device 8220143 11000400 2
517 next Device 8220143 1000400 2
518 rack Device[U8 n](n U8) 9a20143 11000400 22
519 peer Device[U8 n] 9a20143 1000400 22
0 fwkKey Vesk::Name 200001 400 0)");
  EXPECT_EQ(typeOf<Oven>()->attribute(518)->instantiationMode(), 0U);
  EXPECT_FALSE(typeOf<Oven>()->attribute(516)->instantiationMode());
}

TEST(UnitDeathTest, AnInactiveRegistryBindsNamesButDeclaresNothingUntilAskedAgain) {
  // Death tests run first and in a child, so nothing of this model has been asked for yet.
  auto const scenario = [] {
    auto const registry = IntrospectionReactor::global();
    registry->activeIs(false);
    shop.load();
    bool const boundAndBare = registry->type("Shop::Floor::Reading") == typeOf<Reading>() &&
                              typeOf<Reading>()->attributeQ().empty();
    registry->activeIs(true);
    // The declarations skipped while the registry was inactive are made by this call, after which
    // Reading has its three attributes: sensor, time and hash.
    initShop();
    return boundAndBare && typeOf<Reading>()->attributeQ().size() == 3;
  };
  // The scenario runs in the child process, so its answer comes back as an exit code and the
  // registry of this process keeps its state.
  EXPECT_EXIT(std::exit(scenario() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(EnumerationPattern, ANestedOneStartsAtItsFirstNumberAndNamesItsClass) {
  EXPECT_EQ(Oven::StateInstance(2), Oven::State::hot);
  EXPECT_EQ(Oven::StateInstance("cold"), Oven::State::cold);
  EXPECT_FALSE(isLiteral(Oven::State{3}));
  // An unknown number is reported with the class in front, an unknown name without it. Names are
  // matched by case, so Hot is not hot.
  EXPECT_EQ(errorOf([] { Oven::StateInstance(0U); }), "Oven::State");
  EXPECT_EQ(errorOf([] { Oven::StateInstance("Hot"); }), "State");
  // An instance made without a value holds 0, which has no literal, so its text gives the type and
  // the number.
  EXPECT_EQ(typeOf<Oven::State>()->genericIf(nullptr, true)->strRep(), "'Oven::State(0)'");
}

TEST(ValuePattern, APackedUnorderedRecordReflectsItsHashAsAFunction) {
  Reading const reading(7, 0.1);
  EXPECT_EQ(strepToValue<Reading>(valueToStrep(reading)), reading);
  Ptr<GenericIf> const adapter = reflect(reading);
  EXPECT_EQ(call(adapter, 3, Op::get)->as<Seconds>(), 0.1);
  // hash() returns sensor_, hence 7. As a function it takes an argument list, here empty, and
  // refuses a surplus argument.
  EXPECT_EQ(call(adapter, 4, Op::get, listOf())->as<U32>(), 7U);
  EXPECT_EQ(errorOf<UnknownArgException>([&] { call(adapter, 4, Op::get, listOf(1U)); }), "hash");
  EXPECT_THROW(call(adapter, 0, Op::less, adapter), OpNotSupportedException);
}

}  // namespace
}  // namespace Shop::Floor
