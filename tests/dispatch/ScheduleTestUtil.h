// Helpers of the iteration-budget and rect-block schedule tests: a finished job of a few part
// kinds handed to a check, and fake rectangle workers.
#pragma once

#include <map>

#include "dispatch/DispatchTestUtil.h"
#include "dispatch/RectBlockSchedule.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan::test {

// Runs a job of Kinds rectangle kinds (one copy each) on one plate and hands the finished job to
// Check. With Clear the manager's results, shuffles and best-result bookkeeping are emptied.
template <class F>
void WithKinds(std::int32_t Kinds, bool Clear, F Check) {
  TDispatchJob job;
  for (std::int32_t i = 0; i < Kinds; ++i) job.Part(10 + 3 * i, 5 + i, 1);
  job.Space(200, 200);
  TAutoNestDispatcher d;
  bool ran = false;
  d.FOnJobDone = [&](TAutoNester& n) {
    TResultManager& m = *n.GetNestManager();
    if (Clear) {
      m.FResults.clear();
      n.FCurrentBest = n.FSecondBest = -1;
    }
    m.FShuffleNodes.clear();
    m.FUseShuffle = -1;
    n.FUpdateTimes = 0;
    TUtilStrategy& s = *n.Strategy();
    s.FUtilizationRate->Clear();
    s.FRectRatio = 0;
    s.FRectPartNum = 0;
    Check(n, m, s);
    m.FResults.clear();
    m.FShuffleNodes.clear();
    ran = true;
  };
  job.Run(d, JobParam());
  EXPECT_TRUE(ran);
}

// A rectangle worker whose existence, finishing, suspension and blocks the test sets.
struct TFakeRectWorker {
  bool Exists = true;
  bool Finished = false;
  bool Suspended = false;
  std::int32_t Pending = 0;  // blocks the worker hands over when it ends
  std::int32_t SizeCodes = 0;
  std::int32_t Blocks = 0;
  std::int32_t Waits = 0;
  std::int32_t Stops = 0;
};

// Waits follow the strategy's wait routines: 0 at once for a finished worker whose store holds
// blocks; a stop request ends the worker; an unsuspended worker is joined; a worker that has
// ended moves its blocks into the store (one size code) and the wait answers their count.
class TFakeRectWorkers : public TRectWorkerAccess {
 public:
  TFakeRectWorkers() : TRectWorkerAccess(nullptr) {}
  std::map<TRectWorker, TFakeRectWorker> W;
  std::int32_t DStarts = 0, CGStarts = 0;
  bool Ilp = false, IlpDone = false, IlpRun = false, IlpMayStart = false;
  std::int32_t IlpBlockCount = 0, IlpJoins = 0, IlpEarly = 0;
  struct TCircle {
    bool Exists = false, Finished = false;
    std::int32_t Blocks = 0;
  } Circles[3];

  bool Exists(TRectWorker w) const override { return W.count(w) > 0 && W.at(w).Exists; }
  bool Finished(TRectWorker w) const override { return W.count(w) > 0 && W.at(w).Finished; }
  std::int32_t Collect(TRectWorker w, bool Stop) override {
    if (!Exists(w)) return 0;
    TFakeRectWorker& f = W[w];
    ++f.Waits;
    if (f.Finished && f.SizeCodes > 0) return 0;
    if (Stop) {
      ++f.Stops;
      f.Finished = true;
    } else if (!f.Suspended) {
      f.Finished = true;
    }
    if (!f.Finished) return 0;
    const std::int32_t n = f.Pending;
    f.Pending = 0;
    if (n > 0 && f.SizeCodes == 0) f.SizeCodes = 1;
    f.Blocks += n;
    return n;
  }
  std::int32_t StoreSizeCodes(TRectWorker w) const override { return W.count(w) > 0 ? W.at(w).SizeCodes : 0; }
  std::int32_t StoreBlocks(TRectWorker w) const override { return W.count(w) > 0 ? W.at(w).Blocks : 0; }
  void StartD() override { ++DStarts; }
  void StartCG() override { ++CGStarts; }
  bool CircleExists(std::int32_t i) const override { return Circles[i].Exists; }
  bool CircleFinished(std::int32_t i) const override { return Circles[i].Finished; }
  std::int32_t CircleBlocks(std::int32_t i) const override { return Circles[i].Blocks; }
  bool IlpExists() const override { return Ilp; }
  bool IlpFinished() const override { return IlpDone; }
  bool IlpRunning() const override { return IlpRun; }
  bool CanStartILP() const override { return IlpMayStart; }
  void JoinIlp() override { ++IlpJoins; }
  std::int32_t IlpBlocks() const override { return IlpBlockCount; }
  void FinishIlpEarly() override { ++IlpEarly; }
};

}  // namespace quorvan::test
