/*
 * Reaches the copy handler and its directory by reflection: the registry's description of their
 * types, calls by attribute id, and construction from argument lists. An adapter around an entity
 * refers to that very object, so effects are checked on the handler directly. Functions are
 * invoked with a get whose index is the argument list, while creating a child is a set whose value
 * is the list. Refused calls are expected to leave the objects as they were.
 */
#include <gtest/gtest.h>

#include "NatCopy/NatCopy.h"
#include "Vesk/ReflectionTesting.h"
#include "Vesk/model/RegistryText.h"

namespace Ip::Nat {
namespace {

using namespace Vesk;
using namespace Vesk::Testing;

// Ids are counted per type: in the directory 258 is the copyHandler child.
constexpr AttributeId handleEntityId = 258;
constexpr AttributeId filterId = 514;
constexpr AttributeId initializeId = 515;

TEST(CopyRegistry, TheHandlerDeclaresItsOwnAfterWhatItInherits) {
  auto const* const type = IntrospectionReactor::global()->type("Ip::Nat::ConfigCopyHandler");
  ASSERT_EQ(type, ConfigCopyHandler::_fwkType());
  EXPECT_EQ(type->baseType(), Cli::Session::EntityCopyGlobalSessionHandler::_fwkType());
  std::string const text = registryText(type);
  EXPECT_TRUE(type->constructorArgNameQ().empty());
  // The line break in front makes the search match only an id at the start of a line.
  EXPECT_LT(text.find("\n391 postAttributeCopy "), text.find("\n154 "));
  // The text is compared to its very end, so an attribute added after initialize fails here. The
  // two adjacent literals join without a break, which keeps handleEntity on one line.
  EXPECT_EQ(text.substr(text.find("\n154 ")), R"(
154 veskHasAttrLogInterface bool 22001 400 8
258 handleEntity bool(ec Cli::Session::EntityCopy, dst Vesk::Entity, src Vesk::Entity, )"
                                              R"(path Vesk::String) 20001 400 8
514 filteredAttribute AttributeFilter 8220143 11000400 2
515 initialize void* 20001 400 8)");
}

TEST(CopyRegistry, OnlyTheDirectoryIsCreatedByName) {
  auto const* const type = IntrospectionReactor::global()->type("Ip::Nat::NatConfigCopyHandlerDir");
  EXPECT_EQ(registryText(type), R"((name Vesk::Name)
1 name Vesk::Name 202001 40000400 0
6 isNondestructing bool 2043 1000000 0
154 veskHasAttrLogInterface bool 22001 400 8
258 copyHandler ConfigCopyHandler 8220143 11000400 2)");
  // The directory's only constructor parameter is its name, which is what newEntity supplies. The
  // handler takes none and refuses.
  EXPECT_EQ(type->newEntity("dir", nullptr)->name(), "dir");
  EXPECT_THROW(ConfigCopyHandler::_fwkType()->newEntity("x", nullptr), OpNotSupportedException);
}

class HandlerReflection : public testing::Test {
 protected:
  Ptr<ConfigCopyHandler> const handler = configCopyHandlerFactory();
  Ptr<GenericIf> const view = reflect(handler);
  // Both views share the one handler, so a change made through either is visible in the other.
  Ptr<GenericIf> const readOnlyView = reflect(handler, true);
};

TEST_F(HandlerReflection, FunctionsRunEvenThroughAReadOnlyView) {
  // Surplus arguments are refused before the function runs, as the missing filter shows two lines
  // below.
  EXPECT_EQ(refusal<UnknownArgException>(view, initializeId, Op::get, listOf(1U)), "initialize");
  // Creating a child is a change, and constness stops it.
  EXPECT_THROW(call(readOnlyView, filterId, Op::set, nullptr, listOf()), ConstException);
  EXPECT_FALSE(handler->filteredAttribute());
  // Calling a function is a get, so constness does not stop it although it creates the filter. It
  // returns nothing, hence the null adapter.
  EXPECT_FALSE(call(readOnlyView, initializeId, Op::get, listOf()));
  EXPECT_TRUE(handler->filteredAttribute()->attributeName("version"));

  auto const source = makePtr<NatTwiceConfig>(1);
  auto const destination = makePtr<NatTwiceConfig>(1);
  source->protocolIs(6);
  auto const arguments =
      listOf(Cli::Session::entityCopyFactory(), destination, source, String8("/rule"));
  auto const changed = call(readOnlyView, handleEntityId, Op::get, arguments);
  EXPECT_TRUE(changed->as<bool>());
  // The result follows the view it was obtained through and is read-only as well.
  EXPECT_TRUE(changed->readOnly());
  EXPECT_EQ(destination->version(), 1U);
}

TEST_F(HandlerReflection, BadArgumentsOfACopyChangeNothing) {
  auto const ec = Cli::Session::entityCopyFactory();
  auto const src = makePtr<NatTwiceConfig>(1);
  auto const dst = makePtr<NatTwiceConfig>(1);
  src->protocolIs(6);
  String8 const path = "/rule";
  Ptr<Entity> const none;
  auto const copyWith = [&](auto const&... arguments) {
    // The list is captured by value because the call runs later, inside errorOf, when the
    // arguments of copyWith may be gone.
    return [this, list = listOf(arguments...)] { call(view, handleEntityId, Op::get, list); };
  };
  EXPECT_EQ(errorOf<UnknownArgException>(copyWith(ec, dst, src, path, path)), "handleEntity");
  // A null reference cannot serve as a string and counts as a missing path.
  EXPECT_EQ(errorOf<TypeException>(copyWith(ec, dst, src, none)), "path");
  // Two arguments are missing, and the first of them is named.
  EXPECT_EQ(errorOf<TypeException>(copyWith(ec, dst)), "src");
  EXPECT_EQ(errorOf<TypeException>(copyWith(ec, dst, src, 1U)), "U32");
  // An entity of the wrong type is reported under its own type, not under the parameter's name.
  EXPECT_EQ(errorOf<TypeException>(copyWith(src, dst, src, path)), "NatTwiceConfig");
  // A null entity is a valid argument. It reaches the handler, whose own check refuses it.
  EXPECT_EQ(errorOf(copyWith(none, dst, src, path)),
            "cannot copy '/rule': there is no copy context");
  EXPECT_EQ(refusal<OpNotSupportedException>(view, handleEntityId, Op::set), "handleEntity");
  EXPECT_EQ(dst->protocol(), 0);
}

TEST_F(HandlerReflection, AnswersForItsBasesToo) {
  EXPECT_EQ(view->attributeId("handleEntity"), handleEntityId);
  EXPECT_EQ(view->attributeId("postAttributeCopy"), 391);
  EXPECT_EQ(handler->attributeString(handleEntityId), "handleEntity");
  EXPECT_EQ(handler->attributeString(initializeId), "initialize");
  // The conversion to a base must give the same object, not a copy.
  EXPECT_EQ(&view->as<Cli::Session::EntityCopyHandler>(), handler.ptr());
  EXPECT_EQ(&view->as<Entity>(), handler.ptr());
  // The message names the type that is there, not the one that was asked for.
  EXPECT_EQ(errorOf<TypeException>([&] { view->as<Config>(); }), "ConfigCopyHandler");

  // The list holds the constructor arguments of the new child, here its name.
  call(view, 387, Op::set, nullptr, listOf(Name("one")));
  EXPECT_EQ(handler->copied()->name(), "one");
  handler->postAttributeCopyIs(4, nullptr, nullptr, "/path", "attribute");
  EXPECT_EQ(view->attributeIterator(391).key()->as<U32>(), 4U);
}

TEST_F(HandlerReflection, ReportsAllButTheQueuesMetadata) {
  Reports reports(view);
  handler->initialize();
  handler->externalDestIs(Cli::Session::statusFactory("elsewhere"));
  handler->postAttributeCopyEnq(nullptr, nullptr, "/path", "attribute");
  // The enqueued entry got key 1. What else the queue changes to keep its order is not reported.
  EXPECT_EQ(reports.take(), "514 389 391[1] ");
}

TEST(CopyListConstructors, TakeANameForTheDirectoryAndNothingForTheHandler) {
  auto const dir = NatConfigCopyHandlerDir::_fwkType()->genericIf(listOf(Name("dir")).ptr(), true);
  // The handler's constructor takes no argument. The refusal comes before anything is created, so
  // the get that follows finds null.
  EXPECT_EQ(refusal<UnknownArgException>(dir, 258, Op::set, nullptr, listOf(1U)), "copyHandler");
  EXPECT_FALSE(call(dir, 258, Op::get));
  auto const child = call(dir, 258, Op::set, nullptr, listOf());
  // The child hangs in the tree below the directory, as its full name shows.
  EXPECT_EQ(child->as<ConfigCopyHandler>().fullName(), "/dir/copyHandler");

  auto const* const type = ConfigCopyHandler::_fwkType();
  EXPECT_FALSE(type->genericIf(listOf().ptr(), true)->readOnly());
  // The directory's list form needs a name; the same list is one argument too many here.
  EXPECT_EQ(errorOf<UnknownArgException>([&] { type->genericIf(listOf(Name("x")).ptr(), false); }),
            "ConfigCopyHandler");
}

}  // namespace
}  // namespace Ip::Nat
