// One nesting iteration: statuses, the closing steps, failures, the look-ahead and the stop test.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/log/ErrorLog.h"
#include "platform/nfp/NFPCalculator.h"
#include "strategy/UtilStrategyTestUtil.h"

namespace quorvan::test {
namespace {

TEST(UtilStrategyIteration, NoAmountAnywhereIsNotEnoughPartsWithoutStop) {
  TStrategyJob job;
  job.Shape(10, 10, 0);
  job.Shape(20, 10, 0);
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  const TAutoNestResultStatus s = st.DoAutoNest(0);
  EXPECT_TRUE(s.Has(rsNotEnoughParts));
  EXPECT_FALSE(s.Has(rsSmallPlate));
  EXPECT_FALSE(TUtilStrategy::FGoBreak.load());
  // With no copies to place, the plate is given up before any part is offered to the placement
  // hook.
  EXPECT_TRUE(st.Treated.empty());
  EXPECT_EQ(st.FAutoNestCount, 0);
}

TEST(UtilStrategyIteration, EmptyPartListEndsAtTheFirstPlate) {
  TStrategyJob job;
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  EXPECT_TRUE(st.DoAutoNest(0).Has(rsNotEnoughParts));
  // The index stays on the first plate because the run is left there. A run that goes through its
  // plates ends with the index one past the last, as in the test of the skipped plate below.
  EXPECT_EQ(st.FPlateIdx, 0);
}

TEST(UtilStrategyIteration, PlacementReachedButNothingPlacedIsSmallPlate) {
  TStrategyJob job;
  job.Shape(10, 10, 2);
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  st.OnTreat = [](TTestStrategy&, TNestPartShape*, bool& enough) {
    // Setting this flag tells the iteration that parts were available, which rules out
    // rsNotEnoughParts. As PlaceOne is not called, the plate stays empty, and that is reported as
    // rsSmallPlate.
    enough = true;
    return 3;
  };
  const TAutoNestResultStatus s = st.DoAutoNest(0);
  EXPECT_TRUE(s.Has(rsSmallPlate));
  EXPECT_FALSE(s.Has(rsNotEnoughParts));
}

TEST(UtilStrategyIteration, StopFlagNeverAddsNotEnoughParts) {
  TStrategyJob job;
  job.Shape(10, 10, 0);
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  // The stop flag is raised after Build because a newly built strategy starts with it lowered. It
  // is static, so it is lowered again at the end.
  TUtilStrategy::FGoBreak.store(true);
  EXPECT_FALSE(st.DoAutoNest(0).Has(rsNotEnoughParts));
  TUtilStrategy::FGoBreak.store(false);
}

TEST(UtilStrategyIteration, StartBeyondThePlatesClosesWithoutPlate) {
  TStrategyJob job;
  job.Shape(10, 10, 2);
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  // Plate indexes start at 0, so 1 is already past the only plate. The plate loop has nothing to
  // do, but the closing steps still run and send one report.
  const TAutoNestResultStatus s = st.DoAutoNest(1);
  EXPECT_TRUE(s.Has(rsNotEnoughParts));
  EXPECT_EQ(st.FCurrPlate, nullptr);
  EXPECT_TRUE(st.Treated.empty());
  ASSERT_EQ(job.Progress.size(), 1u);  // the forced report of the closing steps
  EXPECT_EQ(job.Add->FResultManager->ResultCount(), 0);
}

TEST(UtilStrategyIteration, ExceptionOnAPlateClosesAndLeavesUnchanged) {
  TKeepLogger log;
  TNsParam p;
  p.IsAutoTest = true;
  p.TestLog = &log;
  TStrategyJob job(p);
  TListShape& a = job.Shape(10, 10, 3);
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  // The return type is written out because the body only throws; without it the lambda would be
  // deduced as void and would not fit the hook. One part is placed before the throw, so the
  // closing steps have a partial result to keep.
  st.OnTreat = [](TTestStrategy& s, TNestPartShape* shape, bool& enough) -> std::int32_t {
    enough = true;
    s.PlaceOne(shape);
    throw std::runtime_error("plate broke");
  };
  // The capture has to be in place before the iteration runs, since the message is written while
  // the exception passes through.
  TCerrCapture cerr;
  try {
    st.DoAutoNest(0);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "plate broke");
    EXPECT_EQ(dynamic_cast<const ENestError*>(&e), nullptr);  // the same exception, not a wrapper
  }
  EXPECT_TRUE(cerr.Contains("Error in NestIteration[0], Plate[0], CompleteCount[1], PartIdx[0]"));
  ASSERT_FALSE(log.Lines.empty());
  EXPECT_EQ(log.Lines.back(), "[Error] Error in NestIteration[0]");
  // The part placed before the failure is not lost: it is registered as a result, shown in the
  // last report, and taken from the shape's amount, 3 - 1 = 2.
  EXPECT_EQ(job.Add->FResultManager->ResultCount(), 1);
  ASSERT_FALSE(job.Progress.empty());
  EXPECT_EQ(job.Progress.back().Pos, 1);
  EXPECT_EQ(a.GetAmount(), 2);
  // The closing resets ran.
  EXPECT_EQ(st.FSelectionHeuristics, 0);
  EXPECT_EQ(st.FUseTraceNode, -1);
}

TEST(UtilStrategyIteration, CodesAreConsumedByEveryCall) {
  struct TCase {
    std::uint8_t Order, OrderAfter, Mode;
  };
  // Order codes 3 to 7 are replaced by 10 after the iteration, while 0 and 8 stay as they are. The
  // array modes vary along with them to show that each one is cleared, whatever its value.
  const TCase cases[] = {{3, 10, 13}, {4, 10, 29}, {5, 10, 2}, {6, 10, 0}, {7, 10, 6}, {0, 0, 16}, {8, 8, 40}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Order));
    TStrategyJob job;
    job.Shape(10, 10, 2);
    job.Shape(20, 20, 2);
    job.Plate(100, 100);
    TTestStrategy& st = job.Build();
    st.SetHeuristics(c.Order, 9, 5);
    st.UseRectArrayMode(c.Mode);
    st.DoAutoNest(0);
    EXPECT_EQ(st.FRectArrayMode, 0);
    EXPECT_EQ(st.FSelectionHeuristics, 0);
    // The current mode is reset, but it is remembered in two places: as the last mode and in the
    // record of used modes.
    EXPECT_EQ(st.FLastRectArrayMode, c.Mode);
    EXPECT_EQ(st.FNestOrderHeuristics, c.OrderAfter);
    EXPECT_EQ(st.FPlacementHeuristics, 0);  // placement 5 lasts one plate
    EXPECT_TRUE(st.IsRectArrayModeUsed(c.Mode));
  }
}

