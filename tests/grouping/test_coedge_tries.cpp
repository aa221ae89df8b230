// Common-edge tries for two-part groups: the refusals, the growth rule of the in-place try, the
// candidates of the same-shape try (with a calculator whose common-edge paths the test gives)
// and the chooser-based try of two different shapes on the engine's own calculator.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/AutoCoedgeCalculator.h"
#include "grouping/PairTestUtil.h"
#include "grouping/PartGrouper.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

TIntPoint IP(double x, double y) { return TIntPoint(ToIntCoord(x), ToIntCoord(y)); }

// A common-edge result from P0 to P1, with an inner point when given.
TAutoCoedgeInfo Info(TPoint2D p0, TPoint2D p1, std::vector<TPoint2D> inner = {}) {
  TAutoCoedgeInfo i;
  i.P0 = IP(p0.x, p0.y);
  i.P1 = IP(p1.x, p1.y);
  i.Has = {true, true, !inner.empty(), false};
  if (!inner.empty()) i.P2 = IP(inner[0].x, inner[0].y);
  return i;
}

// A calculator that answers the given group results.
class TGivenCalculator : public TAutoCoedgeNFPCalculator {
 public:
  explicit TGivenCalculator(std::vector<TAutoCoedgeInfo> group) : FGroup(std::move(group)) {}
  void SetBoundBox(const TRect2D&) override {}
  void SetArrayInfo(const TArrayInfo&) override {}
  TArrayInfo GetArrayInfo() override { return TArrayInfo(); }
  std::unique_ptr<TAutoCoedgeInfoPack> GetGroupResult() override {
    auto pack = std::make_unique<TAutoCoedgeInfoPack>();
    for (const TAutoCoedgeInfo& i : FGroup) pack->AddInfo(i);
    return pack;
  }

 private:
  std::vector<TAutoCoedgeInfo> FGroup;
};

struct TGiven {
  explicit TGiven(std::vector<TAutoCoedgeInfo> infos)
      : Guard([infos](TNestEngine&, const TNestGeometricPack&, IENestPlate*, double, double, bool) {
          return std::make_unique<TGivenCalculator>(infos);
        }) {}
  TCoedgeCalculatorFactoryGuard Guard;
};

TNsParam CoedgeParam(std::int32_t type = 0) {
  TNsParam p;
  p.CanCoedge = true;
  p.CoedgeMinLength = 1.0;
  p.CoedgeType = type;
  return p;
}

// A 10 × 4 rectangle with its half-turned copy 0.5 above it: the copy stands at (10, 8.5).
struct TPairFixture {
  explicit TPairFixture(TNsParam p = CoedgeParam()) : Job(0.5, p) {
    R = Job.Make(Rect(10, 4));
    G = std::make_unique<TNestPartGroup>(R.get(), R.get(), 0.0, Pi, TPoint2D(0, 0), TPoint2D(10, 8.5), false);
  }
  TPairJob Job;
  std::unique_ptr<TNestPart> R;
  std::unique_ptr<TNestPartGroup> G;
};

}  // namespace

