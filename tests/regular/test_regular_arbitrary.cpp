// The free-angle nester's frame: creation, the angle tests, the entries with their order and
// closing step, unit vectors, the record keeper and the group information.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "blocknest/BlockNester.h"
#include "regular/ArbitraryTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

void ExpectNear(const TPoint2D& actual, const TPoint2D& expected, double tol = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
}

}  // namespace

TEST(RegularArbitrary, CreationAndAngleTests) {
  TNsParam param;
  param.StrategyLevel = 3;
  std::unique_ptr<TRegular90> nester = TRegularArbitrary::Class().Create(param);
  ASSERT_NE(dynamic_cast<TRegularArbitrary*>(nester.get()), nullptr);
  EXPECT_FALSE(TRegularArbitrary::Class() == TRegular90::Class());
  EXPECT_TRUE(nester->CheckRad(0.3));
  EXPECT_TRUE(nester->CheckRad(-7.1));

  TProbeArbitrary probe;
  EXPECT_EQ(probe.FMaxGroupNum, 50);
  EXPECT_FALSE(probe.FSlow);
  EXPECT_FALSE(probe.FArcNest);
  EXPECT_FALSE(probe.FCalcedEquGroup);
  EXPECT_TRUE(probe.FForbidIdxs.empty());
}

TEST(RegularArbitrary, NormalizeTransWithoutTurning) {
  const struct {
    TPoint2D A1, A2, Row, Column;
  } cases[] = {
      {{10, 0}, {3, 8}, {10, 0}, {3, 8}},     // angle in [0, π/2]
      {{0, 8}, {10, 1}, {10, 1}, {0, 8}},     // angle above 3π/2
      {{10, 0}, {-3, 8}, {10, 0}, {-3, 8}},   // (π/2, π): the order stays
      {{10, 0}, {-3, -8}, {3, 8}, {10, 0}},   // [π, 3π/2]: swapped, the column step turned up
      {{-10, 1}, {-5, -8}, {10, -1}, {5, 8}},  // negative x of the row, negative y of the column
  };
  for (const auto& c : cases) {
    TArrayInfo info = TArrayInfo::Create(c.A1, c.A2);
    std::array<TPoint2D, 3> trans{TPoint2D(7, 7), TPoint2D(), TPoint2D()};
    TRegularArbitrary::NormalizeTrans(nullptr, info, trans, false);
    ExpectNear(trans[0], TPoint2D(7, 7));
    ExpectNear(trans[1], c.Row);
    ExpectNear(trans[2], c.Column);
  }
}

TEST(RegularArbitrary, NormalizeTransTurnsGroupAndInfo) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 4);
  auto group = std::make_unique<TNestPartGroup>(shape.get(), shape.get(), 0.0, 0.0, TPoint2D(0, 0), TPoint2D(10, 0),
                                                false);
  // Row step along the diagonal (10, 10): the group turns by −π/4.
  TArrayInfo info = TArrayInfo::Create(TPoint2D(10, 10), TPoint2D(-4, 4));
  std::array<TPoint2D, 3> trans;
  TRegularArbitrary::NormalizeTrans(group.get(), info, trans, true);
  ExpectNear(trans[1], TPoint2D(std::sqrt(200.0), 0.0), 1e-9);
  ExpectNear(trans[2], TPoint2D(0.0, std::sqrt(32.0)), 1e-9);
  ExpectNear(info.ArrayTrans1, trans[1], 1e-9);
  const TRect2D box = group->BoundBox();
  ExpectNear(trans[0], TPoint2D(-box.xmin, -box.ymin), 1e-9);
  EXPECT_NEAR(group->NestedParts()[0]->Radian(), TMathUtils::NormRad(-Pi / 4.0), 1e-9);
}

