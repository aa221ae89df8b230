// The refinements of a first line that is a column: the buckle-list rules of the corner starts
// (a same-height seed, the end after the small shift, the fallback line through a seed), the
// line through a seed, the shifter's guards, and the remnant-strip case against the general rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "blocknest/SharedRecords.h"
#include "scatter/ScatterTestUtil.h"
#include "strategy/results/AreaEnlighten.h"

namespace quorvan::test {
namespace {

constexpr double Unset = TScatterStrategy::MaxDouble;

// A group whose fill ratio a test sets.
class TFillGroup : public TTestGroup {
 public:
  TFillGroup(TNestDocument* doc, double w, double h, double fill) : TTestGroup(doc, RectList(0, 0, w, h)) {
    FFillRatio = fill;
    FHullArea = w * h;
  }
};

TPath Hole(double x0, double y0, double x1, double y1) {
  TPath p = IntRect(x0, y0, x1, y1);
  std::reverse(p.begin(), p.end());
  return p;
}

// Buckle lists of n translations each, the first at (0, 200).
std::unique_ptr<TBuckleArrayInfo> BuckleLists(int n) {
  auto cache = std::make_unique<TBuckleArrayInfo>();
  for (int i = 0; i < n; ++i) {
    cache->TransList1.emplace_back(0.0, 200.0 - 10 * i);
    cache->TransList2.emplace_back(20.0, 200.0 - 10 * i);
  }
  return cache;
}

struct TColumnFixture : ::testing::Test {
  void Build(double plateW, double plateH, std::int32_t amount = 100) {
    shape = &job.Shape(10, 10, amount);
    shape->Feature(1);  // neither rectangle-like nor class 3: the widest seed tolerance
    st = &job.Build(plateW, plateH);
    st->FAnglePartBnd = shape->BoundBoxOfAngle(0.0);
  }
  // Case S of the corner starts with buckle lists of n translations.
  void CornerStarts(int n) {
    st->FSelectionHeuristics = 3;
    st->FStartSelection3 = true;
    st->FSelection3Cache = BuckleLists(n);
  }
  TVPoint2DList Run(const TPaths& region, TPoint2D t1, std::int32_t n, bool refine,
                    TPoint2D start = TPoint2D(Unset, 0.0)) {
    st->FArrayStart = start;
    return st->ArrayNest(region, TArrayInfo::Create(t1, TPoint2D()), shape, n, 0, 0, refine);
  }
  TScatterJob job;
  TScatterShape* shape = nullptr;
  TTestScatter* st = nullptr;
};

TEST_F(TColumnFixture, SameHeightSeedRebuildsTheColumn) {
  // The left border steps right by 5 below y = 60: the column from (0, 90) holds 4 copies, the
  // same-height seed lies on the border below the cursor, 4 steps up: (5, 90).
  const TPaths region = {IntPath({{5, 0}, {50, 0}, {50, 100}, {0, 100}, {0, 60}, {5, 60}})};
  struct TCase {
    const char* Name;
    bool Refine;
    std::int32_t Amount;  // copies of the current part left
    TPoint2D T1;
    std::size_t Size;
    TPoint2D First;
  };
  const TCase cases[] = {
      {"rebuilt through the seed", true, 100, {0, 10}, 10, {5, 90}},
      {"refine off", false, 100, {0, 10}, 4, {0, 90}},
      {"5 copies left", true, 5, {0, 10}, 4, {0, 90}},
      {"a step along x", true, 100, {10, 0}, 6, {0, 90}},
  };
  Build(200, 100);
  CornerStarts(10);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    shape->Counts(c.Amount, 100);
    const TVPoint2DList r = Run(region, c.T1, 20, c.Refine, TPoint2D(0, 90));
    ASSERT_EQ(r.size(), c.Size);
    EXPECT_NEAR(r[0].x, c.First.x, 1e-9);
    EXPECT_NEAR(r[0].y, c.First.y, 1e-9);
  }
}

TEST_F(TColumnFixture, SmallShiftRuleEndsTheStage) {
  // A column of 5 from (30, 40); buckle lists of 11. With the shape below a third of the plate
  // box height the shift rule finds nothing for 11 copies and ends the stage; with a low plate
  // box the last rule moves the column to the top-left corner (shifted by one unit).
  const TPaths region = {IntRect(0, 0, 50, 100)};
  Build(200, 100);
  CornerStarts(11);
  st->FAlterTimes = 2;
  TVPoint2DList r = Run(region, TPoint2D(0, 10), 20, true, TPoint2D(30, 40));
  ASSERT_EQ(r.size(), 5u);
  EXPECT_NEAR(r[0].x, 30.0, 1e-9);
  st->FCurrPlateBnd = TRect2D(0, 0, 200, 29);
  r = Run(region, TPoint2D(0, 10), 20, true, TPoint2D(30, 40));
  ASSERT_EQ(r.size(), 11u);
  EXPECT_NEAR(r[0].x, 1e-5, 1e-12);
  EXPECT_NEAR(r[0].y, 100.0, 1e-9);
}

TEST_F(TColumnFixture, FallbackLineHoldsSeedThenBackwardThenForward) {
  // Two notches in the left border: x = 0 crosses it at 0, 25, 50, 75, 80 and 105. The column
  // from the top holds 105, 85, 65; the same-height tries rebuild it unchanged; the fallback seed
  // is (0, 75): then 95 against the step and 55 along it.
  const TPaths region = {IntPath({{0, 0}, {50, 0}, {50, 105}, {0, 105}, {0, 80}, {20, 80}, {20, 75}, {0, 75},
                                  {0, 50}, {20, 50}, {20, 25}, {0, 25}})};
  Build(200, 120);
  CornerStarts(10);
  const TVPoint2DList r = Run(region, TPoint2D(0, 20), 20, true);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], TPoint2D(0, 75));
  EXPECT_EQ(r[1], TPoint2D(0, 95));
  EXPECT_EQ(r[2], TPoint2D(0, 55));
}

