// The circle nesters: amount filters and trims, the optimizer service, block settings and common
// cutting, frames (every copy inside its plate, checked by the host's layout checker), packing
// failures, and the multi-circle walk over plates with its counts, reuse, stop and budgets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "../bench/CircleJobs.h"
#include "blocknest/CircleNester.h"
#include "blocknest/CirclePackingOptimizer.h"
#include "blocknest/SteppingClock.h"
#include "host/CircleOptimizer.h"
#include "jobmodel/JobTestUtil.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/appsys/AppSys.h"
#include "platform/circlepack/EqualCircles.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

using bench::TCircleJob;
using test::CircleRing;

// The fault list of a sound layout. Comparing job.Faults with it, rather than asserting a flag,
// makes a failing test print the faults themselves.
const std::vector<std::string> None;

// Two rules are checked apart: the filter returns all positions or none, and only CircleNest trims
// them to the amount. Here 10 copies meet at least 100 positions, so the whole list passes the
// filter and the block then takes ten of it.
TEST(CircleNester, AmountFilterAndTrimToASortedCluster) {
  TCircleJob job;
  TNestPart* part = job.Add(10, 10);
  const TRect2D plate(0, 0, 250, 250);
  const TVPoint2DList all = TCircleNester::MaxCirclePaking(plate, part, job.Gap);
  ASSERT_GE(all.size(), 100u);
  // 209 is the largest count that surely passes for 10 copies: 0.05 × 209 = 10.45 rounds to 10,
  // while 210 gives 10.5, which depends on how ties are rounded.
  ASSERT_LE(all.size(), 209u);  // 10 is at least nint(0.05 × n)
  EXPECT_EQ(TCircleNester::CirclePaking(plate, part, false, job.Gap).size(), all.size());

  std::unique_ptr<TNestPartBlock> block = TCircleNester::CircleNest(plate, part, false, job.Gap, job.Param);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->NestedParts().Count(), 10);
  EXPECT_FALSE(block->FIsFull);
  EXPECT_EQ(block->FBlockType, 5);
  EXPECT_DOUBLE_EQ(block->PlateX(), 250.0);
  // The expected cluster is rebuilt from the unfiltered positions with the same sort the block
  // must follow, so the test pins down which ten positions are taken and in what order, not just
  // how many.
  TVPoint2DList sorted = all;
  SortPtList(sorted, 0.2);
  for (std::int32_t i = 0; i < 10; ++i) EXPECT_EQ(block->NestedParts()[i]->Trans(), sorted[static_cast<std::size_t>(i)]);
  EXPECT_EQ(job.Faults(*block, 250, 250), None);

  // An amount of 2 against many positions: none kept, no block.
  TNestPart* two = job.Add(10, 2);
  // At least 100 positions were found above and 0.05 × 100 is already 5, so 2 copies fall short of
  // the share and the whole list is dropped instead of being cut to two.
  EXPECT_TRUE(TCircleNester::CirclePaking(plate, two, false, job.Gap).empty());
  EXPECT_EQ(TCircleNester::CircleNest(plate, two, false, job.Gap, job.Param), nullptr);
  // useTotal counts the total amount.
  EXPECT_EQ(TCircleNester::CirclePaking(plate, part, true, job.Gap).size(), all.size());
}

// With one or two positions the amount filter doesn't apply, so even a single copy gets its block.
// The height of 22 allows one row of circles 20 across; two of them need 20 + 5 + 20 = 45 of
// width, which 50 has and 25 hasn't.
TEST(CircleNester, OneOrTwoPositionsAreKeptWhateverTheAmount) {
  TCircleJob job;
  for (const double width : {25.0, 50.0}) {  // room for one, for two circles of radius 10 (gap 5)
    const TRect2D plate(0, 0, width, 22);
    // The amounts lie on both sides of the position counts, so both the trim and the full flag are
    // seen to change.
    for (const std::int32_t amount : {1, 5}) {
      TNestPart* part = job.Add(10, amount);
      const auto n = static_cast<std::int32_t>(TCircleNester::CirclePaking(plate, part, false, job.Gap).size());
      ASSERT_EQ(n, width < 30.0 ? 1 : 2);
      std::unique_ptr<TNestPartBlock> block = TCircleNester::CircleNest(plate, part, false, job.Gap, job.Param);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(block->NestedParts().Count(), std::min(n, amount));
      // Full means that no position stays free, not that all copies were placed. On the plate of
      // width 50, amount 1 leaves a position open and the block isn't full; amount 5 fills both
      // and it is, though three copies are left over.
      EXPECT_EQ(block->FIsFull, amount >= n);
      EXPECT_EQ(job.Faults(*block, width, 22), None);
    }
  }
}

