// Placement options, the good-node list with its history, shuffles of the part order and the
// branch records.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "jobmodel/parts/PartShapes.h"
#include "platform/log/ErrorLog.h"
#include "strategy/results/NestedOption.h"
#include "strategy/StrategyTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Job stands first because the initialisers of Plate and S read Job.Doc, and members are built in
// the order in which they are declared and destroyed in reverse.
struct TOptionFixture : ::testing::Test {
  TJobFixture Job;
  std::unique_ptr<TNestPlate> Plate = RectPlate(Job.Doc, 100, 100);
  std::unique_ptr<TTestShape> S = RectShape(Job.Doc, 10, 10);

  std::unique_ptr<TNestedOption> Option(double angle, std::uint8_t priority, TPoint2D at = TPoint2D(0, 0)) {
    const TVPoint2DList transes{at};
    return std::make_unique<TNestedOption>(S.get(), Plate.get(), nullptr, &transes, angle, 0, priority, 0);
  }
};

}  // namespace

// Whole turns are added or taken off until the angle lies from 0 up to 360: -90 + 360 = 270, 720 -
// 2 * 360 = 0, and -720.25 + 3 * 360 = 359.75.
TEST_F(TOptionFixture, AnglesAreKeptInOneTurn) {
  const std::pair<double, double> cases[] = {{-90, 270}, {720, 0}, {359.5, 359.5}, {-720.25, 359.75}};
  for (auto [given, stored] : cases) EXPECT_DOUBLE_EQ(Option(given, 0)->FAngle, stored) << given;
  auto o = Option(30, 3);
  EXPECT_EQ(o->FPlateRate, -1.0);
  EXPECT_TRUE(o->SetHighestPriority());
  EXPECT_EQ(o->FPriority, 4);
  // Both options start at priority 3, yet the first is raised to 4 and this one is refused, so the
  // priority alone does not decide. The null translation list must give an empty FTranses.
  auto typed = std::make_unique<TNestedOption>(S.get(), Plate.get(), nullptr, nullptr, 0.0, 3);
  typed->FPriority = 3;  // option type 1
  EXPECT_FALSE(typed->SetHighestPriority());
  EXPECT_EQ(typed->FPriority, 3);
  EXPECT_TRUE(typed->FTranses.empty());
}

// Equality works with tolerances: a shift of 0.0005 and a turn of 5e-7 still count as the same
// placement, while a shift of 0.002 makes a new one. The differing priorities 1 and 2 do not keep
// the first two apart. A repeat still enters the history, so Count() and History() drift apart.
TEST_F(TOptionFixture, EqualOptionGrowsOnlyTheHistory) {
  TGoodNodes good;
  good.Add(Option(90, 1, {5, 5}), true);
  good.Add(Option(90 + 5e-7, 2, {5.0005, 5}), true);  // equal: same plate, shape, angle, first translation
  EXPECT_EQ(good.Count(), 1);
  EXPECT_EQ(good.History().size(), 2u);
  good.Add(Option(90, 1, {5.002, 5}), true);  // another translation
  EXPECT_EQ(good.Count(), 2);
  EXPECT_EQ(good.History().size(), 3u);
  EXPECT_EQ(good.NodeCount(2), 1);
  EXPECT_EQ(good.HistoryCount(0), 3);
}

TEST_F(TOptionFixture, SortedAddPutsTheNewestOfAPriorityFirst) {
  TGoodNodes good;
  std::vector<TNestedOption*> made;
  // The angles 0, 10 and 20 keep the options unequal; otherwise the sorted add would merge them as
  // repeats and the count would stay below 3.
  for (std::uint8_t p : {2, 4, 2}) {
    auto o = Option(10.0 * made.size(), p);
    made.push_back(o.get());
    good.Add(std::move(o), true);
  }
  ASSERT_EQ(good.Count(), 3);
  EXPECT_EQ(good[0], made[1]);
  EXPECT_EQ(good[1], made[2]);
  EXPECT_EQ(good[2], made[0]);
  // The list now holds the priorities 4, 2, 2. The result is the last index whose priority is
  // strictly larger: index 0 for 2, index 2 for 1, and -1 when none is larger or the list is
  // empty.
  EXPECT_EQ(good.LastPriorityLarger(2), 0);
  EXPECT_EQ(good.LastPriorityLarger(1), 2);
  EXPECT_EQ(good.LastPriorityLarger(4), -1);
  EXPECT_EQ(TGoodNodes().LastPriorityLarger(0), -1);
  EXPECT_THROW(good[3], ENestError);
}

