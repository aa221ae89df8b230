// Best-box pairs of two shapes (axis-aligned and minimum-area boxes) and the twin candidate: the
// acceptance rules, the rotations tried, the spacing of what they return and the common-edge
// mode.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "../bench/InstanceLoader.h"
#include "grouping/PairRules.h"
#include "grouping/PairTestUtil.h"
#include "grouping/PartGrouper.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

// Corners of a w × h MABB (corner 1 at the origin, w along x).
TVPolyline2D Corners(double w, double h) { return TVPolyline2D({{w, 0}, {0, 0}, {0, h}, {w, h}}); }

TVHPolygonList InstanceOutline(const std::string& file, std::size_t index) {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / file;
  const bench::TInstance inst = bench::LoadInstance(path.string());
  TVHPolygonList list;
  list.Add(inst.Parts.at(index).Shape);
  return list;
}

}  // namespace

TEST(PairRules, BoxPairAcceptance) {
  struct Case {
    double ratio, meanFill, pairFill;
    bool accepted;
  } cases[] = {
      {0.989, 0.96, 0.95, false},  // above 98.8 % whatever the fill
      {0.986, 0.90, 0.95, false},  // above 98.5 % with a mean fill below 0.94
      {0.986, 0.95, 0.95, true},   // a mean fill above 0.94 passes up to 98.8 %
      {0.50, 0.96, 0.10, true},    // ... whatever the pair fill
      {0.90, 0.50, 0.30, false},   // score 30
      {0.90, 0.50, 0.40, true},    // score 40, 40 × 0.4 = 16
      {0.90, 0.90, 0.14, false},   // pair fill below 0.15
      {0.90, 0.94, 0.60, false},   // 0.94 itself takes the floors: score 31.9
  };
  for (const Case& c : cases)
    EXPECT_EQ(AcceptBoxPair(c.ratio, c.meanFill, c.pairFill), c.accepted)
        << c.ratio << " " << c.meanFill << " " << c.pairFill;
}

TEST(PairRules, MabbFitsThePlateWithSortedSides) {
  EXPECT_TRUE(MabbFitsPlate(TRect2D(0, 0, 20.001, 10.001), Corners(10, 20)));
  EXPECT_TRUE(MabbFitsPlate(TRect2D(0, 0, 20.001, 10.001), Corners(20, 10)));
  EXPECT_FALSE(MabbFitsPlate(TRect2D(0, 0, 20, 10.001), Corners(10, 20)));
  EXPECT_FALSE(MabbFitsPlate(TRect2D(0, 0, 20.001, 10.0001), Corners(10, 20)));  // not by more than 0.0001
  EXPECT_TRUE(MabbFitsPlate(TRect2D::Invalid(), Corners(1000, 1000)));
}

TEST(PairRules, TwinBoxMayExceedTheFirstBoxInOneDirectionOnly) {
  const double H = 10.0001, W = 20.0001, slack = 0.05;
  EXPECT_TRUE(TwinBoxFits(TRect2D(0, 0, 20, 10), H, W, slack));
  EXPECT_TRUE(TwinBoxFits(TRect2D(0, 0, 20.04, 10), H, W, slack));   // width only, under the slack
  EXPECT_TRUE(TwinBoxFits(TRect2D(0, 0, 20, 10.04), H, W, slack));   // height only
  EXPECT_FALSE(TwinBoxFits(TRect2D(0, 0, 20.04, 10.04), H, W, slack));  // both
  EXPECT_FALSE(TwinBoxFits(TRect2D(0, 0, 20.06, 10), H, W, slack));  // over the slack
}

// ---------------------------------------------------------------------------------------------
// Axis-aligned boxes

