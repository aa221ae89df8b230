// Priority-ordered rectangle nest: construction and levels, the aligned step's choice of turn, the
// leaning step's angle-step rule, the runs' edge cases, and seeded fills of generator blocks
// checked by the independent result checker.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "../bench/BlockGenJobs.h"
#include "blocknest/BlockTestUtil.h"
#include "blocknest/MultiRectPriorityNest.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

using bench::TRectJob;
using namespace quorvan::test;

// A job whose document has the angle step (set before any part is added).
std::unique_ptr<TRectJob> Job(double w, double h, std::int32_t ratio = 1, double gap = 0.0,
                              std::int32_t angleStep = 90) {
  auto job = std::make_unique<TRectJob>(TRect2D(0, 0, w, h), ratio, gap);
  job->Param.AngleStep = angleStep;
  // Built again so that the document starts from a Param that already has the angle step.
  job->Doc = std::make_unique<TNestDocument>(job->Engine.get(), nullptr, job->Param);
  return job;
}

TEST(PriorityNest, AmountsShareTheIdenticalPlatesAndRunsStayWithinThem) {
  std::unique_ptr<TRectJob> j = Job(100, 100, 3);
  j->Add(10, 10, 10);
  TMultiRectPriorityNest nest(j->Rects, j->RectMap, j->Attach, j->Space, 0.0);
  // Each layout is cut on three plates, so a plate gets 3 parts and 3 x 3 = 9 of the 10 are used;
  // the tenth stays out.
  EXPECT_EQ(nest.Rects()[0].Amount, 3);  // 10 div 3
  TNestedParts none;
  std::unique_ptr<TNestPartBlock> block = nest.RunNestWithNested(none);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->NestedParts().Count(), 3);
  EXPECT_EQ(block->CutRatio(), 3);
  EXPECT_EQ(block->PlateX(), 100.0);
}

TEST(PriorityNest, LevelsFollowTheNestPriorityLowestFirst) {
  TNsParam param;
  param.NestPriority = 0;
  TJobFixture f(param);
  TRectShapes shapes(f.Doc);
  const std::int32_t priorities[] = {2, 0, 0};
  for (std::int32_t p : priorities) shapes.Add(5, 5)->SetFields(0, 0, 0, false, 1, p);
  TMultiRectPriorityNest nest(shapes.Rects, shapes.RectMap, shapes.Attach, TNestSpace(TRect2D(0, 0, 50, 50), 1, false),
                              0.0);
  // Levels exist only for priorities that occur: 0 and 2 give levels 0 and 1 with no empty one for
  // 1, and kinds of equal priority keep their order.
  ASSERT_EQ(nest.PriorityRects().size(), 2u);
  ASSERT_EQ(nest.PriorityRects()[0].size(), 2u);
  EXPECT_EQ(nest.PriorityRects()[0][0].Id, 1);
  EXPECT_EQ(nest.PriorityRects()[0][1].Id, 2);
  ASSERT_EQ(nest.PriorityRects()[1].size(), 1u);
  EXPECT_EQ(nest.PriorityRects()[1][0].Id, 0);
}

TEST(PriorityNest, EqualScoresTakeTheQuarterTurn) {
  std::unique_ptr<TRectJob> j = Job(30, 10);
  // A square gives the same score for both turns, so the result shows which one wins a tie.
  j->Add(5, 5, 4);
  TMultiRectPriorityNest nest(j->Rects, j->RectMap, j->Attach, j->Space, 0.0);
  TNestRectList rects = nest.Rects();
  TNestedParts given, added;
  nest.NestOneRectsNFPXYAlign(rects, given, added, 0);
  ASSERT_EQ(added.Count(), 4);
  for (const TNestedPart* p : added) EXPECT_NEAR(p->Radian(), std::numbers::pi / 2, 1e-12);
  EXPECT_EQ(rects[0].Amount, 0);
  EXPECT_FALSE(added.CheckCollision(0.0, true));
}

TEST(PriorityNest, LeaningStepNeedsAnAngleStepBelowNinety) {
  for (const std::int32_t step : {90, 15}) {
    std::unique_ptr<TRectJob> j = Job(100, 25, 1, 0.0, step);
    // The 30 long part neither stands in a height of 25 nor lies in the 29 left beside the box
    // that ends at 71. Leaning at 45 degrees, a multiple of 15, its bounding box is (4 + 30) x
    // 0.7071, about 24.04 each way, and fits.
    j->Add(4, 30, 5);
    TMultiRectPriorityNest nest(j->Rects, j->RectMap, j->Attach, j->Space, 0.0);
    TNestRectList rects = nest.Rects();
    std::vector<TRect2D> boxes{TRect2D(0, 0, 71, 25)};
    TNestedParts given, added;
    nest.NestOneRectsNFPLeaning(rects, given, added, boxes);
    if (step == 90) {
      EXPECT_EQ(added.Count(), 0);
      continue;
    }
    ASSERT_EQ(added.Count(), 3);
    EXPECT_EQ(rects[0].Amount, 2);
    for (const TNestedPart* p : added) {
      const TRect2D box = p->BoundBox();
      EXPECT_GE(box.xmin, 71.0 - 1e-3);
      EXPECT_TRUE(TRect2D(0, 0, 100, 25).Holds(box, 1e-3));
    }
    EXPECT_FALSE(added.CheckCollision(0.0, true));
  }
}

