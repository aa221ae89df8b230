// The host's wait for the nesting (host/RunNest.h, WaitForNest): what it answers when the wait runs
// out while the job still runs, when the job answers in time (once it has freed what it held), and
// when it ends with an error.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "dispatch/AutoNestDispatcher.h"
#include "host/HostJob.h"
#include "host/RunNest.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/results/BestResult.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

// A layout of copies of the job's square on its plate.
std::unique_ptr<TNestResult> Layout(const TJob& job, std::int32_t copies) {
  auto result = std::make_unique<TNestResult>(nullptr);
  TNestedPartResultList parts;
  for (std::int32_t i = 0; i < copies; ++i) {
    auto placed = std::make_shared<TNestedPartResult>();
    placed->FPart = job.Parts[0];
    placed->FTranslation = TPoint2D(20.0 * i, 0.0);
    parts.push_back(std::move(placed));
  }
  result->Add(std::make_unique<TNestedPlateResult>(job.Plates[0], std::move(parts), nullptr));
  return result;
}

std::int32_t Copies(const TNestResult& result) {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < result.Count(); ++i) n += static_cast<std::int32_t>(result[i]->NestedParts.size());
  return n;
}

// A test clock whose time moves only once the nesting call has done what it does first, so that a
// wait on it runs out neither before nor after that, however the threads are scheduled.
class TGatedClock : public TFakeClock {
 public:
  explicit TGatedClock(std::shared_future<void> Open) : FOpen(std::move(Open)) {}
  void SleepMs(std::int64_t ms) override {
    FOpen.wait();
    TFakeClock::SleepMs(ms);
  }

 private:
  std::shared_future<void> FOpen;
};

// The nesting call stands in for the job: it may hand a layout to the mailbox, as the first fit
// does as it grows, then it nests on (until the test lets it go), answers its own layout, or
// ends with an error, with or without the stop. Whatever it did, it then frees what it holds
// until the test lets it go, so that it still runs when the wait answers.
TEST(NestWait, TheWaitThatRunsOutAnswersTheLayoutKeptMarkedStopped) {
  enum TEnd { NestsOn, Answers, Fails, FailsAtStop };
  struct TCase {
    const char* Name;
    double Wait;          // seconds the host waits, 0: as long as it takes
    std::int32_t Kept;    // copies of the layout the call hands to the mailbox, 0: none
    TEnd End;
    std::int32_t Answer;  // copies of the answer; -1: no answer; -2: the error is raised
    bool Stopped;         // the answer is marked rsCustomStop
  };
  const TCase cases[] = {
      {"the wait runs out after a layout was kept", 5.0, 2, NestsOn, 2, true},
      {"the wait runs out before any layout", 5.0, 0, NestsOn, -1, false},
      {"the call answers in time", 5.0, 2, Answers, 3, false},
      {"the call answers, the wait unlimited", 0.0, 2, Answers, 3, false},
      {"the stop ends the call with an error", 0.0, 2, FailsAtStop, 2, true},
      {"the stop ends the call with an error before any layout", 0.0, 0, FailsAtStop, -2, false},
      {"an error without the stop", 0.0, 2, Fails, -2, false},
  };
  const TJobModelScope jobModel;
  const TJob job = ReadJob(R"({"plates": [{"shape": {"width": 100, "height": 100}, "amount": 1}],
                               "parts": [{"id": "Q", "amount": 3, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}}]})",
                           ".");
  ASSERT_NE(BestResultInfo, nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    BestResultInfo->Initialize();
    struct TGate {
      std::promise<void> Done, Release, Ended;  // the call's first steps; its end; its return
    };
    auto gate = std::make_shared<TGate>();
    TGatedClock clock(gate->Done.get_future().share());
    TClockGuard clockGuard(&clock);
    std::shared_future<void> released = gate->Release.get_future().share();
    std::future<void> ended = gate->Ended.get_future();
    const TCase& row = c;
    TNestCall call = [gate, released, &job, &row](const TNestHandOver& handOver) {
      struct TEndSignal {
        TGate& G;
        ~TEndSignal() { G.Ended.set_value(); }
      } endSignal{*gate};
      if (row.Kept > 0) BestResultInfo->KeepResult(Layout(job, row.Kept));
      if (row.End == NestsOn) {
        gate->Done.set_value();
        released.wait();
      }
      if (row.End == Answers) {
        handOver(Layout(job, 3), nullptr);
        gate->Done.set_value();
      }
      if (row.End == FailsAtStop) TAutoNestDispatcher::FStop.store(true);
      if (row.End == Fails || row.End == FailsAtStop) throw ENestError("NFP calculation stopped");
      released.wait();  // freeing
    };
    bool running = false;
    std::unique_ptr<TNestResult> answer;
    bool raised = false;
    try {
      answer = WaitForNest(call, c.Wait, &running);
    } catch (const ENestError& e) {
      raised = true;
      EXPECT_STREQ(e.what(), "NFP calculation stopped");
    }
    const std::int64_t waited = clock.NowMs();
    gate->Release.set_value();
    ended.wait();
    if (c.End == Fails || c.End == FailsAtStop) gate->Done.set_value();  // the clock moves again
    TAutoNestDispatcher::FStop.store(false);
    TNestShowInfo::FKeepResult.store(false);

    EXPECT_EQ(raised, c.Answer == -2);
    EXPECT_EQ(answer != nullptr, c.Answer >= 0);
    if (answer != nullptr) {
      EXPECT_EQ(Copies(*answer), c.Answer);
      EXPECT_EQ(answer->FResultStatus.Status.Contains(rsCustomStop), c.Stopped);
    }
    if (c.End == NestsOn) {
      EXPECT_TRUE(running) << "the call still nests";
      EXPECT_GE(waited, static_cast<std::int64_t>(c.Wait * 1000.0)) << "the wait ran out on the clock";
    } else if (c.End == Answers) {
      EXPECT_TRUE(running) << "the call still frees what it held";
      const double most = c.Wait > 0.0 ? c.Wait : ReleaseWaitSeconds;
      EXPECT_LE(waited, static_cast<std::int64_t>(most * 1000.0) + 50) << "answered once the wait for the freeing ran out";
    }
  }
}

