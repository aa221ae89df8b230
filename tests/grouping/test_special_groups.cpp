// Special groups on real outlines: the plate-width bench pair (kind 2), the large-part pair
// (kind 3), the four-part strip pairs (kind 4), the corner pair and the quarter-turn pairs with
// the array-direction revision of the caller's list.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "grouping/PairTestUtil.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

// Every two members of the group keep the spacing (commoned groups: touch without overlap).
void ExpectMembersApart(TNestPartGroup& g, double gap) {
  const TNestedParts& m = g.NestedParts();
  for (std::int32_t i = 0; i < m.Count(); ++i)
    for (std::int32_t j = i + 1; j < m.Count(); ++j) {
      const TVHPolygonList a = Placed(*m[i]->Part(), m[i]->Radian(), m[i]->Trans());
      const TVHPolygonList b = Placed(*m[j]->Part(), m[j]->Radian(), m[j]->Trans());
      if (gap > 0.0)
        EXPECT_TRUE(KeepSpacing(a, b, gap)) << i << " " << j;
      else
        EXPECT_LT(GrownOverlap(a, b, -0.0005), 1e-9) << i << " " << j;
    }
}

}  // namespace

// --- Kind 2 ---

TEST(SpecialGroup2, RefusedBenches) {
  TPairJob job(1.0);
  auto part = job.Make(Rect(20, 10), 3);
  auto other = job.Make(Rect(20, 10), 3);
  // A half-turned pair of the rectangle, stacked: the bench of the part.
  auto bench = TPartGrouper::GeneratePartGroup(part.get(), 0.0, Pi, TPoint2D(), TPoint2D(20, 21), false, 0);
  auto turned = TPartGrouper::GeneratePartGroup(part.get(), 0.0, Pi / 2, TPoint2D(), TPoint2D(10, 11), false, 0);
  auto mixed = TPartGrouper::GeneratePartGroup(part.get(), other.get(), 0.0, Pi, TPoint2D(), TPoint2D(20, 21), false);
  EXPECT_EQ(TPartGrouper::CalcSpecialGroup2(part.get(), nullptr, 100), nullptr);
  EXPECT_EQ(TPartGrouper::CalcSpecialGroup2(part.get(), turned.get(), 100), nullptr);
  EXPECT_EQ(TPartGrouper::CalcSpecialGroup2(part.get(), mixed.get(), 100), nullptr);
  const double w = bench->GetWidth();
  EXPECT_EQ(TPartGrouper::CalcSpecialGroup2(part.get(), bench.get(), 2 * w - 1.5), nullptr);  // k < 2
  // Two pitches leave a slack below 0.09.
  EXPECT_EQ(TPartGrouper::CalcSpecialGroup2(part.get(), bench.get(), 2 * w - 1 + 0.08), nullptr);
}

TEST(SpecialGroup2, SlidesTheCopySoThatWholePairsFillTheWidth) {
  TPairJob job(1.0);
  // A long flat parallelogram: its half-turned copy lies beside it along the slanted end.
  auto part = job.Make(Poly({{0, 0}, {100, 0}, {105, 10}, {5, 10}}), 3);
  TGroupCandidates cands;
  TPartGrouper::RecommendPartGroup(part.get(), 1, cands, false, true);
  ASSERT_GT(cands.Count(), 0);
  auto bench = TPartGrouper::GeneratePartGroup(part.get(), 0.0, Pi, TPoint2D(), cands[0]->FTranses[1], false, 0);
  ASSERT_EQ(bench->GetShapeFeature(), 2);
  const double w = bench->GetWidth();
  const double W = 50.0;
  std::unique_ptr<TSpecialGroup> g = TPartGrouper::CalcSpecialGroup2(part.get(), bench.get(), W);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->FGroupType, 2);
  EXPECT_EQ(g->FEigenValue, W);
  ExpectMembersApart(*g, 1.0);
  // Taller than the bench by about the slack, so that k pairs with spacing fill W.
  const double k = std::floor((W + 1.0) / w);
  const double pitch = (W + 1.0 - 0.0002) / k;
  const double h = std::min(g->NestedParts().BoundBox().Width(), g->NestedParts().BoundBox().Height());
  EXPECT_GT(h, w);
  EXPECT_LT(h, pitch);
}

// --- Kind 3 ---

