// Block placement (PlaceBlock, PlaceRegisterBlock), the block-set tables and the bench switch,
// the multi-plate block mode over a filled dictionary, the blocks of the worker threads (the
// rectangle threads' best set, the integer program, the circle threads), the safe-gap switch of
// the one-kind modes, the special pair group, the remnant output, the remainder fill's strip
// test, and the learnt single-shape block and its copy estimate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <utility>
#include <vector>

#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "multiplate/BlockILPThread.h"
#include "multiplate/MultiCircleNesterThread.h"
#include "platform/geometry/GeometryLog.h"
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

TEST(BlockPlacement, BlockWithCommonCutGroupsGoesThroughTheBlockShortcut) {
  // Common cutting on, not for every part: the block brings its own groups, which the scheme
  // carries over to the parts it generates into the registration's list.
  TBlockJob job(1000, 500, 100);
  job.Param.CanCoedge = true;
  job.Param.CoedgeAll = false;
  job.Param.MaxCommonCount = 2;
  TRegStrategy& s = job.Start();
  TNestedParts members(true);
  TNestedPartGroupList groups;
  for (std::int32_t i = 0; i < 2; ++i) {
    auto pair = std::make_unique<TGroup<TNestedPart*>>();
    for (std::int32_t j = 0; j < 2; ++j)
      pair->push_back(members.Add(std::make_unique<TNestedPart>(nullptr, job.P, TPoint2D(i * 110.0, j * 50.0), 0.0)));
    groups.push_back(std::move(pair));
  }
  job.Blocks.push_back(TNestPartBlock::GenerateBlock(members, &groups, true));
  TNestPartBlock* block = job.Blocks.back().get();
  TUtilStrategy::TBlockFacts facts;
  ASSERT_TRUE(s.TUtilStrategy::GetBlockFacts(block, facts));
  ASSERT_TRUE(facts.HasCoedgeGroups);
  s.Blocks[block] = facts;
  s.ScatterAnswer = {TPoint2D(10, 10)};
  ASSERT_EQ(s.PlaceRegisterBlock(block, false), 0);
  const TNestedParts& placed = job.Plates[0]->NestedParts();
  ASSERT_EQ(placed.Count(), 4);
  EXPECT_EQ(s.FCompleteCount, 4);
  // The plate's common-cut record holds the block's two pairs, now of the placed parts.
  TPlateCoedgeInfo* info = job.Add->CurrCoedgeInfo(s.FAutoNestCount, 0);
  ASSERT_EQ(info->GroupCount(), 2);
  for (std::int32_t k = 0; k < 4; ++k) EXPECT_EQ(info->QueryGroup(placed[k]), k / 2) << k;
}