// Three positions or more are kept only for an amount above 2: on a plate that holds exactly
// three (where 0.05 of the positions rounds to 0), 2 copies give no positions and no block, 3 or
// more give all three.
TEST(CircleNester, ThreePositionsNeedAnAmountAboveTwo) {
  TCircleJob job;
  // Three circles need 3 × 20 + 2 × 5 = 70 of the 80; a fourth would need 95.
  const TRect2D plate(0, 0, 80, 22);  // one row of three circles of radius 10 (gap 5)
  for (const std::int32_t amount : {2, 3, 4}) {
    SCOPED_TRACE(amount);
    TNestPart* part = job.Add(10, amount);
    // The unfiltered count is checked first, so that an empty answer below can only come from the
    // filter and not from a plate that holds fewer circles.
    ASSERT_EQ(TCircleNester::MaxCirclePaking(plate, part, job.Gap).size(), 3u);
    const std::size_t kept = amount > 2 ? 3u : 0u;
    EXPECT_EQ(TCircleNester::CirclePaking(plate, part, false, job.Gap).size(), kept);
    std::unique_ptr<TNestPartBlock> block = TCircleNester::CircleNest(plate, part, false, job.Gap, job.Param);
    if (kept == 0) {
      EXPECT_EQ(block, nullptr);
      // There is no block to look at for amount 2, and the checks below would dereference null.
      continue;
    }
    ASSERT_NE(block, nullptr);
    // Amount 4 also ends at three: the positions are the limit, and the copy left over doesn't
    // keep the block from being full.
    EXPECT_EQ(block->NestedParts().Count(), 3);
    EXPECT_TRUE(block->FIsFull);
    EXPECT_EQ(job.Faults(*block, 80, 22), None);
  }
}

// An optimizer that ignores plate and part and returns a known number of centres, so the filter
// can be tested at its exact edge. The grid has ten points to a row, 30 apart: 20 points reach
// from (15, 15) to (285, 45), which keeps circles of radius 10 inside the 300 x 60 plate.
class TFixedOptimizer : public TInterfacedObject, public ICirclePackingOptimizer {
 public:
  explicit TFixedOptimizer(std::int32_t n) : FCount(n) {}
  TVPoint2DList PackCircles(TNestPlate&, TNestPart&) override {
    TVPoint2DList points;
    for (std::int32_t i = 0; i < FCount; ++i) points.emplace_back(15.0 + 30.0 * (i % 10), 15.0 + 30.0 * (i / 10));
    return points;
  }

 protected:
  // The class must answer for the packer interface itself, as its base doesn't know of it; other
  // ids are passed on to the base.
  bool Implements(const TGUID& iid) const override {
    return InterfaceIs<ICirclePackingOptimizer>(iid) || TInterfacedObject::Implements(iid);
  }

 private:
  std::int32_t FCount;
};

// The optimizer's positions go through a much stricter filter than the lattice's: of 20 positions,
// 17 copies are too few and 18 are enough, where the lattice filter would have accepted either
// amount.
TEST(CircleNester, OptimizerServiceAndItsFilter) {
  TCircleJob job;
  TNestPlate plate(job.Doc.get(), TRect2D(0, 0, 300, 60), job.Gap);
  TNestPart* seventeen = job.Add(10, 17);
  TNestPart* eighteen = job.Add(10, 18);
  // The service is removed first, so that one registered earlier in the process can't answer.
  // Without a service the position list is empty and the block null, not an error.
  AppSys().UnregisterService(IID_ICirclePackingOptimizer);
  EXPECT_TRUE(TCircleNester::CircleOptimize(&plate, eighteen, false, job.Gap).empty());
  EXPECT_EQ(TCircleNester::CircleNest(&plate, eighteen, false, job.Gap, job.Param, true), nullptr);

  AppSys().RegisterService<ICirclePackingOptimizer>(IID_ICirclePackingOptimizer,
                                                    std::make_shared<TFixedOptimizer>(20));
  EXPECT_TRUE(TCircleNester::CircleOptimize(&plate, seventeen, false, job.Gap).empty());
  EXPECT_EQ(TCircleNester::CircleOptimize(&plate, eighteen, false, job.Gap).size(), 20u);
  // The 18 copies pass the filter and take 18 of the 20 positions; the two left free make the
  // block not full.
  std::unique_ptr<TNestPartBlock> block = TCircleNester::CircleNest(&plate, eighteen, false, job.Gap, job.Param, true);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->NestedParts().Count(), 18);
  EXPECT_FALSE(block->FIsFull);

  // The host stand-in's optimizer (lattice alone): a sound block.
  AppSys().SetSetting(THostCirclePackingOptimizer::BudgetSettingKey, "0");
  RegisterHostServices();
  // A generous amount, so that the filter doesn't turn down the real optimizer's positions on this
  // small plate.
  TNestPart* many = job.Add(10, 40);
  block = TCircleNester::CircleNest(&plate, many, false, job.Gap, job.Param, true);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(job.Faults(*block, 300, 60), None);
  // The service and the setting belong to AppSys and not to this test, so both are taken back here
  // before other tests run.
  AppSys().UnregisterService(IID_ICirclePackingOptimizer);
  AppSys().SetSetting(THostCirclePackingOptimizer::BudgetSettingKey, "");
}

