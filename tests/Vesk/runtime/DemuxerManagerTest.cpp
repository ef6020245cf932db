/*
 * Checks that the manager's iterator visits each log demuxer once and passes over demuxers of
 * another kind.
 */
#include <gtest/gtest.h>

#include "Vesk/runtime/Demuxer.h"

namespace Vesk::NboAttrLog {
namespace {

TEST(DemuxerManager, WalkSkipsOtherKindsAndSurvivesTheEndOfTheLogThatItStandsOn) {
  struct OtherKind : BaseDemuxer {};
  std::vector<Ptr<BaseDemuxer>> others;
  std::vector<Ptr<Demuxer>> logs;
  for (int i = 0; i < 10; ++i) {
    others.push_back(makePtr<OtherKind>());
    logs.push_back(makePtr<Demuxer>());
  }
  auto const manager = globalNboAttrLogDemuxerManager();
  for (auto log = manager->nboDemuxerIterator(); log; ++log) {
    // Erasing drops the test's Ptr to the log under the iterator, which must still find the next.
    EXPECT_EQ(std::erase(logs, log.ptr()), 1U);
  }
  EXPECT_TRUE(logs.empty());
  EXPECT_FALSE(manager->nboDemuxerIterator());
}

}  // namespace
}  // namespace Vesk::NboAttrLog
