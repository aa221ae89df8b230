// Common-cut adjustment of blocks: the entry's ways out, the regrouping rounds, blocks without
// self common edges, the error path, and a whole block checked by the host's result checker.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../bench/CoedgeBlockCase.h"
#include "coedge/AutoCoedge.h"
#include "coedge/CoedgeTestUtil.h"
#include "engine/AutoCoedgeCalculator.h"
#include "engine/CoedgeNFPCalculator.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/ShapeListRoutines.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"

namespace quorvan::test {
namespace {

// A block of rows × cols copies of the shape at the pitch.
std::unique_ptr<TNestPartBlock> GridBlock(TNestDocument& Doc, TNestPartShape* Shape, std::int32_t Rows,
                                          std::int32_t Cols, double PitchX, double PitchY, double Gap) {
  auto block = std::make_unique<TNestPartBlock>(&Doc, Gap, Cols * PitchX, Rows * PitchY);
  block->FBlockType = 1;
  for (std::int32_t r = 0; r < Rows; ++r)
    for (std::int32_t c = 0; c < Cols; ++c) block->AddMember(Shape, {c * PitchX, r * PitchY}, 0.0);
  return block;
}

std::int32_t Units(const TNestPartBlock& B) {
  std::int32_t grouped = 0;
  for (const auto& g : B.CoedgedGroups()) grouped += static_cast<std::int32_t>(g->size());
  return static_cast<std::int32_t>(B.CoedgedGroups().size()) + B.NestedParts().Count() - grouped;
}

TEST(CoedgeBlock, IterationRounds) {
  TNsParam p;
  p.CoedgeAll = false;
  struct TCase {
    std::int32_t Members, MaxCommon, Expected;
  } cases[] = {
      {100, 2, 0},  {100, 3, 1},  {100, 5, 1},  {100, 6, 2},  {100, 8, 2},  {100, 9, 3},
      {100, 30, 3}, {600, 30, 3}, {601, 30, 2}, {800, 30, 2}, {1200, 30, 1}, {2400, 30, 0},
      {2401, 30, -1},
  };
  for (const TCase& c : cases) {
    p.MaxCommonCount = c.MaxCommon;
    EXPECT_EQ(BlockCommonIterations(c.Members, p), c.Expected) << c.Members << " " << c.MaxCommon;
  }
  p.CoedgeAll = true;
  p.MaxCommonCount = 2;
  EXPECT_EQ(BlockCommonIterations(100, p), 3);
}

TEST(CoedgeBlock, WaysOutLeaveOnlyCommonedGroupParts) {
  TCoedgeJob j;
  TNestPart* r = j.Rect(20, 10);
  TNestPartGroup commoned(r, r, 0.0, 0.0, {0, 0}, {20, 0}, true);
  AdjustToCommon(static_cast<TNestPartBlock*>(nullptr), j.job.Param);

  TNestPartBlock empty(&j.job.Doc(), 2.0);
  AdjustToCommon(&empty, j.job.Param);
  EXPECT_TRUE(empty.CoedgedGroups().empty());

  // More than 2400 members without groups: nothing moves.
  std::unique_ptr<TNestPartBlock> big = GridBlock(j.job.Doc(), r, 49, 49, 22, 12, 2.0);
  TNestedPart* lone = big->AddMember(&commoned, {0, 1000}, 0.0);
  ASSERT_EQ(big->NestedParts().Count(), 2402);
  AdjustToCommon(big.get(), j.job.Param);
  ASSERT_EQ(big->CoedgedGroups().size(), 1u);
  EXPECT_EQ(*big->CoedgedGroups()[0], (TGroup<TNestedPart*>{lone}));
  EXPECT_EQ(big->NestedParts()[1]->Trans(), TPoint2D(22, 0));
}

TEST(CoedgeBlock, PairsAndLargerGroups) {
  for (std::int32_t limit : {2, 6}) {
    SCOPED_TRACE(limit);
    TCoedgeJob j;
    j.job.Param.MaxCommonCount = limit;
    TNestPart* r = j.Rect(20, 10);
    std::unique_ptr<TNestPartBlock> block = GridBlock(j.job.Doc(), r, 3, 4, 22, 12, 2.0);
    AdjustToCommon(block.get(), j.job.Param);
    ASSERT_FALSE(block->CoedgedGroups().empty());
    for (const auto& g : block->CoedgedGroups()) {
      EXPECT_GE(g->size(), 2u);
      EXPECT_LE(static_cast<std::int32_t>(g->size()), limit);
    }
    // The outline follows the members.
    EXPECT_FALSE(block->GetPolygons()->Empty());
    if (limit == 6) {
      EXPECT_LT(Units(*block), 6);  // fewer units than pairs alone would leave
    }
  }
}

TEST(CoedgeBlock, ExistingGroupsAreRegrouped) {
  TCoedgeJob j;
  j.job.Param.MaxCommonCount = 4;
  TNestPart* r = j.Rect(20, 10);
  // Two pairs that share a cut within each, 2 apart from each other.
  std::unique_ptr<TNestPartBlock> block = GridBlock(j.job.Doc(), r, 1, 2, 20, 12, 2.0);
  block->AddMember(r, {42, 0}, 0.0);
  block->AddMember(r, {62, 0}, 0.0);
  const TNestedParts& m = block->NestedParts();
  auto groups = std::make_unique<TNestedPartGroupList>();
  groups->push_back(std::make_unique<TGroup<TNestedPart*>>(TGroup<TNestedPart*>{m[0], m[1]}));
  groups->push_back(std::make_unique<TGroup<TNestedPart*>>(TGroup<TNestedPart*>{m[2], m[3]}));
  block->SetCoedged(std::move(groups));
  AdjustToCommon(block.get(), j.job.Param);
  ASSERT_EQ(block->CoedgedGroups().size(), 1u);
  EXPECT_EQ(block->CoedgedGroups()[0]->size(), 4u);
  // One of the pairs moved as a whole by the gap.
  EXPECT_NEAR(m[1]->Trans().x - m[0]->Trans().x, 20.0, 1e-9);
  EXPECT_NEAR(m[3]->Trans().x - m[2]->Trans().x, 20.0, 1e-9);
  EXPECT_NEAR(m[2]->Trans().x - m[1]->Trans().x, 20.0, 1e-6);
}

TEST(CoedgeBlock, ShapeWithoutSelfCommonEdge) {
  TCoedgeJob j;
  j.job.Param.MaxCommonCount = 6;
  // A 40-gon of radius 10: its edges are shorter than the common-edge minimum.
  TVHPolygonList shape;
  shape.Add(TVHPolygon(CircleRing(10, 10, 10, 40)));
  auto host = std::make_shared<THostPart>(*j.job.Doc().FNestEngine, shape, 1000);
  auto circle = std::make_unique<TNestPart>(&j.job.Doc(), host, false, 0.0, false, false);
  std::unique_ptr<TNestPartBlock> block = GridBlock(j.job.Doc(), circle.get(), 2, 2, 22, 22, 2.0);
  AdjustToCommon(block.get(), j.job.Param);
  EXPECT_TRUE(block->CoedgedGroups().empty());
  EXPECT_EQ(block->NestedParts()[1]->Trans(), TPoint2D(22, 0));
}

TEST(CoedgeBlock, ErrorPassesOnAfterTheCommonedParts) {
  TCoedgeJob j;
  TNestPart* r = j.Rect(20, 10);
  TNestPartGroup commoned(r, r, 0.0, 0.0, {0, 0}, {20, 0}, true);
  std::unique_ptr<TNestPartBlock> block = GridBlock(j.job.Doc(), r, 1, 3, 22, 12, 2.0);
  TNestedPart* lone = block->AddMember(&commoned, {0, 300}, 0.0);
  // Every line is said to belong to a placed part that is not among the neighbours.
  TNestedPart stranger(nullptr, r, {500, 500}, 0.0);
  const std::int64_t strangerId = stranger.GetID();
  TCoedgeCalculatorFactoryGuard guard(TStrangerCalculator::Factory(strangerId));
  try {
    AdjustToCommon(block.get(), j.job.Param);
    FAIL() << "no error";
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), "Can not find original part!!!");
  }
  ASSERT_EQ(block->CoedgedGroups().size(), 1u);
  EXPECT_EQ(*block->CoedgedGroups()[0], (TGroup<TNestedPart*>{lone}));
  for (TNestedPart* p : block->NestedParts()) EXPECT_EQ(p->Plate(), nullptr);
}