TEST(CircleNester, PlateEntryNeedsARectangularPlateAndACircleLikeShape) {
  TCircleJob job;
  TNestPart* circle = job.Add(10, 5);
  // A 72-sided ring about (100, 100) with radius 100. The plate entry works only with rectangular
  // plates and returns null for this one, even though the part itself would be accepted.
  TNestPlate round(job.Doc.get(), TVHPolygon(CircleRing(100, 100, 100, 72)), job.Gap);
  EXPECT_EQ(TCircleNester::CircleNest(&round, circle, false, job.Gap, job.Param, false), nullptr);
  TNestPlate rect(job.Doc.get(), TRect2D(0, 0, 100, 100), job.Gap);
  std::unique_ptr<TNestPartBlock> block = TCircleNester::CircleNest(&rect, circle, false, job.Gap, job.Param, false);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->NestedParts().Count(), 5);

  // job.Parts owns the part, which keeps the raw pointer taken below valid to the end of the test.
  // Its outline is a 20 x 10 rectangle, so it isn't circle-like, and the position search, the
  // plate entry and the circular-plate entry must all turn it down.
  job.Parts.push_back(TNestPart::CreateTemp(job.Doc.get(), TVHPolygon(test::RectRing(0, 0, 20, 10)), 5, job.Gap));
  TNestPart* square = job.Parts.back().get();
  EXPECT_TRUE(TCircleNester::MaxCirclePaking(rect.BoundBox(), square, job.Gap).empty());
  EXPECT_EQ(TCircleNester::CircleNest(&rect, square, false, job.Gap, job.Param, false), nullptr);
  EXPECT_EQ(TCircleNester::CircleNest(500.0, square, false, job.Gap, job.Param), nullptr);
}

TEST(CircleNester, CirclePlateKeepsThePackersFirstPositionsInsideTheCircle) {
  TCircleJob job;
  // The amount is far above what fits: by area alone, fewer than 1000² / 60² ≈ 278 circles have
  // room. The positions are therefore the limit and the block comes out full.
  TNestPart* part = job.Add(60, 1000);
  std::unique_ptr<TNestPartBlock> block = TCircleNester::CircleNest(1000.0, part, false, job.Gap, job.Param);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->FBlockType, 33);
  EXPECT_TRUE(block->FIsFull);
  // The plate is given by its radius, while the block keeps the width of the square around it: 2 ×
  // 1000.
  EXPECT_DOUBLE_EQ(block->PlateX(), 2000.0);
  EXPECT_EQ(job.Faults(*block, 0, 0, 1000.0), None);

  // The packer is run directly with the same radii and gap to get the centres the block should
  // hold. It gives them about the plate's centre at the origin.
  TVPoint2DList centres;
  TCircleInCircleNest(1000.0, 60.0, job.Gap, 0.0).Nest(centres);
  ASSERT_EQ(block->NestedParts().Count(), static_cast<std::int32_t>(centres.size()));
  TNestPart* few = job.Add(60, 7);
  block = TCircleNester::CircleNest(1000.0, few, false, job.Gap, job.Param);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->NestedParts().Count(), 7);
  EXPECT_FALSE(block->FIsFull);
  for (std::int32_t i = 0; i < 7; ++i) {
    // Block coordinates start at the lower-left corner of the square around the circle, so each
    // centre is shifted by (1000, 1000). The first seven centres are expected in the packer's own
    // order: unlike the rectangle entry, this one doesn't sort before it trims.
    const TPoint2D expected = TPoint2D(1000, 1000) + centres[static_cast<std::size_t>(i)];
    EXPECT_NEAR(block->NestedParts()[i]->Trans().x, expected.x, 1e-9);
    EXPECT_NEAR(block->NestedParts()[i]->Trans().y, expected.y, 1e-9);
  }
}

