// Row counting and row filling of the free-angle nester: counts along rows and up columns, the
// extra parts of a further copy, rows laid and trimmed, alternating self rows and the partial row
// above or below a block.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "regular/ArbitraryRowsTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

struct TRowsJob {
  TJobFixture Job;
  TProbeArbitrary N;
  std::unique_ptr<TNestPart> Rect = RectShape(Job.Doc, 100, 50);
  TUnitList Units;
  TRowsJob(double w, double h) { SetupFrame(N, Rect.get(), w, h); }
};

}  // namespace

TEST(ArbitraryRows, CountsAlongARow) {
  struct TCase {
    const char* Name;
    bool Pair;  // two parts 60 wide, 40 apart (unit 100 wide)
    double Row, Step;
    std::int32_t Count;
    double Rest;
  };
  const TCase cases[] = {
      {"one part, no extra", false, 1000, 110, 9, 20},
      {"pair, one extra part", true, 691, 70, 19, 1.0005},
      {"zero step", false, 1000, 0, 0, 1000},
      {"wider than the row", false, 90, 110, 0, 90},
  };
  for (const TCase& c : cases) {
    TRowsJob j(c.Row, 500);
    auto p60 = RectShape(j.Job.Doc, 60, 50);
    auto group = c.Pair ? GroupOf(j.Job.Doc, {p60.get(), p60.get()}, {TPoint2D(0, 0), TPoint2D(40, 0)})
                        : GroupOf(j.Job.Doc, {j.Rect.get()}, {TPoint2D(0, 0)});
    AddGroupUnit(j.N, j.Units, std::move(group), TPoint2D(c.Step, 0), TPoint2D(0, 60));
    double rest = -1.0;
    EXPECT_EQ(j.N.CalcPlaceNum(0, c.Step, true, rest), c.Count) << c.Name;
    EXPECT_NEAR(rest, c.Rest, 1e-9) << c.Name;
  }
}

TEST(ArbitraryRows, PairAndColumnCounts) {
  TRowsJob j(1000, 500);
  double f = -1.0;
  // The two-part form: one extra part and what it leaves; a step no longer than W − p adds two.
  EXPECT_EQ(j.N.CalcPlaceNum(100.0, 60.0, 691.0, 70.0, f), 19);
  EXPECT_NEAR(f, 1.0005 / 40.0005, 1e-12);
  EXPECT_EQ(j.N.CalcPlaceNum(100.0, 60.0, 1000.0, 40.0, f), 48);
  EXPECT_EQ(j.N.CalcPlaceNum(100.0, 60.0, 50.0, 40.0, f), 0);
  EXPECT_DOUBLE_EQ(f, 0.5);

  AddGroupUnit(j.N, j.Units, GroupOf(j.Job.Doc, {j.Rect.get()}, {TPoint2D(0, 0)}), TPoint2D(110, 0), TPoint2D(0, 60));
  double rest = 0.0;
  std::int32_t extra = 77;
  // Rows up the column: (500 − 50) / 60 + 1 = 8.5; the half row left has no room for another part.
  EXPECT_EQ(j.N.CalcPlaceNumVer(0, 60.0, true, rest, extra), 8);
  EXPECT_NEAR(rest, 30.0, 1e-9);
  EXPECT_EQ(extra, 0);
  // A unit taller than the column leaves extra as it was.
  j.N.FY = 40;
  extra = 77;
  EXPECT_EQ(j.N.CalcPlaceNumVer(0, 60.0, true, rest, extra), 0);
  EXPECT_DOUBLE_EQ(rest, 40.0);
  EXPECT_EQ(extra, 77);
}

TEST(ArbitraryRows, ExtraPartsOfAFurtherCopy) {
  TJobFixture job;
  auto r10 = RectShape(job.Doc, 10, 10);
  auto r20 = RectShape(job.Doc, 20, 30);
  auto r10h = RectShape(job.Doc, 10, 40);
  // Left edges 0, 20, 50; right edges 10, 40, 60; tops 10, 30, 40.
  auto group = GroupOf(job.Doc, {r10.get(), r20.get(), r10h.get()}, {TPoint2D(0, 0), TPoint2D(20, 0), TPoint2D(50, 0)});
  struct TCase {
    double Rest;
    std::int32_t Count;
    double Left;
  };
  for (const TCase& c : {TCase{25, 1, 5}, TCase{65, 2, 15}, TCase{45, 2, 5}, TCase{20, 0, 20}}) {
    double rest = c.Rest;
    EXPECT_EQ(CountEndExtraParts(group.get(), 70.0, rest), c.Count) << c.Rest;
    EXPECT_NEAR(rest, c.Left, 1e-9) << c.Rest;
  }
  double rest = 25.0;
  EXPECT_EQ(CountTopExtraParts(group.get(), 50.0, rest), 1);
  EXPECT_NEAR(rest, 5.0, 1e-9);
}

