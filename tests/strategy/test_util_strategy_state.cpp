// The strategy driver's state: what the constructor derives from the job, what freeing does, and
// the add-strategy holder.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "blocknest/BlockNester.h"
#include "platform/circlepack/CirclePacking.h"
#include "platform/rectpack/RectNest.h"
#include "strategy/UtilStrategyTestUtil.h"

namespace quorvan::test {
namespace {

TEST(UtilStrategyState, RectangularityClassOfTheJob) {
  struct TCase {
    const char* Name;
    double Fill;
    std::int32_t Amount;
    std::uint8_t RectRatio;
    // Counts shapes and not copies: two full rectangles give 2, whether each has 10 copies or
    // none.
    std::int32_t RectPartNum;
  };
  const TCase cases[] = {
      {"all fill 0", 0.0, 10, 10, 0},
      {"only full rectangles", 1.0, 10, 0, 2},
      {"fill 0.82 without rectangle amount", 0.82, 10, 3, 0},
      {"amount 0 everywhere: no ratio, no NaN", 1.0, 0, 10, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStrategyJob job;
    job.Shape(10, 10, c.Amount).Fill(c.Fill);
    job.Shape(5, 5, c.Amount).Fill(c.Fill);
    job.Plate(100, 100);
    TTestStrategy& st = job.Build();
    EXPECT_EQ(st.FRectRatio, c.RectRatio);
    EXPECT_EQ(st.FRectPartNum, c.RectPartNum);
    EXPECT_EQ(st.FKeyPart, nullptr);
    // With amount 0 everywhere the averages have a total of zero to divide by; a NaN here would
    // make later comparisons with these fields false.
    EXPECT_FALSE(std::isnan(st.FAvgPartRatio));
    EXPECT_FALSE(std::isnan(st.FRectShapeHullRatio));
  }
}

TEST(UtilStrategyState, RefreshIntervalByAmount) {
  // Up to 100 copies the interval is a tenth of the amount, as 70 gives 7. The two larger amounts
  // get a twentieth: 1000 gives 50, and 250 gives 12 from 12.5. It never falls to 0, even for an
  // empty job.
  const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 1}, {1000, 50}, {100, 10}, {70, 7}, {30, 3}, {250, 12}, {10, 1}};
  for (auto [amount, interval] : cases) {
    SCOPED_TRACE(amount);
    TStrategyJob job;
    job.Shape(10, 10, amount);
    job.Plate(100, 100);
    EXPECT_EQ(job.Build().FRefreshInterval, interval);
  }
}

TEST(UtilStrategyState, ViewTurnedQuarterPicksDirectionOfThePass) {
  struct TCase {
    std::int32_t Iterated;
    std::uint8_t First, Another;
    std::int32_t Angle, GroupRot;
  };
  // Pass 0 takes the first direction and pass 1 the other one. Directions 0 and 2 turn by 90
  // degrees and direction 1 by -90. The group rotation is the same angle in quarter turns, so -90,
  // equal to 270, is 3.
  const TCase cases[] = {{0, 0, 1, 90, 1}, {0, 1, 0, -90, 3}, {1, 0, 1, -90, 3}, {1, 1, 2, 90, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Iterated << " " << int(c.First) << " " << int(c.Another));
    TNsParam p;
    p.IsViewCw90 = true;
    p.NestDirection = c.First;
    p.AnotherDirection = c.Another;
    TStrategyJob job(p);
    // The pass number must be stored before Build, because the constructor reads it to choose the
    // direction.
    TUtilStrategy::FIteratedCount.store(c.Iterated);
    job.Shape(10, 10, 1);
    job.Plate(100, 100);
    TTestStrategy& st = job.Build();
    EXPECT_EQ(st.FInitialAngle, c.Angle);
    EXPECT_EQ(st.FGroupStartRot, c.GroupRot);
  }
}

TEST(UtilStrategyState, CommonEdgeRegime) {
  struct TCase {
    bool All, Can;
    std::int32_t MaxCount;
    std::int32_t Type, Amount;
  };
  // Type -1 means no shared edges, and type 0 that all parts share them without a limit. In
  // between, the type depends on the largest count, 1 for 2 and 3 for 5, and the amount is that
  // count.
  const TCase cases[] = {{false, false, 2, -1, 0},
                         {false, true, 2, 1, 2},
                         {false, true, 5, 3, 5},
                         {true, false, 2, 0, std::numeric_limits<std::int32_t>::max()}};
  for (const TCase& c : cases) {
    TNsParam p;
    p.CoedgeAll = c.All;
    p.CanCoedge = c.Can;
    p.MaxCommonCount = c.MaxCount;
    TStrategyJob job(p);
    job.Shape(10, 10, 1);
    job.Plate(100, 100);
    TTestStrategy& st = job.Build();
    EXPECT_EQ(st.FCoedgeType, c.Type);
    EXPECT_EQ(st.FMaxCoedgeAmount, c.Amount);
    EXPECT_TRUE(st.FNestParam.CheckSafeGap);  // forced unless every part shares edges
  }
}

TEST(UtilStrategyState, InitialValuesAndWidthList) {
  TNsParam p;
  p.OptimizeCount = 4;
  TStrategyJob job(p);
  job.Shape(10, 30, 5);
  job.Shape(40, 50, 5);
  // The average area is about (300 + 2000 + 0) / 3 = 767, so the limit is near 31, and this shape
  // has an area of 0.01.
  job.Shape(0.1, 0.1, 5);  // below 1/25 of the average part area: not in the width list
  job.Plate(100, 100);
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  EXPECT_EQ(st.FLastLineRight, -3.4028234663852886e38);
  EXPECT_EQ(st.FScatterStartAngle, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(st.FSpecialNestFlag.load(), -2);
  EXPECT_EQ(st.FSingleRegularNestFlag2.load(), -2);
  EXPECT_EQ(st.FMirrorNestFlag.load(), 0);
  EXPECT_EQ(st.FAutoNestCount, -1);
  EXPECT_EQ(st.FNfpRequired, ntFine);
  // One entry for each of the two plates.
  EXPECT_EQ(st.FMinYHeight.size(), 2u);
  EXPECT_EQ(st.FUseOption, -1);
  EXPECT_EQ(st.FSel7StartAngle, -1.0);
  EXPECT_FALSE(TUtilStrategy::FGoBreak.load());
  // The root got its branch.
  EXPECT_EQ(job.Add->FResultManager->FNodeHeaps.size(), 1u);
  ASSERT_EQ(st.FWidthSortList->Count(), 2);
  EXPECT_EQ((*st.FWidthSortList)[0]->Id, 1);  // widest first
  EXPECT_EQ((*st.FWidthSortList)[1]->Id, 0);
  EXPECT_EQ(st.FLeastWidthId, 1);
  // The least width comes from the filtered list, so it is 10 and not the 0.1 of the tiny shape.
  EXPECT_DOUBLE_EQ(st.LeastWidth(), 10.0);
  // The sorted copy is not the order that the iterations sort.
  EXPECT_EQ(st.FSortedParts->Count(), 3);
  // The largest shape, 40 x 50, leads the sorted copy while it keeps its second place in the job's
  // own list.
  EXPECT_EQ((*st.FSortedParts)[0], job.Parts[1]);
  EXPECT_EQ(st.PartsSnapshot().Count(), 3);
}

// A continued job's preset list gives the progress its placed amount and, when continuing, its
// total; a list that does not continue keeps the job's own amount as the total.
TEST(UtilStrategyState, PresetListGivesPlacedAmountAndTotal) {
  struct TCase {
    std::int32_t ContinueInfo;
    std::int32_t LastComplete, TotalAmount;
  };
  const TCase cases[] = {{1, 4, 6}, {0, 4, 5}, {-1, 4, 5}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ContinueInfo);
    TNestedPartParamList presets;
    for (std::int32_t i = 0; i < 3; ++i) presets.emplace_back(0, 10.0 * i, 0.0, 0.0);
    presets.FContinueInfo = c.ContinueInfo;
    // The placed amount is given separately from the entries: the list has 3 of them, yet 4 is
    // what the strategy takes over.
    presets.NestAmount(4);
    presets.FTotalAmount = 6;
    TStrategyJob job;
    job.Shape(10, 10, 5);
    job.Plate(100, 100);
    // The list has to be attached before Build, since the constructor reads both amounts from it.
    job.Presets = &presets;
    TTestStrategy& st = job.Build();
    EXPECT_EQ(st.FLastComplete, c.LastComplete);
    EXPECT_EQ(st.FTotalAmount, c.TotalAmount);
  }
}

TEST(UtilStrategyState, EmptyJobLeastWidthIsZero) {
  TStrategyJob job;
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  EXPECT_EQ(st.FWidthSortList->Count(), 0);
  // An empty width list has no last entry to read, so 0 is returned instead.
  EXPECT_EQ(st.LeastWidth(), 0.0);
}

TEST(UtilStrategyState, FreeingStopsEveryFlagAndWaitsForTheWorkers) {
  TStrategyJob job;
  job.Shape(10, 10, 1);
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  std::atomic<bool> ended{false};
  // This worker ends only when the stop flag is raised. Freeing must therefore raise the flag
  // first and wait afterwards; the other order would wait forever.
  st.FGroupCalcThread = std::make_unique<TDummyThread>([&ended] {
    while (!TUtilStrategy::FGoBreak.load()) std::this_thread::yield();
    ended = true;
  });
  st.FRegularMirrorNestThread = std::make_unique<TDummyThread>([] {
    while (!TCirclePacking::FClassStop.load()) std::this_thread::yield();
  });
  // Both flags are lowered first, so finding them raised afterwards shows that freeing did it.
  TCirclePacking::FClassStop.store(false);
  RectNestTerminated.store(false);
  job.Strategy.reset();
  // The worker writes to a local variable of this test, so it must have ended when the reset
  // returns. The flag would still be false if freeing did not wait.
  EXPECT_TRUE(ended.load());
  EXPECT_TRUE(TUtilStrategy::FGoBreak.load());
  EXPECT_TRUE(RectNestTerminated.load());
  EXPECT_TRUE(ColumnGenerationTerminated.load());
  EXPECT_TRUE(TBlockNester::IsTerminated());
  EXPECT_TRUE(TCirclePacking::FClassStop.load());
  // These flags belong to the whole process and would stop the packers in later tests if they
  // stayed raised.
  TCirclePacking::FClassStop.store(false);
  RectNestTerminated.store(false);
  ColumnGenerationTerminated.store(false);
}

TEST(AddStrategy, BudgetGroupsAndResultRegistration) {
  struct TCase {
    bool UseOptimizer;
    std::int32_t Count, Budget;
  };
  // Without the optimizer a count of 2 gives no budget, while 3 is taken in full. With the
  // optimizer even a count of 1 is kept.
  for (const TCase& c : {TCase{true, 1, 1}, TCase{false, 2, 0}, TCase{false, 3, 3}, TCase{true, 8, 8}}) {
    TNsParam p;
    p.UseOptimizer = c.UseOptimizer;
    p.OptimizeCount = c.Count;
    TStrategyJob job(p);
    TAddStrategy add(&job.Doc(), p, nullptr, nullptr);
    EXPECT_EQ(add.FResultManager->FTimeLimit, c.Budget);
    EXPECT_TRUE(add._selfGroup);
    EXPECT_NE(add.FPartGroupDict, nullptr);
    EXPECT_EQ(add.FCoedgeIterInfo.size(), 1u);
    EXPECT_FALSE(add.FAreaEnlighten->FCalcBound);
  }
  // The dictionary is declared before its user and outlives it. The holder keeps the caller's
  // pointer instead of a copy, and marks the groups as not its own.
  TGroupClusterDict given;
  TStrategyJob job;
  TAddStrategy add(&job.Doc(), job.Param, nullptr, &given);
  EXPECT_FALSE(add._selfGroup);
  EXPECT_EQ(add.FPartGroupDict, &given);
}

TEST(AddStrategy, RegisterOneResultNotAtTheRoot) {
  TNsParam p;
  p.MinimizeSuite = true;
  TStrategyJob job(p);
  TListShape& a = job.Shape(10, 10, 3);
  TNestPlate* plate = job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  TResultManager& mgr = *job.Add->FResultManager;
  TResultTree* root = mgr.FRoot;
  // At this point the tree has only its root, so there is no placement to record and the call
  // leaves the list empty.
  job.Add->RegisterOneResult(false, root, 7);
  EXPECT_EQ(mgr.ResultCount(), 0);
  st.FCurrPlate = plate;
  TResultTree* leaf = st.PlaceOne(&a);
  job.Add->RegisterOneResult(true, root, 7);
  ASSERT_EQ(mgr.ResultCount(), 1);
  // The leaf is not passed in: the source is the node of the latest placement, while the node
  // given by the caller becomes the head.
  EXPECT_EQ(mgr.Result(0)->Source, leaf);
  EXPECT_EQ(mgr.Result(0)->Head, root);
  EXPECT_EQ(mgr.Result(0)->MainHeauristics, 7);
  EXPECT_EQ(mgr.Result(0)->NestMode, 1);
}

}  // namespace
}  // namespace quorvan::test
