// The diagonal fills from the top corners: layouts inside the frame and clear of each other by
// the spacing, the axis-parallel array that adds nothing, the portrait frame, the edge push.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "jobmodel/groups/GroupCluster.h"
#include "regular/RegularTestUtil.h"
#include "blocknest/ScratchPlate.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

TVPolyline2D LRing(double w, double h, double leg) {
  return TVPolyline2D({{0, 0}, {w, 0}, {w, leg}, {leg, leg}, {leg, h}, {0, h}, {0, 0}});
}

double PointSegment(const TPoint2D& p, const TPoint2D& a, const TPoint2D& b) {
  const TPoint2D d = b - a;
  const double len = d.x * d.x + d.y * d.y;
  double t = len > 0.0 ? ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double x = a.x + t * d.x - p.x, y = a.y + t * d.y - p.y;
  return std::sqrt(x * x + y * y);
}

// The least distance between the outlines of two placed parts (0 when they overlap).
double OutlineDistance(const TVPolyline2D& u, const TVPolyline2D& v) {
  if (std::fabs(TPolygonClipAlgo::PolygonIntersection(u, v).Area()) > 1e-6) return 0.0;
  double best = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i + 1 < u.Count(); ++i)
    for (std::size_t j = 0; j + 1 < v.Count(); ++j) {
      best = std::min({best, PointSegment(u[i], v[j], v[j + 1]), PointSegment(v[j], u[i], u[i + 1])});
    }
  return best;
}

// Pairs of parts nearer than the spacing (less a rounding tolerance).
int SpacingViolations(const TNestedParts& parts, double gap) {
  std::vector<TVPolyline2D> outlines;
  for (TNestedPart* p : parts) outlines.push_back(p->Outline());
  int n = 0;
  for (std::int32_t i = 0; i < parts.Count(); ++i)
    for (std::int32_t j = i + 1; j < parts.Count(); ++j) {
      if (!Overlap(parts[i]->BoundBox().InflatedRect(gap), parts[j]->BoundBox(), 0.0)) continue;
      n += OutlineDistance(outlines[i], outlines[j]) < gap - 1e-3 ? 1 : 0;
    }
  return n;
}

// Inside the w × h plate within the slack of the result checker (the engine's fit gap).
bool Inside(const TRect2D& box, double w, double h) {
  const double slack = 0.01;
  return box.xmin >= -slack && box.ymin >= -slack && box.xmax <= w + slack && box.ymax <= h + slack;
}

}  // namespace

TEST(TopCorner, DiagonalFillsStayOnThePlateAndKeepTheSpacing) {
  struct TCase {
    double W, H, Leg, Gap, PlateW, PlateH;
    int MinParts;
  };
  // Area bounds: 333 brackets 20 × 12 on 300 × 150; 333 brackets 200 × 120 on 3000 × 1500; 44
  // on 1000 × 600, where the half-turned family's region of the top-right fill reaches past the
  // plate's left edge.
  const TCase cases[] = {{20, 12, 5, 0.0, 300, 150, 280},
                         {20, 12, 5, 1.0, 300, 150, 220},
                         {200, 120, 50, 5.0, 3000, 1500, 250},
                         {200, 120, 50, 5.0, 1000, 600, 26}};
  for (const TCase& c : cases) {
    TJobFixture job;
    job.Engine.SetPartOffset(c.Gap);
    auto shape = TNestPart::CreateTemp(&job.Doc, TVHPolygon(LRing(c.W, c.H, c.Leg)), 1000, c.Gap);
    auto plate = RectPlate(job.Doc, c.PlateW, c.PlateH);
    TProbeRegular nester(job.Param);
    nester.InitParams(plate.get(), shape.get(), c.Gap);
    for (const bool left : {true, false}) {
      SCOPED_TRACE(testing::Message() << "bracket " << c.W << " gap " << c.Gap << " left " << left);
      TNestedParts parts(true);
      nester.AddByDiag_L(parts, shape.get(), TRect2D(0, 0, c.PlateW, c.PlateH), left);
      EXPECT_GE(parts.Count(), c.MinParts);
      EXPECT_TRUE(Inside(parts.BoundBox(), c.PlateW, c.PlateH));
      EXPECT_EQ(SpacingViolations(parts, c.Gap), 0);
      // The parts are back off the scratch plate.
      for (TNestedPart* p : parts) EXPECT_EQ(p->Plate(), nullptr);
    }
  }
}

