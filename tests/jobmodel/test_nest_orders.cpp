// Nest orders of the part-shape list: comparers with their tolerances, split orders, priority
// classes and the sorted flag.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "jobmodel/NestIntf.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/ShapeListTestUtil.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

TNsParam PriorityParam(std::int32_t nestPriority) {
  TNsParam p;
  p.NestPriority = nestPriority;
  return p;
}

struct TOrderFixture {
  explicit TOrderFixture(TNsParam param = TNsParam()) : Job(std::move(param)) {}
  TListShape& Rect(double w, double h) {
    Shapes.emplace_back(&Job.Doc, w, h);
    List.Add(&Shapes.back());
    return Shapes.back();
  }
  TListShape& Outline(TVHPolygonList polygons, double hull) {
    Shapes.emplace_back(&Job.Doc, std::move(polygons), hull, 1);
    List.Add(&Shapes.back());
    return Shapes.back();
  }
  // The list as indexes into Shapes.
  std::vector<int> Order() const {
    std::vector<int> order;
    for (TNestPartShape* s : List) {
      for (std::size_t i = 0; i < Shapes.size(); ++i) {
        if (&Shapes[i] == s) order.push_back(static_cast<int>(i));
      }
    }
    return order;
  }
  TJobFixture Job;
  std::deque<TListShape> Shapes;
  TNestPartShapes List;
};

// An outline in a 10 × 10 box that touches the bottom and the right side along their whole
// length and the top along topLength (from the right corner).
TVHPolygonList ContactOutline(double topLength) {
  TVPolyline2D ring{{0, 0}, {10, 0}, {10, 10}};
  if (topLength > 0.0) ring.Add(TPoint2D(10 - topLength, 10));
  ring.Add(TPoint2D(0, 0));
  TVHPolygonList list;
  list.Add(TVHPolygon(ring));
  return list;
}

}  // namespace

TEST(NestOrders, HullChainThenBoxThenAmount) {
  TOrderFixture f;
  TListShape& a = f.Rect(10, 10).Hull(100.0);
  TListShape& b = f.Rect(10, 11).Hull(99.9995);  // hull within 0.001: the larger box first
  EXPECT_EQ(TNestPartShapes::CompareByHullArea(&a, &b), 1);
  EXPECT_EQ(TNestPartShapes::CompareByHullArea(&b, &a), -1);
  TListShape& c = f.Rect(10, 10).Hull(100.0005).Counts(5, 5);  // equal box: more amount first
  EXPECT_EQ(TNestPartShapes::CompareByHullArea(&a, &c), 1);
  EXPECT_EQ(TNestPartShapes::CompareByHullArea(&c, &a), -1);
  c.Counts(1, 1);
  EXPECT_EQ(TNestPartShapes::CompareByHullArea(&a, &c), 0);
  c.Hull(100.5);
  EXPECT_EQ(TNestPartShapes::CompareByHullArea(&a, &c), 1);
}

