/*
 * Drives the thread that gathers finished nesting blocks, hands them to a solver and files the
 * solver's blocks by size. The fixture swaps the nesting methods, the solver and the clock for
 * fakes, so a test controls what is gathered, what comes back and how long the thread waits.
 * Blocks, threads and results sit in class-level state shared by all of them. A solve therefore
 * needs an order: two rectangle threads have left, enough blocks are published, then the thread is
 * created and started. That state must be torn down before the documents its blocks were made
 * from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/groups/UdfGroup.h"
#include "multiplate/RectThreadTestUtil.h"

namespace quorvan {
namespace {

using test::PlainParam;
using test::TFakeMethods;
using test::TRectInput;

class BlockILPThreadTest : public ::testing::Test {
 protected:
  BlockILPThreadTest() {
    // The runner is called on the solver thread while the test thread sets and reads the figures,
    // hence the atomics. It counts before it may throw, so a failed solve shows in Solves too.
    Fake.Install();
    TBlockILPThread::SetSolveRunner([this](const TNestPartBlockList& Blocks, const TNestPlates&, const TNsParam&,
                                           std::int32_t, const TShapeCountDict* Udf) {
      Solves.fetch_add(1);
      Collected.store(Blocks.BlockCount());
      UdfGiven.store(Udf != nullptr);
      for (TNestPartBlock* block : Blocks.Blocks()) (void)block->PlateX();  // read as the program does
      if (SolveRaises.load()) throw ENestError("fake solve failure");
      auto result = std::make_unique<TNestPartBlockList>(true);
      for (int i = 0; i < ResultBlocks.load(); ++i)
        result->AddBlock(std::make_unique<TNestPartBlock>(&Fix.Doc, 0.0, 100.0 + i, 50.0));
      return result;
    });
  }

  // Job is the first member and would be destroyed last, after the document of the blocks it still
  // holds, so it is finished here while all members exist.
  ~BlockILPThreadTest() override { Job.Finish(); }

  // Two counted rectangle threads of one block each have left: the program may start.
  void LetTheProgramStart() {
    // A thread with a single block adds nothing to the collected ones:
    // SixCollectedBlocksSolveAndTheResultIsFiledByWaste counts just its own 5 + 1.
    Fake.BlocksPerCall = 1;
    for (std::int32_t code : {0, 1}) {
      auto thread = Input.Thread(PlainParam(), code);
      thread->Start();
      thread->WaitFor();
    }
    ASSERT_TRUE(TMultiRectNestThread::CanStartILP());
  }
  // The set takes over each block, so Doc must outlive the set's teardown. Widths 10, 11, 12 and
  // so on keep the sizes distinct.
  static void Publish(int n, TNestDocument& Doc) {
    for (int i = 0; i < n; ++i)
      TBlockNester::RectNestBlockSet()->Add(new TNestPartBlock(&Doc, 0.0, 10.0 + i, 5.0));
  }
  void RunILP() {
    // Create returns an existing thread, so a second run in one test needs Finalize and Initialize
    // first.
    TBlockILPThread* thread = TBlockILPThread::Create(&Plates);
    thread->Start();
    thread->WaitFor();
  }

  test::TRectJob Job;
  test::TJobFixture Fix{PlainParam()};
  TFakeMethods Fake{&Fix.Doc};
  TRectInput Input{Fix.Doc, 3, 2};
  TNestPlates Plates;
  std::atomic<int> Solves{0};
  std::atomic<int> Collected{0};
  std::atomic<bool> UdfGiven{false};
  // Three blocks are enough for a result to be filed; two are not.
  std::atomic<int> ResultBlocks{3};
  std::atomic<bool> SolveRaises{false};
};

// Six blocks would be enough for a solve, so only the missing rectangle threads hold it back. The
// thread gives up after 2002 sleeps of 100 ms, which is 200200 ms on the fake clock.
TEST_F(BlockILPThreadTest, WithoutTheRectangleThreadsItSleeps2002TimesAndFilesNothing) {
  Publish(6, Fix.Doc);
  RunILP();
  EXPECT_EQ(Job.Clock.FSleeps.load(), 2002);
  EXPECT_EQ(Job.Clock.NowMs(), 200200);
  EXPECT_EQ(Solves.load(), 0);
  EXPECT_EQ(TBlockILPThread::ILPBlocks()->TotalCount(), 0);
  EXPECT_FALSE(TBlockILPThread::ILPThread()->ILPRunning());
}

TEST_F(BlockILPThreadTest, WaitForILPEndsTheWaitAfterOneSleep) {
  TBlockILPThread* thread = TBlockILPThread::Create(&Plates);
  // The first sleep lasts until WaitForILP has asked the thread to stop.
  std::atomic<bool> sleeping{false};
  // The hook runs on the solver thread and must be set before Start. Together with the wait for
  // sleeping below, it makes the stop request fall inside the first sleep, so the count of 1
  // doesn't depend on timing.
  Job.Clock.FHook = [thread, &sleeping] {
    sleeping.store(true);
    while (!thread->FKillFirst.load()) std::this_thread::yield();
  };
  thread->Start();
  while (!sleeping.load()) std::this_thread::yield();
  TBlockILPThread::WaitForILP();
  EXPECT_TRUE(thread->Finished());
  EXPECT_EQ(Job.Clock.FSleeps.load(), 1);
  EXPECT_EQ(Solves.load(), 0);
  TBlockILPThread::WaitForILP();  // finished: nothing more to wait for
}

TEST_F(BlockILPThreadTest, SixCollectedBlocksSolveAndTheResultIsFiledByWaste) {
  LetTheProgramStart();
  Publish(5, Fix.Doc);
  auto full = new TNestPartBlock(&Fix.Doc, 0.0, 1.0, 1.0);
  auto notFull = new TNestPartBlock(&Fix.Doc, 0.0, 2.0, 1.0);
  // Eliminated blocks count only when full: 5 published + 1 full make 6, and counting this one
  // would give 7.
  notFull->FIsFull = false;
  TBlockNester::EliminatedBlockSet()->Add(full);
  TBlockNester::EliminatedBlockSet()->Add(notFull);
  RunILP();
  EXPECT_EQ(Solves.load(), 1);
  EXPECT_EQ(Collected.load(), 6);
  EXPECT_FALSE(UdfGiven.load());
  EXPECT_EQ(TBlockILPThread::ILPBlocks()->TotalCount(), 3);
  EXPECT_FALSE(TBlockILPThread::ILPThread()->ILPRunning());
  EXPECT_EQ(Job.Clock.FSleeps.load(), 1);
}

// One block short of the solve: the eliminated block isn't full, so 5 remain.
TEST_F(BlockILPThreadTest, FiveCollectedBlocksDoNotSolve) {
  LetTheProgramStart();
  Publish(5, Fix.Doc);
  auto notFull = new TNestPartBlock(&Fix.Doc, 0.0, 2.0, 1.0);
  notFull->FIsFull = false;
  TBlockNester::EliminatedBlockSet()->Add(notFull);
  RunILP();
  EXPECT_EQ(Solves.load(), 0);
  EXPECT_EQ(TBlockILPThread::ILPBlocks()->TotalCount(), 0);
}

TEST_F(BlockILPThreadTest, SmallOrFailedResultsFileNothing) {
  LetTheProgramStart();
  Publish(6, Fix.Doc);
  ResultBlocks = 2;  // freed with the result list (checked by the address sanitizer)
  RunILP();
  EXPECT_EQ(Solves.load(), 1);
  EXPECT_EQ(TBlockILPThread::ILPBlocks()->TotalCount(), 0);

  // Only the solver thread's state is renewed. The six blocks and the finished rectangle threads
  // remain, so the next thread solves at once and Solves reaches 2.
  TBlockILPThread::Finalize();
  TBlockILPThread::Initialize();
  ResultBlocks = 3;
  SolveRaises = true;
  TBlockILPThread* thread = TBlockILPThread::Create(&Plates);
  thread->Start();
  thread->WaitFor();
  EXPECT_EQ(Solves.load(), 2);
  // The exception ends in the thread object instead of leaving the thread, and the running flag is
  // cleared on this path as well.
  EXPECT_EQ(thread->FatalMessage(), "fake solve failure");
  EXPECT_FALSE(thread->ILPRunning());
  EXPECT_EQ(TBlockILPThread::ILPBlocks()->TotalCount(), 0);
}

TEST_F(BlockILPThreadTest, TheUserGroupAmountsGoToTheProgramOnlyWithAUserGroupRectangle) {
  TNsParam p = PlainParam();
  p.UdfGroupFirst = true;
  test::TJobFixture udfFix{p};
  TNestPartShapes shapes;
  shapes.Add(Input.Shapes.Shapes[0].get());
  TUdfNestedGroup nested;
  nested.push_back(TNestedPartParam(0, TPoint2D(), 0.0));
  TUdfGroup group(nested, shapes, 0, 0, false);
  // UdfGroupFirst is set on both passes, so the group in the map alone decides whether amounts are
  // passed.
  for (bool withGroup : {false, true}) {
    TBlockNester::Initialize();
    TNestingRectMap map;
    map.Add(0, Input.Shapes.Shapes[0].get());
    if (withGroup) map.Add(1, &group);
    TNestRectList rects{TNestRect(3, 0, TRect2D(0, 0, 10, 5)), TNestRect(2, 1, TRect2D(0, 0, 10, 5))};
    ASSERT_TRUE(TBlockNester::PublishNestingForm(rects, Input.Spaces, map, Input.Shapes.Attach, 0.0));
    Publish(6, udfFix.Doc);
    // The thread of the first pass would otherwise be returned by Create again, and the rectangle
    // threads must be counted anew.
    TBlockILPThread::Finalize();
    TBlockILPThread::Initialize();
    TMultiRectNestThread::Initialize();
    LetTheProgramStart();
    RunILP();
    EXPECT_EQ(UdfGiven.load(), withGroup);
  }
  // udfFix is local and goes before the fixture's destructor runs, so the teardown can't wait for
  // it; the second Finish there does nothing.
  Job.Finish();  // the published blocks go before their document
}

// No candidate holds more than 4 parts, so the 10 parts need at least three plates, and 3 A, 4 B
// and A + 2 B meet the amounts exactly.
TEST_F(BlockILPThreadTest, TheRealProgramChoosesThreePlatesOfPublishedBlocks) {
  // Parts A (6 x 5, 4 copies) and B (5 x 4, 6 copies) on plates of 20 x 20: the blocks 3 A, 4 B
  // and A + 2 B cover them on three plates.
  test::TRectShapes shapes(Fix.Doc);
  test::TTestShape* A = shapes.Add(6, 5);
  test::TTestShape* B = shapes.Add(5, 4);
  A->FTestAmount = 4;
  B->FTestAmount = 6;
  const std::vector<std::vector<TNestPartShape*>> candidates = {{A, A, A}, {B, B, B, B}, {A, B, B},
                                                                {A, A},    {B, B},       {A, B}};
  for (const auto& members : candidates) {
    auto* block = new TNestPartBlock(&Fix.Doc, 0.0, 20.0, 20.0);
    double x = 0.0;
    for (TNestPartShape* member : members) {
      block->AddMember(member, TPoint2D(x, 0.0), 0.0);
      x += 6.0;
    }
    TBlockNester::RectNestBlockSet()->Add(block);
  }
  std::vector<std::unique_ptr<TNestPlate>> plates;
  for (int i = 0; i < 4; ++i) {
    plates.push_back(std::make_unique<TNestPlate>(&Fix.Doc, TRect2D(0, 0, 20, 20), 0.0));
    Plates.Add(plates.back().get());
  }
  // An empty runner removes the fixture's fake and brings back the real solver.
  TBlockILPThread::SetSolveRunner({});
  LetTheProgramStart();
  RunILP();
  EXPECT_EQ(TBlockILPThread::ILPThread()->FatalException(), nullptr) << TBlockILPThread::ILPThread()->FatalMessage();
  TSizeKeyBlockDict* filed = TBlockILPThread::ILPBlocks();
  ASSERT_EQ(filed->TotalCount(), 3);
  std::int32_t plateCount = 0, parts = 0;
  for (std::int64_t code : filed->SizeCodes())
    for (TNestPartBlock* block : filed->GetList(code)->Blocks()) {
      // A block may stand for several equal plates, so plates and parts are weighted by its ratio;
      // a ratio below 1 counts as one plate.
      plateCount += std::max(1, block->CutRatio());
      parts += block->NestedParts().Count() * std::max(1, block->CutRatio());
    }
  EXPECT_EQ(plateCount, 3);
  EXPECT_EQ(parts, 10);
  Job.Finish();  // the filed blocks go before the plates and shapes
}

TEST_F(BlockILPThreadTest, CreateKeepsTheFirstThreadAndFinalizeTwiceDoesNothing) {
  TNestPlates other;
  TBlockILPThread* first = TBlockILPThread::Create(&Plates);
  EXPECT_FALSE(first->FILPRunning.load() || first->FKillFirst.load());
  EXPECT_EQ(TBlockILPThread::Create(&other), first);
  // The second Create ignored its plate list: the thread keeps the one it was made with.
  EXPECT_EQ(first->FPlates, &Plates);
  TBlockILPThread::Finalize();
  TBlockILPThread::Finalize();
  EXPECT_EQ(TBlockILPThread::ILPThread(), nullptr);
  EXPECT_EQ(TBlockILPThread::ILPBlocks(), nullptr);
  TBlockILPThread::WaitForILP();  // no thread: nothing happens
  TBlockILPThread::Initialize();
  EXPECT_NE(TBlockILPThread::ILPBlocks(), nullptr);
}

TEST_F(BlockILPThreadTest, ADriverFreeingItsBlocksDuringASolveIsClean) {
  // The rectangle threads' own blocks go while the program reads the published clones.
  Fake.BlocksPerCall = 4;
  std::vector<std::unique_ptr<TMultiRectNestThread>> threads;
  for (std::int32_t code : {0, 1}) {
    threads.push_back(Input.Thread(PlainParam(), code));
    threads.back()->Start();
  }
  for (auto& thread : threads) thread->WaitFor();
  // Each thread made four blocks and published three of them as clones.
  ASSERT_EQ(TBlockNester::RectNestBlockSet()->Count(), 6);
  std::atomic<bool> solving{false};
  std::atomic<bool> freed{false};
  // The two flags fix the order: the solve has begun, the driver frees its blocks, then the runner
  // reads. If the set shared blocks with the threads, this loop would read freed memory.
  TBlockILPThread::SetSolveRunner([&](const TNestPartBlockList& Blocks, const TNestPlates&, const TNsParam&,
                                      std::int32_t, const TShapeCountDict*) {
    solving.store(true);
    while (!freed.load()) std::this_thread::yield();
    double sum = 0.0;
    for (TNestPartBlock* block : Blocks.Blocks()) sum += block->PlateX() + block->GetUsageRate();
    EXPECT_GT(sum, 0.0);
    return std::make_unique<TNestPartBlockList>(true);
  });
  TBlockILPThread* ilp = TBlockILPThread::Create(&Plates);
  ilp->Start();
  while (!solving.load()) std::this_thread::yield();
  for (auto& thread : threads) thread->TakeBlocks().reset();  // the driver takes the blocks and frees them
  threads.clear();
  freed.store(true);
  ilp->WaitFor();
  EXPECT_EQ(ilp->FatalException(), nullptr);
}

}  // namespace
}  // namespace quorvan
