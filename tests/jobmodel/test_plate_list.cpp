// The plate list and the suite lists.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/PlateTestUtil.h"
#include "jobmodel/plates/PlateUtils.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Builds n rectangular plates 50 high, with widths 100, 101 and so on, so that the tests can
// follow single plates through list operations. Owned keeps the plates alive while List holds raw
// pointers to them. P(i) reads Owned, which is not reordered, so it names the plate first added at
// position i wherever List has moved it since.
struct TPlateSet {
  explicit TPlateSet(TNestDocument& doc, int n) {
    for (int i = 0; i < n; ++i) {
      // Growth of the vector moves the unique_ptrs, not the plates they own, so the pointers
      // already given to List stay valid.
      Owned.push_back(RectPlate(doc, 100 + i, 50));
      List.Add(Owned.back().get());
    }
  }
  std::vector<TNestPlate*> Order() const { return List.Items(); }
  TNestPlate* P(int i) const { return Owned[static_cast<std::size_t>(i)].get(); }

  // Must stay declared before List: members are destroyed in reverse order, so the list goes while
  // the plates it points to still exist.
  std::vector<std::unique_ptr<TNestPlate>> Owned;
  TNestPlates List;
};

}  // namespace

TEST(NestPlates, MoveToFront) {
  TJobFixture f;
  TPlateSet s(f.Doc, 7);  // [P0, P1, X, F1, F2, F3, P5]
  // The count names the followers that travel with the plate: index 2 with 3 followers takes
  // indices 2 to 5, since 2 + 3 is below 7. P0, P1 and P6 keep their relative order behind them.
  s.List.MoveToFront(s.P(2), 3);
  EXPECT_EQ(s.Order(), (std::vector<TNestPlate*>{s.P(2), s.P(3), s.P(4), s.P(5), s.P(0), s.P(1), s.P(6)}));

  TPlateSet t(f.Doc, 7);
  t.List.MoveToFront(t.P(2), 5);  // 2 + 5 is not below 7: X moves alone
  EXPECT_EQ(t.Order(), (std::vector<TNestPlate*>{t.P(2), t.P(0), t.P(1), t.P(3), t.P(4), t.P(5), t.P(6)}));
  EXPECT_EQ(t.List.MoveToFront(t.P(2)), 0);
  auto stranger = RectPlate(f.Doc, 10, 10);
  EXPECT_EQ(t.List.MoveToFront(stranger.get()), -1);
  t.List.MoveToFront(t.P(2), 2);  // already first: moves alone
  EXPECT_EQ(t.List[1], t.P(0));
}

TEST(NestPlates, MoveToFrontFromManyThreads) {
  TJobFixture f;
  TPlateSet s(f.Doc, 8);
  std::vector<std::thread> threads;
  // The lambda takes t by value because the loop changes it while earlier threads run; s is shared
  // by reference and outlives them, as all are joined below.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&s, t] {
      // The threads start at plates 0, 3, 6 and 1 and step through the set, so moves of different
      // plates and their two followers interleave on the one list.
      for (int i = 0; i < 200; ++i) s.List.MoveToFront(s.P((t * 3 + i) % 8), 2);
    });
  for (auto& th : threads) th.join();
  std::vector<TNestPlate*> order = s.Order();
  // The final order depends on thread timing, so both sides are sorted by pointer and only the
  // membership is compared.
  std::sort(order.begin(), order.end());
  std::vector<TNestPlate*> all;
  for (int i = 0; i < 8; ++i) all.push_back(s.P(i));
  std::sort(all.begin(), all.end());
  EXPECT_EQ(order, all);  // a permutation: no plate lost or doubled
}

