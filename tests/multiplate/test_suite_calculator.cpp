// The suite calculator: plate runs, the area estimate, booking, spare plates and the damped first
// suite the strategy asks for.
#include <gtest/gtest.h>

#include <vector>

#include "multiplate/NestSuiteCalculater.h"
#include "multiplate/SuiteTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

std::vector<std::int32_t> Counts(const TNestPlateSuiteList& suites) {
  std::vector<std::int32_t> r;
  for (const TNestPlateSuite& s : suites) r.push_back(s.Suite);
  return r;
}

}  // namespace

TEST(SuiteCalculator, NoCountedPartGivesNoSuite) {
  TSuiteJob job;
  job.Plates1(4, 100, 100);
  TNestSuiteCalculater first(job.Shapes, job.Plates, job.Param());
  EXPECT_TRUE(first.CalcSuite(false, false).empty());
  // Parts whose copies are all placed count nothing for the plate-by-plate question.
  job.Rect(10, 10, 0);
  TNestSuiteCalculater second(job.Shapes, job.Plates, job.Param(), 0);
  EXPECT_EQ(second.CalcOneMaxSuite(), 0);
  EXPECT_EQ(TNestSuiteCalculater::CalcCurrentSuite(job.Shapes, job.Plates, job.Param(), 0), 0);
}

TEST(SuiteCalculator, PlateRunsOfTheFirstConstructor) {
  TSuiteJob job;
  job.Rect(10, 10, 100);
  job.Plates1(3, 100, 100);
  job.Plate(200, 100);
  job.Plate(200, 100, 3);  // a sheet standing for three starts a run of its own
  job.Plate(200, 100);     // ... and the next identical single sheet joins it
  job.ContinuedPlate(100, 100, 1);
  TNestSuiteCalculater calc(job.Shapes, job.Plates, job.Param());
  const TNestPlateSuiteList& runs = calc.PlateRuns();
  EXPECT_EQ(Counts(runs), (std::vector<std::int32_t>{3, 1, 4}));
  EXPECT_DOUBLE_EQ(calc.CurrUsage(), 0.99);
  EXPECT_DOUBLE_EQ(calc.SmallestArea(), 90.0);
  EXPECT_EQ(calc.RecommendPlateCount(), -1);
  EXPECT_TRUE(calc.WithGap());
  // Common edges for all parts without the safety check count the parts without their gap.
  job.Param().CoedgeAll = true;
  job.Param().CheckSafeGap = false;
  EXPECT_FALSE(TNestSuiteCalculater(job.Shapes, job.Plates, job.Param()).WithGap());
}

TEST(SuiteCalculator, PlatesBeyondHalfTheCopiesAreNotLookedAt) {
  TSuiteJob job;
  job.Rect(10, 10, 6);  // 6 copies: plates 0 .. 3
  job.Plates1(8, 100, 100);
  TNestSuiteCalculater calc(job.Shapes, job.Plates, job.Param());
  EXPECT_EQ(Counts(calc.PlateRuns()), (std::vector<std::int32_t>{4}));
}

TEST(SuiteCalculator, RunOfOnePlateIsOneSuiteAtOnce) {
  TSuiteJob job;
  job.Rect(10, 10, 100);
  job.Plate(100, 100, 3);
  TNestSuiteCalculater calc(job.Shapes, job.Plates, job.Param());
  const TNestPlateSuiteList suites = calc.CalcSuite(false, false);
  ASSERT_EQ(suites.size(), 1u);
  EXPECT_EQ(suites[0].Suite, 3);
  EXPECT_TRUE(suites[0].IsUdf);  // a sheet standing for several keeps its own layout
  EXPECT_LT(calc.PartsNum()[0].Suite, 100);
}

TEST(SuiteCalculator, EvaluatePlateNumRatioAgainstUsage) {
  // Ratio 0.97 of the plate: one plate while the usage is below 0.96 and the ratio above it,
  // none at a usage of 0.98.
  struct TCase {
    double usage, w, h;
    std::int32_t expected;
  };
  for (const TCase& c : {TCase{0.95, 95, 97, 1}, TCase{0.98, 98, 97, 0}}) {
    TSuiteJob job;
    job.Rect(c.w, c.h, 1);
    job.Plate(100, 100);
    TNestSuiteCalculater calc(job.Shapes, job.Plates, job.Param());
    calc.SetCurrUsage(c.usage);
    EXPECT_EQ(calc.EvaluatePlateNum(calc.PartsNum(), job.Plates[0], 1), c.expected) << c.usage;
  }
}

