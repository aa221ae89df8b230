// The multi-plate methods: column generation (gates, wait, merged spaces), SVC (time budget),
// tree search and the four-division driver (reuse, run end, slot 4, value update errors, list
// rebuild); every method's blocks sound one-plate layouts within the job's amounts, and a
// colliding block raising its method's text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../bench/BlockGenJobs.h"
#include "SteppingClock.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

using bench::TRectJob;

// A stepping clock whose sleeps mark the five seeding slots done: the seeding sources finish as
// soon as column generation waits for them.
class TSeededClock : public test::TSteppingClock {
 public:
  // The slots are marked only after the base class has slept, so time has already advanced when
  // the waiting method looks at them again. A method that never sleeps sees no change from here.
  void SleepMs(std::int64_t ms) override {
    test::TSteppingClock::SleepMs(ms);
    for (auto& slot : TBlockNester::InitialSolutionStatus) slot.store(TBlockNester::SlotDone);
  }
};

// Common fixture: it installs the seeded clock and starts TBlockNester before each test, and
// undoes both afterwards. The static helpers build and publish jobs, so a test states only its
// seed, number of kinds, gap and spaces.
class MultiPlateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock goes in before Initialize, so everything the test runs in TBlockNester runs under
    // the simulated time.
    Guard = std::make_unique<TClockGuard>(&Clock);
    TBlockNester::Initialize();
  }
  void TearDown() override {
    // The runner goes first: FourDivTest installs a lambda that captures its fixture, which must
    // not be reachable once the fixture is gone. The clock guard is released last, after Finalize.
    TBlockNester::SetSingleBlockGenRunner(nullptr);
    TBlockNester::Finalize();
    Guard.reset();
  }

  // The first space doubles as the plate and ratio handed to the job generator, so the spaces must
  // not be empty. The same seed and arguments are meant to name the same job, which keeps the
  // expected results repeatable.
  static std::unique_ptr<TRectJob> RandomJob(std::uint32_t seed, std::int32_t kinds, double gap,
                                             const std::vector<TNestSpace>& spaces) {
    std::unique_ptr<TRectJob> job =
        bench::RandomRectJob(seed, kinds, 60, 400, 2, 8, spaces.front().Rect, spaces.front().Ratio, gap);
    // The first space is added here too, so the job's list holds exactly the spaces passed in, in
    // their order.
    for (const TNestSpace& s : spaces) job->Spaces.Add(s);
    return job;
  }
  // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
  // calling test is marked failed but runs on.
  static void Publish(TRectJob& job) {
    ASSERT_TRUE(TBlockNester::PublishNestingForm(job.Rects, job.Spaces, job.RectMap, job.Attach, job.Gap));
  }
  static std::vector<TNestSpace> Same(double w, double h, std::int32_t n, std::int32_t ratio = 1) {
    return std::vector<TNestSpace>(static_cast<std::size_t>(n), TNestSpace(TRect2D(0, 0, w, h), ratio, false));
  }
  // Returns the text of an ENestError, or an empty string when nothing was raised. Exceptions of
  // other types pass through and fail the test.
  static std::string RaisedText(const std::function<void()>& Run) {
    try {
      Run();
    } catch (const ENestError& e) {
      return e.what();
    }
    return "";
  }

  // Declared before Guard, because members are destroyed in reverse order: the guard, which holds
  // the clock's address, goes first even if TearDown has not run.
  TSeededClock Clock;
  std::unique_ptr<TClockGuard> Guard;
};

