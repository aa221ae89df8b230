// The block-row tries of the free-angle nester: the knapsack and the leftover bonus, the choice of
// a unit, the single-unit and two-unit tries, the turned tries and the tries that find nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/rtl/NestError.h"
#include "regular/ArbitraryRowsTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

// A probe on a w × h frame with the rectangle 100 × 50 as shape and as a one-part unit (row step
// 110, column step 60).
struct TTryJob {
  TJobFixture Job;
  TProbeArbitrary N;
  std::unique_ptr<TNestPart> Rect = RectShape(Job.Doc, 100, 50);
  TUnitList Units;
  explicit TTryJob(double w, double h, TNsParam param = TNsParam()) : Job(param), N(param) {
    SetupFrame(N, Rect.get(), w, h);
  }
  void AddRectUnit(TNestPartShape* shape, const TPoint2D& row, const TPoint2D& column) {
    AddGroupUnit(N, Units, GroupOf(Job.Doc, {shape}, {TPoint2D(0, 0)}), row, column);
  }
};

}  // namespace

TEST(ArbitraryBlockRows, KnapsackAndLeftoverBonus) {
  std::vector<std::int32_t> counts;
  EXPECT_DOUBLE_EQ(TRegularArbitrary::SolveInfKnap({3, 5}, {2, 4}, 11, counts), 8.0);
  EXPECT_EQ(counts, (std::vector<std::int32_t>{0, 2}));  // (2, 1) reaches 8 later and does not replace it
  EXPECT_DOUBLE_EQ(TRegularArbitrary::SolveInfKnap({3, 5, 7}, {2, 4, 6}, 11, counts), 8.0);
  EXPECT_EQ(counts, (std::vector<std::int32_t>{0, 2, 0}));
  EXPECT_DOUBLE_EQ(TRegularArbitrary::SolveInfKnap({3}, {2}, 11, counts), 0.0);
  EXPECT_EQ(counts.size(), 1u);
  // A weight that is not positive plans nothing instead of counting without end.
  counts.assign(2, 0);
  EXPECT_DOUBLE_EQ(TRegularArbitrary::SolveInfKnap({0, 5}, {2, 4}, 11, counts), 0.0);
  EXPECT_EQ(counts, (std::vector<std::int32_t>{0, 0}));
  try {
    TRegularArbitrary::SolveInfKnap({3, 5}, {2, 4, 6}, 11, counts);
    ADD_FAILURE() << "no error";
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), "Wrong Input");
  }
  EXPECT_NEAR(TRegularArbitrary::CalcExtNum(0.9, 0.6, 10, 10), 0.7, 1e-12);
  EXPECT_DOUBLE_EQ(TRegularArbitrary::CalcExtNum(0.5, 0.5, 10, 10), 0.0);
}

TEST(ArbitraryBlockRows, ChoiceOfAUnit) {
  TTryJob j(1000, 500);
  j.AddRectUnit(j.Rect.get(), TPoint2D(110, 0), TPoint2D(0, 60));
  j.AddRectUnit(j.Rect.get(), TPoint2D(110, 0), TPoint2D(0, 60));
  std::int32_t rows = 0, b = 0, extra = 0;
  // Equal scores: the earlier unit.
  EXPECT_EQ(j.N.GetIdx(j.Units, rows, b, extra, false), 0);
  EXPECT_EQ(rows, 8);
  EXPECT_EQ(b, 9);
  EXPECT_EQ(extra, 0);
  // A forbidden unit is skipped.
  j.N.FForbidIdxs = {0};
  EXPECT_EQ(j.N.GetIdx(j.Units, rows, b, extra, false), 1);
  // The self unit with the same figures wins the tie.
  j.N.FForbidIdxs.clear();
  j.N.FIncSelf = true;
  j.N.FBoundList->push_back(TRect2D(0, 0, 100, 50));
  j.Units.push_back({TPoint2D(0, 0), TPoint2D(110, 0), TPoint2D(0, 60)});
  EXPECT_EQ(j.N.GetIdx(j.Units, rows, b, extra, true), 2);
  EXPECT_EQ(rows, 8);
  EXPECT_EQ(b, 9);
}

TEST(ArbitraryBlockRows, SingleAndTwoUnitTries) {
  TTryJob j(1000, 500);
  j.AddRectUnit(j.Rect.get(), TPoint2D(110, 0), TPoint2D(0, 60));
  // One group unit and no self unit: no pair to try, so the single-unit block.
  std::unique_ptr<TNestPartBlock> single = j.N.TrySingleBlock(j.Units, true);
  std::unique_ptr<TNestPartBlock> hor = j.N.TryHor(j.Units);
  ASSERT_NE(single, nullptr);
  ASSERT_NE(hor, nullptr);
  EXPECT_GE(single->NestedParts().Count(), 72);
  EXPECT_EQ(hor->NestedParts().Count(), single->NestedParts().Count());
  EXPECT_TRUE(AllInside(hor->NestedParts(), 1000, 500));
  EXPECT_EQ(OutlineCollisions(hor->NestedParts()), 0);

  // Two units of different heights share the column.
  auto low = RectShape(j.Job.Doc, 100, 30);
  j.AddRectUnit(low.get(), TPoint2D(110, 0), TPoint2D(0, 40));
  std::unique_ptr<TNestPartBlock> two = j.N.TryHor(j.Units);
  ASSERT_NE(two, nullptr);
  EXPECT_GE(two->NestedParts().Count(), 72);
  EXPECT_TRUE(AllInside(two->NestedParts(), 1000, 500));
  EXPECT_EQ(OutlineCollisions(two->NestedParts()), 0);
  EXPECT_FALSE(two->CheckCollision(0.0));
}