// One angle serves all translations of an option, and the returned list owns the parts it made, so
// they die with it.
TEST_F(TOptionFixture, MakeNestedPartsPlacesEveryTranslation) {
  const TVPoint2DList transes{{0, 0}, {20, 0}};
  TNestedOption o(S.get(), Plate.get(), nullptr, &transes, 90, 0);
  std::unique_ptr<TNestedParts> parts = o.MakeNestedParts();
  ASSERT_EQ(parts->Count(), 2);
  EXPECT_TRUE(parts->OwnsObjects());
  EXPECT_EQ((*parts)[1]->Trans(), TPoint2D(20, 0));
  EXPECT_NEAR((*parts)[1]->GetAngle(), 90, 1e-9);
  EXPECT_EQ((*parts)[0]->Plate(), Plate.get());
}

TEST_F(TOptionFixture, ShuffleSwapsAndRestores) {
  std::vector<std::unique_ptr<TTestShape>> owned;
  TNestPartShapes shapes;
  for (int i = 0; i < 5; ++i) {
    owned.push_back(RectShape(Job.Doc, 1 + i, 1));
    shapes.Add(owned.back().get());
  }
  const std::vector<TNestPartShape*> before = shapes.Items();
  struct TCase {
    std::int32_t Shuffle, Swap;
    std::vector<int> After;
  };
  // After[i] is the old index of the shape now at i. With a swap index of -1 the shape at 3 moves
  // to the front and those before it shift back by one; with 4 the shapes at 1 and 4 change
  // places.
  const TCase cases[] = {{3, -1, {3, 0, 1, 2, 4}}, {1, 4, {0, 4, 2, 3, 1}}};
  for (const TCase& c : cases) {
    TShuffleNode s(c.Shuffle, c.Swap, nullptr, 0);
    ASSERT_TRUE(s.Swap(shapes));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(shapes[i], before[c.After[i]]) << i;
    EXPECT_FALSE(s.Swap(shapes));  // applied already
    s.Swapback(shapes);
    EXPECT_EQ(shapes.Items(), before);
    s.Swapback(shapes);  // not applied: nothing happens
    EXPECT_EQ(shapes.Items(), before);
  }
  // Index 7 lies outside the five shapes. The throw must come before the order or FShuffled
  // changes, or a later Swapback would undo a swap that never took place.
  TShuffleNode bad(7, -1, nullptr, 0);
  EXPECT_THROW(bad.Swap(shapes), ENestError);
  EXPECT_FALSE(bad.FShuffled);
  EXPECT_EQ(shapes.Items(), before);
}

TEST_F(TOptionFixture, BranchRecords) {
  TNewBranchInfoList list;
  for (double r : {0.2, 0.5, 0.1}) {
    TNewBranchInfo b;
    b.FUnNestedRatio = r;
    list.push_back(b);
  }
  // The argument counts entries from the end: 1 looks at 0.1 alone, while 0 and a number beyond
  // the size take the whole list. An empty list gives 0.
  EXPECT_DOUBLE_EQ(list.MaxUnNested(0), 0.5);
  EXPECT_DOUBLE_EQ(list.MaxUnNested(1), 0.1);
  EXPECT_DOUBLE_EQ(list.MaxUnNested(9), 0.5);
  EXPECT_DOUBLE_EQ(TNewBranchInfoList().MaxUnNested(3), 0.0);

  // A path root → a → b → c → d, each decision of area 100.
  TResultManager mgr(10);
  mgr.StartNewBranch(mgr.FRoot, false);
  TResultTree* a = Decide(mgr, Plate.get(), S.get(), {{0, 0}}, 1);
  TResultTree* b = Decide(mgr, Plate.get(), S.get(), {{10, 0}}, 1);
  TResultTree* c = Decide(mgr, Plate.get(), S.get(), {{20, 0}}, 1);
  TResultTree* d = Decide(mgr, Plate.get(), S.get(), {{30, 0}}, 1);

  TNewBranchInfo info(c, d);
  // The ratio is the area decided below the branch node over the area of the whole path: d alone
  // is 100 of 400. Going up, the share is 0.5 at b and 0.75 at a, which is the first above 0.7.
  EXPECT_DOUBLE_EQ(info.GetUnNestedRatio(), 0.25);
  EXPECT_EQ(info.SearchForward(0.7), a);   // the running share passes 0.7 at a
  EXPECT_EQ(info.SearchForward(0.99), mgr.FRoot);  // never beyond: the unbranched fallback

  // A branch node off the leaf's path gives a negative ratio, which is not cached.
  TCerrCapture log;
  TNewBranchInfo off(d, b);
  EXPECT_LT(off.GetUnNestedRatio(), 0.0);
  EXPECT_LT(off.FUnNestedRatio, 0.0);
  // The ratio is worked out anew for the new node: with b as the leaf, 100 of 200 lies below a.
  off.SetNode(a);
  EXPECT_DOUBLE_EQ(off.GetUnNestedRatio(), 0.5);
}