// Both blocks use the same part, settings and gap of 0, so the difference in common cutting comes
// from the entry alone: the rectangle block gets its groups, the circular one stays without. Both
// must still be sound layouts.
TEST(CircleNester, ZeroGapCommonsRectangleBlocksOnly) {
  TNsParam param;
  param.CanCoedge = true;
  param.MaxCommonCount = 2;  // mode 1: adjusted whenever there are no groups yet
  TCircleJob job(0.0, param);
  TNestPart* part = job.Add(10, 6);
  std::unique_ptr<TNestPartBlock> rect = TCircleNester::CircleNest(TRect2D(0, 0, 100, 100), part, false, 0.0, job.Param);
  ASSERT_NE(rect, nullptr);
  EXPECT_TRUE(rect->IsCommoned());
  EXPECT_EQ(job.Faults(*rect, 100, 100), None);
  std::unique_ptr<TNestPartBlock> round = TCircleNester::CircleNest(100.0, part, false, 0.0, job.Param);
  ASSERT_NE(round, nullptr);
  EXPECT_FALSE(round->IsCommoned());
  EXPECT_TRUE(round->CoedgedGroups().empty());
  EXPECT_EQ(job.Faults(*round, 0, 0, 100.0), None);
}

// A circle-like shape whose covering circle cannot be computed.
class TBrokenCircle : public test::TTestShape {
 public:
  using TTestShape::TTestShape;
  // The failure comes up while the nester measures the shape, inside the guarded packing call, and
  // not while the test builds the shape.
  double CalcCoverCircle(TPoint2D&) override { throw ENestError("no circle"); }
};

TEST(CircleNester, PackingFailureIsLoggedAndGivesNoPositions) {
  TCircleJob job;
  TBrokenCircle shape(job.Doc.get());
  shape.SetFeature(3);
  shape.FTestAmount = 10;
  // Both captures must exist before the call whose output they collect.
  TCerrCapture errors;
  TCmdLogCapture commands;
  // The exception doesn't reach the caller: CirclePaking logs it and returns an empty list.
  // CircleNest then sees a shape without positions and returns null as usual.
  EXPECT_TRUE(TCircleNester::CirclePaking(TRect2D(0, 0, 100, 100), &shape, false, 5.0).empty());
  EXPECT_TRUE(errors.Contains("Error in FUNC[TCircleNester.CirclePaking]"));
  EXPECT_TRUE(commands.Contains("0 3 TCircleNester.CirclePaking"));
  EXPECT_EQ(TCircleNester::CircleNest(TRect2D(0, 0, 100, 100), &shape, false, 5.0, job.Param), nullptr);
}

// Multi-circle jobs: kinds of the given radii and counts, their shapes and centres.
struct TMultiJob : TCircleJob {
  // Shapes and Counts grow together, so index k means the same kind in both. Counts is what the
  // nester lowers in place as it packs, while the parts keep their full totals for comparison. The
  // centre offsets are zero, so a part's position is its circle's centre.
  explicit TMultiJob(const std::vector<std::pair<double, std::int32_t>>& kinds) : TCircleJob(5.0) {
    for (const auto& [r, n] : kinds) {
      TNestPart* part = Add(r, n);
      Shapes.Add(part);
      Centres.Add(part, TPoint2D());
      Counts.push_back(n);
    }
  }
  TNestPartShapes Shapes;
  TCircleCenters Centres;
  std::vector<std::int32_t> Counts;
  TNestPartBlockList Blocks;
};

// Builds the space list from pairs of a plate and its ratio, the number of equal plates that the
// one entry stands for.
TNestSpaceList Spaces(const std::vector<std::pair<TRect2D, std::int32_t>>& spaces) {
  TNestSpaceList list;
  for (const auto& [rect, ratio] : spaces) list.Add(TNestSpace(rect, ratio, false));
  return list;
}

class MultiCircleTest : public ::testing::Test {
 protected:
  // The walk has time budgets, so it gets a stepping clock and its result doesn't hang on the
  // speed of the machine. Guard holds the clock's address and is declared after it, so it is
  // destroyed first, while the clock still exists.
  test::TSteppingClock Clock{50};
  TClockGuard Guard{&Clock};
};

