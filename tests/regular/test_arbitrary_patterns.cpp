// The free-angle L, T and ladder overrides and the pentagon, edge and double-L patterns: their
// gates, the quarter-turn block kept on ties, the fit turn, the extended equal group, the
// stretched rows, the perpendicular grid, the edge pair row and its one-more trade, the double-L
// filling.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/Orientation.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rtl/NestError.h"
#include "regular/ArbitraryRowsTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

std::unique_ptr<TNestPart> Outline(TNestDocument& doc, const std::vector<TPoint2D>& pts, double gap = 0.0) {
  std::vector<TPoint2D> ring = pts;
  ring.push_back(pts.front());
  return TNestPart::CreateTemp(&doc, TVHPolygon(TVPolyline2D(ring)), 1000, gap);
}

// A right triangle w × h; with its half turn at (w, h) it makes a w × h rectangle.
std::unique_ptr<TNestPart> Triangle(TNestDocument& doc, double w, double h, double gap = 0.0) {
  return Outline(doc, {{0, 0}, {w, 0}, {0, h}}, gap);
}

// An L bracket w × h with legs of the given width.
std::unique_ptr<TNestPart> Bracket(TNestDocument& doc, double w, double h, double leg, double gap = 0.0) {
  return Outline(doc, {{0, 0}, {w, 0}, {w, leg}, {leg, leg}, {leg, h}, {0, h}}, gap);
}

// The triangle pair as the cluster's best-array group.
void SetPairGroup(TGroupCluster& cluster, TNestPartShape* triangle, double w, double h) {
  cluster.SetBestArrayGroup(TPartGrouper::GeneratePartGroup(triangle, TPoint2D(w, h), false));
}

// No collision, and the parts' box fits the w × h plate (callers place blocks by their box).
bool BlockSound(const TNestPartBlock& block, double w, double h) {
  const TRect2D box = block.NestedParts().BoundBox();
  return OutlineCollisions(block.NestedParts()) == 0 && box.Width() <= w + 1e-3 && box.Height() <= h + 1e-3;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// L pattern

TEST(ArbitraryLPattern, GatesAnswerNoneBeforeTheQuarterTurnPattern) {
  TJobFixture job;
  auto plate = RectPlate(job.Doc, 300, 150);
  TGroupCluster cluster;
  // 601 outline points (a fine polygon close to a circle).
  std::vector<TPoint2D> ring;
  for (int i = 0; i < 600; ++i) ring.emplace_back(20 * std::cos(2 * Pi * i / 600), 20 * std::sin(2 * Pi * i / 600));
  auto round = Outline(job.Doc, ring);
  TProbeArbitrary n(job.Param);
  n.InitParams(plate.get(), round.get(), 0.0);
  EXPECT_EQ(n.FShapeCnt, 601);
  EXPECT_EQ(n.L_Nest(plate.get(), round.get(), 0.0, &cluster), nullptr);
  // No cluster.
  auto bracket = Bracket(job.Doc, 20, 12, 5);
  n.InitParams(plate.get(), bracket.get(), 0.0);
  EXPECT_EQ(n.L_Nest(plate.get(), bracket.get(), 0.0, nullptr), nullptr);
  // A rectangle's minimum translation is its short side: above 0.99 × FWide, none even with a
  // best-array group in the cluster.
  auto rect = RectShape(job.Doc, 10, 5);
  TGroupCluster withGroup;
  auto tri = Triangle(job.Doc, 10, 5);
  SetPairGroup(withGroup, tri.get(), 10, 5);
  n.InitParams(plate.get(), rect.get(), 0.0);
  EXPECT_GT(n.FMinTrans, 0.99 * n.FWide);
  EXPECT_EQ(n.L_Nest(plate.get(), rect.get(), 0.0, &withGroup), nullptr);
  EXPECT_FALSE(n.FIncSelf);
}

TEST(ArbitraryLPattern, WithoutBestArrayGroupTheQuarterTurnBlockComesBack) {
  TJobFixture job;
  auto shape = Bracket(job.Doc, 20, 12, 5);
  auto plate = RectPlate(job.Doc, 300, 150);
  TGroupCluster cluster;
  auto quarter = TRegular90::Create(job.Param);
  quarter->InitParams(plate.get(), shape.get(), 0.0);
  auto expected = quarter->L_Nest(plate.get(), shape.get(), 0.0, &cluster);
  ASSERT_NE(expected, nullptr);
  TProbeArbitrary n(job.Param);
  n.InitParams(plate.get(), shape.get(), 0.0);
  auto block = n.L_Nest(plate.get(), shape.get(), 0.0, &cluster);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->NestedParts().Count(), expected->NestedParts().Count());
  for (std::int32_t i = 0; i < block->NestedParts().Count(); ++i)
    EXPECT_TRUE(block->NestedParts()[i]->Trans().Equals(expected->NestedParts()[i]->Trans(), 1e-9));
  EXPECT_FALSE(n.FIncSelf);
}

