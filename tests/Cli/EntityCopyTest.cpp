/*
 * Copies attributes between entities and checks what changes, what stays and what the copy
 * reports. The random test drives copy() over pairs of entities of one type and judges the result
 * with difference(). The other tests fix what a filter holds back and how a handler hands out its
 * queued copies.
 */
#include "Cli/EntityCopyHandler.h"
#include "Nat/Convergence.h"
#include "NatSync/NatSync.h"

namespace Cli::Session {
namespace {

using namespace Vesk;
using Testing::difference;

bool copy(Ptr<Entity> const& dst, Ptr<Entity const> const& src,
          Ptr<AttributeFilter const> const& filter = nullptr) {
  return entityCopyFactory()->doCopyEntityAttrs(dst, src, "/path", filter);
}

/// Both ends drift apart at random; each copy must close the gap, and know whether there was one.
template <class X>
void expectCopyMakesEqual(auto const&... parameters) {
  Testing::Mutator random(1);
  auto const source = makePtr<X>(parameters...);
  auto const destination = makePtr<X>(parameters...);
  for (int round = 0; round < 300; ++round) {
    for (U32 changes = random.below(6); changes != 0; --changes) {
      random.change(random.oneIn(4) ? *destination : *source);
    }
    bool const differed = !difference(*source, *destination).empty();
    bool const changed = copy(destination, source);
    ASSERT_EQ(difference(*source, *destination), "") << X::veskTypeName << ", round " << round;
    // Two targets that look alike are still two, so a copy may change more than difference() sees.
    ASSERT_TRUE(changed || !differed);
    // The gap is closed by now, so a second copy must report no change. A copy() that returned
    // true every time would pass the check above but fail here.
    ASSERT_FALSE(copy(destination, source));
  }
}

TEST(EntityCopy, CopiesEveryKindOfAttribute) {
  expectCopyMakesEqual<Ip::Nat::Config>("config");
  expectCopyMakesEqual<Ip::Nat::HwStatus>("hardware");
  expectCopyMakesEqual<Ip::Nat::Sync::Status>("sync");
  expectCopyMakesEqual<EntityCopyGlobalSessionHandler>();
}

TEST(EntityCopy, LeavesOutOnlyTheEntitysOwnAttributesThatAreStoredWithTrue) {
  auto const source = Ip::Nat::configFactory("source");
  source->connLimitIs(5);
  source->udpTimeoutIs(7);
  source->poolConfigIs("pool", 24);
  auto const destination = Ip::Nat::configFactory("destination");
  destination->poolConfigIs("pool", 8);
  auto const filter = makePtr<AttributeFilter>();
  filter->attributeNameIs("connLimit", true);
  filter->attributeNameIs("udpTimeout", false);
  // prefixLen belongs to the nested pool, not to the Config itself, so this entry does not hold it
  // back: the pool still goes from 8 to 24.
  filter->attributeNameIs("prefixLen", true);

  EXPECT_TRUE(copy(destination, source, filter));
  EXPECT_EQ(destination->connLimit(), 0U);
  EXPECT_EQ(destination->udpTimeout(), 7);
  EXPECT_EQ(destination->poolConfig("pool")->prefixLen(), 24U);
  EXPECT_EQ(destination->name(), "destination");
  // The filter serves as the destination here: a Config cannot be copied onto an entity of another
  // type.
  EXPECT_THROW(copy(filter, source), RangeException);
}

TEST(PostAttributeCopy, EntriesLeaveInTheirOrderAndNeverShareAKey) {
  auto const handler = makePtr<EntityCopyGlobalSessionHandler>();
  auto const src = statusFactory("src");
  auto const dst = statusFactory("dst");
  auto const first = handler->postAttributeCopyIs(1, nullptr, nullptr, "/first", "a");
  // Key 1 was given by hand above, so Enq must pick another, or the first entry would be lost.
  auto const second = handler->postAttributeCopyEnq(dst, src, "/second", "b");
  EXPECT_EQ(handler->resolveEntityPtr(src), dst);
  EXPECT_EQ(handler->postAttributeCopyDeq(), first);
  EXPECT_EQ(handler->postAttributeCopyDeq(), second);
  EXPECT_FALSE(handler->postAttributeCopyDeq());
  // The handler maps src to dst only while their entry is queued; after the last Deq the lookup
  // gives null.
  EXPECT_FALSE(handler->resolveEntityPtr(src));
}

}  // namespace
}  // namespace Cli::Session
