// The critical fills of the special-shape nester: the gates (estimated counts, fill ratios, common
// cutting), the single fill's rows, the angle checks of both classes and the whole fill on a real
// plate, every block checked independently.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "special/SpecialTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

TVPolyline2D RectRing(double w, double h) { return TVPolyline2D({{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}}); }

// The trapezoid with a right side of height a: fill ratio (a + 10) / 20 of its 20 × 10 box.
TVPolyline2D Trapezoid(double a) { return TVPolyline2D({{0, 0}, {20, 0}, {20, a}, {0, 10}, {0, 0}}); }

TVPolyline2D Turned(TVPolyline2D ring, double deg) {
  ring.Rotate(deg * SpecPi / 180.0);
  return ring;
}

}  // namespace

TEST(SpecialCritical, SingleFillGatesOnEstimatedCount) {
  struct TCase {
    double PlateLength;  // plate 100 × this: the estimate is its area over 60
    bool Fills;
  };
  for (const TCase& c : {TCase{1.2, false}, TCase{1.8, true}, TCase{168.0, true}, TCase{168.6, false}}) {
    SCOPED_TRACE(c.PlateLength);
    TJobFixture job;
    auto shape = ShapeOf(job.Doc, RectRing(10, 6));
    TNestPlate gate(&job.Doc, TRect2D(0, 0, 100, c.PlateLength), 0.0);
    TProbeSpecial nester(job.Param);
    nester.Frame(shape.get(), 100, 60, 0.0);
    auto list = nester.CriticalSingleFill(&gate, shape.get(), 0.0, 0.0);
    EXPECT_EQ(list != nullptr, c.Fills);
  }
}

TEST(SpecialCritical, SingleFillRowsAndSteps) {
  TJobFixture job;
  auto shape = ShapeOf(job.Doc, RectRing(10, 6));
  TNestPlate gate(&job.Doc, TRect2D(0, 0, 100, 60), 0.0);
  TProbeSpecial nester(job.Param);
  // A box exactly as high as the frame still lays its row (and no more).
  nester.Frame(shape.get(), 100.5, 6, 0.0);
  auto row = nester.CriticalSingleFill(&gate, shape.get(), 0.0, 0.0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Count(), 10);
  nester.Frame(shape.get(), 100.5, 5.9, 0.0);
  EXPECT_EQ(nester.CriticalSingleFill(&gate, shape.get(), 0.0, 0.0), nullptr);
  // Turned by 90 degrees on a 60.5 × 100.5 frame: 10 columns of 6 × 10.
  nester.Frame(shape.get(), 60.5, 100.5, 0.0);
  auto turned = nester.CriticalSingleFill(&gate, shape.get(), 0.0, 90.0);
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(turned->Count(), 100);
  auto block = std::make_unique<TNestPartBlock>(&job.Doc, 0.0);
  block->NestedParts().AddRange(*turned);
  for (const std::string& f : BlockFaults(*block, 60.5, 100.5, 0.0)) ADD_FAILURE() << f;
}

TEST(SpecialCritical, FillAngleOfTheUprightClass) {
  struct TCase {
    const char* Name;
    TVPolyline2D Ring;
    double Expected;
  };
  for (const TCase& c : {TCase{"fill 0.55", Trapezoid(1), -1}, TCase{"fill 0.7", Trapezoid(4), 0},
                         TCase{"fill 0.7 upright", Turned(Trapezoid(4), 90), 90}, TCase{"fill 1", RectRing(20, 10), -1},
                         TCase{"fill 0.98", Trapezoid(9.6), -1}}) {
    SCOPED_TRACE(c.Name);
    TJobFixture job;
    auto shape = ShapeOf(job.Doc, c.Ring);
    TNestPlate plate(&job.Doc, TRect2D(0, 0, 300, 120), 0.0);
    TProbeSpecial nester(job.Param);
    EXPECT_EQ(nester.CriticalFillAngle(&plate, shape.get(), 0.0), c.Expected);
    // A plate too short for 1.35 part widths.
    TNestPlate low(&job.Doc, TRect2D(0, 0, 300, 13), 0.0);
    EXPECT_EQ(nester.CriticalFillAngle(&low, shape.get(), 0.0), -1);
  }
}