TEST(ArbitraryLPattern, FreeAngleUnitsKeepTheQuarterTurnBlockOnTiesAndLeaveTheirState) {
  TJobFixture job;
  auto shape = Bracket(job.Doc, 20, 12, 5);
  auto plate = RectPlate(job.Doc, 300, 150);
  TGroupCluster plain, cluster;
  auto quarter = TRegular90::Create(job.Param);
  quarter->InitParams(plate.get(), shape.get(), 0.0);
  const std::int32_t base = quarter->L_Nest(plate.get(), shape.get(), 0.0, &plain)->NestedParts().Count();
  // The bracket with its half turn interlocked: the best-array group.
  TVPoint2DList corners;
  const TPoint2D at = TPartGrouper::MinMabbGroup(shape.get(), TPath(), corners);
  cluster.SetBestArrayGroup(TPartGrouper::GeneratePartGroup(shape.get(), at, false));
  TProbeArbitrary n(job.Param);
  n.InitParams(plate.get(), shape.get(), 0.0);
  auto block = n.L_Nest(plate.get(), shape.get(), 0.0, &cluster);
  ASSERT_NE(block, nullptr);
  EXPECT_GE(block->NestedParts().Count(), base);
  EXPECT_TRUE(BlockSound(*block, 300, 150) || BlockSound(*block, 150, 300));
  EXPECT_TRUE(n.FIncSelf);
  EXPECT_TRUE(n.FBoundList->empty());
  // g and its turned copy, plus e and its copy when there is an equal (or extended) group.
  EXPECT_TRUE(n.FGroupList->Count() == 2 || n.FGroupList->Count() == 4) << n.FGroupList->Count();
  EXPECT_TRUE(n.FCalcedEquGroup);
}

TEST(ArbitraryLPattern, AdjustGroupLeavesFittingAndUnfittableUnitsAndPicksByTheArray) {
  TJobFixture job;
  TProbeArbitrary n(job.Param);
  auto small = RectShape(job.Doc, 30, 10);
  n.FX = 1000;
  n.FY = 100;
  n.InitParams(nullptr, small.get(), 0.0);
  // Fits the (m + 0.1) × m square as it lies: no change.
  TArrayInfo info = small->CalcArrayInfo(0.0, true, false, false);
  const TArrayInfo kept = info;
  double angle = 0.0;
  EXPECT_FALSE(n.AdjustGroup(small.get(), info, angle));
  EXPECT_EQ(angle, 0.0);
  EXPECT_TRUE(info.ArrayTrans1.Equals(kept.ArrayTrans1, 0.0));
  // Too wide at any tilt: both fits are −1, no change.
  auto huge = RectShape(job.Doc, 600, 100);
  TArrayInfo hugeInfo = huge->CalcArrayInfo(0.0, true, false, false);
  angle = 0.0;
  EXPECT_FALSE(n.AdjustGroup(huge.get(), hugeInfo, angle));
  EXPECT_EQ(angle, 0.0);
  // A long bar: turned so that it fits; of the two fits the counter-clockwise one unless the
  // clockwise one gives a strictly shorter first vector.
  auto bar = RectShape(job.Doc, 150, 20);
  TArrayInfo barInfo = bar->CalcArrayInfo(0.0, true, false, false);
  angle = 0.0;
  ASSERT_TRUE(n.AdjustGroup(bar.get(), barInfo, angle));
  const TRect2D square(0, 0, 100.1, 100);
  const double cw = orientation::CalcFitTiltCw(bar->CalcConvex(), square);
  const double ccw = orientation::CalcFitTiltCcw(bar->CalcConvex(), square);
  const double xa = bar->CalcArrayInfo(cw * Pi / 180, true, false, false).ArrayTrans1.x;
  const double xb = bar->CalcArrayInfo(ccw * Pi / 180, true, false, false).ArrayTrans1.x;
  EXPECT_TRUE(SameTurn(angle, (xb <= xa ? ccw : cw) * Pi / 180)) << angle << " " << ccw << " " << cw;
  EXPECT_LT(bar->BoundBoxOfAngle(angle * 180 / Pi).Height(), 100.0);
}

