// Single-shape blocks and partial bands of a layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../bench/BlockGenJobs.h"
#include "BlockTestUtil.h"
#include "containers/RTree.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/rectpack/RectNest.h"

namespace quorvan {
namespace {

using test::RectList;
using test::TJobFixture;
using test::TTestShape;

// Placed parts of one 10 x 10 shape on a grid (left to right, bottom to top) at the given pitch.
struct TGrid {
  // Row-major order: part r * cols + c stands at (c * pitchX, r * pitchY). With the 10 x 10 shape
  // a pitch of 12 leaves gaps of 2, while a pitch of 10 makes neighbours touch.
  TGrid(TNestDocument& doc, int cols, int rows, double pitchX, double pitchY)
      : Shape(&doc, RectList(0, 0, 10, 10)) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        Parts.Add(std::make_unique<TNestedPart>(nullptr, &Shape, TPoint2D(c * pitchX, r * pitchY), 0.0));
  }
  // Declared before Parts because the parts hold its address; members are destroyed in reverse
  // order, so the shape outlives them.
  TTestShape Shape;
  TNestedParts Parts;
};

std::vector<TPoint2D> Corners(const TNestedParts& parts) {
  std::vector<TPoint2D> out;
  for (const TNestedPart* p : parts) out.push_back(TPoint2D(p->BoundBox().xmin, p->BoundBox().ymin));
  return out;
}

// Compares position by position, so the order of the parts counts as well as their places.
void ExpectCorners(const TNestedParts& parts, const std::vector<TPoint2D>& expected) {
  const std::vector<TPoint2D> got = Corners(parts);
  // A failed ASSERT leaves this helper, not the calling test. It must come first, since the loop
  // indexes both lists by the same i.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, expected[i].x, 1e-9) << i;
    EXPECT_NEAR(got[i].y, expected[i].y, 1e-9) << i;
  }
}

TEST(ExtractNestedPartsTest, EarlyAnswersCopyWithoutSearch) {
  TJobFixture job;
  TGrid two(job.Doc, 2, 1, 12, 12);
  std::unique_ptr<TNestedParts> first = TBlockNester::ExtractNestedParts(two.Parts, 1, false, true);
  ExpectCorners(*first, {{0, 0}});
  EXPECT_NE((*first)[0], two.Parts[0]);  // a copy
  TGrid grid(job.Doc, 3, 2, 12, 12);
  // A count equal to the list (6) or above it (9) gives the whole list in its own order, bottom
  // row first, not in the top-down order of a searched band.
  for (const int count : {6, 9})
    ExpectCorners(*TBlockNester::ExtractNestedParts(grid.Parts, count, true, false), Corners(grid.Parts));
  // Zero and negative counts give an empty list, not a null pointer, so the result can be
  // dereferenced.
  for (const int count : {0, -2}) EXPECT_TRUE(TBlockNester::ExtractNestedParts(grid.Parts, count, false, true)->Empty());
  TNestedParts none;
  EXPECT_TRUE(TBlockNester::ExtractNestedParts(none, 3, false, false)->Empty());
  EXPECT_EQ(grid.Parts.Count(), 6);
}

TEST(ExtractNestedPartsTest, BandFromTheTopIsTheTopRowThenTheLeftOfTheNext) {
  TJobFixture job;
  // 9 of 24 parts ask for 9/24 of the height: 0.375 * 46 = 17.25, a window from y 28.75 up. It
  // meets the rows at 36 and 24, twelve parts, of which the first nine in top-down, left-to-right
  // order remain.
  TGrid grid(job.Doc, 6, 4, 12, 12);  // box (0, 0)-(70, 46)
  std::vector<TPoint2D> expected;
  for (int c = 0; c < 6; ++c) expected.push_back({c * 12.0, 36});
  for (int c = 0; c < 3; ++c) expected.push_back({c * 12.0, 24});
  // The parts are equally high, so refining finds nothing better to swap in and both settings must
  // agree.
  for (const bool refine : {false, true}) {
    SCOPED_TRACE(refine);
    ExpectCorners(*TBlockNester::ExtractNestedParts(grid.Parts, 9, false, refine), expected);
  }
  // From the left: the first column top to bottom, then the top of the second.
  std::unique_ptr<TNestedParts> left = TBlockNester::ExtractNestedParts(grid.Parts, 5, true, false);
  // 5/24 of the width 70 is about 14.6, so the window meets the columns at x 0 and 12. Eight parts
  // are cut to five, column by column from the top.
  ExpectCorners(*left, {{0, 36}, {0, 24}, {0, 12}, {0, 0}, {12, 36}});
}