TEST(BestAABBPair, TucksARectangleIntoTheNotchAtTheSpacing) {
  TPairJob job(0.5);
  auto l = job.Make(LBracket(20, 10));
  auto r = job.Make(Rect(10, 12), 2);
  std::unique_ptr<TFreeTypeGroup> g = TPartGrouper::TryCalcBestAABBGroup(l.get(), r.get(), TRect2D::Invalid());
  ASSERT_TRUE(g);
  ASSERT_EQ(g->NestedParts().Count(), 2);
  const TNestedPart* second = g->NestedParts()[1];
  EXPECT_EQ(second->Part(), r.get());
  EXPECT_NEAR(second->Radian(), 0.0, 1e-9);  // the first rotation that yields a group wins
  EXPECT_NEAR(second->Trans().x, 10.5, 1e-6);
  EXPECT_NEAR(second->Trans().y, 10.5, 1e-6);
  EXPECT_FALSE(g->IsCommoned());
  EXPECT_EQ(g->FGroupType, 0);
  EXPECT_TRUE(MembersKeepSpacing(*g, 0.5));
  EXPECT_NEAR(g->NestedParts().BoundBox().AreaAbs(), 20.5 * 22.5, 1e-6);
}

TEST(BestAABBPair, SharingEveryEdgeWithoutTheSafetyCheckDropsTheSpacing) {
  TNsParam p;
  p.CoedgeAll = true;
  p.CheckSafeGap = false;
  TPairJob job(0.5, p);
  auto l = job.Make(LBracket(20, 10));
  auto r = job.Make(Rect(10, 12));
  std::unique_ptr<TFreeTypeGroup> g = TPartGrouper::TryCalcBestAABBGroup(l.get(), r.get(), TRect2D::Invalid());
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->IsCommoned());
  EXPECT_NEAR(g->NestedParts()[1]->Trans().x, 10.0, 1e-6);
  EXPECT_NEAR(g->NestedParts()[1]->Trans().y, 10.0, 1e-6);

  p.CheckSafeGap = true;
  TPairJob safe(0.5, p);
  auto l2 = safe.Make(LBracket(20, 10));
  auto r2 = safe.Make(Rect(10, 12));
  g = TPartGrouper::TryCalcBestAABBGroup(l2.get(), r2.get(), TRect2D::Invalid());
  ASSERT_TRUE(g);
  EXPECT_FALSE(g->IsCommoned());
  EXPECT_TRUE(MembersKeepSpacing(*g, 0.5));
}

TEST(BestAABBPair, TriesOneNFPPerRotationUpToTheLimitAndNoneBelowTheWasteBound) {
  // Two equal squares never pack below 98.8 % of their boxes: every rotation is tried, none wins.
  for (const auto& [limit, nfps] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {5, 3}}) {
    TPairJob job(0.5);
    auto a = job.Make(Rect(10, 10));
    auto b = job.Make(Poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}), limit);
    job.Calculations = 0;
    EXPECT_FALSE(TPartGrouper::TryCalcBestAABBGroup(a.get(), b.get(), TRect2D::Invalid()));
    EXPECT_EQ(job.Calculations.load(), nfps) << limit;
  }
  // The L's waste (100) exceeds a small square's hull: no NFP at all.
  TPairJob job(0.5);
  auto l = job.Make(LBracket(20, 10));
  auto small = job.Make(Rect(5, 5), 2);
  job.Calculations = 0;
  EXPECT_FALSE(TPartGrouper::TryCalcBestAABBGroup(l.get(), small.get(), TRect2D::Invalid()));
  EXPECT_EQ(job.Calculations.load(), 0);
}

// ---------------------------------------------------------------------------------------------
// Minimum-area boxes