TEST(ArbitraryLPattern, ExtendedEqualGroupTakesTheNotchOfTheShortestRepeat) {
  TJobFixture job;
  auto shape = Bracket(job.Doc, 20, 12, 5);
  TProbeArbitrary n(job.Param);
  n.FX = 300;
  n.FY = 150;
  n.InitParams(nullptr, shape.get(), 0.0);
  std::unique_ptr<TFreeRotGroup> group = n.CalcExtEquGroup();
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->NestedParts().Count(), 2);
  const TPoint2D chosen = group->NestedParts()[1]->Trans();
  EXPECT_EQ(n.FFreeEquGroup, nullptr);
  // The notch corners of the pair's no-fit polygon and the array step of each pair.
  TNestGeometricPack* pack = shape->GetGeometricInfo();
  TNestEngine& engine = pack->NestEngine();
  const TNFP nfp = engine.CalcPartPacksNFP(*pack, Pi, *pack, 0.0, ntFine, false);
  ASSERT_EQ(nfp.Paths.size(), 1u);
  TVPolyline2D poly = TPathUtils::CreatePolyline(nfp.Paths.front());
  poly.Prepare();
  double shortest = 1e300, nearest = 1e300, chosenStep = -1;
  TPoint2D nearestCorner;
  int notches = 0;
  for (std::size_t i = 0; i + 1 < poly.Count(); ++i) {
    if (poly.CornerType(i) != 3) continue;
    ++notches;
    auto pair = pack->Clone();
    pair->Rotate(Pi);
    pair->Translate(poly[i]);
    pair->AddRange(*pack);
    const double step = engine.CalcArrayTrans(*pair, 0.0, 0, false, ntFine, false).Length();
    if (step > 1e-9) shortest = std::min(shortest, step);
    if (poly[i].Equals(chosen, 1e-9)) chosenStep = step;
    if (poly[i].Length() < nearest) {
      nearest = poly[i].Length();
      nearestCorner = poly[i];
    }
  }
  ASSERT_GE(notches, 2);
  EXPECT_DOUBLE_EQ(chosenStep, shortest);
  // The array of the pair is set.
  const TArrayInfo best = group->GetBestArray();
  EXPECT_LT(best.ArrayTrans1.Length(), 1e6);
  EXPECT_GT(std::fabs(best.CrossProduct()), 1.0);
}

// ---------------------------------------------------------------------------------------------
// Pentagon pattern

TEST(ArbitraryPenta, GateAndUnitCounts) {
  TJobFixture job;
  auto plate = RectPlate(job.Doc, 200, 100);
  {
    // A pair box 31 × 10: ratio 3.1, no pattern.
    auto tri = Triangle(job.Doc, 31, 10);
    TGroupCluster cluster;
    SetPairGroup(cluster, tri.get(), 31, 10);
    TProbeArbitrary n(job.Param);
    n.InitParams(plate.get(), tri.get(), 0.0);
    EXPECT_EQ(n.Penta_Nest(plate.get(), tri.get(), 0.0, &cluster), nullptr);
    EXPECT_EQ(n.Penta_Nest(plate.get(), tri.get(), 0.0, nullptr), nullptr);
  }
  auto tri = Triangle(job.Doc, 10, 6);
  TGroupCluster cluster;
  SetPairGroup(cluster, tri.get(), 10, 6);
  for (const bool equal : {false, true}) {
    TProbeArbitrary n(job.Param);
    n.InitParams(plate.get(), tri.get(), 0.0);
    n.FCalcedEquGroup = true;
    if (equal) n.FFreeEquGroup = cluster.BestArrayGroup()->Clone();
    auto block = n.Penta_Nest(plate.get(), tri.get(), 0.0, &cluster);
    EXPECT_EQ(n.FGroupList->Count(), equal ? 10 : 5);
    EXPECT_TRUE(n.FArr1.empty());
    EXPECT_TRUE(n.FBoundList->empty());
    EXPECT_FALSE(n.FIncSelf);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(BlockSound(*block, 200, 100) || BlockSound(*block, 100, 200));
  }
}

