/*
 * Checks when a trace call formats its arguments and where the text goes. Handles reach facilities
 * by name, and a message is written only if the facility and its level are both on; coverage
 * records the point regardless.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "Vesk/Exception.h"
#include "Vesk/runtime/Trace.h"

namespace Vesk {
namespace {

constexpr TracePoint point{"File", 7, "work"};

/// Counts how often it is written.
struct Probe {
  int& writes;
  friend std::ostream& operator<<(std::ostream& stream, Probe const& probe) {
    return stream << ++probe.writes;
  }
};

TEST(Trace, BuildsNoMessageUnlessFacilityAndLevelAreBothOn) {
  std::ostringstream output;
  auto& facility = TraceFacility::named("Levels");
  facility.streamIs(&output);
  facility.levelEnabledIs(3, true);
  TraceHandle const handle("Levels", false);
  int writes = 0;
  // Level 3 is on but the facility is not, so Probe must stay unwritten.
  handle.trace<3>(point, Probe{writes});
  facility.enabledIs(true);
  handle.trace<4>(point, Probe{writes});
  handle.trace<3>(point, Probe{writes}, " of ", 1.0 / 3);
  facility.levelEnabledIs(3, false);
  handle.trace<3>(point, Probe{writes});

  EXPECT_EQ(writes, 1);
  EXPECT_EQ(output.str(), "Levels 3 <unknown> File:7 work: 1 of 0.333333333333\n");
  // Levels run from 0 to 31.
  EXPECT_THROW(facility.levelEnabledIs(32, true), RangeException);
  // The facility outlives this test, so it must let go of the local stream.
  facility.streamIs(nullptr);
}

TEST(Trace, CoverageHearsOfPointsThatAreOffInOldAndNewFacilities) {
  std::ostringstream output;
  std::ostringstream coverage;
  TraceHandle const earlier("Earlier", true);
  earlier.facility()->streamIs(&output);
  coverageStream_ = &coverage;
  earlier.trace<0>(point, "one");
  TraceHandle("Later", false).trace<31>(point, "two");
  coverageStream_ = nullptr;

  EXPECT_EQ(coverage.str(), "File:7 work\nFile:7 work\n");
  EXPECT_EQ(output.str(), "");
  // Hearing of a point for coverage must not leave its level enabled.
  EXPECT_FALSE(earlier.facility()->wants(0));
  earlier.facility()->streamIs(nullptr);
}

}  // namespace
}  // namespace Vesk