// Counts the calculators made; each one may move the fake clock on.
struct TCountingFactory {
  std::int32_t Made = 0;
  std::int64_t Step = 0;
  TFakeClock* Clock = nullptr;
  TAutoCoedgeNFPCalculator::TFactory Factory() {
    return [this](TNestEngine& E, const TNestGeometricPack& P, IENestPlate* Plate, double Radian, double MinLength,
                  bool Same) -> std::unique_ptr<TAutoCoedgeNFPCalculator> {
      ++Made;
      if (Step > 0) Clock->Advance(Step);
      return std::make_unique<TCoedgeNFPCalculator>(E, P, Plate, Radian, MinLength, Same);
    };
  }
};

TEST(CoedgeBlock, SlowRoundsStopTheRegrouping) {
  // The same block with and without a clock that makes every round take over 10,000 ms. The group
  // size allows more than the first round forms, so later rounds have work left.
  std::int32_t made[2] = {0, 0};
  std::int32_t units[2] = {0, 0};
  for (int slow = 0; slow < 2; ++slow) {
    TCoedgeJob j;
    j.job.Param.MaxCommonCount = 12;
    TNestPart* r = j.Rect(20, 10);
    std::unique_ptr<TNestPartBlock> block = GridBlock(j.job.Doc(), r, 6, 8, 22, 12, 2.0);
    TCountingFactory counter;
    counter.Clock = &j.job.Clock;
    counter.Step = slow ? 10001 : 0;
    TCoedgeCalculatorFactoryGuard guard(counter.Factory());
    AdjustToCommon(block.get(), j.job.Param);
    made[slow] = counter.Made;
    units[slow] = Units(*block);
  }
  // The slow run stops after its first round with more units left.
  EXPECT_LT(made[1], made[0]);
  EXPECT_GT(units[1], units[0]);
}

