// The hole shortcuts of the free-angle nester: rectangular holes (turned back by the tilt of the
// first edge, the quick rejection of the hole-filling thread, discs through the circle packer) and
// circular holes through the circle-in-circle packer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/circlepack/EqualCircles.h"
#include "platform/geometry/GeometryAlgo.h"
#include "special/NfpNesterTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

TVPolyline2D Rect(double w, double h) { return TVPolyline2D::FromRect(TRect2D(0, 0, w, h)); }

TVPolyline2D Disc(double r, const TPoint2D& c = {0, 0}) {
  TVPoint2DList pts;
  for (int i = 0; i < 64; ++i) {
    const double a = 2.0 * std::numbers::pi * i / 64.0;
    pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  pts.push_back(pts.front());
  return TVPolyline2D(pts);
}

// Every corner of every placed outline lies inside the hole (within eps).
void ExpectInside(const TNestedParts& parts, const TVPolyline2D& hole) {
  for (const TNestedPart* p : parts) {
    const TVPolyline2D outline = p->Outline();
    EXPECT_EQ(TPolygonBasicAlgo::PolyContains(hole, outline, 1e-6, 1e-6), 1);
  }
}

TNsParam NoGap() {
  TNsParam param;
  param.PartGapDist = 0.0;
  return param;
}

// A 10 × 5 part with a cluster whose regular group stacks two copies.
struct THoleJob {
  THoleJob() {
    Cluster.RegularGroups().Add(std::make_unique<TNestPartGroup>(Small.get(), Small.get(), 0.0, 0.0, TPoint2D(),
                                                                 TPoint2D(0, 5), false));
  }
  TNfpJob Job;
  std::unique_ptr<TNestPart> Small = TNestPart::CreateTemp(&Job.Doc, TVHPolygon(Rect(10, 5)), 100, 0.0);
  TGroupCluster Cluster;
};

}  // namespace

TEST(HoleShortcuts, RectangularHoleAxisParallelAndTilted) {
  THoleJob job;
  for (const double deg : {0.0, 30.0}) {
    TVPolyline2D hole = Rect(40, 20);
    hole.Rotate(deg * std::numbers::pi / 180.0);
    TArbitraryNFPNester nester(NoGap(), 0);
    nester.FCluster = &job.Cluster;
    nester.FRestAmt = 12;
    std::unique_ptr<TNestedParts> parts = nester.NestWithRect(hole, job.Small.get());
    ASSERT_EQ(parts->Count(), 12) << deg;
    EXPECT_EQ(nester.FRestAmt, 0);
    ExpectInside(*parts, hole);
    for (const TNestedPart* p : *parts) {
      const double turn = std::remainder(p->Radian() - deg * std::numbers::pi / 180.0, std::numbers::pi / 2.0);
      EXPECT_NEAR(turn, 0.0, 1e-9) << deg;
      if (deg == 0.0) {
        EXPECT_NEAR(std::remainder(p->Radian(), std::numbers::pi / 2.0), 0.0, 1e-12);
      }
    }
  }
}

TEST(HoleShortcuts, FewerPartsThanRoomTakesTheRestAmount) {
  THoleJob job;
  TArbitraryNFPNester nester(NoGap(), 0);
  nester.FCluster = &job.Cluster;
  nester.FRestAmt = 3;
  std::unique_ptr<TNestedParts> parts = nester.NestWithRect(Rect(40, 20), job.Small.get());
  EXPECT_EQ(parts->Count(), 3);
  EXPECT_EQ(nester.FRestAmt, 0);
}

