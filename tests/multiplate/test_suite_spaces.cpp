// Plate spaces from suites: the minimum suite spaces and their add-on division, halving from the
// back and the even sequence with its add-on list.
#include <gtest/gtest.h>

#include <vector>

#include "multiplate/SuiteSpaces.h"
#include "multiplate/SuiteTestUtil.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

std::vector<std::int32_t> Counts(const TNestSpaceList& spaces) {
  std::vector<std::int32_t> r;
  for (const TNestSpace& s : spaces) r.push_back(s.Ratio);
  return r;
}

TNestPlateSuiteList Suites(TNestPlate* plate, const std::vector<std::int32_t>& counts) {
  TNestPlateSuiteList list;
  for (std::int32_t c : counts) list.emplace_back(plate, c);
  return list;
}

}  // namespace

TEST(SuiteSpaces, MinimumSuiteSpacesAndTheirSplit) {
  TSuiteJob job;
  TNestPlate* plate = job.Plate(100, 50);
  struct TCase {
    std::vector<std::int32_t> suites;
    bool minimize;
    std::vector<std::int32_t> expected;
    std::int32_t multi;
  };
  for (const TCase& c : {TCase{{10, 1}, false, {10, 1}, 1}, TCase{{13, 1}, false, {4, 9, 1}, 1},
                         TCase{{13, 1}, true, {13, 1}, 1}, TCase{{1, 1, 1}, false, {1, 1, 1}, 0},
                         TCase{{5, 17, 2}, false, {5, 5, 12, 2}, 3}, TCase{{0, 3}, false, {3}, 1}}) {
    TNestSpaceList spaces;
    std::int32_t total = 0;
    EXPECT_EQ(MinimumSuiteSpaces(Suites(plate, c.suites), c.minimize, spaces, total), c.multi);
    EXPECT_EQ(Counts(spaces), c.expected) << c.suites[0] << " " << c.minimize;
    EXPECT_EQ(spaces[0].Rect, TRect2D(0, 0, 100, 50));
  }
  // A user-defined suite keeps its count and flag and is never split.
  TNestPlateSuiteList udf = Suites(plate, {20, 2});
  udf[0].IsUdf = true;
  TNestSpaceList spaces;
  std::int32_t total = 0;
  MinimumSuiteSpaces(udf, false, spaces, total);
  EXPECT_EQ(Counts(spaces), (std::vector<std::int32_t>{20, 2}));
  EXPECT_TRUE(spaces[0].IsUdf);
  EXPECT_EQ(total, 22);
}

TEST(SuiteSpaces, MinimumSuiteAddOnDividesLargeSpacesAndDropsUserDefined) {
  const TRect2D r(0, 0, 100, 50);
  TNestSpaceList spaces;
  spaces.Add(TNestSpace(r, 12, false));
  spaces.Add(TNestSpace(r, 1, true));
  spaces.Add(TNestSpace(r, 6, false));
  spaces.Add(TNestSpace(r, 2, false));
  // T = 21. 12: candidate (i = 0), 12 ≥ Max(12, 3): k = 8, then 4. The user-defined space goes.
  // 6: candidate (i < 3, not last), k = 3; the last space (4 plates) is 1.2 × larger? no, same
  // area: 3 > Ceil(6) fails, so one space of 3, then 3. 2: last, candidate, k = 1, then 1.
  EXPECT_EQ(Counts(MinimumSuiteAddOnSpaces(spaces, 21, false)), (std::vector<std::int32_t>{8, 4, 3, 3, 1, 1}));
  // With MinimizeSuite a candidate is divided only above T div 5 = 4.
  EXPECT_EQ(Counts(MinimumSuiteAddOnSpaces(spaces, 21, true)), (std::vector<std::int32_t>{8, 4, 3, 3, 2}));
  // A large candidate after a small space of the same size is cut in three: k = 14 becomes the
  // small space's count and the rest, then the 6 left.
  TNestSpaceList two;
  two.Add(TNestSpace(r, 2, false));
  two.Add(TNestSpace(r, 20, false));
  EXPECT_EQ(Counts(MinimumSuiteAddOnSpaces(two, 22, false)), (std::vector<std::int32_t>{1, 1, 1, 13, 6}));
  for (const TNestSpace& s : MinimumSuiteAddOnSpaces(spaces, 21, false)) EXPECT_FALSE(s.IsUdf);
}

