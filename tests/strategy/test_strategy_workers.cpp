// The strategy's worker roster and the job driver's waits on a small job with fake rectangle
// methods: which threads start under which parameters, what the waits answer, and that freeing
// the strategy joins every worker.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "blocknest/BlockNester.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "multiplate/MultiRectNestThread.h"
#include "multiplate/RectThreadTestUtil.h"
#include "platform/circlepack/CirclePacking.h"
#include "platform/rectpack/RectNest.h"
#include "strategy/UtilStrategyTestUtil.h"

namespace quorvan {
namespace {

using test::TFakeMethods;
using test::TStrategyJob;
using test::TTestStrategy;

// The two arguments decide which workers start: 8 for optimize starts none in these tests, while 9
// does. The 90-degree step is the largest one here that still lets rectangle threads start.
TNsParam WorkerParam(std::int32_t optimize, std::int32_t level) {
  TNsParam p;
  p.OptimizeCount = optimize;
  p.StrategyLevel = level;
  p.AngleStep = 90;
  p.NestPriority = -1;
  return p;
}

// The class-wide set-up and the fake methods must be in place before Build, because the strategy's
// constructor already starts workers, and these call whatever methods are installed then.
struct WorkerJob : TStrategyJob {
  explicit WorkerJob(TNsParam p) : TStrategyJob(std::move(p)) {
    TBlockNester::Initialize();
    TMultiRectNestThread::Initialize();
    Fake.Install();
  }
  // The strategy goes first, since freeing it joins the workers. Finalizing the classes or
  // resetting the methods earlier would pull shared state from under running threads.
  ~WorkerJob() {
    Strategy.reset();
    TMultiRectNestThread::Finalize();
    TBlockNester::Finalize();
    TMultiRectNestThread::ResetMethods();
  }
  // As a member of the derived type it is built after the base, so Doc() exists, and it is
  // destroyed after the destructor body has joined the workers.
  TFakeMethods Fake{&Doc()};
};

// Answers true when every listed rectangle thread and all three circle nesters are null, so one
// worker of either kind is enough for false.
bool NoRectThread(const TUtilStrategy& s) {
  for (TMultiRectNestThread* t :
       {s.FRectNestThreadA, s.FRectNestThreadB, s.FRectNestThreadC, s.FRectNestThreadD, s.FRectNestThreadE,
        s.FRectNestThreadF, s.FRectNestThreadFR, s.FRectNestThreadG, s.FRectNestThreadP, s.FRectNestThreadQ,
        s.FRectNestThreadX, s.FRectNestThreadY, s.FRectNestThreadYR, s.FRectNestThreadYS, s.FRectNestThreadYT,
        s.FRectNestThreadZ})
    if (t != nullptr) return false;
  return s.FMultiCircleNester0 == nullptr && s.FMultiCircleNester1 == nullptr && s.FMultiCircleNester2 == nullptr;
}

TEST(StrategyWorkers, LowEffortStartsNothingAndClearsTheJobWideStops) {
  WorkerJob job(WorkerParam(8, 1));
  job.Shape(10, 5, 4);
  job.Plate(100, 50);
  // All three job-wide stops are raised before Build, so finding them down afterwards shows that
  // set-up clears them even when it starts no worker.
  TBlockNester::SetTerminate(true);
  RectNestTerminated.store(true);
  TCirclePacking::FClassStop.store(true);
  TTestStrategy& s = job.Build();
  EXPECT_TRUE(NoRectThread(s));
  EXPECT_FALSE(TBlockNester::IsTerminated());
  EXPECT_FALSE(RectNestTerminated.load());
  EXPECT_FALSE(TCirclePacking::FClassStop.load());
}

TEST(StrategyWorkers, RotationAbove90StartsNoRectangleThread) {
  TNsParam p = WorkerParam(9, 1);
  // One degree above the limit. Optimize 9 and level 1 would otherwise start threads, as the
  // joining test below shows with a step of 90.
  p.AngleStep = 91;
  WorkerJob job(p);
  job.Shape(10, 5, 4);
  job.Plate(100, 50);
  EXPECT_TRUE(NoRectThread(job.Build()));
}

TEST(StrategyWorkers, AThreadWithNothingToPackIsFreed) {
  // Same parameters as the level 0 test below, but no shape is added. A and B must then end up
  // null, not as idle threads.
  WorkerJob job(WorkerParam(9, 0));
  job.Plate(100, 50);
  TTestStrategy& s = job.Build();
  EXPECT_EQ(s.FRectNestThreadA, nullptr);
  EXPECT_EQ(s.FRectNestThreadB, nullptr);
}

TEST(StrategyWorkers, LevelZeroStartsAAndBOnlyAndTheirBlocksAreFiledOnce) {
  WorkerJob job(WorkerParam(9, 0));
  job.Shape(10, 5, 4);
  job.Shape(12, 5, 4);
  job.Plate(100, 50);
  job.Plate(100, 50);
  TTestStrategy& s = job.Build();
  ASSERT_NE(s.FRectNestThreadA, nullptr);
  ASSERT_NE(s.FRectNestThreadB, nullptr);
  for (TMultiRectNestThread* t : {s.FRectNestThreadE, s.FRectNestThreadF, s.FRectNestThreadFR, s.FRectNestThreadY,
                                  s.FRectNestThreadYT, s.FRectNestThreadX, s.FRectNestThreadZ})
    EXPECT_EQ(t, nullptr);
  EXPECT_EQ(s.FMultiCircleNester0, nullptr);
  // The wait answers how many blocks it moved into the dictionary, which was empty before, so the
  // answer equals the total. A second wait finds them taken and answers 0; the check is skipped if
  // nothing was filed, as it would prove nothing.
  const std::int32_t filed = s.WaitForRectNestA(false);
  EXPECT_EQ(filed, s.FNestBlocksA->TotalCount());
  if (filed > 0) {
    EXPECT_EQ(s.WaitForRectNestA(false), 0);  // taken before
  }
  s.StartThreadsWhileNesting();                            // level 0: nothing later
  EXPECT_EQ(s.FRectNestThreadYS, nullptr);
  s.StartRectNestThreadD();
  TMultiRectNestThread* d = s.FRectNestThreadD;
  // The second start must leave the same thread object in place; a new one would leave the first
  // without an owner to join it.
  s.StartRectNestThreadD();
  EXPECT_EQ(s.FRectNestThreadD, d);  // D once
}

TEST(StrategyWorkers, WaitsWithoutThreadsAnswerNothing) {
  // Optimize 8 leaves every thread pointer null, so each wait has to return 0 at once and not
  // block or read through the pointer.
  WorkerJob job(WorkerParam(8, 1));
  job.Plate(100, 50);
  TTestStrategy& s = job.Build();
  EXPECT_EQ(s.WaitForRectNestA(true), 0);
  EXPECT_EQ(s.WaitForRectNestF(false, true), 0);
  EXPECT_EQ(s.WaitForRectNestYSAddOn(true, false), 0);
  EXPECT_EQ(s.WaitForRectNest(false, 35), 0);
  EXPECT_EQ(s.WaitForRectNest(false, 33), 0);
  EXPECT_EQ(s.GetBestRectBlocks(), nullptr);
  s.StartRectNestThreadCG();
  EXPECT_EQ(s.FRectNestThreadC, nullptr);
  s.FAutoNestCount = 6;
  s.FRectArrayMode = 13;
  s.WaitForBlockThread();  // no live match: returns at once
  s.SetThreadsTerminate();
}

// With NestTime 1 the limit falls from 28000 to 10000 and then 1000 as Seconds goes from 30 to 50
// to 100, so overrunning the time still leaves a positive limit. NestTime 0 gives 6000 at the same
// 100 seconds.
TEST(StrategyWorkers, ColumnGenerationIsPolledForTheTimeLeft) {
  struct TCase {
    std::int32_t NestTime;
    std::int64_t Seconds;
    std::int64_t Ms;
  };
  for (const TCase& c : {TCase{0, 100, 6000}, TCase{5, 100, 188000}, TCase{1, 50, 10000}, TCase{1, 100, 1000},
                         TCase{1, 30, 28000}})
    EXPECT_EQ(TUtilStrategy::ColumnGenerationLimitMs(c.NestTime, c.Seconds), c.Ms) << c.NestTime << " " << c.Seconds;
}

TEST(StrategyWorkers, FreeingTheStrategyJoinsRunningWorkers) {
  WorkerJob job(WorkerParam(9, 1));
  job.Fake.Hold.store(true);
  job.Shape(10, 5, 4);
  job.Shape(12, 5, 4);
  job.Plate(100, 50);
  job.Plate(100, 50);
  TTestStrategy& s = job.Build();
  ASSERT_NE(s.FRectNestThreadA, nullptr);
  ASSERT_NE(s.FSpecialBlockCalcThread, nullptr);
  s.StartSearchThreads();
  // Waits until a worker is inside a fake method, so the strategy is freed while a thread has
  // really begun its work.
  job.Fake.AwaitEntered(1);
  job.Fake.Hold.store(false);
  job.Strategy.reset();
  // The check is that the reset above returns; a join that did not end would hang the test.
  SUCCEED();
}

TEST(StrategyWorkers, BestRectBlocksHaveTheHighestRateTheEarlierOnATie) {
  WorkerJob job(WorkerParam(8, 1));
  TNestPartShape& shape = job.Shape(10, 10, 100);
  job.Plate(100, 100);
  TTestStrategy& s = job.Build();
  // Files one 100 × 100 block with the given number of 10 × 10 parts side by side: 5 parts fill
  // 500 of 10000, a rate of 0.05, and 8 parts fill 0.08.
  const auto file = [&](TSizeKeyBlockDict* d, int parts) {
    TNestPartBlockList list;
    auto block = std::make_unique<TNestPartBlock>(&job.Doc(), 0.0, 100, 100);
    for (int i = 0; i < parts; ++i) block->AddMember(&shape, TPoint2D(i * 10.0, 0), 0.0);
    list.AddBlock(std::move(block));
    d->AddBlocks(list);
  };
  EXPECT_EQ(s.GetBestRectBlocks(), nullptr);  // empty dictionaries
  // B is filed before A and A still wins the tie, so the order of the dictionaries decides, not
  // the order of filing.
  file(s.FNestBlocksB, 5);
  file(s.FNestBlocksA, 5);
  EXPECT_EQ(s.GetBestRectBlocks(), s.FNestBlocksA);  // equal rates: the earlier
  file(s.FNestBlocksX, 8);
  EXPECT_EQ(s.GetBestRectBlocks(), s.FNestBlocksX);
}

// F spins until its own stop request reaches it; B files its blocks only after the driver's own
// block call ran while F was asked to stop, and only when no stop reached B.
TEST(StrategyWorkers, AStopRequestEndsOnlyTheJoinedThread) {
  WorkerJob job(WorkerParam(9, 1));
  std::atomic<bool> driverDone{false};
  // Starts from the installed fakes and replaces three methods, leaving the rest as they were.
  TMultiRectMethods m = TMultiRectNestThread::Methods();
  m.MultiRectMultiPlateRSKF = [&](TNestRectList&, const TNestSpaceList&, double, const TNestingAttachTranses&,
                                  TNestingRectMap&, const TNsParam&, TNestPartBlockList& Blocks,
                                  std::int32_t Variant) {
    // Variant 0 leaves the loop only when both stop questions answer yes on its own thread, so a
    // request that reached just one of them would hang here.
    if (Variant == 0)
      while (!TBlockNester::IsTerminated() || !RectNestStopped()) std::this_thread::yield();
    Blocks.AddBlock(std::make_unique<TNestPartBlock>(&job.Doc(), 0.0));
    return 0;
  };
  // Files a block only if none of the three stops is visible to the calling thread. A count of 1
  // from a wait therefore proves that no stop leaked to that worker.
  const auto stopFree = [&](TNestPartBlockList& Blocks) {
    if (!TBlockNester::IsTerminated() && !RectNestStopped() && !TCirclePacking::Stopped())
      Blocks.AddBlock(std::make_unique<TNestPartBlock>(&job.Doc(), 0.0));
  };
  m.MultiRectMultiNest = [&](std::int32_t Mode, TNestRectList&, const TNestSpaceList&, double,
                             const TNestingAttachTranses&, TNestingRectMap&, TNestPartBlockList& Blocks) {
    // Keeps mode 0 running until the driver has finished its checks on F. The terminate test is
    // the way out if a stop does reach this thread.
    if (Mode == 0)
      while (!driverDone.load() && !TBlockNester::IsTerminated()) std::this_thread::yield();
    stopFree(Blocks);
    return 0;
  };
  m.MultiRectStripNest = [&](TNestRectList&, TNestSpaceList&, double, const TNestingAttachTranses&,
                             const TNestingRectMap&, bool, TNestPartBlockList& Blocks) { stopFree(Blocks); };
  // Has to come before Build, which starts the threads.
  TMultiRectNestThread::SetMethods(m);
  TNestPartShape& shape = job.Shape(10, 5, 4);
  job.Shape(12, 5, 4);
  job.Plate(100, 50);
  job.Plate(100, 50);
  TTestStrategy& s = job.Build();
  ASSERT_NE(s.FRectNestThreadF, nullptr);
  ASSERT_NE(s.FRectNestThreadB, nullptr);
  // Passing true asks F to stop. The block it adds after leaving its loop is still filed, hence 1.
  EXPECT_EQ(s.WaitForRectNestF(true, false), 1);
  EXPECT_TRUE(s.FRectNestThreadF->Finished());
  // The driver's thread sees only the job flags, which no wait set.
  EXPECT_FALSE(TBlockNester::IsTerminated());
  EXPECT_FALSE(RectNestStopped());
  // The driver nests a 10 × 5 part on 100 × 50 after F was stopped. A stop visible on this thread
  // could end the call without a block.
  EXPECT_NE(TBlockNester::SingleRectNest(&shape, TRect2D(0, 0, 100, 50), 0.0, true, s.FNestParam, 0, false), nullptr);
  driverDone.store(true);
  EXPECT_EQ(s.WaitForRectNestB(false), 1);
  // D starts after the stop of F, and its block shows that the earlier request does not carry over
  // to a new thread.
  s.StartRectNestThreadD();
  EXPECT_EQ(s.WaitForRectNestD(false), 1);
}

}  // namespace
}  // namespace quorvan