TEST_F(MultiPlateTest, ColumnGenerationGatesReturnBeforeTheSlotsAreTouched) {
  const std::vector<std::vector<TNestSpace>> spaceSets = {
      Same(1000, 500, 3),                                                  // two rectangles only
      Same(1000, 500, 2),                                                  // two spaces only
      {TNestSpace(TRect2D(0, 0, 1000, 500), 1, false), TNestSpace(TRect2D(0, 0, 1000, 500), 2, false),
       TNestSpace(TRect2D(0, 0, 800, 500), 1, false)}};                    // ratios differ
  // Paired by index with spaceSets. Only the first case is short of rectangles; the other two have
  // five kinds, so that their -1 comes from the spaces.
  const std::int32_t kinds[] = {2, 5, 5};
  for (std::size_t c = 0; c < spaceSets.size(); ++c) {
    SCOPED_TRACE(c);
    TBlockNester::Initialize();
    std::unique_ptr<TRectJob> job = RandomJob(3, kinds[c], 0.0, spaceSets[c]);
    Publish(*job);
    TNestPartBlockList blocks;
    EXPECT_EQ(bench::MultiPlateMethods()[0].Run(*job, blocks), -1);
    // Slots still closed show that the method returned before opening them for the seeding
    // sources; a -1 alone could also come from a wait that failed.
    for (auto& slot : TBlockNester::InitialSolutionStatus) EXPECT_EQ(slot.load(), TBlockNester::SlotClosed);
    EXPECT_EQ(blocks.BlockCount(), 0);
  }
}

TEST_F(MultiPlateTest, ColumnGenerationMergesTurnedSpacesAndSumsTheirRatios) {
  TNestSpaceList spaces;
  spaces.Add(TNestSpace(TRect2D(0, 0, 1000, 500), 1, false));
  spaces.Add(TNestSpace(TRect2D(0, 0, 500.0005, 1000), 2, false));  // A turned, within 0.001
  spaces.Add(TNestSpace(TRect2D(0, 0, 800, 500), 1, false));
  // The first two spaces differ by 0.0005 once one is turned, so they become one entry with ratio
  // 1 + 2 = 3 that keeps the first one's width of 1000. The 800 x 500 space matches neither and
  // keeps its ratio of 1.
  const TNestSpaceList merged = TBlockNester::MergeColumnGenerationSpaces(spaces);
  ASSERT_EQ(merged.Count(), 2);
  EXPECT_EQ(merged[0].Ratio, 3);
  EXPECT_DOUBLE_EQ(merged[0].Width(), 1000);
  EXPECT_EQ(merged[1].Ratio, 1);
}

TEST_F(MultiPlateTest, ColumnGenerationWithoutAFinishingSourceWaitsItsTimeAndFails) {
  struct TCase {
    std::int32_t NestTime;
    std::int64_t Seconds;
  };
  for (const TCase c : {TCase{0, 300}, TCase{2, 120}}) {
    SCOPED_TRACE(c.NestTime);
    // This clock replaces the fixture's for one round. It does not mark the slots done, so the
    // wait can end only by running out of time. The guard is declared after it and is therefore
    // released before it.
    TFakeClock fake;
    TClockGuard guard(&fake);
    TBlockNester::Initialize();
    std::unique_ptr<TRectJob> job = RandomJob(4, 5, 0.0, Same(1000, 500, 3));
    job->Param.NestTime = c.NestTime;
    Publish(*job);
    TNestPartBlockList blocks;
    EXPECT_EQ(bench::MultiPlateMethods()[0].Run(*job, blocks), -1);
    // The two bounds let the wait overrun its limit by less than a second: for NestTime 2 the
    // clock must stop between 120 000 and 121 000 ms.
    EXPECT_GT(fake.NowMs(), c.Seconds * 1000);
    EXPECT_LT(fake.NowMs(), c.Seconds * 1000 + 1000);
    // Open, not closed: this run did get past the gates, and no source finished.
    EXPECT_EQ(TBlockNester::InitialSolutionStatus[0].load(), TBlockNester::SlotOpen);
    EXPECT_EQ(blocks.BlockCount(), 0);
  }
}

TEST_F(MultiPlateTest, SVCBudgetFollowsTheElapsedSecondsWithTiesToEven) {
  struct TCase {
    std::int64_t s;
    std::int32_t NestTime;
    bool HasRects;
    std::int32_t Seconds;
  };
  const TCase cases[] = {{20, 0, true, 45}, {10, 0, true, 25}, {0, 0, true, 15},  {9, 0, true, 22},
                         {30, 0, true, 50}, {45, 0, true, 68}, {47, 0, true, 70}, {90, 0, true, 100},
                         {30, 2, true, 90}, {115, 2, true, 10}, {30, 2, false, 50}};
  // With NestTime 2, 30 s gives 90, what is left of 120, while 115 s gives 10 although only 5 are
  // left. Without rectangles NestTime 2 changes nothing: 30 s gives 50, as with NestTime 0.
  for (const TCase& c : cases)
    EXPECT_EQ(TBlockNester::SVCSeconds(c.s, c.NestTime, c.HasRects), c.Seconds)
        << "s " << c.s << " NestTime " << c.NestTime;
}