TEST(SuiteSpaces, HalveFromBack) {
  const TRect2D r(0, 0, 100, 50);
  TNestSpaceList spaces;
  for (std::int32_t c : {9, 5, 1, 4}) spaces.Add(TNestSpace(r, c, false));
  HalveFromBack(spaces, 1, 3);  // visits j = 3, 2 and 1
  EXPECT_EQ(Counts(spaces), (std::vector<std::int32_t>{9, 3, 2, 1, 2, 2}));
  HalveFromBack(spaces, 5, 3);  // counter already above the limit
  EXPECT_EQ(Counts(spaces), (std::vector<std::int32_t>{9, 3, 2, 1, 2, 2}));
}

TEST(SuiteSpaces, EvenSequenceOfThirtyPlatesOverSixSpaces) {
  // T = 31 over five suites: thr 10, one suite above it, extra 2, N = 7; the last suite's single
  // sheet leaves T = 30 and N = 6: first 9, step 1.6, counts 9 7 5 4 2 1 and a rest of 2.
  TSuiteJob job;
  TNestPlate* plate = job.Plate(100, 50);
  const TEvenSuitePlan plan = EvenSuitePlan(Suites(plate, {12, 6, 6, 6, 1}), 6, true);
  ASSERT_TRUE(plan.Nest);
  EXPECT_DOUBLE_EQ(plan.First, 9.0);
  EXPECT_DOUBLE_EQ(plan.Step, 1.6);
  EXPECT_EQ(Counts(plan.Spaces), (std::vector<std::int32_t>{10, 8, 5, 4, 2, 1, 1}));
  EXPECT_FALSE(plan.HasAddOn);
}

TEST(SuiteSpaces, EvenSequenceStops) {
  TSuiteJob job;
  TNestPlate* plate = job.Plate(100, 50);
  // Fewer than 6 sheets; no suite above the threshold; few rectangles and few sheets; no suite
  // left once the user-defined ones are out (no division by the count of none); a lone suite
  // (nothing before the last one scores).
  EXPECT_FALSE(EvenSuitePlan(Suites(plate, {3, 2}), 6, false).Nest);
  EXPECT_FALSE(EvenSuitePlan(Suites(plate, {3, 3, 3, 3}), 6, false).Nest);
  EXPECT_FALSE(EvenSuitePlan(Suites(plate, {5, 1, 1}), 4, false).Nest);
  TNestPlateSuiteList udf = Suites(plate, {8, 4});
  udf[0].IsUdf = udf[1].IsUdf = true;
  EXPECT_FALSE(EvenSuitePlan(udf, 6, false).Nest);
  EXPECT_FALSE(EvenSuitePlan(Suites(plate, {40}), 6, false).Nest);
}

TEST(SuiteSpaces, EvenSequenceAddOnAndUserDefinedPlatesFirst) {
  TSuiteJob job;
  TNestPlate* plate = job.Plate(100, 50);
  TNestPlate* udfPlate = job.Plate(80, 40, 3);
  TNestPlateSuiteList suites = Suites(plate, {30, 14, 10, 6, 3});
  suites.insert(suites.begin() + 1, TNestPlateSuite(udfPlate, 3));
  suites[1].IsUdf = true;
  const TEvenSuitePlan plan = EvenSuitePlan(suites, 8, false);
  ASSERT_TRUE(plan.Nest);
  ASSERT_TRUE(plan.HasAddOn);
  for (const TNestSpaceList* list : {&plan.Spaces, &plan.AddOn}) {
    ASSERT_GE(list->Count(), 3);
    EXPECT_TRUE((*list)[0].IsUdf);
    EXPECT_EQ((*list)[0].Ratio, 1);
    EXPECT_EQ((*list)[0].Rect, TRect2D(0, 0, 80, 40));
    for (std::int32_t i = 1; i < list->Count(); ++i) EXPECT_FALSE((*list)[i].IsUdf);
    // One sheet of the last suite ends the list.
    EXPECT_EQ((*list)[list->Count() - 1].Ratio, 1);
    EXPECT_EQ(list->TotalRatio(), 1 + 63);
  }
  // The add-on sequence is divided more finely than the thread's own.
  EXPECT_GT(plan.AddOn.Count(), plan.Spaces.Count());
}
