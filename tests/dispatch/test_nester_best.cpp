// The nester job's keeping of the best result: the shuffle memory, undoing an unhelpful shuffle,
// the early end of the iteration budget, the forced rect-array mode, and the minute limit.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "dispatch/DispatchTestUtil.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/BestResult.h"
#include "platform/circlepack/CirclePacking.h"
#include "platform/rtl/Clock.h"
#include "strategy/results/NestedOption.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan::test {
namespace {

std::unique_ptr<TOneResult> Layout(double Usage, std::int32_t PlateKinds = 1) {
  auto r = std::make_unique<TOneResult>();
  r->Completed = true;
  r->PlateCount = PlateKinds;
  r->PlateKinds = PlateKinds;
  r->PartCount = 2;
  r->PartKinds = 1;
  r->UsageRate = Usage;
  r->AvgUsageRate = Usage;
  return r;
}

// Runs a job of two part shapes on one plate and hands the finished job, its result manager
// emptied of results and its best-result bookkeeping reset, to Check.
template <class F>
void WithJob(F Check) {
  TDispatchJob job;
  job.Part(10, 10, 1);
  job.Part(20, 8, 1);
  job.Space(100, 100);
  TAutoNestDispatcher d;
  bool ran = false;
  d.FOnJobDone = [&](TAutoNester& n) {
    TResultManager& m = *n.GetNestManager();
    m.FResults.clear();
    m.FShuffleNodes.clear();
    m.FUseShuffle = -1;
    n.FCurrentBest = n.FSecondBest = -1;
    n.FUpdateTimes = 0;
    Check(n, m, *n.Strategy());
    m.FResults.clear();
    ran = true;
  };
  job.Run(d, JobParam());
  EXPECT_TRUE(ran);
}

TEST(NesterBest, ABetterResultRemembersItsShuffle) {
  WithJob([](TAutoNester& n, TResultManager& m, TUtilStrategy& s) {
    // No shuffle index: nothing remembered.
    s.FNestIdx = 0;
    m.FResults.push_back(Layout(60));
    ASSERT_TRUE(n.UpdateCurrentBest());
    EXPECT_TRUE(m.FShuffleNodes.empty());
    // The first two improvements append, the third replaces the second entry.
    const std::int32_t idx[] = {3, 4, 5};
    const double usage[] = {70, 80, 90};
    for (int i = 0; i < 3; ++i) {
      s.FNestIdx = idx[i];
      s.FSwapIdx = -1;
      m.FResults.push_back(Layout(usage[i]));
      ASSERT_TRUE(n.UpdateCurrentBest()) << i;
    }
    ASSERT_EQ(m.FShuffleNodes.size(), 2u);
    EXPECT_EQ(m.FShuffleNodes[0]->ShuffleId, 3);
    EXPECT_EQ(m.FShuffleNodes[1]->ShuffleId, 5);
    EXPECT_EQ(m.FShuffleNodes[1]->SwapId, -1);
    EXPECT_EQ(m.FShuffleNodes[1]->FBranchId, -1);
    EXPECT_EQ(n.FCurrentBest, 3);
    EXPECT_EQ(n.FSecondBest, 2);
    EXPECT_EQ(n.FUpdateTimes, 3);
    // A worse one remembers nothing.
    s.FNestIdx = 9;
    m.FResults.push_back(Layout(50));
    EXPECT_FALSE(n.UpdateCurrentBest());
    ASSERT_EQ(m.FShuffleNodes.size(), 2u);
    EXPECT_EQ(m.FShuffleNodes[1]->ShuffleId, 5);
    EXPECT_EQ(n.FCurrentBest, 3);
  });
}

TEST(NesterBest, TheShuffleInUseIsUndoneOrDroppedByTheNestOrder) {
  struct TCase {
    const char* Name;
    std::uint8_t Order;
    bool Better;
    bool SwappedBack, Dropped;
  };
  const TCase cases[] = {
      {"order 1, no gain", 1, false, true, false},
      {"order 2, no gain", 2, false, true, true},
      {"order 2, a gain", 2, true, false, true},
      {"order 1, a gain", 1, true, false, false},
      {"order 0, no gain", 0, false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WithJob([&](TAutoNester& n, TResultManager& m, TUtilStrategy& s) {
      ASSERT_NE(s.FParts, nullptr);
      ASSERT_EQ(s.FParts->Count(), 2);
      TNestPartShape* first = (*s.FParts)[0];
      s.FNestIdx = 0;
      m.FResults.push_back(Layout(70));
      n.UpdateCurrentBest();
      // The order as a shuffle of shapes 1 and 0 left it.
      auto node = std::make_unique<TShuffleNode>(1, 0, nullptr, -1);
      ASSERT_TRUE(node->Swap(*s.FParts));
      m.FShuffleNodes.push_back(std::move(node));
      m.FUseShuffle = 0;
      s.FNestOrderHeuristics = c.Order;
      m.FResults.push_back(Layout(c.Better ? 80 : 60));
      EXPECT_EQ(n.UpdateCurrentBest(), c.Better);
      EXPECT_EQ((*s.FParts)[0] == first, c.SwappedBack);
      EXPECT_EQ(m.FShuffleNodes.empty(), c.Dropped);
      s.FNestOrderHeuristics = 0;
    });
  }
}

TEST(NesterBest, VeryGoodResultsEndTheBudgetEarly) {
  struct TCase {
    const char* Name;
    std::vector<double> Usages;  // each better than the one before
    std::int32_t PlateKinds;
    std::uint8_t RectRatio;
    std::int32_t Budget;
    bool Ended;
  };
  const TCase cases[] = {
      {"the first result never ends it", {99.0}, 1, 2, 20, false},
      {"one plate, replaced above 97.5", {95.0, 98.0}, 1, 2, 20, true},
      {"one plate, replaced at 97.5", {95.0, 97.5}, 1, 2, 20, false},
      {"rect ratio 1", {95.0, 98.0}, 1, 1, 20, false},
      {"two plate kinds, replaced twice above 96", {94.0, 95.0, 96.5}, 2, 2, 20, true},
      {"two plate kinds, replaced once above 96", {95.0, 96.5}, 2, 2, 20, false},
      {"usage at 93.5", {90.0, 93.5}, 1, 2, 20, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WithJob([&](TAutoNester& n, TResultManager& m, TUtilStrategy& s) {
      s.FNestIdx = 0;
      s.FRectRatio = c.RectRatio;
      m.FTimeLimit = c.Budget;
      for (double u : c.Usages) {
        m.FResults.push_back(Layout(u, c.PlateKinds));
        ASSERT_TRUE(n.UpdateCurrentBest()) << u;
      }
      EXPECT_EQ(m.FTimeLimit == 0, c.Ended);
      if (!c.Ended) {
        EXPECT_EQ(m.FTimeLimit, c.Budget);
      }
    });
  }
}

TEST(NesterBest, ForcedRectModeStopsTheJobAfterItsResult) {
  struct TCase {
    std::uint8_t Force, Last;
    bool Stops;
  };
  const TCase cases[] = {{3, 3, true}, {3, 2, false}, {0, 0, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Force) * 10 + c.Last);
    WithJob([&](TAutoNester& n, TResultManager& m, TUtilStrategy& s) {
      ForceRectMode.store(c.Force);
      s.FLastRectArrayMode = c.Last;
      m.FResults.push_back(Layout(70));
      n.UpdateCurrentBest();
      EXPECT_EQ(TAutoNestDispatcher::FStop.load(), c.Stops);
      EXPECT_EQ(TUtilStrategy::FGoBreak.load(), c.Stops);
      ForceRectMode.store(0);
      TAutoNestDispatcher::FStop.store(false);
      TUtilStrategy::FGoBreak.store(false);
      TCirclePacking::FClassStop.store(false);
    });
  }
}

TEST(NesterBest, NestTimeHoldsWhileMinutesAreLeft) {
  TFakeClock clock;
  TClockGuard guard(&clock);
  WithJob([&](TAutoNester& n, TResultManager&, TUtilStrategy&) {
    for (std::int32_t t : {0, -1}) {
      n.FNestParam.NestTime = t;
      EXPECT_FALSE(n.HasNestTime()) << t;
    }
    n.FNestParam.NestTime = 2;
    EXPECT_TRUE(n.HasNestTime());
    clock.Advance(2 * 60000 - 1 - n.FNestDoc->MilliSeconds());
    EXPECT_TRUE(n.HasNestTime());
    clock.Advance(1);
    EXPECT_FALSE(n.HasNestTime());
  });
}

// Copies placed by a result (plate records times their amounts).
std::int32_t PlacedCopies(const TNestResult& R) {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < R.Count(); ++i) n += static_cast<std::int32_t>(R[i]->NestedParts.size()) * R[i]->Amount;
  return n;
}

// After each hand-over of the first fit the nester reads the mailbox as a host at its deadline
// would (the job still inside a step it cannot leave), and stops the job after the second.
class TMailboxReadingNester : public TAutoNester {
 public:
  using TAutoNester::TAutoNester;
  void KeepLayoutSoFar() override {
    TAutoNester::KeepLayoutSoFar();
    std::int32_t onPlates = 0;
    for (std::int32_t i = 0; i < FPlates->Count(); ++i) onPlates += (*FPlates)[i]->NestedParts().Count();
    const std::unique_ptr<TNestResult> kept = BestResultInfo->TakeResult();
    Seen->push_back({onPlates, kept != nullptr ? PlacedCopies(*kept) : -1});
    if (Seen->size() == 2) TAutoNestDispatcher::NestStop();
  }
  std::vector<std::pair<std::int32_t, std::int32_t>>* Seen = nullptr;  // (on the plates, in the mailbox)
};

// A stop during the first fit finds the layout placed so far in the mailbox, whole, although no
// iteration has ended yet; the job then answers that partial layout.
TEST(NesterBest, TheFirstFitHandsItsLayoutOverAsItGrows) {
  TFakeClock clock;  // still: every registration hands over
  TClockGuard guard(&clock);
  TDispatchJob job;
  for (std::int32_t k = 0; k < 4; ++k) job.Part(30 + 10 * k, 20, 2);
  job.Space(400, 300);
  TAutoNestDispatcher d;
  std::vector<std::pair<std::int32_t, std::int32_t>> seen;
  d.FMakeNester = [&](TNestDocument* doc, const TNestingTaskInfo* task, TGroupClusterDict* g, TNestedParts* n,
                      const TNestPartShapes* init) {
    auto r = std::make_unique<TMailboxReadingNester>(doc, task, g, n, init);
    r->Seen = &seen;
    return r;
  };
  TNestShowInfo::FKeepResult.store(true);
  const std::unique_ptr<TNestResult> result = job.Run(d, JobParam());
  const std::unique_ptr<TNestResult> last = BestResultInfo->TakeResult();
  TNestShowInfo::FKeepResult.store(false);
  ClearJobStops();

  ASSERT_EQ(seen.size(), 2u) << "the first fit handed over at each registration until the stop";
  for (const auto& [onPlates, kept] : seen) {
    EXPECT_GT(onPlates, 0);
    EXPECT_EQ(kept, onPlates) << "the mailbox holds the whole layout reached";
  }
  EXPECT_GT(seen[1].first, seen[0].first);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->FResultStatus.Status.Contains(rsCustomStop));
  EXPECT_GE(PlacedCopies(*result), seen[1].first);
  EXPECT_LT(PlacedCopies(*result), 8) << "the stop came mid-way";
  ASSERT_TRUE(last);
  EXPECT_EQ(PlacedCopies(*last), PlacedCopies(*result));
}

