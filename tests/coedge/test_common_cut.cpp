// Common-cut grouping of placed parts: the walk from the first part, its limits (reach, amount,
// group parts, move), the single groups of commoned group parts and the clean-up of the
// neighbour plates on every path.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "coedge/AutoCoedge.h"
#include "coedge/CoedgeTestUtil.h"
#include "jobmodel/parts/ShapeListRoutines.h"
#include "platform/rtl/NestError.h"

namespace quorvan::test {
namespace {

TEST(CommonCutWalk, NothingToDo) {
  TCoedgeJob j;
  TNestPart* r = j.Rect(20, 10);
  TNestedPart* a = j.Put(r, 0, 0);
  TNestedPartGroupList groups;
  AdjustToCommon(j.parts, j.job.Param, groups, -1.0);  // one part
  EXPECT_TRUE(groups.empty());
  TNestedPart* b = j.Put(r, 22, 0);
  TNsParam off = j.job.Param;
  off.CanCoedge = false;
  AdjustToCommon(j.parts, off, groups, -1.0);
  EXPECT_TRUE(groups.empty());
  EXPECT_EQ(a->Trans(), TPoint2D(0, 0));
  EXPECT_EQ(b->Trans(), TPoint2D(22, 0));
}

TEST(CommonCutWalk, NeighboursShareACutAndFarPartsStay) {
  TCoedgeJob j;
  TNestPart* r = j.Rect(20, 10);
  TNestedPart* a = j.Put(r, 0, 0);
  TNestedPart* b = j.Put(r, 22, 0);
  TNestedPart* far = j.Put(r, 200, 0);
  TNestedPart* farMate = j.Put(r, 222, 0);  // near the far part, out of reach of the first
  TNestedPartGroupList groups;
  AdjustToCommon(j.parts, j.job.Param, groups, -1.0);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->size(), 2u);
  EXPECT_GE(GroupOf(groups, a), 0);
  EXPECT_GE(GroupOf(groups, b), 0);
  // The first part moved onto its neighbour's edge: by the gap, within 0.98 × tol.
  EXPECT_NEAR(a->Trans().x, 2.0, 1e-6);
  EXPECT_NEAR(a->Trans().y, 0.0, 1e-6);
  EXPECT_EQ(far->Trans(), TPoint2D(200, 0));
  EXPECT_EQ(farMate->Trans(), TPoint2D(222, 0));
  // The neighbour plates are gone: links as before, and the ids place again.
  for (TNestedPart* p : j.parts) EXPECT_EQ(p->Plate(), nullptr);
  TNestPlate* plate = j.job.Plate(400, 100);
  for (TNestedPart* p : j.parts) EXPECT_NO_THROW(plate->AddNestedPart(p, false));
  plate->RemoveAll(false, false);
}

TEST(CommonCutWalk, MovesStayWithinTheLimit) {
  // The gap of 2 is beyond 0.98 × 1.5: nothing moves; with the default tol the part moves by 2.
  for (double tol : {1.5, -1.0}) {
    SCOPED_TRACE(tol);
    TCoedgeJob j;
    TNestPart* r = j.Rect(20, 10);
    TNestedPart* a = j.Put(r, 0, 0);
    j.Put(r, 22, 0);
    TNestedPartGroupList groups;
    AdjustToCommon(j.parts, j.job.Param, groups, tol);
    EXPECT_LE(MoveOf(a, {0, 0}), 0.98 * (tol < 0 ? 12.0 : tol) + 1e-9);
    EXPECT_EQ(groups.size(), tol < 0 ? 1u : 0u);
  }
}

TEST(CommonCutWalk, AmountLimitCountsMembers) {
  // Four in a row: every part shares a cut, no group beyond the limit.
  for (std::int32_t limit : {3, 4}) {
    SCOPED_TRACE(limit);
    TCoedgeJob j;
    j.job.Param.MaxCommonCount = limit;
    TNestPart* r = j.Rect(20, 10);
    j.Row(r, 4, 22);
    TNestedPartGroupList groups;
    AdjustToCommon(j.parts, j.job.Param, groups, -1.0);
    ASSERT_FALSE(groups.empty());
    for (const auto& g : groups) EXPECT_LE(static_cast<std::int32_t>(g->size()), limit);
    for (TNestedPart* p : j.parts) EXPECT_GE(GroupOf(groups, p), 0);
  }
  // A group part of two members counts as two: the pair and one part make 3, the next is refused.
  TCoedgeJob j;
  j.job.Param.MaxCommonCount = 3;
  TNestPart* r = j.Rect(20, 10);
  TNestPartGroup pair(r, r, 0.0, 0.0, {0, 0}, {20, 0}, false);
  TNestedPart* g = j.Put(&pair, 0, 0);
  TNestedPart* s1 = j.Put(r, 42, 0);
  TNestedPart* s2 = j.Put(r, 64, 0);
  TNestedPartGroupList groups;
  AdjustToCommon(j.parts, j.job.Param, groups, -1.0);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(GetCoedgePartAmount(*groups[0]), 3);
  EXPECT_GE(GroupOf(groups, g), 0);
  EXPECT_GE(GroupOf(groups, s1), 0);
  EXPECT_EQ(s2->Trans(), TPoint2D(64, 0));
}

TEST(CommonCutWalk, GroupPartsWithPairLimit) {
  TCoedgeJob j;
  TNestPart* r = j.Rect(20, 10);
  TNestPartGroup pair(r, r, 0.0, 0.0, {0, 0}, {20, 0}, true);
  TNestedPart* g = j.Put(&pair, 0, 0);
  TNestedPart* single = j.Put(r, 42, 0);
  TNestedPartGroupList groups;
  AdjustToCommon(j.parts, j.job.Param, groups, -1.0);
  EXPECT_EQ(g->Trans(), TPoint2D(0, 0));
  EXPECT_EQ(single->Trans(), TPoint2D(42, 0));
  // The commoned group part stands in a group of its own; the single part in none.
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(*groups[0], (TGroup<TNestedPart*>{g}));
  EXPECT_EQ(GroupOf(groups, single), -1);
  for (TNestedPart* p : j.parts) EXPECT_EQ(p->Plate(), nullptr);
}

TEST(CommonCutWalk, UnknownOwnerRaisesAndCleansUp) {
  TCoedgeJob j;
  TNestPart* r = j.Rect(20, 10);
  std::vector<TNestedPart*> row = j.Row(r, 3, 22);
  TNestedPart stranger(nullptr, r, {500, 500}, 0.0);
  const std::int64_t strangerId = stranger.GetID();
  TCoedgeCalculatorFactoryGuard guard(TStrangerCalculator::Factory(strangerId));
  TNestedPartGroupList groups;
  try {
    AdjustToCommon(j.parts, j.job.Param, groups, -1.0);
    FAIL() << "no error";
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), "Can not find original part!!!");
  }
  EXPECT_TRUE(groups.empty());
  for (TNestedPart* p : j.parts) EXPECT_EQ(p->Plate(), nullptr);
  TNestPlate* plate = j.job.Plate(400, 100);
  for (TNestedPart* p : j.parts) EXPECT_NO_THROW(plate->AddNestedPart(p, false));
  plate->RemoveAll(false, false);
}

TEST(CommonCutWalk, CommonedGroupPartsGetSingleGroups) {
  TCoedgeJob j;
  TNestPart* r = j.Rect(20, 10);
  TNestPartGroup commoned(r, r, 0.0, 0.0, {0, 0}, {20, 0}, true);
  TNestPartGroup plain(r, r, 0.0, 0.0, {0, 0}, {22, 0}, false);
  TNestedPart* a = j.Put(&commoned, 0, 0);
  TNestedPart* b = j.Put(&commoned, 0, 100);
  j.Put(&plain, 0, 200);
  TNestedPartGroupList groups;
  groups.push_back(std::make_unique<TGroup<TNestedPart*>>(TGroup<TNestedPart*>{b}));
  AddCommonedGroupParts(j.parts, groups);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(*groups[1], (TGroup<TNestedPart*>{a}));
}

}  // namespace
}  // namespace quorvan::test