TEST(BestMabbPair, TurnsTheLongMabbEdgeOntoXAndKeepsTheSpacing) {
  TPairJob job(0.5);
  auto l = job.Make(LBracket(20, 10));
  auto r = job.Make(Rect(10, 12));
  std::unique_ptr<TFreeTypeGroup> g =
      TPartGrouper::TryCalcBestMabbGroup(l.get(), r.get(), 0.0, 0.0, TRect2D::Invalid());
  ASSERT_TRUE(g);
  EXPECT_EQ(g->FGroupType, 0);
  EXPECT_FALSE(g->IsCommoned());
  EXPECT_TRUE(MembersKeepSpacing(*g, 0.5));
  const TRect2D box = g->NestedParts().BoundBox();
  EXPECT_GE(box.Width(), box.Height() - 1e-6);
  EXPECT_NEAR(box.AreaAbs(), 20.5 * 22.5, 0.05);

  // With a plate rectangle the pair must fit it and gets kind 3.
  g = TPartGrouper::TryCalcBestMabbGroup(l.get(), r.get(), 0.0, 0.0, TRect2D(0, 0, 100, 100));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->FGroupType, 3);
  EXPECT_FALSE(TPartGrouper::CalcTwinMinMabbGroup(l.get(), r.get(), 0.0, 0.0, TRect2D(0, 0, 22, 20.4), true));
}

TEST(BestMabbPair, NoPairAtNinetyPercentOfTheBoxes) {
  // Two 20 × 10 rectangles side by side fill 20 × 20.5 = 410 > 0.9 × 400.
  TPairJob job(0.5);
  auto a = job.Make(Rect(20, 10));
  auto b = job.Make(Rect(20, 10), 2);
  EXPECT_FALSE(TPartGrouper::TryCalcBestMabbGroup(a.get(), b.get(), 0.0, 0.0, TRect2D::Invalid()));
}

// ---------------------------------------------------------------------------------------------
// Every finder keeps the spacing

TEST(PairFinders, EveryResultKeepsTheSpacing) {
  struct Pair {
    std::string name;
    TVHPolygonList a, b;
  };
  const std::vector<Pair> pairs = {
      {"L and rectangle", LBracket(20, 10), Rect(10, 12)},
      {"L and small L", LBracket(30, 12), LBracket(14, 6)},
      {"rectangle and triangle", Rect(20, 8), Triangle(12, 10)},
      {"triangle and triangle", Triangle(20, 20), Triangle(14, 12)},
      {"comb and rectangle", Comb(3, 4, 9, 10, 5), Rect(8, 9)},
      {"comb and comb", Comb(4, 3, 5, 8, 4), Comb(2, 3, 5, 7, 3)},
      {"swim 0 and 3", InstanceOutline("swim.json", 0), InstanceOutline("swim.json", 3)},
      {"swim 5 and 8", InstanceOutline("swim.json", 5), InstanceOutline("swim.json", 8)},
  };
  int results = 0;
  for (const double gap : {0.5, 2.0}) {
    for (const Pair& p : pairs) {
      TPairJob job(gap);
      auto a = job.Make(p.a, 3);
      auto b = job.Make(p.b, 3);
      for (TNestPartShape* first : {static_cast<TNestPartShape*>(a.get()), static_cast<TNestPartShape*>(b.get())}) {
        TNestPartShape* second = first == a.get() ? b.get() : a.get();
        if (auto g = TPartGrouper::TryCalcBestAABBGroup(first, second, TRect2D::Invalid())) {
          ++results;
          EXPECT_TRUE(MembersKeepSpacing(*g, gap)) << p.name << " AABB gap " << gap;
        }
        if (auto g = TPartGrouper::TryCalcBestMabbGroup(first, second, 0.0, 0.0, TRect2D::Invalid())) {
          ++results;
          EXPECT_TRUE(MembersKeepSpacing(*g, gap)) << p.name << " MABB gap " << gap;
        }
        if (auto c = TPartGrouper::TryTwinGroup(first, second)) {
          ++results;
          EXPECT_TRUE(CandidateKeepsSpacing(*c, gap)) << p.name << " twin gap " << gap;
        }
      }
    }
  }
  EXPECT_GT(results, 10);
}

// ---------------------------------------------------------------------------------------------
// Twin candidate