// A nester of a later pass that stops the job at a chosen point: at the second hand-over of its
// first fit, or when its first branch cycle starts. It runs its cycles on their budget alone, and
// counts its hand-overs and cycles into the test's record (the dispatcher frees its nesters).
class TLaterPassStopper : public TAutoNester {
 public:
  enum TWhen { Never, InTheFirstFit, InTheFirstCycle };
  struct TCounts {
    std::int32_t HandOvers = 0, Cycles = 0;
  };
  TLaterPassStopper(TNestDocument* Doc, const TNestingTaskInfo* Task, TGroupClusterDict* Groups,
                    TNestedParts* Nested, const TNestPartShapes* Init, TCounts& Counts)
      : TAutoNester(Doc, Task, Groups, Nested, Init), FCounts(Counts) {}
  void KeepLayoutSoFar() override {
    TAutoNester::KeepLayoutSoFar();
    if (++FCounts.HandOvers == 2 && When == InTheFirstFit) TAutoNestDispatcher::NestStop();
  }
  TAutoNestResultStatus RunIteration(std::int32_t StartIdx) override {
    ++FCounts.Cycles;
    if (When == InTheFirstCycle) TAutoNestDispatcher::NestStop();
    return TAutoNester::RunIteration(StartIdx);
  }
  TWhen When = Never;