TEST(ArbitraryPenta, StretchedRowsRestoreTheColumnStepAndThePlate) {
  TJobFixture job;
  auto tri = Triangle(job.Doc, 10, 6);
  for (const double height : {10.0, 40.0}) {
    TProbeArbitrary n(job.Param);
    SetupFrame(n, tri.get(), 100, height);
    TUnitList units;
    AddGroupUnit(n, units, TPartGrouper::GeneratePartGroup(tri.get(), TPoint2D(10, 6), false), TPoint2D(10, 0),
                 TPoint2D(0, 6));
    n.FArr1 = units;
    auto block = n.TryYDirAdjustNest(nullptr, tri.get(), 0.0, nullptr);
    // b is back, FX and FY too.
    EXPECT_TRUE(n.FArr1[0][2].Equals(TPoint2D(0, 6), 0.0));
    EXPECT_EQ(n.FX, 100);
    EXPECT_EQ(n.FY, height);
    ASSERT_NE(block, nullptr);
    // One row of ten pairs at least (on the exchanged frame 16 rows of one pair).
    EXPECT_GE(block->NestedParts().Count(), 20);
    EXPECT_TRUE(BlockSound(*block, 100, height) || BlockSound(*block, height, 100));
  }
}

// ---------------------------------------------------------------------------------------------
// T and ladder patterns

TEST(ArbitraryTPattern, HighFillOrLevelZeroGiveTheQuarterTurnBlock) {
  struct TCase {
    bool Triangle;
    std::int32_t Level;
  };
  for (const TCase c : {TCase{false, 1}, TCase{true, 0}}) {
    TNsParam param;
    param.StrategyLevel = c.Level;
    TJobFixture job(param);
    auto shape = c.Triangle ? Triangle(job.Doc, 30, 20) : RectShape(job.Doc, 30, 20);
    auto plate = RectPlate(job.Doc, 300, 200);
    auto quarter = TRegular90::Create(job.Param);
    quarter->InitParams(plate.get(), shape.get(), 0.0);
    auto expected = quarter->T_Nest(plate.get(), shape.get(), 0.0, nullptr);
    TProbeArbitrary n(job.Param);
    n.InitParams(plate.get(), shape.get(), 0.0);
    auto block = n.T_Nest(plate.get(), shape.get(), 0.0, nullptr);
    ASSERT_EQ(block == nullptr, expected == nullptr);
    if (block) {
      EXPECT_EQ(block->NestedParts().Count(), expected->NestedParts().Count());
    }
    EXPECT_TRUE(n.FGroupList->Empty());
  }
}

TEST(ArbitraryTPattern, LowFillBuildsThreeUnitsPerFourPartGroupBesideThePair) {
  TJobFixture job;
  auto shape = Triangle(job.Doc, 30, 20);
  auto plate = RectPlate(job.Doc, 300, 200);
  TProbeArbitrary n(job.Param);
  n.InitParams(plate.get(), shape.get(), 0.0);
  const std::int32_t fours = n.CalcFourthGroup(shape->GetFillRatio() / 2 + 0.125)->Count();
  n.ClearGroupList();
  auto block = n.T_Nest(plate.get(), shape.get(), 0.0, nullptr);
  EXPECT_EQ(n.FGroupList->Count(), 3 * fours + 1);
  EXPECT_TRUE(n.FArr1.empty());
  EXPECT_TRUE(n.FBoundList->empty());
  EXPECT_FALSE(n.FIncSelf);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(BlockSound(*block, 300, 200) || BlockSound(*block, 200, 300));
}