TEST(CoedgeTries, RefusalsLeaveTheGroupUnchanged) {
  TPairFixture f;
  const TNsParam on = CoedgeParam();
  TNsParam off = on;
  off.CanCoedge = false;
  TGiven given({Info({10, 8}, {10.5, 8})});
  EXPECT_FALSE(TPartGrouper::TryCoedgeGroupInPlace(nullptr, on));
  EXPECT_FALSE(TPartGrouper::TryCoedgeGroupInPlace(f.G.get(), off));

  TNestPartGroup one(&f.Job.Doc, 0.5);
  one.AddMember(f.R.get(), TPoint2D(0, 0), 0.0);
  EXPECT_FALSE(TPartGrouper::TryCoedgeGroupInPlace(&one, on));
  TNestPartGroup three(&f.Job.Doc, 0.5);
  for (int i = 0; i < 3; ++i) three.AddMember(f.R.get(), TPoint2D(12.0 * i, 0), 0.0);
  EXPECT_FALSE(TPartGrouper::TryCoedgeGroupInPlace(&three, on));

  auto commoned = std::make_unique<TNestPartGroup>(f.R.get(), f.R.get(), 0.0, Pi, TPoint2D(0, 0), TPoint2D(10, 8.5),
                                                   true);
  EXPECT_FALSE(TPartGrouper::TryCoedgeGroupInPlace(commoned.get(), on));
  auto withCopy = std::make_unique<TNestPartGroup>(f.R.get(), f.R.get(), 0.0, Pi, TPoint2D(0, 0), TPoint2D(10, 8.5),
                                                   false);
  withCopy->SetCoedgedGroup(std::make_unique<TNestPartGroup>(f.R.get(), f.R.get(), 0.0, Pi, TPoint2D(0, 0),
                                                             TPoint2D(10, 8), true));
  EXPECT_FALSE(TPartGrouper::TryCoedgeGroupInPlace(withCopy.get(), on));
  EXPECT_EQ(withCopy->NestedParts()[1]->Trans(), TPoint2D(10, 8.5));

  // Exact common edges only, two different shapes: refused before any plate is made.
  auto other = f.Job.Make(Rect(10, 4));
  TNestPartGroup mixed(f.R.get(), other.get(), 0.0, Pi, TPoint2D(0, 0), TPoint2D(10, 8.5), false);
  EXPECT_FALSE(TPartGrouper::TryCoedgeGroupInPlace(&mixed, CoedgeParam(1)));
  EXPECT_EQ(mixed.NestedParts()[1]->Trans(), TPoint2D(10, 8.5));
  EXPECT_FALSE(mixed.IsCommoned());

  EXPECT_EQ(f.G->NestedParts()[1]->Trans(), TPoint2D(10, 8.5));
  EXPECT_FALSE(f.G->IsCommoned());
}

TEST(CoedgeTries, InPlaceUndoesOnlyAGrowthInEveryRespect) {
  struct Case {
    TPoint2D target;
    bool kept;
  } cases[] = {
      {{10, 8}, true},       // shrinks
      {{10, 9}, true},       // area and height grow, width does not
      {{10.5, 9}, false},    // area, height and width grow
      {{10.5, 8.5}, true},   // width and area grow, height does not
  };
  for (const Case& c : cases) {
    TPairFixture f;
    TGiven given({Info(c.target, c.target + TPoint2D(0.0001, 0))});
    EXPECT_EQ(TPartGrouper::TryCoedgeGroupInPlace(f.G.get(), CoedgeParam()), c.kept) << c.target.x << " " << c.target.y;
    const TNestedPart* second = f.G->NestedParts()[1];
    EXPECT_NEAR(second->Trans().x, c.kept ? c.target.x : 10.0, 1e-9);
    EXPECT_NEAR(second->Trans().y, c.kept ? c.target.y : 8.5, 1e-9);
    EXPECT_EQ(f.G->IsCommoned(), c.kept);
  }
}

TEST(CoedgeTries, InPlaceRenewsAFreeRotationGroupsBestArray) {
  TPairFixture f;
  TFreeRotGroup g(f.R.get(), f.R.get(), 0.0, Pi, TPoint2D(0, 0), TPoint2D(10, 8.5), false);
  TArrayInfo stale;
  stale.ArrayTrans1 = TPoint2D(1, 0);
  stale.ArrayTrans2 = TPoint2D(0, 1);
  g.SetBestArray(stale);
  TGiven given({Info({10, 8}, {10.0001, 8})});
  ASSERT_TRUE(TPartGrouper::TryCoedgeGroupInPlace(&g, CoedgeParam()));
  EXPECT_NE(g.GetBestArray().ArrayTrans1, TPoint2D(1, 0));
  EXPECT_NEAR(g.GetPolygons()->BoundBox().Height(), 8.0, 1e-6);  // the outline follows the move
}

