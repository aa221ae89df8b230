// Result keeping across iterations: repeated plate layouts, copy counts, restoring result
// paths, common-edge records and the budget of large jobs.
#include <gtest/gtest.h>

#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/RegisterTestUtil.h"

namespace quorvan::test {
namespace {

// Four identical 100 x 100 plates; plate 0 holds two parts of A and one of B, registered as one
// decision. A has 6 left (4 after the first plate), B 3 (2 after it): two more copies fit.
struct TCopyJob {
  TCopyJob() {
    a = &job.Part(10, 10, 6);
    b = &job.Part(20, 10, 3);
    for (int i = 0; i < 4; ++i) job.Plate(100, 100);
    st = &job.BuildReg();
    job.OnPlate(0);
    st->FDecideShape = a;
    TNestedParts list(false);
    TRegJob::Scheme(*a, st->FCurrPlate, {{0, 0}, {20, 0}}, list);
    TRegJob::Scheme(*b, st->FCurrPlate, {{40, 0}}, list);
    st->RegisterResults(st->FCurrPlate, list);
    leaf = job.NestTreeOf().FCurrNode;
  }
  ~TCopyJob() {
    for (TNestPlate* p : job.Plates) p->RemoveAll(false, false);
  }
  TRegJob job;
  TNestPart* a;
  TNestPart* b;
  TRegStrategy* st;
  TResultTree* leaf;
};

TEST(TryCopyResult, FirstPlateIsNeverCopied) {
  TCopyJob j;
  std::int32_t idx = 0;
  j.job.NestTreeOf().FCheckAvoid = false;
  j.st->FCurrPlate->RemoveAll(false, false);
  EXPECT_FALSE(j.job.Add->TryCopyResult(*j.st, idx));
  EXPECT_EQ(idx, 0);
}

TEST(TryCopyResult, CopiesAsOftenAsTheAmountsAllow) {
  TCopyJob j;
  std::int32_t idx = 1;
  j.st->FCompleteCount = 3;
  ASSERT_TRUE(j.job.Add->TryCopyResult(*j.st, idx));
  EXPECT_EQ(idx, 3);
  EXPECT_EQ(j.job.Doc().GetPlateCount(j.job.Plates[0]), 2);
  EXPECT_EQ(j.a->GetAmount(), 0);
  EXPECT_EQ(j.b->GetAmount(), 0);
  EXPECT_EQ(j.st->FCompleteCount, 3 + 6);
  EXPECT_EQ(j.job.Add->GetNodeCopyCount(j.leaf), 2);
}

TEST(TryCopyResult, AReplayedNodeCopiesItsRecordedCount) {
  TCopyJob j;
  j.job.Add->AttachCopyInfo(j.leaf, 1);
  j.job.Add->AttachCopyInfo(j.leaf, 5);  // the first entry wins
  j.st->FAutoNestCount = 1;              // the node comes from an earlier iteration
  std::int32_t idx = 1;
  ASSERT_TRUE(j.job.Add->TryCopyResult(*j.st, idx));
  EXPECT_EQ(idx, 2);
  EXPECT_EQ(j.job.Doc().GetPlateCount(j.job.Plates[0]), 1);
  EXPECT_EQ(j.a->GetAmount(), 2);
}

TEST(TryCopyResult, ReplayPastTheLastPlateIsATraceBackError) {
  TCopyJob j;
  j.job.Add->AttachCopyInfo(j.leaf, 4);
  j.job.NestTreeOf().FCheckAvoid = true;
  std::int32_t idx = 0;
  EXPECT_THROW(j.job.Add->TryCopyResult(*j.st, idx), EAssertionFailed);
  j.job.Add->FNodeCopyInfo.Clear();
  j.job.Add->AttachCopyInfo(j.leaf, 2);
  EXPECT_TRUE(j.job.Add->TryCopyResult(*j.st, idx));
  EXPECT_EQ(idx, 3);
}

TEST(ResultKeeping, ClearThenPlaceRestoresCopiesAndAmounts) {
  TCopyJob j;
  std::int32_t idx = 1;
  ASSERT_TRUE(j.job.Add->TryCopyResult(*j.st, idx));
  j.job.Add->ClearResults(j.job.Plates);
  EXPECT_EQ(j.job.Doc().GetPlateCount(j.job.Plates[0]), 0);
  EXPECT_TRUE(j.job.Plates[0]->IsEmpty());
  EXPECT_EQ(j.a->GetAmount(), 6);
  EXPECT_EQ(j.b->GetAmount(), 3);
  EXPECT_EQ(j.job.Add->PlaceNestedResults(j.leaf, j.job.Plates, false), 9);
  EXPECT_EQ(j.job.Doc().GetPlateCount(j.job.Plates[0]), 2);
  EXPECT_EQ(j.job.Plates[0]->NestedParts().Count(), 3);
  EXPECT_EQ(j.a->GetAmount(), 0);
  EXPECT_EQ(j.b->GetAmount(), 0);
  // The next iteration's common-edge record was appended.
  EXPECT_EQ(j.job.Add->FCoedgeIterInfo.size(), 2u);
}

TEST(ResultKeeping, ContinuousCopyCountWalksTheRun) {
  TCopyJob j;
  TRegStrategy& st = *j.st;
  st.PlaceOne(j.b);
  st.PlaceOne(j.a);
  j.job.Add->AttachCopyInfo(j.job.NestTreeOf().FCurrNode, 2);
  st.PlaceOne(j.a);
  // From the current node: a (1) + a (1 + 2) = 4, stopping at b.
  EXPECT_EQ(j.job.Add->ContinuousCopyCount(j.a, true), 4);
  EXPECT_EQ(j.job.Add->ContinuousCopyCount(j.b, true), 0);
  EXPECT_EQ(j.job.Add->ContinuousCopyCount(j.b, false), 1);
}

TEST(ResultKeeping, CommonEdgeRecords) {
  TCopyJob j;
  TAddStrategy& add = *j.job.Add;
  add.FCanCoedge = true;
  // A record for a later iteration is made on demand; the list is never indexed past its end.
  TPlateCoedgeInfo* info = add.CurrCoedgeInfo(3, 2);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(add.FCoedgeIterInfo.size(), 4u);
  const TNestedParts& parts = j.leaf->NestedParts();
  info->AddNewGroup({parts[0], parts[1]});
  EXPECT_EQ(add.GetCoedgeGroups(3, 2)->size(), 1u);
  EXPECT_TRUE(add.GetCoedgeGroups(9, 2)->empty());
  // A record that refers to the iteration being built.
  EXPECT_THROW(add.GetCoedgeIterInfo(2, 4, parts), EAssertionFailed);
  EXPECT_EQ(add.FCoedgeIterInfo.size(), 4u);
  // From iteration 3: plates below 2 copied, plate 2 rebuilt from the parts it keeps.
  add.GetCoedgeIterInfo(2, 3, parts);
  TPlateCoedgeInfo* next = add.FCoedgeIterInfo.back()->GetCoedgeInfo(2);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GroupCount(), 1);
}

TEST(AdjustIterNest, OnlyLowersTheBudget) {
  struct TCase {
    std::int32_t n;
    double EmptyShare;
    std::int32_t Expected;
  };
  for (const TCase c : {TCase{500, 1.0, 8}, TCase{4000, 0.1, 6}, TCase{1200, 0.5, 7}, TCase{1000, 0.25, 6}}) {
    TCopyJob j;
    TAddStrategy& add = *j.job.Add;
    add.FResultManager->FTimeLimit = 8;
    add.FAreaEnlighten->RegisterPlate(j.job.Plates[1]);
    add.FAreaEnlighten->FCurrEmptyArea = c.EmptyShare * j.job.Plates[1]->AvailArea();
    EXPECT_NEAR(add.AdjustIterNest(c.n), c.EmptyShare, 1e-12);
    EXPECT_EQ(add.FResultManager->FTimeLimit, c.Expected) << c.n << " " << c.EmptyShare;
  }
}

}  // namespace
}  // namespace quorvan::test