TEST(ExtractNestedPartsTest, ExactWindowKeepsSearchOrderAndShortWindowAddsTheSortedRest) {
  TJobFixture job;
  TGrid grid(job.Doc, 6, 4, 12, 12);
  // 6 of 24 from the top: the window holds the top row exactly.
  TRTree<TNestedPart*> tree(8);
  // The expected order is taken from a tree filled here in list order, because an exact hit is
  // returned as the search delivers it, without sorting.
  for (TNestedPart* p : grid.Parts) tree.Insert(p, p->BoundBox());
  const TRect2D box = grid.Parts.BoundBox();
  std::vector<TPoint2D> searched;
  // 6/24 of the height 46 is 11.5, so the window starts at y 34.5. The second row ends at 34 and
  // stays outside, which leaves exactly six parts.
  for (TNestedPart* p : tree.Search(TRect2D(box.xmin, box.ymax - 0.25 * box.Height(), box.xmax, box.ymax), 1e-6))
    searched.push_back(TPoint2D(p->BoundBox().xmin, p->BoundBox().ymin));
  ASSERT_EQ(searched.size(), 6u);
  ExpectCorners(*TBlockNester::ExtractNestedParts(grid.Parts, 6, false, false), searched);
  // Two rows far apart: 7 of 12 from the top meet only the top row; the leftmost of the bottom
  // row completes the band.
  TGrid rows(job.Doc, 6, 2, 12, 90);
  // The box is 100 high and 7/12 of it reaches down to about y 41.7. The bottom row ends at y 10,
  // so the window holds six parts and one is missing.
  std::unique_ptr<TNestedParts> band = TBlockNester::ExtractNestedParts(rows.Parts, 7, false, false);
  ASSERT_EQ(band->Count(), 7);
  // For the six found parts the row alone is checked, as their order within it comes from the
  // search. The added seventh must be the last.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR((*band)[i]->BoundBox().ymin, 90, 1e-9);
  EXPECT_NEAR(band->Last()->BoundBox().xmin, 0, 1e-9);
  EXPECT_NEAR(band->Last()->BoundBox().ymin, 0, 1e-9);
}

TEST(ExtractNestedPartsTest, RefineReplacesPartsThatStickOutOfTheBand) {
  TJobFixture job;
  // Top row: a tall part at the left (centred on the row) and three short ones; a bottom row of four.
  TTestShape tall(&job.Doc, RectList(0, 0, 10, 60));
  // The grid lends its shape here; its own parts are not in the list under test.
  TGrid grid(job.Doc, 4, 1, 12, 12);
  TNestedParts parts;
  // The tall part spans y 60 to 120, centre 90, and the short ones 85 to 95, also centre 90. They
  // tie as one row, so x decides and the tall part comes first.
  parts.Add(std::make_unique<TNestedPart>(nullptr, &tall, TPoint2D(0, 60), 0.0));
  for (int c = 1; c < 4; ++c) parts.Add(std::make_unique<TNestedPart>(nullptr, &grid.Shape, TPoint2D(c * 12.0, 85), 0.0));
  for (int c = 0; c < 4; ++c) parts.Add(std::make_unique<TNestedPart>(nullptr, &grid.Shape, TPoint2D(c * 12.0, 0), 0.0));
  // 3 of 8 from the top: the window (y from 75) meets the top row; sorted, the tall part is first.
  ExpectCorners(*TBlockNester::ExtractNestedParts(parts, 3, false, false), {{0, 60}, {12, 85}, {24, 85}});
  // The band starts at y 120 - 3/8 * 120 = 75. The tall part reaches down to 60 and gives way to
  // the next part that lies within, the one at x 36.
  ExpectCorners(*TBlockNester::ExtractNestedParts(parts, 3, false, true), {{12, 85}, {24, 85}, {36, 85}});
}