TEST(NestOrders, ComparerTolerancesFallBackToHull) {
  TOrderFixture f;
  // Each pair: the key puts the second first, the hull the first.
  TListShape& l50 = f.Rect(50.0, 10).Hull(900);
  TListShape& l5005 = f.Rect(50.05, 10).Hull(400);
  TListShape& l502 = f.Rect(50.2, 10).Hull(400);
  EXPECT_EQ(TNestPartShapes::CompareByLength(&l50, &l5005), -1);  // equal lengths: hull
  EXPECT_EQ(TNestPartShapes::CompareByLength(&l50, &l502), 1);    // the longer first

  TListShape& c26 = f.Outline(ContactOutline(6.0), 200);
  TListShape& c264 = f.Outline(ContactOutline(6.4), 100);
  TListShape& c20 = f.Outline(ContactOutline(0.0), 200);
  TListShape& c204 = f.Outline(ContactOutline(0.4), 100);
  ASSERT_NEAR(c26.ContactRatio(), 2.6, 1e-9);
  ASSERT_NEAR(c264.ContactRatio(), 2.64, 1e-9);
  ASSERT_NEAR(c20.ContactRatio(), 2.0, 1e-9);
  ASSERT_NEAR(c204.ContactRatio(), 2.04, 1e-9);
  EXPECT_EQ(TNestPartShapes::CompareByContactRatio(&c26, &c264), -1);  // both above 2.5, within 0.05
  EXPECT_EQ(TNestPartShapes::CompareByContactRatio(&c20, &c204), 1);

  struct TCase {
    const char* name;
    TShapeComparer comparer;
    std::function<void(TListShape&, TListShape&)> setUp;
    std::int32_t expected;
  };
  const std::vector<TCase> cases = {
      {"arc length within 0.1", &TNestPartShapes::CompareByArcLength,
       [](TListShape& x, TListShape& y) { x.Arc(false, 30.0); y.Arc(false, 30.05); }, -1},
      {"arc length apart", &TNestPartShapes::CompareByArcLength,
       [](TListShape& x, TListShape& y) { x.Arc(false, 30.0); y.Arc(false, 30.2); }, 1},
      {"no arc length: the length", &TNestPartShapes::CompareByArcLength,
       [](TListShape& x, TListShape& y) { x.Arc(false, 0.0); y.Arc(false, 10.05); }, -1},
      {"total area within 10 %", &TNestPartShapes::CompareByTotalArea,
       [](TListShape& x, TListShape& y) { x.Counts(1, 5); y.Counts(1, 12); }, -1},
      {"total area apart", &TNestPartShapes::CompareByTotalArea,
       [](TListShape& x, TListShape& y) { x.Counts(1, 1); y.Counts(1, 3); }, 1},
      {"amount area within 10 %", &TNestPartShapes::CompareByAmountArea,
       [](TListShape& x, TListShape& y) { x.Counts(5, 5); y.Counts(12, 12); }, -1},
      {"amount area fix: keys below 1000", &TNestPartShapes::CompareByAmountAreaFix,
       [](TListShape& x, TListShape& y) { x.Hull(90).Counts(1, 1); y.Hull(20).Counts(40, 40); }, -1},
      {"amount area fix: apart", &TNestPartShapes::CompareByAmountAreaFix,
       [](TListShape& x, TListShape& y) { x.Counts(10, 10); y.Counts(40, 40); }, 1},
  };
  for (const TCase& c : cases) {
    TOrderFixture g;
    TListShape& x = g.Rect(10, 10).Hull(900);  // the larger hull
    TListShape& y = g.Rect(10, 10).Hull(400);
    c.setUp(x, y);
    EXPECT_EQ(c.comparer(&x, &y), c.expected) << c.name;
  }

  // Width: within 0.01 the hull decides; the width-first key ties within the right shape's gap.
  TOrderFixture g;
  TListShape& w10 = g.Rect(30, 10).Hull(900);
  TListShape& w1005 = g.Rect(30, 10.005).Hull(400);
  TListShape& w12 = g.Rect(30, 12).Hull(700);
  EXPECT_EQ(TNestPartShapes::CompareByWidth(&w10, &w1005), -1);
  EXPECT_EQ(TNestPartShapes::CompareByWidth(&w10, &w12), 1);
  EXPECT_EQ(TNestPartShapes::CompareByWidthFirst(&w10, &w12), 1);  // 948.7 against 1099.8
  w12.SetGap(200.0);
  EXPECT_EQ(TNestPartShapes::CompareByWidthFirst(&w10, &w12), -1);  // within the gap: the hull
}