TEST(NestPlates, SortByRecommendOrderInThreeBands) {
  TJobFixture f;
  auto polygon = std::make_unique<TNestPlate>(&f.Doc, TVHPolygon(TVPolyline2D({{0, 0}, {100, 0}, {50, 80}, {0, 0}})), 0.0);
  auto big = RectPlate(f.Doc, 300, 300), small = RectPlate(f.Doc, 100, 100), mid = RectPlate(f.Doc, 200, 200);
  auto second = RectPlate(f.Doc, 50, 50), first = RectPlate(f.Doc, 60, 60);
  second->SetRecommendOrder(2);
  first->SetRecommendOrder(1);
  TNestPlates list;
  for (TNestPlate* p : {big.get(), second.get(), small.get(), polygon.get(), first.get(), mid.get()}) list.Add(p);
  // The plates were added in mixed order. Sorting puts the non-rectangular plate first, then the
  // recommended ones by rising order number (1, 2), then the other rectangles by rising area.
  list.SortByRecommendOrder();
  EXPECT_EQ(list.Items(),
            (std::vector<TNestPlate*>{polygon.get(), first.get(), second.get(), small.get(), mid.get(), big.get()}));
  EXPECT_EQ(list.RecommendPlateCount(), 2);
  // Only the triangle counts as a remnant plate: 100 × 80 / 2 = 4000. The rectangles add nothing.
  EXPECT_NEAR(list.RemnantPlatesArea(), 4000.0, 1e-9);
  EXPECT_EQ(list.FirstNested(), -1);
  EXPECT_EQ(list.GetPlate(mid->GetId()), mid.get());
  EXPECT_EQ(list.GetPlate(-5), nullptr);
}

TEST(NestPlates, SizeSetsAndQueries) {
  TJobFixture f;
  TNestedParts owner;
  auto a = RectPlate(f.Doc, 3000, 1500), b = RectPlate(f.Doc, 3000, 1500), c = RectPlate(f.Doc, 2000, 1000);
  // A quarter turn in radians: the sides are exchanged, but the size code does not depend on
  // orientation, so this plate counts as the same size as a.
  auto turned = std::make_unique<TNestPlate>(&f.Doc, TRect2D(0, 0, 3000, 1500), 0.0, false, 1.5707963267948966);
  auto p1 = std::make_unique<TNestPlate>(&f.Doc, TVHPolygon(TVPolyline2D({{0, 0}, {100, 0}, {50, 80}, {0, 0}})), 0.0);
  auto p2 = std::make_unique<TNestPlate>(&f.Doc, TVHPolygon(TVPolyline2D({{0, 0}, {90, 0}, {50, 80}, {0, 0}})), 0.0);
  b->SetRatio(3);
  TNestPlates list;
  for (TNestPlate* p : {a.get(), p1.get(), b.get(), c.get(), turned.get(), p2.get()}) list.Add(p);
  // The first plate of each size stays. The triangles p1 and p2 differ in shape, yet p1 stands for
  // both; passing true leaves non-rectangular plates out.
  EXPECT_EQ(list.SizeUniquePlates(false).Items(), (std::vector<TNestPlate*>{a.get(), p1.get(), c.get()}));
  EXPECT_EQ(list.SizeUniquePlates(true).Items(), (std::vector<TNestPlate*>{a.get(), c.get()}));
  EXPECT_TRUE(list.HasMultiRatioPlate());

  const TNestSpaceList spaces = list.GetRectPlateSet();
  ASSERT_EQ(spaces.Count(), 2);
  EXPECT_EQ(spaces[0].Ratio, 1 + 3 + 1);  // a, b and the turned copy share one size code
  EXPECT_EQ(spaces[0].Rect.xmin, 0.0);
  EXPECT_NEAR(spaces[0].Rect.Width(), 3000.0, 1e-9);
  EXPECT_EQ(spaces[1].Ratio, 1);

  // Which plate can hold a part, and whether the first rectangular plate holds only one shape.
  auto part = RectPart(f.Doc, 2500, 1200);
  auto other = RectPart(f.Doc, 10, 10);
  EXPECT_EQ(list.FirstCanHold(part.get()), 0);
  EXPECT_TRUE(list.FirstCanNestIsRect(part.get()));
  EXPECT_FALSE(list.FirstRectAllNested(part.get(), 0));  // empty
  TNestedPart* placed = owner.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(0, 0), 0.0));
  a->AddNestedPart(placed, false);
  EXPECT_EQ(list.FirstNested(), 0);
  EXPECT_TRUE(list.FirstRectAllNested(part.get(), 0));
  // Index 2 is b, the same size as a but still empty, so it does not count as filled with the
  // part.
  EXPECT_FALSE(list.FirstRectAllNested(part.get(), 2));
  EXPECT_TRUE(list.PlateNestOnlyOne(0));
  EXPECT_TRUE(list.PlateNestOnlyOne(99));  // out of range reads plate 0
  TNestedPart* small = owner.Add(std::make_unique<TNestedPart>(nullptr, other.get(), TPoint2D(2600, 0), 0.0));
  a->AddNestedPart(small, false);
  EXPECT_FALSE(list.FirstRectAllNested(part.get(), 0));
  EXPECT_FALSE(list.PlateNestOnlyOne(0));
  // The shapes are declared after plate a and so are destroyed before it; emptying the plate here
  // drops its entries while their shapes still exist.
  a->RemoveAll(false, false);
}

