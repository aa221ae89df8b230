// Group lists: sorts, first parts, the copy-count program, the per-shape dictionary, the locked
// free-type list and group candidates.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/PlateTestUtil.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Drives the group lists with small rectangles whose widths, areas and hull values can be worked
// out by hand. Shape makes a rectangle, GroupOf packs rectangles into a group, and the list under
// test takes the group and hands back a raw pointer for later checks. Groups refer to shapes by
// raw pointer, so each test declares the fixture first, then the shapes, then the lists;
// destruction runs the other way and no group outlives its shapes. Chosen copy counts live in each
// group's ProgNum, which the sort, deduct and delete steps then read, so their order within a test
// matters.
constexpr std::int32_t MaxInt = 2147483647;

// A w × h shape with an amount.
std::unique_ptr<TTestShape> Shape(TJobFixture& f, double w, double h, std::int32_t amount = 1) {
  // The rectangle has one corner at the origin, so its box width is w and its area w × h. The
  // amount acts as the shape's total when a list gets no dictionary of available counts.
  auto s = std::make_unique<TTestShape>(&f.Doc, RectList(0, 0, w, h));
  s->FTestAmount = amount;
  return s;
}

// A group of the shapes side by side.
std::unique_ptr<TNestPartGroup> GroupOf(TJobFixture& f, const std::vector<TNestPartShape*>& shapes) {
  auto g = std::make_unique<TNestPartGroup>(&f.Doc, 0.0);
  // x is the running left edge: widths 3 and 1 put the members at x = 0 and x = 3, so boxes touch
  // without overlapping. The same shape may be passed twice and then counts as two members.
  double x = 0.0;
  for (TNestPartShape* s : shapes) {
    g->AddMember(s, TPoint2D(x, 0), 0.0);
    x += s->BoundBox().Width();
  }
  g->GetPolygons();
  return g;
}

}  // namespace

TEST(GroupLists, FirstWidthLarger) {
  TJobFixture f;
  std::vector<std::unique_ptr<TTestShape>> shapes;
  std::vector<std::unique_ptr<TNestPartGroup>> groups;
  TNestPartGroups view;
  EXPECT_EQ(view.FirstWidthLarger(1.0), -1);
  // Added out of order and with 4 twice, so the sort has work to do and the search meets equal
  // widths. The shapes and groups vectors keep ownership; the view holds only addresses.
  for (const double w : {7.0, 2.0, 4.0, 4.0}) {
    shapes.push_back(Shape(f, w, 1));
    groups.push_back(GroupOf(f, {shapes.back().get()}));
    view.Add(groups.back().get());
  }
  EXPECT_THROW(view.Add(GroupOf(f, {shapes[0].get()})), ENestError);  // a view owns nothing
  view.SortByWidth();
  EXPECT_EQ(view[0]->BoundBox().Width(), 2.0);
  EXPECT_EQ(view[3]->BoundBox().Width(), 7.0);
  // On the sorted widths 2, 4, 4, 7 the search is strict: 3 finds the first 4 at index 1, 4 skips
  // both equal entries to reach 7 at index 3, and 7 finds nothing larger, so −1.
  const std::pair<double, std::int32_t> cases[] = {{3, 1}, {4, 3}, {7, -1}, {1, 0}};
  for (const auto& [w, index] : cases) EXPECT_EQ(view.FirstWidthLarger(w), index) << w;
}

