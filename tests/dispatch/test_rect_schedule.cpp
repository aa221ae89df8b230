// The rect-block schedule of the nester job over fake rectangle workers, and the mode tests.
#include <gtest/gtest.h>

#include "blocknest/BlockNester.h"
#include "dispatch/ScheduleTestUtil.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/results/OneResult.h"
#include "jobmodel/results/TaskInfo.h"
#include "platform/rtl/Clock.h"
#include "remote/CloudEngineNest.h"
#include "strategy/results/ResultTree.h"

namespace quorvan::test {
namespace {

using RW = TRectWorker;

// A job ready for the collections: OptimizeCount 8, level 1, no minute limit, fake workers.
template <class F>
void WithWorkers(F Check) {
  WithKinds(3, false, [&](TAutoNester& n, TResultManager& m, TUtilStrategy& s) {
    n.FNestParam.OptimizeCount = 8;
    n.FNestParam.AngleStep = 90;
    n.FNestParam.StrategyLevel = 1;
    n.FNestParam.NestTime = 0;
    auto fake = std::make_unique<TFakeRectWorkers>();
    // The reference is taken before the pointer is moved into the nester. The nester then owns the
    // fakes, and w stays valid for as long as the nester keeps them.
    TFakeRectWorkers& w = *fake;
    n.SetRectWorkers(std::move(fake));
    Check(n, m, s, w);
  });
}

TEST(RectSchedule, DefaultsAndDelay) {
  TRectThreadSchedule s;
  EXPECT_EQ(s.ThreadA, 10);
  EXPECT_EQ(s.ThreadYSAdd, 20);
  EXPECT_EQ(s.ThreadJoker, 34);
  EXPECT_EQ(s.ThreadQ, 35);
  TRectThreadSchedule d = s;
  // A delay shifts the start cycles by the same amount: A goes from 10 to 16 and Q from 35 to 41.
  // The opposite delay must restore every field, because the last check compares the whole
  // schedule.
  d.Delay(6);
  EXPECT_EQ(d.ThreadA, 16);
  EXPECT_EQ(d.ThreadF, 35);
  EXPECT_EQ(d.ThreadQ, 41);
  d.Delay(-6);
  EXPECT_EQ(d, s);
}

TEST(RectSchedule, OffJobsCollectNothing) {
  WithWorkers([](TAutoNester& n, TResultManager& m, TUtilStrategy&, TFakeRectWorkers& w) {
    w.W[RW::A] = {.Finished = true, .Pending = 3};
    // Cycle 10 is A's default start and A has three blocks ready, so a job that was not switched
    // off would collect here. That makes the -1 and the zero waits meaningful.
    m.FOptCounter = 10;
    // Each pair breaks one condition and keeps the other at the value the helper sets: 91 fails
    // the angle step with 8 optimizations, and 7 fails the optimize count with an angle step of
    // 90.
    for (const auto& [angle, optimize] : {std::pair{91, 8}, std::pair{90, 7}}) {
      n.FNestParam.AngleStep = angle;
      n.FNestParam.OptimizeCount = optimize;
      m.FTimeLimit = 0;
      // This flag is static and outlives the nester, so it is cleared right after the call. Left
      // set, it would carry over into the next round and into later tests.
      TCloudEngineNest::IsWaiting = true;
      EXPECT_EQ(n.PrepareRectBlocks(), -1);
      TCloudEngineNest::IsWaiting = false;
      EXPECT_EQ(m.FTimeLimit, 1);  // step 1 still grants the remote run its cycle
      EXPECT_EQ(w.W[RW::A].Waits, 0);
    }
  });
}

TEST(RectSchedule, WorkerAAtItsCycle) {
  for (const std::int32_t budget : {0, 5}) {
    for (const std::int32_t flag : {0, 1}) {
      WithWorkers([&](TAutoNester& n, TResultManager& m, TUtilStrategy&, TFakeRectWorkers& w) {
        // The heuristic flag is static, so the old value is kept and put back at the end. The
        // checks in between are EXPECTs, which do not return early, so the restore is reached even
        // when one fails.
        const std::int32_t saved = TBlockNester::HeuristicFlag0();
        TBlockNester::SetHeuristicFlag0(flag);
        w.W[RW::A] = {.Finished = true, .Pending = 3};
        m.FOptCounter = 10;
        m.FTimeLimit = budget;
        EXPECT_EQ(n.PrepareRectBlocks(), 1);
        // A budget of 0 is raised to 6 while 5 is left as it is. Neither ends above 6, so in all
        // four combinations the flag alone decides whether D starts.
        EXPECT_EQ(m.FTimeLimit, budget == 0 ? 6 : 5);
        // A holds 3 blocks, but b > 6 does not hold: D starts only with the heuristic flag.
        EXPECT_EQ(w.DStarts, flag);
        TBlockNester::SetHeuristicFlag0(saved);
      });
    }
  }
}

TEST(RectSchedule, DelayedScheduleAndLateQ) {
  WithWorkers([](TAutoNester& n, TResultManager& m, TUtilStrategy&, TFakeRectWorkers& w) {
    // With a delay of 6, A is due at 16 instead of 10 and Q at 41 instead of 35. Each is probed at
    // a cycle too early (10 and 40) and again at its new one.
    n.DelayRectThreads(6);
    w.W[RW::A] = {.Finished = true, .Pending = 2};
    m.FTimeLimit = 5;
    m.FOptCounter = 10;
    EXPECT_EQ(n.PrepareRectBlocks(), -1);
    EXPECT_EQ(w.W[RW::A].Waits, 0);
    m.FOptCounter = 16;
    EXPECT_EQ(n.PrepareRectBlocks(), 1);
    w.W[RW::Q] = {.Finished = true, .Pending = 3};
    // The collection before this may have changed the budget, so it is set again to keep the Q
    // checks independent of it.
    m.FTimeLimit = 5;
    m.FOptCounter = 40;
    EXPECT_EQ(n.PrepareRectBlocks(), -1);
    m.FOptCounter = 41;
    EXPECT_EQ(n.PrepareRectBlocks(), 35);
  });
}

TEST(RectSchedule, ScheduledRowsAndTheirBudget) {
  struct TCase {
    RW Worker;
    std::int32_t Cycle, Budget, Pending, Code, BudgetAfter;
  };
  // Fields run worker, cycle, budget, pending, code, budget after. C with two blocks answers 3 and
  // lifts a budget of 1 to 2, but leaves 4 alone; with no blocks it answers -1 and the budget
  // stays 1. YR refuses a single block and accepts two, whereas X, G, E and FR accept one. X's
  // code is 0, so a result must be compared with -1 and not tested for zero.
  const TCase cases[] = {
      {RW::C, 15, 1, 2, 3, 2},   {RW::C, 15, 4, 2, 3, 4},   {RW::C, 15, 1, 0, -1, 1}, {RW::X, 14, 0, 1, 0, 1},
      {RW::G, 23, 1, 1, 6, 2},   {RW::YR, 19, 1, 1, -1, 1}, {RW::YR, 19, 1, 2, 8, 2}, {RW::E, 22, 3, 1, 5, 3},
      {RW::FR, 30, 20, 1, 10, 20}};
  for (const TCase& c : cases) {
    WithWorkers([&](TAutoNester& n, TResultManager& m, TUtilStrategy&, TFakeRectWorkers& w) {
      w.W[c.Worker] = {.Finished = true, .Pending = c.Pending};
      if (c.Worker == RW::FR) w.W[c.Worker].Finished = true;
      m.FOptCounter = c.Cycle;
      m.FTimeLimit = c.Budget;
      EXPECT_EQ(n.PrepareRectBlocks(), c.Code) << static_cast<int>(c.Worker);
      EXPECT_EQ(m.FTimeLimit, c.BudgetAfter) << static_cast<int>(c.Worker);
    });
  }
}

TEST(RectSchedule, WorkerBStartsCAndG) {
  WithWorkers([](TAutoNester& n, TResultManager& m, TUtilStrategy&, TFakeRectWorkers& w) {
    w.W[RW::B] = {.Pending = 2};
    m.FOptCounter = 12;
    m.FTimeLimit = 0;
    // b = 0: row B does not apply, and with b = 0 the exhausted-budget rows run: B's cycle has come.
    EXPECT_EQ(n.PrepareRectBlocks(), 2);
    EXPECT_EQ(m.FTimeLimit, 1);
    EXPECT_EQ(w.CGStarts, 0);
  });
  WithWorkers([](TAutoNester& n, TResultManager& m, TUtilStrategy&, TFakeRectWorkers& w) {
    w.W[RW::B] = {.Pending = 2};
    m.FOptCounter = 12;
    m.FTimeLimit = 1;
    EXPECT_EQ(n.PrepareRectBlocks(), 2);
    // With one cycle in hand the answer is again 2, but through row B itself: the budget grows
    // from 1 to 3 and C and G are started once, which the exhausted-budget path above does not do.
    EXPECT_EQ(m.FTimeLimit, 3);
    EXPECT_EQ(w.CGStarts, 1);
  });
}

TEST(RectSchedule, ExhaustedBudgetStopsTheDueWorker) {
  for (const std::int32_t pending : {2, 0}) {
    WithWorkers([&](TAutoNester& n, TResultManager& m, TUtilStrategy&, TFakeRectWorkers& w) {
      w.W[RW::A] = {.Pending = pending};
      // B is finished and holds a block, so it could be collected if the search went on past A.
      // Its wait count must stay 0 in both rounds.
      w.W[RW::B] = {.Finished = true, .SizeCodes = 1, .Blocks = 1};
      // The counter is one short of A's default cycle of 10, yet with no budget left A is stopped
      // and marked finished. Two pending blocks are still collected as code 1 and bring the budget
      // to 1; with none the budget stays 0.
      m.FOptCounter = 9;
      m.FTimeLimit = 0;
      const std::int32_t r = n.PrepareRectBlocks();
      EXPECT_EQ(w.W[RW::A].Stops, 1);
      EXPECT_TRUE(w.W[RW::A].Finished);
      if (pending > 0) {
        EXPECT_EQ(r, 1);
        EXPECT_EQ(m.FTimeLimit, 1);
      } else {
        // No later row is tried, though B holds blocks.
        EXPECT_EQ(r, -1);
        EXPECT_EQ(m.FTimeLimit, 0);
      }
      EXPECT_EQ(w.W[RW::B].Waits, 0);
    });
  }
}

TEST(RectSchedule, WorkerYNeedsTwoSizeCodesAndAnUnusedMode) {
  struct TCase {
    bool ModeUsed;
    std::int32_t Codes, Code;
  };
  // X holds a block in all three cases, which separates two kinds of refusal. One size code makes
  // Y's row end the search with -1, while a used mode 27 lets the search pass on to X and its code
  // 0.
  for (const TCase c : {TCase{false, 2, 7}, TCase{false, 1, -1}, TCase{true, 2, 0}}) {
    WithWorkers([&](TAutoNester& n, TResultManager& m, TUtilStrategy& s, TFakeRectWorkers& w) {
      w.W[RW::Y] = {.Finished = true, .SizeCodes = c.Codes, .Blocks = 4};
      w.W[RW::X] = {.Finished = true, .SizeCodes = 1, .Blocks = 1};
      s.FArrayModeUsedFlag[27] = c.ModeUsed;
      m.FOptCounter = 16;
      m.FTimeLimit = 0;
      // Y skipped (mode used): X is the next row that holds.
      EXPECT_EQ(n.PrepareRectBlocks(), c.Code) << c.ModeUsed << c.Codes;
      s.FArrayModeUsedFlag[27] = false;
    });
  }
}

TEST(RectSchedule, IntegerProgramWorker) {
  WithWorkers([](TAutoNester& n, TResultManager& m, TUtilStrategy&, TFakeRectWorkers& w) {
    // This is a solve that has already ended with one block: it is joined once, answers code 12
    // and lifts the budget from 1 to 2.
    w.Ilp = w.IlpDone = w.IlpMayStart = true;
    w.IlpBlockCount = 1;
    m.FOptCounter = 34;
    m.FTimeLimit = 1;
    EXPECT_EQ(n.PrepareRectBlocks(), 12);
    EXPECT_EQ(w.IlpJoins, 1);
    EXPECT_EQ(m.FTimeLimit, 2);
  });
  WithWorkers([](TAutoNester& n, TResultManager& m, TUtilStrategy&, TFakeRectWorkers& w) {
    // The solve still runs when the budget is spent: it is asked to finish, and b becomes 2.
    w.Ilp = w.IlpRun = true;
    m.FOptCounter = 34;
    m.FTimeLimit = 0;
    // Nothing can be collected yet, so the answer is -1, but the budget of 2 leaves cycles in
    // which the solve can still deliver.
    EXPECT_EQ(n.PrepareRectBlocks(), -1);
    EXPECT_EQ(w.IlpEarly, 1);
    EXPECT_EQ(m.FTimeLimit, 2);
  });
}

TEST(RectModes, CircleModeAndMirrorReserve) {
  WithWorkers([](TAutoNester& n, TResultManager& m, TUtilStrategy& s, TFakeRectWorkers& w) {
    // Just this one circle entry is filled. Mode 41 is granted with it, while mode 40 is refused
    // further down.
    w.Circles[1] = {true, true, 1};
    s.FMirrorNestFlag = 1;
    m.FOptCounter = 11;
    m.FTimeLimit = 1;
    // Granted at b 1 with 40 unused: b 2, and the mirror reserve then finds b ≠ 1.
    EXPECT_TRUE(n.CanNestUseRectMode(41));
    EXPECT_EQ(m.FTimeLimit, 2);
    // A used mode: false at once, no reserve.
    m.FTimeLimit = 1;
    s.FArrayModeUsedFlag[41] = true;
    EXPECT_FALSE(n.CanNestUseRectMode(41));
    EXPECT_EQ(m.FTimeLimit, 1);
    s.FArrayModeUsedFlag[41] = false;
    // A refused mode keeps a cycle for mode 29.
    EXPECT_FALSE(n.CanNestUseRectMode(40));
    EXPECT_EQ(m.FTimeLimit, 2);
    // Modes without a test are never granted.
    m.FTimeLimit = 5;
    for (std::uint8_t mode : {0, 1, 3, 14, 20, 21, 35, 39, 43}) EXPECT_FALSE(n.CanNestUseRectMode(mode)) << int(mode);
    EXPECT_EQ(m.FTimeLimit, 5);
    s.FMirrorNestFlag = 0;
  });
}

// Mode 13 asks the strategy whether the first kind nests as a block, and needs the single-block
// worker, a free turn and an angle step below 90.
TEST(RectModes, SingleBlockModeOnTheFirstKind) {
  TDispatchJob job;
  // A three-point circle ring is a triangle. The lambda builds a new list per call, so the part
  // and its source override each get their own outline.
  auto triangle = [] {
    TVHPolygonList list;
    list.Add(TVHPolygon(CircleRing(0, 0, 30, 3)));
    return list;
  };
  auto part = std::make_shared<THostPart>(job.Engine, triangle(), 40);
  part->FSourceOverride = std::make_shared<THostPart>(job.Engine, triangle(), 40);
  job.Parts.push_back(part);
  job.Space(200, 200);
  TAutoNestDispatcher d;
  // A failed ASSERT inside the hook returns from the hook alone. This flag stays false then, and
  // also if the hook is not called, so the test cannot pass without its checks.
  bool ran = false;
  d.FOnJobDone = [&](TAutoNester& n) {
    TUtilStrategy& s = *n.Strategy();
    TNestPartShape* F1 = (*n.FNestingTask->FNestingParts)[0];
    ASSERT_TRUE(F1->IsUnknownFeature());
    ASSERT_TRUE(s.CanShapeNestUseBlock(F1, 7));
    n.FNestParam.AngleStep = 45;
    EXPECT_FALSE(n.CanNestUseRectMode(13));  // no single-block worker
    s.FSingleBlockCalcThread = std::make_unique<TDummyThread>([] {});
    // From this granted state each refusal below changes one condition: first the angle step goes
    // to 90, then it is put back to 45 and the mode is marked used.
    EXPECT_TRUE(n.CanNestUseRectMode(13));
    n.FNestParam.AngleStep = 90;
    EXPECT_FALSE(n.CanNestUseRectMode(13));
    n.FNestParam.AngleStep = 45;
    s.FArrayModeUsedFlag[13] = true;
    EXPECT_FALSE(n.CanNestUseRectMode(13));
    ran = true;
  };
  job.Run(d, JobParam());
  EXPECT_TRUE(ran);
}

TEST(RectModes, AnotherDirectionAfterSixtyThreePercent) {
  TFakeClock clock;
  TClockGuard guard(&clock);
  WithKinds(3, true, [&](TAutoNester& n, TResultManager& m, TUtilStrategy&) {
    for (std::int32_t i = 0; i < 21; ++i) {
      auto r = std::make_unique<TOneResult>();
      r->Completed = true;
      r->PlateCount = r->PlateKinds = 2;
      r->PartCount = 100;
      r->PartKinds = 3;
      r->BoundBoxRate = 90;
      r->NestedTotalArea = 100;
      r->NestedRemnantArea = 10;
      m.FResults.push_back(std::move(r));
    }
    ASSERT_TRUE(m.Result(0)->NeedAnotherDirection());
    n.FCurrentBest = 0;
    // The job's parts count as large ones.
    const_cast<TNestingTaskInfo*>(n.FNestingTask)->FNestingSmallPartsRatio = 0.5;
    n.FNestParam.NestTime = 2;
    n.FNestParam.SmartDirection = true;
    n.FNestParam.AnotherDirection = 1;
    n.FNestParam.OptimizeCount = 8;
    n.FNestParam.AngleStep = 90;
    // This brings the elapsed time to exactly 75000 ms whatever has passed before. Of the 2
    // minutes (120000 ms), 63 percent is 75600 ms: 75000 is still too early, and the next second
    // gives 76000, which is past it.
    clock.Advance(75000 - n.FNestDoc->MilliSeconds());
    EXPECT_FALSE(n.NeedTryAnotherDir());
    clock.Advance(1000);
    EXPECT_TRUE(n.NeedTryAnotherDir());
    n.FNestParam.AnotherDirection = 8;
    EXPECT_FALSE(n.NeedTryAnotherDir());
  });
}

TEST(RectModes, ScheduleEntryNode) {
  WithKinds(3, false, [](TAutoNester& n, TResultManager& m, TUtilStrategy& s) {
    // The current best is used below as a result index for the branch lookup, so it must not be
    // negative.
    ASSERT_GE(n.FCurrentBest, 0);
    TResultTree* other = m.FRoot;
    TMetaHeuristics h = TMetaHeuristics::Create();
    h.Node = other;
    TResultTree* node = nullptr;
    // The cycle's codes already applied: only the plate id counts.
    s.FSelectionHeuristics = 9;
    EXPECT_FALSE(n.TryUseHeurNode(h, node));
    EXPECT_EQ(node, nullptr);
    h.PlateId = 3;
    EXPECT_TRUE(n.TryUseHeurNode(h, node));
    EXPECT_EQ(node, m.BranchPlateNodeById(n.FCurrentBest, 3));
    // Otherwise the entry's node first.
    s.FSelectionHeuristics = 0;
    // The node from the call before is cleared, so the check cannot pass on a leftover value.
    node = nullptr;
    // The plate id is still 3 here, so getting the entry's own node shows that it takes precedence
    // over the plate lookup.
    EXPECT_TRUE(n.TryUseHeurNode(h, node));
    EXPECT_EQ(node, other);
    EXPECT_FALSE(n.NestUseSelection(9));
  });
}

}  // namespace
}  // namespace quorvan::test