TEST(NestOrders, SortedFlagAndTrustedPositions) {
  TOrderFixture f(PriorityParam(0));
  f.Rect(10, 10).Priorities(0, 1);
  f.Rect(30, 10).Priorities(0, 0);
  f.Rect(20, 10).Priorities(0, 1);
  f.List.SortByArea(false);  // the switch is on, but not asked for: one piece
  EXPECT_EQ(f.Order(), (std::vector<int>{1, 2, 0}));
  EXPECT_TRUE(f.List.FSorted);
  for (TListShape& s : f.Shapes) s.HullReads = 0;
  EXPECT_EQ(f.List.Biggest(), 0);
  EXPECT_EQ(f.List.Smallest(), 2);
  for (TListShape& s : f.Shapes) EXPECT_EQ(s.HullReads, 0);

  f.List.SortByArea(true);  // class-wise: class 0, then class 1
  EXPECT_EQ(f.Order(), (std::vector<int>{1, 2, 0}));
  EXPECT_FALSE(f.List.FSorted);

  // SortByLength clears the flag before its Biggest test, which therefore scans.
  f.List.FSorted = true;
  for (TListShape& s : f.Shapes) s.HullReads = 0;
  f.List.SortByLength(true);
  EXPECT_FALSE(f.List.FSorted);
  int reads = 0;
  for (TListShape& s : f.Shapes) reads += s.HullReads;
  EXPECT_GT(reads, 0);

  // Lists of fewer than two shapes keep their order and their flag; SortByArea still sets it.
  TOrderFixture one;
  one.Rect(5, 5);
  one.List.SortByArea(true);
  EXPECT_TRUE(one.List.FSorted);
  one.List.SortByLength(true);
  one.List.SortByNestOrder7();
  EXPECT_TRUE(one.List.FSorted);
  TNestPartShapes empty;
  empty.SortByTotalArea();
  EXPECT_FALSE(empty.FSorted);
  empty.SortByArea(false);
  EXPECT_TRUE(empty.FSorted);
  empty.SortByLength(true);
  EXPECT_TRUE(empty.FSorted);
}

TEST(NestOrders, PriorityClasses) {
  TOrderFixture f(PriorityParam(0));
  f.Rect(10, 10).Priorities(0, 2);
  f.Rect(11, 10).Priorities(0, 0);
  f.Rect(12, 10).Priorities(0, 1);
  f.Rect(13, 10).Priorities(0, 0);
  const TNestPartShapesList classes = f.List.ClassifyByPriority(false);
  ASSERT_EQ(classes.size(), static_cast<std::size_t>(MAX_NestPriority() + 1));
  EXPECT_EQ(classes[0]->Count(), 2);
  EXPECT_EQ((*classes[0])[0], &f.Shapes[1]);  // in list order
  EXPECT_EQ(classes[1]->Count(), 1);
  EXPECT_EQ(classes[2]->Count(), 1);
  EXPECT_EQ(f.List.ClassifyByPriority(true).size(), 3u);

  TNestPartShapes merged;
  merged.Add(&f.Shapes[0]);
  MergeToOneList(classes, merged);  // appended, not cleared
  EXPECT_EQ(merged.Count(), 5);
  EXPECT_EQ(merged[1], &f.Shapes[1]);
  EXPECT_EQ(merged[4], &f.Shapes[0]);
  EXPECT_EQ(classes[0]->Count(), 2);

  f.List.SortByTotalArea();
  EXPECT_EQ(f.Order(), (std::vector<int>{3, 1, 2, 0}));  // classes 0, 1, 2; each by its own order
  f.List.SortByNestPriority();
  EXPECT_EQ(f.Order(), (std::vector<int>{3, 1, 2, 0}));

  // A priority outside the classes: the named error, the list as it was.
  f.Shapes[2].Priorities(0, MAX_NestPriority() + 1);
  const TNestPartShapes before = f.List.Copy();
  const std::string expected = Format("ClassifyByPriority: nest priority %d of shape %lld outside 0..%d",
                                      MAX_NestPriority() + 1, static_cast<long long>(f.Shapes[2].GetID()),
                                      MAX_NestPriority());
  f.Shapes[2].Priorities(0, MAX_NestPriority() + 1);
  try {
    f.List.SortByArea(true);
    ADD_FAILURE() << "no error";
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), expected);
  }
  EXPECT_FALSE(f.List.OrderDiffAs(before));
  EXPECT_THROW(f.List.SortByLength(false), ENestError);
  EXPECT_FALSE(f.List.OrderDiffAs(before));

  // With the switch off the same list is one piece, and the priority order does nothing.
  TOrderFixture off;
  off.Rect(10, 10).Priorities(0, 2);
  off.Rect(11, 10).Priorities(0, 25);
  off.List.SortByTotalArea();
  EXPECT_EQ(off.Order(), (std::vector<int>{1, 0}));
  off.List.SortByNestPriority();
  EXPECT_EQ(off.Order(), (std::vector<int>{1, 0}));
}