TEST(GroupLists, FirstParts) {
  TJobFixture f;
  auto a = Shape(f, 3, 3), b = Shape(f, 3, 3), c = Shape(f, 1, 5);
  // Hull values are set by hand so that a and b tie at 9, with c behind at 5. The tie decides most
  // results below.
  a->SetHull(9);
  b->SetHull(9);
  c->SetHull(5);
  TNestPartGroupList list;
  EXPECT_EQ(list.FirstPartBiggest(), nullptr);
  EXPECT_TRUE(list.FirstPartKBiggest(3).Empty());
  list.Add(GroupOf(f, {a.get(), c.get()}));
  list.Add(GroupOf(f, {b.get()}));
  list.Add(GroupOf(f, {c.get()}));
  // On a tie the first part of the earlier group wins, so a is returned and not b.
  EXPECT_EQ(list.FirstPartBiggest(), a.get());
  // Equal hulls share one rank, so b is passed over and only the ranks 9 and 5 exist. The third
  // slot is filled with the biggest part again, which is why a comes back twice.
  const TNestPartShapes three = list.FirstPartKBiggest(3);
  ASSERT_EQ(three.Count(), 3);
  EXPECT_EQ(three[0], a.get());
  EXPECT_EQ(three[1], c.get());
  EXPECT_EQ(three[2], a.get());
  EXPECT_EQ(list.FirstPartKBiggest(0).Count(), 1);
  // Ranks count from 1. Rank 0 and rank 3, past the two distinct hull values, give null here,
  // unlike FirstPartKBiggest, which pads its result.
  EXPECT_EQ(list.FirstPartKthBiggest(0), nullptr);
  EXPECT_EQ(list.FirstPartKthBiggest(1), a.get());
  EXPECT_EQ(list.FirstPartKthBiggest(2), c.get());
  EXPECT_EQ(list.FirstPartKthBiggest(3), nullptr);
  // Every distinct member shape once: hull × total.
  EXPECT_DOUBLE_EQ(list.TotalHullAreaInGroup(), 9 + 5 + 9);
}

TEST(GroupLists, SortsAndDeletion) {
  TJobFixture f;
  auto s = Shape(f, 2, 2, 4), t = Shape(f, 1, 1, 0);
  TNestPartGroupList list;
  TNestPartGroup* g1 = list.Add(GroupOf(f, {s.get()}));
  TNestPartGroup* g2 = list.Add(GroupOf(f, {s.get(), s.get(), t.get()}));
  TNestPartGroup* g3 = list.Add(GroupOf(f, {s.get(), s.get()}));
  // Sorts by member count, largest first: g2 has three members, g3 two and g1 one.
  list.SortByCount();
  EXPECT_EQ(list[0], g2);
  EXPECT_EQ(list[2], g1);
  // g2 gets no count and so keeps MaxInt, the mark of a group not yet chosen. DeductAmount relies
  // on that mark to pass it over.
  g1->SetProgNum(5);
  g3->SetProgNum(0);
  list.SortByProgNum();  // MaxInt first, then 5, then 0
  EXPECT_EQ(list[0], g2);
  EXPECT_EQ(list[1], g1);
  EXPECT_EQ(list[2], g3);

  TShapeCountDict available;
  available.Add(s.get(), 20);
  available.Add(t.get(), 3);
  list.DeductAmount(available);  // g1: 5 once; g3: 0 twice; g2 not chosen
  // 20 − 5 × 1 − 0 × 2 = 15. Had g2 been counted, t would not still stand at 3.
  EXPECT_EQ(available.Items(s.get()), 15);
  EXPECT_EQ(available.Items(t.get()), 3);
  // Items returns a reference, so the entry is changed in place. With t at 0 only g2 becomes
  // impossible; g1 and g3 need s, which still has 15.
  available.Items(t.get()) = 0;
  list.DeleteByAmountDict(available);  // g2 uses t
  EXPECT_EQ(list.Count(), 2);
  // From here on g2 serves only as an address to search for and must not be dereferenced.
  EXPECT_EQ(list.IndexOf(g2), -1);
  list.DeleteZeroProgNum();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], g1);
  list.InitializeGroupUsed();
  EXPECT_EQ(g1->UsedNum(), 0);
  EXPECT_THROW(list[1], ENestError);
}

