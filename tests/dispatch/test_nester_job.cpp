// The nester job: the single-kind tuning of the first iteration, the choice of the best result,
// when it makes the hole-filling thread and how long its set-up waits for the shape analysis.
#include <gtest/gtest.h>

#include <numbers>

#include "dispatch/DispatchTestUtil.h"
#include "jobmodel/groups/PartGroup.h"
#include "multiplate/HoleFillingThread.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan::test {
namespace {

TEST(NesterJob, SingleKindTuning) {
  // An L of fill about 0.68 and a square of fill 1.
  const TVHPolygonList l = [] {
    TVHPolygonList list;
    TVPolyline2D ring;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 3.0}, {3.0, 3.0}, {3.0, 10.0}, {0.0, 10.0},
                               {0.0, 0.0}})
      ring.Add(TPoint2D(x, y));
    list.Add(TVHPolygon(ring));
    return list;
  }();
  struct TCase {
    const char* Name;
    bool L;
    std::int32_t Optimize;
    bool Selection3;
    std::uint8_t RectMode;
    bool Regular = false;  // the shape's cluster holds a regular group
  };
  const TCase cases[] = {
      {"low fill, little effort", true, 2, true, 0},
      {"low fill, little effort, regular group", true, 2, false, 0, true},
      {"low fill, more effort", true, 3, false, 0},
      {"full, effort 4", false, 4, false, 1},
      {"full, effort 5", false, 5, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDispatchJob job;
    if (c.L)
      job.Parts.push_back(std::make_shared<THostPart>(job.Engine, l, 2));
    else
      job.Part(10, 10, 2);
    job.Space(100, 100);
    TNsParam p = JobParam();
    p.OptimizeCount = c.Optimize;
    TAutoNestDispatcher d;
    bool ran = false;
    d.FOnJobDone = [&](TAutoNester& n) {
      TUtilStrategy& s = *n.Strategy();
      s.FUseSelection3First = false;
      s.SetHeuristics(0, 0);
      s.FRectArrayMode = 7;
      if (c.Regular) {
        TNestPartShape* shape = (*s.FParts)[0];
        s.GroupDict()->Groups(shape)->RegularGroups().Add(
            std::make_unique<TNestPartGroup>(shape, shape, 0.0, std::numbers::pi, TPoint2D(0, 0), TPoint2D(20, 10), false));
      }
      n.TuneSingleKind();
      EXPECT_EQ(s.FUseSelection3First, c.Selection3);
      if (c.Selection3) {
        EXPECT_EQ(s.FSelectionHeuristics, 3);
        EXPECT_EQ(s.FRectArrayMode, 7);  // untouched
      } else {
        EXPECT_EQ(s.FRectArrayMode, c.RectMode);
      }
      ran = true;
    };
    job.Run(d, p);
    EXPECT_TRUE(ran);
  }
}

// The regular-angle step over a tail of the part shapes: only for fine angle steps and a long
// optimisation, from the first index on, skipping shapes without amount and locked ones, and
// ending after the shape that finds the stop flag set.
TEST(NesterJob, CalcMABBFindsRegularAnglesOfTheTail) {
  const auto lPart = [](double s) {
    TVHPolygonList list;
    TVPolyline2D ring;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {s, 0.0}, {s, 0.3 * s}, {0.3 * s, 0.3 * s}, {0.3 * s, s},
                               {0.0, s}, {0.0, 0.0}})
      ring.Add(TPoint2D(x, y));
    list.Add(TVHPolygon(ring));
    return list;
  };
  struct TCase {
    const char* Name;
    std::int32_t AngleStep, Optimize;
    bool StopAfterFirst;
    std::vector<bool> Found;  // per shape in the pass's order (largest first)
  };
  // Shape 2 has no amount left, shape 3 is locked; CalcMABB starts at index 1.
  const TCase cases[] = {
      {"fine and long", 45, 7, false, {false, true, false, false, true}},
      {"stop after the first", 45, 7, true, {false, true, false, false, false}},
      {"angle step 90", 90, 7, false, {false, false, false, false, false}},
      {"optimisation 6", 45, 6, false, {false, false, false, false, false}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDispatchJob job;
    for (double size : {50.0, 40.0, 30.0, 20.0, 10.0})
      job.Parts.push_back(std::make_shared<THostPart>(job.Engine, lPart(size), 3));
    job.Space(200, 200);
    TNsParam p = JobParam();
    p.AngleStep = 45;
    p.OptimizeCount = 3;  // the pass itself searches no regular angle
    TAutoNestDispatcher d;
    bool ran = false;
    d.FOnJobDone = [&](TAutoNester&) {
      const TNestPartShapes& shapes = d.PartShapes();
      ASSERT_EQ(shapes.Count(), 5);
      for (TNestPartShape* s : shapes) {
        ASSERT_EQ(s->GetRegularAngle(), 361.0);
        if (s->GetAmount() < 1) s->AddAmountWithMirror(1);
      }
      shapes[2]->AddAmountWithMirror(-shapes[2]->GetAmount());
      shapes[3]->SetIsLock(true);
      TNsParam q = d.NestParam();
      q.AngleStep = c.AngleStep;
      q.OptimizeCount = c.Optimize;
      d.SetNestParam(q);
      if (c.StopAfterFirst) TAutoNestDispatcher::FStop.store(true);
      d.CalcMABB(1);
      TAutoNestDispatcher::FStop.store(false);
      for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(shapes[i]->GetRegularAngle() < 361.0, c.Found[i]) << i;
      ran = true;
    };
    job.Run(d, p);
    EXPECT_TRUE(ran);
  }
}

