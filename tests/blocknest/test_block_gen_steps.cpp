// Shared steps of the single-plate block generators: ratio, ladder, target raise, leading-kind
// selection, nearly-complete and row tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "blocknest/BlockNester.h"
#include "jobmodel/JobUtils.h"

namespace quorvan {
namespace {

TNestRectList Kinds(std::size_t n, std::int32_t amount, double w, double h) {
  TNestRectList rects;
  for (std::size_t i = 0; i < n; ++i) rects.emplace_back(amount, static_cast<std::int32_t>(i), TRect2D(0, 0, w, h));
  return rects;
}

TEST(BlockGenSteps, FillRatioDividesByTheSpaceRatio) {
  const TNestRectList rects = Kinds(2, 5, 9, 9);  // 10 × 100 over 1000 at gap 1
  TNestSpace space;
  space.Rect = TRect2D(0, 0, 39, 24);
  space.Ratio = 2;
  EXPECT_DOUBLE_EQ(TBlockNester::SpaceFillRatio(rects, space, 1.0), 0.5);
  space.Ratio = 0;  // taken as 1
  EXPECT_DOUBLE_EQ(TBlockNester::SpaceFillRatio(rects, space, 1.0), 1.0);
}

TEST(BlockGenSteps, LadderUsageTable) {
  struct Case {
    double R;
    std::int32_t T;
    double t;
  };
  const std::vector<Case> cases = {{0.6, 8, 0.9},      {0.45, 8, 0.86},    {0.8, 1000, 0.98}, {0.9, 6, 0.86},
                                   {0.7, 60, 0.9},     {0.8, 50, 0.93},    {0.8, 100, 0.94},  {0.8, 150, 0.945},
                                   {0.8, 200, 0.952},  {0.8, 300, 0.96},   {0.8, 420, 0.975}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(TBlockNester::LadderUsage(c.R, c.T), c.t) << c.R << " " << c.T;
}

TEST(BlockGenSteps, LadderShortensOnlyXMaxBelowTheThreshold) {
  TRect2D plate(10, 5, 110, 55);
  bool full = true;
  EXPECT_FALSE(TBlockNester::ShortenByLadder(plate, 0.6, 0.6, 8, full));  // not below R0
  EXPECT_TRUE(full);
  EXPECT_DOUBLE_EQ(plate.xmax, 110.0);
  EXPECT_TRUE(TBlockNester::ShortenByLadder(plate, 0.45, 0.6, 8, full));
  EXPECT_FALSE(full);
  EXPECT_DOUBLE_EQ(plate.xmin, 10.0);
  EXPECT_DOUBLE_EQ(plate.xmax, 10.0 + 100.0 * 0.45 / 0.86);
  EXPECT_DOUBLE_EQ(plate.ymin, 5.0);
  EXPECT_DOUBLE_EQ(plate.ymax, 55.0);
}

TEST(BlockGenSteps, TargetRaise) {
  EXPECT_DOUBLE_EQ(TBlockNester::RaiseTargetUsage(0.9, 9.0), 0.9125);
  EXPECT_DOUBLE_EQ(TBlockNester::RaiseTargetUsage(0.9, 3.0), 0.9025);
  EXPECT_DOUBLE_EQ(TBlockNester::RaiseTargetUsage(0.9, 2.0), 0.9);
  EXPECT_DOUBLE_EQ(TBlockNester::RaiseTargetUsage(0.925, 9.0), 0.925);
}

TEST(BlockGenSteps, LeadingKindSelectionBands) {
  const TRect2D space(0, 0, 99, 99);  // padded 100 × 100 at gap 1
  using B = TBlockNester::TLeadingBands;
  // Each kind adds 1 plate area (amount 1 of 99 × 99): q = n / K.
  EXPECT_EQ(TBlockNester::SelectLeadingKinds(Kinds(45, 1, 99, 99), space, 1.0, B::FourDivision).size(), 45u);
  // 46 kinds, K 13: stops at n 31 (q 31 / 13 > 1).
  const TNestRectList four = TBlockNester::SelectLeadingKinds(Kinds(46, 1, 99, 99), space, 1.0, B::FourDivision);
  ASSERT_EQ(four.size(), 31u);
  EXPECT_EQ(four.back().Id, 30);
  // 65 kinds, K 15: n 36 gives q 2.4 > 1.6.
  EXPECT_EQ(TBlockNester::SelectLeadingKinds(Kinds(65, 1, 99, 99), space, 1.0, B::FourDivision).size(), 36u);
  EXPECT_EQ(TBlockNester::SelectLeadingKinds(Kinds(52, 1, 99, 99), space, 1.0, B::ThreeDivision).size(), 52u);
  EXPECT_EQ(TBlockNester::SelectLeadingKinds(Kinds(53, 1, 99, 99), space, 1.0, B::ThreeDivision).size(), 35u);
  EXPECT_EQ(TBlockNester::SelectLeadingKinds(Kinds(82, 1, 99, 99), space, 1.0, B::ThreeDivision).size(), 36u);
  // Small kinds never reach a q rule: everything is taken.
  EXPECT_EQ(TBlockNester::SelectLeadingKinds(Kinds(80, 1, 4, 4), space, 1.0, B::FourDivision).size(), 80u);
  // The last four-division rule: q grows by 0.004 a kind (6 × 100 padded), no earlier rule holds,
  // n 121 gives q 0.484 and n × q 58.6.
  EXPECT_EQ(TBlockNester::SelectLeadingKinds(Kinds(130, 1, 5, 99), space, 1.0, B::FourDivision).size(), 121u);
}

TEST(BlockGenSteps, SingleKindTrialConditions) {
  const TRect2D plate(0, 0, 100, 100);
  TNestRectList rects = Kinds(2, 1, 10, 10);
  rects.emplace_back(3, 2, TRect2D(0, 0, 30, 20));  // 600 each (> 500), 1800 in all
  using T = TBlockNester;
  EXPECT_EQ(T::SingleKindTrialKind(true, true, 1, 1.0, rects, 0.05, plate), 2);
  EXPECT_EQ(T::SingleKindTrialKind(false, true, 1, 1.0, rects, 0.05, plate), -1);
  EXPECT_EQ(T::SingleKindTrialKind(true, false, 1, 1.0, rects, 0.05, plate), -1);
  EXPECT_EQ(T::SingleKindTrialKind(true, true, 2, 1.0, rects, 0.05, plate), -1);
  EXPECT_EQ(T::SingleKindTrialKind(true, true, 1, 4.0, rects, 0.05, plate), -1);
  EXPECT_EQ(T::SingleKindTrialKind(true, true, 1, 1.0, rects, 0.75, plate), -1);
  EXPECT_EQ(T::SingleKindTrialKind(true, true, 1, 1.0, rects, 0.1, plate), -1);  // 1800 not above 2000
  EXPECT_EQ(T::SingleKindTrialKind(true, true, 1, 1.0, rects, 0.05, TRect2D(0, 0, 200, 100)), -1);  // 600 < 1000
  EXPECT_EQ(T::SingleKindTrialKind(true, true, 1, 1.0, Kinds(10, 9, 30, 30), 0.05, plate), -1);  // 10 kinds
  EXPECT_EQ(T::SingleKindTrialKind(true, true, 1, 1.0, {}, 0.05, plate), -1);
}

TEST(BlockGenSteps, IterativeKindSelection) {
  const TRect2D space(0, 0, 99, 99);  // padded 100 × 100 at gap 1
  TNestRectList selected;
  // 51 small kinds: evens 0 .. 50, then the odds from 49 down to 1.
  std::vector<std::int32_t> index = TBlockNester::SelectIterativeKinds(Kinds(51, 1, 4, 4), space, 1.0, selected);
  std::vector<std::int32_t> expected;
  for (std::int32_t i = 0; i <= 50; i += 2) expected.push_back(i);
  for (std::int32_t i = 49; i >= 1; i -= 2) expected.push_back(i);
  EXPECT_EQ(index, expected);
  ASSERT_EQ(selected.size(), index.size());
  EXPECT_EQ(selected[26].Id, 49);
  // 60 plate-sized kinds, K 12: the 30 evens never reach m 34; the odd pass from 59 stops at m 34.
  index = TBlockNester::SelectIterativeKinds(Kinds(60, 1, 99, 99), space, 1.0, selected);
  ASSERT_EQ(index.size(), 34u);
  EXPECT_EQ(index[29], 58);
  EXPECT_EQ(index[30], 59);
  EXPECT_EQ(index.back(), 53);
  // 90 plate-sized kinds: the even pass stops at m 34 (position 66); the odd pass still takes 89.
  index = TBlockNester::SelectIterativeKinds(Kinds(90, 1, 99, 99), space, 1.0, selected);
  ASSERT_EQ(index.size(), 35u);
  EXPECT_EQ(index[33], 66);
  EXPECT_EQ(index.back(), 89);
  // 50 kinds: all in order; 100 kinds: the interval order, stopping at m 51 (q 51 / 15 > 1).
  EXPECT_EQ(TBlockNester::SelectIterativeKinds(Kinds(50, 1, 99, 99), space, 1.0, selected).size(), 50u);
  index = TBlockNester::SelectIterativeKinds(Kinds(100, 1, 99, 99), space, 1.0, selected);
  const std::vector<std::int32_t> order = GenerateIntervalOrder(99);
  ASSERT_EQ(index.size(), 43u);  // m 43 gives q 2.87 > 1.6 first
  EXPECT_TRUE(std::equal(index.begin(), index.end(), order.begin()));
  // Empty list: nothing selected.
  EXPECT_TRUE(TBlockNester::SelectIterativeKinds({}, space, 1.0, selected).empty());
  EXPECT_TRUE(selected.empty());
}

TEST(BlockGenSteps, NearlyCompleteAndRowTests) {
  TNestRectList rects = Kinds(3, 3, 10, 10);
  TNestedRects packing;
  EXPECT_FALSE(TBlockNester::IsNearlyComplete(packing, rects));
  packing.Add(TNestedRect(rects[1], TPoint2D(0, 0)));
  EXPECT_FALSE(TBlockNester::IsNearlyComplete(packing, rects));  // 3 - 1 = 2 short
  packing.Add(TNestedRect(rects[1], TPoint2D(20, 0)));
  EXPECT_TRUE(TBlockNester::IsNearlyComplete(packing, rects));  // three kinds, one nearly complete
  rects.emplace_back(3, 3, TRect2D(0, 0, 10, 10));
  EXPECT_FALSE(TBlockNester::IsNearlyComplete(packing, rects));  // 1 of 4 is not above 35 %
  rects[0].Amount = 1;
  packing.Add(TNestedRect(rects[0], TPoint2D(40, 0)));
  EXPECT_TRUE(TBlockNester::IsNearlyComplete(packing, rects));  // 2 of 4

  // 100 × 50 space, 10 × 10 kinds at gap 0: the fewest rows is 5.
  const TRect2D space(0, 0, 100, 50);
  EXPECT_TRUE(TBlockNester::HasKindBelowRowCount(Kinds(2, 4, 10, 10), space, 0.0));
  EXPECT_FALSE(TBlockNester::HasKindBelowRowCount(Kinds(2, 5, 10, 10), space, 0.0));
}

}  // namespace
}  // namespace quorvan