TEST(NestOrders, SplitOrders) {
  TOrderFixture f;
  TListShape& small = f.Rect(5, 5).Counts(10, 10);         // 250 by amount
  TListShape& arc = f.Rect(20, 10).Feature(4).Arc(true, 60);
  TListShape& big = f.Rect(40, 10).Feature(1).Fill(0.9);  // 400
  TListShape& rect = f.Rect(30, 10);
  TListShape& arc2 = f.Rect(8, 8).Feature(5).Arc(true, 80);

  f.List.SortByFeature(true);  // class 2 first, each part by hull
  EXPECT_EQ(f.Order(), (std::vector<int>{3, 0, 2, 1, 4}));
  f.List.SortByFeature(false);
  EXPECT_EQ(f.Order(), (std::vector<int>{2, 3, 1, 4, 0}));
  f.List.SortByLArcFirst();
  EXPECT_EQ(f.Order(), (std::vector<int>{1, 4, 2, 3, 0}));
  f.List.SortByNestOrder9();  // arcs by arc length, then by hull
  EXPECT_EQ(f.Order(), (std::vector<int>{4, 1, 2, 3, 0}));
  f.List.SortByNestOrder6();  // class 2 by total area, then the others
  EXPECT_EQ(f.Order(), (std::vector<int>{3, 0, 2, 1, 4}));
  f.List.SortByNestOrder7RectFirst();  // class 2 (or fill > 0.85 and rectangle nesting) first
  EXPECT_EQ(f.Order(), (std::vector<int>{3, 0, 2, 1, 4}));

  // Order 07: the big ones (amount × hull above 220) keep their order in front.
  f.List.Clear();
  for (TListShape* s : {&rect, &small, &arc2, &big, &arc}) f.List.Add(s);
  f.List.SortByNestOrder07(220.0);
  EXPECT_EQ(f.Order(), (std::vector<int>{3, 0, 2, 1, 4}));
  EXPECT_FALSE(f.List.FSorted);

  // Length with the biggest first: it changes places with the second when they share a class.
  f.List.SortByLength(false);
  EXPECT_EQ(f.Order(), (std::vector<int>{2, 3, 1, 4, 0}));
  f.List.SortByLength(true);
  EXPECT_EQ(f.Order(), (std::vector<int>{3, 2, 1, 4, 0}));
  big.Priorities(0, 3);
  f.List.SortByLength(true);
  EXPECT_EQ(f.Order(), (std::vector<int>{2, 3, 1, 4, 0}));
}

TEST(NestOrders, OtherComparerOrders) {
  TOrderFixture f;
  f.Rect(10, 10).Counts(1, 1);  // width 10, 100
  f.Rect(30, 5).Counts(2, 2);   // width 5, 150, amount area 300
  f.Rect(20, 8).Counts(1, 9);   // width 8, 160, total area 1440
  f.List.SortByWidth();
  EXPECT_EQ(f.Order(), (std::vector<int>{0, 2, 1}));
  f.List.SortByAmountArea(false);
  EXPECT_EQ(f.Order(), (std::vector<int>{1, 2, 0}));
  f.List.SortByTotalArea();
  EXPECT_EQ(f.Order(), (std::vector<int>{2, 1, 0}));
  f.List.SortByWeightedPerimeter();  // (w + h) × sqrt(hull): 200, 428.7, 354.2
  EXPECT_EQ(f.Order(), (std::vector<int>{1, 2, 0}));
  f.List.SortByArcLength();  // no arc length: the lengths 30, 20, 10
  EXPECT_EQ(f.Order(), (std::vector<int>{1, 2, 0}));
  f.List.FSorted = true;
  f.List.SortByAmountArea(true);  // leaves the flag alone
  EXPECT_TRUE(f.List.FSorted);
  f.List.SortByContactRatio();  // all four sides: the hull decides
  EXPECT_EQ(f.Order(), (std::vector<int>{2, 1, 0}));
  EXPECT_FALSE(f.List.FSorted);
}
