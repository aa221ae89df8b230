// The part-shape list: counts, sums, ratios, positions and the moves of shapes in the order.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/ShapeListTestUtil.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ENestError& e) {
    return e.what();
  }
  return "no error";
}

// Shapes that live as long as the fixture, in a list.
struct TListFixture {
  explicit TListFixture(TNsParam param = TNsParam()) : Job(std::move(param)) {}
  TListShape& Rect(double w, double h) {
    Shapes.emplace_back(&Job.Doc, w, h);
    List.Add(&Shapes.back());
    return Shapes.back();
  }
  TJobFixture Job;
  std::deque<TListShape> Shapes;
  TNestPartShapes List;
};

}  // namespace

TEST(ShapeList, EmptyListAnswers) {
  TNestPartShapes list;
  EXPECT_EQ(list.Biggest(), -1);
  EXPECT_EQ(list.Smallest(), -1);
  EXPECT_EQ(list.CurrSmallest(), -1);
  EXPECT_TRUE(list.NestedOver());
  EXPECT_TRUE(list.EveryOnlyOne());
  EXPECT_EQ(list.TotalHullArea(), 0.0);
  EXPECT_EQ(list.TotalBoundArea(), 0.0);
  EXPECT_EQ(list.UnnestedArea(0), 0.0);
  EXPECT_EQ(list.UnnestedAreaOccupied(0, 0.0), 0.0);
  EXPECT_EQ(list.UnnestedHoleArea(0.0), 0.0);
  EXPECT_EQ(list.RectHullAreaRatio(), 0.0);
  EXPECT_DOUBLE_EQ(list.MinWidthOfResidue(), 0.1);
  EXPECT_EQ(list.FindMidHull(0, 1e9), -1);
  EXPECT_EQ(list.FirstNestPriorityId(), 0);
  EXPECT_TRUE(list.FirstPriorityParts()->Empty());
  EXPECT_FALSE(list.HasLitPart(1.0, 0));
  EXPECT_FALSE(list.NeedSortByLength(10.0));
  EXPECT_EQ(list.NeedSortByLength(TRect2D(0, 0, 10, 10)), 0);
  EXPECT_FALSE(list.NeedNestOrder6());
}

TEST(ShapeList, CountsSumsAndRatios) {
  TListFixture f;
  // 40 × 10 rectangle, 3 of 5 left; 10 × 10 circle-like, none of 2 left; 100 × 2 slender, 1 of 1.
  TListShape& a = f.Rect(40, 10).Counts(3, 5).Priorities(0, 1);
  TListShape& b = f.Rect(10, 10).Counts(0, 2).Feature(3).Fill(0.785).Priorities(-1, 2);
  TListShape& c = f.Rect(100, 2).Counts(1, 1).Feature(4).Fill(0.5).Priorities(0, 1);
  b.Hull(78.5);
  c.Hull(100);
  c.FHoleBannedFlag = true;

  EXPECT_EQ(f.List.AvailableCount(), 2);
  EXPECT_FALSE(f.List.EveryOnlyOne());
  EXPECT_EQ(f.List.SlenderCount(4.0), 2);  // 40 / 10 and 100 / 2
  EXPECT_EQ(f.List.LArcCount(1), 1);
  EXPECT_EQ(f.List.LArcCount(2), 0);
  EXPECT_EQ(f.List.NotRectCount(), 2);
  EXPECT_EQ(f.List.NotRectShapeCount(1, 0), 1);  // b has no amount left
  EXPECT_EQ(f.List.NotRectShapeCount(3, 0), 0);
  EXPECT_EQ(f.List.RectShapeCount(), 1);
  EXPECT_EQ(f.List.RectShapeAmount(), 5);
  EXPECT_EQ(f.List.UnnestedCount(0), 2);
  EXPECT_EQ(f.List.UnnestedCount(-3), 2);
  EXPECT_EQ(f.List.NestPriorityCount(), 2);
  EXPECT_TRUE(f.List.HasPartHoleBanned());
  EXPECT_FALSE(f.List.NestedOver());
  EXPECT_FALSE(f.List.NestedOver(&a));
  a.Counts(0, 5);
  EXPECT_TRUE(f.List.NestedOver(&c));
  a.Counts(3, 5);

  EXPECT_DOUBLE_EQ(f.List.TotalHullArea(), 5 * 400.0 + 2 * 78.5 + 100.0);
  EXPECT_DOUBLE_EQ(f.List.TotalBoundArea(), 5 * 400.0 + 2 * 100.0 + 200.0);
  EXPECT_DOUBLE_EQ(f.List.LArcTotalHullArea(), 100.0);
  EXPECT_DOUBLE_EQ(f.List.NotRectTotalHullArea(), 157.0 + 100.0);
  EXPECT_DOUBLE_EQ(f.List.RectHullTotalArea(), 2000.0);
  EXPECT_DOUBLE_EQ(f.List.UnnestedRectShapeArea(), 3 * 400.0);
  // The spacing factor comes from the first shape (gap 2).
  a.SetGap(2.0);
  EXPECT_DOUBLE_EQ(f.List.UnnestedArea(0), (3 * 400.0 + 1 * 200.0) * (1 + 0.0135 * 2.0));
  EXPECT_DOUBLE_EQ(f.List.UnnestedArea(2), 200.0 * (1 + 0.0135 * 2.0));
  const double occupiedA = a.OccupiedArea(true);
  EXPECT_DOUBLE_EQ(f.List.UnnestedAreaOccupied(0, 0.6), occupiedA * 3 * (1 + 0.01 * 2.0));
  EXPECT_DOUBLE_EQ(f.List.RectHullAreaRatio(), 2000.0 / 2257.0);
  EXPECT_DOUBLE_EQ(f.List.RectHullAreaRemRatio(), 1200.0 / 1300.0);
  EXPECT_FALSE(f.List.NeedAnotherDirection());
  EXPECT_DOUBLE_EQ(f.List.MinWidthOfResidue(), 2.0);
}