TEST(BlockPlacement, TurnIsDecidedBySizeOnAPlateTurnedByAQuarterTurn) {
  // A 1000 × 500 plate turned by a quarter turn: its box is x in [-500, 0], y in [0, 1000]. It
  // holds one part already, so a mixed block finds no region but the one it is tried in.
  struct TCase {
    const char* Name;
    bool Tall;  // a 100-wide column (fits only unturned), else a 980-wide row (only turned)
    TPoint2D At;
    std::int32_t Code;
  };
  for (const TCase& c : {TCase{"column", true, TPoint2D(-500, 0), 0}, TCase{"row", false, TPoint2D(-300, 10), 1}}) {
    TBlockJob job(1000, 500, 100, 0);
    TNestPart& q = job.Part(80, 30, 10);
    job.PlateObjs.push_back(std::make_unique<TNestPlate>(&job.Doc(), TRect2D(-500, 0, 0, 1000), 0.0));
    job.Plates.Add(job.PlateObjs.back().get());
    TRegStrategy& s = job.Start();
    TNestedParts obstacle(true);
    job.Plates[0]->AddNestedPart(obstacle.Add(std::make_unique<TNestedPart>(nullptr, job.P, TPoint2D(-100, 0), 0.0)),
                                 false);
    TNestedParts members(true);
    for (std::int32_t j = 0; j < (c.Tall ? 15 : 9); ++j)
      members.Add(std::make_unique<TNestedPart>(nullptr, job.P, c.Tall ? TPoint2D(0, j * 60.0) : TPoint2D(j * 110.0, 0),
                                                0.0));
    members.Add(std::make_unique<TNestedPart>(nullptr, &q, c.Tall ? TPoint2D(0, 900) : TPoint2D(0, 60), 0.0));
    job.Blocks.push_back(TNestPartBlock::GenerateBlock(members, nullptr, true));
    TNestPartBlock* block = job.Blocks.back().get();
    ASSERT_FALSE(block->IsSamePart()) << c.Name;
    s.ScatterAnswer = {c.At};
    TNestedParts parts(true);
    EXPECT_EQ(s.PlaceBlock(block, parts, false), c.Code) << c.Name;
    EXPECT_EQ(parts.Count(), c.Tall ? 16 : 10) << c.Name;
    job.Plates[0]->DetachNestedParts();  // before the obstacle is freed
  }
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

TEST(BlockModes, HoleFilledBlocksStartTheIterationUnused) {
  const TJobModelScope jobModel;  // the hole-filled groups take the shapes' lock
  TBlockJob job(1000, 500, 100);
  TRegStrategy& s = job.Start();
  TNestPartGroupList list(true);
  for (std::int32_t i = 0; i < 2; ++i) list.Add(std::make_unique<THoleFilledBlock>(&job.Doc(), 0.0));
  THoleFilledBlock* used[] = {static_cast<THoleFilledBlock*>(list[0]), static_cast<THoleFilledBlock*>(list[1])};
  used[0]->SetUsedNum(3);
  used[1]->SetUsedNum(1);
  s.GroupDict()->Groups(job.P)->AddHoleFilledGroups(list);
  s.InitializeHoleBlocksUsed();
  EXPECT_EQ(used[0]->UsedNum(), 0);
  EXPECT_EQ(used[1]->UsedNum(), 0);
}

// An iteration in a block mode starts with the hole-filled blocks unused (seen at its first part);
// one without a block mode leaves their counts alone.
TEST(BlockModes, AnIterationInABlockModeStartsWithTheHoleFilledBlocksUnused) {
  struct TCase {
    std::uint8_t Mode;
    std::int32_t First, Second;
  };
  for (const TCase c : {TCase{21, 0, 0}, TCase{32, 0, 0}, TCase{0, 3, 1}}) {
    SCOPED_TRACE(int(c.Mode));
    const TJobModelScope jobModel;
    TBlockJob job(1000, 500, 100);
    TRegStrategy& s = job.Start();
    TNestPartGroupList list(true);
    for (std::int32_t i = 0; i < 2; ++i) list.Add(std::make_unique<THoleFilledBlock>(&job.Doc(), 0.0));
    THoleFilledBlock* blocks[] = {static_cast<THoleFilledBlock*>(list[0]), static_cast<THoleFilledBlock*>(list[1])};
    blocks[0]->SetUsedNum(3);
    blocks[1]->SetUsedNum(1);
    s.GroupDict()->Groups(job.P)->AddHoleFilledGroups(list);
    std::vector<std::int32_t> seen;
    s.OnTreat = [&](TTestStrategy&, TNestPartShape*, bool& enough) {
      if (seen.empty()) seen = {blocks[0]->UsedNum(), blocks[1]->UsedNum()};
      enough = true;
      return 6;
    };
    s.UseRectArrayMode(c.Mode);
    s.DoAutoNest(0);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{c.First, c.Second}));
  }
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

TEST(BlockModes, MultiFlagFallsBackToTheRectangleThreadsBestBlocks) {
  // The single special and the best single mode, the multi flag off and on: no stored block of the
  // shape fits, the rectangle threads' best set holds a full block of the plate's size.
  for (const bool best : {false, true})
    for (const bool multi : {false, true}) {
      TDictJob job;
      TRegStrategy& s = job.Start();
      TNestPartBlock* b = job.File(4, 2, 21, 1, true);
      TSizeKeyBlockDict* own = std::exchange(s.FNestBlocksA, &job.Dict);  // the strategy's own, back below
      s.FPartIdx = 0;
      s.ScatterAnswer = {TPoint2D(0, 0)};
      const std::int32_t r = best ? s.NestUseBestSingleBlock(multi, 0.0) : s.NestUseSingleSpecialBlock(7, multi);
      EXPECT_EQ(r, multi ? 0 : -1) << best << multi;
      EXPECT_EQ(job.Plates[0]->NestedParts().Count(), multi ? 8 : 0) << best << multi;
      if (multi) {
        EXPECT_EQ(s.FDecideShape, b);
      }
      s.FNestBlocksA = own;
    }
}

