// The hole shortcuts of the free-angle nester: rectangular holes (turned back by the tilt of the
// first edge, the quick rejection of the hole-filling thread, discs through the circle packer) and
// circular holes through the circle-in-circle packer.
#include <gtest/gtest.h>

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