TEST(ShapeList, UnnestedHoleAreaBenchFollowsTheSmallestShape) {
  TListFixture f;
  TVHPolygon frame(RectRing(0, 0, 20, 20));
  frame.Add(RectRing(2, 2, 6, 6));    // 16
  frame.Add(RectRing(10, 10, 18, 18));  // 64
  TVHPolygonList outline;
  outline.Add(frame);
  f.Shapes.emplace_back(&f.Job.Doc, outline, 400.0, 1);
  f.List.Add(&f.Shapes.back());
  f.Shapes.back().Counts(2, 2);
  f.Rect(3, 5).Counts(1, 1);  // hull 15: the bench is max(15.1, minHole)
  EXPECT_DOUBLE_EQ(f.List.UnnestedHoleArea(0.0), 2 * (16.0 + 64.0));
  EXPECT_DOUBLE_EQ(f.List.UnnestedHoleArea(20.0), 2 * 64.0);
}

TEST(ShapeList, BiggestSmallestAndCurrSmallest) {
  TListFixture f;
  f.Rect(10, 10);
  f.Rect(20, 10);
  f.Rect(20, 10);
  TListShape& last = f.Rect(5, 1).Counts(0, 1);
  EXPECT_EQ(f.List.Biggest(), 1);   // the first of the ties
  EXPECT_EQ(f.List.Smallest(), 3);
  EXPECT_EQ(f.List.CurrSmallest(), 0);  // the smallest shape with amount
  for (TListShape& s : f.Shapes) s.Counts(0, 1);
  EXPECT_EQ(f.List.CurrSmallest(), 3);  // none with amount: the last index

  // Trusted order: no shape is asked; CurrSmallest walks down to an amount, index 0 at the latest.
  f.List.FSorted = true;
  for (TListShape& s : f.Shapes) s.HullReads = 0;
  EXPECT_EQ(f.List.Biggest(), 0);
  EXPECT_EQ(f.List.Smallest(), 3);
  EXPECT_EQ(f.List.CurrSmallest(), 0);
  f.Shapes[2].Counts(1, 1);
  EXPECT_EQ(f.List.CurrSmallest(), 2);
  for (TListShape& s : f.Shapes) EXPECT_EQ(s.HullReads, 0);
  EXPECT_EQ(last.HullReads, 0);
}

