// The fan pattern: its gates, the first angle, the horizon angle, the minimum-area box edges of a
// pack, the base pairs with and without intermediate pairs, and a sound block of disc sectors.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "engine/GeometricPack.h"
#include "grouping/Orientation.h"
#include "platform/geometry/GeometryAlgo.h"
#include "regular/PatternTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

struct TFanJob {
  explicit TFanJob(std::int32_t strategy = 2) {
    TNsParam param;
    param.StrategyLevel = strategy;
    Probe = std::make_unique<TPatternProbe>(param);
  }
  TJobFixture Job;
  std::unique_ptr<TNestPart> Shape = RingShape(Job.Doc, SectorRing(150, 12));
  std::unique_ptr<TNestPlate> Plate = RectPlate(Job.Doc, 1200, 600);
  std::unique_ptr<TPatternProbe> Probe;
  std::unique_ptr<TGroupCluster> Cluster = PairCluster(Shape.get(), TPoint2D(150, 150), 0.4);
  void Init() { Probe->InitParams(Plate.get(), Shape.get(), 0.0); }
  std::unique_ptr<TNestPartBlock> Run() { return Probe->Fan_Nest(Plate.get(), Shape.get(), 0.0, Cluster.get()); }
};

}  // namespace

TEST(ArbitraryFan, HorizonAngleOfTheTwoLongestEdges) {
  const auto line = [](std::initializer_list<TPoint2D> points) {
    TVPolyline2D l;
    for (const TPoint2D& p : points) l.Add(p);
    return l;
  };
  double fan = 0.0;
  // Two equal longest edges: the earlier is A = (0,0)→(10,0), B = (10,0)→(10,10). B's start
  // meets A's end (d1 = 0 < d2), so A is reversed; the angle from A (direction π) to B (π/2) is
  // 3π/2 (it would be π/2 with the roles exchanged), and A's direction gives π − π = 0.
  EXPECT_NEAR(TRegularArbitrary::HorizonAngOf(line({{0, 0}, {10, 0}, {10, 10}, {9, 10}, {9, 1}}), fan), 0.0, 1e-12);
  EXPECT_NEAR(fan, 1.5 * Pi, 1e-12);
  // d2 ≤ d1 reverses B: a slim rectangle's long sides become parallel, the fan angle 0, and B's
  // direction 0 gives π.
  EXPECT_NEAR(TRegularArbitrary::HorizonAngOf(line({{0, 0}, {20, 0}, {20, 2}, {0, 2}, {0, 0}}), fan), Pi, 1e-12);
  EXPECT_NEAR(fan, 0.0, 1e-12);
  // A fan angle of exactly π takes A's direction: A = (0,0)→(20,0) reversed, B = (20,1)→(39,1).
  EXPECT_NEAR(TRegularArbitrary::HorizonAngOf(line({{0, 0}, {20, 0}, {20, 1}, {39, 1}}), fan), 0.0, 1e-12);
  EXPECT_EQ(fan, Pi);
  // No closing segment: the walk stops at the last point (the long way back is not an edge).
  // A = (3,2)→(50,2), B = (0,0)→(3,0) reversed: the fan angle π and A's direction 0 give π.
  EXPECT_NEAR(TRegularArbitrary::HorizonAngOf(line({{0, 0}, {3, 0}, {3, 2}, {50, 2}}), fan), Pi, 1e-12);
  EXPECT_EQ(fan, Pi);
  EXPECT_EQ(TRegularArbitrary::HorizonAngOf(line({{0, 0}, {1, 0}}), fan), 0.0);
  EXPECT_EQ(fan, 0.0);
}

TEST(ArbitraryFan, PackMabbEdgesOfEqualSides) {
  TJobFixture job;
  auto square = RectShape(job.Doc, 10, 10);
  const TNestGeometricPack& pack = *square->GetGeometricInfo();
  // The box corners p0 … p3 of the same points: e1 = p1 − p0, e2 = p2 − p1, equally long.
  TVPoint2DList points;
  for (const TVHPolygon& polygon : pack.GetShapes())
    for (std::size_t i = 0; i < polygon.Outer().Count(); ++i) points.push_back(polygon.Outer()[i]);
  TVPolyline2D corners;
  TPolygonBasicAlgo::ConvexMABB(TConvexHullCalculator::CalcConvexHull(points), corners);
  const TPoint2D e1 = corners[1] - corners[0], e2 = corners[2] - corners[1];
  ASSERT_NEAR(e1.Length(), e2.Length(), 1e-9);
  EXPECT_EQ(PackMabbEdgeVec(pack, true), e1);
  EXPECT_EQ(PackMabbEdgeVec(pack, false), e2);

  auto strip = RectShape(job.Doc, 30, 10);
  EXPECT_NEAR(PackMabbEdgeVec(*strip->GetGeometricInfo(), true).Length(), 10.0, 1e-9);
  EXPECT_NEAR(PackMabbEdgeVec(*strip->GetGeometricInfo(), false).Length(), 30.0, 1e-9);
}

