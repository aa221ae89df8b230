// A stop that reaches the strategy's set-up: the constructor runs the shape analysis (width list,
// classification, the rectangle workers' set-up, the circle test, the rectangle shares), and a
// stop there ends an NFP of that analysis with an error. Wherever the error comes, the workers
// already started are stopped and joined and the block dictionaries made are freed before the
// error leaves the constructor (the leak check of the sanitizer build sees the dictionaries).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "blocknest/BlockNester.h"
#include "multiplate/MultiRectNestThread.h"
#include "platform/circlepack/CirclePacking.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"
#include "strategy/SetupStopTestUtil.h"
#include "strategy/UtilStrategyTestUtil.h"

namespace quorvan {
namespace {

using test::TProbeShape;
using test::TStopProbe;
using test::TStrategyJob;

// Every rectangle method runs until the job-wide stop reaches it (or the test lets it go).
std::atomic<bool> GRelease{false};
bool JobStopped() { return RectNestStopped() || TBlockNester::IsTerminated() || GRelease.load(); }
void InstallStopWaitingMethods() {
  const auto wait = [](auto&&...) {
    while (!JobStopped()) std::this_thread::yield();
    return 0;
  };
  TMultiRectMethods m;
  m.MultiRectMultiNest = wait;
  m.MultiRectStripNest = wait;
  m.MultiRectMultiPlateDFS = wait;
  m.MultiRectMultiPlateRSKF = wait;
  m.MultiPlateFourDivBlock = wait;
  m.MultiPlateSVCNest = wait;
  m.MultiPlateTreeSearch = wait;
  m.MultiPlateColumnGeneration = wait;
  m.AdjustToCommon = [](TNestPartBlock*, const TNsParam&) {};
  TMultiRectNestThread::SetMethods(m);
}

struct TCase {
  const char* Name;
  std::int32_t Level;
  std::int32_t Optimize;
  double Fill;  // of every part: 1 gives rectangles, 0.7 circle-like parts
  std::uint8_t Feature;
  bool StopsAmongWorkers;  // some analysis calls come after rectangle workers have started
};

// Builds the strategy of a small job with the stop at analysis call StopAt; answers the probe.
TStopProbe BuildWithStopAt(const TCase& c, int StopAt, bool& Threw, std::string& Error) {
  TNsParam p;
  p.OptimizeCount = c.Optimize;
  p.StrategyLevel = c.Level;
  p.AngleStep = 90;
  p.NestPriority = -1;
  TStopProbe probe;
  TStrategyJob job(p);
  TBlockNester::Initialize();
  TMultiRectNestThread::Initialize();
  InstallStopWaitingMethods();
  GRelease.store(false);
  for (int k = 0; k < 3; ++k) {
    auto s = std::make_unique<TProbeShape>(&job.Doc(), 10.0 + 2 * k, 5.0 + k, probe);
    s->Counts(20, 20);
    s->Fill(c.Fill).Feature(c.Feature);
    job.Parts.Add(s.get());
    job.Owned.push_back(std::move(s));
  }
  job.Plate(100, 50);
  job.Plate(100, 50);
  job.Task = std::make_unique<TNestingTaskInfo>(job.Parts, job.Plates, nullptr, p);
  job.Add = std::make_unique<TAddStrategy>(&job.Doc(), p, nullptr, nullptr);
  probe.StopAt = StopAt < 0 ? -1 : probe.Calls + StopAt;  // counted from the strategy's constructor on
  Threw = false;
  try {
    job.Strategy = std::make_unique<test::TTestStrategy>(&job.Doc(), job.Add.get(), job.Task.get());
  } catch (const ENestError& e) {
    Threw = true;
    Error = e.what();
  }
  // Whatever a failed constructor started has ended by now.
  if (Threw) {
    EXPECT_EQ(TMultiRectNestThread::LeaveCounter(), TMultiRectNestThread::EnterCounter())
        << "a rectangle worker outlived the failed set-up";
  }
  GRelease.store(true);
  TStopProbe::Clear();
  job.Strategy.reset();
  TMultiRectNestThread::Finalize();
  TBlockNester::Finalize();
  TMultiRectNestThread::ResetMethods();
  RectNestTerminated.store(false);
  ColumnGenerationTerminated.store(false);
  TBlockNester::SetTerminate(false);
  TCirclePacking::FClassStop.store(false);
  TUtilStrategy::FGoBreak.store(false);
  return probe;
}

// The stop at each analysis call of the set-up in turn, until a set-up runs through.
TEST(StrategySetupStop, AStopAtEachStageLeavesNoWorkerAndNoDictionary) {
  const TCase cases[] = {
      {"all workers, rectangles", 1, 9, 1.0, 2, true},
      {"level 0, rectangles", 0, 9, 1.0, 2, false},
      {"all workers, circle-like parts", 1, 9, 0.7, 3, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    int stops = 0, withWorkers = 0;
    for (int at = 0; at < 1000; ++at) {
      SCOPED_TRACE(at);
      bool threw = false;
      std::string error;
      const TStopProbe probe = BuildWithStopAt(c, at, threw, error);
      ASSERT_EQ(threw, probe.Stopped) << "only the stop ends the set-up";
      if (!threw) break;
      EXPECT_EQ(error, "NFP calculation stopped");
      ++stops;
      if (probe.StartedAtStop > 0) ++withWorkers;
    }
    EXPECT_GT(stops, 3) << "the set-up reads the shapes at several stages";
    if (c.StopsAmongWorkers) {
      EXPECT_GT(withWorkers, 0) << "some stops come after rectangle workers have started";
    }
  }
}

}  // namespace
}  // namespace quorvan