// Every method on seeded random jobs: sound blocks of its kind within the amounts.
TEST_F(MultiPlateTest, EveryMethodsBlocksAreSoundLayoutsWithinTheAmounts) {
  // Expected block type by position in MultiPlateMethods; 0 means the type is not checked. The
  // array is indexed by method, so a method added to that list needs an entry here.
  const std::uint8_t kinds[] = {22, 24, 20, 0};
  for (const double gap : {0.0, 5.0}) {
    for (std::size_t m = 0; m < bench::MultiPlateMethods().size(); ++m) {
      const bench::TMultiPlateMethod& method = bench::MultiPlateMethods()[m];
      SCOPED_TRACE(testing::Message() << method.Name << " gap " << gap);
      // Starts each method afresh, so that slot states left by the one before cannot decide its
      // result.
      TBlockNester::Initialize();
      std::unique_ptr<TRectJob> job = RandomJob(11, 8, gap, Same(1000, 600, 4));
      Publish(*job);
      TNestPartBlockList blocks;
      const std::int32_t count = method.Run(*job, blocks);
      EXPECT_EQ(count, blocks.BlockCount());
      EXPECT_GT(blocks.BlockCount(), 0);
      // Comparing with an empty list, rather than testing for emptiness, prints the faults found
      // when the check fails.
      EXPECT_EQ(bench::MultiPlateFaults(*job, blocks), std::vector<std::string>());
      for (TNestPartBlock* block : blocks.Blocks()) {
        if (kinds[m] != 0) {
          EXPECT_EQ(block->FBlockType, kinds[m]);
        }
        // Tree search must report every block as full, whereas SVC, checked below, must report its
        // last one as not full.
        if (m == 2) {
          EXPECT_TRUE(block->FIsFull);
        }
      }
      // The count is tested again because EXPECT_GT does not stop the test, and an empty list
      // would ask for block -1.
      if (m == 1 && blocks.BlockCount() > 0) {
        EXPECT_FALSE(blocks.Block(blocks.BlockCount() - 1)->FIsFull);
      }
    }
  }
}

TEST_F(MultiPlateTest, TreeSearchDropsEmptyLayoutsAndBuildsCommonEdgeBlocksInSafeGapMode) {
  std::unique_ptr<TRectJob> job =
      RandomJob(5, 6, 5.0, {TNestSpace(TRect2D(0, 0, 30, 30), 1, false), TNestSpace(TRect2D(0, 0, 1000, 600), 2, false)});
  job->Param.CanCoedge = true;
  job->Param.CoedgeAll = true;
  job->Param.CheckSafeGap = true;  // common-edge mode 0: the strip builder
  TNestPartBlockList blocks;
  TBlockNester::MultiPlateTreeSearch(job->Rects, job->Spaces, job->Gap, job->Attach, job->RectMap, job->Param, blocks);
  // An ASSERT, since the loop below would pass without checking anything on an empty list.
  ASSERT_GT(blocks.BlockCount(), 0);
  for (TNestPartBlock* block : blocks.Blocks()) {
    EXPECT_DOUBLE_EQ(block->PlateX(), 1000);  // nothing fits the 30 x 30 plate
    EXPECT_EQ(block->FBlockType, 20);
  }
  EXPECT_EQ(bench::MultiPlateFaults(*job, blocks), std::vector<std::string>());
}