TEST(ArbitraryFan, GatesAreInclusiveAndLeaveNothingWhenClosed) {
  // The translation gates at their bounds run the pattern; below them, or without a best-array
  // group, nothing changes.
  struct TCase {
    const char* Name;
    int Bound;  // 0: 0.6 × FWide, 1: the harmonic bound, 2: below, 3: no cluster group
    bool Runs;
  };
  for (const TCase c : {TCase{"0.6 W", 0, true}, TCase{"harmonic", 1, true}, TCase{"below", 2, false},
                        TCase{"no group", 3, false}}) {
    TFanJob f(0);
    f.Init();
    f.Probe->FWide = 100.0;
    f.Probe->FLen = 150.0;  // harmonic bound 60 = 0.6 × FWide
    if (c.Bound == 1) {
      f.Probe->FLen = 400.0;
      f.Probe->FWide = 100.0;
      f.Probe->FMinTrans = 1.0 / (1.0 / f.Probe->FWide + 1.0 / f.Probe->FLen);  // 80 ≥ 60
    } else {
      f.Probe->FMinTrans = c.Bound == 2 ? std::nextafter(60.0, 0.0) : 0.6 * f.Probe->FWide;
    }
    if (c.Bound == 3) f.Cluster = std::make_unique<TGroupCluster>();
    f.Probe->FIncSelf = true;
    auto block = f.Run();
    EXPECT_EQ(f.Probe->FGroupList->Count() > 0, c.Runs) << c.Name;
    EXPECT_EQ(f.Probe->FIncSelf, !c.Runs) << c.Name;
    EXPECT_TRUE(f.Probe->FArr1.empty()) << c.Name;
    EXPECT_TRUE(f.Probe->FBoundList->empty()) << c.Name;
    if (!c.Runs) {
      EXPECT_EQ(block, nullptr) << c.Name;
    }
  }
}

TEST(ArbitraryFan, FirstAngleByOutlineSize) {
  // Below 8 outline points the regular angle, from 8 on the best-array group's first part.
  for (const std::int32_t points : {7, 8}) {
    TFanJob f(0);
    f.Init();
    f.Probe->FMinTrans = f.Probe->FWide;
    f.Probe->FShapeCnt = points;
    f.Run();
    double expected = points < 8 ? orientation::CalcRegularAngle(f.Shape->GetGeometricInfo()) * Pi / 180.0 : f.Cluster->BestArrayGroup()->NestedParts()[0]->Radian();
    f.Probe->ModeAng(expected);
    EXPECT_NEAR(f.Probe->FAng, expected, 1e-12) << points;
    double fan = 0.0;
    EXPECT_NEAR(f.Probe->FAng2, TRegularArbitrary::HorizonAngOf((*f.Shape->GetPolygons())[0].Outer(), fan), 1e-12);
    EXPECT_NEAR(f.Probe->FFanAng, fan, 1e-12);
  }
}

TEST(ArbitraryFan, StrategyLevelZeroTriesTheFourBasePairsOnly) {
  TFanJob f(0);
  f.Init();
  f.Probe->FMinTrans = f.Probe->FWide;
  auto block = f.Run();
  ASSERT_EQ(f.Probe->FGroupList->Count(), 4);
  // Pairs 0 and 2 stand at the two pattern angles, each with its half-turned copy.
  for (int i = 0; i < 4; ++i) {
    const TNestedParts& parts = (*f.Probe->FGroupList)[i]->NestedParts();
    ASSERT_EQ(parts.Count(), 2);
    EXPECT_NEAR(TMathUtils::NormRad(parts[1]->Radian() - parts[0]->Radian()), Pi, 1e-9) << i;
  }
  EXPECT_NEAR(TMathUtils::NormRad((*f.Probe->FGroupList)[2]->NestedParts()[0]->Radian()),
              TMathUtils::NormRad(f.Probe->FAng2), 1e-9);
  const TRect2D box = f.Shape->BoundBox();
  EXPECT_DOUBLE_EQ(f.Probe->FWide, std::min(box.Width(), box.Height()));
  ExpectSoundBlock(block.get(), 1200, 600);
}

TEST(ArbitraryFan, IntermediatePairsPlaceMoreCopiesPerRow) {
  TFanJob f(2);
  f.Init();
  f.Probe->FMinTrans = f.Probe->FWide;
  auto block = f.Run();
  ASSERT_GE(f.Probe->FGroupList->Count(), 4);
  // Every intermediate pair is the shape with its half-turned copy, not overlapping it.
  for (std::int32_t i = 4; i < f.Probe->FGroupList->Count(); ++i) {
    TNestPartGroup* group = (*f.Probe->FGroupList)[i];
    ASSERT_EQ(group->NestedParts().Count(), 2);
    EXPECT_EQ(OutlineCollisions(group->NestedParts()), 0) << i;
  }
  ExpectSoundBlock(block.get(), 1200, 600);
}

TEST(ArbitraryFan, NoIntermediatePairWithoutAWalk) {
  TFanJob f(2);
  f.Init();
  // Two equal entries: the first pair places as many copies per row as the second.
  auto pair = TPartGrouper::GeneratePartGroup(f.Shape.get(), f.Shape.get(), 0.0, Pi, TPoint2D(), TPoint2D(150, 150),
                                              false);
  f.Probe->FBoundList->push_back(pair->BoundBox());
  f.Probe->FBoundList->push_back(pair->BoundBox());
  f.Probe->FGroupList->Add(pair->Clone());
  f.Probe->FGroupList->Add(std::move(pair));
  auto list = f.Probe->CalcExtWideGroup(0, 1, 300.0, 300.0, 0.0, true);
  EXPECT_TRUE(list->Empty());
  // More copies per row for the second entry (a shorter step), but both pairs at one point of the
  // contact outline: no arc to walk, no pair.
  double rest = 0.0;
  ASSERT_LT(f.Probe->CalcPlaceNum(0, 300.0, true, rest), f.Probe->CalcPlaceNum(1, 150.0, true, rest));
  EXPECT_TRUE(f.Probe->CalcExtWideGroup(0, 1, 300.0, 150.0, 0.0, true)->Empty());
  // An outline of one point gives no walk at all (no division by FShapeCnt − 1).
  f.Probe->FShapeCnt = 1;
  EXPECT_TRUE(f.Probe->CalcExtWideGroup(0, 1, 300.0, 150.0, 0.0, true)->Empty());
}