TEST(CoedgeBlock, CommonForAllChoosesItsWay) {
  // With CoedgeAll a multi-rectangle block is grouped through its division; a circle block (kind
  // 5) and a block whose member boxes overlap are walked part by part. The walk answers the same
  // whatever the kind, the division differs from it.
  struct TRun {
    std::uint8_t Kind;
    bool Overlap;
    std::int32_t Made = 0;
    std::int32_t Units = 0;
  } runs[] = {{1, false}, {5, false}, {1, true}, {5, true}};
  for (TRun& run : runs) {
    TCoedgeJob j;
    j.job.Param.CoedgeAll = true;
    TNestPart* r = j.Rect(20, 10);
    std::unique_ptr<TNestPartBlock> block = GridBlock(j.job.Doc(), r, 4, 6, 22, 12, 2.0);
    block->FBlockType = run.Kind;
    if (run.Overlap) block->AddMember(r, {5, 5}, 0.0);
    TCountingFactory counter;
    TCoedgeCalculatorFactoryGuard guard(counter.Factory());
    AdjustToCommon(block.get(), j.job.Param);
    run.Made = counter.Made;
    run.Units = Units(*block);
  }
  EXPECT_NE(runs[0].Made, runs[1].Made);
  EXPECT_EQ(runs[2].Made, runs[3].Made);
  EXPECT_EQ(runs[2].Units, runs[3].Units);
}

TEST(CoedgeBlock, WholeBlockPassesTheHostCheck) {
  // 6 × 4 rectangles 100 × 50 at the spacing 10: pairs, groups of up to 6, and everything in
  // common with the safe-gap check.
  struct TRun {
    std::int32_t MaxCommon;
    bool All;
    std::int32_t Units = 0;
  } runs[] = {{2, false}, {6, false}, {2, true}};
  for (TRun& run : runs) {
    SCOPED_TRACE(testing::Message() << run.MaxCommon << " " << run.All);
    TCoedgeBlockCase c(4, 6, 100, 50, 10, run.MaxCommon, run.All);
    c.Adjust();
    run.Units = c.Units();
    EXPECT_TRUE(c.GroupsLinked());
    const TCoedgeBlockCheck check = c.CheckOnPlate();
    for (const std::string& f : check.Faults) ADD_FAILURE() << f;
    EXPECT_GT(check.Cuts, 0);
    if (!run.All) {
      EXPECT_LE(c.LargestGroup(), run.MaxCommon);
      EXPECT_LE(check.LargestLinked, run.MaxCommon);
    }
  }
  EXPECT_LT(runs[0].Units, 24);
  EXPECT_LT(runs[2].Units, runs[0].Units);
}

}  // namespace
}  // namespace quorvan::test
