// Minimal-MABB pairs, the review of a cluster's minimum-MABB slot, and finite-lattice equivalents.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "grouping/PartGrouper.h"
#include "jobmodel/AnalysisTestUtil.h"
#include "jobmodel/groups/GroupCluster.h"
#include "grouping/MinMabbPair.h"
#include "jobmodel/PairTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double MaxDouble = std::numeric_limits<double>::max();

// A w × h rectangle turned by Degrees about the origin.
TVHPolygonList TurnedRect(double w, double h, double degrees) {
  // The corners run counter-clockwise from the origin with side w on the x axis, so after the turn
  // that side rises at exactly the given angle. This lets the tests read the expected array angle
  // off the input.
  TVPolyline2D ring({{0, 0}, {w, 0}, {w, h}, {0, h}});
  ring.Rotate(degrees * Pi / 180.0);
  ring.Close();
  TVHPolygonList list;
  list.Add(TVHPolygon(ring));
  return list;
}

}  // namespace

TEST(MinMabbPair, TiltAndRatioDecide) {
  // A 40 × 10 rectangle turned by θ pairs into a box of 800 whose long edge rises at θ.
  struct TCase {
    double Ratio, Degrees;
    bool Group;
  } cases[] = {{0.85, 5, false}, {0.85, 8, false}, {0.85, 9, true}, {0.75, 4, true}, {0.75, 3, false}};
  // The pair's box is 40 × 20 = 800. At ratio 0.85 a tilt of 8 degrees is refused and 9 accepted;
  // at 0.75 the change lies between 3 and 4, so a lower ratio needs less tilt.
  for (const TCase& c : cases) {
    TCountingJob job;
    auto part = job.Part(TurnedRect(40, 10, c.Degrees));
    // Dividing by the ratio turns it into a limit on the cell: 800 / 0.85 = 941.2 and 800 / 0.75 =
    // 1066.7. The last argument stays at the largest double, so only limit and tilt vary between
    // cases.
    auto g = TPartGrouper::CalcMinMabbGroup(part.get(), TPaths(), 800.0 / c.Ratio, MaxDouble);
    EXPECT_EQ(g != nullptr, c.Group) << c.Ratio << " at " << c.Degrees;
    if (g) {
      EXPECT_EQ(g->AlgType(), 2);
      EXPECT_FALSE(g->Mod90());
      // The array is turned back by the tilt and the angle is given as a positive one, so 9
      // degrees gives 351, not -9.
      EXPECT_NEAR(g->GetBestArrayAngle(), 360.0 - c.Degrees, 1e-3);
    }
  }
}

TEST(MinMabbPair, ALongEdgeRisingAt30DegreesTurnsBack) {
  TCountingJob job;
  auto part = job.Part(TurnedRect(40, 10, 30));
  auto g = TPartGrouper::CalcMinMabbGroup(part.get(), TPaths(), MaxDouble, MaxDouble);
  ASSERT_NE(g, nullptr);
  EXPECT_NEAR(g->GetBestArrayAngle(), 330.0, 1e-3);
  EXPECT_NEAR(g->NestedParts()[0]->Radian(), 2 * Pi - 30 * Pi / 180, 1e-5);
  const TArrayInfo a = g->GetBestArray();
  EXPECT_EQ(a.ArrayTrans1.x, 0.0);
  EXPECT_GT(a.ArrayTrans1.y, 0.0);
  EXPECT_GE(a.ArrayTrans2.y, 0.0);
  // Two parts of 400 fill a cell of 800 without waste. The sign of the cross product depends on
  // the order of the two vectors, so only its size is compared.
  EXPECT_NEAR(std::fabs(a.CrossProduct()), 800.0, 1e-3);
  EXPECT_LT(LatticeOverlap(*g, a, -0.0005), 1e-6);

  // Along an axis (within 0.1 of it) there is no slanted box.
  auto axis = job.Part(TurnedRect(40, 10, 0.1));
  EXPECT_EQ(TPartGrouper::CalcMinMabbGroup(axis.get(), TPaths(), MaxDouble, MaxDouble), nullptr);
}