// The last step of column generation on hand-made lists: a poor one-plate last block of six
// 10 x 10 copies spread along a 200 x 100 plate is packed again, narrower; every gate keeps it.
TEST_F(MultiPlateTest, ColumnGenerationRepacksAPoorLastBlock) {
  struct TCase {
    const char* Name;
    std::int32_t Blocks, Copies, CutRatio;
    double PlateX, Spread;  // the last block's plate width and the copies' pitch along x (0: a column)
    bool Replaced;
  };
  // The first row meets every condition for repacking; each later row breaks one of them. Its six
  // copies cover 600 of 20 000, a waste of 0.97, while the 70 x 10 plate wastes only 100 of 700,
  // about 0.14.
  const TCase cases[] = {
      {"poor last block", 2, 6, 1, 200, 30, true},
      {"alone in the list", 1, 6, 1, 200, 30, false},
      {"carried by two plates", 2, 6, 2, 200, 30, false},
      {"four parts only", 2, 4, 1, 200, 30, false},
      {"waste 0.2 or less", 2, 6, 1, 70, 10, false},  // 600 of 700
      {"already a column", 2, 6, 1, 200, 0, false},    // no packing narrower than 10
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBlockNester::Initialize();
    auto job = std::make_unique<TRectJob>(TRect2D(0, 0, 200, 100), 1, 0.0);
    // Twelve copies are enough for the row carried by two plates: 6 copies x cut ratio 2 = 12.
    job->Add(10, 10, 12);
    job->Add(20, 20, 1);
    TNestPartShape* square = job->Parts[0].get();
    TNestPartBlockList blocks;
    // The filler block holds the 20 x 20 part, so the last block is the only one with 10 x 10
    // copies and is no longer alone in the list.
    if (c.Blocks > 1) {
      auto first = std::make_unique<TNestPartBlock>(job->Doc.get(), 0.0, 200, 100);
      first->AddMember(job->Parts[1].get(), TPoint2D(0, 0), 0.0);
      first->SetCutRatio(1);
      blocks.AddBlock(std::move(first));
    }
    const double plateY = c.PlateX < 100 ? 10 : 100;
    auto last = std::make_unique<TNestPartBlock>(job->Doc.get(), 0.0, c.PlateX, plateY);
    // At a pitch of 30 six copies start at 0 to 150 and end at 160, the old width used below. A
    // spread of 0 stacks them in steps of 10 into a column 10 wide and 60 high.
    for (std::int32_t i = 0; i < c.Copies; ++i)
      last->AddMember(square, c.Spread > 0 ? TPoint2D(i * c.Spread, 0) : TPoint2D(0, i * 10.0), 0.0);
    last->SetCutRatio(c.CutRatio);
    last->FBlockType = 22;
    // Taken before the move empties the pointer. After the call it serves only for comparing
    // addresses, because a replaced block may no longer exist.
    TNestPartBlock* before = last.get();
    blocks.AddBlock(std::move(last));
    TBlockNester::ImproveLastBlock(job->Rects, job->RectMap, job->Attach, job->Gap, blocks);
    ASSERT_EQ(blocks.BlockCount(), c.Blocks);
    TNestPartBlock* after = blocks.Block(c.Blocks - 1);
    EXPECT_EQ(after != before, c.Replaced);
    if (!c.Replaced) continue;
    // The replacement must stand in for the old block: same type, cut ratio, plate size and number
    // of copies, all of the same part. Only the positions may differ.
    EXPECT_EQ(after->FBlockType, 22);
    EXPECT_EQ(after->CutRatio(), 1);
    EXPECT_DOUBLE_EQ(after->PlateX(), c.PlateX);
    EXPECT_DOUBLE_EQ(after->PlateY(), plateY);
    ASSERT_EQ(after->NestedParts().Count(), c.Copies);
    for (const TNestedPart* p : after->NestedParts()) EXPECT_EQ(p->Part(), square);
    // The length search on the plate cut to the old width (160) packs narrower than 0.99 of it.
    EXPECT_LT(after->NestedParts().BoundBox().Width(), 0.99 * 160);
    EXPECT_EQ(bench::MultiPlateFaults(*job, blocks), std::vector<std::string>());
  }
}

TEST_F(MultiPlateTest, AColludingBlockIsFreedAndRaisesItsMethodsText) {
  const char* texts[] = {"Error Block[ColumnGeneration]", "Error Block[SVCNest]", "Error Block[TreeSearch]"};
  // Runs only the first three methods, in the order of the texts above; the four-division driver
  // has no text in this list.
  for (std::size_t m = 0; m < 3; ++m) {
    SCOPED_TRACE(texts[m]);
    TBlockNester::Initialize();
    std::unique_ptr<TRectJob> job = RandomJob(6, 6, 0.0, Same(1000, 600, 3));
    Publish(*job);
    // The rectangles the packers see are half the parts' size: neighbouring parts overlap.
    for (TNestRect& r : job->Rects) r.Rect = TRect2D(0, 0, r.Width() / 2.0, r.Height() / 2.0);
    TNestPartBlockList blocks;
    EXPECT_EQ(RaisedText([&] { bench::MultiPlateMethods()[m].Run(*job, blocks); }), texts[m]);
  }
}