TEST(TopCorner, ReducedLevelKeepsTheDiagonalBlock) {
  TNsParam reduced;
  reduced.StrategyLevel = 0;
  TJobFixture job(reduced);
  auto shape = TNestPart::CreateTemp(&job.Doc, TVHPolygon(LRing(20, 12, 5)), 1000, 0.0);
  auto plate = RectPlate(job.Doc, 300, 150);
  auto nester = TRegular90::Create(job.Param);
  nester->InitParams(plate.get(), shape.get(), 0.0);
  TGroupCluster cluster;
  std::unique_ptr<TNestPartBlock> block = nester->L_Nest(plate.get(), shape.get(), 0.0, &cluster);
  ASSERT_NE(block, nullptr);
  EXPECT_GE(block->NestedParts().Count(), 280);
  EXPECT_EQ(OutlineCollisions(block->NestedParts()), 0);
  EXPECT_TRUE(Inside(block->NestedParts().BoundBox(), 300, 150));
}

TEST(TopCorner, RestSpaceFillsWithQuarterTurnedCopies) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 4);
  auto plate = RectPlate(job.Doc, 40, 30);
  TProbeRegular nester(job.Param);
  nester.InitParams(plate.get(), shape.get(), 0.0);
  for (const bool left : {true, false}) {
    TNestedParts parts(true);
    TScratchPlate scratch(&job.Doc, TRect2D(0, 0, 40, 30));
    nester.AddRestSpace(parts, 0.0, scratch, shape.get(), left);
    // Upright copies 4 × 10, one at a time at a corner of the region, at most 30 of them.
    EXPECT_GE(parts.Count(), 10);
    EXPECT_LE(parts.Count(), 30);
    EXPECT_EQ(OutlineCollisions(parts), 0);
    EXPECT_TRUE(Inside(parts.BoundBox(), 40, 30));
    EXPECT_EQ(scratch.Count(), parts.Count());
  }
}

TEST(TopCorner, PortraitFrameIsFilledOnItsLandscapeTranspose) {
  TJobFixture job;
  auto shape = TNestPart::CreateTemp(&job.Doc, TVHPolygon(LRing(20, 12, 5)), 1000, 0.0);
  auto plate = RectPlate(job.Doc, 100, 200);
  TProbeRegular nester(job.Param);
  nester.InitParams(plate.get(), shape.get(), 0.0);
  TNestedParts parts(true);
  nester.AddByDiag_L(parts, shape.get(), TRect2D(0, 0, 100, 200), true);
  ASSERT_FALSE(parts.Empty());
  EXPECT_TRUE(Inside(parts.BoundBox(), 200, 100));
  EXPECT_EQ(OutlineCollisions(parts), 0);
}

TEST(TopCorner, AxisParallelArrayAddsNothing) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 5);
  auto plate = RectPlate(job.Doc, 300, 150);
  TProbeRegular nester(job.Param);
  nester.InitParams(plate.get(), shape.get(), 0.0);
  for (const bool left : {true, false}) {
    TNestedParts parts(true);
    nester.AddByDiag_L(parts, shape.get(), TRect2D(0, 0, 300, 150), left);
    EXPECT_EQ(parts.Count(), 0);
  }
}

TEST(TopCorner, ClingToEdgeMovesTheTailUnlessItWouldOverlap) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 10);
  TNestedParts parts(true);
  for (const TPoint2D& at : {TPoint2D(0, 0), TPoint2D(20, 10), TPoint2D(40, 20)})
    parts.Add(std::make_unique<TNestedPart>(nullptr, shape.get(), at, 0.0));
  {
    TScratchPlate scratch(&job.Doc, TRect2D(0, 0, 100, 50));
    scratch.Place(parts);
    // A mark at the end moves nothing.
    TRegular90::ClingToEdge(parts, scratch, 3, 1);
    EXPECT_EQ(parts[2]->Trans(), TPoint2D(40, 20));
    // The last two together against the top edge, then the last one to the right edge.
    TRegular90::ClingToEdge(parts, scratch, 1, 1);
    EXPECT_EQ(parts[1]->Trans(), TPoint2D(20, 30));
    EXPECT_EQ(parts[2]->Trans(), TPoint2D(40, 40));
    TRegular90::ClingToEdge(parts, scratch, 2, 0);
    EXPECT_EQ(parts[2]->Trans(), TPoint2D(90, 40));
    // The first one to the left edge: already there. The second would run into the third.
    TRegular90::ClingToEdge(parts, scratch, 0, 2);
    EXPECT_EQ(parts[0]->Trans(), TPoint2D(0, 0));
    parts[2]->SetTrans(TPoint2D(60, 30));
    EXPECT_EQ(scratch.Count(), 3);
  }
}