// The walk state of a direct call: the region grown as the array placement grows it.
struct TDirectWalk {
  TDirectWalk(TNestPartShape* shape, const TPaths& paths, TIntPoint step, std::int32_t n) : Paths(paths) {
    Walk.Shape = shape;
    Walk.N = n;
    Walk.Step = step;
    Walk.Paths = &Paths;
    Walk.PathCount = Paths.size();
    Walk.Axis = step.X == 0 ? 1 : -1;
    ClipperLib::ClipperOffset offsetter(2.0, 0.25);
    offsetter.AddPaths(Paths, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
    offsetter.Execute(Walk.Region, TScatterStrategy::ArrayRegionGrowth);
  }
  TPaths Paths;
  TTestScatter::TArrayWalk Walk;
};

TEST_F(TColumnFixture, RowThroughSeedOutsideWalksBothWays) {
  Build(200, 100);
  // A hole across the column at 43..47: the seed (25, 45) lies in it.
  TDirectWalk d(shape, {IntRect(0, 0, 50, 100), Hole(10, 43, 40, 47)}, TIntPoint(0, ToIntCoord(-10)), 20);
  TVPoint2DList r = {TPoint2D(1, 1)};
  TTestScatter::TColumnCall a = st->ColumnCall(d.Walk, r, TPoint2D(0, 10), TPoint2D(), 0, 0, true, 10);
  const TIntPoint seed(ToIntCoord(25), ToIntCoord(45));
  EXPECT_FALSE(st->RowThroughSeed(a, seed, 10));
  EXPECT_EQ(r, TVPoint2DList{TPoint2D(1, 1)});
  ASSERT_TRUE(st->RowThroughSeed(a, seed, 9));
  const TVPoint2DList expected = {{25, 95}, {25, 85}, {25, 75}, {25, 65}, {25, 55},
                                  {25, 35}, {25, 25}, {25, 15}, {25, 5}};
  EXPECT_EQ(r, expected);
}

TEST_F(TColumnFixture, ShifterGuards) {
  Build(200, 100);
  TDirectWalk d(shape, {IntRect(0, 0, 50, 100)}, TIntPoint(0, ToIntCoord(-10)), 20);
  struct TCase {
    std::int32_t Count;
    double Pitch;
    bool Moves;
  };
  const TCase cases[] = {{0, 10, false}, {5, 0, false}, {5, 5e-7, false}, {5, -10, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Count << " " << c.Pitch);
    TVPoint2DList r = {TPoint2D(-1, 100)};
    TTestScatter::TColumnCall a = st->ColumnCall(d.Walk, r, TPoint2D(0, 10), TPoint2D(), 0, 0, true, 10);
    const std::int32_t k = st->ShiftColumn(a, TPoint2D(-1, 100), c.Pitch, c.Count, 2.0);
    EXPECT_EQ(k > 0, c.Moves);
    EXPECT_EQ(r.size(), c.Moves ? 5u : 1u);
  }
}

TEST_F(TColumnFixture, MoveStepKeepsThePartGapFromTheLastLine) {
  // The shifter step of the interlocking rules grows to the room between the column's left edge
  // and the placed parts' right line plus the part gap: halfway when that room is a tenth of the
  // shape's width or more, all of it when less, never smaller.
  Build(200, 100);
  st->FLastLineRight = 160;
  TDirectWalk d(shape, {IntRect(0, 0, 200, 100)}, TIntPoint(0, ToIntCoord(-10)), 20);
  struct TCase {
    double XMin, X, D, Expected;
  };
  const TCase cases[] = {
      {0, 150, 3, 7.5},  // room 12 >= w / 10: (12 + 3) / 2
      {0, 159, 1, 3},    // room 3 < w / 10: the room itself
      {-2, 161, 1, 3},   // the column's left edge is X + XMin
      {0, 161, 3, 3},    // room 1 below the step: kept
      {0, 170, 3, 3},    // the column right of the line + gap: kept
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.XMin << " " << c.X << " " << c.D);
    TVPoint2DList r = {TPoint2D(c.X, 100)};
    TTestScatter::TColumnCall a = st->ColumnCall(d.Walk, r, TPoint2D(0, 10), TPoint2D(), 0, 0, true, 10);
    a.gap = 2;
    a.w = 50;
    a.XMin = c.XMin;
    double step = c.D;
    st->UpdateMoveStep(a, step);
    EXPECT_DOUBLE_EQ(step, c.Expected);
  }
}