TEST(ExtractPartialBlockTest, BandBlockKeepsTheCommonGroupAndNilForNothing) {
  TJobFixture job;
  TGrid grid(job.Doc, 4, 2, 10, 10);
  auto groups = std::make_unique<TNestedPartGroupList>();
  // At pitch 10 the eight parts touch, and they enter the block as one common-edge group.
  groups->push_back(std::make_unique<TGroup<TNestedPart*>>(grid.Parts.ToCoedgeGroup()));
  std::unique_ptr<TNestPartBlock> block = TNestPartBlock::GenerateBlock(grid.Parts, groups.get(), true);
  ASSERT_TRUE(block);
  ASSERT_TRUE(block->IsCoedgedAll());
  EXPECT_FALSE(TBlockNester::ExtractPartialBlock(*block, 0, false, false));
  std::unique_ptr<TNestPartBlock> part = TBlockNester::ExtractPartialBlock(*block, 4, false, false);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->NestedParts().Count(), 4);
  // Four of eight is one full row, whose parts still touch each other, so the group must survive
  // the cut with the parts that remain.
  EXPECT_TRUE(part->IsCoedgedAll());
  EXPECT_FALSE(part->FIsFull);
  EXPECT_EQ(block->NestedParts().Count(), 8);
}

// One rectangle shape (w x h, its box at Offset) as the single shape of the blocks.
struct TSingle {
  // Attach is the negated offset: it brings the shape's box back to the origin, where Rect lies.
  // For a box at (100, 200) it is (-100, -200).
  TSingle(TNestDocument& doc, double w, double h, int amount, const TPoint2D& offset = TPoint2D())
      : Shape(&doc, RectList(offset.x, offset.y, offset.x + w, offset.y + h)),
        Rect(amount, 0, TRect2D(0, 0, w, h)),
        Attach(-offset) {
    Shape.FTestAmount = amount;
  }
  std::unique_ptr<TNestPartBlock> Gen(const TRect2D& plate, double gap, int algo) {
    return TBlockNester::SingleBlockGen(plate, Rect, gap, &Shape, Attach, algo, 0.0, false);
  }
  // Same arguments as Gen, but through the form that respects the rectangle's amount.
  std::unique_ptr<TNestPartBlock> Cut(const TRect2D& plate, double gap, int algo) {
    return TBlockNester::SingleBlockGenWithAmount(plate, Rect, gap, &Shape, Attach, algo, 0.0, false);
  }
  TTestShape Shape;
  TNestRect Rect;
  TPoint2D Attach;
};

void ExpectInside(TNestPartBlock& block, const TRect2D& plate) {
  for (const TNestedPart* p : block.NestedParts()) {
    const TRect2D b = p->BoundBox();
    EXPECT_GE(b.xmin, plate.xmin - 1e-6);
    EXPECT_GE(b.ymin, plate.ymin - 1e-6);
    EXPECT_LE(b.xmax, plate.xmax + 1e-6);
    EXPECT_LE(b.ymax, plate.ymax + 1e-6);
  }
  // Rectangles: no two boxes overlap.
  const auto& items = block.NestedParts().Items();
  for (std::size_t i = 0; i < items.size(); ++i)
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      const TRect2D a = items[i]->BoundBox(), b = items[j]->BoundBox();
      // Two boxes are apart when one ends before the other begins on at least one axis. The
      // tolerance lets touching boxes pass, which zero-gap layouts need.
      const bool apart = a.xmax <= b.xmin + 1e-6 || b.xmax <= a.xmin + 1e-6 || a.ymax <= b.ymin + 1e-6 ||
                         b.ymax <= a.ymin + 1e-6;
      EXPECT_TRUE(apart) << i << " " << j;
    }
}