TEST(TopCorner, RestByNfpKeepsItsCopiesOnThePlate) {
  // Few parts (the centred alternative is tried) and 50 parts (it is not): the copies stay on
  // the plate, clear of each other, and the plate lists exactly the parts.
  for (const int given : {1, 50}) {
    TJobFixture job;
    auto shape = RectShape(job.Doc, 10, 4);
    auto small = RectShape(job.Doc, 1, 1);
    const double w = given == 1 ? 40.0 : 100.0;
    TProbeRegular nester(job.Param);
    auto plate = RectPlate(job.Doc, w, 30);
    nester.InitParams(plate.get(), shape.get(), 0.0);
    TNestedParts parts(true);
    for (int i = 0; i < given; ++i)
      parts.Add(std::make_unique<TNestedPart>(nullptr, given == 1 ? shape.get() : small.get(),
                                              TPoint2D(2.0 * (i % 25), 2.0 * (i / 25)), 0.0));
    TScratchPlate scratch(&job.Doc, TRect2D(0, 0, w, 30));
    scratch.Place(parts);
    nester.AddRestByNfp(parts, 0.0, scratch, shape.get(), true);
    EXPECT_GT(parts.Count(), given);
    EXPECT_EQ(OutlineCollisions(parts), 0);
    EXPECT_TRUE(Inside(parts.BoundBox(), w, 30)) << given;
    EXPECT_EQ(scratch.Count(), parts.Count());
  }
}

TEST(TopCorner, RestByNfpTakesTheCentredAlternativeOnlyOnThePlate) {
  // A 10 x 4 part across a 42.006 x 10.5 plate, Left from its left edge: the quarter-turned copies
  // (4 x 10) take 3 to a strip of 16 or less, 4 to one a little wider. Centred, both strips are
  // 16.003: one copy more, on a box that starts Left − 16.003 from the plate's edge. That
  // alternative is kept only while no copy lies past the plate by more than the fit gap (0.005).
  const double w = 42.006, h = 10.5;
  struct TCase {
    double Left;
    std::int32_t Count;
    double XMin;
  };
  const TCase cases[] = {
      {15.999, 9, -0.004},  // 0.004 past: taken
      {15.997, 8, 0.0},     // 0.006 past: refused
      {15.9, 8, 0.0},       // 0.103 past: refused
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Left);
    TJobFixture job;
    auto shape = RectShape(job.Doc, 10, 4);
    TProbeRegular nester(job.Param);
    auto plate = RectPlate(job.Doc, w, h);
    nester.InitParams(plate.get(), shape.get(), 0.0);
    TNestedParts parts(true);
    parts.Add(std::make_unique<TNestedPart>(nullptr, shape.get(), TPoint2D(c.Left, 3.25), 0.0));
    TScratchPlate scratch(&job.Doc, TRect2D(0, 0, w, h));
    scratch.Place(parts);
    nester.AddRestByNfp(parts, 0.0, scratch, shape.get(), true);
    EXPECT_EQ(parts.Count(), c.Count);
    EXPECT_NEAR(parts.BoundBox().xmin, c.XMin, 1e-6);
    EXPECT_TRUE(TRect2D(0, 0, w, h).InflatedRect(0.005).Holds(parts.BoundBox(), 0.0));
    EXPECT_EQ(OutlineCollisions(parts), 0);
    EXPECT_EQ(scratch.Count(), parts.Count());
  }
}

TEST(TopCorner, CanClingRefusesALargeTestSet) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 5);
  TProbeRegular nester(job.Param);
  auto plate = RectPlate(job.Doc, 300, 150);
  nester.InitParams(plate.get(), shape.get(), 0.0);
  // A short step along x needs 29 further copies beside the first: 30 parts, no answer but false.
  EXPECT_FALSE(nester.CanCling(shape.get(), TPoint2D(0.2, -1.0), TPoint2D(0.5, 100.0), 0.0));
  // A row far above the diagonal meets it nowhere on the way up or sideways.
  EXPECT_TRUE(nester.CanCling(shape.get(), TPoint2D(1.0, -1.0), TPoint2D(0.5, 100.0), 0.0));
}

TEST(TopCorner, ScratchPlateLetsARemovedPartGo) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 10);
  auto home = RectPlate(job.Doc, 100, 100);
  TNestedParts parts(true);
  parts.Add(std::make_unique<TNestedPart>(nullptr, shape.get(), TPoint2D(0, 0), 0.0));
  parts.Add(std::make_unique<TNestedPart>(nullptr, shape.get(), TPoint2D(20, 0), 0.0));
  parts[0]->SetPlate(home.get());
  {
    TScratchPlate scratch(&job.Doc, TRect2D(0, 0, 50, 50));
    scratch.Place(parts);
    scratch.Remove(parts[0]);
    EXPECT_EQ(parts[0]->Plate(), home.get());
    EXPECT_EQ(scratch.Count(), 1);
    // The removed part may be freed while the guard lives.
    parts.Delete(0);
  }
  EXPECT_EQ(parts[0]->Plate(), nullptr);
}