TEST(CoedgeTries, SameShapeCandidates) {
  const TPoint2D near(10, 8);  // 0.5 from the copy
  struct Case {
    const char* name;
    std::int32_t type;
    std::vector<TAutoCoedgeInfo> infos;
    bool found;
    TPoint2D target;
  };
  const std::vector<Case> cases = {
      {"nearest wins", 0, {Info({10, 7.4}, {12, 7.4}), Info(near, {14, 8})}, true, near},
      {"3.3 gaps or more away is never taken", 0, {Info({10, 6.84}, {10, 6.83})}, false, {}},
      {"just inside 3.3 gaps", 0, {Info({10, 6.86}, {9, 6.86})}, true, {10, 6.86}},
      // An inner (aligned) point 0.55 away beats an end point 0.5 away: key min(0.45, 0.525).
      {"aligned bonus", 0, {Info({10, 8}, {10, 5}, {{10.55, 8.5}})}, true, {10.55, 8.5}},
      // Exact mode takes only doubled points, never the last one.
      {"exact without doubled points", 1, {Info({10, 8}, {10.2, 8})}, false, {}},
      {"exact, doubled first point", 1, {Info({10.2, 8}, {10, 8}, {{10.2, 8}})}, true, {10.2, 8}},
      // Equal keys: the first one found.
      {"tie", 0, {Info({10.5, 8.5}, {30, 30}), Info({9.5, 8.5}, {30, 31})}, true, {10.5, 8.5}},
  };
  for (const Case& c : cases) {
    TPairFixture f(CoedgeParam(c.type));
    TGiven given(c.infos);
    TPoint2D shift(-99, -99);
    EXPECT_EQ(TPartGrouper::TryCoedge2(*f.G, 1.0, c.type, shift), c.found) << c.name;
    if (c.found) {
      EXPECT_NEAR(shift.x, c.target.x - 10.0, 1e-6) << c.name;
      EXPECT_NEAR(shift.y, c.target.y - 8.5, 1e-6) << c.name;
    } else {
      EXPECT_EQ(shift, TPoint2D(-99, -99)) << c.name;
    }
  }
}

TEST(CoedgeTries, SameShapeLinesGiveFlushAndPerpendicularPoints) {
  // The line y = 8 from x = 2 to x = 20: the copy flush with the right side stands at x = 10
  // (10 − 0 for a 10 × 4 rectangle and its half turn), 0.5 below the copy.
  TPairFixture f;
  TGiven given({Info({2, 8}, {20, 8})});
  TPoint2D shift;
  ASSERT_TRUE(TPartGrouper::TryCoedge2(*f.G, 1.0, 0, shift));
  EXPECT_NEAR(shift.x, 0.0, 1e-6);
  EXPECT_NEAR(shift.y, -0.5, 1e-6);

  // A line that reaches neither flush position, with the copy at the spacing from it: the foot
  // of the perpendicular.
  TPairFixture g;
  g.G->NestedParts()[1]->SetTrans(TPoint2D(16, 8.5));
  g.G->RenewShape();
  TGiven line({Info({12, 8}, {20, 8})});
  ASSERT_TRUE(TPartGrouper::TryCoedge2(*g.G, 1.0, 0, shift));
  EXPECT_NEAR(shift.x, 0.0, 1e-6);
  EXPECT_NEAR(shift.y, -0.5, 1e-6);
}

TEST(CoedgeTries, SameShapeNeedsAHalfTurnAndAnswersInTheGroupsFrame) {
  TPairJob job(0.5, CoedgeParam());
  auto r = job.Make(Rect(10, 4));
  TGiven given({Info({10, 8}, {10.0001, 8})});
  TPoint2D shift;
  TNestPartGroup straight(r.get(), r.get(), 0.0, 0.0, TPoint2D(0, 0), TPoint2D(0, 4.5), false);
  EXPECT_FALSE(TPartGrouper::TryCoedge2(straight, 1.0, 0, shift));

  // The pair of the fixture turned by a quarter turn as a whole: the shift turns with it.
  TNestPartGroup turned(r.get(), r.get(), Pi / 2, 3 * Pi / 2, TPoint2D(0, 0), TPoint2D(10, 8.5).Rotated(Pi / 2),
                        false);
  ASSERT_TRUE(TPartGrouper::TryCoedge2(turned, 1.0, 0, shift));
  EXPECT_NEAR(shift.x, 0.5, 1e-6);
  EXPECT_NEAR(shift.y, 0.0, 1e-6);
}

TEST(CoedgeTries, EngineMovesACopyOntoTheCommonEdge) {
  // The engine's own calculator on a rectangle and its half-turned copy at the spacing.
  TPairFixture f;
  ASSERT_TRUE(TPartGrouper::TryCoedgeGroupInPlace(f.G.get(), CoedgeParam()));
  EXPECT_TRUE(f.G->IsCommoned());
  EXPECT_NEAR(f.G->NestedParts()[1]->Trans().y, 8.0, 1e-6);
  EXPECT_NEAR(f.G->NestedParts().BoundBox().Height(), 8.0, 1e-6);
}

