// The iteration budget of the nester job: the budget tables at their row edges, and the further
// cycles and their schedule on a finished job.
#include <gtest/gtest.h>

#include <algorithm>

#include "dispatch/IterationBudget.h"
#include "dispatch/ScheduleTestUtil.h"
#include "jobmodel/NestDocument.h"
#include "platform/rtl/Clock.h"
#include "strategy/results/NestedOption.h"

namespace quorvan::test {
namespace {

TEST(IterationBudget, TimeTableAtItsRowEdges) {
  struct TCase {
    double t;
    std::int32_t n, expected;
  };
  const TCase cases[] = {
      {4, 0, 58},    {4, 70, 58},   {5, 0, 55},     {11.9, 0, 44}, {12, 0, 42},  {12, 50, 50}, {13, 0, 40},
      {119.9, 0, 20}, {120, 0, 20},  {179, 0, 17},   {180, 0, 17},  {249, 0, 14}, {249, 15, 15}, {250, 7, 7}};
  for (const TCase& c : cases) EXPECT_EQ(TimeTableBudget(c.t, c.n), c.expected) << c.t << " " << c.n;
}

TEST(IterationBudget, WideTimeRule) {
  // Few parts per kind: nearest(7000 / t), capped at 40.
  EXPECT_EQ(WideTimeBudget(250, 0, 10, 5), 28);
  EXPECT_EQ(WideTimeBudget(250, 35, 10, 5), 35);
  // Many parts per kind, few kinds, t < 2000: Ceil (4.21 gives 5, nearest would give 4).
  EXPECT_EQ(WideTimeBudget(1900, 0, 100, 5), 5);
  // t >= 2000: n grows by nearest(6600 / t).
  EXPECT_EQ(WideTimeBudget(3000, 3, 100, 5), 5);
  // The cap.
  EXPECT_EQ(WideTimeBudget(250, 0, 1000, 25), 40);
}

TEST(IterationBudget, ExtraCyclesAndContinuedJobs) {
  EXPECT_EQ(ExtraKindCycles(4, 10, 0), 0);
  EXPECT_EQ(ExtraKindCycles(5, 10, 0), 22);  // Ceil(9.5 × √5)
  EXPECT_EQ(ExtraKindCycles(5, 10, 2), 11);  // an earlier pass: Min(25, e div 2)
  EXPECT_EQ(ExtraKindCycles(5, 1, 0), 35);
  EXPECT_EQ(ExtraKindCycles(11, 3000, 0), 0);
  EXPECT_EQ(ExtraKindCycles(11, 2000, 0), 4);  // Ceil(√11 × 1.15)
  const std::pair<double, std::int32_t> cont[] = {{0, 16}, {9.9, 16}, {10, 15}, {249, 6}, {1099, 1}, {1100, 0}, {5000, 0}};
  for (const auto& [t, n] : cont) EXPECT_EQ(ContinueBudget(t), n) << t;
}

TNsParam& Param(TAutoNester& n, std::int32_t Optimize) {
  n.FNestParam.OptimizeCount = Optimize;
  n.FNestParam.ContinueNest = false;
  n.FNestParam.StrategyLevel = 0;
  n.FNestParam.NestTime = 0;
  return n.FNestParam;
}

TEST(IterationBudget, ShortCyclesGiveTheLongSchedule) {
  WithKinds(3, true, [](TAutoNester& n, TResultManager&, TUtilStrategy& s) {
    Param(n, 8);
    n.FIterTime = 32;  // t = 4
    THeuristicsList list;
    EXPECT_EQ(n.IncreaseIterations(s, list), 44);
    // The rectangle workers move 6 cycles later.
    EXPECT_EQ(n.FRectSchedule.ThreadA, 16);
    EXPECT_EQ(n.FRectSchedule.ThreadQ, 41);
    ASSERT_EQ(list.size(), 44u);
    // No best layout: the half-way positions get filler entries.
    for (std::size_t i : {22u, 23u}) {
      EXPECT_NE(list[i].Placement, 14) << i;
      EXPECT_NE(list[i].Placement, 15) << i;
      EXPECT_EQ(list[i].PlateId, -1) << i;
    }
    EXPECT_EQ(list[0].Selection, 6);
    EXPECT_EQ(list[1].NestOrder, THeuristicsList::NoOrder);
    EXPECT_EQ(list.back().Placement, 1);
  });
}

TEST(IterationBudget, UtilisationGivesTheBaseBudget) {
  struct TCase {
    std::int32_t Kinds, Optimize, Updates;
    std::vector<double> Rates;
    std::int32_t Expected;
  };
  const TCase cases[] = {
      // 0.45 / 0.9 rounds to 0; two updates: step 2.3 makes 1, step 2.4 adds nothing.
      {3, 8, 2, {0.9}, 1},
      // Two plate positions at 2a or more: neither counts a cycle (a / u rounds to 0 and u is
      // not below b), so the sum stays 0 and step 2.3 makes 1.
      {3, 8, 2, {0.9, 0.95}, 1},
      // With two kinds step 2.4 adds 2 to the 1 of step 2.3.
      {2, 8, 2, {0.9}, 3},
      // A rate of 0 counts as a low plate (one cycle), then step 2.4 adds one for U(0) < 0.8.
      {3, 8, 5, {0.0}, 2},
      // OptimizeCount 5: n 4 and n 5 both become 3.
      {3, 5, 5, {0.1}, 3},
      {3, 5, 5, {0.1, 0.38}, 3},
  };
  for (const TCase& c : cases) {
    WithKinds(c.Kinds, true, [&](TAutoNester& n, TResultManager&, TUtilStrategy& s) {
      Param(n, c.Optimize);
      n.FIterTime = 0;
      n.FUpdateTimes = c.Updates;
      for (std::size_t i = 0; i < c.Rates.size(); ++i) s.FUtilizationRate->Add(static_cast<std::int32_t>(i), c.Rates[i]);
      THeuristicsList list;
      EXPECT_EQ(n.IncreaseIterations(s, list), c.Expected) << c.Kinds << " " << c.Rates.size();
      EXPECT_EQ(static_cast<std::int32_t>(list.size()), c.Expected);
    });
  }
}

TEST(IterationBudget, ContinuedLongCyclesGiveNothing) {
  WithKinds(3, true, [](TAutoNester& n, TResultManager&, TUtilStrategy& s) {
    Param(n, 8).ContinueNest = true;
    n.FIterTime = 8 * 1100;
    THeuristicsList list;
    EXPECT_EQ(n.IncreaseIterations(s, list), 0);
    EXPECT_TRUE(list.empty());
    n.FIterTime = 8 * 1099;
    EXPECT_EQ(n.IncreaseIterations(s, list), 1);
    EXPECT_EQ(list.size(), 1u);
  });
}

TEST(IterationBudget, EntriesAlreadyThereAreKept) {
  WithKinds(3, true, [](TAutoNester& n, TResultManager&, TUtilStrategy& s) {
    Param(n, 8);
    n.FIterTime = 0;
    s.FUtilizationRate->Add(0, 0.9);
    THeuristicsList list(5, TMetaHeuristics::Create());
    list[0].NestOrder = 3;
    EXPECT_EQ(n.IncreaseIterations(s, list), 3);
    // No filler once the list reaches the budget; the list stays longer than it.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].NestOrder, 3);
  });
}

TEST(IterationBudget, OneShuffleNodeWithAFarSwap) {
  for (const double u0 : {0.7, 0.9}) {
    WithKinds(3, true, [&](TAutoNester& n, TResultManager& m, TUtilStrategy& s) {
      Param(n, 8);
      n.FIterTime = 0;
      s.FUtilizationRate->Add(0, u0);
      m.FShuffleNodes.push_back(std::make_unique<TShuffleNode>(1, -4, nullptr, 0));
      THeuristicsList list;
      const std::int32_t got = n.IncreaseIterations(s, list);
      const auto shuffles = std::count_if(list.begin(), list.end(), [](const TMetaHeuristics& h) { return h.NestOrder == 1; });
      if (u0 == 0.7) {
        // m = 1: 3 + 1 cycles, S = |SwapId| = 4.
        EXPECT_EQ(got, 4);
        EXPECT_EQ(shuffles, 4);
      } else {
        // m = 0: S = 1.
        EXPECT_EQ(got, 3);
        EXPECT_EQ(shuffles, 1);
      }
    });
  }
}

TEST(IterationBudget, LateCallsExitEarly) {
  TFakeClock clock;
  TClockGuard guard(&clock);
  WithKinds(3, true, [&](TAutoNester& n, TResultManager&, TUtilStrategy& s) {
    Param(n, 8);
    n.FIterTime = 32;
    n.FNestDoc->FinishRecommend();
    clock.Advance(251000);
    THeuristicsList list;
    EXPECT_EQ(n.IncreaseIterations(s, list), 0);
    EXPECT_TRUE(list.empty());
    // With a minute limit the 250 s rule does not apply (the 300 s rule not yet).
    n.FNestParam.NestTime = 1;
    EXPECT_EQ(n.IncreaseIterations(s, list), 44);
    list.clear();
    clock.Advance(50000);
    EXPECT_EQ(n.IncreaseIterations(s, list), 0);
  });
}

}  // namespace
}  // namespace quorvan::test

namespace quorvan::test {
namespace {

TEST(IterationBudget, FullLevelOnARealBestLayout) {
  WithKinds(5, false, [](TAutoNester& n, TResultManager& m, TUtilStrategy& s) {
    ASSERT_GE(n.FCurrentBest, 0);
    Param(n, 9).StrategyLevel = 1;
    n.FIterTime = 8 * 20;
    s.FUtilizationRate->Add(0, 0.7);
    THeuristicsList list;
    const std::int32_t got = n.IncreaseIterations(s, list);
    EXPECT_GT(got, 0);
    EXPECT_GE(static_cast<std::int32_t>(list.size()), got);
    // Restart nodes lie on the tree: the root or a node with a parent.
    for (const TMetaHeuristics& h : list) {
      EXPECT_TRUE(h.Node == nullptr || h.Node == m.FRoot || h.Node->ParentTree() != nullptr);
    }
  });
}

}  // namespace
}  // namespace quorvan::test