TEST(ArbitraryLadder, PerpendicularGridIsSpacedAndNeedsAColumn) {
  const double gap = 3.0;
  TJobFixture job;
  job.Engine.SetPartOffset(gap);
  auto tri = Triangle(job.Doc, 10, 6, gap);
  auto plate = RectPlate(job.Doc, 200, 100);
  TProbeArbitrary n(job.Param);
  n.InitParams(plate.get(), tri.get(), gap);
  auto group = TPartGrouper::GeneratePartGroup(tri.get(), TPoint2D(10 + gap, 6 + gap), false);
  {
    auto copy = group->Clone();
    auto block = n.AddPerpendicular(copy.get(), true);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(block->IsCommoned());
    EXPECT_GT(block->NestedParts().Count(), 2);
    EXPECT_TRUE(BlockSound(*block, 200, 100));
    // The group stays turned a quarter.
    EXPECT_NEAR(copy->BoundBox().Height(), group->BoundBoxOfAngle(90.0).Height(), 1e-6);
  }
  // A single column with a strip narrower than the shape beside it: that orientation gives none.
  const TRect2D box = group->BoundBox();
  n.FX = box.Width() + 4.0;
  EXPECT_EQ(n.AddPerpendicular(group.get(), false), nullptr);
}

TEST(ArbitraryLadder, LadderKeepsTheQuarterTurnBlockWithoutGroupAndNeverAnswersAnEmptyBlock) {
  TJobFixture job;
  auto tri = Triangle(job.Doc, 10, 6);
  auto plate = RectPlate(job.Doc, 200, 100);
  TGroupCluster none, cluster;
  SetPairGroup(cluster, tri.get(), 10, 6);
  TProbeArbitrary n(job.Param);
  n.InitParams(plate.get(), tri.get(), 0.0);
  auto quarter = TRegular90::Create(job.Param);
  quarter->InitParams(plate.get(), tri.get(), 0.0);
  auto expected = quarter->Lad_Nest(plate.get(), tri.get(), 0.0, &none);
  auto plain = n.Lad_Nest(plate.get(), tri.get(), 0.0, &none);
  ASSERT_EQ(plain == nullptr, expected == nullptr);
  if (plain) {
    EXPECT_EQ(plain->NestedParts().Count(), expected->NestedParts().Count());
  }
  auto block = n.Lad_Nest(plate.get(), tri.get(), 0.0, &cluster);
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(block->NestedParts().Empty());
  // The pairs tile the plate: 20 × 16 cells of two triangles.
  EXPECT_GE(block->NestedParts().Count(), 2 * 20 * 16);
  EXPECT_TRUE(BlockSound(*block, 200, 100));
}

// ---------------------------------------------------------------------------------------------
// Edge pattern

TEST(ArbitraryEdge, NarrowSideTestAndThePlateLeftAsFound) {
  TJobFixture job;
  auto tri = Triangle(job.Doc, 100, 60);
  struct TCase {
    double X, Y;
  };
  // Neither side narrow, both narrow, and (a 100 × 60 rectangle) a narrow side of 1.1 short
  // sides, below the band of 1.15 to 1.45 part heights at every tilt.
  auto rect = RectShape(job.Doc, 100, 60);
  for (const TCase c : {TCase{3000, 3000}, TCase{80, 80}, TCase{66, 3000}}) {
    TNestPartShape* shape = c.X == 66 ? rect.get() : tri.get();
    TProbeArbitrary n(job.Param);
    SetupFrame(n, shape, c.X, c.Y);
    EXPECT_EQ(n.EdgeNest(nullptr, shape, 0.0, nullptr), nullptr);
    EXPECT_EQ(n.FX, c.X);
    EXPECT_EQ(n.FY, c.Y);
  }
}

TEST(ArbitraryEdge, PairRowAlongTheStripEitherWayRound) {
  TJobFixture job;
  auto tri = Triangle(job.Doc, 100, 60);
  for (const bool upright : {false, true}) {
    TProbeArbitrary n(job.Param);
    const double w = upright ? 80 : 3000, h = upright ? 3000 : 80;
    SetupFrame(n, tri.get(), w, h);
    auto block = n.EdgeNest(nullptr, tri.get(), 0.0, nullptr);
    EXPECT_EQ(n.FX, w);
    EXPECT_EQ(n.FY, h);
    ASSERT_NE(block, nullptr);
    // About 3000 / 100 pairs; the block lies on the frame with the narrow side as its height.
    EXPECT_GE(block->NestedParts().Count(), 50);
    EXPECT_TRUE(BlockSound(*block, 3000, 80));
    EXPECT_EQ(n.FGroupList->Count(), 1);
  }
}