TEST(CoedgeTries, TwoShapesThroughTheChooserLeaveNoPlateLink) {
  TPairJob job(0.5, CoedgeParam());
  auto a = job.Make(Rect(10, 4));
  auto b = job.Make(Rect(10, 3));
  TNestPartGroup g(a.get(), b.get(), 0.0, 0.0, TPoint2D(0, 0), TPoint2D(0, 4.5), false);
  TPoint2D shift(-99, -99);
  const bool found = TPartGrouper::TryCoedge(g, 1.0, 0, shift);
  EXPECT_EQ(g.NestedParts()[0]->Plate(), nullptr);
  EXPECT_EQ(g.NestedParts()[1]->Plate(), nullptr);
  ASSERT_TRUE(found);
  EXPECT_NEAR(shift.x, 0.0, 1e-6);
  EXPECT_NEAR(shift.y, -0.5, 1e-6);
  ASSERT_TRUE(TPartGrouper::TryCoedgeGroupInPlace(&g, CoedgeParam()));
  EXPECT_TRUE(g.IsCommoned());
  EXPECT_EQ(g.NestedParts()[0]->Plate(), nullptr);
  EXPECT_NEAR(g.NestedParts()[1]->Trans().y, 4.0, 1e-6);
}

TEST(CoedgeTries, CommonedCopyOfASameShapePair) {
  TPairFixture f;
  TGiven given({Info({10, 8}, {10.0001, 8})});
  ASSERT_TRUE(TPartGrouper::TryCoedgeGroup(f.G.get(), CoedgeParam()));
  EXPECT_EQ(f.G->NestedParts()[1]->Trans(), TPoint2D(10, 8.5));
  EXPECT_FALSE(f.G->IsCommoned());
  TNestPartGroup* copy = f.G->GetCoedgedGroup();
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, f.G.get());
  EXPECT_TRUE(copy->IsCommoned());
  EXPECT_NEAR(copy->NestedParts()[1]->Trans().y, 8.0, 1e-9);
  // A copy whose box would outgrow the group by more than the spacing is not attached.
  TPairFixture g;
  TGiven far({Info({11, 9.5}, {11.0001, 9.5})});
  EXPECT_FALSE(TPartGrouper::TryCoedgeGroup(g.G.get(), CoedgeParam()));
  EXPECT_EQ(g.G->GetCoedgedGroup(), nullptr);
}

TEST(CoedgeTries, PairsAndTriesOnSharedShapesFromSeveralThreads) {
  // The group calculation runs these on worker threads over the same shapes.
  TNsParam p = CoedgeParam();
  TPairJob job(0.5, p);
  auto l = job.Make(LBracket(20, 10), 2);
  auto r = job.Make(Rect(10, 12), 2);
  auto s = job.Make(Rect(10, 4), 2);
  // One round: the number of groups and candidates found, and no plate link left behind.
  auto round = [&] {
    int found = 0;
    if (TPartGrouper::TryCalcBestAABBGroup(l.get(), r.get(), TRect2D::Invalid())) ++found;
    if (TPartGrouper::TryCalcBestMabbGroup(l.get(), r.get(), 0.0, 0.0, TRect2D::Invalid())) ++found;
    if (TPartGrouper::TryTwinGroup(l.get(), r.get())) ++found;
    TNestPartGroup g(s.get(), s.get(), 0.0, Pi, TPoint2D(0, 0), TPoint2D(10, 8.5), false);
    if (TPartGrouper::TryCoedgeGroupInPlace(&g, p)) ++found;
    TNestPartGroup h(l.get(), r.get(), 0.0, 0.0, TPoint2D(0, 0), TPoint2D(10.5, 10.5), false);
    TPoint2D shift;
    if (TPartGrouper::TryCoedge(h, 1.0, 0, shift)) ++found;
    EXPECT_EQ(h.NestedParts()[0]->Plate(), nullptr);
    return found;
  };
  const int expected = round();
  EXPECT_GE(expected, 3);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 3; ++i)
        if (round() != expected) ++mismatches;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}
