// Block measures: ratios and amounts, block ranking near the thresholds, the plate estimate and
// the first subsets.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "blocknest/BlockTestUtil.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/groups/UdfGroup.h"

namespace quorvan {
namespace {

using namespace quorvan::test;

// Checks block measures, ranking, plate estimates and first-subset picks of TBlockNester on jobs
// small enough to work out by hand. Several tests take their rectangles from Kinds, which makes
// equal-sized kinds whose Id is their list position, so ids and returned positions can be compared
// directly. The ranking, deduction and group tests build shapes on a fixture document instead.
// Nothing is shared between tests, but some change amounts or full flags in place, so the checks
// inside a test depend on their order.
TNestRectList Kinds(const std::vector<std::int32_t>& amounts, double w, double h) {
  TNestRectList rects;
  for (std::size_t i = 0; i < amounts.size(); ++i)
    rects.emplace_back(amounts[i], static_cast<std::int32_t>(i), TRect2D(0, 0, w, h));
  return rects;
}

TEST(BlockMeasures, RatiosAndAmounts) {
  const TNestRectList rects = Kinds({2, 4, 7}, 2, 3);
  // The division is done per kind and rounds down before summing; dividing the sum, 13 / 3, would
  // give 4.
  EXPECT_EQ(TBlockNester::TotalAmount(rects, 3), 3);  // 0 + 1 + 2
  EXPECT_EQ(TBlockNester::TotalAmount(rects, 1), 13);
  // Both sides are padded by the gap: a kind counts (2 + 1) × (3 + 1) = 12 and the plate 10 × 10 =
  // 100. The ratio of 1.56 shows that it is not capped at 1.
  EXPECT_DOUBLE_EQ(TBlockNester::TotalAreaRatio(rects, TRect2D(0, 0, 9, 9), 1.0), 13.0 * 12.0 / 100.0);
  // A gap of 0.005 adds nothing, so each piece counts its bare 2 × 3 = 6; with a gap of 1 it
  // counts the padded 12.
  EXPECT_DOUBLE_EQ(TBlockNester::GetTotalGapArea(rects, 0.005), 13.0 * 6.0);
  EXPECT_DOUBLE_EQ(TBlockNester::GetTotalGapArea(rects, 1.0), 13.0 * 12.0);

  TNestedRects placed;
  placed.Add(TNestedRect(rects[0], TPoint2D(0, 0)));
  placed.Add(TNestedRect(rects[2], TPoint2D(3, 0), true));
  placed.Add(TNestedRect(rects[2], TPoint2D(6, 0)));
  // Waste uses bare areas, three pieces of 6 on a plate of 60, whereas the usage below pads pieces
  // and plate by the gap.
  EXPECT_DOUBLE_EQ(TBlockNester::WasteRatio(placed, TRect2D(0, 0, 6, 10)), 1.0 - 18.0 / 60.0);
  EXPECT_DOUBLE_EQ(TBlockNester::UsageRatio(placed, TRect2D(0, 0, 9, 9), 1.0), 36.0 / 100.0);
  const auto counts = TBlockNester::Counting(placed);
  // Counts are kept by Id: kind 0 once and kind 2 twice, while kind 1 was not placed and has no
  // entry.
  EXPECT_EQ(counts.Count(), 2u);
  EXPECT_EQ(counts.Items(2), 2);

  TNestRectList some = Kinds({0, 3, -1}, 1, 1);
  // A negative amount counts as used up, just like zero; DeductRectNum can leave such amounts.
  EXPECT_EQ(TBlockNester::NotAmountZero(some), 1);
  EXPECT_TRUE(TBlockNester::IsAllLongRects(Kinds({1}, 60, 5), 40, 100));
  EXPECT_FALSE(TBlockNester::IsAllLongRects(Kinds({1}, 50, 5), 40, 100));
}

TEST(BlockMeasures, DeductAndEnoughFollowTheShapeIndex) {
  TJobFixture f;
  TRectShapes shapes(f.Doc);
  TTestShape* a = shapes.Add(1, 1);
  TTestShape* b = shapes.Add(2, 2);
  TTestShape stranger(&f.Doc, RectList(0, 0, 1, 1));
  shapes.Rects[0].Amount = 5;
  shapes.Rects[1].Amount = 3;
  TShapeCountDict index;
  index.Add(a, 0);
  index.Add(b, 1);
  TShapeCountDict used;
  used.Add(a, 2);
  used.Add(b, 2);
  EXPECT_TRUE(TBlockNester::IsRectNumEnough(shapes.Rects, used, index));
  // The last argument multiplies the used counts: 5 - 2 × 2 = 1 and 3 - 2 × 2 = -1. Amounts are
  // not held at zero, so a caller that must not overdraw has to check first.
  TBlockNester::DeductRectNum(shapes.Rects, used, index, 2);
  EXPECT_EQ(shapes.Rects[0].Amount, 1);
  EXPECT_EQ(shapes.Rects[1].Amount, -1);
  // One check covers a single use of the counts: a has 1 left but needs 2, and b is already below
  // zero.
  EXPECT_FALSE(TBlockNester::IsRectNumEnough(shapes.Rects, used, index));
  used.Add(&stranger, 1);
  TBlockNester::DeductRectNum(shapes.Rects, used, index, 1);  // the stranger has no index: skipped
  EXPECT_EQ(shapes.Rects[0].Amount, -1);
}

// Two blocks of two 10 x 10 squares: A side by side (box 200), B apart (box 300) on a plate just
// small enough that B scores 3e-5 more than A.
struct TRankedBlocks {
  // The squares cover 200 in both blocks, and the score works out from twice that over the plate
  // area: 400 / 10000 = 0.04 for A and 0.04003 for B. B's plate length is derived backwards from
  // the wanted 0.04003.
  explicit TRankedBlocks(TNestDocument& doc)
      : Square(&doc, RectList(0, 0, 10, 10)), A(&doc, 0.0, 100, 100), B(&doc, 0.0, 100, 400.0 / 0.04003 / 100.0) {
    Square.SetFill(1.0);
    A.AddMember(&Square, TPoint2D(0, 0), 0.0);
    A.AddMember(&Square, TPoint2D(10, 0), 0.0);
    B.AddMember(&Square, TPoint2D(0, 0), 0.0);
    B.AddMember(&Square, TPoint2D(20, 0), 0.0);
    A.FIsFull = false;
    B.FIsFull = false;
  }
  // Declared before the blocks, which are given its address, so it is built first and destroyed
  // last.
  TTestShape Square;
  TNestPartBlock A;
  TNestPartBlock B;
};

TEST(BlockMeasures, RankingNearTheThresholds) {
  TJobFixture f;
  TRankedBlocks blocks(f.Doc);
  TNestPartBlock& A = blocks.A;
  TNestPartBlock& B = blocks.B;
  const double d = (B.GetUsageRate() - B.GetWasteRate()) - (A.GetUsageRate() - A.GetWasteRate());
  // The checks below rest on this tiny lead of B, so the test stops here if the score formula
  // changes.
  ASSERT_NEAR(d, 3e-5, 1e-9);

  // The score lead of 3e-5 is too small to decide here, so A wins with a box of 200 against 300.
  EXPECT_TRUE(TBlockNester::BetterThan(&A, &B, false));  // neither full: the smaller box
  EXPECT_FALSE(TBlockNester::BetterThan(&B, &A, false));
  EXPECT_EQ(TBlockNester::CompareWith(&B, &A), -1);
  // A missing block ranks below an existing one, and two missing blocks tie, so neither is better.
  EXPECT_TRUE(TBlockNester::BetterThan(&A, nullptr, false));
  EXPECT_FALSE(TBlockNester::BetterThan(nullptr, &A, false));
  EXPECT_FALSE(TBlockNester::BetterThan(nullptr, nullptr, false));
  EXPECT_EQ(TBlockNester::CompareWith(&A, nullptr), 1);
  EXPECT_EQ(TBlockNester::CompareWith(nullptr, &A), -1);
  EXPECT_EQ(TBlockNester::CompareWith(nullptr, nullptr), 0);
  EXPECT_EQ(TBlockNester::CompareWith(&A, &A), 0);

  // Marking just one of the two as full is enough to switch the rule, and the same pair now ranks
  // the other way round.
  A.FIsFull = true;  // one full: the higher score
  EXPECT_FALSE(TBlockNester::BetterThan(&A, &B, false));
  EXPECT_TRUE(TBlockNester::BetterThan(&B, &A, false));
  EXPECT_EQ(TBlockNester::CompareWith(&B, &A), 1);
  EXPECT_EQ(TBlockNester::CompareWith(&A, &A), 0);
}

TEST(BlockMeasures, PlateEstimate) {
  const TRect2D space(0, 0, 20, 20);
  // Load 1000 on spaces of 400: two counted, the third holds the rest.
  TNestSpaceList spaces;
  for (int i = 0; i < 5; ++i) spaces.Add(TNestSpace(space, 1, false));
  EXPECT_EQ(TBlockNester::EvaluatePlateCount(Kinds({10}, 10, 10), spaces, false), 2);
  EXPECT_EQ(TBlockNester::EvaluatePlateCount(Kinds({10}, 10, 10), spaces, true), 2);
  // With no spaces or no rectangles the estimate is 0.
  EXPECT_EQ(TBlockNester::EvaluatePlateCount(Kinds({10}, 10, 10), TNestSpaceList(), true), 0);
  EXPECT_EQ(TBlockNester::EvaluatePlateCount(TNestRectList(), spaces, false), 0);

  // One space of three times the load still carries it.
  TNestSpaceList large;
  // The area is 62.5 × 50 = 3125, and 0.96 of that is 3000, three times the load of 1000.
  large.Add(TNestSpace(TRect2D(0, 0, 3000.0 / 0.96 / 50.0, 50), 1, false));
  large.Add(TNestSpace(space, 1, false));
  EXPECT_EQ(TBlockNester::EvaluatePlateCount(Kinds({10}, 10, 10), large, false), 1);

  // Load 10000 on spaces of 1100: nine counted; merged 8 (9 / 1.2 = 7.5, to even), then the mean
  // load of 9.09 plates gives ceil(9 / (9.09 / 1.42)) = 2.
  TNestSpaceList many;
  // Twenty spaces offer 22000 for a load of 10000, so the length of the list does not limit the
  // count.
  for (int i = 0; i < 20; ++i) many.Add(TNestSpace(TRect2D(0, 0, 110, 10), 1, false));
  EXPECT_EQ(TBlockNester::EvaluatePlateCount(Kinds({100}, 10, 10), many, false), 9);
  EXPECT_EQ(TBlockNester::EvaluatePlateCount(Kinds({100}, 10, 10), many, true), 2);
}

TEST(BlockMeasures, FentchOutRectsPicksLargeAmounts) {
  // The entry put in beforehand shows whether a call leaves the output alone, as here, or clears
  // it, as in the last case.
  TNestRectList out = Kinds({9}, 1, 1);
  EXPECT_TRUE(TBlockNester::FentchOutRects(Kinds({10, 10, 1}, 1, 1), out, 1.0).empty());
  EXPECT_EQ(out.size(), 1u);  // unchanged

  const TNestRectList rects = Kinds({10, 10, 10, 10, 1, 1, 1, 1}, 1, 1);
  TNestRectList picked;
  // The result holds list positions. The four kinds of 10 make 40 pieces of 1 × 1, which passes
  // the limit of 20 but fails the 50 used below.
  EXPECT_EQ(TBlockNester::FentchOutRects(rects, picked, 20.0), (std::vector<std::int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(picked.size(), 4u);
  TNestRectList tooSmall = Kinds({9}, 1, 1);
  EXPECT_TRUE(TBlockNester::FentchOutRects(rects, tooSmall, 50.0).empty());
  EXPECT_TRUE(tooSmall.empty());  // below the limit both are cleared
}

TEST(BlockMeasures, FentchUdfGroupFirstStopsAtTheFirstOtherShape) {
  TJobFixture f;
  TTestShape square(&f.Doc, RectList(0, 0, 1, 1));
  TNestPartShapes shapesOfGroups;
  shapesOfGroups.Add(&square);
  TUdfNestedGroup nested;
  // The group's one part refers to index 0 of shapesOfGroups, the square.
  nested.push_back(TNestedPartParam(0, TPoint2D(0, 0), 0.0));
  TUdfGroup first(nested, shapesOfGroups, 0, 0, false);
  TUdfGroup third(nested, shapesOfGroups, 0, 1, false);
  TNestingRectMap rectMap;
  rectMap.Add(0, &first);
  rectMap.Add(1, &square);
  rectMap.Add(2, &third);
  TNestRectList rects;
  rects.emplace_back(1, 0, TRect2D(0, 0, 5, 5));
  rects.emplace_back(1, 1, TRect2D(0, 0, 10, 10));
  rects.emplace_back(1, 2, TRect2D(0, 0, 5, 5));
  // Kind 0 maps to a group and is taken; kind 1 is a plain shape and ends the run, so the group at
  // kind 2 is not reached. The group covers 25 of the plate's 100, and kind 1 then comes in as
  // top-up.
  auto list = TBlockNester::FentchUdfGroupFirst(rects, rectMap, TRect2D(0, 0, 10, 10));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);  // the group, then the top-up that fills the plate
  EXPECT_EQ((*list)[1].Id, 1);

  TNestingRectMap plainFirst;
  plainFirst.Add(0, &square);
  // With a plain shape in first place there is no leading group, and the result is null, not an
  // empty list; an empty input gives null too. Callers must test the pointer before using it.
  EXPECT_EQ(TBlockNester::FentchUdfGroupFirst(rects, plainFirst, TRect2D(0, 0, 10, 10)), nullptr);
  EXPECT_EQ(TBlockNester::FentchUdfGroupFirst(TNestRectList(), rectMap, TRect2D(0, 0, 10, 10)), nullptr);
}

}  // namespace
}  // namespace quorvan
