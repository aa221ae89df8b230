// The dispatcher's rules: parameter adjustment and the start line, the time-limit timer, the stop
// procedure, rotation limits, the collision gap and the part-shape worker ranges.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "blocknest/BlockNester.h"
#include "dispatch/DispatchTestUtil.h"
#include "platform/appsys/AppSys.h"
#include "platform/circlepack/CirclePacking.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"
#include "strategy/UtilStrategy.h"

namespace quorvan::test {
namespace {

// Compares the whole start line, so a change to one adjusted parameter shows up along with its
// effect on the others. SetNestParam must come first: SetParam adjusts the parameters it stored,
// and GetParamStr then prints the adjusted values.
TEST(DispatcherRules, StartLineAfterSetParam) {
  struct TCase {
    const char* Name;
    bool CanCoedge, CoedgeAll, CheckSafeGap;
    std::int32_t MaxCommon, Total;
    const char* Line;
  };
  // A total of 3 against a common count of 3 switches ceal on and lifts cemc to the largest 32-bit
  // integer; a total of 4 against 3 changes neither. The length drops from 20.00 to 3.00 only
  // where the host itself asked for all common edges without the safety gap: in the first case
  // ceal is switched on by the count and ceml stays at 20.00.
  const TCase cases[] = {
      {"three copies switch all common edges on", true, false, false, 3, 3,
       "ctnu=0,pact=3,plct=1,opti=1,dire=0,grou=0,rota=90,coed=1,ceal=1,cesm=1,ceml=20.00,cemc=2147483647"},
      {"all common edges without the safety gap", true, true, false, 2, 3,
       "ctnu=0,pact=3,plct=1,opti=1,dire=0,grou=0,rota=90,coed=1,ceal=1,cesm=1,ceml=3.00,cemc=2"},
      {"with the safety gap the length stays", true, true, true, 2, 3,
       "ctnu=0,pact=3,plct=1,opti=1,dire=0,grou=0,rota=90,coed=1,ceal=1,cesm=1,ceml=20.00,cemc=2"},
      {"more parts than the common count", true, false, false, 3, 4,
       "ctnu=0,pact=4,plct=1,opti=1,dire=0,grou=0,rota=90,coed=1,ceal=0,cesm=1,ceml=20.00,cemc=3"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TNsParam p = JobParam();
    p.OptimizeCount = 1;
    p.NestDirection = 0;
    p.AutoGroup = false;
    p.AngleStep = 90;
    p.CoedgeType = 1;
    p.CoedgeMinLength = 20.0;
    p.ContinueNest = true;  // cleared: no presets
    p.CanCoedge = c.CanCoedge;
    p.CoedgeAll = c.CoedgeAll;
    p.CheckSafeGap = c.CheckSafeGap;
    p.MaxCommonCount = c.MaxCommon;
    TAutoNestDispatcher d;
    d.SetNestParam(p);
    d.SetParam(c.Total);
    EXPECT_EQ(d.GetParamStr(c.Total, 1), c.Line);
    EXPECT_EQ(d.NestParam().StrategyName, "TAutoNestDispatcher");
  }
}

TEST(DispatcherRules, ReducedLevelTurnsRecommendationOffAndCutsTheBlockBudgets) {
  TNsParam p = JobParam();
  p.StrategyLevel = 0;
  p.AutoRecommendation = true;
  TAutoNestDispatcher d;
  d.SetNestParam(p);
  d.SetParam(3);
  EXPECT_FALSE(d.NestParam().AutoRecommendation);
  // The block budgets belong to the class, not to one dispatcher, so they outlast a job. The
  // second SetParam has to raise them again, or a level 1 job would inherit the 35 and 18 of a
  // level 0 job.
  EXPECT_EQ(TBlockNester::MaxBlockCount.load(), 35);
  EXPECT_EQ(TBlockNester::SpeedBlockCount.load(), 18);
  p.StrategyLevel = 1;
  d.SetNestParam(p);
  d.SetParam(3);
  EXPECT_EQ(TBlockNester::MaxBlockCount.load(), 150);
  EXPECT_EQ(TBlockNester::SpeedBlockCount.load(), 75);
}

TEST(DispatcherRules, TimeLimitStopsTheJobOnceAtNestTimeMinutes) {
  TFakeClock clock;
  // Declared before the dispatcher, so the dispatcher is destroyed first, while the fake clock is
  // still in place.
  TClockGuard guard(&clock);
  // A stop flag left set by an earlier test would end the wait loop at once, long before the fake
  // clock reaches the limit.
  ClearJobStops();
  TAutoNestDispatcher d;
  TNsParam p = JobParam();
  p.NestTime = 2;
  d.SetNestParam(p);
  d.SetParam(3);
  // Has to be an ASSERT: without a timer nothing would set FStop and the loop below would spin for
  // ever.
  ASSERT_TRUE(d.HasTimer());
  while (!TAutoNestDispatcher::FStop.load()) std::this_thread::yield();
  // The timer sleeps in steps of at most 50 ms on the fake clock.
  EXPECT_GE(clock.NowMs(), 120000);
  // The last sleep step may overshoot the 2 minutes, 120000 ms, but by less than one step.
  EXPECT_LT(clock.NowMs(), 120000 + 50);
  EXPECT_TRUE(TUtilStrategy::FGoBreak.load());
  EXPECT_TRUE(RectNestTerminated.load());
  EXPECT_TRUE(TBlockNester::IsTerminated());
  ClearJobStops();
  // Zero and negative times mean no limit, and the timer of the earlier run must be gone too.
  for (std::int32_t t : {0, -1}) {
    p.NestTime = t;
    d.SetNestParam(p);
    d.SetParam(3);
    EXPECT_FALSE(d.HasTimer());
  }
}

TEST(DispatcherRules, TurvelNestStopIsRegisteredAndDoesNothingWhileStopped) {
  ClearJobStops();
  EXPECT_EQ(TAutoNester::NestAlgTest.load(), 0);
  // No dispatcher exists yet in this test: the stop is reached by its registered name alone and
  // works on process-wide flags.
  ASSERT_TRUE(AppSys().CallProc("TurvelNestStop"));
  EXPECT_TRUE(TAutoNestDispatcher::FStop.load());
  EXPECT_TRUE(TCirclePacking::FClassStop.load());
  EXPECT_TRUE(ColumnGenerationTerminated.load());
  // A second call while the stop flag is set leaves the other flags alone.
  TUtilStrategy::FGoBreak.store(false);
  // The call still returns true, so its result does not tell whether the stop had any effect.
  ASSERT_TRUE(AppSys().CallProc("TurvelNestStop"));
  EXPECT_FALSE(TUtilStrategy::FGoBreak.load());
  ClearJobStops();
  TAutoNestDispatcher d;
  d.CustomStop(nullptr);
  EXPECT_TRUE(TUtilStrategy::FGoBreak.load());
  ClearJobStops();
}

TEST(DispatcherRules, RotationLimits) {
  // The values fit 360 / step - 1 held between 0 and 3: 180 gives 1, 45 gives 7 and is cut to 3,
  // 720 gives -1 and is raised to 0.
  const std::pair<std::int32_t, std::int32_t> cases[] = {{90, 3}, {180, 1}, {360, 0}, {45, 3}, {720, 0}, {1, 3}};
  for (const auto& [step, limit] : cases) EXPECT_EQ(TAutoNestDispatcher::RotationLimit(step), limit) << step;
  EXPECT_THROW(TAutoNestDispatcher::RotationLimit(0), ENestError);
}

TEST(DispatcherRules, CollisionGap) {
  // The used gap is not proportional to the part gap: halving 0.2 to 0.1 only lowers it from 0.06
  // to 0.05. It stays at 0.03 for the smallest gaps, so it can exceed the gap itself, as for 0.02.
  const std::pair<double, double> cases[] = {{0.2, 0.06}, {0.1, 0.05}, {0.02, 0.03}, {0.0, 0.03}};
  for (const auto& [gap, used] : cases) EXPECT_DOUBLE_EQ(TNsParam::CollisionGap(gap), used) << gap;
}

TEST(DispatcherRules, PartWorkerRanges) {
  struct TCase {
    std::int32_t N, Cores;
    std::vector<std::pair<std::int32_t, std::int32_t>> Ranges;  // workers, then the caller's range
  };
  // Ranges are half-open and adjoin, so each part falls in exactly one. Nine parts stay whole, ten
  // are split. The last range takes the remainder: 100 parts on 8 processors give seven ranges of
  // 12, up to 84, and the caller's 16. The caller's range may be empty, as in {12, 12}.
  const TCase cases[] = {
      {9, 8, {{0, 9}}},
      {10, 8, {{0, 5}, {5, 10}}},
      {40, 8, {{0, 8}, {8, 16}, {16, 24}, {24, 32}, {32, 40}}},
      {100, 8, {{0, 12}, {12, 24}, {24, 36}, {36, 48}, {48, 60}, {60, 72}, {72, 84}, {84, 100}}},
      {100, 4, {{0, 25}, {25, 50}, {50, 75}, {75, 100}}},
      {31, 2, {{0, 15}, {15, 31}}},
      {12, 1, {{0, 12}, {12, 12}}},  // one processor: the first range covers all parts
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.N) + " parts on " + std::to_string(c.Cores));
    // The processor count is passed in, so the expected ranges do not depend on the machine
    // running the test.
    const auto ranges = TAutoNestDispatcher::PartWorkerRanges(c.N, c.Cores);
    std::vector<std::pair<std::int32_t, std::int32_t>> got;
    for (const TPartRange& r : ranges) got.emplace_back(r.Start, r.End);
    EXPECT_EQ(got, c.Ranges);
  }
}

}  // namespace
}  // namespace quorvan::test