// Three ways to end without a block: no copies left in any kind, a strategy number outside 0 to 2,
// and a stop that is already set. In the second case the counts must also stay as they were.
TEST_F(MultiCircleTest, NothingToPackOrNoStrategy) {
  TMultiJob job({{20, 0}, {10, 0}});
  const TNestSpaceList spaces = Spaces({{TRect2D(0, 0, 300, 300), 1}});
  TMultiCircleNester::MultiCircleMultiPlateNestGreedy(spaces, job.Shapes, job.Centres, job.Radii, job.Counts, 5.0, 0,
                                                      job.Blocks, -1);
  EXPECT_EQ(job.Blocks.BlockCount(), 0);
  job.Counts = {5, 5};
  TMultiCircleNester::MultiCircleMultiPlateNestGreedy(spaces, job.Shapes, job.Centres, job.Radii, job.Counts, 5.0, 3,
                                                      job.Blocks, -1);
  EXPECT_EQ(job.Blocks.BlockCount(), 0);
  EXPECT_EQ(job.Counts, (std::vector<std::int32_t>{5, 5}));
  // The stop flag is shared by the whole class. It is cleared right after the call, before any
  // check, since a flag left on would make later walks come back empty as well.
  TCirclePacking::FClassStop.store(true);
  TMultiCircleNester::MultiCircleMultiPlateNestGreedy(spaces, job.Shapes, job.Centres, job.Radii, job.Counts, 5.0, 0,
                                                      job.Blocks, -1);
  TCirclePacking::FClassStop.store(false);
  EXPECT_EQ(job.Blocks.BlockCount(), 0);
}

TEST_F(MultiCircleTest, RepeatedSpacesPackTheirShareAndCountsFallByUsageTimesRatio) {
  TMultiJob job({{20, 10}});
  const TNestSpaceList spaces = Spaces({{TRect2D(0, 0, 400, 400), 3}});
  TMultiCircleNester::MultiCircleMultiPlateNestGreedy(spaces, job.Shapes, job.Centres, job.Radii, job.Counts, 5.0, 0,
                                                      job.Blocks, -1);
  ASSERT_EQ(job.Blocks.BlockCount(), 1);
  TNestPartBlock* block = job.Blocks.Block(0);
  // One entry stands for three equal plates, so the block may hold only what can be repeated three
  // times: 10 div 3 = 3 copies. That uses 3 × 3 = 9, and the tenth copy stays in Counts.
  EXPECT_EQ(block->NestedParts().Count(), 3);  // 10 div 3
  EXPECT_EQ(block->CutRatio(), 3);
  // The block type tells the strategy: 30 here for strategy 0, and 31 in the next test for
  // strategy 1.
  EXPECT_EQ(block->FBlockType, 30);
  EXPECT_EQ(job.Counts[0], 1);
  EXPECT_EQ(job.Faults(*block, 400, 400), None);
}

// Two separate entries of the same size, unlike the single entry with a ratio above. The second
// plate reuses the block made for the first, so the list holds one block while the counts fall
// twice.
TEST_F(MultiCircleTest, EqualSinglePlatesTakeTheEarlierBlockAgain) {
  TMultiJob job({{20, 20}});
  const TNestSpaceList spaces = Spaces({{TRect2D(0, 0, 100, 100), 1}, {TRect2D(0, 0, 100, 100), 1}});
  TMultiCircleNester::MultiCircleMultiPlateNestGreedy(spaces, job.Shapes, job.Centres, job.Radii, job.Counts, 5.0, 1,
                                                      job.Blocks, -1);
  ASSERT_EQ(job.Blocks.BlockCount(), 1);
  const std::int32_t used = job.Blocks.Block(0)->NestedParts().Count();
  ASSERT_GT(used, 0);
  // There must be enough copies for two full plates; otherwise the earlier block couldn't be
  // repeated and the count below would not hold.
  ASSERT_LE(2 * used, 20);
  EXPECT_EQ(job.Counts[0], 20 - 2 * used);
  EXPECT_EQ(job.Blocks.Block(0)->FBlockType, 31);
}

