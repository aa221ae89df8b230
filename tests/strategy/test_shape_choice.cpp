// Choice of part shape (the angle walk, its stop rules, selection 7 and 3) and choice of angle.
#include <gtest/gtest.h>

#include "platform/rtl/NestError.h"
#include "strategy/LocationTestUtil.h"
#include "strategy/results/ResultManager.h"

namespace quorvan::test {
namespace {

// Lists the angles of the recorded tries in call order, so a test can compare a whole walk, wrap
// included, with one vector.
std::vector<double> AnglesOf(const TLocationStrategy& s) {
  std::vector<double> a;
  for (const auto& c : s.Calls) a.push_back(c.Angle);
  return a;
}

// A refusal returns -1 before any try and leaves the state alone. The fields are given non-default
// values first, so that a reset on this path would show.
TEST(ChoosePart, RefusalsAndTheTypeCheck) {
  TLocationFixture f;
  f.S->FTreatMode = 2;
  f.S->FAvoidCount = 5;
  f.S->FUseRegular = 3;
  f.S->FGravAvgHeight = 7.0;
  EXPECT_EQ(f.S->ChoosePart(f.Part.get(), 0, true), -1);
  EXPECT_EQ(f.S->FAvoidCount, 5);
  EXPECT_EQ(f.S->FUseRegular, 3);
  EXPECT_EQ(f.S->FGravAvgHeight, 7.0);
  EXPECT_TRUE(f.S->Calls.empty());
  TTestShape notAPart(&f.Job.Doc, RectList(0, 0, 1, 1));
  EXPECT_THROW(f.S->ChoosePart(&notAPart, 0, true), ENestError);
}

TEST(ChoosePart, GeneralLoopWrapsFromTheStartAndMarksTheLastIndex) {
  struct TCase {
    std::int32_t Limit, Start;
    std::vector<double> Angles;
  };
  // Each index stands for a quarter turn and the limit is the highest index. Limit 3 from start 2
  // walks 2, 3, 0, 1, hence 180, 270, 0, 90. Start 5 lies beyond limit 1 and is not taken modulo:
  // the walk begins at 0 and gives 0, 90.
  for (const TCase& c : {TCase{3, 2, {180, 270, 0, 90}}, TCase{1, 5, {0, 90}}}) {
    TLocationFixture f;
    f.Part->SetRotLimit(c.Limit);
    // Refusing each angle forces the walk through the full round, which the check of the last
    // index needs.
    f.S->Accept = [](double) { return false; };
    EXPECT_EQ(f.S->ChoosePart(f.Part.get(), c.Start, true), -1);
    EXPECT_EQ(AnglesOf(*f.S), c.Angles);
    for (std::size_t k = 0; k < f.S->Calls.size(); ++k)
      EXPECT_EQ(f.S->Calls[k].LastRot, k + 1 == f.S->Calls.size()) << k;
    // The flag is raised for the last try only and is down again once the walk returns; with
    // nothing accepted, the average height stays at the largest double.
    EXPECT_FALSE(f.S->FIsLastRot);
    EXPECT_EQ(f.S->FPartAvgHeight, std::numeric_limits<double>::max());
  }
}

TEST(ChoosePart, TimeRulesReadThePlateStopwatch) {
  struct TCase {
    std::int64_t Ms;
    bool A;
  };
  // The bound is strict: with an OptimizeCount of 5, 5600 ms does not yet trigger the rule and
  // 5601 ms does.
  for (const TCase& c : {TCase{1600, false}, TCase{5600, false}, TCase{5601, true}}) {
    TLocationFixture f;
    f.S->FNestParam.OptimizeCount = 5;
    f.S->FOnePlateTimer.Start();
    f.Clock.Advance(c.Ms);
    EXPECT_EQ(f.S->TimeRuleA(), c.A) << c.Ms;
  }
  // Rule B ends the general loop after the first accepted index.
  for (std::int64_t ms : {1500, 8001}) {
    TLocationFixture f;
    f.Part->SetRotLimit(3);
    f.S->FNestParam.OptimizeCount = 5;
    f.S->Accept = [](double) { return true; };
    // The stopwatch must start before the fixture's clock is advanced, otherwise the advance would
    // not count as elapsed time.
    f.S->FOnePlateTimer.Start();
    f.Clock.Advance(ms);
    EXPECT_GE(f.S->ChoosePart(f.Part.get(), 0, true), 0);
    // Although each angle is accepted, at 1500 ms all four indices of limit 3 are still tried; at
    // 8001 ms the first acceptance ends the loop.
    EXPECT_EQ(f.S->Calls.size(), ms > 8000 ? 1u : 4u) << ms;
  }
}

// The stored start angle is tried ahead of the regular ones. Accepted, it moves on by half a turn
// (30 to 210) and the result is index 0; refused, it becomes -1 and the general walk over 0 and 90
// follows.
TEST(ChoosePart, SelectionSevenAlternatesItsStartAngle) {
  for (bool success : {true, false}) {
    TLocationFixture f;
    f.Part->SetRotLimit(1);
    f.S->FSelectionHeuristics = 7;
    f.S->FSel7StartAngle = 30;
    f.S->Accept = [success](double) { return success; };
    const std::int32_t r = f.S->ChoosePart(f.Part.get(), 0, true);
    if (success) {
      EXPECT_EQ(r, 0);
      EXPECT_TRUE(f.S->FSel7TopRight);
      EXPECT_DOUBLE_EQ(f.S->FSel7StartAngle, 210.0);
      EXPECT_EQ(AnglesOf(*f.S), (std::vector<double>{30}));
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_FALSE(f.S->FSel7TopRight);
      EXPECT_DOUBLE_EQ(f.S->FSel7StartAngle, -1.0);
      EXPECT_EQ(AnglesOf(*f.S), (std::vector<double>{30, 0, 90}));
    }
  }
}

TEST(ChoosePart, SelectionThreeReplaysTheCacheShifted) {
  TLocationFixture f;
  f.Part->SetRotLimit(3);
  f.S->FSelectionHeuristics = 3;
  f.S->FStartSelection3 = true;
  f.S->FAlterTimes = 5;
  f.S->FAnglePartBnd = TRect2D(0, 0, 10, 5);
  TBuckleArrayInfo& cache = *f.S->FSelection3Cache;
  cache.TransList1 = {{0, 0}};
  cache.TransList2 = {{1, 1}, {1, 7}};
  cache.Angle1 = 0;
  cache.Angle2 = 90;
  cache.ArrayDis = TPoint2D(10, 0);
  EXPECT_EQ(f.S->ChoosePart(f.Part.get(), 0, true), 2);  // start 0 turned half a turn
  // The second list is replayed with its angle, 90, moved by two steps of ArrayDis: x goes from 1
  // to 21 and y stays. No location try is made for it.
  EXPECT_EQ(*f.S->FTranses, (TVPoint2DList{{21, 1}, {21, 7}}));
  EXPECT_DOUBLE_EQ(f.S->FDecideAngle, 90.0);
  EXPECT_EQ(f.S->FAlterTimes, 6);
  EXPECT_TRUE(f.S->Calls.empty());
}

// A pair group of the fixture's part on the plate, decided by the current node with n copies.
struct TPairNode {
  // Makes the pair decision the current node under the root, since the choice of angle reads the
  // last decision from there. Tests that need other settings must change them after this
  // constructor, which overwrites several fields of the fixture.
  TPairNode(TLocationFixture& f, std::int32_t n) {
    f.PlaceCornerPart(20, 20);
    f.S->FNestParam.AngleStep = 45;
    f.S->FAutoNestCount = 7;
    f.Part->SetFill(0.5);
    Group = std::make_unique<TLocationGroup>(&f.Job.Doc, f.Part.get(), TVPoint2DList{{0, 0}, {10, 0}}, 1);
    auto parts = std::make_unique<TNestedParts>(true);
    for (std::int32_t k = 0; k < 2 * n; ++k)  // two placed parts per copy of the pair
      parts->Add(std::make_unique<TNestedPart>(f.Plate.get(), f.Part.get(), TPoint2D(), 0.0));
    TResultManager* mgr = f.Add->FResultManager.get();
    auto node = new TResultTree(1.0, mgr->FRoot, 0,
                                std::make_unique<TNestedPart>(f.Plate.get(), Group.get(), TPoint2D(), 0.0),
                                std::move(parts), 0);
    mgr->FRoot->AddChild(node);
    mgr->FCurrNode = node;
    TLocationStrategy& s = *f.S;
    s.PairSame = true;
    s.PairMember = f.Part.get();
    s.PairLeftAngle = 30;
    s.PairOverlap = true;
    s.PairScore = 60;
    s.PairArrayScore = 0.3;
  }
  // The node's decided part points to this group without owning it. A TPairNode declared after its
  // fixture is destroyed first, so each test resets the strategies, and with them the tree, before
  // leaving the scope.
  std::unique_ptr<TLocationGroup> Group;
};

// With 8 copies of the pair on the node, amounts 6 to 10 fit, two either side. A fit makes a
// single try in mode 6 at the pair's left angle and sets the index to 0; other amounts return -1
// and leave the index at 3.
TEST(ChoosePartByAngle, RepeatsThePairAngleForAFittingAmount) {
  for (std::int32_t amount = 5; amount <= 11; ++amount) {
    TLocationFixture f(10, 5, amount);
    TPairNode pair(f, 8);
    std::int32_t index = 3;
    const double a = f.S->ChoosePartByAngle(f.Part.get(), index);
    const bool fits = amount >= 6 && amount <= 10;
    EXPECT_EQ(a, fits ? 30.0 : -1.0) << amount;
    EXPECT_EQ(index, fits ? 0 : 3) << amount;
    EXPECT_EQ(f.S->FUseRegular, 0);
    if (fits) {
      ASSERT_EQ(f.S->Calls.size(), 1u);
      EXPECT_EQ(f.S->Calls[0].Mode, 6);
      EXPECT_DOUBLE_EQ(f.S->Calls[0].Angle, 30.0);
    }
    f.S.reset();  // the tree goes before the group its node decided
    f.Add.reset();
  }
}

TEST(ChoosePartByAngle, EarlyIterationsAndRefusedTries) {
  {
    TLocationFixture f(10, 5, 8);
    TPairNode pair(f, 8);
    // One below the 7 set by TPairNode is enough to stop the repeat before any try, even though
    // amount 8 would fit.
    f.S->FAutoNestCount = 6;
    std::int32_t index = 3;
    EXPECT_EQ(f.S->ChoosePartByAngle(f.Part.get(), index), -1.0);
    EXPECT_TRUE(f.S->Calls.empty());
    f.S.reset();
    f.Add.reset();
  }
  TLocationFixture f(10, 5, 8);
  TPairNode pair(f, 8);
  // Here the try is made but refused, so one call is recorded while the caller's index keeps its
  // value.
  f.S->Accept = [](double) { return false; };
  std::int32_t index = 3;
  EXPECT_EQ(f.S->ChoosePartByAngle(f.Part.get(), index), -1.0);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(f.S->Calls.size(), 1u);
  EXPECT_EQ(f.S->FUseRegular, 0);
  f.S.reset();
  f.Add.reset();
}

}  // namespace
}  // namespace quorvan::test