// A call that frees what it held soon after its answer: the wait answers once it has (on the real
// clock, so that the freeing takes its time while the wait waits), with or without a limit.
TEST(NestWait, TheAnswerComesOnceTheCallHasFreedWhatItHeld) {
  const TJobModelScope jobModel;
  const TJob job = ReadJob(R"({"plates": [{"shape": {"width": 100, "height": 100}, "amount": 1}],
                               "parts": [{"id": "Q", "amount": 3, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}}]})",
                           ".");
  for (const double wait : {30.0, 0.0}) {
    SCOPED_TRACE(wait);
    auto freed = std::make_shared<std::atomic<bool>>(false);
    TNestCall call = [&job, freed](const TNestHandOver& handOver) {
      handOver(Layout(job, 3), nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      freed->store(true);
    };
    bool running = true;
    const std::unique_ptr<TNestResult> answer = WaitForNest(call, wait, &running);
    EXPECT_TRUE(freed->load()) << "answered before the call had freed what it held";
    EXPECT_FALSE(running);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(Copies(*answer), 3);
    TNestShowInfo::FKeepResult.store(false);
  }
}

// The host's time limit that runs out while the job sets up, before it placed any copy: the stop
// is not lost at the start of the pass, and the job answers no copy, marked as stopped (the host
// then writes nothing). The clock stands still until the job reports its start (its first
// progress report, before any copy is placed); the report then waits until the limit has stopped
// the job.
TEST(NestWait, TheLimitBeforeAnyCopyWasPlacedEndsTheJobWithNoCopy) {
  const TJobModelScope jobModel;
  const TJob job = ReadJob(R"({"plates": [{"shape": {"width": 200, "height": 200}, "amount": 1}],
                               "parts": [{"id": "L", "amount": 4,
                                          "outline": {"outer": [[0, 0], [40, 0], [40, 10], [10, 10], [10, 30], [0, 30]]}}]})",
                           ".");
  std::promise<void> started;
  TGatedClock clock(started.get_future().share());
  TClockGuard clockGuard(&clock);
  std::atomic<int> reports{0};
  std::atomic<int> placedAtStart{-1};
  const TAnProgressEvent progress = [&](const std::string&, std::int32_t, std::int32_t Pos) {
    if (reports.fetch_add(1) != 0) return;
    placedAtStart.store(Pos);
    started.set_value();
    while (!TAutoNestDispatcher::FStop.load()) std::this_thread::yield();
  };
  const std::unique_ptr<TNestResult> answer = RunNestWaiting(job, 1.0, 0.0, progress);
  const bool stopped = TAutoNestDispatcher::FStop.load();
  TAutoNestDispatcher::FStop.store(false);
  TNestShowInfo::FKeepResult.store(false);
  EXPECT_EQ(placedAtStart.load(), 0);
  EXPECT_TRUE(stopped);
  EXPECT_GE(clock.NowMs(), 1000) << "the limit ran out on the clock";
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(Copies(*answer), 0);
  EXPECT_TRUE(answer->FResultStatus.Status.Contains(rsCustomStop));
}

// The seconds of a limit in plain decimals, never an exponent, in the fewest digits that read back,
// and the message of a stop before any copy naming the limit as it is given.
TEST(NestWait, TimeLimitIsNamedInPlainDecimals) {
  const struct {
    double Seconds;
    const char* Text;
  } cases[] = {{4.98562, "4.98562"}, {2000000.0, "2000000"}, {1999999.5, "1999999.5"}, {30.0, "30"},
               {0.01, "0.01"},       {1e-7, "0.0000001"},    {0.1 + 0.2, "0.30000000000000004"}};
  for (const auto& c : cases) EXPECT_EQ(SecondsText(c.Seconds), c.Text);
  for (const std::string limit : {"5", ".5", "2000000", "007"})
    EXPECT_EQ(TimeLimitBeforeAnyCopyText(limit),
              "the time limit of " + limit + " s ended the run before any copy was placed; no result written");
}

}  // namespace
}  // namespace quorvan