TEST(ArbitraryEdge, OneMoreTradeLeavesShortListsAndChecksTheCommonEdgeGroup) {
  TJobFixture job;
  auto sq = RectShape(job.Doc, 10, 10);
  TProbeArbitrary n(job.Param);
  SetupFrame(n, sq.get(), 100, 10);
  const auto rowOf = [&](int count) {
    auto parts = std::make_unique<TNestedParts>(true);
    for (int i = 0; i < count; ++i) parts->Add(std::make_unique<TNestedPart>(nullptr, sq.get(), TPoint2D(10.0 * i, 0), 0.0));
    return parts;
  };
  // Three parts: untouched.
  auto three = rowOf(3);
  n.TryAddOneMoreByNfp(*three, sq.get());
  ASSERT_EQ(three->Count(), 3);
  // Four parts in a 100 wide strip: the last square gives way to more copies, its two-part
  // common-edge group goes with it.
  auto four = rowOf(4);
  TNestedPart* last = (*four)[3];
  auto pairGroup = std::make_unique<TGroup<TNestedPart*>>();
  pairGroup->push_back((*four)[2]);
  pairGroup->push_back(last);
  n.FCoedgeList->push_back(std::move(pairGroup));
  n.TryAddOneMoreByNfp(*four, sq.get());
  EXPECT_GE(four->Count(), 5);
  EXPECT_EQ(four->IndexOf(last), -1);
  EXPECT_TRUE(n.FCoedgeList->empty());
  EXPECT_EQ(OutlineCollisions(*four), 0);
  // A common-edge group of three parts holding the replaced part.
  auto again = rowOf(4);
  auto triple = std::make_unique<TGroup<TNestedPart*>>();
  for (int i = 1; i < 4; ++i) triple->push_back((*again)[i]);
  n.FCoedgeList->push_back(std::move(triple));
  try {
    n.TryAddOneMoreByNfp(*again, sq.get());
    FAIL() << "no error";
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "Delete Coedged Err");
  }
}

// ---------------------------------------------------------------------------------------------
// Double-L pattern

TEST(ArbitraryDoubleL, GateAndAFillingBesideTheGrid) {
  TJobFixture job;
  auto plate = RectPlate(job.Doc, 200, 100);
  {
    auto rect = RectShape(job.Doc, 10, 5);
    TProbeArbitrary n(job.Param);
    n.InitParams(plate.get(), rect.get(), 0.0);
    EXPECT_EQ(n._2LNest(plate.get(), rect.get(), 0.0, nullptr), nullptr);
  }
  // A thin chevron nests deep into the next copy.
  auto chevron = Outline(job.Doc, {{0, 0}, {10, 10}, {20, 0}, {20, 2}, {10, 12}, {0, 2}});
  TProbeArbitrary n(job.Param);
  n.InitParams(plate.get(), chevron.get(), 0.0);
  ASSERT_LE(n.FMinTransVec.Length(), 0.5 * n.FWide);
  const double x = n.FX, y = n.FY;
  auto block = n._2LNest(plate.get(), chevron.get(), 0.0, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(n.FX, x);
  EXPECT_EQ(n.FY, y);
  EXPECT_GT(block->NestedParts().Count(), 10);
  EXPECT_EQ(OutlineCollisions(block->NestedParts()), 0);
  const TRect2D box = block->NestedParts().BoundBox();
  EXPECT_LE(box.Width(), 200 + 1e-3);
  EXPECT_LE(box.Height(), 100 + 1e-3);
}

TEST(ArbitraryDoubleL, FillingWithoutRoomIsTheGridAlone) {
  TJobFixture job;
  auto chevron = Outline(job.Doc, {{0, 0}, {10, 10}, {20, 0}, {20, 2}, {10, 12}, {0, 2}});
  auto plate = RectPlate(job.Doc, 20, 12);
  TProbeArbitrary n(job.Param);
  n.InitParams(plate.get(), chevron.get(), 0.0);
  // One copy fills the plate: the filling beside it is that copy alone.
  TNestedParts grid(true);
  chevron->GenerateNestedParts(nullptr, TPoint2D(), 0.0, grid);
  auto filling = n.FillBesideGrid(grid, 0.0, plate.get(), chevron.get());
  ASSERT_NE(filling, nullptr);
  EXPECT_EQ(filling->Count(), 1);
}