// Four-division jobs built kind by kind; a single-kind maker that lays Amount + Extra copies of
// the shape (or of Foreign) in a row and counts its calls.
class FourDivTest : public MultiPlateTest {
 protected:
  // The lambda reads Extra and Foreign when it is called, not when it is installed, so a test can
  // set them after SetUp. Copies are stacked along y at height + gap: at 100 high without a gap
  // they lie at 0, 100, 200.
  void SetUp() override {
    MultiPlateTest::SetUp();
    TBlockNester::SetSingleBlockGenRunner([this](const TRect2D& plate, const TNestRect& rect, double gap,
                                                 TNestPartShape* shape, const TPoint2D& attach, std::int32_t,
                                                 double, bool) -> std::unique_ptr<TNestPartBlock> {
      ++MakerCalls;
      auto block = std::make_unique<TNestPartBlock>(shape->NestDocument(), gap, plate.Width(), plate.Height());
      for (std::int32_t i = 0; i < rect.Amount + Extra; ++i)
        block->AddMember(Foreign != nullptr ? Foreign : shape, attach + TPoint2D(0.0, i * (rect.Height() + gap)), 0.0);
      return block;
    });
  }
  // The driver works on copies of the rectangles and the map, so the job keeps its original
  // amounts for the fault check and the test can look at what is left. Blocks is not cleared here;
  // a test that runs again with a new job must do so.
  void Run(TRectJob& job, std::int32_t firstTry) {
    Rects = job.Rects;
    Map.Clear();
    for (const auto& entry : job.RectMap) Map.Add(entry.first, entry.second);
    TBlockNester::MultiPlateFourDivBlock(Rects, job.Spaces, job.Gap, job.Attach, Map, job.Param, Blocks, firstTry);
  }
  // Kinds A 100 x 100 (7) and C 1100 x 100 (3): C fits no plate of 1000 wide; on 1000 x 500 the
  // fill ratio is 0.8, so the plate is shortened and the block of A is not full.
  std::unique_ptr<TRectJob> NotFullJob(double secondHeight) {
    // The 0.8 is the area of all parts over the plate: 7 x 10 000 + 3 x 110 000 = 400 000 of 500
    // 000. C counts although it cannot be placed there.
    auto job = std::make_unique<TRectJob>(TRect2D(0, 0, 1000, 500), 1, 0.0);
    job->Add(100, 100, 7);
    job->Add(1100, 100, 3);
    job->Spaces.Add(TNestSpace(TRect2D(0, 0, 1000, 500), 1, false));
    job->Spaces.Add(TNestSpace(TRect2D(0, 0, 1000, secondHeight), 1, false));
    return job;
  }

  std::int32_t MakerCalls = 0;
  std::int32_t Extra = 0;
  // Not owned: the test that sets it keeps the part alive for as long as a block refers to it.
  TNestPartShape* Foreign = nullptr;
  std::unique_ptr<TRectJob> Job;  // outlives the blocks
  TNestRectList Rects;
  TNestingRectMap Map;
  // Declared last, so it is destroyed first, while Job and its parts still exist.
  TNestPartBlockList Blocks;
};

TEST_F(FourDivTest, NoSpaceOrFewerThanTwoRectanglesReturnAtOnce) {
  Job = std::make_unique<TRectJob>(TRect2D(0, 0, 1000, 500), 1, 0.0);
  Job->Add(100, 100, 7);
  Job->Spaces.Add(Job->Space);
  TBlockNester::InitialSolutionStatus[4] = TBlockNester::SlotOpen;
  Run(*Job, 1);
  EXPECT_EQ(Blocks.BlockCount(), 0);
  EXPECT_EQ(TBlockNester::InitialSolutionStatus[4].load(), TBlockNester::SlotOpen);
  Job->Add(100, 50, 7);
  Job->Spaces.Clear();
  Run(*Job, 1);
  EXPECT_EQ(Blocks.BlockCount(), 0);
  // Counts both runs: neither the single kind nor the empty space list may get as far as the
  // maker.
  EXPECT_EQ(MakerCalls, 0);
}

