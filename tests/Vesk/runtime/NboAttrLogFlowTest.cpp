/*
 * Checks the slots in which a flow keeps a bookmark and iterators between calls. A bookmark keeps
 * its type and the attribute it was stored under, and taking it out empties the slot; filling an
 * occupied slot aborts the process.
 */
#include <gtest/gtest.h>

#include "Vesk/runtime/NboAttrLogFlow.h"

namespace Vesk::NboAttrLog {
namespace {

struct Transfer : FlowOut {
  Transfer() : FlowOut(nullptr, false) {}
  void oweFrom(AttributeId) override {}
};

TEST(FlowOut, BookmarkStaysWithItsCollectionAndIsNeverReadAsAnotherType) {
  Ptr<FlowOut> const transfer = makePtr<Transfer>();
  transfer->attrIdIs(258);
  veskFlowOutBookmarkEnq<Name>(transfer, "pool");
  transfer->attrIdIs(259);
  EXPECT_TRUE(transfer->bookmark().belongsTo(258));
  // The stored position is a Name, so reading it as U32 gives 0 rather than its bytes.
  EXPECT_EQ(transfer->bookmark().position<U32>(), 0U);
  EXPECT_EQ(veskFlowOutBookmarkDeq<Name>(transfer), "pool");
  EXPECT_EQ(veskFlowOutBookmarkDeq<Name>(transfer), "");
}

TEST(FlowDeathTest, FillingASlotTwiceAborts) {
  Ptr<FlowOut> const out = makePtr<Transfer>();
  auto const in = makePtr<FlowIn>(EntityId::assigned(1));
  veskFlowOutBookmarkEnq(out, 0U);
  veskFlowOutValueEnq(out, String8::IteratorConst());
  veskFlowInIterator<String8::Iterator>(in.ptr(), 258, false);
  EXPECT_DEATH(veskFlowOutBookmarkEnq(out, 1U), "NboAttrLogFlow:23: .*!rsc->bookmark");
  EXPECT_DEATH(veskFlowOutValueEnq(out, String8::IteratorConst()), ":51: .*!rsc->valueIter");
  // An iterator stored for 258 blocks the slot for 259 too.
  EXPECT_DEATH(veskFlowInIteratorIs(in.ptr(), 259, String8::Iterator()), ":128: .*!rrc->iter");
}

}  // namespace
}  // namespace Vesk::NboAttrLog
