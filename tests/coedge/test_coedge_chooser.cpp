// The common-edge chooser: its tolerances, the line tests, the choice and acceptance on a real
// engine (with hand-made lines and with the calculator's), the group placement, the amount check
// and the strategy's common-edge try.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "coedge/CoedgeChooser.h"
#include "engine/AutoCoedgeCalculator.h"
#include "engine/GeometricPack.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "platform/geometry/PathUtils.h"
#include "platform/log/ErrorLog.h"
#include "platform/nfp/CoedgeInfo.h"
#include "platform/rtl/NestError.h"
#include "strategy/UtilStrategyTestUtil.h"

namespace quorvan::test {
namespace {

constexpr std::int32_t Unlimited = std::numeric_limits<std::int32_t>::max();

TAutoCoedgeInfo Line(double x1, double y1, double x2, double y2, std::int64_t owner) {
  return TAutoCoedgeInfo::FromLine(TLine2D(x1, y1, x2, y2), owner);
}

TEST(CoedgeChooserSetUp, TolerancesFromThePartGap) {
  TCoedgeChooser none(nullptr, 0.0, 5.0, 2, 0, false, -1.0);
  EXPECT_DOUBLE_EQ(none._bndGap, 0.000001);
  EXPECT_EQ(none._activeErr, 0.0);
  EXPECT_EQ(none._passiveErr, 0.0);
  EXPECT_DOUBLE_EQ(none._clipErr, none._coedgeError);
  EXPECT_EQ(none.FMaxMove, 0.0);
  EXPECT_FALSE(none.FLimitMove);

  TCoedgeChooser one(nullptr, 1.0, 5.0, 2, 0, false, -1.0);
  EXPECT_NEAR(one._coedgeError, 0.0012, 1e-12);
  EXPECT_NEAR(one._clipErr, 0.00162, 1e-12);
  EXPECT_NEAR(one._bndGap, 1.050001, 1e-12);
  EXPECT_NEAR(one._coedgeUpper, 1.41583, 1e-5);
  EXPECT_DOUBLE_EQ(one._activeErr, 0.25);
  EXPECT_DOUBLE_EQ(one._passiveErr, 0.25);
  EXPECT_DOUBLE_EQ(one.FMaxMove, 1.5);

  TCoedgeChooser limited(nullptr, 2.0, 5.0, 2, 0, false, 7.0);
  EXPECT_TRUE(limited.FLimitMove);
  EXPECT_EQ(limited.FMaxMove, 7.0);
  limited.SetMaxMove(0.000001);
  EXPECT_FALSE(limited.FLimitMove);
  EXPECT_DOUBLE_EQ(limited.FMaxMove, 3.0);
}

TEST(CoedgeChooserTests, PointOnLineAndAlignment) {
  TCoedgeChooser c(nullptr, 1.0, 5.0, 2, 0, false, -1.0);
  const TLine2D line(0, 0, 10, 0);
  EXPECT_EQ(c.PtOnLine({10.005, 0}, line), -1);  // overshoot 0.005 beyond the tolerance
  EXPECT_EQ(c.PtOnLine({10.0005, 0}, line), 0);
  EXPECT_EQ(c.PtOnLine({5, 0.001}, line), 0);
  EXPECT_EQ(c.PtOnLine({5, 0.1}, line), 1);
  EXPECT_EQ(c.PtOnLine({5, 0.3}, line), -1);

  auto ip = [](double x, double y) { return TPathUtils::CreateIntPoint({x, y}); };
  EXPECT_EQ(c.GetAlign({0, 0}, TPath{ip(0, 0), ip(5, 0)}), -1);
  EXPECT_EQ(c.GetAlign({0, 0}, TPath{ip(0, 0), ip(1, 0), ip(2, 0), ip(2, 0), ip(9, 0)}), 3);
  c._maxDis = 10.0;
  EXPECT_EQ(c.GetAlign({3, 0}, TPath{ip(0, 0), ip(0.5, 0), ip(9, 0)}), 1);
  EXPECT_EQ(c.GetAlign({3, 0}, TPath{ip(0, 0), ip(4, 0), ip(9, 0)}), -1);  // inner point far from both ends
  EXPECT_EQ(c.GetAlign({6.5, 0}, TPath{ip(0, 0), ip(2, 0), ip(7, 0), ip(9, 0)}), 2);
  EXPECT_EQ(c.GetAlign({40, 0}, TPath{ip(0, 0), ip(2, 0), ip(7, 0), ip(9, 0)}), -1);

  // The aligned-vertex predicates of point lists and integer paths.
  const TVPoint2DList two{{0, 0}, {0, 0}};
  EXPECT_TRUE(IsAligned(two, 1));
  EXPECT_FALSE(IsAligned(TPath{ip(0, 0), ip(0, 0)}, 1));
  EXPECT_TRUE(IsAligned(TPath{ip(0, 0), ip(0, 0)}, 0));
  EXPECT_TRUE(IsAligned(TPath{ip(0, 0), ip(1, 0), ip(2, 0)}, 1));
  EXPECT_FALSE(IsAligned(TPath{ip(0, 0), ip(1, 0), ip(2, 0)}, 2));
  EXPECT_TRUE(IsAligned(TVPoint2DList{{0, 0}, {1, 0}, {1, 0}}, 2));
  EXPECT_FALSE(IsAligned(TPath{ip(0, 0)}, 0));
}

TEST(CoedgeChooserTests, CornerCountAndParallelEdges) {
  TCoedgeChooser c(nullptr, 1.0, 5.0, 2, 0, false, -1.0);
  TAutoCoedgeInfoPack pack;
  pack.AddInfo(Line(0, 0, 10, 0, 1));
  const TVPoint2DList pts{{0, 0}, {10, 0}};
  EXPECT_EQ(c.CalcCoedgedCt(pack, {0, 0}, pts, 0), -1);  // no other line: every counter 0
  // Two other owners' lines, one through each end: a tie, won by the end at g × √2.
  pack.AddInfo(Line(0, -5, 0, 5, 2));
  pack.AddInfo(Line(10, -5, 10, 5, 3));
  EXPECT_EQ(c.CalcCoedgedCt(pack, {11, 1}, pts, 0), 1);
  EXPECT_EQ(c.CalcCoedgedCt(pack, {3, 0}, pts, 0), 0);  // else the nearer one

  const TVPolyline2D square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const TVPolyline2D right{{10, 0}, {20, 0}, {20, 10}, {10, 10}};
  // An edge index at the point count of the closed ring: false, nothing read past the end.
  EXPECT_FALSE(TCoedgeChooser::IsParallelCoedged({{10, 5}, 1.0}, {{10, 5}, 5.0}, square, right));
  EXPECT_FALSE(TCoedgeChooser::IsParallelCoedged({{10, 5}, 1.0}, {{10, 5}, -1.0}, square, right));
  EXPECT_TRUE(TCoedgeChooser::IsParallelCoedged({{10, 0}, 1.0}, {{10, 5}, 3.5}, square, right));
}

TEST(CoedgeChooserTests, AmountCheck) {
  TCoedgeChooser c(nullptr, 1.0, 5.0, 2, 0, false, -1.0);
  TCoedgeShareMap map;
  EXPECT_FALSE(c.CheckCoedgeAmount(nullptr, map, -1, 2, 1));
  TCoedgeChooser unlimited(nullptr, 1.0, 5.0, Unlimited, 0, false, -1.0);
  map.Add(5, {0, 1, 2, 3});
  EXPECT_TRUE(unlimited.CheckCoedgeAmount(nullptr, map, 100, 1, 1));
  // Scheme mode: the scheme's parts plus each placed part once.
  TCoedgeShareMap one;
  one.Add(5, {0});
  EXPECT_TRUE(c.CheckCoedgeAmount(nullptr, one, 1, 1, 1));
  EXPECT_EQ(one.Count(), 1u);  // an accepted map is kept
  EXPECT_FALSE(c.CheckCoedgeAmount(nullptr, one, 2, 1, 1));
  EXPECT_TRUE(one.IsEmpty());  // a refused one is cleared
  // Ids that agree in their low 32 bits stay apart.
  TCoedgeShareMap wide;
  wide.Add(1, {0});
  wide.Add((std::int64_t{1} << 32) + 1, {1});
  EXPECT_TRUE(c.CheckCoedgeAmount(nullptr, wide, -1, 2, 1));
  EXPECT_EQ(wide.Count(), 2u);
  // Copies linked through one placed part form one group.
  TCoedgeShareMap linked;
  linked.Add(1, {0, 1});
  EXPECT_FALSE(c.CheckCoedgeAmount(nullptr, linked, -1, 2, 1));
  EXPECT_TRUE(linked.IsEmpty());
  TCoedgeShareMap outside;
  outside.Add(1, {2});
  EXPECT_THROW(c.CheckCoedgeAmount(nullptr, outside, -1, 2, 1), ENestError);
}

// A job with a 200 × 100 plate and 20 × 10 rectangles; g and the safe-gap flag as given.
struct TChooserJob {
  explicit TChooserJob(double Gap = 2.0, bool SafeGap = false) {
    job.Param.CanCoedge = true;
    job.Param.PartGapDist = Gap;
    job.Param.CheckSafeGap = SafeGap;
    // A part made from a host part, so that it has its line-arc outline.
    TVHPolygonList shape;
    shape.Add(TVHPolygon(RectRing(0, 0, 20, 10)));
    auto host = std::make_shared<THostPart>(*job.Doc().FNestEngine, shape, 1000);
    auto made = std::make_unique<TNestPart>(&job.Doc(), host, false, 0.0, false, false);
    part = made.get();
    job.Parts.Add(part);
    job.Owned.push_back(std::move(made));
    plate = job.Plate(200, 100);
  }
  ~TChooserJob() { plate->RemoveAll(false, false); }
  // Another part of the given ring (its orientation as given), placed at At.
  TNestedPart* PlaceRing(const TVPolyline2D& Ring, const TPoint2D& At) {
    TVHPolygonList shape;
    shape.Add(TVHPolygon(Ring));
    auto host = std::make_shared<THostPart>(*job.Doc().FNestEngine, shape, 10);
    auto made = std::make_unique<TNestPart>(&job.Doc(), host, false, 0.0, false, false);
    TNestPart* other = made.get();
    job.Owned.push_back(std::move(made));
    placed.Add(std::make_unique<TNestedPart>(plate, other, At, 0.0));
    plate->AddNestedPart(placed.Last(), false);
    return placed.Last();
  }
  TNestedPart* Place(const TPoint2D& At) {
    placed.Add(std::make_unique<TNestedPart>(plate, part, At, 0.0));
    plate->AddNestedPart(placed.Last(), false);
    return placed.Last();
  }
  std::int32_t Choose(TCoedgeChooser& C, TAutoCoedgeInfoPack& Lines, std::int32_t Legal, const TVPoint2DList& Ts,
                      TCoedgeShareMap& Map) {
    return C.ChooseCoedgeLocation(nullptr, &Lines, Legal, Ts, part->BoundBoxOfAngle(0.0), part->GetGeometricInfo(),
                                  plate, 0, 1, Map, nullptr);
  }
  // The calculator's lines of the part against the placed parts; answers the legal count.
  std::int32_t CalcLines(TAutoCoedgeInfoPack& Lines, const TRect2D& Search, double MinLength) {
    std::unique_ptr<TAutoCoedgeNFPCalculator> calc = TAutoCoedgeNFPCalculator::Create(
        *job.Doc().FNestEngine, *part->GetGeometricInfo(), plate, 0.0, MinLength, false);
    calc->SetBoundBox(Search);
    Lines.AddInfos(*calc->GetResult());
    const std::int32_t legal = Lines.Count();
    Lines.AddInfos(*calc->GetIllegal());
    return legal;
  }