struct TRemnantFixture : TColumnFixture {
  void SetUp() override {
    group = std::make_unique<TFillGroup>(&job.Doc(), 10, 10, 0.5);
    Build(200, 100);
    st->FAnglePartBnd = TRect2D(0, 0, 10, 10);
    st->FLastLineRight = 160;
    job.Add->FAreaEnlighten->FCurrEmptyArea = 1e6;
  }
  // The second stage on a one-path L-shaped remnant right of the last line, from (170, 100).
  TVPoint2DList Second(TPoint2D t1, bool refine) {
    TDirectWalk d(group.get(), {IntPath({{165, 0}, {195, 0}, {195, 100}, {170, 100}, {170, 50}, {165, 50}})},
                  TPathUtils::CreateIntPoint(t1.x == 0 ? TPoint2D(0, -t1.y) : t1), 20);
    TVPoint2DList r = {TPoint2D(170, 100)};
    const std::int32_t c = t1.y != 0 ? static_cast<std::int32_t>(std::floor(90 / t1.y)) + 1 : 0;
    st->RefineColumnSecondStage(d.Walk, r, t1, TPoint2D(), 0, 0, refine, c);
    return r;
  }
  std::unique_ptr<TFillGroup> group;
};

TEST_F(TRemnantFixture, RemnantStripCaseSkipsTheGeneralRules) {
  // With refine the remnant-strip case applies and finds no line through its seed: nothing
  // changes, and the group rule that shifts the column is not tried.
  EXPECT_EQ(Second(TPoint2D(0, 10), true).size(), 1u);
  // Without refine the general rules run: the group column is shifted right to 10 copies.
  const TVPoint2DList r = Second(TPoint2D(0, 10), false);
  ASSERT_EQ(r.size(), 10u);
  EXPECT_NEAR(r[0].x, 170.0, 0.1);
  // A horizontal first vector: capacity 0, no shifter call.
  EXPECT_EQ(Second(TPoint2D(10, 0), false).size(), 1u);
}

TEST_F(TRemnantFixture, RemnantStripCaseNeedsRefine) {
  TDirectWalk d(group.get(), {IntPath({{165, 0}, {195, 0}, {195, 100}, {170, 100}, {170, 50}, {165, 50}})},
                TIntPoint(0, ToIntCoord(-10)), 3);
  TVPoint2DList r = {TPoint2D(170, 100)};
  TTestScatter::TColumnCall a = st->ColumnCall(d.Walk, r, TPoint2D(0, 10), TPoint2D(), 0, 0, true, 10);
  EXPECT_TRUE(st->RemnantStripCase(a));
  EXPECT_EQ(r, TVPoint2DList{TPoint2D(170, 100)});
  a.Refine = false;
  EXPECT_FALSE(st->RemnantStripCase(a));
}

}  // namespace
}  // namespace quorvan::test
