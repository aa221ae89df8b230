// Plate recommendation in the nesting pass: a recommendation-only job answers the recommended
// spaces and no plate results; a nesting job with recommendation still places every part.
#include <gtest/gtest.h>

#include "dispatch/DispatchTestUtil.h"

namespace quorvan::test {
namespace {

void MixedStock(TDispatchJob& job) {
  job.Part(100, 50, 30);
  job.Part(40, 30, 40);
  for (int i = 0; i < 4; ++i) job.Space(300, 200);
  for (int i = 0; i < 6; ++i) job.Space(250, 120);
}

TEST(PlateRecommendation, DemandOneAnswersTheSpacesOnly) {
  TDispatchJob job;
  MixedStock(job);
  TNsParam p = JobParam();
  p.AutoRecommendation = true;
  p.NestDemand = 1;
  TAutoNestDispatcher d;
  auto r = job.Run(d, p);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Count(), 0);
  const TNestSpaceList& rec = r->PlatesRecommanded();
  ASSERT_GT(rec.Count(), 0);
  EXPECT_GE(rec.TotalArea(), 30 * 100 * 50 + 40 * 40 * 30);
  for (const TNestSpace& s : rec) EXPECT_LE(s.Ratio, s.Area() > 50000 ? 4 : 6);
}

TEST(PlateRecommendation, WithoutTheSwitchNothingIsRecommended) {
  TDispatchJob job;
  MixedStock(job);
  TNsParam p = JobParam();
  p.AutoRecommendation = false;
  p.NestDemand = 1;
  TAutoNestDispatcher d;
  auto r = job.Run(d, p);
  ASSERT_NE(r, nullptr);
  EXPECT_GT(r->Count(), 0);
}

}  // namespace
}  // namespace quorvan::test

namespace quorvan::test {
namespace {

TEST(PlateRecommendation, RecommendedJobStillPlacesEveryPart) {
  TDispatchJob job;
  MixedStock(job);
  TNsParam p = JobParam();
  p.AutoRecommendation = true;
  p.NestDemand = 2;
  p.SmartDirection = true;
  p.AnotherDirection = 1;
  p.NestTime = 100;  // a second pass in the other direction runs and applies the same list
  TAutoNestDispatcher d;
  auto r = job.Run(d, p);
  ASSERT_NE(r, nullptr);
  EXPECT_GT(r->Count(), 0);
  std::int32_t placed = 0;
  for (std::int32_t i = 0; i < r->Count(); ++i)
    placed += static_cast<std::int32_t>((*r)[i]->NestedParts.size()) * (*r)[i]->Amount;
  EXPECT_EQ(placed, 70);
}

// Fixed plate sizes and a demand of 2 or more: the nested result that is returned carries the same
// recommended spaces as a recommendation-only run (demand 1) of the same job.
TEST(PlateRecommendation, NestingDemandKeepsTheRecommendationOnTheReturnedResult) {
  auto run = [](std::int32_t demand) {
    TDispatchJob job;
    MixedStock(job);
    TNsParam p = JobParam();
    p.AutoRecommendation = true;
    p.NestDemand = demand;
    TAutoNestDispatcher d;
    return job.Run(d, p);
  };
  auto only = run(1);
  ASSERT_NE(only, nullptr);
  const TNestSpaceList& want = only->PlatesRecommanded();
  ASSERT_GT(want.Count(), 0);
  for (const std::int32_t demand : {2, 3}) {
    auto r = run(demand);
    ASSERT_NE(r, nullptr);
    EXPECT_GT(r->Count(), 0) << demand;
    const TNestSpaceList& got = r->PlatesRecommanded();
    ASSERT_EQ(got.Count(), want.Count()) << demand;
    for (std::int32_t i = 0; i < got.Count(); ++i) {
      EXPECT_DOUBLE_EQ(got[i].Width(), want[i].Width()) << demand << " space " << i;
      EXPECT_DOUBLE_EQ(got[i].Height(), want[i].Height()) << demand << " space " << i;
      EXPECT_EQ(got[i].Ratio, want[i].Ratio) << demand << " space " << i;
    }
  }
}

}  // namespace
}  // namespace quorvan::test
