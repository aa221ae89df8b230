// The branch cycles of the nester job: entry, loop head, node choice, heuristics, opening and
// bookkeeping, run over a recording iteration on the replaceable clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dispatch/DispatchTestUtil.h"
#include "jobmodel/AnalysisTestUtil.h"
#include "jobmodel/results/BestResult.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroupList.h"
#include "multiplate/HoleFillingThread.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan::test {
namespace {

TEST(BranchCycles, RectCodeModeMap) {
  const std::pair<std::int32_t, std::uint8_t> cases[] = {
      {-1, 0}, {0, 20}, {4, 24}, {8, 28}, {9, 32}, {10, 33}, {11, 36}, {12, 39}, {13, 0}, {16, 0},
      {17, 57}, {18, 58}, {19, 0}, {27, 67}, {28, 68}, {29, 0}, {33, 0}, {34, 34}, {35, 35}, {36, 0}};
  for (const auto& [code, mode] : cases) EXPECT_EQ(TAutoNester::RectCodeMode(code), mode) << code;
}

// What one cycle's iteration saw.
struct TCycleRecord {
  std::int32_t Cycle;
  bool FromRoot;
  std::int32_t Budget;
  std::uint8_t Order, Selection, Placement, RectMode;
  std::int64_t JobMs;
};

// A nester whose iterations are recorded (and run for real only when asked), on a fake clock.
class TRecordingNester : public TAutoNester {
 public:
  using TAutoNester::TAutoNester;

  TAutoNestResultStatus RunIteration(std::int32_t StartIdx) override {
    TResultManager& m = *GetNestManager();
    TUtilStrategy& s = *Strategy();
    Records->push_back({m.FOptCounter, m.FCurrNode == m.FRoot, m.FTimeLimit, s.FNestOrderHeuristics,
                       s.FSelectionHeuristics, s.FPlacementHeuristics, s.FRectArrayMode, FNestDoc->MilliSeconds()});
    if (OnCycle) OnCycle(*this);
    if (FakeClock != nullptr) FakeClock->Advance(StepMs);
    if (RealIterations) return TAutoNester::RunIteration(StartIdx);
    return {};
  }
  std::int32_t IncreaseIterations(TUtilStrategy& /*S*/, THeuristicsList& List) override {
    ++IncreaseCalls;
    IterTimeSeen = FIterTime;
    for (const TMetaHeuristics& h : Schedule) List.push_back(h);
    return static_cast<std::int32_t>(Schedule.size());
  }
  std::int32_t PrepareRectBlocks() override {
    const std::int32_t c = GetNestManager()->FOptCounter;
    return c == RectCodeAt ? RectCode : -1;
  }

  TNestDocument* Doc() const { return FNestDoc; }

  std::vector<TCycleRecord>* Records = nullptr;  // the test's
  std::function<void(TRecordingNester&)> OnCycle;
  TFakeClock* FakeClock = nullptr;
  std::int64_t StepMs = 0;
  bool RealIterations = false;
  std::int32_t RectCodeAt = -1;
  std::int32_t RectCode = -1;
  THeuristicsList Schedule;
  std::int32_t IncreaseCalls = 0;
  std::int64_t IterTimeSeen = -1;
};

struct TBranchJob {
  explicit TBranchJob(std::int32_t kinds, std::int32_t amount = 3) {
    for (std::int32_t k = 0; k < kinds; ++k) Job.Part(5 + k, 4 + (k % 3), amount);
    Job.Space(400, 300);
    Param.OptimizeCount = 8;
    Param.UseOptimizer = true;
    D.FMakeNester = [this](TNestDocument* doc, const TNestingTaskInfo* task, TGroupClusterDict* g, TNestedParts* n,
                           const TNestPartShapes* init) {
      auto r = std::make_unique<TRecordingNester>(doc, task, g, n, init);
      r->Records = &Recorded;
      r->FakeClock = &Clock;
      r->StepMs = StepMs;
      r->RealIterations = Real;
      r->OnCycle = OnCycle;
      r->RectCodeAt = RectCodeAt;
      r->RectCode = RectCode;
      r->Schedule = Schedule;
      if (NestTime != 0) r->FNestParam.NestTime = NestTime;
      if (Selection3First) r->Strategy()->FUseSelection3First = true;
      Nester = r.get();
      return r;
    };
    D.FOnJobDone = [this](TAutoNester& n) {
      Results = n.GetNestManager()->ResultCount();
      if (OnDone) OnDone(static_cast<TRecordingNester&>(n));
    };
  }
  std::unique_ptr<TNestResult> Run() {
    TAutoNester::NestAlgTest.store(0);
    return Job.Run(D, Param);
  }
  const std::vector<TCycleRecord>& Records() const { return Recorded; }

