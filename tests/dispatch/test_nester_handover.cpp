// The first fit's hand-overs to the best-result mailbox: the first registration reaches it at
// once, a layout under way goes as incomplete, and in a later pass a layout under way is ranked
// against an earlier answer that is itself incomplete. A stop inside the nester's set-up leaves
// no hole-filling worker registered.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "blocknest/BlockNester.h"
#include "dispatch/DispatchTestUtil.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/BestResult.h"
#include "multiplate/HoleFillingThread.h"
#include "platform/circlepack/CirclePacking.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"
#include "strategy/SetupStopTestUtil.h"
#include "strategy/UtilStrategy.h"
#include "strategy/UtilStrategyTestUtil.h"

namespace quorvan::test {
namespace {

std::int32_t PlacedCopies(const TNestResult& R) {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < R.Count(); ++i) n += static_cast<std::int32_t>(R[i]->NestedParts.size()) * R[i]->Amount;
  return n;
}

std::int32_t CopiesOnPlates(const TNestPlates& Plates) {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < Plates.Count(); ++i) n += Plates[i]->NestedParts().Count();
  return n;
}

void ClearStops() {
  TNestShowInfo::FKeepResult.store(false);
  ClearJobStops();
}

// What one hand-over put in the mailbox, read as a host at its deadline would.
struct TSeen {
  std::int32_t OnPlates = 0;
  std::int32_t Kept = -1;  // copies in the mailbox, -1 when it was empty
  bool Completed = true;
};

// Reads (and empties) the mailbox after each of the first fit's hand-overs; stops the job after
// the hand-over numbered StopAfter (0 never).
class TReadingNester : public TAutoNester {
 public:
  using TAutoNester::TAutoNester;
  void KeepLayoutSoFar() override {
    TAutoNester::KeepLayoutSoFar();
    TSeen seen;
    seen.OnPlates = CopiesOnPlates(*FPlates);
    const std::unique_ptr<TNestResult> kept = BestResultInfo->TakeResult();
    if (kept != nullptr) {
      seen.Kept = PlacedCopies(*kept);
      seen.Completed = kept->AbstractInfo() != nullptr && kept->AbstractInfo()->Completed;
    }
    Seen->push_back(seen);
    if (static_cast<std::int32_t>(Seen->size()) == StopAfter) TAutoNestDispatcher::NestStop();
  }
  std::vector<TSeen>* Seen = nullptr;
  std::int32_t StopAfter = 0;
};

// Makes the dispatcher's nesters read every hand-over into Seen, stopping after StopAfter.
void ReadEveryHandOver(TAutoNestDispatcher& D, std::vector<TSeen>& Seen, std::int32_t StopAfter = 0) {
  D.FMakeNester = [&Seen, StopAfter](TNestDocument* doc, const TNestingTaskInfo* task, TGroupClusterDict* g,
                                     TNestedParts* n, const TNestPartShapes* init) {
    auto r = std::make_unique<TReadingNester>(doc, task, g, n, init);
    r->Seen = &Seen;
    r->StopAfter = StopAfter;
    return r;
  };
}

// A job of one copy of each of five parts on a plate that takes them all.
void FiveParts(TDispatchJob& Job) {
  for (std::int32_t k = 0; k < 5; ++k) Job.Part(30 + 10 * k, 20, 1);
  Job.Space(400, 300);
}

// The job's stop right after the first registration (a host's deadline there) finds that
// registration's copy in the mailbox, as a layout not yet complete.
TEST(NesterHandOver, TheFirstRegistrationReachesTheMailboxAtOnce) {
  for (const bool fakeClock : {true, false}) {
    SCOPED_TRACE(fakeClock ? "a still test clock" : "the system clock");
    TFakeClock clock(5000);
    std::unique_ptr<TClockGuard> guard;
    if (fakeClock) guard = std::make_unique<TClockGuard>(&clock);
    TDispatchJob job;
    FiveParts(job);
    TAutoNestDispatcher d;
    std::vector<TSeen> seen;
    ReadEveryHandOver(d, seen, 1);
    TNestShowInfo::FKeepResult.store(true);
    const std::unique_ptr<TNestResult> result = job.Run(d, JobParam());
    (void)BestResultInfo->TakeResult();
    ClearStops();

    ASSERT_GE(seen.size(), 1u);
    EXPECT_EQ(seen[0].OnPlates, 1) << "one copy a registration";
    EXPECT_EQ(seen[0].Kept, 1) << "the first copy placed is in the mailbox";
    EXPECT_FALSE(seen[0].Completed) << "a layout under way is not complete";
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->FResultStatus.Status.Contains(rsCustomStop));
  }
}