TEST(RegularArbitrary, ModifyTransWindows) {
  const struct {
    TPoint2D Period, Trans;
    bool Left;
    TPoint2D Expected;
  } cases[] = {
      {{10, 2}, {25, 7}, false, {5, 3}},
      {{10, 2}, {25, 7}, true, {-5, 1}},
      {{10, 2}, {-0.0005, 0}, false, {-0.0005, 0}},  // inside the tolerance: unchanged
      {{10, 2}, {-0.002, 0}, false, {9.998, 2}},
      {{10, 2}, {-10, 0}, true, {-10, 0}},
      {{10, 2}, {0, 0}, true, {-10, -2}},
      {{10, 1}, {1e7 + 3, 0}, false, {3, -1e6}},  // far away: whole periods at once
      {{0, 2}, {25, 7}, false, {25, 7}},          // no period: the translation stays
      {{-1, 2}, {25, 7}, true, {25, 7}},
  };
  for (const auto& c : cases) {
    TPoint2D t = c.Trans;
    TRegularArbitrary::ModifyTrans(c.Period, t, c.Left);
    ExpectNear(t, c.Expected, 1e-6);
  }
}

TEST(RegularArbitrary, UpdateGrpKeepsTheBestByEachCriterion) {
  TProbeArbitrary nester;
  TGrpDict dict;
  const TArrayInfo info = TArrayInfo::Create(TPoint2D(10, 0), TPoint2D(0, 20));
  EXPECT_EQ(nester.UpdateGrp(0, 5, 0.1, TPoint2D(1, 1), info, dict), 0);
  EXPECT_TRUE(dict.empty());
  EXPECT_EQ(nester.UpdateGrp(4, 10, 0.1, TPoint2D(1, 1), info, dict), 7);
  const TGrp& g = dict.at(4);
  EXPECT_DOUBLE_EQ(g.TranExt, 0.8 * 20 + 0.2 * 10);
  EXPECT_DOUBLE_EQ(g.Ext_Heig, 0.5 * 20 + 0.5 * 10);
  EXPECT_DOUBLE_EQ(g.TransInfo.ArrayTrans1.x, 1e8);
  EXPECT_DOUBLE_EQ(g.TransInfo.ArrayTrans2.y, 1e8);
  EXPECT_EQ(nester.UpdateGrp(4, 10, 0.2, TPoint2D(2, 2), info, dict), 0);  // equal: nothing replaced
  // A lower height with a longer vector: the height and the mean improve, the 0.8-weighted does not.
  const TArrayInfo longer = TArrayInfo::Create(TPoint2D(10, 0), TPoint2D(0, 22));
  EXPECT_EQ(nester.UpdateGrp(4, 6, 0.3, TPoint2D(3, 3), longer, dict), 2 + 4);
  EXPECT_DOUBLE_EQ(dict.at(4).Height, 6);
  EXPECT_DOUBLE_EQ(dict.at(4).Ang2, 0.3);
  EXPECT_DOUBLE_EQ(dict.at(4).Ang, 0.1);
  const TArrayInfo shorter = TArrayInfo::Create(TPoint2D(10, 0), TPoint2D(0, 10));
  EXPECT_EQ(nester.UpdateGrp(4, 30, 0.4, TPoint2D(4, 4), shorter, dict), 1);
  EXPECT_DOUBLE_EQ(dict.at(4).TransInfo.ArrayTrans2.y, 10);
  ExpectNear(dict.at(4).Tran, TPoint2D(4, 4));
}

TEST(RegularArbitrary, GroupInformationNeverPassesToAnotherGroup) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 4);
  TProbeArbitrary nester;
  nester.InitParams(RectPlate(job.Doc, 100, 100).get(), shape.get(), 0.0);
  const TArrayInfo info = TArrayInfo::Create(TPoint2D(11, 0), TPoint2D(0, 5));
  TNestPartGroup* first = nester.FGroupList->Add(
      std::make_unique<TNestPartGroup>(shape.get(), shape.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 0), false));
  nester.SetGroupInfo(first, info);
  TArrayInfo found;
  ASSERT_TRUE(nester.FindGroupInfo(first, found));
  EXPECT_DOUBLE_EQ(found.ArrayTrans1.x, 11);
  // A clone is another group.
  auto clone = first->Clone();
  EXPECT_FALSE(nester.FindGroupInfo(clone.get(), found));
  // Clearing the list drops the entries; groups made afterwards find nothing, whatever their address.
  nester.ClearGroupList();
  for (int i = 0; i < 8; ++i) {
    auto later = std::make_unique<TNestPartGroup>(shape.get(), shape.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 0),
                                                  false);
    EXPECT_FALSE(nester.FindGroupInfo(later.get(), found));
  }
  nester.ReleaseLists();
}
