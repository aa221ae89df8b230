// The T pattern: compact positions of a turned copy, the quadrant of the mass, the grid counts on
// the plate and on the turned plate, and the laid grid.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "regular/RegularTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

// An L bracket: 20 × 12 with 5-wide legs along the bottom and the left side.
TVPolyline2D LRing() {
  return TVPolyline2D({{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 12}, {0, 12}, {0, 0}});
}

}  // namespace

TEST(TPattern, QuadrantOfAnAngleThatRoundsToAFullTurn) {
  EXPECT_EQ(TRegular90::DirectionQuadrant(TPoint2D(1, -1e-17)), 0);
  EXPECT_EQ(TRegular90::DirectionQuadrant(TPoint2D(1, 1)), 0);
  EXPECT_EQ(TRegular90::DirectionQuadrant(TPoint2D(-1, 1)), 1);
  EXPECT_EQ(TRegular90::DirectionQuadrant(TPoint2D(-1, -1)), 2);
  EXPECT_EQ(TRegular90::DirectionQuadrant(TPoint2D(1, -1)), 3);
  // The L's mass lies below left of its box centre; the box is wider than tall.
  EXPECT_EQ(TRegular90::MassSector(LRing()), 2);
  TVPolyline2D tall = LRing();
  tall.Rotate(Pi / 2);
  EXPECT_EQ(TRegular90::MassSector(tall), 4 + 3);
}

TEST(TPattern, GridCountsOnThePlateAndTheTurnedPlate) {
  const TRegular90::TTGrid wide = TRegular90::TGridOf(100, 30, 10, 3, 10, 3);
  EXPECT_EQ(wide.Across * wide.Up, 100);
  EXPECT_EQ(wide.AcrossT * wide.UpT, 99);
  const TRegular90::TTGrid square = TRegular90::TGridOf(60, 60, 10, 3, 10, 3);
  EXPECT_EQ(square.Across * square.Up, square.AcrossT * square.UpT);
}

TEST(TPattern, MinBoundPositionsAreFewNearTheBestAndApart) {
  TJobFixture job;
  auto shape = TNestPart::CreateTemp(&job.Doc, TVHPolygon(LRing()), 1000, 0.0);
  auto plate = RectPlate(job.Doc, 300, 200);
  TProbeRegular nester(job.Param);
  nester.InitParams(plate.get(), shape.get(), 1.0);
  for (bool h : {true, false}) {
    const std::vector<TPoint2D> at = nester.CalcMinBoundPos(shape.get(), 0.0, Pi, h);
    ASSERT_FALSE(at.empty()) << h;
    EXPECT_LE(at.size(), h ? 2u : 6u) << h;
    for (std::size_t i = 0; i < at.size(); ++i)
      for (std::size_t j = i + 1; j < at.size(); ++j) EXPECT_GE(at[i].DistanceTo(at[j]), 0.075 * nester.FWide);
    // The turned copy touches the shape: it stands clear of it but not far away.
    for (const TPoint2D& p : at) {
      EXPECT_GT(p.Length(), 0.01);
      EXPECT_LT(p.Length(), 60.0);
    }
  }
}

TEST(TPattern, TGridFillsThePlateWithoutCollisions) {
  for (double gap : {0.0, 1.0}) {
    TJobFixture job;
    job.Engine.SetPartOffset(gap);
    auto shape = TNestPart::CreateTemp(&job.Doc, TVHPolygon(LRing()), 1000, gap);
    auto plate = RectPlate(job.Doc, 300, 200);
    auto nester = TRegular90::Create(job.Param);
    nester->InitParams(plate.get(), shape.get(), gap);
    auto block = nester->T_Nest(plate.get(), shape.get(), gap, nullptr);
    ASSERT_NE(block, nullptr) << gap;
    const TNestedParts& parts = block->NestedParts();
    // A pair of L's fills its 20 × 17 box to 80 %: well over a hundred copies fit.
    EXPECT_GT(parts.Count(), 150) << gap;
    const TRect2D all = parts.BoundBox();
    // Either orientation: the entry turns the block towards the plate afterwards.
    const bool fitsStraight = all.Width() <= 300 + 1e-6 && all.Height() <= 200 + 1e-6;
    const bool fitsTurned = all.Width() <= 200 + 1e-6 && all.Height() <= 300 + 1e-6;
    EXPECT_TRUE(fitsStraight || fitsTurned) << gap;
    // The grid lies in the block's plate from the origin, not where the T group's box started.
    EXPECT_NEAR(all.xmin, 0.0, 1e-9) << gap;
    EXPECT_NEAR(all.ymin, 0.0, 1e-9) << gap;
    EXPECT_EQ(OutlineCollisions(parts), 0) << gap;
  }
}

TEST(TPattern, CornerVerticesOfARegion) {
  // A square with its top edge: both top corners share the largest y; the weight decides.
  const TPath square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  EXPECT_EQ(TRegular90::CalcLeftTop(square, 10), TIntPoint(0, 100));
  EXPECT_EQ(TRegular90::CalcRightTop(square, 10), TIntPoint(100, 100));
  // Equal keys: the first vertex wins.
  const TPath flat = {{0, 5}, {10, 5}};
  EXPECT_EQ(TRegular90::CalcLeftTop(flat, 0), TIntPoint(0, 5));
  EXPECT_EQ(TRegular90::CalcRightTop(flat, 0), TIntPoint(0, 5));
  // A large weight prefers the far corner over a higher point.
  const TPath slanted = {{0, 0}, {1000, 50}, {10, 60}};
  EXPECT_EQ(TRegular90::CalcRightTop(slanted, 10), TIntPoint(1000, 50));
  EXPECT_EQ(TRegular90::CalcLeftTop(slanted, 10), TIntPoint(0, 0));
  EXPECT_EQ(TRegular90::CalcLeftTop(TPath(), 10), TIntPoint(0, 0));
}