TEST(NesterJob, EqualRankNeverReplacesTheBest) {
  TDispatchJob job;
  job.Part(10, 10, 2);
  job.Space(100, 100);
  TAutoNestDispatcher d;
  bool ran = false;
  d.FOnJobDone = [&](TAutoNester& n) {
    TResultManager& m = *n.GetNestManager();
    m.FResults.clear();
    n.FCurrentBest = -1;
    n.FSecondBest = -1;
    m.FResults.push_back(std::make_unique<TOneResult>());
    EXPECT_TRUE(n.UpdateCurrentBest());
    EXPECT_EQ(n.FCurrentBest, 0);
    m.FResults.push_back(m.Result(0)->CloneInfo());
    EXPECT_FALSE(n.UpdateCurrentBest());
    EXPECT_EQ(n.FCurrentBest, 0);
    EXPECT_EQ(n.FSecondBest, -1);
    EXPECT_EQ(n.FUpdateTimes, 0);
    m.FResults.clear();
    n.FCurrentBest = -1;
    ran = true;
  };
  job.Run(d, JobParam());
  EXPECT_TRUE(ran);
}

// The job makes the hole-filling thread only at the full strategy level with more than six
// optimisations and common edges off (-1) or on all parts without the safety gap (2); the
// registry names it during the job and nothing after it.
TEST(NesterJob, HoleFillingThreadOnlyWhenWanted) {
  struct TMode {
    std::int32_t Mode;
    bool All, Safe, Can;
    std::int32_t MaxCommon;
  };
  const TMode modes[] = {{-1, false, false, false, 2}, {0, true, true, false, 2}, {1, false, false, true, 2},
                         {2, true, false, false, 2},  {3, false, false, true, 3}};
  for (const std::int32_t level : {0, 1})
    for (const std::int32_t count : {6, 7})
      for (const TMode& m : modes) {
        SCOPED_TRACE(testing::Message() << "level " << level << " count " << count << " mode " << m.Mode);
        TDispatchJob job;
        job.Part(10, 10, 8);  // more parts than a common-edge group holds: the mode stays
        job.Space(100, 100);
        TNsParam p = JobParam();
        p.StrategyLevel = level;
        p.OptimizeCount = count;
        p.CoedgeAll = m.All;
        p.CheckSafeGap = m.Safe;
        p.CanCoedge = m.Can;
        p.MaxCommonCount = m.MaxCommon;
        TAutoNestDispatcher d;
        int seen = -1;
        d.FOnJobDone = [&](TAutoNester&) { seen = THoleFillingThread::GetInstance() != nullptr ? 1 : 0; };
        job.Run(d, p);
        EXPECT_EQ(seen, level == 1 && count == 7 && (m.Mode == -1 || m.Mode == 2) ? 1 : 0);
        EXPECT_EQ(THoleFillingThread::GetInstance(), nullptr);
      }
}

TEST(NesterJob, TheAnalysisWaitLeavesAShortJobThreeQuartersOfItsTimeToPlace) {
  struct TCase {
    const char* Name;
    std::int64_t Due;  // 0: no stop announced
    std::int64_t Want;
  };
  const TCase cases[] = {
      {"no stop announced", 0, TAutoNester::AnalysisWaitMs},
      {"a stop far ahead", 60000 + 10000, TAutoNester::AnalysisWaitMs},
      {"a stop in exactly four waits", 60000 + 4000, TAutoNester::AnalysisWaitMs},
      {"a stop in two seconds", 60000 + 2000, 500},
      {"a stop in one second", 60000 + 1000, 250},
      {"a stop due now", 60000, 0},
      {"a stop overdue", 60000 - 500, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TAutoNester::AnalysisWaitFor(60000, c.Due), c.Want);
  }
}

}  // namespace
}  // namespace quorvan::test
