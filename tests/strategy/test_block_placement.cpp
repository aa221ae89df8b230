// Block placement (PlaceBlock, PlaceRegisterBlock), the block-set tables and the bench switch,
// the multi-plate block mode over a filled dictionary, the remainder fill's strip test, and the
// learnt single-shape block and its copy estimate.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "jobmodel/GroupCluster.h"
#include "jobmodel/NestPart.h"
#include "jobmodel/NestPlate.h"
#include "jobmodel/NestedPart.h"
#include "jobmodel/PartBlock.h"
#include "jobmodel/PartBlockList.h"
#include "platform/log/ErrorLog.h"
#include "strategy/RegisterTestUtil.h"

namespace quorvan::test {
namespace {

// A job with one rectangle part and plates; blocks are grids of the part.
struct TBlockJob : TRegJob {
  TNestPart* P = nullptr;
  std::vector<std::unique_ptr<TNestPartBlock>> Blocks;

  TBlockJob(double pw, double ph, std::int32_t amount, std::int32_t plates = 1) {
    P = &Part(100, 50, amount);
    for (std::int32_t i = 0; i < plates; ++i) Plate(pw, ph);
  }
  // The tree frees the registered parts before the plates go: the plates let go of them first.
  ~TBlockJob() {
    for (auto& plate : PlateObjs) plate->DetachNestedParts();
  }
  // A cols × rows grid of the part (spacing Gap) as a block; not owned by any list.
  TNestPartBlock* Grid(std::int32_t cols, std::int32_t rows, double gap = 2.0, std::uint8_t type = 0) {
    TNestedParts parts(true);
    for (std::int32_t i = 0; i < cols; ++i)
      for (std::int32_t j = 0; j < rows; ++j)
        parts.Add(std::make_unique<TNestedPart>(nullptr, P, TPoint2D(i * (100 + gap), j * (50 + gap)), 0.0));
    std::unique_ptr<TNestPartBlock> b = TNestPartBlock::GenerateBlock(parts, nullptr, true);
    b->FBlockType = type;
    Blocks.push_back(std::move(b));
    return Blocks.back().get();
  }
  TRegStrategy& Start(std::int32_t plate = 0) {
    TRegStrategy& s = BuildReg();
    OnPlate(plate);
    return s;
  }
};

TEST(BlockPlacement, TooFewCopiesForThePlateRatioIsRefused) {
  TBlockJob job(1000, 500, 4);
  TRegStrategy& s = job.Start();
  job.Plates[0]->SetRatio(2);
  TNestPartBlock* block = job.Grid(2, 2);  // 4 parts, the amount allows it once
  s.ScatterAnswer = {TPoint2D(0, 0)};
  TNestedParts parts(true);
  EXPECT_EQ(s.PlaceBlock(block, parts, false), -1);
  EXPECT_TRUE(parts.Empty());
}

TEST(BlockPlacement, BadBlockIsWarnedAndRefused) {
  TBlockJob job(1000, 500, 100);
  TRegStrategy& s = job.Start();
  TNestPartBlock* block = job.Grid(2, 2, 0.0, 7);
  block->SetPlate(199.005, 100.0);  // usage 1.005, waste -0.005
  TCerrCapture log;
  s.ScatterAnswer = {TPoint2D(0, 0)};
  TNestedParts parts(true);
  EXPECT_EQ(s.PlaceBlock(block, parts, false), -1);
  EXPECT_TRUE(log.Contains("Error Block: Type: 7, Plate: 0"));
  // A block whose rates cannot even be measured is refused the same way.
  TNestPartBlock* unmeasured = job.Grid(2, 2, 0.0, 7);
  unmeasured->SetPlate(150.0, 80.0);
  log.Clear();
  EXPECT_EQ(s.PlaceBlock(unmeasured, parts, false), -1);
  EXPECT_TRUE(log.Contains("Error Block: Type: 7, Plate: 0"));
}

TEST(BlockPlacement, RegistersTheBlockAsOneDecision) {
  TBlockJob job(1000, 500, 100);
  TRegStrategy& s = job.Start();
  TNestPartBlock* block = job.Grid(3, 2);
  s.ScatterAnswer = {TPoint2D(10, 10)};
  const std::int32_t before = s.FCompleteCount;
  EXPECT_EQ(s.PlaceRegisterBlock(block, false), 0);
  EXPECT_EQ(s.FCompleteCount - before, 6);
  EXPECT_EQ(job.Plates[0]->NestedParts().Count(), 6);
  EXPECT_EQ(s.FDecideShape, block);
  EXPECT_EQ(s.FBranchIdx, -1);
  EXPECT_FALSE(s.FCoedgedGroups);
  EXPECT_EQ(job.P->GetAmount(), 94);
}

TEST(BlockPlacement, ZeroGapBlockEntersTheSchemeWithStatusTwoAndNoPairs) {
  TBlockJob job(1000, 500, 100);
  TRegStrategy& s = job.Start();
  // Five parts side by side, gap 0: paired is asked but the count is odd.
  TNestPartBlock* block = job.Grid(5, 1, 0.0);
  s.ScatterAnswer = {TPoint2D(0, 0)};
  TNestedParts parts(true);
  EXPECT_EQ(s.PlaceBlock(block, parts, true), 0);
  EXPECT_EQ(parts.Count(), 5);
  EXPECT_EQ(s.FSchemeCoedgeStatus, 2);
}

TEST(BlockPlacement, PositionOutsideThePlateIsMovedIn) {
  TBlockJob job(1000, 500, 100);
  TRegStrategy& s = job.Start();
  TNestPartBlock* block = job.Grid(2, 2);
  s.ScatterAnswer = {TPoint2D(-0.009, 420.0)};  // sticks out left and at the top
  TNestedParts parts(true);
  ASSERT_EQ(s.PlaceBlock(block, parts, false), 0);
  const TRect2D box = parts.BoundBox();
  EXPECT_TRUE(TRect2D(0, 0, 1000, 500).Holds(box, 1e-6));
}

TEST(BlockPlacement, BlockWiderThanAnEmptyPlateIsCentredAndItsPartsChecked) {
  TBlockJob job(1000, 500, 100);
  TRegStrategy& s = job.Start();
  TNestPartBlock* block = job.Grid(10, 1, 0.008 / 9.0);  // 1000.008 wide
  s.ScatterAnswer = {TPoint2D(0.5, 0.0)};
  TNestedParts parts(true);
  const std::int32_t r = s.PlaceBlock(block, parts, false);
  // The decided position is centred on the plate: 0.004 out on either side.
  const TRect2D at = block->BoundBoxOfAngle(s.FDecideAngle).Offset(s.FDecideTrans);
  EXPECT_NEAR((at.xmin + at.xmax) / 2.0, 500.0, 1e-6);
  EXPECT_TRUE(TRect2D(0, 0, 1000, 500).Holds(at, 0.01));
  // The outer parts still leave the plate, which the scheme's part check does not allow.
  EXPECT_EQ(r, -1);
  EXPECT_TRUE(parts.Empty());
}

TEST(BlockPlacement, NoPositionPlacesNothing) {
  TBlockJob job(1000, 500, 100);
  TRegStrategy& s = job.Start();
  TNestPartBlock* block = job.Grid(2, 2);
  s.ScatterAnswer = {};
  EXPECT_EQ(s.PlaceRegisterBlock(block, false), -1);
  EXPECT_TRUE(job.Plates[0]->NestedParts().Empty());
}

TEST(BlockPlacement, CollidingTypeThirtyBlockIsLoggedInBothLogs) {
  TBlockJob job(1000, 500, 100);
  TKeepLogger testLog;
  job.Param.TestLog = &testLog;
  TRegStrategy& s = job.Start();
  TNestPartBlock* block = job.Grid(2, 2, -10.0, 30);  // the members overlap
  block->SetPlate(1000.0, 500.0);
  TCerrCapture log;
  s.ScatterAnswer = {TPoint2D(0, 0)};
  TNestedParts parts(true);
  EXPECT_EQ(s.PlaceBlock(block, parts, false), -1);
  EXPECT_TRUE(log.Contains("Block[30] Collision"));
  ASSERT_FALSE(testLog.Lines.empty());
  EXPECT_EQ(testLog.Lines.back(), "[Error] Block[30] Collision");
}

TEST(BlockModes, TablesAndTheBenchSwitch) {
  TBlockJob job(1000, 500, 100);
  TRegStrategy& s = job.Start();
  const std::vector<std::pair<std::uint8_t, std::int32_t>> cases = {
      {21, 0}, {20, 9}, {32, 8}, {36, 13}, {39, 15}, {57, 16}, {68, 27}, {29, -1}, {30, -1}, {15, -1}};
  for (const auto& [mode, code] : cases) {
    s.FRectArrayMode = mode;
    EXPECT_EQ(s.GetBlockTypeByMode(), code) << int(mode);
  }
  EXPECT_EQ(s.GetBlocksByType(14), nullptr);
  EXPECT_EQ(s.NestUseMultiBlock(s.FCurrPlate, 14, nullptr, true), -1);
  s.FRectArrayMode = 21;
  TUtilStrategy::SetBlockModesEnabled(false);
  EXPECT_EQ(s.GetBlockTypeByMode(), -1);
  EXPECT_EQ(s.NestUseRectBlock(job.P), -1);
  TUtilStrategy::SetBlockModesEnabled(true);
  EXPECT_EQ(s.GetBlockTypeByMode(), 0);
}

// A dictionary of multi-plate blocks filed under the plate's size.
struct TDictJob : TBlockJob {
  TSizeKeyBlockDict Dict;
  TDictJob() : TBlockJob(1000, 500, 100) {}
  TNestPartBlock* File(std::int32_t cols, std::int32_t rows, std::uint8_t type, std::int32_t cutRatio, bool full) {
    TNestPartBlock* b = Grid(cols, rows, 2.0, type);
    b->SetPlate(1000.0, 500.0);
    b->SetCutRatio(cutRatio);
    b->FIsFull = full;
    std::unique_ptr<TNestPartBlock> own = std::move(Blocks.back());
    Blocks.pop_back();
    TNestPartBlockList list;
    list.AddBlock(std::move(own));
    Dict.AddBlocks(list);
    return b;
  }
};

TEST(BlockModes, MultiBlockOnTheBranchsFirstPlateIsPlaced) {
  TDictJob job;
  TRegStrategy& s = job.Start();
  TNestPartBlock* b = job.File(4, 2, 21, 3, true);
  TSizeKeyBlockDict* own = std::exchange(s.FNestBlocksA, &job.Dict);  // the strategy's own, back below
  s.FRectArrayMode = 21;
  s.ScatterAnswer = {TPoint2D(0, 0)};
  EXPECT_EQ(s.BlockDictCount(&job.Dict), 1);
  EXPECT_TRUE(s.IsUsedInRemBlocks(job.P, 0));
  EXPECT_EQ(s.NestUseMultiBlock(s.FCurrPlate, 0, nullptr, true), 0);
  EXPECT_EQ(s.FDecideShape, b);
  EXPECT_EQ(job.Plates[0]->NestedParts().Count(), 8);
  s.FNestBlocksA = own;
}

TEST(BlockModes, MultiBlockNeedsAnEmptyPlateAndAmounts) {
  TDictJob job;
  TRegStrategy& s = job.Start();
  job.File(4, 2, 21, 1, true);
  TSizeKeyBlockDict* own = std::exchange(s.FNestBlocksA, &job.Dict);  // the strategy's own, back below
  s.ScatterAnswer = {TPoint2D(0, 0)};
  job.P->AddAmountWithMirror(-95);  // 5 left, the block needs 8
  EXPECT_EQ(s.NestUseMultiBlock(s.FCurrPlate, 0, nullptr, true), -1);
  EXPECT_TRUE(job.Plates[0]->NestedParts().Empty());
  s.FNestBlocksA = own;
}

TEST(BlockModes, NotFullFillNeedsAStripOfOneSixth) {
  TBlockJob job(1000, 500, 100);
  TRegStrategy& s = job.Start();
  s.FLastLineRight = 840.0;  // 160 left: 16 %
  EXPECT_EQ(s.NestUseNotFullBlockFill(255, false), -1);
}

TEST(BlockModes, BestSingleFillOnAnEmptyPlateDoesNothing) {
  TBlockJob job(1000, 500, 100);
  TRegStrategy& s = job.Start();
  EXPECT_EQ(s.NestUseBestSingleBlockFill(), -1);
  EXPECT_EQ(s.NestUseASingleBlock(21), -1);
}

TEST(BlockModes, SingleSpecialBlockCutsAStoredBlockToWhatIsLeft) {
  TBlockJob job(1000, 500, 12);
  job.Part(30, 30, 1);  // a second kind
  TRegStrategy& s = job.Start();
  // A full stored 16-part block of type 7 on the plate's size, which 12 copies cannot fill.
  TNestPartBlock* b = job.Grid(4, 4, 2.0, 7);
  b->SetPlate(1000.0, 500.0);
  std::unique_ptr<TNestPartBlock> own = std::move(job.Blocks.back());
  job.Blocks.pop_back();
  TNestPartBlockList& stored = job.Add->FPartGroupDict->Groups(job.P)->SpecialBlocks();
  stored.AddBlock(std::move(own));
  s.FPartIdx = 0;
  s.ScatterAnswer = {TPoint2D(0, 0)};
  const std::int32_t r = s.NestUseSingleSpecialBlock(7, false);
  EXPECT_TRUE(r == 10 || r == 11) << r;
  ASSERT_EQ(stored.BlockCount(), 2);
  EXPECT_FALSE(stored.Block(1)->FIsFull);
  EXPECT_EQ(stored.Block(1)->NestedParts().Count(), 12);
}

TEST(SingleBlockUpdate, CopyEstimateAndLearntBlock) {
  TBlockJob job(1000, 500, 200);
  TNestPart& big = job.Part(600, 300, 50);  // under 4 copies a sheet
  TRegStrategy& s = job.Start();
  // A plate filled by 9 × 9 copies of the part.
  TNestPartBlock* grid = job.Grid(9, 9, 1.0);
  s.ScatterAnswer = {TPoint2D(0, 0)};
  ASSERT_GE(s.PlaceRegisterBlock(grid, false), 0);
  // The learnt block waits for a node with a parent and no block decision: none here.
  EXPECT_FALSE(s.UpdateSingleBlock());
  EXPECT_EQ(job.Add->FPartGroupDict->Groups(job.P)->SpecialBlocks().TryGetBlock(12), nullptr);
  // Copies per sheet by area: 500000 / 5000 = 100.
  EXPECT_TRUE(s.CanShapeNestUseBlock(job.P, 10));
  EXPECT_FALSE(s.CanShapeNestUseBlock(job.P, 200));
  EXPECT_FALSE(s.CanShapeNestUseBlock(&big, 0));
}

TEST(SingleBlockUpdate, PlateFilledByOneShapeIsKeptAsALearntBlock) {
  TBlockJob job(1000, 500, 200, 2);
  job.Part(20, 20, 10);
  TRegStrategy& s = job.Start();
  TNestPartBlockList& stored = job.Add->FPartGroupDict->Groups(job.P)->SpecialBlocks();
  // Rows of copies of the part decided one by one: cols × 9 copies fill the plate's width.
  auto fill = [&](std::int32_t cols) {
    for (std::int32_t i = 0; i < cols; ++i) {
      TVPoint2DList ts;
      for (std::int32_t j = 0; j < 9; ++j) ts.push_back(TPoint2D(i * 100.0, j * 55.0));
      s.FDecideShape = job.P;
      *s.FTranses = ts;
      TNestedParts list(false);
      TRegJob::Scheme(*job.P, s.FCurrPlate, ts, list);
      s.RegisterResults(s.FCurrPlate, list);
    }
  };
  // A smaller learnt block from an earlier plate.
  TNestPartBlock* earlier = job.Grid(2, 2, 2.0, 12);
  stored.AddBlock(std::move(job.Blocks.back()));
  job.Blocks.pop_back();
  fill(10);
  EXPECT_FALSE(s.UpdateSingleBlock());
  TNestPartBlock* learnt = stored.TryGetBlock(12);
  ASSERT_NE(learnt, nullptr);
  EXPECT_NE(learnt, earlier);
  EXPECT_EQ(earlier->NestedParts().Count(), 4);  // replaced, still readable
  EXPECT_EQ(learnt->NestedParts().Count(), 90);
  EXPECT_TRUE(learnt->FIsFull);
  // The same plate again holds no more copies: the learnt block stays.
  EXPECT_FALSE(s.UpdateSingleBlock());
  EXPECT_EQ(stored.TryGetBlock(12), learnt);
  EXPECT_EQ(stored.BlockCount(), 1);
}

}  // namespace
}  // namespace quorvan::test
