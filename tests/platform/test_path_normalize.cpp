// Feasible-region normalisation, simplification, the point test and the float range test.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/geometry/PathNormalize.h"
#include "platform/geometry/Point2D.h"

namespace quorvan {
namespace {

// The corners give a positive area, the winding of an outer ring; hole reverses them, and that
// winding marks a hole.
TPath Square(TCInt x0, TCInt y0, TCInt x1, TCInt y1, bool hole = false) {
  TPath p{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  if (hole) std::reverse(p.begin(), p.end());
  return p;
}

TEST(PathNormalize, RegionsAreOuterRingsWithTheirHolesAndIslandsApart) {
  const TPaths paths = {Square(0, 0, 100, 100), Square(10, 10, 90, 90, true), Square(40, 40, 60, 60)};
  const TPathsList list = NormalizePaths(paths);
  // Three nested rings make two regions: the frame keeps its hole, and the 40 to 60 square inside
  // that hole starts a region of its own.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].size(), 2u);  // the frame and its hole
  EXPECT_EQ(list[1].size(), 1u);  // the island
  EXPECT_TRUE(ClipperLib::Orientation(list[0][0]));
  EXPECT_FALSE(ClipperLib::Orientation(list[0][1]));
  // A region without area (a line of positions) is kept as it is.
  const TPaths line = {TPath{{0, 0}, {50, 0}}};
  const TPathsList kept = NormalizePaths(line);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0][0].size(), 2u);
  EXPECT_TRUE(NormalizePaths(TPaths{}).empty());
}

TEST(PathNormalize, SimplifyDropsPointsWithinTheToleranceOnly) {
  // The second point is 100 units off the straight edge, within the tolerance of 0.005 or 500
  // units, so four points stay. In the next case 1000 units exceed it and all five stay.
  TPaths paths = {TPath{{0, 0}, {50000, 100}, {100000, 0}, {100000, 100000}, {0, 100000}}};  // 0.001 off
  SimplifyTPathsInPlace(paths, 0.005);
  EXPECT_EQ(paths[0].size(), 4u);
  TPaths far = {TPath{{0, 0}, {50000, 1000}, {100000, 0}, {100000, 100000}, {0, 100000}}};  // 0.01 off
  SimplifyTPathsInPlace(far, 0.005);
  EXPECT_EQ(far[0].size(), 5u);
}

TEST(PathNormalize, PointTestCountsTheBorderAsInside) {
  // (10, 50) lies on the hole's edge and still counts as inside, while (50, 50) is within the hole
  // and does not.
  const TPaths region = {Square(0, 0, 100, 100), Square(10, 10, 90, 90, true)};
  struct TCase {
    TIntPoint P;
    bool In;
  };
  for (const TCase& c : {TCase{{5, 5}, true}, TCase{{0, 50}, true}, TCase{{10, 50}, true}, TCase{{50, 50}, false},
                         TCase{{200, 5}, false}})
    EXPECT_EQ(PointInPaths(c.P, region), c.In) << c.P.X << "," << c.P.Y;
}

TEST(MathUtils, FloatRangeWithBothEndsWidened) {
  EXPECT_TRUE(TMathUtils::IsInFloatRange(1.0 - 5e-7, 1.0, 2.0, true, true, 1e-6));
  EXPECT_FALSE(TMathUtils::IsInFloatRange(1.0 - 2e-6, 1.0, 2.0, true, true, 1e-6));
  EXPECT_TRUE(TMathUtils::IsInFloatRange(2.0 + 5e-7, 1.0, 2.0, true, true, 1e-6));
  // The two flags tell whether the lower and the upper end belong to the range; with false the end
  // itself is refused.
  EXPECT_FALSE(TMathUtils::IsInFloatRange(1.0, 1.0, 2.0, false, true, 1e-6));
  EXPECT_FALSE(TMathUtils::IsInFloatRange(2.0, 1.0, 2.0, true, false, 1e-6));
}

}  // namespace
}  // namespace quorvan
