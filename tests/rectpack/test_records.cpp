/*
 * Checks the record types the packers exchange: placed rectangles and their lists, plate spaces,
 * patterns, and solutions built from patterns. Placed copies carry a turn and an origin, from
 * which their boxes follow; a pattern takes its partial cost from the box around its copies and
 * its column from their ids. Solutions then merge and order patterns by those values. Expected
 * numbers are small enough to be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/rectpack/BCPSolution.h"
#include "platform/rectpack/NestRect.h"
#include "platform/rectpack/RectPattern.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

namespace {

void ExpectBox(const TRect2D& box, double x1, double y1, double x2, double y2) {
  EXPECT_NEAR(box.xmin, x1, 1e-9);
  EXPECT_NEAR(box.ymin, y1, 1e-9);
  EXPECT_NEAR(box.xmax, x2, 1e-9);
  EXPECT_NEAR(box.ymax, y2, 1e-9);
}

// Makes one copy whose origin, the corner it turns about, lies at (x, y). When turned, its box
// therefore reaches left from x: a 4 x 2 copy at x = 10 covers 8 to 10.
TNestedRect Placed(std::int32_t id, double w, double h, double x, double y, bool turned = false) {
  return TNestedRect(TNestRect(1, id, TRect2D(0, 0, w, h)), TPoint2D(x, y), turned);
}

}  // namespace

TEST(NestedRect, BoxesUnturnedTurnedAndFree) {
  TNestedRect r = Placed(0, 4, 2, 10, 20);
  ExpectBox(r.BoundBox(), 10, 20, 14, 22);

  r.SetIsRotate(true);  // a quarter turn counter-clockwise about its origin
  // The flag and the angle are kept in step: setting the flag also writes the angle.
  EXPECT_DOUBLE_EQ(r.Rotation, std::numbers::pi / 2);
  ExpectBox(r.BoundBox(), 8, 20, 10, 24);

  // Drops the quarter turn first, so that the box below comes from the free angle alone.
  r.SetIsRotate(false);
  r.Rotation = std::numbers::pi / 6;  // 30 degrees: corners (0,0) (4c,4s) (4c-2s,4s+2c) (-2s,2c)
  const double c = std::cos(std::numbers::pi / 6), s = 0.5;
  // The leftmost corner is (-2s, 2c) and the highest (4c-2s, 4s+2c), which gives about 9 to 13.46
  // in x and 20 to 23.73 in y.
  ExpectBox(r.BoundBox(), 10 - 2 * s, 20, 10 + 4 * c, 20 + 4 * s + 2 * c);

  r.Rotation = std::numbers::pi / 2;  // a free quarter turn covers what the flag covers
  ExpectBox(r.BoundBox(), 8, 20, 10, 24);
  r.Rotation = 2 * std::numbers::pi;  // a full turn is no turn
  ExpectBox(r.BoundBox(), 10, 20, 14, 22);

  // The source rectangle's size counts, not its position.
  TNestedRect off(TNestRect(1, 0, TRect2D(5, 5, 9, 7)), TPoint2D(0, 0));
  ExpectBox(off.BoundBox(), 0, 0, 4, 2);
}

TEST(NestedRects, ListAndBox) {
  TNestedRects list;
  // An empty list gives an invalid box, not a zero-sized one at the origin.
  EXPECT_FALSE(list.BoundBox().IsValid());
  list.Add(Placed(0, 4, 2, 0, 0));
  list.Add(Placed(1, 4, 2, 10, 0, true));
  // The turned copy covers 8 to 10 by 0 to 4, so it sets the right and top edges.
  ExpectBox(list.BoundBox(), 0, 0, 10, 4);
  // Appending a list to itself must read only the two elements it had at the start, even if its
  // storage moves while growing.
  list.AddRange(list);
  EXPECT_EQ(list.Count(), 4);
  list.Delete(0);
  EXPECT_EQ(list[0].NestRect.Id, 1);
  // Three copies are left after the delete, so index 4 is past the end.
  EXPECT_THROW(list[4], ENestError);
  EXPECT_THROW(list.Delete(-1), ENestError);

  TNestedRectsDFS strip;
  strip.FLinkCode = 2;
  strip.FIsRow = true;
  strip.AddRange(list);
  // The list holds a copy of the strip, and the link code has to survive that copy along with the
  // rectangles.
  TNestedRectsDFSList strips{strip};
  EXPECT_EQ(strips[0].Count(), 3);
  EXPECT_EQ(strips[0].FLinkCode, 2);
}

TEST(NestSpace, RecordAndList) {
  TNestSpace a(TRect2D(100, 50, 300, 150), 3, false);  // kept at the origin
  ExpectBox(a.Rect, 0, 0, 200, 100);
  // 200 x 100 is 20000 for one space, times the ratio 3.
  EXPECT_DOUBLE_EQ(a.TotalArea(), 60000.0);
  EXPECT_THROW(TNestSpace(TRect2D::Invalid(), 1, false), ENestError);
  EXPECT_THROW(TNestSpace(TRect2D(0, 0, NAN, 1), 1, false), ENestError);

  TNestSpaceList list;
  EXPECT_FALSE(list.HasMultiRatio(true));
  EXPECT_EQ(list.AvgRatio(3), 0);
  list.Add(TNestSpace(TRect2D(0, 0, 100, 100), 2, false));
  list.Add(TNestSpace(TRect2D(0, 0, 200, 100), 2, false));
  // Two spaces of different size but the same ratio 2 do not count as several ratios.
  EXPECT_FALSE(list.HasMultiRatio(false));
  EXPECT_FALSE(list.HasUdf());
  list.Add(TNestSpace(TRect2D(0, 0, 100, 200), 5, true));
  EXPECT_TRUE(list.HasMultiRatio(false));
  EXPECT_TRUE(list.HasMultiRatio(true));  // the flag does not change the answer
  EXPECT_TRUE(list.HasUdf());
  EXPECT_EQ(list.TotalRatio(), 9);
  // Each area is weighted by its ratio: 10000 * 2, 20000 * 2 and 20000 * 5.
  EXPECT_DOUBLE_EQ(list.TotalArea(), 20000.0 + 40000.0 + 100000.0);
  EXPECT_EQ(list.AvgRatio(2), 2);
  // A count beyond the list is cut to its length: (2 + 2 + 5) / 3 = 3.
  EXPECT_EQ(list.AvgRatio(99), 3);

  list.SortByTotalArea();
  // Largest first: 100000, then 40000, then 20000.
  EXPECT_EQ(list[0].Ratio, 5);
  EXPECT_EQ(list[2].Ratio, 2);
  EXPECT_DOUBLE_EQ(list[2].Area(), 10000.0);
  list.SortByArea();  // stable: the two 20000 spaces keep their order
  EXPECT_EQ(list[0].Ratio, 5);
  EXPECT_DOUBLE_EQ(list[1].Width(), 200.0);
  list.Sort([](const TNestSpace& x, const TNestSpace& y) { return x.Ratio - y.Ratio; });
  // The custom sort is ascending and stable too: both spaces of ratio 2 keep the order the area
  // sort gave them, the 200 wide one first.
  EXPECT_DOUBLE_EQ(list[0].Width(), 200.0);
  EXPECT_EQ(list[2].Ratio, 5);

  TNestSpaceList front;
  front.Add(TNestSpace(TRect2D(0, 0, 7, 7), 1, true));
  list.InsertBegin(front);
  // The argument refers to an element of the list being changed, so its value must be taken before
  // the elements shift.
  list.InsertBegin(list[3]);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list[0].Ratio, 5);
  EXPECT_DOUBLE_EQ(list[1].Width(), 7.0);
  EXPECT_THROW(list.Insert(6, front[0]), ENestError);
  EXPECT_THROW(list[5], ENestError);
}

TEST(NestSpace, MergeSameSize) {
  TNestSpaceList list;
  list.Add(TNestSpace(TRect2D(0, 0, 200, 100), 1, false));
  list.Add(TNestSpace(TRect2D(0, 0, 50, 50), 4, false));
  list.Add(TNestSpace(TRect2D(0, 0, 100, 200), 2, false));      // the first one turned
  list.Add(TNestSpace(TRect2D(0, 0, 200, 100), 3, true));       // user-defined stays apart
  list.Add(TNestSpace(TRect2D(0, 0, 200.0000001, 100), 1, false));
  list.MergeSameSizeInPlace();
  ASSERT_EQ(list.Count(), 3);
  // 1 + 2 + 1: the turned space and the one within tolerance join the first, which keeps its place
  // and its width of 200.
  EXPECT_EQ(list[0].Ratio, 4);
  EXPECT_DOUBLE_EQ(list[0].Width(), 200.0);
  EXPECT_EQ(list[1].Ratio, 4);
  // The user-defined space has the same size as the first, yet stays a separate entry.
  EXPECT_TRUE(list[2].IsUdf);
}

TEST(RectPattern, Operations) {
  TNestedRects rects;
  rects.Add(Placed(0, 10, 10, 0, 0));
  rects.Add(Placed(0, 10, 10, 10, 0));
  rects.Add(Placed(2, 10, 5, 20, 0, true));  // covers [15, 20] x [0, 10]
  TRectPattern p(rects, TRect2D(0, 0, 100, 50));
  EXPECT_DOUBLE_EQ(p.Cost(), 5000.0);
  // The area of the box around all copies, 20 x 10, not the sum of their areas, which is 250.
  EXPECT_DOUBLE_EQ(p.PartialCost(), 200.0);
  std::vector<double> column{7, 7};
  p.GetColumn(column, 4);
  // The old contents and length of the vector are discarded: entry i counts the copies with id i,
  // and ids without copies give 0.
  EXPECT_EQ(column, (std::vector<double>{2, 0, 1, 0}));
  p.GetColumn(column, 1);  // ids beyond the length are not counted
  EXPECT_EQ(column, (std::vector<double>{2}));
  EXPECT_THROW(p.GetColumn(column, -1), ENestError);
  EXPECT_DOUBLE_EQ(TRectPattern(TNestedRects(), TRect2D(0, 0, 1, 1)).PartialCost(), 0.0);
  EXPECT_THROW(TRectPattern(rects, TRect2D::Invalid()), ENestError);

  p.SetNoJostle(true);
  auto copy = p.Copy();
  auto* c = dynamic_cast<TRectPattern*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->NoJostle());
  EXPECT_EQ(c->Rects().Count(), 3);
  c->Rects().Clear();  // independent
  EXPECT_EQ(p.Rects().Count(), 3);

  // Equal: the same plate size and column, wherever the copies lie.
  TNestedRects moved;
  moved.Add(Placed(2, 10, 5, 50, 30));
  moved.Add(Placed(0, 10, 10, 0, 20));
  moved.Add(Placed(0, 10, 10, 80, 0));
  TRectPattern q(moved, TRect2D(0, 0, 100, 50));
  // The order and places of the copies differ and so does the turn of id 2, but both columns are
  // {2, 0, 1}.
  EXPECT_TRUE(p.IsEqual(q));
  // Plate sizes are compared as they stand, so 100 x 50 and 50 x 100 differ.
  EXPECT_FALSE(p.IsEqual(TRectPattern(moved, TRect2D(0, 0, 50, 100))));
  moved.Delete(0);
  moved.Add(Placed(1, 10, 5, 50, 30));
  // One id 2 has become an id 1, so the column is now {2, 1} although there are still three
  // copies.
  EXPECT_FALSE(p.IsEqual(TRectPattern(moved, TRect2D(0, 0, 100, 50))));

  // Order: by cost, then by partial cost.
  TRectPattern small(rects, TRect2D(0, 0, 10, 10));
  EXPECT_LT(small.CompareCost(p), 0);
  EXPECT_GT(p.CompareCost(small), 0);
  EXPECT_GT(q.CompareCost(p), 0);  // same plate, larger box
  // A result of 0 does not mean equal patterns: here both costs agree, 5000 and 200, while the
  // plates differ.
  EXPECT_EQ(p.CompareCost(TRectPattern(rects, TRect2D(0, 0, 50, 100))), 0);
}

TEST(RectPattern, EqualPatternsMergeInSolution) {
  TNestedRects a;
  a.Add(Placed(0, 10, 10, 0, 0));
  a.Add(Placed(1, 20, 10, 10, 0));
  TNestedRects other;
  other.Add(Placed(0, 10, 10, 0, 0));
  TBCPSolution<TRectPattern> s;
  s.AddSubSolution(std::make_unique<TRectPattern>(a, TRect2D(0, 0, 100, 50)), 2);
  s.AddSubSolution(std::make_unique<TRectPattern>(other, TRect2D(0, 0, 100, 50)), 1);
  s.AddSubSolution(TRectPattern(a, TRect2D(0, 0, 100, 50)), 3);
  s.MergeSameSolution();
  ASSERT_EQ(s.GetCount(), 2);
  EXPECT_EQ(s.GetSubSolution(0).Value, 1);  // smaller partial cost first
  // The two patterns with the same content add their values, 2 + 3.
  EXPECT_EQ(s.GetSubSolution(1).Value, 5);
  // Id 0 lies once in both patterns, 1 + 5 = 6; id 1 only in the one used 5 times.
  EXPECT_EQ(s.GetColumn(2), (std::vector<double>{6, 5}));
  // Six plates in all, one of which counts with the partial cost 300 of the larger pattern instead
  // of the full 5000: 25300.
  EXPECT_DOUBLE_EQ(s.GetCSPCost(), 6 * 5000.0 - 5000.0 + 300.0);
}