TEST(SpecialGroup3, LargePartsOnlyAndTheGroupFitsThePlate) {
  TPairJob job(1.0);
  const TRect2D plate(0, 0, 100, 100);
  TGroupCluster cluster;
  auto small = job.Make(Triangle(30, 20), 3);
  EXPECT_FALSE(TPartGrouper::TryCalcSpecialGroup3(small.get(), plate, cluster, job.Param));  // four copies fit
  auto narrow = job.Make(Triangle(80, 55), 3);
  EXPECT_FALSE(TPartGrouper::TryCalcSpecialGroup3(narrow.get(), plate, cluster, job.Param));
  EXPECT_EQ(cluster.SpecialGroups().Count(), 0);
  // Width 0.62 m, length 0.8 m: tried; the pair of triangles makes a box that is already
  // axis-aligned, so the group is not turned.
  auto large = job.Make(Triangle(80, 62), 3);
  ASSERT_TRUE(TPartGrouper::TryCalcSpecialGroup3(large.get(), plate, cluster, job.Param));
  ASSERT_EQ(cluster.SpecialGroups().Count(), 1);
  auto* g = dynamic_cast<TSpecialGroup*>(cluster.SpecialGroups()[0]);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->FGroupType, 3);
  EXPECT_EQ(g->FEigenValue, 100);
  EXPECT_GT(g->GetScore(), 0.0);
  EXPECT_NEAR(g->NestedParts()[0]->Radian(), 0.0, 1e-9);
  const TRect2D box = g->NestedParts().BoundBox();
  EXPECT_LE(box.Width(), 100 + 1e-6);
  EXPECT_LE(box.Height(), 100 + 1e-6);
  EXPECT_GE(box.Width(), box.Height() - 1e-6);
  ExpectMembersApart(*g, 1.0);
}

// --- Kind 4 ---

TEST(SpecialGroup4, ModesAndStorage) {
  const TRect2D plate(0, 0, 80, 100);
  auto run = [&](TNsParam param, TGroupClusterDict& dict, std::vector<std::unique_ptr<TNestPart>>& keep) {
    auto job = std::make_unique<TPairJob>(1.0, param);
    // Side by side across the plate the two make a stepped strip that interlocks with its
    // half-turned copy.
    keep.push_back(job->Make(Rect(49, 42)));
    keep.push_back(job->Make(Rect(49, 52)));
    TNestPartShapes shapes;
    for (auto& p : keep) shapes.Add(p.get());
    TPartGrouper::TryCalcAllSpecialGroup4(shapes, plate, dict, job->Param);
    return job;
  };
  {
    TNsParam p;
    p.AngleStep = 91;
    TGroupClusterDict dict;
    std::vector<std::unique_ptr<TNestPart>> keep;
    auto job = run(p, dict, keep);
    EXPECT_EQ(dict.Count(), 0);
  }
  for (bool safe : {true, false}) {  // mode 0, then mode 3
    TNsParam p;
    p.AngleStep = 90;
    p.CoedgeAll = safe;
    p.CheckSafeGap = true;
    p.CanCoedge = true;
    p.MaxCommonCount = 5;
    TGroupClusterDict dict;
    std::vector<std::unique_ptr<TNestPart>> keep;
    auto job = run(p, dict, keep);
    EXPECT_EQ(dict.Count(), 0) << safe;
  }
  // Mode 2: strips without gap; a group made is commoned and holds four parts, in the cluster
  // of the larger member.
  TNsParam p;
  p.AngleStep = 90;
  p.CoedgeAll = true;
  p.CheckSafeGap = false;
  TGroupClusterDict dict;
  std::vector<std::unique_ptr<TNestPart>> keep;
  auto job = run(p, dict, keep);
  TGroupCluster* big = dict.FindCluster(keep[1].get());
  EXPECT_EQ(dict.FindCluster(keep[0].get()), nullptr);
  ASSERT_NE(big, nullptr);
  ASSERT_GE(big->SpecialGroups().Count(), 1);
  auto* g = dynamic_cast<TSpecialGroup*>(big->SpecialGroups()[0]);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->FGroupType, 4);
  EXPECT_EQ(g->FEigenValue, 100);
  EXPECT_TRUE(g->IsCommoned());
  EXPECT_EQ(g->NestedParts().Count(), 4);
  ExpectMembersApart(*g, 0.0);
}

// --- Corner and quarter-turn pairs ---