TEST(MinMabbPair, TryRefusesWithoutChangingTheCluster) {
  TCountingJob job;
  enum { kHasMinMabb, kBestIsMabb, kFill, kFeature };
  for (int c : {kHasMinMabb, kBestIsMabb, kFill, kFeature}) {
    TPackedShape shape(&job.Doc, TurnedRect(40, 10, 30));
    shape.SetFill(c == kFill ? 0.86 : 0.4);
    shape.SetFeature(c == kFeature ? 4 : 1);
    TGroupCluster cluster;
    cluster.RegularGroups().Add(std::make_unique<TNestPartGroup>(&shape, &shape, 0.0, Pi, TPoint2D(), TPoint2D(80, 30), false));
    // Stays null except in the case that fills the slot, so the last check covers both an empty
    // slot left empty and a held group left in place.
    TFreeRotGroup* held = nullptr;
    if (c == kHasMinMabb) {
      cluster.SetMinMabbGroup(std::make_unique<TFreeRotGroup>(&job.Doc, 0.0));
      held = cluster.MinMabbGroup();
    }
    if (c == kBestIsMabb) {
      cluster.SetBestArrayGroup(std::make_unique<TFreeRotGroup>(&job.Doc, 0.0));
      // 2 is the algorithm type that CalcMinMabbGroup gives its own groups, as TiltAndRatioDecide
      // checks.
      cluster.BestArrayGroup()->SetAlgType(2);
    }
    EXPECT_FALSE(TPartGrouper::TryCalcMinMabbGroup(&shape, cluster)) << c;
    EXPECT_EQ(cluster.MinMabbGroup(), held) << c;
  }
}

TEST(FiniteLattice, ChoiceTable) {
  const TArrayInfo a = TArrayInfo::Create(TPoint2D(10, 0), TPoint2D(0, 10));  // r = 100.01
  auto lattice = [](double first, double cell) {
    // The vectors are perpendicular, so the cell is first × (cell / first): 12 and 99.5 give a
    // height of about 8.29.
    return TArrayInfo::Create(TPoint2D(first, 0), TPoint2D(0, cell / first));
  };
  struct TCase {
    std::vector<std::pair<double, double>> Heap;  // (first length, cell)
    bool Taken, Strict;
    double First;
  } cases[] = {
      {{{10.0005, 90}, {12, 99.5}}, true, false, 12},    // A's first length: skipped
      {{{12, 100.005}}, true, false, 12},                // between the cell and r: taken, not strict
      {{{12, 97}}, true, true, 12},                      // below 0.98 r: strict
      {{{10.0009, 99}, {12, 100.5}, {12, 101.5}}, false, false, 0},  // above 1.01 r: stop
      {{{10.0, 99}, {10.0, 100.5}}, false, false, 0},    // the heap runs empty
      {{}, false, false, 0},
  };
  for (const TCase& c : cases) {
    TMinHeap<TArrayInfo> heap;
    for (const auto& [first, cell] : c.Heap) heap.Add(lattice(first, cell), cell);
    // The smallest cell comes out first. With r = 100.01, 99.5 is taken but is not strict, since
    // 0.98 r is 98.01; 97 is. In the fourth case 100.5 is passed over, as it lies between r and
    // 1.01 r = 101.01, and 101.5 ends the search.
    const TFiniteLatticeChoice choice = ChooseFiniteLattice(heap, a);
    EXPECT_EQ(choice.Taken, c.Taken);
    EXPECT_EQ(choice.Strict, c.Strict);
    if (choice.Taken) {
      EXPECT_DOUBLE_EQ(choice.Lattice.ArrayTrans1.x, c.First);
    }
  }
}

TEST(FiniteLattice, EquivalentPairsKeepTheSpacingAndEmptyNFPsGiveNone) {
  for (const double gap : {0.0, 2.0}) {
    int found = 0;
    for (const TVHPolygonList& outline : {LBracket(), Comb(), UShape(), RightTriangle()}) {
      TCountingJob job;
      job.Engine.SetPartOffset(gap);
      auto part = job.Part(outline, gap);
      TVPoint2DList mabb;
      const TPoint2D t = part->PartPairMinMabb(mabb);
      auto pair = TPartGrouper::GeneratePartGroup(part.get(), t, false);
      auto e = TPartGrouper::CalcFiniteEquivalentGroup(*pair);
      // An outline may have no equivalent, so null is skipped here and the tally is printed, not
      // asserted.
      if (!e) continue;
      ++found;
      // Each outline is grown by half the gap, less a small slack so that parts at exactly the gap
      // do not count as overlapping: 0.9995 for a gap of 2.
      EXPECT_LT(LatticeOverlap(*e, e->GetBestArray(), gap / 2 - 0.0005), 1e-6) << gap;
    }
    std::printf("gap %g: %d equivalents\n", gap, found);
  }
  TCountingJob job;
  TTestShape bare(&job.Doc, RectList(0, 0, 4, 2));
  TNestPartGroup g(&bare, &bare, 0.0, Pi, TPoint2D(), TPoint2D(8, 2), false);
  EXPECT_EQ(TPartGrouper::CalcFiniteEquivalentGroup(g), nullptr);
}
