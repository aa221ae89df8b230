// The multi-circle nest thread: its spaces, the bounded wait for the hole-filling thread, the
// greedy nest's arguments and an exception of the nest.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "jobmodel/blocks/PartBlock.h"
#include "multiplate/HoleFillingThread.h"
#include "multiplate/MultiCircleNesterThread.h"
#include "multiplate/SuiteTestUtil.h"
#include "platform/rtl/Clock.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// A hole-filling thread that runs until the fake clock has moved 6 s past its start, or until it
// is stopped.
class TSlowHoleThread : public THoleFillingThread {
 public:
  // The limit is an absolute reading of the clock, not a duration: with a fake clock that starts
  // at 0, 6000 means six seconds of fake time.
  explicit TSlowHoleThread(std::int64_t untilMs) : FUntil(untilMs) {}
  // The body reads FUntil and is this class's override, so it has to be stopped and joined before
  // this part of the object goes away.
  ~TSlowHoleThread() override {
    Terminate();
    WaitFor();
  }

 protected:
  void Execute() override {
    while (!Terminated() && Clock().NowMs() < FUntil) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }

 private:
  std::int64_t FUntil;
};

// The runner is static and the test's lambda holds references to locals. Declared first in the
// test, the guard is destroyed last, after the thread that may call the runner, and it also resets
// on an early exit.
struct TRunnerGuard {
  ~TRunnerGuard() { TMultiCircleNesterThread::SetGreedyRunner(nullptr); }
};

}  // namespace

TEST(CircleThread, OneSpacePerRectangularPlateWithoutFixedParts) {
  TSuiteJob job;
  job.Plate(300, 200, 3);
  job.Plate(300, 200);  // equal sizes give one space each
  job.FixedPartPlate(300, 200);
  job.Plate(100, 80);
  TMultiCircleNesterThread thread(true, job.Plates, job.Shapes, true, 1.0, 2, -1);
  // The plate with a fixed part is skipped without leaving a gap, so the 100 x 80 plate, added
  // fourth, is space 2. The copies of a plate become its Ratio.
  ASSERT_EQ(thread.FSpaceList.Count(), 3);
  EXPECT_EQ(thread.FSpaceList[0].Ratio, 3);
  EXPECT_EQ(thread.FSpaceList[0].Rect, TRect2D(0, 0, 300, 200));
  EXPECT_EQ(thread.FSpaceList[1].Ratio, 1);
  EXPECT_EQ(thread.FSpaceList[2].Rect, TRect2D(0, 0, 100, 80));
  EXPECT_DOUBLE_EQ(thread.FGap, 1.0);
  EXPECT_EQ(thread.FMainStrategy, 2);
  EXPECT_EQ(thread.FNestTimeLimit, -1);
  EXPECT_TRUE(thread.Suspended());
}

TEST(CircleThread, WaitsForTheHoleFillingThreadAtMostFiveSeconds) {
  TFakeClock clock;
  const TClockGuard guard(&clock);
  TSuiteJob job;
  job.Plate(300, 200);
  {
    // No hole-filling thread: no wait.
    TMultiCircleNesterThread thread(true, job.Plates, job.Shapes, true, 0.0, 0, -1);
    EXPECT_EQ(clock.NowMs(), 0);
  }
  // 6000 lies beyond the five-second bound, so the constructor's wait must end by its limit while
  // the body still runs. The 100 ms above 5000 leave room for the last polling step.
  auto holes = std::make_shared<TSlowHoleThread>(6000);
  THoleFillingThread::SetInstance(holes);
  holes->Start();
  {
    TMultiCircleNesterThread thread(true, job.Plates, job.Shapes, true, 0.0, 0, -1);
    EXPECT_GE(clock.NowMs(), 5000);
    EXPECT_LT(clock.NowMs(), 5100);
    EXPECT_FALSE(holes->Finished());
  }
  THoleFillingThread::ClearInstance(holes.get());
  // The clock stands below 6000 here, so the body would not end by itself yet; Terminate has to
  // precede the join.
  holes->Terminate();
  holes->WaitFor();
}

TEST(CircleThread, RunsTheGreedyNestAboveNormalAndKeepsBlocksOfAFailedNest) {
  const TRunnerGuard restore;
  TSuiteJob job;
  job.Plate(300, 200, 2);
  // The starting values differ from the expected 1, 1 and 2, so a runner that is not called fails
  // the checks.
  std::int32_t spaces = 0, strategy = -1, limit = 0;
  TMultiCircleNesterThread::SetGreedyRunner(
      [&](const TNestSpaceList& s, const TNestPartShapes&, const TCircleCenters&, const std::vector<double>&,
          std::vector<std::int32_t>&, double, std::int32_t mainStrategy, TNestPartBlockList& blocks,
          std::int32_t timeLimit) {
        spaces = s.Count();
        strategy = mainStrategy;
        limit = timeLimit;
        blocks.AddBlock(std::make_unique<TNestPartBlock>(&job.F.Doc, 0.0));
        throw std::runtime_error("circle packer failed");
      });
  TMultiCircleNesterThread thread(false, job.Plates, job.Shapes, true, 0.0, 1, 2);
  // Created with false, the thread runs without a Start call. The join also makes the values
  // written by the runner readable here.
  thread.WaitFor();
  EXPECT_EQ(spaces, 1);
  EXPECT_EQ(strategy, 1);
  EXPECT_EQ(limit, 2);
  EXPECT_EQ(thread.Priority(), tpAboveNormal);
  EXPECT_EQ(thread.FatalMessage(), "circle packer failed");
  EXPECT_EQ(thread.FPackingResult.BlockCount(), 1);
}
