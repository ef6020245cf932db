/*
 * Copies one twice-NAT rule onto another through the handler's base class and checks the result,
 * the version count, the refusals and the trace. The handler's filter decides whether the version
 * takes part in the copy, and it does so only after initialize has filled that filter. The later
 * tests use no rules: they let observers remove or recreate children while those are being created
 * or while their owner dies. They expect returned pointers to stay valid and no child to keep a
 * dead parent.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "NatCopy/NatCopy.h"
#include "Vesk/LogTesting.h"

namespace Ip::Nat {
namespace {

using Cli::Session::EntityCopyGlobalSessionHandler;
using Cli::Session::EntityCopyHandler;
using Vesk::Entity;
using Vesk::makePtr;
using Vesk::Ptr;

/// A rule that differs from a new one in every attribute.
Ptr<NatTwiceConfig> filledRule(Vesk::U8 group) {
  auto rule = makePtr<NatTwiceConfig>(group);
  rule->srcIpAndPortOldIs({Keplo::IpAddr(1), 10});
  rule->dstIpAndPortOldIs({Keplo::IpAddr(2), 20});
  rule->srcIpAndPortNewIs({Keplo::IpAddr(3), 30});
  rule->dstIpAndPortNewIs({Keplo::IpAddr(4), 40});
  rule->protocolIs(6);
  // Far from the 0 of a new rule, so a copied version (71 after the increase) can be told from a
  // counted one (1).
  rule->versionIs(70);
  return rule;
}

class Copy : public testing::Test {
 protected:
  /// As a session calls it: through the base.
  bool copy(Ptr<Entity> const& dst, Ptr<Entity const> const& src) {
    // The context is a member so that a test can clear it and see the copy refused.
    return static_cast<EntityCopyHandler&>(*handler).handleEntity(context, dst, src, "/rule");
  }

  Ptr<ConfigCopyHandler> const handler = configCopyHandlerFactory();
  Ptr<Cli::Session::EntityCopy> context = Cli::Session::entityCopyFactory();
  Ptr<NatTwiceConfig> const source = filledRule(3);
  // Has the same group as the source, since a copy between groups is refused.
  Ptr<NatTwiceConfig> const destination = makePtr<NatTwiceConfig>(3);
};

TEST_F(Copy, AChangeRaisesTheVersionByOneAndReachesAPeer) {
  // Without this the version would be copied as well, and the destination would end at 71 instead
  // of 1.
  handler->initialize();
  Vesk::Testing::Log log;
  auto const peer = log.copyOf(destination);

  EXPECT_TRUE(copy(destination, source));
  // Four address pairs, the protocol and the version make six records, each sent once.
  EXPECT_EQ(labels(log.settle()), "259 260 261 262 263 264");
  EXPECT_EQ(peer->dstIpAndPortNew(), source->dstIpAndPortNew());
  EXPECT_EQ(peer->version(), 1U);
  EXPECT_EQ(source->version(), 70U);

  // The versions still differ, 70 against 1, but the version is filtered out. Nothing else
  // differs, so nothing is sent and the version stays.
  EXPECT_FALSE(copy(destination, source));
  EXPECT_EQ(labels(log.settle()), "");
  EXPECT_EQ(destination->version(), 1U);

  // The version is unsigned and wraps: 0xFFFFFFFF plus one reaches the peer as 0. The protocol is
  // changed too, because a copy without a difference would not raise it.
  destination->versionIs(0xFFFFFFFF);
  source->protocolIs(17);
  EXPECT_TRUE(copy(destination, source));
  log.settle();
  EXPECT_EQ(peer->protocol(), 17);
  EXPECT_EQ(peer->version(), 0U);
}

TEST_F(Copy, TheVersionIsLeftOutOnlyOnceThePresentFilterHasBeenInitialised) {
  // With no filter the version is copied as 70 and then raised by one.
  EXPECT_TRUE(copy(destination, source));
  EXPECT_EQ(destination->version(), 71U);
  EXPECT_FALSE(handler->filteredAttribute());

  handler->initialize();
  auto const filter = handler->filteredAttribute();
  // A second call must keep the filter object that is already there.
  handler->initialize();
  EXPECT_EQ(handler->filteredAttribute(), filter);
  // Only the versions differ now, 71 against 70, and the filter hides that.
  EXPECT_FALSE(copy(destination, source));

  handler->filteredAttributeDel();
  // Creates a filter that initialize has not filled, so the version counts as a difference again.
  handler->filteredAttributeIs();
  EXPECT_TRUE(copy(destination, source));
}

TEST_F(Copy, ARefusalNamesTheFirstConditionAndChangesNothing) {
  auto const refusal = [&](Ptr<Entity> const& dst, Ptr<Entity const> const& src) {
    return Vesk::Testing::errorOf([&] { copy(dst, src); });
  };
  std::string const prefix = "cannot copy '/rule': ";
  // The groups are compared with everything else in order; the calls below have several faults
  // each.
  EXPECT_EQ(refusal(destination, filledRule(4)),
            prefix + "the source is of group 4 and the destination of group 3");
  // Stays null for the rest of the test, so each later call also lacks a context. That the other
  // messages still appear shows that the context is examined after source and destination.
  context = nullptr;
  EXPECT_EQ(refusal(nullptr, nullptr), prefix + "there is no source");
  EXPECT_EQ(refusal(nullptr, handler), prefix + "the source is not a twice-NAT rule");
  EXPECT_EQ(refusal(nullptr, source), prefix + "there is no destination");
  EXPECT_EQ(refusal(handler, source), prefix + "the destination is not a twice-NAT rule");
  EXPECT_EQ(refusal(destination, source), prefix + "there is no copy context");
  EXPECT_EQ(destination->protocol(), 0);
  EXPECT_EQ(destination->version(), 0U);
}

TEST_F(Copy, TracesEveryEntryAndTheResultOfEachCopyThatRan) {
  std::ostringstream output;
  auto& facility = Vesk::TraceFacility::named("NatCopy");
  facility.streamIs(&output);
  facility.enabledIs(true);
  facility.levelEnabledIs(8, true);
  facility.levelEnabledIs(1, true);
  handler->initialize();
  // The entry is traced before the arguments are examined, so this failing copy leaves an entry
  // line at level 8 but no result line at level 1.
  EXPECT_ANY_THROW(copy(destination, nullptr));
  // From here on only results are traced: 1 for the copy that changes the rule, 0 for its
  // repetition.
  facility.levelEnabledIs(8, false);
  copy(destination, source);
  copy(destination, source);
  facility.enabledIs(false);
  // The facility is found by name and not owned by the test, so it must let go of the local stream
  // before that is destroyed.
  facility.streamIs(nullptr);

  EXPECT_EQ(output.str(),
            "NatCopy 8 <unknown> NatCopy:43 initialize: "
            "void Ip::Nat::ConfigCopyHandler::initialize()\n"
            "NatCopy 8 <unknown> NatCopy:18 handleEntity: handleEntity\n"
            "NatCopy 1 <unknown> NatCopy:29 handleEntity: Copied all attrs, changed? 1\n"
            "NatCopy 1 <unknown> NatCopy:29 handleEntity: Copied all attrs, changed? 0\n");
}

TEST(CopyHandlerChild, IsReturnedAlthoughAnObserverRemovesItAtOnce) {
  struct FilterRemover : ConfigCopyHandler::Notifiee {
    using NotifieeOf::NotifieeOf;
    void onFilteredAttribute() override { notifier()->filteredAttributeDel(); }
  };
  struct HandlerRemover : NatConfigCopyHandlerDir::Notifiee {
    using NotifieeOf::NotifieeOf;
    void onCopyHandler() override { notifier()->copyHandlerDel(); }
  };
  auto const dir = natConfigCopyHandlerDirFactory("dir");
  // Must exist before the child is created, or it would not hear of the creation.
  auto const handlerRemover = makePtr<HandlerRemover>(dir);
  auto const handler = dir->copyHandlerIs();
  // The child was removed while copyHandlerIs was still running, yet the caller gets it. It has
  // lost its parent but still knows the attribute it was created under.
  ASSERT_TRUE(handler);
  EXPECT_FALSE(dir->copyHandler());
  EXPECT_FALSE(handler->parent());
  EXPECT_EQ(handler->parentAttrId(), 258);

  auto const filterRemover = makePtr<FilterRemover>(handler);
  EXPECT_TRUE(handler->filteredAttributeIs());
  // Creates the filter again, and the observer removes it during the call. Initialising must cope
  // with the filter no longer being attached.
  handler->initialize();
  EXPECT_FALSE(handler->filteredAttribute());
}

TEST(DyingOwner, EndsAndLeavesNoChildBehindThatAnObserverPutsBack) {
  // Static because a local class cannot use the automatic variables of the function around it.
  static Ptr<Entity> putBack;
  struct HandlerKeeper : NatConfigCopyHandlerDir::Notifiee {
    using NotifieeOf::NotifieeOf;
    void onCopyHandler() override { putBack = notifier()->copyHandlerIs(); }
  };
  struct InterfaceKeeper : Config::Notifiee {
    using NotifieeOf::NotifieeOf;
    void onIntfConfig(Vesk::Name name) override { putBack = notifier()->intfConfigIs(name); }
  };
  // The owner is taken by value and moved in, so that the assignment below can release the last
  // strong reference.
  auto const expectOrphaned = [](auto owner, auto const& keeper) {
    // A keeper with a strong reference would keep its owner alive, and the owner's end would never
    // begin.
    keeper->isWeakReferenceIs(true);
    owner = nullptr;
    ASSERT_TRUE(putBack);
    // Emptying the static here lets the orphan go and keeps it from passing for the result of the
    // second case.
    EXPECT_FALSE(std::exchange(putBack, nullptr)->parent());
  };

  auto dir = natConfigCopyHandlerDirFactory("dir");
  // Created before the keeper, so the first thing the keeper hears is the removal as the directory
  // dies.
  dir->copyHandlerIs();
  auto const handlerKeeper = makePtr<HandlerKeeper>(dir);
  expectOrphaned(std::move(dir), handlerKeeper);

  auto config = configFactory("nat");
  config->intfConfigIs("Ethernet1");
  auto const interfaceKeeper = makePtr<InterfaceKeeper>(config);
  expectOrphaned(std::move(config), interfaceKeeper);
}

TEST(CopyHandlerObservers, ShareOneListAndHearOnlyWhatTheirTypeHas) {
  static std::string heard;
  struct OfBase : EntityCopyGlobalSessionHandler::Notifiee {
    using NotifieeOf::NotifieeOf;
    void onCopied() override { heard += "base:copied "; }
  };
  struct OfHandler : ConfigCopyHandler::Notifiee {
    using NotifieeOf::NotifieeOf;
    void onCopied() override { heard += notifier()->attributeString(514).stdString() + ":copied "; }
    // Throws on purpose: the exception must end in onNotificationException with the id 514, and
    // not in the code that made the change.
    void onFilteredAttribute() override { throw std::runtime_error("refused"); }
    void onNotificationException(Vesk::AttributeId id) override {
      heard += std::to_string(id) + " ";
    }
  };
  auto handler = configCopyHandlerFactory();
  // Overrides nothing. It is here so that an observer of the root type shares the list with the
  // other two.
  auto const ofRoot = makePtr<EntityCopyHandler::Notifiee>(handler);
  auto const ofBase = makePtr<OfBase>(handler);
  auto const ofHandler = makePtr<OfHandler>(handler);
  std::string const expected = "514 base:copied filteredAttribute:copied ";
  heard = "";
  handler->initialize();
  // The filter already exists, so this adds no second 514 to the text.
  handler->initialize();
  handler->copiedIs("one");
  EXPECT_EQ(heard, expected);

  // The handler is still whole while its base's children go.
  heard = "";
  // Observers hold the handler, so all three must become weak before clearing the variable can
  // destroy it.
  ofRoot->isWeakReferenceIs(true);
  ofBase->isWeakReferenceIs(true);
  ofHandler->isWeakReferenceIs(true);
  handler = nullptr;
  // Destruction removes the filter first and then the inherited child, which gives the same text
  // as their creation. That attributeString still answers "filteredAttribute" shows the derived
  // part is intact.
  EXPECT_EQ(heard, expected);
}

}  // namespace
}  // namespace Ip::Nat