TEST(GroupLists, ConstructDictFreesNoGroup) {
  TJobFixture f;
  auto s = Shape(f, 2, 2), t = Shape(f, 1, 1);
  TNestPartGroupList list;
  TNestPartGroup* g1 = list.Add(GroupOf(f, {s.get(), t.get()}));
  list.Add(GroupOf(f, {s.get()}));  // one member: not listed
  TNestPartGroup* g3 = list.Add(GroupOf(f, {t.get(), s.get()}));
  TNestPartGroup* g4 = list.Add(GroupOf(f, {s.get(), s.get()}));
  std::unique_ptr<TGroupListDict> dict = list.ConstructDict();
  // Groups are filed under their first member: g1 and g4 under s, g3 under t. The order of members
  // therefore matters, as g1 and g3 hold the same two shapes.
  ASSERT_EQ(dict->Count(), 2u);
  const TNestPartGroupList* byS = dict->GetValue(s.get());
  ASSERT_NE(byS, nullptr);
  EXPECT_FALSE(byS->OwnsObjects());
  ASSERT_EQ(byS->Count(), 2);
  EXPECT_EQ((*byS)[0], g1);
  EXPECT_EQ((*byS)[1], g4);
  EXPECT_EQ((*dict->GetValue(t.get()))[0], g3);
  dict.reset();
  // The groups are still the list's (a freed group would fail here under the sanitizers).
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(g1->PartCount(), 2);
  EXPECT_EQ(g4->PartCount(), 2);
}

TEST(GroupLists, OwningFlagSwitchedOffKeepsTheGroups) {
  TJobFixture f;
  auto s = Shape(f, 2, 2);
  std::unique_ptr<TNestPartGroup> kept;
  {
    TNestPartGroupList list;
    TNestPartGroup* g = list.Add(GroupOf(f, {s.get(), s.get()}));
    // The flag must be off before kept takes the pointer. With it on, the list's destructor and
    // kept would both free the same group.
    list.SetOwnsObjects(false);
    kept.reset(g);
  }
  EXPECT_EQ(kept->PartCount(), 2);  // survived the list (a freed group would fail under the sanitizers)
}

TEST(GroupLists, ProgrammingIniAmount) {
  TJobFixture f;
  auto s = Shape(f, 5, 1, 5), t = Shape(f, 1, 1, 100);  // areas 5 and 1
  {
    TNestPartGroupList empty;
    EXPECT_FALSE(empty.ProgrammingIniAmount(nullptr));
    TShapeCountDict dict;
    EXPECT_FALSE(empty.ProgrammingIniAmount(&dict));
  }
  TNestPartGroupList list;
  TNestPartGroup* a = list.Add(GroupOf(f, {s.get(), s.get()}));  // area 10
  {
    TNestPartGroupList one;
    TNestPartGroup* g = one.Add(GroupOf(f, {s.get(), s.get()}));
    // A single group without a dictionary is left alone: the call reports no change and the count
    // stays at MaxInt, although s has a total of 5.
    EXPECT_FALSE(one.ProgrammingIniAmount(nullptr));
    EXPECT_EQ(g->ProgNum(), MaxInt);
    TShapeCountDict dict;
    dict.Add(s.get(), 7);
    EXPECT_TRUE(one.ProgrammingIniAmount(&dict));
    // Two copies of s per group and 7 available give 7 / 2, rounded down to 3.
    EXPECT_EQ(g->ProgNum(), 3);
    EXPECT_FALSE(one.ProgrammingIniAmount(&dict));  // unchanged
  }
  TNestPartGroup* b = list.Add(GroupOf(f, {s.get(), t.get()}));  // area 6
  EXPECT_DOUBLE_EQ(a->GetArea(), 10.0);
  EXPECT_DOUBLE_EQ(b->GetArea(), 6.0);

  TShapeCountDict available;
  available.Add(s.get(), 5);
  available.Add(t.get(), 100);
  // The limits are 2a + b ≤ 5 for s and b ≤ 100 for t. Five copies of b cover 5 × 6 = 30, while
  // two of a and one of b cover 26, so the larger group loses. The return value tells whether a
  // count changed.
  EXPECT_TRUE(list.ProgrammingIniAmount(&available));
  EXPECT_EQ(a->ProgNum(), 0);
  EXPECT_EQ(b->ProgNum(), 5);
  EXPECT_FALSE(list.ProgrammingIniAmount(&available));  // same counts again

  // Without a dictionary the totals bound the rows (s 5, t 100): the same choice.
  a->SetProgNum(1);
  // a was moved off its best count just before, so that this call has a change to report.
  EXPECT_TRUE(list.ProgrammingIniAmount(nullptr));
  EXPECT_EQ(a->ProgNum(), 0);
  EXPECT_EQ(b->ProgNum(), 5);

  // A shape at 0 (or missing) gives every group using it 0 copies.
  TShapeCountDict none;
  none.Add(s.get(), 0);
  none.Add(t.get(), 100);
  EXPECT_TRUE(list.ProgrammingIniAmount(&none));
  EXPECT_EQ(a->ProgNum(), 0);
  EXPECT_EQ(b->ProgNum(), 0);
  list.DeleteZeroProgNum();
  EXPECT_EQ(list.Count(), 0);
}