TEST(BlockModes, IntegerProgramBlocksAreReadOnceItsThreadFinished) {
  TBlockJob job(1000, 500, 100);
  TRegStrategy& s = job.Start();
  TBlockILPThread::Initialize();
  ASSERT_NE(TBlockILPThread::ILPBlocks(), nullptr);
  EXPECT_EQ(s.GetBlocksByType(15), TBlockILPThread::ILPBlocks());
  TBlockILPThread* thread = TBlockILPThread::Create(&job.Plates);
  EXPECT_EQ(s.GetBlocksByType(15), nullptr);  // not finished
  EXPECT_FALSE(s.IsUsedInRemBlocks(job.P, 15));
  thread->FKillFirst.store(true);  // leaves before its first wait
  thread->Start();
  thread->WaitFor();
  EXPECT_EQ(s.GetBlocksByType(15), TBlockILPThread::ILPBlocks());
  TBlockILPThread::Finalize();
  EXPECT_EQ(s.GetBlocksByType(15), nullptr);
}

TEST(BlockModes, MultiCircleBlockIsReadOnceItsThreadFinishedAndPlacedPlusHundred) {
  TBlockJob job(1000, 500, 100);
  TRegStrategy& s = job.Start();
  TNestPartBlock* block = job.Grid(4, 2);
  block->SetPlate(1000.0, 500.0);
  TNestPartBlock* made = job.Blocks.back().release();
  job.Blocks.pop_back();
  TMultiCircleNesterThread::SetGreedyRunner([made](const auto&, const auto&, const auto&, const auto&, auto&, double,
                                                   std::int32_t, TNestPartBlockList& Blocks, std::int32_t) {
    Blocks.AddBlock(std::unique_ptr<TNestPartBlock>(made));
  });
  auto* thread = new TMultiCircleNesterThread(true, job.Plates, TNestPartShapes(), false, 0.0, 0, -1);
  s.FMultiCircleNester1 = thread;  // the strategy frees it
  s.ScatterAnswer = {TPoint2D(0, 0)};
  EXPECT_EQ(s.MultiCircleResults(1), nullptr);  // not finished
  EXPECT_EQ(s.MultiCircleResults(0), nullptr);  // no thread
  EXPECT_EQ(s.NestUseMultiCircleBlock(s.FCurrPlate, 1), -1);
  thread->Start();
  thread->WaitFor();
  TMultiCircleNesterThread::SetGreedyRunner({});
  EXPECT_EQ(s.MultiCircleResults(1), &thread->FPackingResult);
  EXPECT_EQ(s.NestUseMultiCircleBlock(s.FCurrPlate, 1), 100);
  EXPECT_EQ(s.FDecideShape, made);
  EXPECT_EQ(job.Plates[0]->NestedParts().Count(), 8);
}

TEST(BlockModes, SafeGapSwitchWaivesTheCommonEdgeTestsOfTheOneKindModes) {
  // Common edges for all under the safe-gap check (mode 0, type 0): the stored grid block is
  // placed only while the switch is on.
  for (const bool single : {false, true})
    for (const bool on : {true, false}) {
      TBlockJob job(1000, 500, 100);
      TRegStrategy& s = job.Start();
      s.FNestParam.CoedgeAll = true;
      s.FNestParam.CheckSafeGap = true;
      s.FCoedgeType = 0;
      TNestPartBlock* b = job.Grid(4, 2);
      b->SetPlate(1000.0, 500.0);
      job.Add->FPartGroupDict->Groups(job.P)->SpecialBlocks().AddBlock(std::move(job.Blocks.back()));
      job.Blocks.pop_back();
      s.ScatterAnswer = {TPoint2D(0, 0)};
      SafeGapOpt.store(on);
      EXPECT_EQ(single ? s.NestUseSingleRectBlock(job.P, true) : s.NestUseRectBlock(job.P), -1);
      SafeGapOpt.store(true);
      EXPECT_EQ(job.Plates[0]->NestedParts().Count(), on ? 8 : 0) << single << on;
    }
}