TEST(SpecialCritical, FreeAngleAimsAlongTheLongSideOfTheMinimumBox) {
  TJobFixture job;
  auto upright = ShapeOf(job.Doc, Trapezoid(4));
  auto tilted = ShapeOf(job.Doc, Turned(Trapezoid(4), 30));
  TNestPlate plate(&job.Doc, TRect2D(0, 0, 300, 120), 0.0);
  TProbeSpecial square(job.Param);
  TProbeArbitrary free(job.Param);
  EXPECT_TRUE(square.CriticalAngleCheck(upright.get()));
  EXPECT_FALSE(square.CriticalAngleCheck(tilted.get()));
  EXPECT_TRUE(free.CriticalAngleCheck(tilted.get()));
  // Turning by the answer lays the 20-long side along x: −30 degrees, or the half turn of it.
  const double a = free.CriticalFillAngle(&plate, tilted.get(), 0.0);
  ASSERT_GE(a, 0.0);
  EXPECT_LT(a, 360.0);
  EXPECT_NEAR(std::fmod(a, 180.0), 150.0, 0.5);
}

TEST(SpecialCritical, ArrayNestGivesASoundBlockUnlessCommonCuttingPairsParts) {
  struct TCase {
    const char* Name;
    double Gap;
    bool CanCoedge;
    bool Expected;
  };
  for (const TCase& c : {TCase{"spacing", 1.0, false, true}, TCase{"no gap", 0.0, false, true},
                         TCase{"common cutting of pairs", 1.0, true, false}}) {
    SCOPED_TRACE(c.Name);
    TNsParam param;
    param.StrategyLevel = 1;
    param.CanCoedge = c.CanCoedge;
    param.MaxCommonCount = 2;
    TJobFixture job(param);
    job.Engine.SetPartOffset(c.Gap);
    auto shape = ShapeOf(job.Doc, Trapezoid(4), c.Gap);
    TNestPlate plate(&job.Doc, TRect2D(0, 0, 120, 90), 0.0);
    TProbeSpecial nester(job.Param);
    nester.Frame(shape.get(), 120, 90, c.Gap);
    auto block = nester.CriticalGroupArrayNest(&plate, shape.get(), c.Gap);
    ASSERT_EQ(block != nullptr, c.Expected);
    if (!block) continue;
    // The area bound 120 × 90 / 140 is 77; the pair lattice reaches most of it (less with spacing).
    EXPECT_GE(block->NestedParts().Count(), 45);
    EXPECT_LE(block->NestedParts().Count(), 77);
    EXPECT_EQ(block->IsCommoned(), c.Gap < 1e-6);
    for (const std::string& f : BlockFaults(*block, 120, 90, c.Gap)) ADD_FAILURE() << f;
  }
}

TEST(SpecialCritical, EqualCountsKeepTheEarlierFill) {
  // An L and a plus lay as many parts upright as turned by 90 degrees (no pair fill applies):
  // the upright single fill, tried first, is kept.
  for (const TVPolyline2D& ring :
       {TVPolyline2D({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}, {0, 0}}),
        TVPolyline2D({{0, 10}, {10, 10}, {10, 0}, {20, 0}, {20, 10}, {30, 10}, {30, 20}, {20, 20}, {20, 30}, {10, 30},
                      {10, 20}, {0, 20}, {0, 10}})}) {
    TNsParam param;
    param.StrategyLevel = 1;
    TJobFixture job(param);
    auto shape = ShapeOf(job.Doc, ring);
    TNestPlate plate(&job.Doc, TRect2D(0, 0, 120, 90), 0.0);
    TProbeSpecial nester(job.Param);
    nester.Frame(shape.get(), 120, 90, 0.0);
    const auto upright = nester.CriticalSingleFill(&plate, shape.get(), 0.0, 0.0);
    const auto turned = nester.CriticalSingleFill(&plate, shape.get(), 0.0, 90.0);
    ASSERT_TRUE(upright && turned);
    ASSERT_EQ(upright->Count(), turned->Count());
    ASSERT_EQ(nester.CriticalGroupFill(&plate, shape.get(), 0.0), nullptr);
    ASSERT_EQ(nester.CriticalGroup90Fill(&plate, shape.get(), 0.0), nullptr);
    auto block = nester.CriticalGroupArrayNest(&plate, shape.get(), 0.0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->NestedParts().Count(), upright->Count());
    // The kept parts stand as the upright fill's do, not as the turned fill's.
    const auto turns = [](const TNestedParts& parts) {
      std::multiset<long> q;
      for (const TNestedPart* p : parts) q.insert(std::lround(std::remainder(p->Radian(), 2.0 * SpecPi) / SpecPi * 2.0));
      return q;
    };
    ASSERT_NE(turns(*upright), turns(*turned));
    EXPECT_EQ(turns(block->NestedParts()), turns(*upright));
    for (const std::string& f : BlockFaults(*block, 120, 90, 0.0)) ADD_FAILURE() << f;
  }
}