TEST(CornerGroup, TurnedCopyOnlyForTurningShapes) {
  TPairJob job(1.0);
  // An L whose notch is at the right bottom: a copy (turned or not) tucks into it.
  const TVHPolygonList notched = Poly({{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {0, 20}});
  auto fixed = job.Make(notched, 1);
  auto turning = job.Make(notched, 2);
  for (TNestPart* s : {fixed.get(), turning.get()}) {
    std::unique_ptr<TSpecialGroup> g = TPartGrouper::CalcRightBottomCornerGroup(s, 0.0, true);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->FGroupType, 1);
    EXPECT_FALSE(g->IsCommoned());
    const double r = g->NestedParts()[1]->Radian();
    const double expected = s->RotCount() > 1 ? Pi : 0.0;
    EXPECT_NEAR(std::remainder(r - expected, 2 * Pi), 0.0, 1e-9) << s->RotCount();
    ExpectMembersApart(*g, 1.0);
    // The copy sits right of and below the part's middle, within twice its box.
    const TRect2D box = g->NestedParts().BoundBox();
    EXPECT_LT(box.Width(), 40.0);
    EXPECT_LT(box.Height(), 40.0);
  }
}

TEST(CornerGroup, NoGroupWithoutExactlyOneNFPPath) {
  TPairJob job(1.0);
  job.EmptyTurnedPairs = true;  // the half-turned copy's NFP has no path
  auto turning = job.Make(Poly({{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {0, 20}}), 2);
  EXPECT_EQ(TPartGrouper::CalcRightBottomCornerGroup(turning.get(), 0.0, true), nullptr);
}

TEST(Group90, RevisesTheCallersListAndRefusesOtherGroups) {
  TPairJob job(1.0);
  auto rect = job.Make(Rect(20, 10), 3);
  TNestPartGroupList list;
  // An axis-aligned stacked pair of rectangles has no denser single-axis lattice.
  list.Add(TPartGrouper::GeneratePartGroup(rect.get(), 0.0, 0.0, TPoint2D(), TPoint2D(0, 11), false, 0));
  ASSERT_EQ(list[0]->GoodArrayDir(), 0);
  TPartGrouper::CalcGroup90(rect.get(), list);  // a rectangle never interlocks with its turned copy
  EXPECT_EQ(list.Count(), 0);

  TNestPartGroupList plain;
  plain.Add(std::make_unique<TNestPartGroup>(&job.Doc, 1.0));
  EXPECT_EQ(NestErrorOf([&] { TPartGrouper::CalcGroup90(rect.get(), plain); }), "Invalid class typecast");
}

TEST(Group90, InterlockingPairsKeepTheSpacing) {
  TPairJob job(1.0);
  struct TCase {
    const char* Name;
    TVHPolygonList Outline;
    std::int32_t Groups;
  };
  const TCase cases[] = {
      // A 30 x 14 L with a 4 thick foot and a 4 wide post: the quarter-turned copy stands in the
      // room above the foot, beside the post, in a pair box 30 wide.
      {"long L", Poly({{0, 0}, {30, 0}, {30, 4}, {4, 4}, {4, 14}, {0, 14}}), 1},
      // The square L, the triangle and the comb find no pair box under the two boxes.
      {"square L", LBracket(20, 6), 0},
      {"triangle", Triangle(20, 12), 0},
      {"comb", Comb(3, 4, 5, 10, 4), 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto part = job.Make(c.Outline, 3);
    TNestPartGroupList list;
    TPartGrouper::CalcGroup90(part.get(), list);
    ASSERT_EQ(list.Count(), c.Groups);
    for (TNestPartGroup* g : list) {
      auto* s = dynamic_cast<TSpecialGroup*>(g);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->FGroupType, 1);
      EXPECT_NE(s->GoodArrayDir(), 0);
      ASSERT_EQ(s->NestedParts().Count(), 2);
      EXPECT_NEAR(std::remainder(s->NestedParts()[1]->Radian() - s->NestedParts()[0]->Radian(), 2 * Pi), Pi / 2,
                  1e-9);
      ExpectMembersApart(*s, 1.0);
      // The pair box is clearly under the two boxes side by side (0.85 of them, plus the gap).
      const TRect2D box = s->NestedParts().BoundBox();
      EXPECT_LE(box.Width(), part->BoundBox().Width() + 1e-6);
      EXPECT_LT(box.Height(), 0.85 * (part->BoundBox().Height() + part->BoundBox().Width()) + 1.0);
    }
  }
}