TEST(SuiteLists, SuiteIndexAndTotals) {
  TNestPlateSuiteList plates{TNestPlateSuite(nullptr, 2), TNestPlateSuite(nullptr, 3)};
  EXPECT_EQ(plates.TotalSuite(), 5);
  // The index runs through the copies as if laid end to end: 0 and 1 fall in the suite of 2, 2 to
  // 4 in the suite of 3, and 5 is past the total and gives -1.
  const int expected[] = {0, 0, 1, 1, 1, -1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(plates.GetSuiteIndex(k), expected[k]) << k;
  EXPECT_FALSE(plates[0].IsUdf);
  plates[0].IncSuite(2);
  EXPECT_EQ(plates.TotalSuite(), 7);
}

TEST(SuiteLists, PartSuites) {
  TJobFixture f;
  TTestShape big(&f.Doc, RectList(0, 0, 10, 10)), small(&f.Doc, RectList(0, 0, 5, 5)), twin(&f.Doc, RectList(0, 0, 5, 6));
  big.SetHull(100);
  small.SetHull(25);
  twin.SetHull(25.0004);  // equal hull within 0.001: the box decides
  big.SetFields(0, -1, 0, false, 0, 2);
  TNestPartSuiteList list{TNestPartSuite(&small, 4), TNestPartSuite(&big, 1), TNestPartSuite(&twin, 0)};
  EXPECT_TRUE(TNestPartSuiteList().AvgSuite() == 0.0);
  // The average is weighted by hull area: 200 / 150.0004, about 1.333. The twin has amount 0 but
  // its hull still counts in the divisor. The empty list above yields 0 instead of dividing by
  // zero.
  EXPECT_NEAR(list.AvgSuite(), (25 * 4 + 100 * 1) / 150.0004, 1e-9);
  EXPECT_EQ(list.MaxSuite(), 4);
  EXPECT_EQ(list.GetNonZeroParts().size(), 2u);
  EXPECT_EQ(list.GetNestPriorityParts(2).size(), 1u);
  EXPECT_EQ(TNestPartSuiteList::CompareByHullArea(list[0], list[2]), 1);  // twin's box is larger
  list.SortByHullArea();
  EXPECT_EQ(list[0].Part, &big);
  EXPECT_EQ(list[1].Part, &twin);
  // Totals 100 and 100: within 10 %, so the hull area decides.
  const TNestPartSuite a(&small, 4), b(&big, 1);
  EXPECT_EQ(TNestPartSuiteList::CompareByTotalHullArea(a, b), 1);
  const TNestPartSuite c(&small, 5);  // 125 against 100
  // A result of -1 puts the first argument ahead: the totals now differ by more than 10 %, so the
  // larger total wins although its single hull is smaller.
  EXPECT_EQ(TNestPartSuiteList::CompareByTotalHullArea(c, b), -1);
  list.DeleteZero();
  EXPECT_EQ(list.size(), 2u);
  // The first deletion took the twin, so index 0 is big with amount 1; adding -1 brings it to 0
  // and the next DeleteZero removes it.
  list[0].FixSuite(-1);
  list.DeleteZero();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Part, &small);
}