TEST(BlockModes, RectBlockKeepsTheJobSpacingAboveThePartsOwn) {
  TBlockJob job(1000, 500, 100);  // the part's own spacing is 0
  TRegStrategy& s = job.Start();
  s.FNestParam.PartGapDist = 4.0;
  s.ScatterAnswer = {TPoint2D(0, 0)};
  EXPECT_EQ(s.NestUseRectBlock(job.P), -1);
  const TNestedParts& placed = job.Plates[0]->NestedParts();
  ASSERT_GT(placed.Count(), 1);
  for (std::int32_t i = 0; i < placed.Count(); ++i)
    for (std::int32_t j = i + 1; j < placed.Count(); ++j) {
      const TRect2D a = placed[i]->BoundBox(), b = placed[j]->BoundBox();
      const double dx = std::max(b.xmin - a.xmax, a.xmin - b.xmax), dy = std::max(b.ymin - a.ymax, a.ymin - b.ymax);
      EXPECT_GE(std::max(dx, dy), 4.0 - 1e-6) << i << " " << j;
    }
}

TEST(BlockModes, PairGroupIsTheStoredOneForThePlateWidth) {
  TBlockJob job(1000, 500, 100);
  TRegStrategy& s = job.Start();
  TGroupCluster& cluster = *job.Add->FPartGroupDict->Groups(job.P);
  // A rectangle (feature 2) gets no derived pair.
  EXPECT_EQ(s.PairGroupFor(job.P, cluster), nullptr);
  auto other = std::make_unique<TSpecialGroup>(&job.Doc(), 0.0);
  other->FGroupType = 2;
  other->FEigenValue = 800.0;
  cluster.SpecialGroups().Add(std::move(other));
  auto pair = std::make_unique<TSpecialGroup>(&job.Doc(), 0.0);
  pair->FGroupType = 2;
  pair->FEigenValue = 1000.0;
  TNestPartGroup* stored = cluster.SpecialGroups().Add(std::move(pair));
  EXPECT_EQ(s.PairGroupFor(job.P, cluster), stored);
  EXPECT_EQ(cluster.SpecialGroups().Count(), 2);
}

TEST(BlockModes, PairGroupIsDerivedFromTheHalfTurnedBenchOfATrapezoid) {
  TBlockJob job(1000, 500, 100);
  std::unique_ptr<TNestPart> owned = TNestPart::CreateTemp(
      &job.Doc(), TVHPolygon(TVPolyline2D{TPoint2D(0, 0), TPoint2D(100, 0), TPoint2D(60, 40), TPoint2D(0, 40), TPoint2D(0, 0)}),
      100,
      0.0);
  TNestPart* trap = owned.get();
  job.Parts.Add(trap);
  job.Owned.push_back(std::move(owned));
  TRegStrategy& s = job.Start();
  ASSERT_EQ(trap->GetShapeFeature(), 6);
  TGroupCluster& cluster = *job.Add->FPartGroupDict->Groups(trap);
  // The copy turned by half a turn closes the trapezoid to a 160 × 40 rectangle.
  cluster.RegularGroups().Add(
      TPartGrouper::GeneratePartGroup(trap, trap, 0.0, std::numbers::pi, TPoint2D(), TPoint2D(160, 40), false));
  TNestPartGroup* pair = s.PairGroupFor(trap, cluster);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(cluster.SpecialGroups().Count(), 1);
  EXPECT_EQ(cluster.GetSpecialGroup(2, 1000.0), pair);
  EXPECT_EQ(s.PairGroupFor(trap, cluster), pair);  // stored now
  EXPECT_EQ(cluster.SpecialGroups().Count(), 1);
}

TEST(BlockModes, RemnantGoesToTheDebugGeometryOnlyWithTheSwitchOn) {
  TBlockJob job(1000, 500, 100);
  TRegStrategy& s = job.Start();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("quorvan-remnant-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ::unsetenv(TGeometryLog::SwitchVariable);
  s.OutputCurrRemnant();
  ::setenv(TGeometryLog::SwitchVariable, dir.c_str(), 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  s.OutputCurrRemnant();
  ::unsetenv(TGeometryLog::SwitchVariable);
  std::ifstream in(dir / "remnant.txt");
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("# quorvan debug geometry: remnant"), std::string::npos);
  EXPECT_NE(text.str().find("polyline"), std::string::npos);
  std::filesystem::remove_all(dir);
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