TEST(PriorityNest, RunEdgeCases) {
  std::unique_ptr<TRectJob> j = Job(20, 20);
  j->Add(30, 30, 2);  // fits nowhere
  TMultiRectPriorityNest nest(j->Rects, j->RectMap, j->Attach, j->Space, 0.0);
  TNestedParts given;
  given.Add(std::make_unique<TNestedPart>(nullptr, j->Parts[0].get(), TPoint2D(3, 4), 0.0));
  std::unique_ptr<TNestPartBlock> block = nest.RunNestWithNested(given);
  ASSERT_TRUE(block);  // the given parts only, moved to the upper-left corner
  ASSERT_EQ(block->NestedParts().Count(), 1);
  // With its top edge at the top of the 20 high plate, the 30 high part has its origin at 20 - 30
  // = -10; given parts are kept even where they do not fit.
  EXPECT_EQ(block->NestedParts()[0]->Trans(), TPoint2D(0, -10));
  // The block holds copies: moving them must leave the caller's parts where they were.
  EXPECT_EQ(given[0]->Trans(), TPoint2D(3, 4));
  EXPECT_FALSE(nest.RunNest());

  const TNestRectList empty;
  TMultiRectPriorityNest nothing(empty, j->RectMap, j->Attach, j->Space, 0.0);
  // With no kinds to place there is no block at all, even with given parts.
  EXPECT_FALSE(nothing.RunNestWithNested(given));
  EXPECT_FALSE(nothing.RunNest());

  const TNestingAttachTranses noDoc;
  try {
    TMultiRectPriorityNest bad(j->Rects, j->RectMap, noDoc, j->Space, 0.0);
    FAIL() << "no error";
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "Get NestDocument Err");
  }
}

TEST(PriorityNest, SeededFillsOfGeneratorBlocksPassTheChecker) {
  int filled = 0;
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    // Odd seeds run with a gap of 2, and seeds 3 and 6 have 15 degree steps, so both angle steps
    // meet both gaps.
    const double gap = seed % 2 == 0 ? 0.0 : 2.0;
    std::unique_ptr<TRectJob> j = Job(300, 200, 1, gap, seed % 3 == 0 ? 15 : 90);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> side(8, 60), amount(2, 12);
    for (int k = 0; k < 6; ++k) {
      // The draws come in a fixed order, width, height, amount, so a seed gives the same job again
      // with the same standard library.
      const double w = side(random), h = side(random);
      j->Add(w, h, amount(random));
    }
    // The block of the first three kinds; the fill gets what is left of all six.
    TNestRectList firstKinds = j->Rects;
    // Zeroed, not erased, because RectMap finds shapes by their position in the list.
    for (std::size_t k = 3; k < firstKinds.size(); ++k) firstKinds[k].Amount = 0;
    std::unique_ptr<TNestPartBlock> block =
        TBlockNester::MultiRectDFSBlockGen(firstKinds, j->RectMap, j->Attach, j->Space, j->Gap, 1, true, true);
    if (!block) continue;
    // The kinds left after the block, with their shapes' priorities by kind.
    TNestRectList rest = j->Rects;
    // Parts are matched by shape pointer; without this deduction the fill could place parts that
    // the block has already used.
    for (const TNestedPart* p : block->NestedParts())
      for (std::size_t k = 0; k < j->Parts.size(); ++k)
        if (p->Part() == j->Parts[k].get()) --rest[k].Amount;
    TMultiRectPriorityNest nest(rest, j->RectMap, j->Attach, j->Space, j->Gap);
    std::unique_ptr<TNestPartBlock> more = nest.RunNestWithNested(block->NestedParts());
    ASSERT_TRUE(more);
    ASSERT_GE(more->NestedParts().Count(), block->NestedParts().Count());
    if (more->NestedParts().Count() > block->NestedParts().Count()) ++filled;
    EXPECT_EQ(bench::BlockLayoutFaults(*j, *more), std::vector<std::string>()) << "seed " << seed;
  }
  // Guards against a nest that only hands back the given parts, which the checks in the loop would
  // accept.
  EXPECT_GT(filled, 0);
}

}  // namespace
}  // namespace quorvan