TEST(ArbitraryRows, SimpleRowsAreTrimmedToThePlate) {
  TRowsJob j(1000, 500);
  AddGroupUnit(j.N, j.Units, GroupOf(j.Job.Doc, {j.Rect.get()}, {TPoint2D(0, 0)}), TPoint2D(110, 0), TPoint2D(0, 60));
  TNestedParts target(true);
  j.Rect->GenerateNestedParts(nullptr, TPoint2D(5000, 0), 0.0, target);
  j.Rect->GenerateNestedParts(nullptr, TPoint2D(5000, 100), 0.0, target);
  const std::int32_t t = j.N.AddBlock(0, 3, 0.0, j.Units, target, false);
  ASSERT_EQ(target.Count(), 2 + 27);
  // The overhanging rows start one step left of the edge; the kept run is shifted back to x = 0.
  EXPECT_NEAR(j.N.FBlockTrans.x, 110.0, 1e-9);
  EXPECT_NEAR(j.N.FBlockTrans.y, 0.0, 1e-12);
  TNestedParts added(false);
  for (std::int32_t i = 2; i < target.Count(); ++i) added.Add(target[i]);
  EXPECT_NEAR(added.BoundBox().xmin, 0.0, 1e-9);
  EXPECT_TRUE(AllInside(added, 1000, 500));
  EXPECT_EQ(OutlineCollisions(added), 0);
  // The last appended part below the top row: bottom rows first, so index 2 + 18 − 1.
  EXPECT_EQ(t, 19);

  // No rows, a zero row step or a plate narrower than the unit append nothing.
  EXPECT_EQ(j.N.AddBlock(0, 0, 0.0, j.Units, target, false), 29);
  TUnitList flat = j.Units;
  flat[0][1] = TPoint2D(0, 0);
  EXPECT_EQ(j.N.AddBlock(0, 2, 0.0, flat, target, false), 29);
  j.N.FX = 90;
  EXPECT_EQ(j.N.AddBlock(0, 2, 0.0, j.Units, target, false), 29);
  EXPECT_EQ(target.Count(), 29);
}

TEST(ArbitraryRows, GroupRowsStayWithinThePlate) {
  TRowsJob j(1100, 500);
  // A three-part unit is laid whole from x in [−0.001, R.x) and completed by a partial copy.
  auto group = GroupOf(j.Job.Doc, {j.Rect.get(), j.Rect.get(), j.Rect.get()},
                       {TPoint2D(0, 0), TPoint2D(110, 0), TPoint2D(220, 0)});
  AddGroupUnit(j.N, j.Units, std::move(group), TPoint2D(330, 0), TPoint2D(0, 60));
  TNestedParts target(true);
  j.N.AddBlock(0, 2, 0.0, j.Units, target, false);
  // 3 whole copies (9 parts) per row plus the one part of the fourth copy that still fits.
  EXPECT_EQ(target.Count(), 20);
  EXPECT_TRUE(AllInside(target, 1100, 500));
  EXPECT_EQ(OutlineCollisions(target), 0);
}

TEST(ArbitraryRows, SelfRowsAlternateWithHalfTurnedRows) {
  TRowsJob j(1000, 500);
  j.N.FIncSelf = true;
  j.N.FPlace180 = true;
  j.N.FAng = 0.0;
  // The half-turned rectangle's box lies at (−100, −50); FExtTrans brings it back, and the odd
  // copy stands at (100, 110) from the even one, right above it.
  j.N.FExtTrans = TPoint2D(100, 50);
  j.N.FBoundList->push_back(TRect2D(0, 0, 100, 50));
  j.Units.push_back({TPoint2D(0, 0), TPoint2D(110, 0), TPoint2D(0, 60), TPoint2D(0, 120),
                     TPoint2D(100, 110) - j.N.FExtTrans});
  TNestedParts target(true);
  j.N.AddBlock(0, 3, 0.0, j.Units, target, false);
  ASSERT_EQ(target.Count(), 27);
  int turned = 0;
  for (const TNestedPart* p : target) {
    if (!SameTurn(p->Radian(), Pi)) continue;
    ++turned;
    EXPECT_NEAR(p->BoundBox().ymin, 60.0, 1e-6);
  }
  EXPECT_EQ(turned, 9);
  EXPECT_TRUE(AllInside(target, 1000, 500));
  EXPECT_EQ(OutlineCollisions(target), 0);
}

TEST(ArbitraryRows, FullerRowBelowReBasesTheBlock) {
  TJobFixture job;
  TProbeArbitrary n;
  auto tall = RectShape(job.Doc, 50, 40);
  auto small = RectShape(job.Doc, 50, 10);
  SetupFrame(n, tall.get(), 400, 60);
  TUnitList units;
  // A tall part and two small ones at its top: the row below takes the small ones, the row above
  // none.
  AddGroupUnit(n, units, GroupOf(job.Doc, {tall.get(), small.get(), small.get()},
                                 {TPoint2D(0, 0), TPoint2D(60, 30), TPoint2D(120, 30)}),
               TPoint2D(180, 0), TPoint2D(0, 45));
  TNestedParts parts(true);
  n.AddBlock(0, 1, 0.0, units, parts, false);
  ASSERT_EQ(parts.Count(), 6);
  n.TryAddTop(0, 1, units[0], parts);
  EXPECT_EQ(parts.Count(), 10);
  const TRect2D box = parts.BoundBox();
  EXPECT_NEAR(box.ymin, 0.0, 1e-9);
  EXPECT_LE(box.ymax, 60.0 + 1e-9);
  EXPECT_EQ(OutlineCollisions(parts), 0);
}