TEST_F(FourDivTest, FiveIdenticalSpacesReuseTheFirstBlockByItsCopyCount) {
  Job = std::make_unique<TRectJob>(TRect2D(0, 0, 500, 500), 1, 0.0);
  Job->Add(100, 100, 200);
  Job->Add(100, 50, 200);
  for (int i = 0; i < 5; ++i) Job->Spaces.Add(Job->Space);
  TBlockNester::InitialSolutionStatus[4] = TBlockNester::SlotOpen;
  Run(*Job, 1);
  ASSERT_EQ(Blocks.BlockCount(), 1);
  // The count holds the copies beyond the first: 1 + 4 = 5 plates. The parts cover 3 000 000 and
  // five plates 1 250 000, so stock does not run short before the last plate.
  EXPECT_EQ(Blocks.Block(0)->FCopyNum, 4);
  EXPECT_EQ(bench::MultiPlateFaults(*Job, Blocks), std::vector<std::string>());
  EXPECT_EQ(TBlockNester::InitialSolutionStatus[4].load(), TBlockNester::SlotOpen);  // FirstTry 1
}

TEST_F(FourDivTest, ANotFullBlockEndsTheRunWhenTheNextSpaceIsNearlyAsLarge) {
  for (const double secondHeight : {500.0, 400.0}) {
    SCOPED_TRACE(secondHeight);
    MakerCalls = 0;
    // Cleared before Job is replaced, since the old blocks refer to parts that the old job owns.
    Blocks.Clear();
    Job = NotFullJob(secondHeight);
    Run(*Job, 1);
    ASSERT_GE(Blocks.BlockCount(), 1);
    EXPECT_FALSE(Blocks.Block(0)->FIsFull);
    // 500 000 > 0.85 x 500 000: the run ends; 400 000 is not: the next space gets C.
    EXPECT_EQ(MakerCalls > 0, secondHeight < 450.0);
  }
}

TEST_F(FourDivTest, TheOwnerOfSlotFourMarksItDone) {
  Job = std::make_unique<TRectJob>(TRect2D(0, 0, 500, 500), 1, 0.0);
  Job->Add(100, 100, 200);
  Job->Add(100, 50, 200);
  for (int i = 0; i < 3; ++i) Job->Spaces.Add(Job->Space);
  TBlockNester::InitialSolutionStatus[4] = TBlockNester::SlotOpen;
  // A first try of 0 makes this run the owner of slot 4; with 1, as in the reuse test, the slot
  // stays as it was.
  Run(*Job, 0);
  EXPECT_EQ(TBlockNester::InitialSolutionStatus[4].load(), TBlockNester::SlotDone);
}

TEST_F(FourDivTest, AShapeMissingInAValueUpdateRaisesAndSlotFourFails) {
  // The second height of 400 lets the run reach the maker, which then lays a part that the map
  // does not know.
  Job = NotFullJob(400.0);
  std::unique_ptr<TNestPart> foreign =
      TNestPart::CreateTemp(Job->Doc.get(), TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 10, 10))), 5, 0.0);
  Foreign = foreign.get();
  EXPECT_EQ(RaisedText([&] { Run(*Job, 0); }), "ShapeMap DictErr!");
  EXPECT_EQ(TBlockNester::InitialSolutionStatus[4].load(), TBlockNester::SlotFailed);
  // The foreign part is local to this test, while Blocks lives until the fixture is destroyed, so
  // any block holding the part has to go first.
  Blocks.Clear();
}

TEST_F(FourDivTest, AnAmountBelowZeroRebuildsTheList) {
  Job = NotFullJob(400.0);
  Extra = 1;  // the maker lays one copy of C more than its amount: C's amount falls to -1
  Run(*Job, 1);
  EXPECT_EQ(MakerCalls, 1);
  // All 7 of A are used and C stands at 3 - 4 = -1, so the rebuild finds nothing left to nest and
  // both the list and the map end up empty.
  EXPECT_TRUE(Rects.empty());
  EXPECT_TRUE(Map.IsEmpty());
}

}  // namespace
}  // namespace quorvan