TEST(HoleShortcuts, QuickRejectionOnlyForTheThread) {
  THoleJob job;
  std::unique_ptr<TNestPart> square = TNestPart::CreateTemp(&job.Job.Doc, TVHPolygon(Rect(10, 10)), 5, 0.0);
  ASSERT_EQ(square->GetShapeFeature(), 2);
  const TVPolyline2D hole = Rect(10.1, 10.1);
  TArbitraryNFPNester thread(NoGap(), 1);
  thread.FRestAmt = 5;
  EXPECT_TRUE(thread.NestWithRect(hole, square.get())->Empty());
  EXPECT_EQ(thread.FRestAmt, 5);
  TGroupCluster cluster;
  cluster.RegularGroups().Add(std::make_unique<TNestPartGroup>(square.get(), square.get(), 0.0, 0.0, TPoint2D(),
                                                               TPoint2D(0, 10), false));
  TArbitraryNFPNester direct(NoGap(), 0);
  direct.FCluster = &cluster;
  direct.FRestAmt = 5;
  std::unique_ptr<TNestedParts> parts = direct.NestWithRect(hole, square.get());
  EXPECT_EQ(parts->Count(), 1);
  EXPECT_EQ(direct.FRestAmt, 4);
  ExpectInside(*parts, hole);
}

TEST(HoleShortcuts, DiscsInARectangularHoleTurnedBack) {
  THoleJob job;
  std::unique_ptr<TNestPart> disc = TNestPart::CreateTemp(&job.Job.Doc, TVHPolygon(Disc(3, {7, 2})), 50, 0.0);
  ASSERT_EQ(disc->GetShapeFeature(), 3);
  for (const double deg : {0.0, 30.0}) {
    TVPolyline2D hole = Rect(30, 13);
    hole.Rotate(deg * std::numbers::pi / 180.0);
    TArbitraryNFPNester nester(NoGap(), 1);
    nester.FRestAmt = 50;
    std::unique_ptr<TNestedParts> parts = nester.NestWithRect(hole, disc.get());
    EXPECT_EQ(parts->Count(), 10) << deg;  // two rows of five discs of diameter 6
    EXPECT_EQ(nester.FRestAmt, 40);
    ExpectInside(*parts, hole);
  }
}

// Discs in a rectangular hole stand their spacing apart and from the hole's edge: the part's own
// gap, but never less than the job's PartGapDist (a part left at a small gap of its own keeps the
// job's spacing).
TEST(HoleShortcuts, DiscsInARectangularHoleKeepTheJobsSpacing) {
  struct TCase {
    double PartGap, JobGap, Spacing;
  };
  for (const TCase c : {TCase{0.5, 2.0, 2.0}, TCase{0.0, 2.0, 2.0}, TCase{3.0, 2.0, 3.0}, TCase{2.0, 2.0, 2.0}}) {
    SCOPED_TRACE(testing::Message() << c.PartGap << " " << c.JobGap);
    THoleJob job;
    std::unique_ptr<TNestPart> disc =
        TNestPart::CreateTemp(&job.Job.Doc, TVHPolygon(Disc(3, {7, 2})), 100, c.PartGap);
    ASSERT_EQ(disc->GetShapeFeature(), 3);
    TPoint2D centre;
    const double rho = disc->CoverCircle(centre);
    TNsParam param;
    param.PartGapDist = c.JobGap;
    TArbitraryNFPNester nester(param, 1);
    nester.FRestAmt = 100;
    const TVPolyline2D hole = Rect(60, 30);
    std::unique_ptr<TNestedParts> parts = nester.NestWithRect(hole, disc.get());
    ASSERT_GE(parts->Count(), 12);
    ExpectInside(*parts, hole);
    double closest = 1e300, edge = 1e300;
    for (std::int32_t i = 0; i < parts->Count(); ++i) {
      const TPoint2D a = (*parts)[i]->Trans() + centre;
      edge = std::min({edge, a.x - rho, a.y - rho, 60.0 - a.x - rho, 30.0 - a.y - rho});
      for (std::int32_t j = i + 1; j < parts->Count(); ++j)
        closest = std::min(closest, (a - ((*parts)[j]->Trans() + centre)).Length() - 2.0 * rho);
    }
    EXPECT_GE(closest, c.Spacing - 1e-6);
    EXPECT_LE(closest, c.Spacing + 0.5);  // packed at that spacing, not looser
    EXPECT_GE(edge, c.JobGap - 1e-6);
  }
}

