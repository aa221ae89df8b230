// The seed pool of column generation: suites from block lists (cut ratios, rest amounts, the merge
// of equal neighbours), the slot taken once, and what a published seed looks like.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "../bench/BlockGenJobs.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "platform/log/ErrorLog.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

using bench::TRectJob;

class SeedPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TBlockNester::Initialize();
    // Three kinds of 100 x 100, 100 x 50 and 50 x 50; amounts as the case sets them.
    Job = std::make_unique<TRectJob>(TRect2D(0, 0, 1000, 1000), 1, 0.0);
    Job->Add(100, 100, 1);
    Job->Add(100, 50, 1);
    Job->Add(50, 50, 1);
    for (std::size_t i = 0; i < Job->Parts.size(); ++i) ShapeRects.Add(Job->Parts[i].get(), Job->Rects[i]);
  }
  void TearDown() override { TBlockNester::Finalize(); }

  void SetTotals(std::int32_t a, std::int32_t b, std::int32_t c) {
    const std::int32_t totals[3] = {a, b, c};
    for (std::size_t i = 0; i < 3; ++i) {
      TNestPart* part = Job->Parts[i].get();
      part->AddTotalWithMirror(totals[i] - part->GetAmount());
      Job->Rects[i].Amount = totals[i];
      ShapeRects.Items(part).Amount = totals[i];
    }
  }
  // A block on the 1000 x 1000 plate with one copy of each listed kind in a row.
  TNestPartBlock* AddBlock(const std::vector<std::int32_t>& kinds, std::int32_t cutRatio, double y = 0.0) {
    auto block = std::make_unique<TNestPartBlock>(Job->Doc.get(), 0.0, 1000, 1000);
    double x = 0.0;
    for (const std::int32_t k : kinds) {
      block->AddMember(Job->Parts[static_cast<std::size_t>(k)].get(), TPoint2D(x, y), 0.0);
      x += 100.0;
    }
    block->SetCutRatio(cutRatio);
    TNestPartBlock* raw = block.get();
    Blocks.AddBlock(std::move(block));
    return raw;
  }
  std::vector<std::int32_t> SeedCounts() {
    std::vector<std::int32_t> counts;
    TBlockNester::InitialNestSolution()->ForEach([&](TRectSolution& seed) {
      for (std::int32_t i = 0; i < seed.GetCount(); ++i) counts.push_back(seed.GetSubSolution(i).Value);
    });
    return counts;
  }

  std::unique_ptr<TRectJob> Job;
  TShapeRectDict ShapeRects;
  TNestPartBlockList Blocks;
};

TEST_F(SeedPoolTest, CutRatiosCarryTheSuitesAndThreePatternsArePublished) {
  SetTotals(2, 1, 1);  // exactly what the suites use: no rest
  AddBlock({0}, 2);
  AddBlock({1}, 1);
  AddBlock({2}, 1);
  TBlockNester::InitialSolutionStatus[4] = TBlockNester::SlotOpen;
  TBlockNester::InitializeSolution(4, Blocks, ShapeRects);
  EXPECT_EQ(SeedCounts(), (std::vector<std::int32_t>{2, 1, 1}));
  EXPECT_EQ(TCGRectNest::InitialSolutionCount(), 1);  // the packer's own copy
  EXPECT_EQ(TBlockNester::InitialSolutionStatus[4].load(), TBlockNester::SlotDone);
  // The slot is done: a second call seeds nothing.
  TBlockNester::InitializeSolution(4, Blocks, ShapeRects);
  EXPECT_EQ(TBlockNester::InitialNestSolution()->Count(), 1);
  EXPECT_EQ(TCGRectNest::InitialSolutionCount(), 1);
}