TEST(UtilStrategyIteration, NotFittingPartJumpsItsTwins) {
  TStrategyJob job;
  TListShape& a = job.Shape(10, 10, 2);
  job.Shape(10, 10, 2);
  job.Shape(10, 10, 2);
  TListShape& b = job.Shape(30, 20, 2);
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  // Result 3 means that the part does not fit. The two other 10 x 10 shapes would fail in the same
  // way and are passed over, so of four shapes only the first and the 30 x 20 one reach the hook.
  st.OnTreat = [&a](TTestStrategy&, TNestPartShape* s, bool&) { return s == &a ? 3 : 6; };
  st.DoAutoNest(0);
  ASSERT_EQ(st.Treated.size(), 2u);
  EXPECT_EQ(st.Treated[0], &a);
  EXPECT_EQ(st.Treated[1], &b);
}

TEST(UtilStrategyIteration, LongIterationLowersTheNfpKind) {
  // The highest kind is a global that the iteration lowers, so its value is saved here and
  // restored at the end for the tests that follow.
  const TNFPType before = HighestNFPType.load();
  TNsParam p;
  p.OptimizeCount = 5;
  p.NestTime = 0;
  TStrategyJob job(p);
  // The widths run from 10 to 40, so no shape is a twin of another and none is jumped for that
  // reason.
  for (int i = 0; i < 31; ++i) job.Shape(10 + i, 10, 1);
  job.Plate(1000, 1000);
  TTestStrategy& st = job.Build();
  ASSERT_EQ(st.FNfpRequired, ntFine);
  st.OnTreat = [&job](TTestStrategy& s, TNestPartShape*, bool&) {
    // The clock moves once, while the first part is treated. From then on the iteration has lasted
    // just over a minute, and the kind drops from fine to coarse.
    if (s.Treated.size() == 1) job.Clock.Advance(60001);
    return 6;
  };
  st.DoAutoNest(0);
  EXPECT_EQ(st.FNfpRequired, ntCoarse);
  EXPECT_EQ(HighestNFPType.load(), ntCoarse);
  HighestNFPType.store(before);
}

TEST(UtilStrategyIteration, ShortIterationKeepsTheNfpKind) {
  TNsParam p;
  p.OptimizeCount = 5;
  p.NestTime = 0;
  TStrategyJob job(p);
  for (int i = 0; i < 31; ++i) job.Shape(10 + i, 10, 1);
  job.Plate(1000, 1000);
  TTestStrategy& st = job.Build();
  st.OnTreat = [&job](TTestStrategy& s, TNestPartShape*, bool&) {
    if (s.Treated.size() == 1) job.Clock.Advance(15000);  // plate and iteration timers within bounds
    return 6;
  };
  st.DoAutoNest(0);
  EXPECT_EQ(st.FNfpRequired, ntFine);
  EXPECT_EQ(st.Treated.size(), 31u);
}