TEST(SingleBlockGenTest, LargeUpperBoundFallsBackToTheRectanglePacker) {
  TJobFixture job;
  // The amount lies above both plates' capacities, 351 and 350, so it limits neither result.
  TSingle single(job.Doc, 1, 1, 1000);
  const TRect2D plate351(0, 0, 27, 13), plate350(0, 0, 25, 14);
  // Pins the premise: 27 * 13 = 351 is just over the limit and 25 * 14 = 350 just within it. If
  // the bound changed, the block kinds below would prove nothing.
  ASSERT_EQ(TRecursiveFiveblockNest::BarnesUpbound(27, 13, 1, 1), 351);
  std::unique_ptr<TNestPartBlock> block = single.Gen(plate351, 0.0, 2);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->FBlockType, 0);
  EXPECT_EQ(block->NestedParts().Count(), 351);
  block = single.Gen(plate350, 0.0, 2);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->FBlockType, 14);
  EXPECT_TRUE(block->IsCommoned());
}

TEST(SingleBlockGenTest, AmountFormCutsTheTopBandPlainFormKeepsAll) {
  TJobFixture job;
  TSingle single(job.Doc, 10, 10, 3);
  const TRect2D plate(0, 0, 50, 20);
  std::unique_ptr<TNestPartBlock> all = single.Gen(plate, 0.0, 1);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->NestedParts().Count(), 10);  // the five-block packer ignores the amount
  ExpectInside(*all, plate);
  // 3 of 10 from the top is a window of 0.3 * 20 = 6, which meets the upper row of five; three of
  // these stay.
  std::unique_ptr<TNestPartBlock> cut = single.Cut(plate, 0.0, 1);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->NestedParts().Count(), 3);
  EXPECT_FALSE(cut->FIsFull);
  EXPECT_EQ(cut->FBlockType, 14);
  EXPECT_TRUE(cut->IsCommoned());
  // The cut removes parts but keeps the plate size, so the block still stands for the whole 50 x
  // 20 plate.
  EXPECT_DOUBLE_EQ(cut->PlateX(), 50.0);
  EXPECT_DOUBLE_EQ(cut->PlateY(), 20.0);
  for (const TNestedPart* p : cut->NestedParts()) EXPECT_NEAR(p->BoundBox().ymax, 20.0, 1e-6);
  // Nothing wanted: no block.
  single.Rect.Amount = 0;
  EXPECT_FALSE(single.Cut(plate, 0.0, 1));
}

TEST(SingleBlockGenTest, RectanglePackerRowsAreMirroredToTheTop) {
  TJobFixture job;
  // The box lies far off the origin on purpose: if the attach point were ignored, the parts would
  // land outside the plate and ExpectInside would fail.
  TSingle single(job.Doc, 10, 5, 2, TPoint2D(100, 200));
  const TRect2D plate(0, 0, 40, 30);
  std::unique_ptr<TNestPartBlock> block = single.Gen(plate, 1.0, 0);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->FBlockType, 0);
  EXPECT_FALSE(block->IsCommoned());
  ASSERT_EQ(block->NestedParts().Count(), 2);
  ExpectInside(*block, plate);
  // 15 is half the plate height. Even stacked, two parts need just 5 + 1 + 5 = 11, so unmirrored
  // lower edges would be at most 6 and mirrored ones are at least 19.
  for (const TNestedPart* p : block->NestedParts()) EXPECT_GT(p->BoundBox().ymin, 15.0);
  // Too large for the plate: nil.
  EXPECT_FALSE(single.Gen(TRect2D(0, 0, 4, 4), 1.0, 0));
}

TEST(SingleBlockGenTest, CommonedPairShapePairsTheUnfoldedParts) {
  TJobFixture job;
  TTestShape a(&job.Doc, RectList(0, 0, 10, 10)), b(&job.Doc, RectList(0, 0, 10, 10));
  a.FTestAmount = b.FTestAmount = 5;
  // The second square starts at x 10, where the first ends, so the pair shares an edge and its box
  // is 20 x 10.
  TNestPartGroup pair(&a, &b, 0.0, 0.0, TPoint2D(0, 0), TPoint2D(10, 0), true);
  const TNestRect rect(2, 0, TRect2D(0, 0, 20, 10));
  const TRect2D plate(0, 0, 50, 30);
  std::unique_ptr<TNestPartBlock> block =
      TBlockNester::SingleBlockGen(plate, rect, 1.0, &pair, TPoint2D(), 0, 0.0, true);
  ASSERT_TRUE(block);
  // The rectangle's amount counts pairs: two pairs unfold into four parts, and each pair forms its
  // own group of two.
  ASSERT_EQ(block->NestedParts().Count(), 4);
  ASSERT_EQ(block->CoedgedGroups().size(), 2u);
  for (const auto& group : block->CoedgedGroups()) EXPECT_EQ(group->size(), 2u);
  ExpectInside(*block, plate);
  // Without common edges in the group nothing is paired.
  TNestPartGroup loose(&a, &b, 0.0, 0.0, TPoint2D(0, 0), TPoint2D(11, 0), false);
  // The pairing argument is still true here; the group's own lack of common edges is what prevents
  // the pairing.
  block = TBlockNester::SingleBlockGen(plate, TNestRect(2, 0, TRect2D(0, 0, 21, 10)), 1.0, &loose, TPoint2D(), 0, 0.0,
                                       true);
  ASSERT_TRUE(block);
  EXPECT_TRUE(block->CoedgedGroups().empty());
}

