// The parallelogram pattern and the special groups: the angle sampling, the outline bound, the
// quotas of AddSpecGroup, the registered array information, the copies of B and C, the order of
// equal scores, and a run of the pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "regular/PatternTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

struct TParaJob {
  TJobFixture Job;
  std::unique_ptr<TNestPart> Shape = RectShape(Job.Doc, 40, 10);
  std::unique_ptr<TNestPlate> Plate = RectPlate(Job.Doc, 400, 200);
  TPatternProbe Probe;
  TParaJob() { Probe.InitParams(Plate.get(), Shape.get(), 0.0); }
};

// A record whose three criteria come from different angles (and so give three groups).
TGrp Record(double ang, double score) {
  TGrp r;
  r.Ang = ang;
  r.Ang2 = ang + 0.1;
  r.Ang3 = ang + 0.2;
  r.TranExt = r.Height = r.Ext_Heig = score;
  r.TransInfo = TArrayInfo::Create(TPoint2D(1e8, 0), TPoint2D(0, 1e8));
  return r;
}

double FirstRadian(TNestPartGroup* g) { return g->NestedParts()[0]->Radian(); }

}  // namespace

TEST(ArbitraryPara, AngleCountsByOutlineSize) {
  const struct {
    std::int32_t Points, Angles;
  } cases[] = {{4, 1000}, {39, 320}, {40, 314}, {480, 49}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(TRegularArbitrary::ParaAngleCount(c.Points), c.Angles) << c.Points;
}

TEST(ArbitraryPara, MoreThan480PointsGiveNothing) {
  TParaJob f;
  f.Probe.FShapeCnt = 481;
  EXPECT_EQ(f.Probe.Para_Nest(f.Plate.get(), f.Shape.get(), 0.0, nullptr), nullptr);
  EXPECT_TRUE(f.Probe.FGroupList->Empty());
}

TEST(ArbitraryPara, QuotasOfTheThreeCriteria) {
  struct TCase {
    const char* Name;
    std::int32_t MaxGroups;
    bool Slow;
    std::int32_t Expected;  // groups added to a list that holds one already
  };
  // 30 records: 30 candidates per criterion. 14 + 10 + (50 − 14 − 10 − 1) = 49; a bound of 25
  // leaves none for the third list (24), the extra single copy of the slow search takes a place
  // of the third list (14 + 10 + 1 + 24).
  for (const TCase c : {TCase{"full", 50, false, 49}, TCase{"no third", 25, false, 24},
                        TCase{"below", 20, false, 24}, TCase{"slow", 50, true, 49}}) {
    TParaJob f;
    f.Probe.FMaxGroupNum = c.MaxGroups;
    f.Probe.FSlow = c.Slow;
    TGrpDict dictX, dictY;
    for (int n = 1; n <= 30; ++n) dictX[n] = Record(0.01 * n, 1.0);
    TNestPartGroupList list;
    list.Add(std::make_unique<TNestPartGroup>(&f.Job.Doc, 0.0));
    f.Probe.AddSpecGroup(list, dictX, dictY, 14, 10, true);
    EXPECT_EQ(list.Count() - 1, c.Expected) << c.Name;
    // No record held array information: nothing registered.
    EXPECT_TRUE(f.Probe.FInfoDict.empty()) << c.Name;
  }
}

TEST(ArbitraryPara, ArrayInformationOfTheFirstCriterion) {
  TParaJob f;
  TGrpDict dictX, dictY;
  dictX[2] = Record(0.3, 1.0);  // no information stored
  dictX[3] = Record(0.5, 1.0);
  dictX[3].TransInfo = TArrayInfo::Create(TPoint2D(40, 0), TPoint2D(5, -10));
  TNestPartGroupList list;
  f.Probe.AddSpecGroup(list, dictX, dictY, 14, 10, true);
  ASSERT_EQ(list.Count(), 6);
  // Scores 400 / 3 before 400 / 2: the record of count 3 comes first.
  TArrayInfo info;
  ASSERT_TRUE(f.Probe.FindGroupInfo(list[0], info));
  EXPECT_EQ(info.ArrayTrans1, TPoint2D(40, 0));
  EXPECT_EQ(info.ArrayTrans2, TPoint2D(-5, 10));  // turned up
  EXPECT_FALSE(f.Probe.FindGroupInfo(list[1], info));
  EXPECT_EQ(f.Probe.FInfoDict.size(), 1u);

  // Without places for the first criterion its groups are dropped with their information; the
  // third list takes the whole rest.
  f.Probe.FInfoDict.clear();
  TNestPartGroupList dropped;
  f.Probe.AddSpecGroup(dropped, dictX, dictY, 0, 0, true);
  EXPECT_EQ(dropped.Count(), 2);
  EXPECT_TRUE(f.Probe.FInfoDict.empty());
}

TEST(ArbitraryPara, SecondAndThirdGroupsAreTurnedCopies) {
  TParaJob f;
  TGrpDict dictX, dictY;
  // Pairs: Tran3 = Tran2 ≠ Tran, so C is B turned from Ang2 to Ang3.
  TGrp r = Record(0.2, 1.0);
  r.Tran = TPoint2D(0, 0);
  r.Tran2 = r.Tran3 = TPoint2D(45, 3);
  dictX[4] = r;
  // A record whose three angles agree at one translation gives A only.
  TGrp same = Record(0.7, 2.0);
  same.Ang2 = same.Ang3 = same.Ang;
  dictX[5] = same;
  TNestPartGroupList list;
  f.Probe.AddSpecGroup(list, dictX, dictY, 14, 10, false);
  ASSERT_EQ(list.Count(), 4);  // L1: A(4), A(5); L2: B(4); L3: C(4)
  TNestPartGroup* b = list[2];
  TNestPartGroup* c = list[3];
  EXPECT_NEAR(FirstRadian(b), 0.3, 1e-6);
  EXPECT_NEAR(FirstRadian(c), 0.4, 1e-6);
  const TPoint2D bSecond = b->NestedParts()[1]->Trans(), cSecond = c->NestedParts()[1]->Trans();
  EXPECT_NEAR(bSecond.x, TPoint2D(45, 3).Rotated(0.3).x, 1e-4);
  EXPECT_NEAR(cSecond.x, TPoint2D(45, 3).Rotated(0.4).x, 1e-4);
  EXPECT_NEAR(cSecond.y, TPoint2D(45, 3).Rotated(0.4).y, 1e-4);
}

TEST(ArbitraryPara, EqualScoresKeepTheAscendingCountOrder) {
  TParaJob f;
  f.Probe.FX = 100.0;
  TGrpDict dictX, dictY;
  // Scores TranExt × FX / n: 2 × 100 / 2 = 1 × 100 / 1, so the lower count comes first; the
  // record with a better score (3) precedes both.
  dictX[1] = Record(0.1, 1.0);
  dictX[2] = Record(0.2, 2.0);
  dictX[3] = Record(0.3, 1.0);
  for (int run = 0; run < 3; ++run) {
    TNestPartGroupList list;
    f.Probe.AddSpecGroup(list, dictX, dictY, 3, 0, true);
    ASSERT_EQ(list.Count(), 3 + 3);
    EXPECT_NEAR(FirstRadian(list[0]), 0.3, 1e-6);
    EXPECT_NEAR(FirstRadian(list[1]), 0.1, 1e-6);
    EXPECT_NEAR(FirstRadian(list[2]), 0.2, 1e-6);
    for (TNestPartGroup* g : list) f.Probe.DropGroupInfo(g);
  }
}

TEST(ArbitraryPara, RunLeavesTheGroupsAndASoundBlock) {
  TNsParam param;
  param.StrategyLevel = 2;
  TJobFixture job(param);
  auto shape = RingShape(job.Doc, CircleRing(0, 0, 20, 6));  // a hexagon: 7 outline points
  auto plate = RectPlate(job.Doc, 300, 150);
  TPatternProbe probe(param);
  probe.InitParams(plate.get(), shape.get(), 0.0);
  auto block = probe.Para_Nest(plate.get(), shape.get(), 0.0, nullptr);
  ASSERT_GE(probe.FGroupList->Count(), 1);
  EXPECT_LE(probe.FGroupList->Count(), probe.FMaxGroupNum);
  // The first group lays the short edge of the minimum-area box along x.
  EXPECT_NEAR(TMathUtils::NormRad(FirstRadian((*probe.FGroupList)[0])),
              TMathUtils::NormRad(-shape->MabbEdgeVec(true).DirectionAngle()), 1e-6);
  EXPECT_FALSE(probe.FIncSelf);
  EXPECT_TRUE(probe.FArr1.empty());
  EXPECT_TRUE(probe.FBoundList->empty());
  ExpectSoundBlock(block.get(), 300, 150);
  probe.ClearGroupList();
  EXPECT_TRUE(probe.FInfoDict.empty());
}
