// The common-edge groups of preset placements that a continued job hands to its add strategy.
#include <gtest/gtest.h>

#include <memory>

#include "coedge/CoedgeTestUtil.h"
#include "dispatch/AutoNester.h"
#include "jobmodel/groups/UdfGroup.h"

namespace quorvan::test {
namespace {

TEST(PresetCoedgeGroups, PairSharingAnEdgeIsKept) {
  TCoedgeJob j;
  TNestPart* r = j.Rect(20, 10);
  TNestedPartParamList presets;
  const TNestedPartParam a(0, 1, TPoint2D(0, 0), 0.0);
  const TNestedPartParam b(0, 1, TPoint2D(20, 0), 0.0);  // shares the edge x = 20 with a
  const TNestedPartParam c(0, 1, TPoint2D(60, 0), 0.0);
  presets.push_back(a);
  presets.push_back(b);
  presets.push_back(c);
  presets.AddCommonGroup({a, b});
  presets.AddCommonGroup({c});
  TNestedPart* pa = j.Put(r, 0, 0);
  TNestedPart* pb = j.Put(r, 20, 0);
  j.Put(r, 60, 0);

  std::unique_ptr<TPlateCoedgeInfoDict> dict = PresetCoedgeGroups(j.job.Param, &presets, &j.parts);
  ASSERT_NE(dict, nullptr);
  ASSERT_EQ(dict->Count(), 1u);
  TPlateCoedgeInfo* plate = dict->GetCoedgeInfo(1);
  ASSERT_NE(plate, nullptr);
  ASSERT_EQ(plate->GroupCount(), 1);
  EXPECT_EQ(plate->GetGroup(0), (TGroup<TNestedPart*>{pa, pb}));

  // Nothing without common cutting, presets or groups.
  TNsParam off = j.job.Param;
  off.CanCoedge = false;
  EXPECT_EQ(PresetCoedgeGroups(off, &presets, &j.parts), nullptr);
  EXPECT_EQ(PresetCoedgeGroups(j.job.Param, nullptr, &j.parts), nullptr);
  TNestedPartParamList loose;
  loose.push_back(a);
  EXPECT_EQ(PresetCoedgeGroups(j.job.Param, &loose, &j.parts), nullptr);
  // Records without placed parts drop out of their groups.
  std::unique_ptr<TPlateCoedgeInfoDict> none = PresetCoedgeGroups(j.job.Param, &presets, nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Count(), 0u);
}

}  // namespace
}  // namespace quorvan::test