TEST(SingleRectNestTest, ShapeBoxMovedToTheOriginAndCommonCutRules) {
  TJobFixture job;
  TTestShape shape(&job.Doc, RectList(-30, 50, -20, 60));  // an L would do as well: its box is what counts
  shape.FTestAmount = 4;
  const TRect2D plate(0, 0, 100, 50);
  // A copy, so the fixture's parameters stay as they were.
  TNsParam param = job.Param;
  param.CanCoedge = false;
  param.CoedgeAll = false;
  // Gap 0: commoned; code 3 is the amount form of code 0.
  std::unique_ptr<TNestPartBlock> block = TBlockNester::SingleRectNest(&shape, plate, 0.0, false, param, 3, false);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->NestedParts().Count(), 4);
  // Commoned although both common-edge switches are off: the zero gap alone decides it.
  EXPECT_TRUE(block->IsCommoned());
  ExpectInside(*block, plate);
  // No common edges: the block stays as packed.
  block = TBlockNester::SingleRectNest(&shape, plate, 2.0, true, param, 0, false);
  ASSERT_TRUE(block);
  EXPECT_FALSE(block->IsCommoned());
  EXPECT_TRUE(block->CoedgedGroups().empty());
  ExpectInside(*block, plate);
}

// Every single-shape block of seeded rectangle kinds is a sound one-plate layout within the amount.
TEST(SingleBlockGenTest, SeededKindsPassTheChecker) {
  const std::vector<std::string> none;
  std::int32_t blocks = 0;
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    std::mt19937 random(seed);
    // Drawn before the gap loop, so both gaps are tried on the same plate size for a seed.
    const double W = std::uniform_int_distribution<std::int32_t>(600, 2000)(random);
    const double H = std::uniform_int_distribution<std::int32_t>(400, 1200)(random);
    for (const double gap : {0.0, 4.0}) {
      const std::unique_ptr<bench::TRectJob> job =
          bench::RandomRectJob(seed, 4, 0.05 * H, 0.4 * H, 1, 30, TRect2D(0, 0, W, H), 1, gap);
      for (std::size_t k = 0; k < job->Rects.size(); ++k)
        for (const std::int32_t algo : {0, 1, 2}) {
          SCOPED_TRACE(testing::Message() << "seed " << seed << " gap " << gap << " kind " << k << " algo " << algo);
          TNestPartShape* shape = nullptr;
          ASSERT_TRUE(job->RectMap.TryGetValue(static_cast<std::int32_t>(k), shape));
          std::unique_ptr<TNestPartBlock> block = TBlockNester::SingleBlockGenWithAmount(
              job->Space.Rect, job->Rects[k], gap, shape, *job->Attach.Find(shape), algo, 0.0, false);
          // No block is a valid answer for a kind, so it is skipped; the count at the end keeps
          // the test from passing on skips alone.
          if (!block) continue;
          ++blocks;
          EXPECT_LE(block->NestedParts().Count(), job->Rects[k].Amount);
          // Comparing with an empty list, rather than testing for emptiness, prints the faults
          // when the check fails.
          EXPECT_EQ(bench::BlockLayoutFaults(*job, *block), none);
        }
    }
  }
  EXPECT_GT(blocks, 50);
}

}  // namespace
}  // namespace quorvan