TEST_F(MultiCircleTest, EveryStrategysBlocksAreSoundLayoutsWithinTheCounts) {
  for (const std::int32_t strategy : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "strategy " << strategy);
    TMultiJob job({{60, 6}, {35, 12}, {15, 40}});
    const TNestSpaceList spaces = Spaces({{TRect2D(0, 0, 500, 300), 1}, {TRect2D(0, 0, 400, 300), 1}});
    TMultiCircleNester::MultiCircleMultiPlateNestGreedy(spaces, job.Shapes, job.Centres, job.Radii, job.Counts, 5.0,
                                                        strategy, job.Blocks, -1);
    ASSERT_GE(job.Blocks.BlockCount(), 1);
    std::vector<std::int32_t> placed(3, 0);
    for (TNestPartBlock* block : job.Blocks.Blocks()) {
      // The plate size is read from the block itself, since a block may belong to either of the
      // two spaces.
      EXPECT_EQ(job.Faults(*block, block->PlateX(), block->PlateY()), None);
      for (const TNestedPart* p : block->NestedParts()) ++placed[static_cast<std::size_t>(job.Shapes.IndexOf(p->Part()))];
    }
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_GE(job.Counts[k], 0);
      // Copies left and copies placed must add up to each kind's total, so none is lost or placed
      // twice. The sum works without ratios because both spaces have ratio 1 and differ in size,
      // so each block stands for one plate.
      EXPECT_EQ(job.Counts[k] + placed[k], job.Parts[k]->GetTotal());
    }
  }
}

TEST(MultiCircleNester, FramesPlateCountsAndBudgets) {
  TMultiJob job({{10, 4}});
  // An offset other than zero shows that the centre, not the part's reference point, is put on the
  // packed position. The packed y counts down from the plate's top edge, hence the 50 − 15 below.
  job.Centres.AddOrSetValue(job.Shapes[0], TPoint2D(1, 2));
  const std::unique_ptr<TNestedParts> parts = TMultiCircleNester::GenerateNestedParts(
      TRect2D(0, 0, 100, 50), job.Shapes, job.Centres, {{0, 10.0, 15.0}});
  ASSERT_EQ(parts->Count(), 1);
  EXPECT_EQ((*parts)[0]->Trans(), TPoint2D(9, 33));  // (10, 50 − 15) − (1, 2)

  // Each plate has an area of 100, so with the ratios the running total is 200, 300, 400. The
  // result counts list entries, not plates: the first entry holds two plates and still counts as
  // one.
  const TNestSpaceList spaces = Spaces({{TRect2D(0, 0, 10, 10), 2}, {TRect2D(0, 0, 10, 10), 1}, {TRect2D(0, 0, 10, 10), 1}});
  EXPECT_EQ(TMultiCircleNester::CalPlateNum(spaces, {1.0}, {40}), 1);  // 200 > 1.25 × 125.7 at once
  EXPECT_EQ(TMultiCircleNester::CalPlateNum(spaces, {1.3}, {40}), 2);  // 300 > 1.25 × 212.4 after two
  // The circles cover about 12566, more than all the spaces together, so the count stops at the
  // length of the list.
  EXPECT_EQ(TMultiCircleNester::CalPlateNum(spaces, {10.0}, {40}), 3);
  EXPECT_EQ(TMultiCircleNester::CalPlateNum(TNestSpaceList(), {10.0}, {40}), 0);

  // With -1 as the second argument, these cases give fixed budgets by strategy: 5000, 8000 and
  // 3000 for 0, 1 and 2. A last argument of 10 brings strategy 0 down to 3000 as well.
  EXPECT_EQ(TMultiCircleNester::PlateBudgetMs(0, -1, 0, 5, 0, 0), 5000);
  EXPECT_EQ(TMultiCircleNester::PlateBudgetMs(1, -1, 0, 5, 0, 0), 8000);
  EXPECT_EQ(TMultiCircleNester::PlateBudgetMs(2, -1, 0, 5, 0, 9), 3000);
  EXPECT_EQ(TMultiCircleNester::PlateBudgetMs(0, -1, 0, 5, 0, 10), 3000);
  // With a limit in the second argument, the fixed budgets give way to a share of the time. The
  // last case shows the floor: 50000 is already used up, and the result is 1000, not zero or less.
  EXPECT_EQ(TMultiCircleNester::PlateBudgetMs(0, 2, 0, 3, 1, 0), 48000);
  EXPECT_EQ(TMultiCircleNester::PlateBudgetMs(0, 2, 0, 1, 0, 0), 60000);
  EXPECT_EQ(TMultiCircleNester::PlateBudgetMs(0, 1, 50000, 3, 0, 0), 1000);  // the share is spent
}

}  // namespace
}  // namespace quorvan