TEST(UtilStrategyIteration, PlateLikeAnEmptyPreviousPlateIsSkipped) {
  // Nothing is placed on the first plate. A second one of the same size could do no better and
  // gets no attempt; one 20 wider does. A skipped plate still counts, so the index ends at 2 in
  // both cases.
  for (auto [secondWidth, treated] : {std::pair{100.0, 1u}, std::pair{120.0, 2u}}) {
    TStrategyJob job;
    job.Shape(10, 10, 2);
    job.Plate(100, 100);
    job.Plate(secondWidth, 100);
    TTestStrategy& st = job.Build();
    st.DoAutoNest(0);
    EXPECT_EQ(st.Treated.size(), treated) << secondWidth;
    EXPECT_EQ(st.FPlateIdx, 2);
  }
}

TEST(UtilStrategyIteration, IterationLimitStopsAfterTheSecondIteration) {
  TNsParam p;
  p.IterationLimit = 1;
  TStrategyJob job(p);
  job.Shape(10, 10, 1);
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  st.DoAutoNest(0);
  EXPECT_FALSE(TUtilStrategy::FGoBreak.load());
  // The counter is 0 after the first call and 1 after this one. The stop comes when it reaches the
  // limit, so a limit of 1 lets two iterations run.
  st.DoAutoNest(0);
  EXPECT_EQ(st.FAutoNestCount, 1);
  EXPECT_TRUE(TUtilStrategy::FGoBreak.load());
  TUtilStrategy::FGoBreak.store(false);
}

TEST(UtilStrategyIteration, IterationTimeRoundsHalfToEven) {
  TStrategyJob job;
  job.Shape(10, 10, 1);
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  st.DoAutoNest(0);
  const std::int64_t start = st.DoAutoNestTime();
  EXPECT_EQ(start, 0);
  job.Clock.Advance(2500);
  // 2.5 seconds give 2 and 3.5 give 4. Rounding halves up would give 3 for the first, and cutting
  // off the fraction would give 3 for the second.
  EXPECT_EQ(st.DoAutoNestTime(), 2);
  job.Clock.Advance(1000);
  EXPECT_EQ(st.DoAutoNestTime(), 4);
}

TEST(UtilStrategyIteration, PlacementsRegisterOneResultPerIteration) {
  TStrategyJob job;
  TListShape& a = job.Shape(10, 10, 1);
  job.Plate(100, 100);
  TTestStrategy& st = job.Build();
  st.OnTreat = [](TTestStrategy& s, TNestPartShape* shape, bool& enough) {
    enough = true;
    // The hook may be asked again after the single copy is used up; the check keeps it from
    // placing a copy that does not exist.
    if (shape->GetAmount() > 0) s.PlaceOne(shape);
    return 6;
  };
  const TAutoNestResultStatus s = st.DoAutoNest(0);
  EXPECT_FALSE(s.Has(rsNotEnoughParts));
  EXPECT_FALSE(s.Has(rsSmallPlate));
  EXPECT_EQ(a.GetAmount(), 0);
  ASSERT_EQ(job.Add->FResultManager->ResultCount(), 1);
  EXPECT_EQ(job.Progress.back().Text, "已排入1 个");
  EXPECT_EQ(job.Progress.back().Max, 1);
}

// The first iteration adjusts the budget by the number of preset placements: with a budget of 4,
// more than 999 take one iteration off, a short list none.
TEST(UtilStrategyIteration, FirstIterationAdjustsTheBudgetByThePresetCount) {
  for (const std::size_t count : {std::size_t{3}, std::size_t{1000}}) {
    SCOPED_TRACE(count);
    TNestedPartParamList presets;
    // The entries are all alike because only their number matters here.
    for (std::size_t i = 0; i < count; ++i) presets.emplace_back(0, 0.0, 0.0, 0.0);
    TStrategyJob job;
    job.Shape(10, 10, 1);
    job.Plate(100, 100);
    job.Presets = &presets;
    TTestStrategy& st = job.Build();
    TResultManager& mgr = *job.Add->FResultManager;
    // The budget is set after Build, which has already derived one from the parameters, and before
    // the first iteration, which is the one that adjusts it: 4 - 1 = 3 for 1000 presets.
    mgr.FTimeLimit = 4;
    st.DoAutoNest(0);
    EXPECT_EQ(mgr.FTimeLimit, count > 999 ? 3 : 4);
  }
}

}  // namespace
}  // namespace quorvan::test