TEST(ShapeList, AreaSearches) {
  TListFixture f;
  for (double h : {50.0, 40.0, 30.0, 20.0, 10.0}) f.Rect(h, 1);
  EXPECT_EQ(f.List.FirstAreaLessThan(0, 4, 25.0), 3);
  EXPECT_EQ(f.List.FirstAreaLessThan(0, 4, 60.0), 0);
  EXPECT_EQ(f.List.FirstAreaLessThan(0, 4, 5.0), -1);
  EXPECT_EQ(f.List.FirstAreaLessThan(0, 2, 25.0), 3);  // lo runs past the end index
  EXPECT_EQ(f.List.FirstAreaLessThan(0, 2, 15.0), -1);
  EXPECT_EQ(ErrorOf([&] { f.List.FirstAreaLessThan(0, 5, 1.0); }), "Argument out of range");
  EXPECT_EQ(ErrorOf([&] { f.List.FirstAreaLessThan(-1, 4, 1.0); }), "Argument out of range");

  f.Shapes[2].Counts(0, 1);
  EXPECT_EQ(f.List.FirstAreaLessThan(1), 3);  // 30 has no amount
  EXPECT_EQ(f.List.FirstAreaLessThan(4), -1);
  EXPECT_EQ(f.List.FirstAreaLessThan(5), -1);

  EXPECT_TRUE(f.List.HasLitPart(15.0, 0));
  EXPECT_FALSE(f.List.HasLitPart(5.0, 0));
  EXPECT_FALSE(f.List.HasLitPart(100.0, -1));  // the walk meets index −1
  f.List.FSorted = true;
  EXPECT_TRUE(f.List.HasLitPart(60.0, 0));  // the first shape is already below
  EXPECT_TRUE(f.List.HasLitPart(15.0, 0));
  EXPECT_FALSE(f.List.HasLitPart(15.0, 7));  // the search raises: false
}

TEST(ShapeList, MidHullFindShapeBigThanAndPriorityRuns) {
  TListFixture f;
  for (double h : {30.0, 10.0, 50.0, 20.0, 40.0, 60.0}) f.Rect(h, 1).Counts(1, 3);
  // Hulls below 55: 30, 10, 50, 20, 40; the middle of the largest-first order is 30 (index 0).
  EXPECT_EQ(f.List.FindMidHull(0, 55.0), 0);
  EXPECT_EQ(f.List.FindMidHull(1, 45.0), 3);  // 40, 20, 10: the middle is 20
  EXPECT_EQ(f.List.FindMidHull(0, 5.0), -1);

  f.Shapes[0].Fill(0.9);
  EXPECT_EQ(f.List.FindShape(2), 0);
  EXPECT_EQ(f.List.FindShape(3), -1);
  f.Shapes[0].Feature(3);
  EXPECT_EQ(f.List.FindShape(2), -1);

  f.Shapes[5].Counts(0, 3);
  EXPECT_EQ(f.List.UnnestedBigThan(0.0, 0), 4);  // the last index with amount
  EXPECT_EQ(f.List.UnnestedBigThan(1e9, 2), 2);
  EXPECT_EQ(f.List.UnnestedBigThan(0.0, 9), 9);

  for (std::size_t i = 0; i < f.Shapes.size(); ++i) f.Shapes[i].Priorities(0, i < 2 ? 3 : (i < 4 ? 1 : 2));
  f.Shapes[2].Counts(0, 3);
  EXPECT_EQ(f.List.FirstNestPriorityId(), 3);
  const auto run = f.List.FirstPriorityParts();
  ASSERT_EQ(run->Count(), 2);
  EXPECT_EQ((*run)[0], &f.Shapes[0]);
  EXPECT_EQ((*run)[1], &f.Shapes[1]);
}