TEST(ArbitraryBlockRows, TurnedTriesAndTriesWithoutPlan) {
  {
    TTryJob j(600, 600);
    j.AddRectUnit(j.Rect.get(), TPoint2D(110, 0), TPoint2D(0, 60));
    EXPECT_EQ(j.N.TryVer(j.Units), nullptr);
    EXPECT_EQ(j.N.Try2BlockVer(j.Units, false, true), nullptr);
    EXPECT_EQ(j.N.Try3Blockver(j.Units), nullptr);
    EXPECT_EQ(j.N.TrySingleBlockVer(j.Units), nullptr);
  }
  {
    TTryJob j(1000, 500);
    j.AddRectUnit(j.Rect.get(), TPoint2D(110, 0), TPoint2D(0, 60));
    std::unique_ptr<TNestPartBlock> ver = j.N.TryVer(j.Units);
    ASSERT_NE(ver, nullptr);
    EXPECT_DOUBLE_EQ(j.N.FX, 1000.0);
    EXPECT_DOUBLE_EQ(j.N.FY, 500.0);
    // Planned on 500 × 1000 and turned back by a quarter; the block lies on the plate again, and
    // the top-up fills the strip the turned rows leave (16 columns of 4 rows) with copies at
    // quarter turns.
    EXPECT_DOUBLE_EQ(ver->PlateX(), 500.0);
    EXPECT_DOUBLE_EQ(ver->PlateY(), 1000.0);
    std::int32_t turned = 0;
    for (const TNestedPart* p : ver->NestedParts()) {
      if (SameTurn(p->Radian(), -Pi / 2)) ++turned;
      else EXPECT_TRUE(SameTurn(std::remainder(p->Radian(), Pi / 2), 0.0)) << p->Radian();
    }
    EXPECT_GE(turned, 64);
    EXPECT_GT(ver->NestedParts().Count(), turned);
    EXPECT_TRUE(AllInside(ver->NestedParts(), 1000, 500));
    EXPECT_FALSE(ver->CheckCollision(0.0));

    // The two-block tries give nothing with common edges.
    j.N.FNestParam.CanCoedge = true;
    EXPECT_EQ(j.N.Try2BlockHor(j.Units, false, true), nullptr);
  }
}

TEST(ArbitraryBlockRows, TwoBlocksGrownRowByRow) {
  TTryJob j(1000, 500);
  j.AddRectUnit(j.Rect.get(), TPoint2D(110, 0), TPoint2D(0, 60));
  std::unique_ptr<TNestPartBlock> block = j.N.Try2BlockHor(j.Units, false, true);
  ASSERT_NE(block, nullptr);
  EXPECT_GE(block->NestedParts().Count(), 72);
  EXPECT_TRUE(AllInside(block->NestedParts(), 1000, 500));
  EXPECT_EQ(OutlineCollisions(block->NestedParts()), 0);
  // Without growing, an empty block.
  std::unique_ptr<TNestPartBlock> flat = j.N.Try2BlockHor(j.Units, false, false);
  ASSERT_NE(flat, nullptr);
  EXPECT_TRUE(flat->NestedParts().Empty());
}

TEST(ArbitraryBlockRows, ThreeUnitsStacked) {
  TNsParam param;
  param.StrategyLevel = 1;
  TTryJob j(1000, 370, param);
  // Row heights 100, 130 and 170 holding 10, 13 and 17 parts: one row of each fills the 400 of
  // the knapsack best. A first unit wider than the plate takes no part, so the chosen units are
  // 1, 2 and 3 (the last with a leftover above 0.8 of a part width).
  auto wide = RectShape(j.Job.Doc, 1100, 50);
  auto a = RectShape(j.Job.Doc, 90, 90);
  auto b = RectShape(j.Job.Doc, 70, 120);
  auto c = RectShape(j.Job.Doc, 50, 160);
  j.AddRectUnit(wide.get(), TPoint2D(1200, 0), TPoint2D(0, 60));
  j.AddRectUnit(a.get(), TPoint2D(100, 0), TPoint2D(0, 100));
  j.AddRectUnit(b.get(), TPoint2D(75, 0), TPoint2D(0, 130));
  j.AddRectUnit(c.get(), TPoint2D(56.5, 0), TPoint2D(0, 170));
  std::unique_ptr<TNestPartBlock> block = j.N.Try3BlockHor(j.Units);
  ASSERT_NE(block, nullptr);
  const TNestedParts& parts = block->NestedParts();
  EXPECT_EQ(parts.PartNested(a.get()), 10);
  EXPECT_EQ(parts.PartNested(b.get()), 13);
  EXPECT_EQ(parts.PartNested(c.get()), 17);
  EXPECT_TRUE(AllInside(parts, 1000, 370));
  EXPECT_EQ(OutlineCollisions(parts), 0);
  // Two units only: nothing.
  j.Units.resize(2);
  j.N.FGroupList->Delete(3);
  j.N.FGroupList->Delete(2);
  j.N.FBoundList->resize(2);
  EXPECT_EQ(j.N.Try3BlockHor(j.Units), nullptr);
}