TEST_F(SeedPoolTest, EqualNeighboursMergeIntoOneSuiteWithTheSummedCount) {
  SetTotals(5, 1, 0);
  AddBlock({0}, 2);
  AddBlock({0}, 3);  // the same placed parts as the block before
  AddBlock({1}, 1);
  TNestPartBlockList extra;
  const TBlockSuiteList suites = TBlockNester::CreateInitialBlockSuite(Blocks, extra, ShapeRects);
  ASSERT_EQ(suites.size(), 2u);
  EXPECT_EQ(suites[0].Block, Blocks.Block(0));
  EXPECT_EQ(suites[0].Suite, 5);
  EXPECT_EQ(suites[1].Suite, 1);
  EXPECT_EQ(extra.BlockCount(), 0);
  // Two patterns are not published.
  EXPECT_FALSE(TBlockNester::AddToSolution(suites, ShapeRects));
}

TEST_F(SeedPoolTest, AllRatiosOneTakeAsManyPlatesAsTheRestAllows) {
  SetTotals(6, 3, 0);
  AddBlock({0, 0}, 1);  // 6 div 2 = 3 plates
  AddBlock({0, 1}, 1, 200.0);  // kind 0 is used up: k = 0
  TCerrCapture log;
  TNestPartBlockList extra;
  const TBlockSuiteList suites = TBlockNester::CreateInitialBlockSuite(Blocks, extra, ShapeRects);
  EXPECT_TRUE(log.Contains("Amount Error in FUNC[InitializeSolution]"));
  ASSERT_EQ(suites.size(), 2u);
  EXPECT_EQ(suites[0].Suite, 3);
  EXPECT_EQ(suites[1].Suite, 1);  // left as it was
}

TEST_F(SeedPoolTest, ABlockOverTheRestLogsPublishesAndTheSlotEndsDone) {
  SetTotals(1, 1, 1);
  AddBlock({0}, 1);
  AddBlock({1}, 1);
  AddBlock({2}, 1);
  AddBlock({0, 2}, 1, 200.0);  // over the rest of kinds 0 and 2
  TCerrCapture log;
  TBlockNester::InitialSolutionStatus[0] = TBlockNester::SlotOpen;
  TBlockNester::InitializeSolution(0, Blocks, ShapeRects);
  EXPECT_TRUE(log.Contains("Amount Error in FUNC[InitializeSolution]"));
  EXPECT_EQ(TBlockNester::InitialSolutionStatus[0].load(), TBlockNester::SlotDone);
  EXPECT_EQ(SeedCounts(), (std::vector<std::int32_t>{1, 1, 1, 1}));

  // The packer does not take the seed beyond the amounts: its solution stays within them.
  TNestSpaceList spaces;
  spaces.Add(TNestSpace(TRect2D(0, 0, 1000, 1000), 4, false));
  std::unique_ptr<TRectSolution> solution;
  TCGRectNest(Job->Rects, spaces, 0.0).RunRectNest(0.0, solution);
  if (solution) {
    std::vector<std::int32_t> used(3, 0);
    for (std::int32_t i = 0; i < solution->GetCount(); ++i)
      for (const TNestedRect& r : solution->GetSubSolution(i).Key->Rects())
        used[static_cast<std::size_t>(r.NestRect.Id)] += solution->GetSubSolution(i).Value;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_LE(used[i], Job->Rects[i].Amount) << "kind " << i;
  }
}

TEST_F(SeedPoolTest, TheSlotEndsDoneOnEveryPath) {
  SetTotals(1, 1, 1);
  // One block only: no seed.
  AddBlock({0}, 1);
  TBlockNester::InitialSolutionStatus[1] = TBlockNester::SlotOpen;
  TBlockNester::InitializeSolution(1, Blocks, ShapeRects);
  EXPECT_EQ(TBlockNester::InitialSolutionStatus[1].load(), TBlockNester::SlotDone);
  // Plates of differing sizes: no seed.
  Blocks.AddBlock(std::make_unique<TNestPartBlock>(Job->Doc.get(), 0.0, 500, 1000));
  TBlockNester::InitialSolutionStatus[2] = TBlockNester::SlotClosed;
  TBlockNester::InitializeSolution(2, Blocks, ShapeRects);
  EXPECT_EQ(TBlockNester::InitialSolutionStatus[2].load(), TBlockNester::SlotDone);
  // A shape without rectangle raises on the way, and the slot still ends done.
  Blocks.Clear();
  AddBlock({0}, 2);
  AddBlock({1}, 1);
  AddBlock({2}, 1);
  TShapeRectDict partial;
  partial.Add(Job->Parts[0].get(), Job->Rects[0]);
  TBlockNester::InitialSolutionStatus[3] = TBlockNester::SlotOpen;
  EXPECT_THROW(TBlockNester::InitializeSolution(3, Blocks, partial), ENestError);
  EXPECT_EQ(TBlockNester::InitialSolutionStatus[3].load(), TBlockNester::SlotDone);
  EXPECT_EQ(TBlockNester::InitialNestSolution()->Count(), 0);
}

