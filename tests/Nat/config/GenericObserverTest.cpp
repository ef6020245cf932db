/*
 * Checks how changes of a configuration reach observers that see it through its reflected view, by
 * attribute id and key instead of typed callbacks. The fixture's Reports gathers what the view
 * passes on, as text such as 268 or 270['p'], and take() hands it over. With a deferred view
 * nothing arrives until replayed() has dispatched the event loop.
 */
#include <gtest/gtest.h>

#include "Nat/values/Samples.h"
#include "Oskel/EventLoop.h"
#include "Vesk/ReflectionTesting.h"

namespace Ip::Nat {
namespace {

using namespace Vesk;

class GenericObserver : public testing::Test {
 protected:
  std::string replayed() {
    Oskel::EventLoop::global().dispatch();
    return reports.take();
  }

  Ptr<Config> const config = configFactory("nat");
  Ptr<GenericIf> const view = reflect(config);
  Reports reports{view};
};

// Both writes set connLimit to 1, so 268 appears once; the pool gives 270 on arrival and again on
// removal.
TEST_F(GenericObserver, HearsOfEveryChangeButThatOfIsNondestructing) {
  Reports readOnly(reflect(config, true));
  config->connLimitIs(1);
  view->attributeIs("connLimit", reflect(1U));
  config->isNondestructingIs(true);
  config->isNondestructingIs(false);
  config->poolConfigIs("p", 24U);
  config->poolConfigDel("p");
  EXPECT_EQ(reports.take(), "268 270['p'] 270['p'] ");
  EXPECT_FALSE(reports.lastKey->readOnly());
  EXPECT_TRUE(readOnly.lastKey->readOnly());
}

// Changes made during either pause are lost, not saved up: 273 alone is reported at the end.
TEST_F(GenericObserver, HearsNothingWhileTheAdapterIsOffOrMarkedForDeletion) {
  view->hasNotificationActiveIs(false);
  config->connLimitIs(1);
  view->hasNotificationActiveIs(true);
  view->veskDoZombieReactors(true);
  config->connLimitIs(2);
  EXPECT_EQ(config->observers().count(), 0U);
  view->veskDoZombieReactors(false);
  config->counterEnabledIs(true);
  EXPECT_EQ(reports.take(), "273 ");
}

TEST_F(GenericObserver, MayDropItselfAndItsAdapterInTheCallback) {
  Ptr<GenericIf::Observer> observer;
  observer = view->clone()->observe([&](AttributeId, auto const&) { observer = nullptr; });
  EXPECT_EQ(config->observers().count(), 2U);
  config->connLimitIs(1);
  EXPECT_FALSE(observer);
  EXPECT_EQ(config->observers().count(), 1U);
}

TEST_F(GenericObserver, OneThatFailsIsReportedAndStopsNobodyElse) {
  auto const failing = view->observe([](AttributeId, auto const&) { throwRangeException("no"); });
  Reports later(view);
  testing::internal::CaptureStderr();
  config->connLimitIs(1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "natmodel: an observer of attribute 268 of 'nat' failed: no\n");
  EXPECT_EQ(later.take(), "268 ");

  Expect const quiet(Exception::Id::any);
  view->isDeferredIs(true);
  config->connLimitIs(2);
  config->intfConfigIs("a");
  replayed();
  // Two different attributes were waiting, so the replay names the plain attributes as a group,
  // with the changed key of 271 among them. A lone waiting attribute is reported by itself.
  EXPECT_EQ(later.take(), "264 265 266 267 268 269 271['a'] 273 275 276 ");
}

TEST_F(GenericObserver, DeferredChangesOfACollectionCollapse) {
  view->isDeferredIs(true);
  config->intfConfigIs("a");
  EXPECT_EQ(reports.take(), "");
  EXPECT_EQ(replayed(), "271['a'] ");
  // After this many changes the replay gives up the key and reports 271 without one.
  for (U32 change = 0; change < 257; ++change) config->intfConfigNotify("a");
  EXPECT_EQ(replayed(), "271 ");
  config->connLimitIs(1);
  config->connLimitIs(2);
  EXPECT_EQ(replayed(), "268 ");
  EXPECT_EQ(replayed(), "");

  config->intfConfigIs("b");
  // Asking for everything swallows the key of b; the next change has its key again.
  view->pendingAttributeIs(GenericIf::allAttributes);
  EXPECT_EQ(replayed(), "264 265 266 267 268 269 270 271 273 274 275 276 277 ");
  config->intfConfigIs("c");
  EXPECT_EQ(replayed(), "271['c'] ");
}

// The new key arrives while the replay is at 269, before 271 has had its turn. Both keys are then
// reported, the new one first.
TEST_F(GenericObserver, AChangeMadeDuringAReplayDisplacesNoWaitingKey) {
  auto const meddler = view->observe([&](AttributeId id, auto const&) {
    if (id == 269) config->intfConfigIs("late");
  });
  view->isDeferredIs(true);
  config->connLimitIs(1);
  config->intfConfigIs("early");
  EXPECT_EQ(replayed(), "264 265 266 267 268 269 271['late'] 271['early'] 273 275 276 ");
}

}  // namespace
}  // namespace Ip::Nat