TEST(ShapeList, MovesAndSlaves) {
  TListFixture f;
  for (double h : {10.0, 20.0, 30.0, 5.0}) f.Rect(h, 1);
  TNestPartShape* s0 = &f.Shapes[0];
  const TNestPartShapes before = f.List.Copy();
  EXPECT_FALSE(f.List.OrderDiffAs(before));
  f.List.Swap(1, 1);
  EXPECT_FALSE(f.List.OrderDiffAs(before));

  f.List.MoveNextUntil(s0);  // passes 20 and 30, stops before 5
  EXPECT_EQ(f.List.IndexOf(s0), 2);
  EXPECT_TRUE(f.List.OrderDiffAs(before));
  EXPECT_TRUE(f.List.MoveTo(s0, 0));
  EXPECT_FALSE(f.List.OrderDiffAs(before));
  EXPECT_FALSE(f.List.MoveTo(s0, 0));
  TListShape stranger(&f.Job.Doc, 1, 1);
  EXPECT_FALSE(f.List.MoveTo(&stranger, 0));
  EXPECT_EQ(ErrorOf([&] { f.List.MoveTo(s0, 4); }), "Argument out of range");
  EXPECT_FALSE(f.List.OrderDiffAs(before));
  EXPECT_TRUE(f.List.MoveTo(s0, 3));
  EXPECT_EQ(f.List[3], s0);
  EXPECT_EQ(f.List[0], &f.Shapes[1]);

  f.List.FSorted = true;
  f.Shapes[1].FSlave = true;
  f.Shapes[3].FSlave = true;
  EXPECT_EQ(f.List.RemoveSlaveParts(), 2);
  ASSERT_EQ(f.List.Count(), 2);
  EXPECT_EQ(f.List[0], &f.Shapes[2]);
  EXPECT_EQ(f.List[1], s0);
  EXPECT_TRUE(f.List.FSorted);  // moves and deletions leave the flag alone
}

TEST(ShapeList, AmountDictAndMirroredSlaves) {
  TJobFixture f;
  auto host = [&](std::int32_t amount) { return std::make_shared<THostPart>(f.Engine, RectList(0, 0, 10, 5), amount); };
  TNestPart master(&f.Doc, host(4), false, 0.0, false, false);
  TNestPart slave(&f.Doc, host(3), false, 0.0, false, false);
  TNestPart plain(&f.Doc, host(2), false, 0.0, false, false);
  slave.SetMasterInfo({&master, 90.0, TPoint2D(1, 0)});
  TNestPartShapes list;
  list.Add(&master);
  list.Add(&slave);
  list.Add(&plain);

  TDictionary<TNestPartShape*, std::int32_t> amounts;
  amounts.Add(&plain, 99);
  list.AmountDict(amounts, false);
  EXPECT_EQ(amounts.Items(&master), 7);
  EXPECT_EQ(amounts.Items(&slave), 0);
  EXPECT_EQ(amounts.Items(&plain), 2);
  list.AmountDict(amounts, true);
  EXPECT_EQ(amounts.Items(&master), 4);  // the slave sits turned: the master's own share

  EXPECT_FALSE(list.AllSlaveHasMirror(&master));
  EXPECT_TRUE(list.AllSlaveHasMirror(&plain));
}

TEST(ShapeList, NeedOfOtherOrders) {
  TListFixture f;
  f.Rect(120, 10);
  f.Rect(110, 10);
  EXPECT_FALSE(f.List.NeedSortByLength(50.0));  // two shapes: never
  f.Rect(30, 30).Hull(2000);
  // Three shapes, two long of three: the answer is whether the length order differs.
  EXPECT_FALSE(f.List.NeedSortByLength(50.0));
  f.List.Swap(0, 2);
  EXPECT_TRUE(f.List.NeedSortByLength(50.0));
  EXPECT_FALSE(f.List.NeedSortByLength(500.0));

  // A 100 × 100 plate: s = 50; two long shapes with 2300 of 4300.
  f.List.Swap(0, 2);
  EXPECT_EQ(f.List.NeedSortByLength(TRect2D(0, 0, 100, 100)), 0);  // already in length order
  f.List.Swap(0, 2);
  // min(5, sqrt(1.8)) × sqrt(4 × 2300 / 4300)
  EXPECT_EQ(f.List.NeedSortByLength(TRect2D(0, 0, 100, 100)), 2);

  // Order 6: a neighbour pair growing by more than 10 % with a shape that is not rectangle-like.
  TListFixture g;
  g.Rect(10, 10).Counts(1, 2);
  g.Rect(12, 10).Counts(1, 1);
  EXPECT_FALSE(g.List.NeedNestOrder6());  // 120 then 200: grows, but both are rectangle-like
  g.Shapes[0].Counts(1, 5);
  g.Shapes[1].Feature(1);
  EXPECT_TRUE(g.List.NeedNestOrder6());
  g.Shapes[1].Feature(2);
  EXPECT_FALSE(g.List.NeedNestOrder6());
}