TEST(SuiteCalculator, GetPartListRoundsToMultiplesAndSkipsWhatDoesNotFit) {
  TSuiteJob job;
  job.Rect(10, 10, 17);
  job.Rect(10, 10, 3);
  job.Rect(150, 10, 20);  // longer than the plate
  job.Plate(100, 100);
  TNestSuiteCalculater calc(job.Shapes, job.Plates, job.Param());
  const TNestPartSuiteList list = calc.GetPartList(calc.PartsNum(), job.Plates[0], 4);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Suite, 16);
  EXPECT_EQ(calc.GetPartList(calc.PartsNum(), job.Plates[0], 1).size(), 2u);
}

TEST(SuiteCalculator, FirstSuiteOfARunAndSparePlates) {
  // 16 copies of a quarter plate fill four plates: the first suite is four plates, every copy is
  // booked, and two spare single plates follow for what the estimate misses.
  TSuiteJob job;
  job.Rect(50, 50, 16);
  job.Plates1(10, 100, 100);
  TNestSuiteCalculater calc(job.Shapes, job.Plates, job.Param());
  const TNestPlateSuiteList suites = calc.CalcSuite(false, false);
  EXPECT_EQ(Counts(suites), (std::vector<std::int32_t>{4, 1, 1}));
  EXPECT_EQ(calc.PartsNum()[0].Suite, 0);
  for (const TNestPlateSuite& s : suites) EXPECT_FALSE(s.IsUdf);
}

TEST(SuiteCalculator, SuitesShrinkWhenCopiesDoNotDivide) {
  // 18 copies at 4 a plate: 4 plates' worth by area, but in multiples of 4 only 16 count, so the
  // first suite is 4; then the rest goes onto smaller suites.
  TSuiteJob job;
  job.Rect(50, 50, 18);
  job.Plates1(10, 100, 100);
  TNestSuiteCalculater calc(job.Shapes, job.Plates, job.Param());
  const TNestPlateSuiteList suites = calc.CalcSuite(false, true);
  ASSERT_EQ(suites.size(), 1u);
  EXPECT_EQ(suites[0].Suite, 4);
}

TEST(SuiteCalculator, CalcOneMaxSuiteDampsByFillRatio) {
  struct TCase {
    std::int32_t plates;
    double fill;
    std::int32_t expected;
  };
  // 40 quarter-plate copies fill ten plates.
  for (const TCase& c : {TCase{10, 0.8, 8}, TCase{10, 0.95, 8}, TCase{9, 0.95, 9}, TCase{10, 0.2, 7},
                         TCase{10, 0.5, 7}, TCase{10, 0.88, 9}}) {
    TSuiteJob job;
    job.Rect(50, 50, 40);
    job.Plates1(c.plates, 100, 100);
    TNestSuiteCalculater calc(job.Shapes, job.Plates, job.Param(), 0);
    EXPECT_DOUBLE_EQ(calc.AvgFillRatio(), 1.0);
    calc.SetAvgFillRatio(c.fill);
    EXPECT_EQ(calc.CalcOneMaxSuite(), c.expected) << c.plates << " " << c.fill;
  }
}

TEST(SuiteCalculator, SecondConstructorStopsAtTheFirstDifferentPlate) {
  TSuiteJob job;
  job.Rect(50, 50, 200);
  job.Plates1(3, 100, 100);
  job.Plate(200, 100);
  job.Plates1(5, 100, 100);
  TNestSuiteCalculater calc(job.Shapes, job.Plates, job.Param(), 0);
  EXPECT_EQ(Counts(calc.PlateRuns()), (std::vector<std::int32_t>{3}));
  EXPECT_DOUBLE_EQ(calc.CurrUsage(), 0.98);
  EXPECT_LE(TNestSuiteCalculater::CalcCurrentSuite(job.Shapes, job.Plates, job.Param(), 0), 3);
  EXPECT_GE(TNestSuiteCalculater::CalcCurrentSuite(job.Shapes, job.Plates, job.Param(), 4), 2);
  // A plate of ratio 2 or a continued plate starts no run.
  TSuiteJob other;
  other.Rect(50, 50, 200);
  other.Plate(100, 100, 2);
  other.Plates1(3, 100, 100);
  EXPECT_TRUE(TNestSuiteCalculater(other.Shapes, other.Plates, other.Param(), 0).PlateRuns().empty());
}

TEST(SuiteCalculator, CalcCurrentSuiteCountsOnlyTheFirstPriorityClass) {
  TSuiteJob job;
  job.Param().NestPriority = 0;
  job.Rect(50, 50, 8)->SetNestPriority(1);  // two plates' worth
  job.Rect(50, 50, 200)->SetNestPriority(2);
  job.Plates1(20, 100, 100);
  EXPECT_EQ(TNestSuiteCalculater::CalcCurrentSuite(job.Shapes, job.Plates, job.Param(), 0), 2);
  job.Param().NestPriority = -1;
  EXPECT_GT(TNestSuiteCalculater::CalcCurrentSuite(job.Shapes, job.Plates, job.Param(), 0), 2);
}

