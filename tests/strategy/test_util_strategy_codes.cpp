// Nest orders, heuristic codes, mode flags, plate geometry routines and the progress report.
#include <gtest/gtest.h>

#include "strategy/UtilStrategyTestUtil.h"

namespace quorvan::test {
namespace {

// Copies the pointers in their present order, so a snapshot taken before a sort can be compared by
// identity with the list after it.
std::vector<TNestPartShape*> Order(const TNestPartShapes& parts) {
  return std::vector<TNestPartShape*>(parts.begin(), parts.end());
}

// The hull areas come in the order 100, 900, 400, which is neither rising nor falling. Any sort by
// size would therefore change the list and fail the comparison with the snapshot.
TEST(UtilStrategyOrder, ShuffleCodesWithoutShuffleKeepTheOrder) {
  for (std::uint8_t code : {1, 2}) {
    TStrategyJob job;
    job.Shape(10, 10, 1);
    job.Shape(30, 30, 1);
    job.Shape(20, 20, 1);
    job.Plate(100, 100);
    TTestStrategy& st = job.Build();
    const auto before = Order(job.Parts);
    st.SetHeuristics(code, 0);
    st.DealNestOrder();
    EXPECT_EQ(Order(job.Parts), before) << int(code);
  }
}

TEST(UtilStrategyOrder, CodeSixtyFourSortsAsSixAndBecomesFour) {
  // Rectangle-like shapes first, each kind by hull area times total.
  TStrategyJob job;
  // By area alone the irregular shape would lead with 1600, before 900 and 100. The expected order
  // large, small, irregular shows that the shape class is compared first and the area only within
  // a class.
  TListShape& small = job.Shape(10, 10, 1);
  TListShape& irregular = job.Shape(40, 40, 1);
  irregular.SetFill(0.7);
  irregular.SetFeature(1);
  TListShape& large = job.Shape(30, 30, 1);
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  st.SetHeuristics(64, 0);
  st.DealNestOrder();
  EXPECT_EQ(Order(job.Parts), (std::vector<TNestPartShape*>{&large, &small, &irregular}));
  // DealNestOrder rewrites the stored code as well as sorting: 64 went in and 4 remains for
  // whatever reads the field afterwards.
  EXPECT_EQ(st.FNestOrderHeuristics, 4);
}

TEST(UtilStrategyOrder, DefaultRuleSortsByAreaOnTheFirstIterationWithPriorities) {
  TNsParam p;
  // 0 turns the nest priorities on here; the plate order test further down uses -1 to turn them
  // off.
  p.NestPriority = 0;
  TStrategyJob job(p);
  job.Shape(10, 10, 1);
  job.Shape(30, 30, 1);
  job.Shape(20, 20, 1);
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  // A new strategy starts this counter at -1 and DoAutoNest raises it. As the sort is called
  // directly here, the value of a first iteration has to be set by hand.
  st.FAutoNestCount = 0;
  st.SetHeuristics(99, 0);  // a code outside the table takes the default rule
  st.DealNestOrder();
  EXPECT_DOUBLE_EQ(job.Parts[0]->GetHullArea(), 900.0);
  EXPECT_DOUBLE_EQ(job.Parts[1]->GetHullArea(), 400.0);
  EXPECT_DOUBLE_EQ(job.Parts[2]->GetHullArea(), 100.0);
}

// An empty 100 × 1000 plate, where one column holds 100 squares of 10.
struct TPlateOrderCase {
  const char* Name;
  // Amount of the part listed first; the part behind it has 200 copies in every case, which is two
  // full columns of this plate.
  std::int32_t FewAmount;
  std::int32_t FewPriority, ManyPriority;
  bool UsePriorities;
  bool Swapped;
};

TEST(UtilStrategyOrder, FewCopiesGoBehindManyOnAnEmptyPlate) {
  // The first two rows fix the limit: 15 copies give way to the 200, 16 stay in front. The last
  // two keep 15 copies and vary the priorities, so a missing swap can only come from the
  // priorities being different.
  const TPlateOrderCase cases[] = {
      {"15 before 200", 15, 1, 1, false, true},
      {"16 before 200", 16, 1, 1, false, false},
      {"different nest priorities", 15, 1, 2, true, false},
      {"same nest priority", 15, 2, 2, true, true},
  };
  for (const TPlateOrderCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TNsParam p;
    p.NestPriority = c.UsePriorities ? 0 : -1;
    TStrategyJob job(p);
    TNestPart& few = job.Part(10, 10, c.FewAmount);
    TNestPart& many = job.Part(10, 10, 200);
    few.SetNestPriority(c.FewPriority);
    many.SetNestPriority(c.ManyPriority);
    TNestPlate* plate = job.Plate(100, 1000);
    TTestStrategy& st = job.Build();
    // UpdateCurrentPlateSize takes its measures from FCurrPlate, so the plate has to be set before
    // that call, and both have to be done before the order is worked out.
    st.FCurrPlate = plate;
    st.FPartIdx = 0;
    st.UpdateCurrentPlateSize();
    st.DealPlateNestOrder();
    // With two parts in the list, the one in front tells the whole order.
    EXPECT_EQ(job.Parts[0] == &many, c.Swapped);
  }
}

TEST(UtilStrategyOrder, PlateOrderLeavesAPlateWithPartsAlone) {
  TStrategyJob job;
  // The amounts are those of the swapping case above, 15 before 200, so the part already on the
  // plate is what keeps the order here.
  TNestPart& few = job.Part(10, 10, 15);
  job.Part(10, 10, 200);
  TNestPlate* plate = job.Plate(100, 1000);
  TTestStrategy& st = job.Build();
  TNestedParts placed(true);
  // The list takes the nested part over and hands back a plain pointer, which is what the plate
  // receives.
  TNestedPart* p = placed.Add(std::make_unique<TNestedPart>(nullptr, &few, TPoint2D(50, 500), 0.0));
  plate->AddNestedPart(p, false);
  st.FCurrPlate = plate;
  st.UpdateCurrentPlateSize();
  st.DealPlateNestOrder();
  EXPECT_EQ(job.Parts[0], &few);
  // The list of placed parts is declared after the job and is destroyed before it. Taking the
  // pointer off the plate first keeps the plate from referring to a part that is gone.
  plate->RemoveAll(false, false);
}

TEST(UtilStrategyCodes, SettersRefuseCodesOutOfRange) {
  TStrategyJob job;
  job.Shape(10, 10, 1);
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  st.SetSelectionStrategy(7);
  // The refused 30 leaves the earlier 7 in force. SetHeuristics below has another limit and
  // another answer: it takes 30, and turns 31 into 0.
  st.SetSelectionStrategy(30);
  EXPECT_EQ(st.FSelectionHeuristics, 7);
  struct TCase {
    std::uint8_t Code, Selection;
    bool Bound, Union;
  };
  // All cases run on one strategy, so their order matters: code 4 switches the bound calculation
  // on, and the following code 10 must switch it off again while it turns the union on.
  for (const TCase& c : {TCase{30, 30, false, false}, TCase{31, 0, false, false}, TCase{4, 4, true, false},
                         TCase{10, 10, false, true}}) {
    st.SetHeuristics(3, c.Code, 2);
    EXPECT_EQ(st.FSelectionHeuristics, c.Selection) << int(c.Code);
    EXPECT_EQ(job.Add->FAreaEnlighten->FCalcBound, c.Bound);
    EXPECT_EQ(job.Add->FAreaEnlighten->FCalcUnion, c.Union);
    EXPECT_EQ(st.FNestOrderHeuristics, 3);
    EXPECT_EQ(st.FPlacementHeuristics, 2);
  }
  // The flag reports a difference from the codes already stored. The loop left 3, 10 and 2, so 0
  // and 1 count as a change, and the same call repeated does not.
  st.SetHeuristics(0, 1);
  EXPECT_TRUE(st.FHeuristicsChanged);
  st.SetHeuristics(0, 1);
  EXPECT_FALSE(st.FHeuristicsChanged);
  // An index of 31 is ignored and the selection stays 1. An accepted index does two things: it
  // marks the code as used and also makes it the current selection.
  st.SetSelectionUsedFlag(31, true);
  EXPECT_EQ(st.FSelectionHeuristics, 1);
  st.SetSelectionUsedFlag(12, true);
  EXPECT_EQ(st.FSelectionHeuristics, 12);
  EXPECT_TRUE(st.FSelectionUsedFlag[12]);
}

TEST(UtilStrategyCodes, ModeSets) {
  TStrategyJob job;
  job.Shape(10, 10, 1);
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  struct TCase {
    std::uint8_t Mode;
    // The two properties are independent of each other: mode 32 has both, mode 41 neither, and the
    // other rows have exactly one.
    bool Special, RectFirst;
  };
  for (const TCase& c : {TCase{4, true, false}, TCase{29, true, false}, TCase{31, false, true}, TCase{32, true, true},
                         TCase{40, true, false}, TCase{41, false, false}, TCase{57, false, true},
                         TCase{30, true, false}}) {
    st.UseRectArrayMode(c.Mode);
    EXPECT_EQ(st.UsingSpecialRectArrayMode(), c.Special) << int(c.Mode);
    EXPECT_EQ(st.IsRectBlockFirstMode(), c.RectFirst) << int(c.Mode);
  }
  // The loop has already used eight other modes on this strategy, yet the result after 16 and 18
  // is 2, so those eight do not show up in it.
  st.UseRectArrayMode(16);
  st.UseRectArrayMode(18);
  EXPECT_EQ(st.SingleRectModeUsed(), 2);
}

TEST(UtilStrategyCodes, YAlignArray) {
  // Fills column after column by integer division. With 20 per column, point 25 gets x = 10 * (25
  // / 20) = 10 and y = 5 * (25 % 20) = 25.
  auto columns = [](int count, int perColumn) {
    TVPoint2DList pts;
    for (int i = 0; i < count; ++i) pts.emplace_back(10.0 * (i / perColumn), 5.0 * (i % perColumn));
    return pts;
  };
  // This call and the next differ by one point and have the same columns, so 61 points are enough
  // and 60 are not. The case of 61 in one column fails because there is no second column.
  EXPECT_TRUE(TUtilStrategy::IsYAlignArray(columns(61, 20)));
  EXPECT_FALSE(TUtilStrategy::IsYAlignArray(columns(60, 20)));
  EXPECT_FALSE(TUtilStrategy::IsYAlignArray(columns(61, 61)));
  EXPECT_FALSE(TUtilStrategy::IsYAlignArray(columns(61, 1)));   // the first two differ in x
  EXPECT_FALSE(TUtilStrategy::IsYAlignArray(columns(61, 40)));  // 61 / 40 is not above 2
}

TEST(UtilStrategyCodes, RectArrayKindSixOnTheFirstPlate) {
  // A 100 x 100 plate has the area of exactly 100 of these squares. One copy more keeps kind 6,
  // while 100 copies drop the kind to 0.
  for (auto [amount, kind] : {std::pair{101, 6}, std::pair{100, 0}}) {
    TStrategyJob job;
    job.Shape(10, 10, amount);
    TNestPlate* plate = job.Plate(100, 100);
    TTestStrategy& st = job.Build();
    st.UseRectArrayMode(6);
    st.FCurrPlate = plate;
    st.FPlateIdx = 0;
    st.FPartIdx = 0;
    st.UpdateCurrentPlateSize();
    st.SetCurrPlateRectArray();
    EXPECT_EQ(st.FUseRectArray, kind) << amount;
  }
}

TEST(UtilStrategyCodes, RectArrayKindSixOnALaterPlateTakesTheRemnantColumns) {
  // 40 x 30 parts along a height of 100: one row of 40 and two of 30 leave no remnant.
  TStrategyJob job;
  job.Shape(40, 30, 50);
  TNestPlate* plate = job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  st.UseRectArrayMode(6);
  st.FCurrPlate = plate;
  // Index 1 makes this a later plate, although the job has just one; the method is called directly
  // and works with the number. The 50 copies are fewer than the 100 that lost kind 6 on the first
  // plate.
  st.FPlateIdx = 1;
  st.FPartIdx = 0;
  st.UpdateCurrentPlateSize();
  st.SetCurrPlateRectArray();
  EXPECT_EQ(st.FUseRectArray, 6);
  EXPECT_EQ(st.FColumn, 0);
  // The remnant is 100 - 2 * 30 - 1 * 40 = 0. The two columns counted by height are the rows of
  // 30, and the one counted by width is the row of 40.
  EXPECT_EQ(st.FHeightColumns, 2);
  EXPECT_EQ(st.FWidthColumns, 1);
}

TEST(UtilStrategyCodes, StopSelection3MovesTheNodeKeyAndKeepsTheLoss) {
  TStrategyJob job;
  TListShape& a = job.Shape(10, 10, 3);
  TNestPlate* plate = job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  st.FCurrPlate = plate;
  TResultTree* node = st.PlaceOne(&a, 2.0);
  st.FStartSelection3 = true;
  st.StopSelection3Nest();
  EXPECT_FALSE(st.FStartSelection3);
  ASSERT_NE(st._tarjanNode, nullptr);
  // The key in the branch entry ends at -12 while the node's own loss is still the 2 given to
  // PlaceOne. The ranking can thus be shifted without falsifying the loss that the node reports.
  EXPECT_DOUBLE_EQ(job.Add->FResultManager->CurrBranchEntry(node)->Key(), -12.0);
  EXPECT_DOUBLE_EQ(node->FLost, 2.0);
}

TEST(UtilStrategyCodes, PlateGeometryAndBookkeeping) {
  TStrategyJob job;
  TListShape& a = job.Shape(10, 20, 3);
  TNestPlate* plate = job.Plate(200, 100);
  TTestStrategy& st = job.Build();
  st.FCurrPlate = plate;
  st.FPlateIdx = 0;
  st.UpdateCurrentPlateSize();
  EXPECT_DOUBLE_EQ(st.FCurrPlateHeight, 100.0);
  // The reduced width lies 0.001 below the plate's 200.
  EXPECT_DOUBLE_EQ(st.FCurrPlateWidthLess, 199.999);
  // The largest double stands for a plate on which no lowest height is known yet, and the full
  // height remains. With 30 the rest is 100 - 30 = 70.
  st.FMinYHeight[0] = std::numeric_limits<double>::max();
  EXPECT_DOUBLE_EQ(st.CurrPlateRemHeight(), 100.0);
  st.FMinYHeight[0] = 30.0;
  EXPECT_DOUBLE_EQ(st.CurrPlateRemHeight(), 70.0);
  st.SetNestedLine(50.0);
  // The second, smaller line must not pull the first one back: the remaining width is 200 - 50 =
  // 150, not 160.
  st.SetNestedLine(40.0);
  EXPECT_DOUBLE_EQ(st.CurrPlateRemWidth(), 150.0);
  // Bottom of the decided copies.
  EXPECT_DOUBLE_EQ(st.GetUpdatedBottom(0), 100.0);  // nothing decided: the plate's top
  st.FDecideShape = &a;
  *st.FTranses = {TPoint2D(0, 7), TPoint2D(30, 3)};
  // The shape has its base at y 0, so the lower of the two offsets, 3, is the bottom. For 540
  // degrees, a full turn plus a half, the box reaches 20 below its origin and the result is 3 - 20
  // = -17.
  EXPECT_DOUBLE_EQ(st.GetUpdatedBottom(0), 3.0);
  EXPECT_DOUBLE_EQ(st.GetUpdatedBottom(540), -17.0);  // a half turn: the box runs from y -20 to 0
  st.UpdateOnePlateRate(0, 0.5);
  // The stored rate is a maximum: 0.4 after 0.5 changes nothing.
  st.UpdateOnePlateRate(0, 0.4);
  EXPECT_DOUBLE_EQ(*st.FUtilizationRate->Find(0), 0.5);
  EXPECT_FALSE(st.TryRemBad(&a, plate));
  // The stored value has the opposite sense of the answer: false in the table makes TryRemBad
  // return true, and a shape without an entry is not considered bad.
  st.FMinRemEffect->GetOrSet(plate)->AddOrSetValue(a.GetID(), false);
  EXPECT_TRUE(st.TryRemBad(&a, plate));
  EXPECT_TRUE(st.EmptySpace(TRect2D(0, 0, 10, 10)));
  EXPECT_EQ(st.UseGoodNode(0), nullptr);
  EXPECT_EQ(st.FUseOption, -1);
}

TEST(UtilStrategyProgress, TextsOfTheIterations) {
  struct TCase {
    std::int32_t Iterated, Count;
    const char* Placed;
    const char* Text;
  };
  // The number shown is the sum of both counters, 0 + 1 = 1 and 2 + 0 = 2, and it is left out when
  // the sum is 0. In the last row only the first %d is replaced; the other marks come out as plain
  // text.
  const TCase cases[] = {{0, 0, nullptr, "已排入7 个"},
                         {0, 1, nullptr, "第1次优化，已排入7 个"},
                         {2, 0, nullptr, "第2次优化，已排入7 个"},
                         {0, 0, "%s%n%d%d", "%s%n7%d"}};
  for (const TCase& c : cases) {
    TStrategyJob job;
    if (c.Placed != nullptr) job.Param.SPlaced = c.Placed;
    job.Shape(10, 10, 9);
    job.Plate(100, 100);
    TTestStrategy& st = job.Build();
    // This counter is static and outlives the job, so each case puts it back to 0 at its end.
    TUtilStrategy::FIteratedCount.store(c.Iterated);
    st.FAutoNestCount = c.Count;
    st.FCompleteCount = 7;
    st.UpdateProgress(true);
    ASSERT_EQ(job.Progress.size(), 1u);
    EXPECT_EQ(job.Progress[0].Text, c.Text);
    EXPECT_EQ(job.Progress[0].Max, 9);
    EXPECT_EQ(job.Progress[0].Pos, 7);
    TUtilStrategy::FIteratedCount.store(0);
  }
}

TEST(UtilStrategyProgress, ThrottledForTwoAndAHalfSeconds) {
  TStrategyJob job;
  TListShape& a = job.Shape(10, 10, 9);
  TNestPlate* plate = job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  st.FCurrPlate = plate;
  st.PlaceOne(&a);  // the node holds a part that the plate does not: its count differs
  // The count has moved by 2 - 1 = 1, which is within the step of 5, so only the elapsed time can
  // release a report in the first part of the test.
  st.FRefreshInterval = 5;
  st.FAutoNestCount = 0;
  st.FLastNestCount = 0;
  st.FCompleteCount = 2;
  st.FLastRefresh = 1;
  st.FDoAutoNestTimer.Restart();
  st.FLastRefreshTime = 0;
  st.UpdateProgress(false);
  // Exactly 2500 ms is still too early. The forced report then starts the wait anew, so the next
  // step of 2501 ms is measured from there.
  job.Clock.Advance(2500);
  st.UpdateProgress(false);
  EXPECT_TRUE(job.Progress.empty());
  st.UpdateProgress(true);
  EXPECT_EQ(job.Progress.size(), 1u);
  job.Clock.Advance(2501);
  st.UpdateProgress(false);
  EXPECT_EQ(job.Progress.size(), 2u);
  // The clock stands still here. The count goes from 2 to 8, and this difference of 6 exceeds the
  // step of 5 and is enough by itself.
  st.FCompleteCount = 2 + 6;  // beyond the refresh step
  st.UpdateProgress(false);
  EXPECT_EQ(job.Progress.size(), 3u);
  st.FLastRefresh = 0;  // the last report was at placed count 0: every call reports
  st.UpdateProgress(false);
  EXPECT_EQ(job.Progress.size(), 4u);
}

TEST(UtilStrategyProgress, TestLogLinesOfAnIteration) {
  // The parameters hold a plain pointer to the logger, so it is declared before the job and
  // outlives it.
  TKeepLogger log;
  TNsParam p;
  p.IsAutoTest = true;
  p.TestLog = &log;
  TStrategyJob job(p);
  job.Shape(10, 10, 9);
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  TUtilStrategy::FIteratedCount.store(1);
  st.FAutoNestCount = 0;
  // The codes 3, 4, 5 and 6 all differ, so two fields exchanged in the log line would be noticed.
  st.SetHeuristics(3, 4, 5);
  st.UseRectArrayMode(6);
  st.CodeSiteNestEnter(0);
  const std::vector<std::string> want = {"$$$$$$Try Nest in Another Direction$$$$$$", "*********Nest Iteration 0********",
                                         "Trace From Root", "##NestOrder: 3, Selection: 4, Placement: 5, RectArrayMode: 6.##"};
  EXPECT_EQ(log.Lines, want);
  TUtilStrategy::FIteratedCount.store(0);
  st.FNestParam.IsAutoTest = false;
  st.CodeSiteNestEnter(0);
  // The count is still 4: with the test flag off, entering an iteration adds no line.
  EXPECT_EQ(log.Lines.size(), 4u);
}

}  // namespace
}  // namespace quorvan::test