TEST(TwinCandidate, TucksTheSmallPartIntoTheBoxAndAnswersTheSmallerSide) {
  TPairJob job(0.5);
  auto l = job.Make(Poly({{0, 0}, {30, 0}, {30, 8}, {12, 8}, {12, 20}, {0, 20}}));
  auto r = job.Make(Rect(9, 6));
  std::unique_ptr<TGroupCandidate> c = TPartGrouper::TryTwinGroup(l.get(), r.get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->FParts[0], l.get());
  EXPECT_EQ(c->FParts[1], r.get());
  EXPECT_EQ(c->FAngles[0], 0.0);
  EXPECT_EQ(c->FAngles[1], 0.0);
  EXPECT_FALSE(c->FIsCommon);
  // The pair box is the L's box: 30 × 20, its smaller side 20 lies along y.
  EXPECT_NEAR(c->FWidth, 20.0, 1e-6);
  EXPECT_NEAR(c->FArea, 600.0, 1e-6);
  EXPECT_TRUE(CandidateKeepsSpacing(*c, 0.5));
  const TPoint2D t = c->FTranses[1];
  EXPECT_GE(t.x, 12.5 - 1e-6);
  EXPECT_GE(t.y, 8.5 - 1e-6);

  // Nothing fits into a rectangle's own box.
  auto box = job.Make(Rect(30, 20));
  EXPECT_FALSE(TPartGrouper::TryTwinGroup(box.get(), r.get()));
  // A second part wider than the first one's box is not tried at that rotation.
  auto wide = job.Make(Rect(31, 2));
  job.Calculations = 0;
  EXPECT_FALSE(TPartGrouper::TryTwinGroup(l.get(), wide.get()));
  EXPECT_EQ(job.Calculations.load(), 0);
}

TEST(TwinCandidate, RotationsByLimitAndLock) {
  struct Case {
    int limit;
    bool lock;
    int nfps;
  } cases[] = {{0, false, 1}, {0, true, 1}, {1, false, 2}, {1, true, 1}, {2, true, 2}, {3, true, 2}, {3, false, 4}};
  for (const Case& k : cases) {
    TPairJob job(0.5);
    auto l = job.Make(LBracket(20, 10));
    auto r = job.Make(Poly({{0, 0}, {6, 0}, {6, 5}, {3, 5}, {3, 3}, {0, 3}}), k.limit, k.lock);
    job.Calculations = 0;
    std::unique_ptr<TGroupCandidate> c = TPartGrouper::TryTwinGroup(l.get(), r.get());
    EXPECT_EQ(job.Calculations.load(), k.nfps) << k.limit << " " << k.lock;
    ASSERT_TRUE(c);
    EXPECT_TRUE(CandidateKeepsSpacing(*c, 0.5));
    if (k.limit == 0) {
      EXPECT_EQ(c->FAngles[1], 0.0);
    }
  }
}

TEST(TwinCandidate, APositionScoredAtSeveralRotationsKeepsItsOwnRotation) {
  // An L centred on the origin has the same box at every quarter turn, so the edge lines of all
  // rotations are the same; the position (14.5, 16) in the bracket's notch lies on the NFP of
  // several of them. Its best score is at 180 degrees (the copy's centroid nearest the box
  // centre); 270 scores it later and worse, and must not take its place.
  TPairJob job(0.5);
  auto l = job.Make(LBracket(20, 10));
  auto r = job.Make(Poly({{-4, -4}, {4, -4}, {4, -1}, {-1, -1}, {-1, 4}, {-4, 4}}), 3);
  std::unique_ptr<TGroupCandidate> c = TPartGrouper::TryTwinGroup(l.get(), r.get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->FAngles[1], 180.0);
  EXPECT_NEAR(c->FTranses[1].x, 14.5, 1e-6);
  EXPECT_NEAR(c->FTranses[1].y, 16.0, 1e-6);
  EXPECT_NEAR(c->FArea, 400.0, 1e-6);
  EXPECT_TRUE(CandidateKeepsSpacing(*c, 0.5));
  // It touches the first part at the spacing (it lies on the NFP of its rotation).
  EXPECT_GT(GrownOverlap(Placed(*l, 0.0, c->FTranses[0]), Placed(*r, c->FAngles[1] * Pi / 180.0, c->FTranses[1]),
                         0.2501),
            0.0);
}