TEST(SuiteCalculator, AddPlateSuite) {
  struct TCase {
    std::int32_t copies, inSuites, expected, added;
  };
  // Fewer than 10 copies or at most 3 plates: nothing; 6 plates for 100 copies: Ceil(1.8) = 2.
  for (const TCase& c : {TCase{9, 6, 0, 0}, TCase{100, 3, 0, 0}, TCase{100, 6, 2, 2}}) {
    TSuiteJob job;
    job.Rect(1, 1, c.copies);
    job.Plates1(10, 100, 100);
    TNestSuiteCalculater calc(job.Shapes, job.Plates, job.Param());
    TNestPlateSuiteList suites;
    suites.emplace_back(job.Plates[0], c.inSuites);
    EXPECT_EQ(calc.AddPlateSuite(suites), c.expected) << c.copies;
    EXPECT_EQ(static_cast<std::int32_t>(suites.size()) - 1, c.added) << c.copies;
  }
  // The plate runs bound the spare plates: the count planned is answered all the same.
  TSuiteJob job;
  job.Rect(1, 1, 100);
  job.Plates1(7, 100, 100);
  TNestSuiteCalculater calc(job.Shapes, job.Plates, job.Param());
  TNestPlateSuiteList suites;
  suites.emplace_back(job.Plates[0], 6);
  EXPECT_EQ(calc.AddPlateSuite(suites), 2);
  EXPECT_EQ(suites.size(), 1u);
}

TEST(SuiteCalculator, DeductSuite) {
  TSuiteJob job;
  job.Rect(10, 10, 40);  // average suite 40
  job.Plates1(20, 100, 100);
  TNestSuiteCalculater calc(job.Shapes, job.Plates, job.Param());
  struct TCase {
    std::int32_t k, suites, expected;
  };
  // Small or late suites stay; a first suite of 10 below half the average of 40 stays; 30 with no
  // suite yet: Min(15, Floor(40 / 2.1)) = 15; with 3 suites before it Floor(30 / 1.3) = 23.
  for (const TCase& c : {TCase{3, 0, 3}, TCase{30, 7, 30}, TCase{10, 0, 10}, TCase{30, 0, 15}, TCase{30, 3, 23}}) {
    TNestPlateSuiteList suites;
    for (std::int32_t i = 0; i < c.suites; ++i) suites.emplace_back(job.Plates[0], 1);
    std::int32_t k = c.k;
    calc.DeductSuite(k, suites);
    EXPECT_EQ(k, c.expected) << c.k << " " << c.suites;
  }
}

TEST(SuiteCalculator, DeductPartsNumBooksOneSuite) {
  TSuiteJob job;
  job.Rect(50, 50, 16);
  job.Rect(10, 10, 40);
  job.Plates1(10, 100, 100);
  TNestSuiteCalculater calc(job.Shapes, job.Plates, job.Param());
  calc.DeductPartsNum(job.Plates[0], 2);
  // Two plates of 10000 at 0.99 × 0.99 − √2 × 0.006 hold about 19430. The large parts come first:
  // their share is 10000 / 11000 of a plate, Ceil(3.64 × 2) = 8 copies, and the 20000 they take
  // leave nothing for the small ones. 8 copies in 2 plates: k = 4 + Round(√2) = 5, usage − 0.005.
  EXPECT_EQ(16 - calc.PartsNum()[0].Suite, 8);
  EXPECT_EQ(40 - calc.PartsNum()[1].Suite, 0);
  EXPECT_DOUBLE_EQ(calc.CurrUsage(), 0.985);
}

TEST(SuiteCalculator, DegenerateAreasBookAndEstimateNothing) {
  // A part without area: its share total is 0, so nothing is booked and no division happens.
  TSuiteJob job;
  job.Param().CoedgeAll = true;
  job.Param().CheckSafeGap = false;
  auto flat = std::make_unique<TTestShape>(&job.F.Doc, RectList(0, 0, 10, 0));
  flat->SetFill(1.0);
  flat->FTestAmount = 20;
  job.Shapes.Add(flat.get());
  job.Plates1(4, 100, 100);
  TNestSuiteCalculater calc(job.Shapes, job.Plates, job.Param());
  calc.DeductPartsNum(job.Plates[0], 2);
  EXPECT_EQ(calc.PartsNum()[0].Suite, 20);
  EXPECT_EQ(calc.EvaluatePlateNum(calc.PartsNum(), job.Plates[0], 1), 0);
}
