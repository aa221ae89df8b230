// Pair and array geometry of part shapes: the pairings with the half-turned copy, the rotation
// limit, the array measures, and the rectangle fit tests they use.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <string>

#include "engine/ArrayInfo.h"
#include "jobmodel/AnalysisTestUtil.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double MaxDouble = std::numeric_limits<double>::max();

std::string ErrorText(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ENestError& e) {
    return e.what();
  }
  return "";
}

// The engine's NFP of the shape's half-turned copy around the shape, first path.
TPath PairPath(TNestEngine& engine, TNestPartShape& shape) {
  TNestGeometricPack& pack = *shape.GetGeometricInfo();
  const TNFP nfp = engine.CalcPartPacksNFP(pack, Pi, pack, 0.0, ntFine, false);
  return nfp.Paths.empty() ? TPath() : nfp.Paths.front();
}

// A closed counter-clockwise ring of n distinct points on the border of the w × h rectangle at the
// origin: the four corners and points spread evenly over each edge.
TVPolyline2D DenseRect(double w, double h, int n) {
  const int along = static_cast<int>(std::floor(n * w / (2 * (w + h))));
  const int counts[4] = {along, n / 2 - along, along, n - n / 2 - along};
  const TPoint2D corners[5] = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
  TVPolyline2D ring;
  for (int e = 0; e < 4; ++e)
    for (int i = 0; i < counts[e]; ++i) ring.Add(corners[e] + (corners[e + 1] - corners[e]) * (double(i) / counts[e]));
  ring.Add(ring.First());
  return ring;
}

}  // namespace