TEST(GroupLists, FreeTypeListFromThreads) {
  TJobFixture f;
  auto s = Shape(f, 2, 2);
  TFreeTypeGroupList list;
  // A null group is ignored; the final count of 4 × 25 = 100 has no room for it.
  list.AddGroup(nullptr);
  constexpr int kThreads = 4, kEach = 25;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      // An exception leaving a thread function would end the whole program, so it is turned into a
      // counted failure.
      try {
        for (int i = 0; i < kEach; ++i) {
          auto g = std::make_unique<TFreeTypeGroup>(&f.Doc, 0.0);
          g->AddMember(s.get(), TPoint2D(), 0.0);
          list.AddGroup(std::move(g));
          // No thread removes groups, so after its own insertion a thread must see at least one.
          if (list.GroupCount() < 1) ++failures;
        }
      } catch (...) {
        ++failures;
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(list.GroupCount(), kThreads * kEach);
  list[0]->FGroupType = 3;
  std::unique_ptr<TFreeTypeGroup> copy = list[0]->Clone();
  // Clone copies the members but not the group type, which starts again at 0.
  EXPECT_EQ(copy->FGroupType, 0);
  EXPECT_EQ(copy->PartCount(), 1);
}

TEST(GroupCandidates, ScoresAndComparisons) {
  TJobFixture f;
  auto s = Shape(f, 4, 2);
  s->SetHull(8);
  TGroupCandidate c(s.get(), s.get(), 0, 180, TPoint2D(), TPoint2D(4, 0), 8, 20, false);
  // The height is not passed in; it follows from area / width = 20 / 8.
  EXPECT_DOUBLE_EQ(c.FHeight, 2.5);
  // r1 = 8 / 8, r2 = 16 / 20.
  EXPECT_DOUBLE_EQ(c.FScore, 50.0 * 0.8);
  EXPECT_DOUBLE_EQ(c.FillRatio(), 0.8);
  EXPECT_FALSE(c.VeryGood());
  // Width 2.5 and area 20 give height 8, which is c's box turned a quarter. The difference is then
  // the tiny constant 1e-13 and not 0.
  TGroupCandidate same(s.get(), s.get(), 0, 0, TPoint2D(), TPoint2D(0, 2), 2.5, 20, true);
  EXPECT_EQ(c.DiffWith(same), 1e-13);
  TGroupCandidate wide(s.get(), s.get(), 0, 0, TPoint2D(), TPoint2D(8, 0), 16, 32, false);
  EXPECT_NEAR(c.DiffWith(wide), 1.0 + 0.2 + 0.2, 1e-12);  // (16-8)/8, (2.5-2)/2.5
  EXPECT_TRUE(c.BetterThan(wide));   // wide is at least as wide and as tall
  EXPECT_FALSE(wide.BetterThan(c));  // score 25 against 40, and c is narrower
  // A width of 0 and an area of 0 are each refused; the height is derived by dividing by the
  // width.
  EXPECT_THROW(TGroupCandidate(s.get(), s.get(), 0, 0, TPoint2D(), TPoint2D(), 0.0, 20, false), ENestError);
  EXPECT_THROW(TGroupCandidate(s.get(), s.get(), 0, 0, TPoint2D(), TPoint2D(), 4.0, 0.0, false), ENestError);

  TGroupCandidates list;
  list.Add(std::make_unique<TGroupCandidate>(s.get(), s.get(), 0, 0, TPoint2D(), TPoint2D(), 8, 40, false));
  list.Add(std::make_unique<TGroupCandidate>(s.get(), s.get(), 0, 0, TPoint2D(), TPoint2D(), 8, 16, false));
  list.SortByArea();
  EXPECT_EQ(list[0]->FArea, 16.0);
  list.SortByScore();
  EXPECT_EQ(list[0]->FArea, 16.0);  // the smaller box scores higher
}