TEST_F(SeedPoolTest, ConcurrentCallsOnOneSlotSeedOnce) {
  SetTotals(2, 1, 1);
  AddBlock({0}, 2);
  AddBlock({1}, 1);
  AddBlock({2}, 1);
  for (const TNestPartBlock* b : Blocks.Blocks()) {
    const_cast<TNestPartBlock*>(b)->GetShapeUsed();  // figures computed before the threads share the blocks
    const_cast<TNestPartBlock*>(b)->GetUsageRate();
  }
  TBlockNester::InitialSolutionStatus[4] = TBlockNester::SlotOpen;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back([&] { TBlockNester::InitializeSolution(4, Blocks, ShapeRects); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(TBlockNester::InitialNestSolution()->Count(), 1);
  EXPECT_EQ(TBlockNester::InitialSolutionStatus[4].load(), TBlockNester::SlotDone);
}

TEST_F(SeedPoolTest, TheRestIsPackedIntoFurtherBlocksAndANotFullLastBlockGivesItsPartsBack) {
  SetTotals(4, 1, 1);
  TNestSpaceList spaces;
  spaces.Add(Job->Space);
  ASSERT_TRUE(TBlockNester::PublishNestingForm(Job->Rects, spaces, Job->RectMap, Job->Attach, 0.0));
  AddBlock({0}, 2);
  TNestPartBlock* last = AddBlock({1}, 1);
  last->FIsFull = false;
  TNestPartBlockList extra;
  const TBlockSuiteList suites = TBlockNester::CreateInitialBlockSuite(Blocks, extra, ShapeRects);
  // Rest: two of kind 0, kind 1 back from the not-full block, kind 2: all in one further block.
  ASSERT_EQ(extra.BlockCount(), 1);
  ASSERT_EQ(suites.size(), 2u);
  EXPECT_EQ(suites[0].Block, Blocks.Block(0));
  EXPECT_EQ(suites[1].Block, extra.Block(0));
  const TShapeCountDict& used = extra.Block(0)->GetShapeUsed();
  EXPECT_EQ(used.Items(Job->Parts[0].get()), 2);
  EXPECT_EQ(used.Items(Job->Parts[1].get()), 1);
  EXPECT_EQ(used.Items(Job->Parts[2].get()), 1);
}

TEST_F(SeedPoolTest, PlatesBecomeSpacesAtTheOriginUpToTheRatio) {
  TNestPlate moved(Job->Doc.get(), TRect2D(10, 20, 310, 220), 0.0);
  moved.SetRatio(2);
  TNestPlate many(Job->Doc.get(), TRect2D(0, 0, 100, 100), 0.0);
  many.SetRatio(5);
  TVPolyline2D triangle;
  for (const TPoint2D& p : {TPoint2D(0, 0), TPoint2D(100, 0), TPoint2D(0, 100), TPoint2D(0, 0)}) triangle.Add(p);
  TNestPlate shaped(Job->Doc.get(), TVHPolygon(triangle), 0.0);
  TNestPlates plates;
  plates.Add(&moved);
  plates.Add(&many);
  plates.Add(&shaped);
  const TNestSpaceList spaces = TBlockNester::GetNestSpaces(plates, 3);
  ASSERT_EQ(spaces.Count(), 1);
  EXPECT_EQ(spaces[0].Rect, TRect2D(0, 0, 300, 200));
  EXPECT_EQ(spaces[0].Ratio, 2);
  EXPECT_FALSE(spaces[0].IsUdf);
  EXPECT_EQ(TBlockNester::GetRectPlates(plates, 5).size(), 2u);
}

}  // namespace
}  // namespace quorvan