// The regular block in a rectangular hole keeps the job's spacing when the parts are spaced,
// also for a part whose own gap is smaller (at 0 it would be laid without any offset); parts cut
// in common keep their own gap and may share their edges.
TEST(HoleShortcuts, TheRegularBlockInARectangularHoleKeepsTheJobsSpacing) {
  struct TCase {
    double PartGap;
    bool WithOffset;
    double Closest;  // at least, or exactly 0 for parts cut in common
  };
  for (const TCase c : {TCase{0.0, true, 2.0}, TCase{0.5, true, 2.0}, TCase{2.0, true, 2.0}, TCase{0.0, false, 0.0}}) {
    SCOPED_TRACE(testing::Message() << c.PartGap << " " << c.WithOffset);
    TNfpJob job;
    job.Engine.SetPartOffset(2.0);
    std::unique_ptr<TNestPart> rect = TNestPart::CreateTemp(&job.Doc, TVHPolygon(Rect(10, 5)), 100, c.PartGap);
    TGroupCluster cluster;  // two copies stacked 2 apart
    cluster.RegularGroups().Add(std::make_unique<TNestPartGroup>(rect.get(), rect.get(), 0.0, 0.0, TPoint2D(),
                                                                 TPoint2D(0, 7), false));
    TNsParam param;
    param.PartGapDist = 2.0;
    param.CoedgeAll = !c.WithOffset;
    TArbitraryNFPNester nester(param, 1);
    nester.FCluster = &cluster;
    nester.FWithOffset = c.WithOffset;
    nester.FRestAmt = 100;
    const TVPolyline2D hole = Rect(60, 30);
    std::unique_ptr<TNestedParts> parts = nester.NestWithRect(hole, rect.get());
    ASSERT_GE(parts->Count(), 12);
    ExpectInside(*parts, hole);
    double closest = 1e300;
    for (std::int32_t i = 0; i < parts->Count(); ++i)
      for (std::int32_t j = i + 1; j < parts->Count(); ++j) {
        const TRect2D a = (*parts)[i]->BoundBox(), b = (*parts)[j]->BoundBox();
        const double dx = std::max({0.0, a.xmin - b.xmax, b.xmin - a.xmax});
        const double dy = std::max({0.0, a.ymin - b.ymax, b.ymin - a.ymax});
        closest = std::min(closest, std::hypot(dx, dy));
      }
    if (c.WithOffset) {
      EXPECT_GE(closest, c.Closest - 1e-6);
    } else {
      EXPECT_NEAR(closest, 0.0, 1e-6);
    }
  }
}

TEST(HoleShortcuts, CircleInCircleGapAndCount) {
  THoleJob job;
  std::unique_ptr<TNestPart> disc = TNestPart::CreateTemp(&job.Job.Doc, TVHPolygon(Disc(2, {3, 3})), 50, 0.0);
  const TVPolyline2D hole = Disc(10, {50, 40});
  TPoint2D centre;
  const double bigR = TPointsBasicAlgo::FindMinCircle(hole, centre);
  TPoint2D sc;
  const double rho = disc->CoverCircle(sc);
  struct TCase {
    bool coedge, safe;
    double gap;
  };
  for (const TCase c : {TCase{true, false, 0.0}, TCase{true, true, 1.0}, TCase{false, false, 1.0}}) {
    TNsParam param;
    param.PartGapDist = 1.0;
    param.CoedgeAll = c.coedge;
    param.CheckSafeGap = c.safe;
    TVPoint2DList expected;
    const std::int32_t n = TCircleInCircleNest(bigR, rho, c.gap, 0.0).Nest(expected);
    ASSERT_GT(n, 3);
    TArbitraryNFPNester nester(param, 1);
    nester.FRestAmt = 77;
    std::unique_ptr<TNestedParts> all = nester.NestWithCircleInCircle(hole, disc.get(), 1000);
    ASSERT_EQ(all->Count(), n);
    EXPECT_EQ(nester.FRestAmt, 77);
    for (const TNestedPart* p : *all)  // each disc inside the hole's circle
      EXPECT_LE((p->Trans() + sc - centre).Length() + rho, bigR + 1e-9);
    std::unique_ptr<TNestedParts> few = nester.NestWithCircleInCircle(hole, disc.get(), 3);
    ASSERT_EQ(few->Count(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR((*few)[i]->Trans().x, (*all)[i]->Trans().x, 1e-12);
      EXPECT_NEAR((*few)[i]->Trans().y, (*all)[i]->Trans().y, 1e-12);
    }
  }
}