  TFakeClock Clock{1000};
  TClockGuard Guard{&Clock};
  TDispatchJob Job;
  TNsParam Param = JobParam();
  TAutoNestDispatcher D;
  TRecordingNester* Nester = nullptr;  // alive only during the pass
  std::vector<TCycleRecord> Recorded;
  std::int64_t StepMs = 10;
  bool Real = false;
  std::int32_t RectCodeAt = -1, RectCode = -1;
  THeuristicsList Schedule;
  std::int32_t NestTime = 0;  // non-zero: the job's minute limit
  bool Selection3First = false;
  std::int32_t Results = 0;
  std::function<void(TRecordingNester&)> OnCycle;
  std::function<void(TRecordingNester&)> OnDone;
};

TEST(BranchCycles, EntryAndBudgetAtStart) {
  struct TCase {
    const char* Name;
    std::int32_t Kinds, Optimize;
    bool UseOptimizer;
    bool AnyCycle;
  };
  const TCase cases[] = {
      {"effort 1: no cycle", 3, 1, true, false},
      {"optimiser off, effort 2, two shapes: budget 0 ends at the first head", 2, 2, false, false},
      {"optimiser off, effort 2, one shape: the single-kind budget is at least 1", 1, 2, false, true},
      {"effort 8", 3, 8, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBranchJob job(c.Kinds, 20);
    job.Param.OptimizeCount = c.Optimize;
    job.Param.UseOptimizer = c.UseOptimizer;
    job.Run();
    ASSERT_NE(job.Nester, nullptr);
    EXPECT_EQ(!job.Records().empty(), c.AnyCycle);
    if (!c.AnyCycle) {
      EXPECT_EQ(job.Results, 1);
    }
  }
}

TEST(BranchCycles, MinuteLimitKeepsCyclingUntilItsTime) {
  // The minute limit of the job alone (the dispatcher's own timer stays off).
  TBranchJob job(3);
  job.Param.OptimizeCount = 2;
  job.NestTime = 1;
  job.StepMs = 7000;
  job.Run();
  ASSERT_GT(job.Records().size(), 2u);  // past the budget of 2
  EXPECT_LT(job.Records().back().JobMs, 60000);
  EXPECT_GE(job.Records().back().JobMs + job.StepMs, 60000);
}

TEST(BranchCycles, JobTimeRuleStopsAtTheHead) {
  // 10 shapes, 25 s a cycle: the head of cycle 13 sees 325 s (> 320 with more than 12 cycles).
  TBranchJob job(10);
  job.Param.OptimizeCount = 30;
  job.StepMs = 25000;
  job.Run();
  EXPECT_EQ(job.Records().size(), 13u);
}

TEST(BranchCycles, RectCode35SuspendsTheJobTimeRulesForOneCycle) {
  // 100 s a cycle: the head after 6 cycles sees more than 500 s; rect code 35 after that cycle
  // lets one more cycle run, with mode 35 from the root.
  TBranchJob job(3);
  job.Param.OptimizeCount = 30;
  // Common edges on some parts: no hole-filling thread, so no worker waits for it on the fake
  // clock (that wait would move the job time past the limit a cycle early).
  job.Param.CanCoedge = true;
  job.StepMs = 100000;
  job.OnDone = [](TRecordingNester& n) { EXPECT_TRUE(n.Strategy()->IsRectArrayModeUsed(35)); };
  job.RectCodeAt = 6;
  job.RectCode = 35;
  job.Run();
  ASSERT_EQ(job.Records().size(), 7u);
  const TCycleRecord& last = job.Records().back();
  EXPECT_TRUE(last.FromRoot);
  EXPECT_EQ(last.RectMode, 35);
}

// One circle-like kind, 60 copies on a plate 2.5 times as wide as high, angle step 45: with no
// earlier rule or trial taking cycle 3, that cycle runs rect-array mode 5 from the root.
TEST(BranchCycles, OneCircleLikeKindOnAWidePlateTriesMode5AtCycle3) {
  TBranchJob job(0);
  auto circle = [] {
    TVHPolygonList list;
    list.Add(TVHPolygon(CircleRing(0, 0, 5, 96)));
    return list;
  };
  auto part = std::make_shared<THostPart>(job.Job.Engine, circle(), 60);
  part->FSourceOverride = std::make_shared<THostPart>(job.Job.Engine, circle(), 60);
  job.Job.Parts.push_back(part);
  job.Job.Spaces.clear();
  job.Job.Space(250, 100);
  job.Param.AngleStep = 45;
  job.Run();
  const auto at3 = std::find_if(job.Records().begin(), job.Records().end(),
                                [](const TCycleRecord& r) { return r.Cycle == 3; });
  ASSERT_NE(at3, job.Records().end());
  EXPECT_TRUE(at3->FromRoot);
  EXPECT_EQ(at3->RectMode, 5);
}

// One kind whose hull fills 0.8 to 0.9 of its smallest box, with selection 3 first and more than
// 20 copies: the first cycle (cycle 0) runs rect-array mode 1 from the root. A 10 x 10 square with
// one corner cut off by a triangle of legs a (along x) and b (along y) has the hull ratio
// 1 − ab / 200.
TEST(BranchCycles, SelectionThreeFirstKindOfHullRatioNearOneTriesMode1AtCycle0) {
  struct TCase {
    double a, b;
    std::int32_t amount;
    bool mode1;
  };
  const TCase cases[] = {
      {5, 5, 21, true},    // hull ratio 0.875
      {5, 5, 20, false},   // the total must exceed 20
      {4, 5, 21, true},    // 0.9, the upper end included
      {5, 8, 21, true},    // 0.8, the lower end included
      {2, 5, 21, false},   // 0.95
      {6, 8, 21, false},   // 0.76
  };
  for (const TCase& t : cases) {
    TBranchJob job(0);
    auto outline = [&] {
      return PolygonList({{0, 0}, {10, 0}, {10, 10 - t.b}, {10 - t.a, 10}, {0, 10}});
    };
    auto part = std::make_shared<THostPart>(job.Job.Engine, outline(), t.amount);
    part->FSourceOverride = std::make_shared<THostPart>(job.Job.Engine, outline(), t.amount);
    job.Job.Parts.push_back(part);
    job.Selection3First = true;
    job.Run();
    const std::string label = "a " + std::to_string(t.a) + " b " + std::to_string(t.b) + " amount " +
                              std::to_string(t.amount);
    ASSERT_FALSE(job.Records().empty()) << label;
    const TCycleRecord& first = job.Records().front();
    ASSERT_EQ(first.Cycle, 0) << label;
    if (t.mode1) {
      EXPECT_TRUE(first.FromRoot) << label;
      EXPECT_EQ(first.RectMode, 1) << label;
    } else {
      // Nor in a later cycle (the recorded iterations leave the mode as the choice set it).
      for (const TCycleRecord& r : job.Records()) EXPECT_NE(r.RectMode, 1) << label << " cycle " << r.Cycle;
    }
  }
}

TEST(BranchCycles, BackTraceNodeOfType4RunsSelection8) {
  TBranchJob job(3);
  job.OnCycle = [](TRecordingNester& n) {
    if (n.GetNestManager()->FOptCounter == 1)
      n.Strategy()->FGoodBackTraces->push_back(TBackTraceNode::Create(n.GetNestManager()->FRoot, 4));
  };
  job.OnDone = [](TRecordingNester& n) { EXPECT_TRUE(n.Strategy()->FGoodBackTraces->empty()); };
  job.Run();
  ASSERT_GT(job.Records().size(), 3u);
  EXPECT_EQ(job.Records()[2].Selection, 8);
  EXPECT_NE(job.Records()[3].Selection, 8);  // cleared after its cycle
}

TEST(BranchCycles, GrownBudgetPlaysTheSchedule) {
  TBranchJob job(3);
  job.Param.OptimizeCount = 2;
  job.StepMs = 40;
  TMetaHeuristics a;
  a.Placement = 9;
  a.Selection = 2;
  TMetaHeuristics b;
  b.Selection = 6;
  job.Schedule = {a, b};
  std::int32_t calls = 0;
  std::int64_t iterTime = -1;
  job.OnDone = [&](TRecordingNester& n) {
    calls = n.IncreaseCalls;
    iterTime = n.IterTimeSeen;
  };
  job.Run();
  EXPECT_EQ(calls, 1);
  // The first fit took one unit of the budget of 2: one cycle, then the two entries, then one
  // more unit (no good options).
  EXPECT_EQ(iterTime, 40);  // the loop's milliseconds when the first budget ran out
  ASSERT_EQ(job.Records().size(), 4u);
  EXPECT_TRUE(job.Records()[1].FromRoot);  // the first cycle of the grown budget
  EXPECT_EQ(job.Records()[1].Placement, 9);
  EXPECT_EQ(job.Records()[1].Selection, 2);
  EXPECT_TRUE(job.Records()[2].FromRoot);
  EXPECT_EQ(job.Records()[2].Selection, 6);
  EXPECT_EQ(job.Records()[3].Selection, 0);
}

TEST(BranchCycles, NoNodeAtCycleTenWithOneUnitLeftEndsWithoutAnIteration) {
  // Effort 8: seven cycles, then a schedule of 3 (+1 without good options) for cycles 7 to 9,
  // which leaves one unit at cycle 10. No rule and no tree choice gives a node there, and one
  // unit is too little for the order-15 restart: the cycle is closed and the loop ends.
  TBranchJob job(3);
  job.Schedule = {TMetaHeuristics::Create(), TMetaHeuristics::Create(), TMetaHeuristics::Create()};
  std::int32_t counter = -1, budget = -1;
  job.OnDone = [&](TRecordingNester& n) {
    counter = n.GetNestManager()->FOptCounter;
    budget = n.GetNestManager()->FTimeLimit;
  };
  job.Run();
  ASSERT_EQ(job.Records().size(), 10u);
  EXPECT_EQ(job.Records().back().Cycle, 9);
  EXPECT_EQ(counter, 11);  // the closed cycle was counted
  EXPECT_EQ(budget, 1);    // and took nothing
}

TEST(BranchCycles, StopFlagEndsAtTheNextHead) {
  TBranchJob job(3);
  job.OnCycle = [](TRecordingNester& n) {
    if (n.GetNestManager()->FOptCounter == 2) TAutoNestDispatcher::FStop.store(true);
  };
  job.Run();
  TAutoNestDispatcher::FStop.store(false);
  EXPECT_EQ(job.Records().size(), 3u);
}

TEST(BranchCycles, FailingIterationEndsTheLoopAndReachesTheCaller) {
  TBranchJob job(3);
  job.OnCycle = [](TRecordingNester& n) {
    if (n.GetNestManager()->FOptCounter == 1) throw ENestError("scripted failure");
  };
  EXPECT_THROW(job.Run(), ENestError);
  EXPECT_EQ(job.Records().size(), 2u);
}

// The stop ends long steps with an error: the pass still answers the layouts it found, and the
// job has handed the best one whole to the mailbox for a host that cannot wait for the answer.
TEST(BranchCycles, AStopEndingACycleWithAnErrorKeepsTheLayoutFoundSoFar) {
  TBranchJob job(3);
  job.OnCycle = [](TRecordingNester& n) {
    if (n.GetNestManager()->FOptCounter == 2) {
      TAutoNestDispatcher::FStop.store(true);
      throw ENestError("NFP calculation stopped");
    }
  };
  TNestShowInfo::FKeepResult.store(true);
  std::unique_ptr<TNestResult> result;
  EXPECT_NO_THROW(result = job.Run());
  std::unique_ptr<TNestResult> kept = BestResultInfo != nullptr ? BestResultInfo->TakeResult() : nullptr;
  TNestShowInfo::FKeepResult.store(false);
  TAutoNestDispatcher::FStop.store(false);
  ASSERT_TRUE(result);
  EXPECT_GT(result->Count(), 0);
  EXPECT_TRUE(result->FResultStatus.Status.Contains(rsCustomStop));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Count(), result->Count());
}

TEST(BranchCycles, RealIterationsAddResults) {
  TBranchJob job(3, 10);
  job.Real = true;
  std::int32_t counter = -1;
  job.OnDone = [&](TRecordingNester& n) {
    EXPECT_GT(n.GetNestManager()->ResultCount(), 1);
    counter = n.GetNestManager()->FOptCounter;
  };
  auto result = job.Run();
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(job.Records().empty());
  // Every cycle ran one iteration: the counter matches the cycles run.
  EXPECT_EQ(counter, static_cast<std::int32_t>(job.Records().size()));
}

TEST(BranchCycles, LongRunsHoldTheResultTreeWithinItsBounds) {
  // A minute limit on the fake clock keeps real iterations cycling (0.6 s each: about 100
  // cycles); in the bounded run the manager's bounds are made small at the first cycle.
  struct TRun {
    std::size_t Most = 0;  // the most nodes the tree held at a cycle's start
    std::size_t MostHeaps = 0;
    std::int32_t Cycles = 0, Results = 0, Placed = 0;
  };
  auto run = [](bool bounded) {
    TRun r;
    TBranchJob job(8, 10);
    job.Real = true;
    job.Param.OptimizeCount = 2;
    job.NestTime = 1;
    job.StepMs = 600;
    job.OnCycle = [&](TRecordingNester& n) {
      TResultManager& m = *n.GetNestManager();
      if (bounded && m.FOptCounter == 0) {
        m.FMaxHeaps = 4;
        m.FMinHeaps = 1;
        m.FTrimStep = 1;
      }
      std::size_t nodes = 0;
      std::vector<const TBasicNode*> walk{m.FRoot};
      while (!walk.empty()) {
        const TBasicNode* b = walk.back();
        walk.pop_back();
        nodes += b != m.FRoot;
        for (const TBasicNode* c : b->Children()) walk.push_back(c);
      }
      r.Most = std::max(r.Most, nodes);
      r.MostHeaps = std::max(r.MostHeaps, m.FNodeHeaps.size());
    };
    job.OnDone = [&](TRecordingNester& n) {
      r.Cycles = n.GetNestManager()->FOptCounter;
      r.Results = n.GetNestManager()->ResultCount();
    };
    auto result = job.Run();
    if (result != nullptr)
      for (std::int32_t i = 0; i < result->Count(); ++i)
        r.Placed += static_cast<std::int32_t>((*result)[i]->NestedParts.size()) * (*result)[i]->Amount;
    return r;
  };
  const TRun whole = run(false), bounded = run(true);
  ASSERT_GT(whole.Cycles, 50);
  ASSERT_GT(bounded.Cycles, 50);
  EXPECT_GT(whole.Most, 400u);
  // The bounded tree holds the four heaps and a few layouts (80 parts each).
  EXPECT_LE(bounded.MostHeaps, 5u);  // four and the branch in progress
  EXPECT_LT(bounded.Most, whole.Most / 2);
  for (const TRun* r : {&whole, &bounded}) {
    // Every result stays filed (one per iteration; a cycle closed without one files none).
    EXPECT_GE(r->Results, r->Cycles);
    EXPECT_LE(r->Results, r->Cycles + 1);
    EXPECT_EQ(r->Placed, 80);
  }
}

TEST(BranchCycles, HoleFilledGroupsWaitOnceForTheHoleFillingThreadAtTheLastCycle) {
  // Level 1, eight cycles, no common edges: the job runs a hole-filling thread. A hole-filled group
  // in a cluster makes the last budgeted cycle wait for that thread and restart from the root.
  TBranchJob job(3);
  job.OnCycle = [](TRecordingNester& n) {
    TUtilStrategy& s = *n.Strategy();
    if (n.GetNestManager()->FOptCounter != 1) return;
    TNestPartGroupList list(true);
    list.Add(std::make_unique<THoleFilledBlock>(n.Doc(), 0.0));
    s.GroupDict()->Groups((*s.FParts)[0])->AddHoleFilledGroups(list);
  };
  bool sawThread = false;
  job.OnDone = [&](TRecordingNester& n) {
    sawThread = THoleFillingThread::GetInstance() != nullptr;
    EXPECT_EQ(n.Strategy()->FHoleFilledBlockUsed, 1);
  };
  job.Run();
  EXPECT_TRUE(sawThread);
  bool restarted = false;
  for (const TCycleRecord& r : job.Records()) restarted = restarted || (r.Budget == 1 && r.FromRoot);
  EXPECT_TRUE(restarted);
}

}  // namespace
}  // namespace quorvan::test
