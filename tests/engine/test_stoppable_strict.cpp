// The free area's strict simplification that a stop can end (engine/PlateCache.h).
#include <gtest/gtest.h>

#include <string>

#include "engine/PlateCache.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

namespace {

// A square free area with a row of square holes (integer units), Points points in all.
TPaths FreeAreaWithHoles(std::size_t Points) {
  // The outer ring runs counterclockwise and the holes clockwise. The loop stops at the first
  // count of rings whose points reach Points: 40 gives 10 rings, the square and nine holes.
  TPaths rings{{{0, 0}, {100000000, 0}, {100000000, 100000000}, {0, 100000000}}};
  for (std::int64_t i = 0; rings.size() * 4 < Points; ++i) {
    // Forty holes to a row at a pitch of 2,000,000 with a side of 1,000,000 leave gaps as wide as
    // a hole, so no two holes touch or merge.
    const std::int64_t x = 1000000 + (i % 40) * 2000000, y = 1000000 + (i / 40) * 2000000;
    rings.push_back({{x, y}, {x, y + 1000000}, {x + 1000000, y + 1000000}, {x + 1000000, y}});
  }
  return rings;
}

// NfpTerminated is shared by the whole process, so the destructor clears it even when an assertion
// leaves the test early; otherwise later calculations would start out stopped.
struct TStopGuard {
  explicit TStopGuard(bool Stop) { NfpTerminated.store(Stop); }
  ~TStopGuard() { NfpTerminated.store(false); }
};

double AreaOf(const TVHPolygonList& List) {
  double a = 0.0;
  for (const TVHPolygon& p : List) a += p.Area();
  return a;
}

}  // namespace

TEST(StoppableStrictSimple, AnswersAsTheStrictSimplificationOnBothRoutes) {
  for (const std::size_t points : {std::size_t{40}, StoppableStrictPoints + 40}) {
    const TPaths rings = FreeAreaWithHoles(points);
    const TVHPolygonList expected = TPathUtils::CreateStrictSimpleHPolygon(rings, IntScale);
    const TVHPolygonList got = StoppableStrictSimple(rings);
    ASSERT_EQ(got.Count(), expected.Count()) << points;
    EXPECT_DOUBLE_EQ(AreaOf(got), AreaOf(expected)) << points;
    // A lost or merged hole would show here: 40 points must give 10 rings in one polygon.
    EXPECT_EQ(got[0].Count(), rings.size()) << points;  // one outer ring and every hole
  }
}

TEST(StoppableStrictSimple, ASetStopEndsALargeOneBeforeAnyWork) {
  const TStopGuard stop(true);
  try {
    (void)StoppableStrictSimple(FreeAreaWithHoles(StoppableStrictPoints + 40));
    FAIL() << "no stop";
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), "NFP calculation stopped");
  }
}