 private:
  TCounts& FCounts;
};

// The whole layout an earlier pass handed to the mailbox stays there through a later pass that
// finds no better one, wherever a stop ends that pass: in its first fit, in a branch cycle or not
// at all. Each hand-over of the later pass (its first fit as it grows and when done, its branch
// cycles, its answer) is held against the earlier pass's answer; so is the job's answer.
TEST(NesterBest, ALaterWorsePassLeavesTheEarlierPassesLayoutKept) {
  struct TCase {
    const char* Name;
    TLaterPassStopper::TWhen When;
  };
  const TCase cases[] = {
      {"no stop", TLaterPassStopper::Never},
      {"a stop in the first fit", TLaterPassStopper::InTheFirstFit},
      {"a stop in the first branch cycle", TLaterPassStopper::InTheFirstCycle},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDispatchJob job;
    for (std::int32_t k = 0; k < 4; ++k) job.Part(30 + 10 * k, 20, 2);
    job.Space(400, 300);
    TNsParam p = TwoPassParam();  // the same orientation twice: the later pass lays the same layout
    p.OptimizeCount = 2;
    TAutoNestDispatcher d;
    std::deque<TLaterPassStopper::TCounts> nesters;  // one record a nester, in the order made
    d.FMakeNester = [&](TNestDocument* doc, const TNestingTaskInfo* task, TGroupClusterDict* g, TNestedParts* n,
                        const TNestPartShapes* init) {
      const bool later = !nesters.empty();
      auto r = std::make_unique<TLaterPassStopper>(doc, task, g, n, init, nesters.emplace_back());
      r->FNestParam.NestTime = -1;
      if (later) r->When = c.When;
      return r;
    };
    std::vector<TNestResult*> answers;
    std::uint64_t keptByTheFirst = 0;
    std::int32_t copiesKept = -1;
    d.FOnJobDone = [&](TAutoNester& n) {
      TOneResult& info = *n.BestResult()->AbstractInfo();
      if (answers.empty()) {
        // The first pass's answer ranks above any layout of the same parts.
        info.UsageRate += 50.0;
        info.AvgUsageRate += 50.0;
        info.LastPlateRate += 50.0;
        keptByTheFirst = BestResultInfo->KeptCount();
        BestResultInfo->ReadResult([&](const TNestResult& r) { copiesKept = PlacedCopies(r); });
      } else {
        EXPECT_FALSE(info.BetterThan(*answers[0]->AbstractInfo()));
      }
      answers.push_back(n.BestResult());
    };
    TNestShowInfo::FKeepResult.store(true);
    const std::unique_ptr<TNestResult> result = job.Run(d, p);
    const std::uint64_t kept = BestResultInfo->KeptCount();
    const std::unique_ptr<TNestResult> last = BestResultInfo->TakeResult();
    TNestShowInfo::FKeepResult.store(false);
    ClearJobStops();

    ASSERT_EQ(nesters.size(), 2u);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_GT(keptByTheFirst, 0u);
    EXPECT_EQ(copiesKept, 8) << "the first pass placed every copy";
    EXPECT_GE(nesters[1].HandOvers, 2) << "the later first fit reached its hand-overs";
    if (c.When != TLaterPassStopper::InTheFirstFit) {
      EXPECT_GT(nesters[1].Cycles, 0) << "the later pass reached its branch cycles";
    }
    EXPECT_EQ(kept, keptByTheFirst) << "the later pass handed nothing over";
    ASSERT_TRUE(last);
    EXPECT_EQ(PlacedCopies(*last), 8);
    EXPECT_EQ(result.get(), answers[0]) << "the job answers the earlier pass's layout";
    ASSERT_TRUE(result);
    EXPECT_EQ(result->FResultStatus.Status.Contains(rsCustomStop), c.When != TLaterPassStopper::Never);
  }
}

}  // namespace
}  // namespace quorvan::test