// Every hand-over of a layout under way says so; the pass's finished answer is complete.
TEST(NesterHandOver, ALayoutUnderWayGoesAsIncompleteTheFinishedOneAsComplete) {
  TFakeClock clock;  // still: every registration hands over
  TClockGuard guard(&clock);
  TDispatchJob job;
  FiveParts(job);
  TAutoNestDispatcher d;
  std::vector<TSeen> seen;
  ReadEveryHandOver(d, seen);
  TNsParam p = JobParam();
  p.OptimizeCount = 1;
  TNestShowInfo::FKeepResult.store(true);
  const std::unique_ptr<TNestResult> result = job.Run(d, p);
  const std::unique_ptr<TNestResult> last = BestResultInfo->TakeResult();
  ClearStops();

  ASSERT_GE(seen.size(), 2u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].Kept, seen[i].OnPlates);
    EXPECT_EQ(seen[i].Completed, seen[i].OnPlates == 5) << "complete only once every copy is placed";
  }
  EXPECT_LT(seen[0].OnPlates, 5);
  ASSERT_TRUE(last);
  EXPECT_EQ(PlacedCopies(*last), 5);
  ASSERT_NE(last->AbstractInfo(), nullptr);
  EXPECT_TRUE(last->AbstractInfo()->Completed);
  ASSERT_TRUE(result);
  EXPECT_EQ(PlacedCopies(*result), 5);
}

// Counts a later pass's hand-overs (the dispatcher frees its nesters).
class TCountingNester : public TAutoNester {
 public:
  TCountingNester(TNestDocument* Doc, const TNestingTaskInfo* Task, TGroupClusterDict* Groups, TNestedParts* Nested,
                  const TNestPartShapes* Init, std::vector<std::uint64_t>& KeptAfter)
      : TAutoNester(Doc, Task, Groups, Nested, Init), FKeptAfter(KeptAfter) {}
  void KeepLayoutSoFar() override {
    TAutoNester::KeepLayoutSoFar();
    FKeptAfter.push_back(BestResultInfo->KeptCount());
  }

 private:
  std::vector<std::uint64_t>& FKeptAfter;
};

