// Grid counts and the rectangle-list reduction.
#include <gtest/gtest.h>

#include "blocknest/GridCounts.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobTestUtil.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/groups/UdfGroup.h"

namespace quorvan {
namespace {

TEST(GridCounts, MinRemnant) {
  std::int32_t ca = -7, cb = -7;
  EXPECT_DOUBLE_EQ(GetMinRemnant(100, 30, 20, 0, ca, cb), 0.0);
  EXPECT_EQ(ca, 0);
  EXPECT_EQ(cb, 5);
  // b outer (na 5 > nb 3): the counts still come back as (a's, b's).
  EXPECT_DOUBLE_EQ(GetMinRemnant(100, 20, 30, 0, ca, cb), 0.0);
  EXPECT_EQ(ca, 5);
  EXPECT_EQ(cb, 0);
  // b outer (na 3 > nb 2): 37 + 2 x 27 leaves 9, less than 3 x 27 (19) or 2 x 37 (26).
  EXPECT_DOUBLE_EQ(GetMinRemnant(100, 27, 37, 0, ca, cb), 9.0);
  EXPECT_EQ(ca, 2);
  EXPECT_EQ(cb, 1);

  // With spacing: a one-kind fill within g/2 of the best takes its place.
  // L' = 102, a' = 32, b' = 22: i=0 gives 4 x 22 (rem 14), i=1 gives 32 + 3 x 22 (rem 4),
  // i=2 64 + 22 (rem 16), i=3 96 (rem 6): 4 stays best (6 is not within 1 of 4).
  EXPECT_NEAR(GetMinRemnant(100, 30, 20, 2, ca, cb), 4.0, 1e-9);
  EXPECT_EQ(ca, 1);
  EXPECT_EQ(cb, 3);

  // The gates answer -1 and leave the counts alone.
  struct TGate {
    double L, a, b, g;
  };
  for (const TGate& t : {TGate{40, 30, 20, 0}, TGate{100, 0.05, 20, 0}, TGate{100, 30, 4, 0},
                         TGate{1000, 1, 30, 0}, TGate{100, 30, 1.4, 0}}) {
    ca = 11;
    cb = 12;
    EXPECT_EQ(GetMinRemnant(t.L, t.a, t.b, t.g, ca, cb), -1.0) << t.L << " " << t.a << " " << t.b;
    EXPECT_EQ(ca, 11);
    EXPECT_EQ(cb, 12);
  }
}

TEST(GridCounts, MaxWeight) {
  std::int32_t ca = -1, cb = -1;
  // Cap 0 on the outer piece a: only i = 0, the filling piece b fills the length.
  EXPECT_DOUBLE_EQ(GetMaxWeight(100, 30, 20, 0, 5.0, 1.0, 0, 100, ca, cb), 100.0);
  EXPECT_EQ(ca, 0);
  EXPECT_EQ(cb, 5);
  // Uncapped, the heavy piece a wins: 3 x 30 x 5 + 0 = 450.
  EXPECT_DOUBLE_EQ(GetMaxWeight(100, 30, 20, 0, 5.0, 1.0, 100, 100, ca, cb), 450.0);
  EXPECT_EQ(ca, 3);
  EXPECT_EQ(cb, 0);
  // The cap limits only the outer piece (b here); the filling count is what fits.
  EXPECT_DOUBLE_EQ(GetMaxWeight(100, 20, 30, 0, 1.0, 5.0, 100, 1, ca, cb), 150.0 + 60.0);
  EXPECT_EQ(ca, 3);
  EXPECT_EQ(cb, 1);
  // No positive weight: 0 and both counts 0.
  EXPECT_DOUBLE_EQ(GetMaxWeight(100, 30, 20, 0, 0.0, 0.0, 100, 100, ca, cb), 0.0);
  EXPECT_EQ(ca, 0);
  EXPECT_EQ(cb, 0);
  // The ratio must lie in (0.1, 10): 100 / 9 is outside.
  ca = 4;
  EXPECT_EQ(GetMaxWeight(1000, 100, 9, 0, 1, 1, 100, 100, ca, cb), -1.0);
  EXPECT_EQ(ca, 4);
}

TEST(GridCounts, GridAndRows) {
  EXPECT_EQ(GetMaxNum(100, 50, 30, 20, 0), 6);
  EXPECT_EQ(GetMinRowNum(100, 50, 30, 20, 0), 2);
  EXPECT_EQ(GetMaxNum(50, 100, 20, 30, 0), 6);  // symmetric in the sides
  EXPECT_EQ(GetMaxNum(99, 49, 30, 20, 1), 6);  // with the spacing: 100 x 50 over 31 x 21
  EXPECT_EQ(GetMaxNum(100, 50, 0, 0, 0), 0);
  EXPECT_EQ(GetMinRowNum(100, 50, 0, 0, 0), 0);
  EXPECT_EQ(GetMaxNum(1e9, 1e9, 1e-3, 1e-3, 0), 2147483647);
  EXPECT_EQ(GetMinRowNum(1e18, 1e18, 1e-3, 1e-3, 0), 2147483647);
}

// Pieces that fit a length exactly with their spacing (L + g = k (a + g)) count k, also where the
// decimal sizes are not exact in binary (142.6 + 0.3 goes 6.999999999999999 times into 1000.3);
// a length a thousandth short counts k - 1.
TEST(GridCounts, ExactFitsWithSpacing) {
  struct TGrid {
    double W, H, w, h, g;
    std::int32_t MaxNum, MinRows;
  };
  const TGrid grids[] = {
      {92, 41, 30, 20, 1, 6, 2},                 // 93 = 3 x 31, 42 = 2 x 21
      {91.999, 41, 30, 20, 1, 4, 2},             // a thousandth short: 2 x 2 upright, 4 x 1 turned
      {1000, 1000, 142.6, 142.6, 0.3, 49, 7},    // 7 x 142.9 = 1000.3
      {999.999, 1000, 142.6, 142.6, 0.3, 42, 6},
      {1250, 400, 416.6, 138.8, 0.1, 6, 2},      // 3 x 416.7 = 1250.1 = 9 x 138.9
      {1000, 500, 39.52, 19.51, 0.5, 625, 25},   // 25 x 40.02 = 1000.5, 25 x 20.01 < 500.5
  };
  for (const TGrid& t : grids) {
    SCOPED_TRACE(testing::Message() << t.W << " x " << t.H << " of " << t.w << " x " << t.h << " at " << t.g);
    EXPECT_EQ(GetMaxNum(t.W, t.H, t.w, t.h, t.g), t.MaxNum);
    EXPECT_EQ(GetMinRowNum(t.W, t.H, t.w, t.h, t.g), t.MinRows);
  }
  // Seven of a = 142.6 fill 1000 at a spacing of 0.3 with nothing left, which beats every mix
  // with b = 200 (the best of them, 4 a and 2 b, leaves 28.1).
  std::int32_t ca = -1, cb = -1;
  EXPECT_EQ(GetMinRemnant(1000, 142.6, 200, 0.3, ca, cb), 0.0);
  EXPECT_EQ(ca, 7);
  EXPECT_EQ(cb, 0);
  EXPECT_NEAR(GetMinRemnant(999.999, 142.6, 200, 0.3, ca, cb), 28.099, 1e-9);
  EXPECT_EQ(ca, 4);
  EXPECT_EQ(cb, 2);
  // The heavy piece fills the length exactly: 7 of them, none of the light one.
  EXPECT_NEAR(GetMaxWeight(1000, 142.6, 200, 0.3, 2.0, 1.0, 100, 100, ca, cb), 7 * 142.9 * 2.0, 1e-9);
  EXPECT_EQ(ca, 7);
  EXPECT_EQ(cb, 0);
}

TEST(GridCounts, DeduceRects) {
  const TNestRectList rects{TNestRect(10, 1, TRect2D(0, 0, 5, 5)), TNestRect(2, 2, TRect2D(0, 0, 6, 6)),
                            TNestRect(3, 3, TRect2D(0, 0, 7, 7))};
  const TNestRectList third = GetDeduceRects(rects, 3);
  ASSERT_EQ(third.size(), 3u);
  EXPECT_EQ(third[0].Amount, 3);
  EXPECT_EQ(third[1].Amount, 0);
  EXPECT_EQ(third[2].Amount, 1);
  EXPECT_EQ(third[2].Id, 3);
  EXPECT_EQ(GetDeduceRects(rects, 1)[0].Amount, 10);
  EXPECT_EQ(GetDeduceRects(rects, 0)[1].Amount, 2);

  // Without a map, or with a global dictionary whose user groups may be nested over: reduced.
  EXPECT_EQ(GetDeduceRects(rects, 3, TRect2D(0, 0, 100, 100), nullptr)[0].Amount, 3);
  // A user-defined group first on a valid plate: the user-group list replaces the reduced one.
  test::TJobFixture f;
  test::TTestShape square(&f.Doc, test::RectList(0, 0, 1, 1));
  TNestPartShapes groupShapes;
  groupShapes.Add(&square);
  TUdfNestedGroup nested;
  nested.push_back(TNestedPartParam(0, TPoint2D(0, 0), 0.0));
  TUdfGroup udf(nested, groupShapes, 0, 0, false);
  TNestingRectMap map;
  map.Add(0, &udf);
  map.Add(1, &square);
  map.Add(2, &square);
  // 10 x 25 of the group alone fill the 10 x 10 plate: no top-up.
  const TNestRectList first = GetDeduceRects(rects, 1, TRect2D(0, 0, 10, 10), &map);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].Id, 1);
  EXPECT_EQ(first[0].Amount, 10);
  // An invalid plate or a plain first shape keeps the reduced list.
  EXPECT_EQ(GetDeduceRects(rects, 1, TRect2D(10, 10, 0, 0), &map).size(), 3u);
  TNestingRectMap plain;
  plain.Add(0, &square);
  EXPECT_EQ(GetDeduceRects(rects, 1, TRect2D(0, 0, 10, 10), &plain).size(), 3u);

  TGroupClusterDict dict;
  TGroupClusterDict::GlobalDict.store(&dict);
  EXPECT_EQ(GetDeduceRects(rects, 1, TRect2D(0, 0, 10, 10), &map).size(), 1u);  // set, not over
  dict.UdfGroups().FCanNestedOver = true;
  const TNestRectList over = GetDeduceRects(rects, 1, TRect2D(0, 0, 10, 10), &map);
  TGroupClusterDict::GlobalDict.store(nullptr);
  EXPECT_EQ(over.size(), 3u);
}

}  // namespace
}  // namespace quorvan
