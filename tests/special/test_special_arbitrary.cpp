// The free-angle special-shape nester: its half-turn pair off the axes, the V-pair search and its
// rows, every block checked independently.
#include <gtest/gtest.h>

#include <memory>

#include "special/SpecialTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

class TProbeFree : public TProbeArbitrary {
 public:
  using TProbeArbitrary::TProbeArbitrary;
  using TSpecialArbitrary::FArcXTrans;
  using TSpecialArbitrary::FRefGroup;
  using TSpecialArbitrary::FSpecArcGroup;
};

}  // namespace

TEST(SpecialArbitrary, CalcPartGroupsOnAndOffTheAxes) {
  struct TCase {
    const char* Name;
    double Ang;
    bool WithCluster;
    int Groups;
    bool Ref;
  };
  for (const TCase& c :
       {TCase{"quarter turn", SpecPi / 2.0 + 0.001, true, 1, true}, TCase{"zero, empty cluster", 0.0, false, 0, false},
        TCase{"eighth turn", SpecPi / 4.0, true, 1, true}}) {
    SCOPED_TRACE(c.Name);
    TJobFixture job;
    auto shape = ShapeOf(job.Doc, TrapezoidRing(), 1.0);
    TProbeFree nester(job.Param);
    nester.Frame(shape.get(), 300, 120, 1.0, c.Ang);
    TNestPartGroupList cluster;
    if (c.WithCluster) {
      cluster.Add(PairOf(shape.get(), TPoint2D(20, 15.05)));
      cluster.Add(PairOf(shape.get(), TPoint2D(41, 10)));
      if (c.Ang > 0.5 && c.Ang < 1.0) cluster.Clear();  // off the axes the cluster is not read
    }
    auto groups = nester.CalcPartGroups(cluster);
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->Count(), c.WithCluster && c.Ang > 1.0 ? 2 : c.Groups);
    EXPECT_EQ(nester.FRefGroup != nullptr, c.Ref);
    if (c.Ang > 0.5 && c.Ang < 1.0) {
      // The sampled pair's box is never larger than the reference pair's.
      EXPECT_LE((*groups)[0]->BoundBox().AreaAbs(), nester.FRefGroup->BoundBox().AreaAbs() + 1e-9);
    } else if (c.Ref) {
      EXPECT_NEAR(nester.FRefGroup->BoundBox().AreaAbs(), (*groups)[0]->BoundBox().AreaAbs(), 1e-9);
    }
  }
}

TEST(SpecialArbitrary, VPairRunsOnlyForRatiosOfAThirdToAHalf) {
  struct TCase {
    double Ratio;
    bool Runs;
  };
  for (const TCase& c : {TCase{0.6, false}, TCase{0.169, false}, TCase{0.17, true}, TCase{0.5, true}}) {
    SCOPED_TRACE(c.Ratio);
    TJobFixture job;
    job.Engine.SetPartOffset(1.0);
    auto shape = ShapeOf(job.Doc, TriangleRing(20.0), 1.0);
    TProbeFree nester(job.Param);
    nester.Frame(shape.get(), 120, 300, 1.0);
    nester.FRatio = c.Ratio;
    TPoint2D step(-1, -1);
    auto pair = nester.CalcSpecAngGroup(step);
    EXPECT_EQ(pair != nullptr, c.Runs);
    if (!pair) {
      EXPECT_EQ(step, TPoint2D(-1, -1));  // written only with a group
      continue;
    }
    EXPECT_GT(step.x, 0.0);
    EXPECT_EQ(step.y, 0.0);
    // After the turn the pair's own step lies along +x.
    const TPoint2D t = pair->CalcArrayTrans(0.0, 0, true);
    EXPECT_NEAR(std::fabs(t.y), 0.0, 0.05);
    EXPECT_NEAR(std::fabs(t.x), step.x, 0.05);
  }
}

