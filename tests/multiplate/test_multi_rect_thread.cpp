/*
 * Runs rectangle nest threads on small inputs, with the nesting methods replaced by fakes that
 * record their calls, and checks which method a code reaches, what is counted and published, and
 * what a failure leaves behind. A typical test builds an input and its parameters, creates a
 * thread, starts and joins it, and then reads the thread's own block list beside the static state.
 * That static state, namely the enter and leave counters, the published block set, the shared
 * nesting form and the single SVC thread, is common to all threads, so the fixture finishes the
 * job after each test. Results are read after a join, except where a test holds threads inside a
 * method to look at the counters in between.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <thread>
#include <vector>

#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/groups/UdfGroup.h"
#include "multiplate/RectThreadTestUtil.h"
#include "platform/log/ErrorLog.h"
#include "platform/log/TestLog.h"

namespace quorvan {
namespace {

using test::PlainParam;
using test::TFakeMethods;
using test::TRectInput;

class MultiRectThreadTest : public ::testing::Test {
 protected:
  MultiRectThreadTest() { Fake.Install(); }
  // Finish runs in the destructor's body, while the document and the fakes still exist; the
  // members go only afterwards.
  ~MultiRectThreadTest() override { Job.Finish(); }

  // Starts the thread and waits for it.
  static void RunThread(TMultiRectNestThread& Thread) {
    Thread.Start();
    Thread.WaitFor();
  }

  // The order matters: Fake is built from the document in Fix, so Fix must be declared before it
  // and is destroyed after it.
  test::TRectJob Job;
  test::TJobFixture Fix{PlainParam()};
  TFakeMethods Fake{&Fix.Doc};
};

TEST_F(MultiRectThreadTest, EarlyReturnsTouchNoCounter) {
  struct TCase {
    const char* What;
    int Rects, Spaces;
    std::int32_t Code, Priority;
    bool Udf;
  };
  // The first two rows lack rectangles or spaces. The other three have enough of both and return
  // because of the code together with user groups or a priority of 0.
  const TCase cases[] = {
      {"one rectangle", 1, 3, 0, -1, false},   {"no space", 3, 0, 0, -1, false},
      {"code 21 with user groups", 3, 3, 21, -1, true}, {"code 2 by priority", 3, 3, 2, 0, false},
      {"code 16 by priority", 3, 3, 16, 0, false},
  };
  for (const TCase& c : cases) {
    TRectInput input(Fix.Doc, c.Rects, c.Spaces);
    TGroupClusterDict dict;
    // One part at the origin is enough to make a user group. The dictionary is local to this pass
    // of the loop, so the global pointer to it is taken back below, once the thread has been
    // joined.
    if (c.Udf) {
      TNestPartShapes shapes;
      shapes.Add(input.Shapes.Shapes[0].get());
      TUdfNestedGroup nested;
      nested.push_back(TNestedPartParam(0, TPoint2D(), 0.0));
      dict.UdfGroups().Add(std::make_unique<TUdfGroup>(nested, shapes, 0, 0, false));
      TGroupClusterDict::GlobalDict.store(&dict);
    }
    TNsParam p = PlainParam();
    p.NestPriority = c.Priority;
    auto thread = input.Thread(p, c.Code);
    RunThread(*thread);
    TGroupClusterDict::GlobalDict.store(nullptr);
    // The loop does not reset the counters, so a case that counted would show up here at once.
    EXPECT_EQ(TMultiRectNestThread::EnterCounter(), 0) << c.What;
    EXPECT_EQ(TMultiRectNestThread::LeaveCounter(), 0) << c.What;
    EXPECT_EQ(thread->FNestBlocks->BlockCount(), 0) << c.What;
  }
  EXPECT_TRUE(Fake.Calls().empty());
}

// A subclass with its own body that counts nothing.
class TUncountedThread : public TMultiRectNestThread {
 public:
  using TMultiRectNestThread::TMultiRectNestThread;
  // The running thread calls this class's overrides, so it must be joined before the derived part
  // is destroyed.
  ~TUncountedThread() override { WaitFor(); }

 protected:
  bool WillCount() const override { return false; }
  void Run() override {}
};

// The input would do for a counted run: three rectangles, two spaces and code 0. It is the false
// answer of WillCount that keeps both counters at 0.
TEST_F(MultiRectThreadTest, ASubclassThatCountsNothingIsNotCountedAtStart) {
  TRectInput input(Fix.Doc, 3, 2);
  TUncountedThread thread(input.Shapes.Rects, input.Spaces, input.Shapes.RectMap, input.Shapes.Attach,
                          PlainParam(), 0);
  RunThread(thread);
  EXPECT_EQ(TMultiRectNestThread::EnterCounter(), 0);
  EXPECT_EQ(TMultiRectNestThread::LeaveCounter(), 0);
}

TEST_F(MultiRectThreadTest, MethodCodesReachTheirMethods) {
  const std::vector<std::pair<std::int32_t, std::string>> table = {
      {0, "MultiNest 0"}, {1, "MultiNest 1"}, {3, "MultiNest 3"}, {5, "MultiNest 5"}, {6, "MultiNest 6"},
      {7, "MultiNest 7"}, {-4, "MultiNest -4"}, {2, "Strip 1"}, {4, "DFS 0"}, {8, "DFS 1"}, {9, "DFS 2"},
      {13, "RSKF 0"}, {15, "RSKF 1"}, {16, "FourDiv 0"}, {18, "SVC 0"}, {21, "Tree 0"}, {22, "CG 0"},
      {14, ""},  // the suite nest: nothing until it comes
      {20, ""},
  };
  TRectInput input(Fix.Doc, 3, 2);
  TNsParam p = PlainParam();
  p.AutoRecommendation = true;
  for (const auto& [code, expected] : table) {
    // The record of calls grows over the whole table, so each code is judged by what it adds: one
    // entry, or none for the codes with an empty name.
    const std::size_t before = Fake.Calls().size();
    auto thread = input.Thread(p, code);
    RunThread(*thread);
    const std::vector<std::string> calls = Fake.Calls();
    if (expected.empty()) {
      EXPECT_EQ(calls.size(), before) << code;
    } else {
      // An assertion that stops the test, because back() on an empty vector is undefined.
      ASSERT_EQ(calls.size(), before + 1) << code;
      EXPECT_EQ(calls.back(), expected) << code;
    }
  }
}

TEST_F(MultiRectThreadTest, NestPriorityRunsThePriorityNestAndCountsOnlyTheLeave) {
  TRectInput input(Fix.Doc, 3, 2);
  TNsParam p = PlainParam();
  p.NestPriority = 0;
  auto thread = input.Thread(p, 0);
  RunThread(*thread);
  EXPECT_EQ(Fake.Calls(), std::vector<std::string>{"MultiNest 0"});  // one priority level, the thread's code
  EXPECT_EQ(TMultiRectNestThread::EnterCounter(), 0);
  EXPECT_EQ(TMultiRectNestThread::LeaveCounter(), 1);
  // One leave stands against no enter. The counters do not match, so the integer program may not
  // start.
  EXPECT_FALSE(TMultiRectNestThread::CanStartILP());
}

TEST_F(MultiRectThreadTest, CodeTwentyTwoReturnsInCommonEdgeModeThreeAndIsNeverCounted) {
  TRectInput input(Fix.Doc, 3, 2);
  TNsParam p = PlainParam();
  // An allowance of 3 together with CanCoedge is the mode in which code 22 returns without a call.
  // With 2 the method runs, yet it still changes no counter and publishes no block.
  p.CanCoedge = true;
  p.MaxCommonCount = 3;
  auto thread = input.Thread(p, 22);
  RunThread(*thread);
  EXPECT_TRUE(Fake.Calls().empty());
  p.MaxCommonCount = 2;
  auto second = input.Thread(p, 22);
  RunThread(*second);
  EXPECT_EQ(Fake.Calls(), std::vector<std::string>{"CG 0"});
  EXPECT_EQ(TMultiRectNestThread::EnterCounter(), 0);
  EXPECT_EQ(TMultiRectNestThread::LeaveCounter(), 0);
  EXPECT_EQ(TBlockNester::RectNestBlockSet()->Count(), 0);
}

TEST_F(MultiRectThreadTest, OnlyNewBlocksShareEdgesInTheCommonEdgeModes) {
  TRectInput input(Fix.Doc, 3, 2);
  struct TCase {
    bool CanCoedge, CoedgeAll;
    std::int32_t MaxCommon;
    bool Adjusted;
  };
  const TCase cases[] = {{false, false, 2, false}, {true, false, 2, true}, {true, false, 3, true},
                         {false, true, 2, true}};  // all parts: the gap equals PartGapDist (0)
  for (const TCase& c : cases) {
    TNsParam p = PlainParam();
    p.CanCoedge = c.CanCoedge;
    p.CoedgeAll = c.CoedgeAll;
    p.CheckSafeGap = true;
    p.MaxCommonCount = c.MaxCommon;
    auto thread = input.Thread(p, 1);
    // This block takes index 0, and the fake method then adds two at indices 1 and 2. Just those
    // two may be passed to the edge adjustment; handling the older block again would give three
    // entries.
    thread->FNestBlocks->AddBlock(std::make_unique<TNestPartBlock>(&Fix.Doc, 0.0));  // there before Run
    const std::size_t before = Fake.Adjusted().size();
    RunThread(*thread);
    const std::vector<TNestPartBlock*> adjusted = Fake.Adjusted();
    if (!c.Adjusted) {
      EXPECT_EQ(adjusted.size(), before);
      continue;
    }
    ASSERT_EQ(adjusted.size(), before + 2);
    EXPECT_EQ(adjusted[before], thread->FNestBlocks->Block(1));
    EXPECT_EQ(adjusted[before + 1], thread->FNestBlocks->Block(2));
  }
}

TEST_F(MultiRectThreadTest, CountersTellTheIntegerProgramWhenEveryCountedThreadLeft) {
  TRectInput input(Fix.Doc, 2, 2);
  Fake.Hold = true;
  Fake.Mark = 1;
  auto a = input.Thread(PlainParam(), 0);
  a->Start();
  // Mark is changed for the second thread below, so the first must already be inside its method;
  // otherwise its blocks could carry the wrong mark.
  Fake.AwaitEntered(1);
  Fake.Mark = 2;
  auto b = input.Thread(PlainParam(), 1);
  b->Start();
  Fake.AwaitEntered(2);
  // Both threads are held in their methods: two enters and no leave, so the integer program has to
  // wait. After both joins the counters agree and it may start.
  EXPECT_EQ(TMultiRectNestThread::EnterCounter(), 2);
  EXPECT_FALSE(TMultiRectNestThread::CanStartILP());
  Fake.Hold = false;
  a->WaitFor();
  b->WaitFor();
  EXPECT_TRUE(TMultiRectNestThread::CanStartILP());

  // Each published the clone of its first block; the threads keep both originals.
  std::vector<double> marks;
  // A thread publishes all its blocks but the last: here one of two, in the next test none of one
  // and two of three. The pointers differ because the set holds clones.
  TBlockNester::RectNestBlockSet()->ForEach([&](TNestPartBlock* block) {
    EXPECT_NE(block, a->FNestBlocks->Block(0));
    EXPECT_NE(block, b->FNestBlocks->Block(0));
    marks.push_back(block->PlateX());
  });
  // Either thread may publish first, so the marks are sorted. Marks 1 and 2 appear as plate
  // positions 10 and 20.
  std::sort(marks.begin(), marks.end());
  EXPECT_EQ(marks, (std::vector<double>{10.0, 20.0}));
  EXPECT_EQ(a->FNestBlocks->BlockCount(), 2);

  // A started third thread held before its method is counted at once.
  Fake.Hold = true;
  auto c = input.Thread(PlainParam(), 3);
  c->Start();
  // There is deliberately no wait for the thread to enter its method. Start itself has to count
  // it, or the integer program could begin in the gap before the new thread gets to run: three
  // enters now stand against two leaves.
  EXPECT_FALSE(TMultiRectNestThread::CanStartILP());
  Fake.Hold = false;
  c->WaitFor();
  EXPECT_TRUE(TMultiRectNestThread::CanStartILP());
}

TEST_F(MultiRectThreadTest, ThreeBlocksPublishTwoAndStartOneSVCThread) {
  TRectInput input(Fix.Doc, 3, 3);
  // SetAndRunSVCNest takes no arguments, so the SVC thread works from the published form; without
  // it there would be no input to start from.
  ASSERT_TRUE(TBlockNester::PublishNestingForm(input.Shapes.Rects, input.Spaces, input.Shapes.RectMap,
                                               input.Shapes.Attach, 0.0));
  Fake.BlocksPerCall = 1;
  auto one = input.Thread(PlainParam(), 0);
  RunThread(*one);
  EXPECT_EQ(TBlockNester::RectNestBlockSet()->Count(), 0);
  EXPECT_EQ(TMultiRectNestThread::SVCNestThread(), nullptr);

  Fake.BlocksPerCall = 3;
  auto three = input.Thread(PlainParam(), 1);
  RunThread(*three);
  TMultiRectNestThread* svc = TMultiRectNestThread::SVCNestThread();
  // The pointer is used below, so a missing thread must end the test here. It has to be joined
  // before the block set and the calls are read, and not used after Finalize.
  ASSERT_NE(svc, nullptr);
  EXPECT_EQ(svc->FFirstTry, 18);
  svc->WaitFor();
  // Two blocks of each: the SVC thread itself was counted and published too.
  EXPECT_EQ(TBlockNester::RectNestBlockSet()->Count(), 4);
  EXPECT_EQ(Fake.Calls(), (std::vector<std::string>{"MultiNest 0", "MultiNest 1", "SVC 0"}));
  EXPECT_TRUE(TMultiRectNestThread::CanStartILP());
  TMultiRectNestThread::Finalize();
  TMultiRectNestThread::Finalize();  // a second call does nothing
  EXPECT_EQ(TMultiRectNestThread::SVCNestThread(), nullptr);
}

TEST_F(MultiRectThreadTest, RacingCallersStartOneSVCThread) {
  TRectInput input(Fix.Doc, 3, 4);
  ASSERT_TRUE(TBlockNester::PublishNestingForm(input.Shapes.Rects, input.Spaces, input.Shapes.RectMap,
                                               input.Shapes.Attach, 0.0));
  // No blocks are produced, so the one recorded call comes from the racing starts and not from a
  // thread's results.
  Fake.BlocksPerCall = 0;
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) callers.emplace_back([] { TMultiRectNestThread::SetAndRunSVCNest(); });
  for (auto& t : callers) t.join();
  // The record can be compared only once the SVC thread has ended, so Finalize comes first. Four
  // callers must leave one entry; a second start would add another "SVC 0".
  TMultiRectNestThread::Finalize();
  EXPECT_EQ(Fake.Calls(), std::vector<std::string>{"SVC 0"});
}

TEST_F(MultiRectThreadTest, SVCNeedsThreeSharedRectanglesAndSpaces) {
  // Each pair is one short of the limit on one side, which shows that enough spaces do not make up
  // for too few rectangles, nor the reverse.
  for (const auto& [rects, spaces] : std::vector<std::pair<int, int>>{{2, 3}, {3, 2}}) {
    // The form is shared between passes, so the second pair starts afresh instead of meeting the
    // first pair's rectangles.
    TBlockNester::Initialize();
    TRectInput input(Fix.Doc, rects, spaces);
    ASSERT_TRUE(TBlockNester::PublishNestingForm(input.Shapes.Rects, input.Spaces, input.Shapes.RectMap,
                                                 input.Shapes.Attach, 0.0));
    TMultiRectNestThread::SetAndRunSVCNest();
    EXPECT_EQ(TMultiRectNestThread::SVCNestThread(), nullptr) << rects << " " << spaces;
  }
}

// The nest thread writes while the test thread reads, hence the lock in both methods. Errors
// returns a copy, so the caller holds no reference into the list after the lock is released.
class TCollectingLogger : public TTestLogger {
 public:
  void SendError(const std::string& text) override {
    std::lock_guard<std::mutex> guard(FLock);
    FErrors.push_back(text);
  }
  std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> guard(FLock);
    return FErrors;
  }

 private:
  std::mutex FLock;
  std::vector<std::string> FErrors;
};

TEST_F(MultiRectThreadTest, AFailingMethodIsLoggedDropsTheLastBlockAndEndsTheThreadInTestMode) {
  TCerrCapture log;
  TCollectingLogger logger;
  TRectInput input(Fix.Doc, 3, 2);
  TNsParam p = PlainParam();
  // Test mode and a logger together turn the method's failure into a fatal exception of the
  // thread. The next test sets the mode alone, and there the failure is logged but the thread ends
  // normally with both blocks.
  p.IsAutoTest = true;
  p.TestLog = &logger;
  Fake.Raise = true;
  auto thread = input.Thread(p, 5);
  RunThread(*thread);
  const std::string text = "Error in FUNC[TBlockNester.MultiRectMultiNest, method: 5]";
  EXPECT_TRUE(log.Contains(text));
  EXPECT_EQ(logger.Errors(), std::vector<std::string>{text});
  EXPECT_EQ(thread->FatalMessage(), "Error IN MultiRectNestThread[5]");
  EXPECT_EQ(thread->FNestBlocks->BlockCount(), 1);  // the last of the two is dropped
  EXPECT_EQ(TBlockNester::RectNestBlockSet()->Count(), 0);
  EXPECT_EQ(TMultiRectNestThread::EnterCounter(), 1);
  // The leave is counted even though the method failed. Otherwise the counters would stay apart
  // and CanStartILP would keep answering false.
  EXPECT_EQ(TMultiRectNestThread::LeaveCounter(), 1);
}

TEST_F(MultiRectThreadTest, AFailingMethodWithoutTestLoggerEndsQuietlyWithItsBlocks) {
  TCerrCapture log;
  TRectInput input(Fix.Doc, 3, 2);
  TNsParam p = PlainParam();
  p.IsAutoTest = true;
  Fake.Raise = true;
  auto thread = input.Thread(p, 6);
  RunThread(*thread);
  EXPECT_TRUE(log.Contains("Error in FUNC[TBlockNester.MultiRectMultiNest, method: 6]"));
  EXPECT_EQ(thread->FatalException(), nullptr);
  EXPECT_EQ(thread->FNestBlocks->BlockCount(), 2);
  // Two blocks would normally publish one clone; after a failure none is published, although the
  // thread keeps its list.
  EXPECT_EQ(TBlockNester::RectNestBlockSet()->Count(), 0);  // nothing published
  EXPECT_EQ(TMultiRectNestThread::LeaveCounter(), 1);
}

TEST_F(MultiRectThreadTest, DeductAmountRemovesAndRenumbersOrRaisesWithNothingChanged) {
  TRectInput input(Fix.Doc, 3, 2);
  auto thread = input.Thread(PlainParam(), 0);
  TNestPartShape* s0 = input.Shapes.Shapes[0].get();
  TNestPartShape* s1 = input.Shapes.Shapes[1].get();
  TNestPartShape* s2 = input.Shapes.Shapes[2].get();

  TCerrCapture log;
  // The first entry is valid and the second is not. Amounts reduced while still checking would
  // leave the first rectangle at 3 instead of 4.
  TShapeCountDict over;
  over.Add(s0, 1);
  over.Add(s2, 5);  // above its 4
  // The inner catch compares the message and throws again, so that EXPECT_THROW can still check
  // the type.
  EXPECT_THROW(
      {
        try {
          thread->DeductAmount(over);
        } catch (const ENestError& e) {
          EXPECT_STREQ(e.what(), "Amount Error in DeductAmount");
          throw;
        }
      },
      ENestError);
  EXPECT_TRUE(log.Contains("Index[2], Amount: 4, Used: 5"));
  ASSERT_EQ(thread->FPartRects.size(), 3u);
  EXPECT_EQ(thread->FPartRects[0].Amount, 4);  // checked first: nothing changed

  TShapeCountDict used;
  used.Add(s0, 4);  // all of it
  used.Add(s2, 1);
  // The amounts start at 4 each. The first rectangle drops to 0 and is removed, the second keeps 4
  // and the third falls to 3. The survivors move up to indices 0 and 1, and Id and the rectangle
  // map must follow together, or an index would lead to the wrong shape.
  thread->DeductAmount(used);
  ASSERT_EQ(thread->FPartRects.size(), 2u);
  EXPECT_EQ(thread->FPartRects[0].Amount, 4);
  EXPECT_EQ(thread->FPartRects[1].Amount, 3);
  EXPECT_EQ(thread->FPartRects[1].Id, 1);
  EXPECT_EQ(thread->FRectMap.Count(), 2u);
  EXPECT_EQ(thread->FRectMap.Items(0), s1);
  EXPECT_EQ(thread->FRectMap.Items(1), s2);
}

TEST_F(MultiRectThreadTest, TakeBlocksMovesTheBlocksOutAndTheThreadFreesWhatItStillHolds) {
  TRectInput input(Fix.Doc, 3, 2);
  Fake.BlocksPerCall = 3;
  auto thread = input.Thread(PlainParam(), 0);
  RunThread(*thread);
  // Kept to show that the same objects change hands: the taken list must start with this very
  // block, not a clone.
  TNestPartBlock* first = thread->FNestBlocks->Block(0);
  std::unique_ptr<TNestPartBlockList> taken = thread->TakeBlocks();
  EXPECT_EQ(thread->FNestBlocks->BlockCount(), 0);
  ASSERT_EQ(taken->BlockCount(), 3);
  EXPECT_EQ(taken->Block(0), first);
  EXPECT_TRUE(taken->OwnsObjects());
  thread->FNestBlocks->AddBlock(std::make_unique<TNestPartBlock>(&Fix.Doc, 0.0));
  thread.reset();  // frees the block it still lists (checked by the address sanitizer)
}

TEST_F(MultiRectThreadTest, ThreadsFromPartsShareTheFirstThreadsForm) {
  // Two rectangle-like shapes on two plates' spaces, built by the first thread and copied after.
  TNestPlate plate(&Fix.Doc, TRect2D(0, 0, 200, 100), 0.0);
  plate.SetRatio(2);
  TNestPlates plates;
  plates.Add(&plate);
  std::vector<std::unique_ptr<test::TTestShape>> own;
  TNestPartShapes parts;
  for (double w : {30.0, 40.0}) {
    // The lower left corner lies at (5, 5), so the attached translation expected at the end is
    // (-5, -5), which brings it to the origin. The sizes are 30 x 20 and 40 x 20.
    own.push_back(std::make_unique<test::TTestShape>(&Fix.Doc, test::RectList(5, 5, 5 + w, 25)));
    own.back()->SetFeature(2);
    own.back()->FTestAmount = 6;
    parts.Add(own.back().get());
  }
  TNsParam p = PlainParam();
  p.PartGapDist = 1.0;  // no common-edge length test
  TMultiRectNestThread first(&parts, &plates, p, false, 0);
  ASSERT_EQ(first.FPartRects.size(), 2u);
  EXPECT_EQ(first.FRectSpaces.Count(), 1);
  EXPECT_EQ(TBlockNester::NestingRectCount(), 2);
  // Without the gap the total is 3600 + 4800 = 8400. With true, the gap of 1 is added to both
  // sides of each rectangle: 3906 + 5166 = 9072.
  EXPECT_DOUBLE_EQ(TMultiRectNestThread::TotalRectArea(false), 6 * 30.0 * 20.0 + 6 * 40.0 * 20.0);
  EXPECT_DOUBLE_EQ(TMultiRectNestThread::TotalRectArea(true), 6 * 31.0 * 21.0 + 6 * 41.0 * 21.0);

  // The new amount must not reach the second thread: it still reads 6, the value in the form built
  // by the first.
  own[0]->FTestAmount = 1;  // later threads copy the form, not the shapes
  TMultiRectNestThread second(&parts, &plates, p, false, 1);
  ASSERT_EQ(second.FPartRects.size(), 2u);
  EXPECT_EQ(second.FPartRects[0].Amount, 6);
  EXPECT_EQ(second.FRectMap.Items(0), own[0].get());
  EXPECT_EQ(second.FAttachTranses.Items(own[0].get()), TPoint2D(-5, -5));
}

TEST_F(MultiRectThreadTest, GapRulesOfTheConstructors) {
  struct TCase {
    double Gap;
    bool CoedgeAll, CheckSafe;
    // A length of -1 stands for no common-edge length; otherwise the 7 set below is taken over.
    double ExpectGap, ExpectLength;
  };
  const TCase cases[] = {
      {0.0, false, false, 0.0, 7.0},    // no gap: the common-edge length applies
      {2.0, false, false, 2.0, -1.0},   // a gap: no common-edge length
      {2.0, true, false, 0.0, -1.0},    // all parts without the safe-gap check: no gap
      {2.0, true, true, 2.0, -1.0},     // with it (rectangles not all long): the gap stays
  };
  TRectInput input(Fix.Doc, 3, 2);
  for (const TCase& c : cases) {
    TNsParam p = PlainParam();
    p.PartGapDist = c.Gap;
    p.CoedgeAll = c.CoedgeAll;
    p.CheckSafeGap = c.CheckSafe;
    p.CoedgeMinLength = 7.0;
    auto thread = input.Thread(p, 0);
    EXPECT_DOUBLE_EQ(thread->FGap, c.ExpectGap);
    EXPECT_DOUBLE_EQ(thread->FMinCoedgeLength, c.ExpectLength);
    EXPECT_TRUE(thread->FUseTotal);
    // These threads are built from ready rectangles, so they hold no part list.
    EXPECT_EQ(thread->FParts, nullptr);
  }
  // Safe-gap work switched off with a gap left: nothing to nest.
  SafeGapOpt.store(false);
  TNsParam p = PlainParam();
  p.PartGapDist = 2.0;
  p.CoedgeAll = true;
  p.CheckSafeGap = true;
  // The switch is global and matters while the constructor runs, so it is turned on again straight
  // afterwards, before any check can leave the test. The thread then has no rectangles and cannot
  // start.
  auto thread = input.Thread(p, 0);
  SafeGapOpt.store(true);
  EXPECT_TRUE(thread->FPartRects.empty());
  EXPECT_FALSE(thread->CanStart());
}

}  // namespace
}  // namespace quorvan