// No pass places every copy (the plate holds one of the three big parts). The first pass's
// incomplete answer is made to rank far above, or far below, anything of the later pass; the
// later pass's layouts under way (incomplete as well) are ranked against it: above them it keeps
// the mailbox, below them the later first registration is handed over at once.
TEST(NesterHandOver, ALaterLayoutUnderWayIsRankedAgainstAnIncompleteEarlierAnswer) {
  struct TCase {
    const char* Name;
    double EarlierArea;  // the first pass's placed area, as its answer states it
    bool LaterHandsOver;
  };
  const TCase cases[] = {
      {"the earlier answer ranks above", 1e9, false},
      {"the earlier answer ranks below", 11.0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The system clock: a test clock would run the job's minute limit out through the sleeps of
    // its timer.
    TDispatchJob job;
    for (std::int32_t k = 0; k < 4; ++k) job.Part(30 + 10 * k, 20, 2);
    job.Part(300, 250, 3);
    job.Space(400, 300);
    TNsParam p = TwoPassParam();
    p.OptimizeCount = 2;
    TAutoNestDispatcher d;
    std::deque<std::vector<std::uint64_t>> keptAfter;  // per nester, the mailbox's count after each hand-over
    d.FMakeNester = [&](TNestDocument* doc, const TNestingTaskInfo* task, TGroupClusterDict* g, TNestedParts* n,
                        const TNestPartShapes* init) {
      auto r = std::make_unique<TCountingNester>(doc, task, g, n, init, keptAfter.emplace_back());
      r->FNestParam.NestTime = -1;
      return r;
    };
    std::vector<TNestResult*> answers;
    std::uint64_t keptByTheFirst = 0;
    d.FOnJobDone = [&](TAutoNester& n) {
      TOneResult& info = *n.BestResult()->AbstractInfo();
      if (answers.empty()) {
        EXPECT_FALSE(info.Completed);
        info.NestedTotalArea = c.EarlierArea;
        keptByTheFirst = BestResultInfo->KeptCount();
      }
      answers.push_back(n.BestResult());
    };
    TNestShowInfo::FKeepResult.store(true);
    const std::unique_ptr<TNestResult> result = job.Run(d, p);
    (void)BestResultInfo->TakeResult();
    ClearStops();

    ASSERT_EQ(keptAfter.size(), 2u);
    ASSERT_EQ(answers.size(), 2u);
    const std::vector<std::uint64_t>& later = keptAfter[1];
    ASSERT_GE(later.size(), 2u) << "the later first fit registered several times";
    // Its first registration hands over at once when it ranks above; the spacing of the later
    // ones follows the clock.
    EXPECT_EQ(later[0], keptByTheFirst + (c.LaterHandsOver ? 1 : 0));
    if (!c.LaterHandsOver) {
      for (std::size_t i = 0; i < later.size(); ++i) EXPECT_EQ(later[i], keptByTheFirst) << i;
    }
  }
}

// A stop at each shape analysis call of the nester's set-up in turn (the strategy driver's and
// the hole-filling worker's), until a set-up runs through: the constructor passes the stop's
// error on, and the hole-filling worker it started is joined and no longer registered.
TEST(NesterHandOver, AStopInTheSetUpLeavesNoHoleFillingWorkerRegistered) {
  TNsParam p;
  p.StrategyLevel = 1;
  p.OptimizeCount = 9;
  p.AngleStep = 90;
  p.NestPriority = -1;
  ASSERT_TRUE(THoleFillingThread::Wanted(p));
  int stops = 0, registered = 0;
  for (int at = 0; at < 1000; ++at) {
    SCOPED_TRACE(at);
    TJobModelScope scope;
    TBlockNester::Initialize();
    TMultiRectNestThread::Initialize();
    TStopProbe probe;
    TStrategyJob job(p);
    for (int k = 0; k < 3; ++k) {
      auto s = std::make_unique<TProbeShape>(&job.Doc(), 10.0 + 2 * k, 5.0 + k, probe);
      s->Counts(4, 4);
      job.Parts.Add(s.get());
      job.Owned.push_back(std::move(s));
    }
    job.Plate(100, 50);
    job.Task = std::make_unique<TNestingTaskInfo>(job.Parts, job.Plates, nullptr, p);
    probe.StopAt = probe.Calls + at;  // counted from the nester's constructor on
    bool threw = false;
    try {
      TAutoNester nester(&job.Doc(), job.Task.get(), nullptr, nullptr, &job.Parts);
      registered += THoleFillingThread::GetInstance() ? 1 : 0;
    } catch (const ENestError& e) {
      threw = true;
      EXPECT_STREQ(e.what(), "NFP calculation stopped");
      EXPECT_FALSE(THoleFillingThread::GetInstance()) << "the failed nester's worker is still registered";
    }
    TStopProbe::Clear();
    TMultiRectNestThread::Finalize();
    TBlockNester::Finalize();
    ClearStops();
    RectNestTerminated.store(false);
    ColumnGenerationTerminated.store(false);
    TBlockNester::SetTerminate(false);
    ASSERT_EQ(threw, probe.Stopped) << "only the stop ends the set-up";
    if (!threw) break;
    ++stops;
  }
  EXPECT_GT(stops, 3) << "the set-up reads the shapes at several stages";
  EXPECT_EQ(registered, 1) << "a whole nester registers its worker";
}

}  // namespace
}  // namespace quorvan::test