TEST(RectFit, RectCanHoldNeedsRoomOnBothSortedSides) {
  struct Case {
    TRect2D a, b;
    bool holds;
  } cases[] = {
      {TRect2D(0, 0, 100, 50), TRect2D(0, 0, 100, 50), false},
      {TRect2D(0, 0, 100, 50), TRect2D(0, 0, 49.9, 99.9), true},
      {TRect2D(0, 0, 100, 50), TRect2D(5, 5, 54.9, 104.9), true},  // position does not matter
      {TRect2D(0, 0, 100, 50), TRect2D(0, 0, 99.99995, 49), false},
      {TRect2D(0, 0, 100, 50), TRect2D(0, 0, 99, 49.99995), false},
      {TRect2D(0, 0, 100, 50), TRect2D(0, 0, 60, 60), false},
      {TRect2D::Invalid(), TRect2D(0, 0, 1, 1), false},
      {TRect2D(0, 0, 100, 50), TRect2D::Invalid(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(RectCanHold(c.a, c.b), c.holds) << c.b.Width() << " x " << c.b.Height();
}

TEST(RectFit, CreateAABBTakesTheSidesOfATurnedBox) {
  TVPolyline2D box = TVPolyline2D::FromRect(TRect2D(0, 0, 30, 10));
  box.Rotate(0.3);
  const TRect2D r = CreateAABB(box);
  EXPECT_EQ(r.MinPoint(), TPoint2D(0, 0));
  // FromRect starts at the lower-left corner: p0 → p1 runs along the bottom, p1 → p2 up the side.
  EXPECT_NEAR(r.Width(), 10.0, 1e-9);
  EXPECT_NEAR(r.Height(), 30.0, 1e-9);
  EXPECT_EQ(ErrorText([] { CreateAABB(TVPoint2DList{{0, 0}, {1, 0}}); }), "Error in FUNC[CreateAABB]");
}

TEST(ShapePairs, MinAABBOfARectanglePairsEdgeToEdge) {
  TCountingJob job;
  auto part = job.Part(RectList(0, 0, 30, 10));
  const TPath path = PairPath(job.Engine, *part);
  ASSERT_FALSE(path.empty());
  TRect2D aabb;
  const TPoint2D t = part->PartPairMinAABB(path, aabb);
  EXPECT_NEAR(aabb.AreaAbs(), 2 * 300.0, 1e-6);
  // The half-turned copy covers (−30, −10) .. (0, 0) before its move: the edge-to-edge positions.
  const TPoint2D expected[] = {{60, 10}, {30, 20}, {0, 10}, {30, 0}};
  bool edgeToEdge = false;
  for (const TPoint2D& e : expected) edgeToEdge = edgeToEdge || t.Equals(e, 1e-6);
  EXPECT_TRUE(edgeToEdge) << t.x << ", " << t.y;
  EXPECT_TRUE(aabb.IsEqualRel(TRect2D(0, 0, 30, 10).ExtendedRect(TRect2D(-30, -10, 0, 0).Offset(t))));

  EXPECT_EQ(ErrorText([&] { part->PartPairMinAABB(TPath(), aabb); }),
            "Empty NFP while calling FUNC[PartPairMinAABB]");
}

TEST(ShapePairs, MinAABBOfATrapezoidStacksIntoARectangle) {
  TCountingJob job;
  auto part = job.Part(PolygonList({{0, 0}, {100, 0}, {100, 40}, {0, 100}}));
  TRect2D aabb;
  const TPoint2D t = part->PartPairMinAABB(PairPath(job.Engine, *part), aabb);
  EXPECT_TRUE(t.Equals(TPoint2D(100, 140), 1e-6)) << t.x << ", " << t.y;
  EXPECT_TRUE(aabb.IsEqualRel(TRect2D(0, 0, 100, 140)));
}

TEST(ShapePairs, MinMabbFindsThePairedRectangle) {
  TCountingJob job;
  // A right triangle pairs with its half-turned copy into its 100 × 60 box (hypotenuse to
  // hypotenuse), a tilted trapezoid too.
  struct Case {
    TVHPolygonList outline;
    double pairArea;
  } cases[] = {
      {PolygonList({{0, 0}, {100, 0}, {0, 60}}), 6000.0},
      {PolygonList({{0, 0}, {100, 0}, {100, 40}, {0, 100}}), 14000.0},
  };
  // The search samples the NFP's edges, so it comes within a fraction of a step of the best pair;
  // the refinement in thirds of a step comes closer.
  for (Case& c : cases) {
    auto part = job.Part(c.outline);
    TVPoint2DList mabb;
    part->PartPairMinMabb(mabb);  // the engine's NFP, no bound, refinement on
    ASSERT_EQ(mabb.size(), 4u);
    const double refined = std::fabs(TVPolyline2D(mabb).Area());
    EXPECT_GE(refined, c.pairArea - 1e-6);
    EXPECT_LT(refined, c.pairArea * 1.01);

    TVPoint2DList coarse;
    const TPoint2D t = part->PartPairMinMabb(PairPath(job.Engine, *part), coarse, TRect2D::Invalid(), false);
    EXPECT_LT(t.x, MaxDouble);
    ASSERT_EQ(coarse.size(), 4u);
    EXPECT_LE(refined, std::fabs(TVPolyline2D(coarse).Area()));
    EXPECT_LT(std::fabs(TVPolyline2D(coarse).Area()), c.pairArea * 1.03);
  }
}

TEST(ShapePairs, MinMabbUnderABound) {
  TCountingJob job;
  auto part = job.Part(RectList(0, 0, 30, 10));
  const TPath path = PairPath(job.Engine, *part);
  const TVPoint2DList sentinel{{1, 2}, {3, 4}};

  // Smaller than every pair: nothing admissible, the list stays as it was.
  TVPoint2DList mabb = sentinel;
  const TPoint2D none = part->PartPairMinMabb(path, mabb, TRect2D(0, 0, 59, 19), true);
  EXPECT_EQ(none, TPoint2D(MaxDouble, MaxDouble));
  EXPECT_EQ(mabb, sentinel);

  // A bound that admits only pairs side by side along x (60 × 10 within a step of sqrt(300) / 55),
  // not the stacked one.
  const double step = std::sqrt(300.0) / 55.0;
  const TPoint2D t = part->PartPairMinMabb(path, mabb, TRect2D(0, 0, 61, 11), true);
  ASSERT_EQ(mabb.size(), 4u);
  const TRect2D sides = CreateAABB(mabb);
  EXPECT_NEAR(std::max(sides.Width(), sides.Height()), 60.0, step);
  EXPECT_NEAR(std::min(sides.Width(), sides.Height()), 10.0, step);
  EXPECT_NEAR(t.y, 10.0, step);
  EXPECT_TRUE(std::fabs(t.x) < 1e-6 || std::fabs(t.x - 60.0) < 1e-6) << t.x;
}

TEST(ShapePairs, MinMabbWithoutAnEngineNFP) {
  TJobFixture f;
  TTestShape bare(&f.Doc, RectList(0, 0, 30, 10));  // its pack holds no engine part
  TVPoint2DList mabb;
  EXPECT_EQ(ErrorText([&] { bare.PartPairMinMabb(mabb); }), "Empty NFP while calling FUNC[PartPairMinMabb]");
}

TEST(ShapePairs, RotLimitOfCandidateSets) {
  struct Case {
    std::int32_t limit;
    std::set<int> candidates;
    std::int32_t step;
    std::int32_t expected;
  } cases[] = {
      {3, {0, 2, 4, 6}, 90, 3}, {3, {0, 2, 4}, 90, 2}, {3, {0, 2}, 90, 1}, {3, {0}, 90, 0},
      {3, {1, 3}, 45, 3},       {3, {0, 1}, 45, 2},    {2, {0, 5}, 30, 2}, {3, {}, 45, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TNestPartShape::RotLimitOfCandidates(c.limit, c.candidates, c.step), c.expected) << c.step;
}

TEST(ShapePairs, SetRotLimitLooksAtDenseOutlinesOnly) {
  TJobFixture f;
  struct Case {
    int points;
    std::int32_t step;
    std::int32_t expected;
  } cases[] = {
      {555, 90, 3},  // not dense enough: min(FRotCount, 3)
      {556, 90, 1},  // a 2 : 1 rectangle keeps the quarter turns {0, 2}
      {556, 45, 3},  // {0, 1, 2, 3}: h + 1 = 4, held by 3
  };
  for (const Case& c : cases) {
    TTestShape s(&f.Doc, OneRing(DenseRect(20, 10, c.points - 1)));
    s.SetFields(360.0, -1, 0.0, false, 0, 1);
    s.SetRotCount(3);
    ASSERT_EQ(s.RotCount(), 3);
    s.SetRotLimit(c.step);
    EXPECT_EQ(s.RotLimit(), c.expected) << c.points << " points, step " << c.step;
  }
  TTestShape few(&f.Doc, RectList(0, 0, 20, 10));
  few.SetFields(180.0, -1, 0.0, false, 0, 1);
  few.SetRotCount(3);  // a half-turn symmetry leaves one extra turn
  few.SetRotLimit(90);
  EXPECT_EQ(few.RotLimit(), 1);
}

TEST(ShapeArrays, RowCountsAndPitchRatios) {
  TCountingJob job;
  job.Engine.SetPartOffset(1.0);
  auto part = job.Part(RectList(0, 0, 20, 30), 1.0);
  double ratio = 0.0;
  EXPECT_EQ(part->YColCount(100.0, 0.0, ratio), 3);  // floor(70 / 31) + 1
  EXPECT_NEAR(ratio, 31.0 / 30.0, 1e-9);
  EXPECT_EQ(part->YColCount(100.0, 90.0), 4);  // floor(80 / 21) + 1
  EXPECT_EQ(part->YColCountMax(100.0), 4);
  EXPECT_EQ(part->YColCountMin(100.0), 3);
  EXPECT_EQ(part->YColCount(20.0, 0.0), 0);  // taller than the plate
  EXPECT_NEAR(part->CalcArrayScore(0.0), 31.0 / 30.0, 1e-9);
  EXPECT_NEAR(part->CalcArrayMinScore(), 31.0 / 30.0, 1e-9);  // the score at 90 is 21 / 20
  EXPECT_NEAR(part->CompareArrayInfoWith(part.get(), 0), 1.0, 1e-12);
  auto half = job.Part(RectList(0, 0, 20, 14), 1.0);
  EXPECT_NEAR(part->CompareArrayInfoWith(half.get(), 2), (21.0 * 31.0) / (21.0 * 15.0), 1e-9);

  TJobFixture f;
  TTestShape bare(&f.Doc, RectList(0, 0, 20, 30));  // no engine part: no pitch
  EXPECT_EQ(ErrorText([&] { bare.YColCount(100.0, 0.0); }), "Error in FUNC[YColCount]");
  EXPECT_EQ(ErrorText([&] { part->CompareArrayInfoWith(&bare, 0); }), "Error in FUNC[CompareArrayInfoWith]");
}

TEST(ShapeArrays, MinScoreShortCutBelowAQuarter) {
  TCountingJob job;
  // A chevron 100 wide and 50 high of vertical thickness 10 stacks up with a pitch of 10: score
  // 0.2 at 0, and the score at 90 degrees is never asked for.
  auto chevron = job.Part(PolygonList({{0, 0}, {50, 40}, {100, 0}, {100, 10}, {50, 50}, {0, 10}}));
  TArrayTransCache& cache = job.Engine.ArrayInfoManager().ArrayTransCache();
  const std::int32_t quarterTurn = 900000;
  TPoint2D pitch;
  EXPECT_NEAR(chevron->CalcArrayMinScore(), 0.2, 1e-6);
  EXPECT_FALSE(cache.TryGetValue(chevron->GetId(), quarterTurn, true, 2, pitch));
  // A score of at least a quarter looks at 90 degrees as well.
  auto rect = job.Part(RectList(0, 0, 20, 30));
  EXPECT_NEAR(rect->CalcArrayMinScore(), 1.0, 1e-9);
  EXPECT_TRUE(cache.TryGetValue(rect->GetId(), quarterTurn, true, 2, pitch));
}