TEST(SpecialArbitrary, VPairTiltGrowsWhileTheStepShrinks) {
  struct TCase {
    const char* Name;
    TVPolyline2D Ring;
    double Tilt;  // degrees: the copies stand at −Tilt and +Tilt
  };
  // The 40 × 10 right triangle's step shrinks up to the last tilt; the flat isosceles triangle's
  // is no shorter at 16 degrees than at 15.
  for (const TCase& c : {TCase{"shrinking to 25", TVPolyline2D({{0, 0}, {40, 0}, {0, 10}, {0, 0}}), 25.0},
                         TCase{"not shorter at 16", TVPolyline2D({{0, 0}, {30, 0}, {15, 8}, {0, 0}}), 15.0}}) {
    SCOPED_TRACE(c.Name);
    TJobFixture job;
    job.Engine.SetPartOffset(1.0);
    auto shape = ShapeOf(job.Doc, c.Ring, 1.0);
    TProbeFree nester(job.Param);
    nester.Frame(shape.get(), 120, 300, 1.0);
    nester.FRatio = 0.3;
    TPoint2D step;
    auto pair = nester.CalcSpecAngGroup(step);
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(pair->NestedParts().Count(), 2);
    const double tilt = (pair->NestedParts()[1]->Radian() - pair->NestedParts()[0]->Radian()) * 90.0 / SpecPi;
    EXPECT_NEAR(tilt, c.Tilt, 1e-6);
  }
}

TEST(SpecialArbitrary, VPairRowsAreSoundAndRefuseLongSteps) {
  for (const bool transposed : {false, true}) {
    SCOPED_TRACE(transposed);
    TJobFixture job;
    job.Engine.SetPartOffset(1.0);
    auto shape = ShapeOf(job.Doc, TriangleRing(20.0), 1.0);
    TProbeFree nester(job.Param);
    nester.Frame(shape.get(), 120, 300, 1.0);
    nester.FRatio = 0.5;
    nester.FWide = shape->MabbEdgeVec(true).Length();
    auto block = transposed ? nester.NestWithSpecArcOthDirect() : nester.NestWithSpecArcGroup();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(nester.FX, 120);
    // Area bound 36000 / 200 = 180.
    EXPECT_GT(block->NestedParts().Count(), 100);
    EXPECT_LE(block->NestedParts().Count(), 180);
    for (const std::string& f : BlockFaults(*block, 120, 300, 1.0)) ADD_FAILURE() << f;
    // The V-pair is kept for the next call; a step longer than 1.2 part short sides refuses.
    ASSERT_NE(nester.FSpecArcGroup, nullptr);
    nester.FWide = nester.FArcXTrans.x / 1.2 - 0.01;
    EXPECT_EQ(nester.NestWithSpecArcGroup(), nullptr);
  }
}

TEST(SpecialArbitrary, TwoColumnRowsByPlateWidth) {
  struct TCase {
    const char* Name;
    double X, Y;
    bool Lays;
  };
  // The reference pair is the trapezoid's rectangle 20 × 14 (W = 20).
  for (const TCase& c :
       {TCase{"pair columns", 36, 100, true}, TCase{"nine pairs", 36, 140, false}, TCase{"even at 2 W", 40, 100, true},
        TCase{"1.7 W", 34, 100, false}, TCase{"2.5 W", 50, 100, false}, TCase{"k below 3", 40, 25, false}}) {
    SCOPED_TRACE(c.Name);
    TJobFixture job;
    auto shape = ShapeOf(job.Doc, TrapezoidRing());
    TProbeFree nester(job.Param);
    nester.Frame(shape.get(), c.X, c.Y, 0.0);
    EXPECT_EQ(nester.Free2RowsVer(), nullptr);  // no reference pair
    nester.FRefGroup = PairOf(shape.get(), TPoint2D(20, 14));
    auto block = nester.Free2RowsVer();
    ASSERT_EQ(block != nullptr, c.Lays);
    if (!block) continue;
    // Area bound X × Y / 140.
    EXPECT_GT(block->NestedParts().Count(), 0.7 * c.X * c.Y / 140.0);
    for (const std::string& f : BlockFaults(*block, c.X, c.Y, 0.0)) ADD_FAILURE() << f;
  }
}