  TStrategyJob job;
  TNestPart* part;
  TNestPlate* plate;
  TNestedParts placed{true};
};

TEST(ChooseCoedgeLocation, NoLineNearAnyCopy) {
  TChooserJob j;
  TCoedgeChooser c(&j.job.Doc(), 2.0, 5.0, Unlimited, 0, false, -1.0);
  TAutoCoedgeInfoPack lines;
  lines.AddInfo(Line(150, 80, 150, 90, 7));
  TCoedgeShareMap map;
  map.Add(99, {4});
  EXPECT_EQ(j.Choose(c, lines, 0, {{10, 10}, {40, 10}}, map), 0);
  EXPECT_EQ(c.FCoedgeMap, (std::vector<std::int32_t>{-1, -1}));
  ASSERT_EQ(map.Count(), 1u);
  EXPECT_EQ(*map.Find(99), std::vector<std::int32_t>{4});
  EXPECT_THROW(c.ChooseCoedgeLocation(nullptr, &lines, 0, {{10, 10}}, TRect2D(0, 0, 20, 10),
                                      j.part->GetGeometricInfo(), j.plate, 2, 1, map, nullptr),
               ENestError);
  // Without a plate nothing is chosen.
  EXPECT_EQ(c.ChooseCoedgeLocation(nullptr, &lines, 0, {{10, 10}}, TRect2D(0, 0, 20, 10), j.part->GetGeometricInfo(),
                                   nullptr, 0, 1, map, nullptr),
            0);
}

TEST(ChooseCoedgeLocation, AcceptanceOnHandMadeLines) {
  // The copy at (20, 42); line 0 of owner 1001 runs from (20, 40) to the right, so the copy's
  // corner location (20, 40) lies within the snap distance.
  struct TCase {
    const char* Name;
    std::vector<TAutoCoedgeInfo> Extra;  // after line 0; illegal from index Legal + 1
    std::int32_t Legal;
    bool SafeGap;
    std::int32_t Expected;
  };
  const std::vector<TCase> cases{
      {"alone", {}, 0, false, 1},
      {"illegal of another owner", {Line(20, 30, 20, 40, 1002)}, 0, false, -1},
      {"illegal of the same owner", {Line(20, 30, 20, 40, 1001)}, 0, false, 1},
      {"near without sharing, safe gap", {Line(21, 40.1, 30, 40.1, 1003)}, 1, true, 0},
      {"near without sharing, no safe gap", {Line(21, 40.1, 30, 40.1, 1003)}, 1, false, 1},
  };
  for (const TCase& tc : cases) {
    TChooserJob j(2.0, tc.SafeGap);
    TCoedgeChooser c(&j.job.Doc(), 2.0, 5.0, Unlimited, 0, false, -1.0);
    TAutoCoedgeInfoPack lines;
    lines.AddInfo(Line(20, 40, 40, 40, 1001));
    for (const TAutoCoedgeInfo& e : tc.Extra) lines.AddInfo(e);
    TCoedgeShareMap map;
    EXPECT_EQ(j.Choose(c, lines, tc.Legal, {{20, 42}}, map), tc.Expected) << tc.Name;
    if (tc.Expected == 1) {
      EXPECT_EQ(c.FCoedgeTrans, TPoint2D(0, -2)) << tc.Name;
      ASSERT_NE(map.Find(1001), nullptr) << tc.Name;
      EXPECT_EQ(*map.Find(1001), std::vector<std::int32_t>{0}) << tc.Name;
    } else {
      EXPECT_TRUE(map.IsEmpty()) << tc.Name;
    }
  }
}

TEST(ChooseCoedgeLocation, CopiesOfAColumnAndTheAmountLimit) {
  // A row of three copies, all above line 0: each joins owner 1001's list.
  for (const std::int32_t maxAmount : {3, 4}) {
    TChooserJob j;
    TCoedgeChooser c(&j.job.Doc(), 2.0, 5.0, maxAmount, 0, false, -1.0);
    TAutoCoedgeInfoPack lines;
    lines.AddInfo(Line(20, 40, 100, 40, 1001));
    TCoedgeShareMap map;
    const std::int32_t r = j.Choose(c, lines, 0, {{20, 42}, {40, 42}, {60, 42}}, map);
    if (maxAmount == 3) {
      EXPECT_EQ(r, -2);
      EXPECT_TRUE(map.IsEmpty());
    } else {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(*map.Find(1001), (std::vector<std::int32_t>{0, 1, 2}));
      EXPECT_EQ(c.FCoedgeTrans, TPoint2D(0, -2));
    }
  }
}

TEST(ChooseCoedgeLocation, TypeLimitAndRegion) {
  auto aligned = [] {
    TAutoCoedgeInfo info = Line(20, 40, 40, 40, 1001);
    info.P2 = TPathUtils::CreateIntPoint({30, 40});
    info.Has[2] = true;
    return info;
  };
  struct TCase {
    const char* Name;
    std::uint8_t Type;
    TPoint2D Copy;
    double MaxMove;
    std::int32_t Expected;
  };
  for (const TCase& tc : {TCase{"type 0 takes the corner", 0, {20, 42}, -1.0, 1},
                          TCase{"type 1 drops a point that is not aligned", 1, {20, 42}, -1.0, 0},
                          TCase{"type 1 takes the alignment point", 1, {30, 42}, -1.0, 1},
                          TCase{"a move beyond the limit", 0, {20, 42}, 1.0, 0}}) {
    TChooserJob j;
    TCoedgeChooser c(&j.job.Doc(), 2.0, 5.0, Unlimited, tc.Type, false, tc.MaxMove);
    TAutoCoedgeInfoPack lines;
    lines.AddInfo(aligned());
    TCoedgeShareMap map;
    EXPECT_EQ(j.Choose(c, lines, 0, {tc.Copy}, map), tc.Expected) << tc.Name;
  }
  // A location the plate's region does not hold: the warning, and nothing chosen.
  TChooserJob j;
  TCoedgeChooser c(&j.job.Doc(), 2.0, 5.0, Unlimited, 0, false, -1.0);
  TAutoCoedgeInfoPack lines;
  lines.AddInfo(Line(20, 92, 40, 92, 1001));
  TCoedgeShareMap map;
  const TCerrCapture log;
  EXPECT_EQ(j.Choose(c, lines, 0, {{20, 90}}, map), 0);
  EXPECT_TRUE(log.Contains("!!!An Error Coedge Location Choosed!!!"));
  EXPECT_TRUE(map.IsEmpty());
  // Single mode (check-amount flag, one copy, one joining part) tests the move instead of the
  // region; a joining amount of 0 counts as 1 but keeps the region test.
  TCoedgeChooser single(&j.job.Doc(), 2.0, 5.0, Unlimited, 0, true, -1.0);
  for (const std::int32_t joining : {1, 0}) {
    TCoedgeShareMap m;
    const std::int32_t r = single.ChooseCoedgeLocation(nullptr, &lines, 0, {{20, 90}}, j.part->BoundBoxOfAngle(0.0),
                                                       j.part->GetGeometricInfo(), j.plate, 0, joining, m, nullptr);
    EXPECT_EQ(r, joining == 1 ? 1 : 0) << joining;
  }
}

TEST(ChooseCoedgeLocation, SingleModeTriesTheNextLineOverThePairLimit) {
  // The copy at (20, 42): its best line 0 (owner 1001) meets line 1 (owner 1002) at (20, 40), so
  // that location joins three parts; line 2 (owner 1003) at y = 44 is the next one near the copy.
  for (const std::int32_t maxAmount : {2, Unlimited}) {
    TChooserJob j;
    TCoedgeChooser c(&j.job.Doc(), 2.0, 5.0, maxAmount, 0, true, -1.0);
    TAutoCoedgeInfoPack lines;
    lines.AddInfo(Line(20, 40, 40, 40, 1001));
    lines.AddInfo(Line(20, 40, 10, 30, 1002));
    lines.AddInfo(Line(20, 44, 40, 44, 1003));
    TCoedgeShareMap map;
    EXPECT_EQ(j.Choose(c, lines, 2, {{20, 42}}, map), 1) << maxAmount;
    if (maxAmount == 2) {
      EXPECT_EQ(c.FCoedgeTrans, TPoint2D(0, 2));
      EXPECT_EQ(map.Keys(), std::vector<std::int64_t>{1003});
    } else {
      EXPECT_EQ(c.FCoedgeTrans, TPoint2D(0, -2));
      EXPECT_EQ(map.Keys(), (std::vector<std::int64_t>{1001, 1002}));
    }
  }
}

TEST(ChooseGroupCoedgeLocation, AMoveAboveThreeGapsIsRefused) {
  for (const double y : {42.5, 44.0}) {
    TChooserJob j(1.0);
    TCoedgeChooser c(&j.job.Doc(), 1.0, 5.0, Unlimited, 0, false, -1.0);
    TAutoCoedgeInfoPack lines;
    lines.AddInfo(Line(20, 40, 40, 40, 1001));
    EXPECT_EQ(c.ChooseGroupCoedgeLocation(&lines, 0, {20, y}, j.part->BoundBoxOfAngle(0.0), j.part->GetGeometricInfo(),
                                          j.plate),
              y < 43 ? 1 : -1)
        << y;
  }
}

TEST(ChooseCoedgeLocation, OnTheCalculatorsLines) {
  // A placed column of three rectangles at x = 0; the copy stands g to the right of it.
  TChooserJob j;
  std::vector<TNestedPart*> column;
  for (const double y : {0.0, 10.0, 20.0}) column.push_back(j.Place({0, y}));
  TAutoCoedgeInfoPack lines;
  const std::int32_t legal = j.CalcLines(lines, TRect2D(0, 0, 60, 40), 5.0);
  ASSERT_GT(legal, 0);
  TCoedgeChooser c(&j.job.Doc(), 2.0, 5.0, Unlimited, 0, false, -1.0);
  TCoedgeShareMap map;
  EXPECT_EQ(j.Choose(c, lines, legal - 1, {{22, 10}}, map), 1);
  EXPECT_NEAR(c.FCoedgeTrans.x, -2.0, 1e-9);
  EXPECT_NEAR(c.FCoedgeTrans.y, 0.0, 1e-9);
  ASSERT_NE(map.Find(column[1]->GetID()), nullptr);
  EXPECT_EQ(*map.Find(column[1]->GetID()), std::vector<std::int32_t>{0});
}

TEST(TryCoedgeNest, ASchemeColumnJoinsThePlacedColumn) {
  // A placed column of five rectangles at x = 0 and the scheme's column g = 2 to its right: with
  // common edges for every part the scheme moves left by g and shares the column's cut line.
  TChooserJob j;
  j.job.Param.CoedgeAll = true;
  j.job.Param.CoedgeMinLength = 5.0;
  std::vector<TNestedPart*> column;
  for (std::int32_t k = 0; k < 5; ++k) column.push_back(j.Place({0, 10.0 * k}));
  TTestStrategy& st = j.job.Build();
  st.FAutoNestCount = 0;
  st.FPlateIdx = 0;
  st.FCurrPlate = j.plate;
  st.FCurrPlateBnd = j.plate->BoundBox();
  st.FCurrPlateHeight = st.FCurrPlateBnd.Height();
  st.FCurrPlateWidth = st.FCurrPlateBnd.Width();
  st.FMinYHeight.assign(1, 1e300);
  j.job.Add->FResultManager->ResetRight(j.plate);
  st.FSchemeNeedCoedge = true;
  st.FSchemeCoedgeStatus = 0;
  *st.FTranses = {{22, 0}, {22, 10}, {22, 20}, {22, 30}, {22, 40}};
  TNestedParts scheme(false);
  st.FCoedgedGroups = std::make_unique<TCoedgeGroupList>();
  st.GenerateNestScheme(j.part, 0.0, scheme, st.FCoedgedGroups.get());
  ASSERT_EQ(scheme.Count(), 5);
  EXPECT_TRUE(st.TryCoedgeNest(j.part, 0.0, scheme));
  EXPECT_NEAR(st.FTryCoedgeTrans.x, -2.0, 1e-9);
  EXPECT_NEAR(st.FTryCoedgeTrans.y, 0.0, 1e-9);
  EXPECT_EQ(scheme[0]->Trans(), TPoint2D(20, 0));
  // The copies and the placed parts they touch make one common-cut group.
  TPlateCoedgeInfo* groups = j.job.Add->CurrCoedgeInfo(0, 0);
  const std::int32_t g = groups->QueryGroup(scheme[0]);
  ASSERT_GE(g, 0);
  EXPECT_EQ(groups->QueryGroup(column[0]), g);
  EXPECT_EQ(groups->QueryGroup(scheme[4]), g);
  scheme.SetOwnsObjects(true);
}

TEST(ChooseCoedgeLocation, SafeGapSlideAlongTheLine) {
  // The copy goes to (40, 40), the start of its line; a placed triangle's edge passes 0.106 from
  // the copy's top-right corner there. A long line lets the location slide along it by g − d; on
  // a line shorter than twice Max(g / 4, 0.09) it is refused.
  for (const double length : {20.0, 0.8}) {
    TChooserJob j(2.0, true);
    j.PlaceRing(TVPolyline2D{{10, 0}, {0, 10}, {14.85, 15}, {10, 0}}, {55.15, 45});

    TCoedgeChooser c(&j.job.Doc(), 2.0, 5.0, Unlimited, 0, false, -1.0);
    TAutoCoedgeInfoPack lines;
    lines.AddInfo(Line(40, 40, 40 + length, 40, 1001));
    TCoedgeShareMap map;
    const std::int32_t r = j.Choose(c, lines, 0, {{40, 42}}, map);
    EXPECT_EQ(c._checkPassiveNum, 1) << length;
    if (length > 1) {
      EXPECT_EQ(r, 1);
      EXPECT_NEAR(c.FCoedgeTrans.x, 2.0 - 0.15 / std::sqrt(2.0), 1e-6);
      EXPECT_NEAR(c.FCoedgeTrans.y, -2.0, 1e-9);
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_TRUE(map.IsEmpty());
    }
  }
}

}  // namespace
}  // namespace quorvan::test
