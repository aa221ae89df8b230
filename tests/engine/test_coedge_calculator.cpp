// The common-edge calculators: lines against placed parts (legal and illegal, short lines, the
// search box, recomputation), array steps, the pairwise test, and the info model they use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "engine/AutoCoedgeCalculator.h"
#include "engine/CoedgeCaculator.h"
#include "engine/CoedgeNFPCalculator.h"
#include "engine/GeometricPack.h"
#include "engine/ModelTestUtil.h"
#include "engine/NestEngine.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/Interface.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

TVHPolygonList RingShape(const TVPoint2DList& pts) {
  TVPolyline2D ring(pts);
  ring.Close();
  TVHPolygonList list;
  list.Add(TVHPolygon(ring));
  return list;
}

TVHPolygonList PolyShape(std::initializer_list<TPoint2D> pts) { return RingShape(TVPoint2DList(pts)); }

// A line as its two ends (model units), in a fixed order so that lists compare as sets.
using TSeg = std::pair<std::pair<double, double>, std::pair<double, double>>;
TSeg Seg(const TLine2D& l) {
  auto p = std::make_pair(std::nearbyint(l.P1.x * 1000) / 1000, std::nearbyint(l.P1.y * 1000) / 1000);
  auto q = std::make_pair(std::nearbyint(l.P2.x * 1000) / 1000, std::nearbyint(l.P2.y * 1000) / 1000);
  return p < q ? TSeg(p, q) : TSeg(q, p);
}
std::set<TSeg> Segs(const TAutoCoedgeInfoPack& pack) {
  std::set<TSeg> s;
  for (const TAutoCoedgeInfo& i : pack) s.insert(Seg(i.GetWholeLine()));
  return s;
}

class CoedgeCalcTest : public ::testing::Test {
 protected:
  CoedgeCalcTest() : Plate(1, TVHPolygon(RectRing(0, 0, 100, 100))), Rect(10, RectShape(0, 0, 20, 10)) {}

  std::unique_ptr<TNestGeometricPack> PackOf(TTestPart& part) {
    auto pack = std::make_unique<TNestGeometricPack>(Engine);
    pack->Add(NoRefShared<IENestPart>(&part), TPoint2D(), 0.0);
    return pack;
  }

  TNestEngine Engine{false, "v"};
  TTestPlate Plate;
  TTestPart Rect;
};

}  // namespace

TEST(CoedgeInfo, PathLineNegativeAndLines) {
  TAutoCoedgeInfo info = TAutoCoedgeInfo::FromLine(TLine2D(0, 0, 10, 0), 7);
  info.P2 = TPathUtils::CreateIntPoint({8, 0});
  info.P3 = TPathUtils::CreateIntPoint({2, 0});
  info.Has[2] = info.Has[3] = true;
  // First, the inner points by their distance from the first, last.
  const TPath path = info.NFPPath();
  ASSERT_EQ(path.size(), 4u);
  EXPECT_EQ(path[1].X, 200000);
  EXPECT_EQ(path[2].X, 800000);
  info.Has[3] = false;
  EXPECT_EQ(info.NFPPath().size(), 3u);
  EXPECT_EQ(info.GetWholeLine(), TLine2D(0, 0, 10, 0));
  info.Negative();
  EXPECT_EQ(info.GetWholeLine(), TLine2D(0, 0, -10, 0));
  EXPECT_EQ(info.OwnerId, 7);

  TAutoCoedgeInfoPack pack;
  pack.AddLines({TLine2D(0.000004, 0, 1, 0), TLine2D(3, 3, 3, 3)});  // ties to even; a point makes none
  ASSERT_EQ(pack.Count(), 1);
  EXPECT_EQ(pack[0].P0.X, 0);
  EXPECT_EQ(pack[0].OwnerId, -1);
  pack.AddInfos(pack);
  EXPECT_EQ(pack.Count(), 2);
  TOutlineDict dict;
  dict.Add(5, std::make_shared<const TLABHPolygonList>(RectShape(0, 0, 2, 1), true));
  bool closed = false;
  TAutoCoedgeInfoPack lines;
  lines.AddLines(dict, closed);
  EXPECT_TRUE(closed);
  ASSERT_EQ(lines.Count(), 4);
  for (const TAutoCoedgeInfo& i : lines) EXPECT_EQ(i.OwnerId, 5);
}

TEST(CoedgeInfo, CutByBottomRightLimitKeepsTheQuarterPlane) {
  TAutoCoedgeInfoPack pack;
  pack.AddLines({TLine2D(0, 0, 10, 0),     // cut at x = 4
                 TLine2D(0, 5, 0, -5),     // cut at y = -2
                 TLine2D(6, 1, 9, 1),      // right of the limit: dropped
                 TLine2D(-3, 1, -1, 3)});  // wholly inside
  pack[0].P2 = TPathUtils::CreateIntPoint({2, 0});
  pack[0].P3 = TPathUtils::CreateIntPoint({7, 0});
  pack[0].Has[2] = pack[0].Has[3] = true;
  pack[3].OwnerId = 9;
  pack.CutByBottomRightLimit(TPathUtils::CreateIntPoint({4, -2}));
  ASSERT_EQ(pack.Count(), 3);
  EXPECT_EQ(pack[0].GetWholeLine(), TLine2D(0, 0, 4, 0));
  EXPECT_TRUE(pack[0].Has[2]);
  EXPECT_FALSE(pack[0].Has[3]);  // the inner point beyond the limit
  EXPECT_EQ(pack[1].GetWholeLine(), TLine2D(0, 5, 0, -2));
  EXPECT_EQ(pack[2].GetWholeLine(), TLine2D(-3, 1, -1, 3));
  EXPECT_EQ(pack[2].OwnerId, 9);
}

TEST(CoedgeGeometry, SegmentClipRayRelationAndAngles) {
  const TRect2D r(0, 0, 10, 10);
  TLine2D c;
  EXPECT_EQ(SegmentClip(TLine2D(-5, 5, 15, 5), r, c), 1);
  EXPECT_EQ(c, TLine2D(0, 5, 10, 5));
  EXPECT_EQ(SegmentClip(TLine2D(10, -5, 10, 5), r, c), 1);  // the border is inside
  EXPECT_EQ(c, TLine2D(10, 0, 10, 5));
  c = TLine2D(1, 1, 2, 2);
  EXPECT_EQ(SegmentClip(TLine2D(11, 0, 11, 10), r, c), 0);
  EXPECT_EQ(c, TLine2D(1, 1, 2, 2));  // untouched
  EXPECT_EQ(SegmentClip(TLine2D(-2, 9, 1, 12), r, c), 0);  // passes the corner outside
  EXPECT_EQ(SegmentClip(TLine2D(-1, 9, 2, 12), r, c), 1);  // touches the corner

  double t = 0, s = 0;
  const TLine2D ray(0, 0, 2, 0);
  EXPECT_EQ(ray.RelationWithLine(TLine2D(10, -1, 10, 1), 1e-6, t, s), lrCross);
  EXPECT_DOUBLE_EQ(t, 5.0);
  EXPECT_DOUBLE_EQ(s, 0.5);
  EXPECT_EQ(ray.RelationWithLine(TLine2D(4, 0, 8, 0), 1e-6, t, s), lrOverlap);
  EXPECT_DOUBLE_EQ(t, 2.0);
  EXPECT_DOUBLE_EQ(s, 4.0);
  EXPECT_EQ(ray.RelationWithLine(TLine2D(4, 1, 8, 1), 1e-6, t, s), lrApart);

  EXPECT_NEAR(TPoint2D(0, -1).DirectionAngle(), 1.5 * Pi, 1e-12);
  EXPECT_EQ(TPoint2D(1, 0).DirectionAngle(), 0.0);
  EXPECT_EQ(TMathUtils::CompareValue(1.0, 1.00005, 1e-4), 0);
  EXPECT_EQ(TMathUtils::CompareValue(1.0, 1.001, 1e-4), -1);
}

TEST_F(CoedgeCalcTest, RectangleAgainstAPlacedRectangle) {
  Engine.PlacePart(1, Rect, Plate, 0.0, {40, 40});
  auto pack = PackOf(Rect);
  TCoedgeNFPCalculator calc(Engine, *pack, &Plate, 0.0, 5.0, false);
  const auto result = calc.GetResult();
  // Each facing pair's range, less 5 at both ends, on the border of the placed part's NFP.
  const std::set<TSeg> want{Seg(TLine2D(20, 35, 20, 45)), Seg(TLine2D(60, 35, 60, 45)),
                            Seg(TLine2D(25, 50, 55, 50)), Seg(TLine2D(25, 30, 55, 30))};
  EXPECT_EQ(Segs(*result), want);
  for (const TAutoCoedgeInfo& i : *result) EXPECT_EQ(i.OwnerId, 1);
  EXPECT_EQ(calc.GetIllegal()->Count(), 0);
  // Computed once; a new box computes again and appends.
  EXPECT_EQ(calc.NFPRequestCount(), 1);
  EXPECT_EQ(calc.GetResult()->Count(), result->Count());
  EXPECT_EQ(calc.NFPRequestCount(), 1);
  calc.SetBoundBox(TRect2D(0, 0, 100, 100));
  EXPECT_EQ(calc.GetResult()->Count(), 2 * result->Count());
  EXPECT_EQ(calc.NFPRequestCount(), 2);
  // A box away from the placed part leaves no line of it.
  TCoedgeNFPCalculator far(Engine, *pack, &Plate, 0.0, 5.0, false);
  far.SetBoundBox(TRect2D(0, 0, 10, 10));
  EXPECT_EQ(far.GetResult()->Count(), 0);
}

TEST_F(CoedgeCalcTest, NoPlateAnswersEmptyListsWithoutTheEngine) {
  auto pack = PackOf(Rect);
  TCoedgeNFPCalculator calc(Engine, *pack, nullptr, 0.0, 5.0, false);
  EXPECT_EQ(calc.GetResult()->Count(), 0);
  EXPECT_EQ(calc.GetIllegal()->Count(), 0);
  EXPECT_EQ(calc.NFPRequestCount(), 0);
  // The group lines are unaffected: a rectangle against its half turn shares its four sides.
  EXPECT_GE(calc.GetGroupResult()->Count(), 4);
}

TEST_F(CoedgeCalcTest, SameEdgeOnlyRules) {
  struct TCase {
    double LeftHeight;  // height of the left side (the right one is 10)
    bool OtherPart;
    bool Legal, Illegal;
  };
  for (const TCase& c : {TCase{10, true, false, true}, TCase{10.002, false, false, true},
                         TCase{10.0005, false, true, false}}) {
    TNestEngine engine(false, "v");
    TTestPart part(20, PolyShape({{0, 0}, {20, 0}, {20, 10}, {0, c.LeftHeight}}));
    TTestPart other(21, PolyShape({{0, 0}, {20, 0}, {20, 10}, {0, c.LeftHeight}}));
    engine.PlacePart(1, c.OtherPart ? other : part, Plate, 0.0, {40, 40});
    TNestGeometricPack pack(engine);
    pack.Add(NoRefShared<IENestPart>(&part), TPoint2D(), 0.0);
    TCoedgeNFPCalculator calc(engine, pack, &Plate, 0.0, 5.0, true);
    EXPECT_EQ(calc.GetResult()->Count() > 0, c.Legal) << c.LeftHeight << " " << c.OtherPart;
    EXPECT_EQ(calc.GetIllegal()->Count() > 0, c.Illegal) << c.LeftHeight << " " << c.OtherPart;
  }
}

// Unequal-length pairs of a member before the last stay illegal (the last member, all of its
// sides below the minimum of 12 and not above 10, finds nothing).
TEST_F(CoedgeCalcTest, EveryMembersUnequalPairsStayIllegal) {
  TTestPart skew(22, PolyShape({{0, 0}, {30, 0}, {30, 20}, {0, 20.002}})), small(23, RectShape(0, 0, 8, 8));
  Engine.PlacePart(1, skew, Plate, 0.0, {70, 40});
  TNestGeometricPack pack(Engine);
  pack.Add(NoRefShared<IENestPart>(&skew), TPoint2D(), 0.0);
  pack.Add(NoRefShared<IENestPart>(&small), TPoint2D(-30, 0), 0.0);
  TCoedgeNFPCalculator calc(Engine, pack, &Plate, 0.0, 12.0, true);
  EXPECT_EQ(calc.GetResult()->Count(), 0);
  EXPECT_GT(calc.GetIllegal()->Count(), 0);
}

TEST_F(CoedgeCalcTest, ShortOwnLinesAndAngleTolerance) {
  TTestPart thin(30, RectShape(0, 0, 3, 20));
  auto pack = PackOf(thin);
  TCoedgeNFPCalculator five(Engine, *pack, nullptr, 0.0, 5.0, false);
  EXPECT_EQ(five.TreatOnePartInPack(0).Count(), 2);  // the sides of 20
  EXPECT_EQ(five.PartIllegal().Count(), 2);           // the sides of 3
  TTestPart mid(31, RectShape(0, 0, 8, 11));
  auto midPack = PackOf(mid);
  TCoedgeNFPCalculator twelve(Engine, *midPack, nullptr, 0.0, 12.0, false);
  EXPECT_EQ(twelve.TreatOnePartInPack(0).Count(), 0);
  const TAutoCoedgeInfoPack& kept = twelve.PartIllegal();
  ASSERT_EQ(kept.Count(), 2);  // 11 kept, 8 dropped
  for (const TAutoCoedgeInfo& i : kept) EXPECT_NEAR(i.GetWholeLine().Length(), 11.0, 1e-9);
  EXPECT_FALSE(twelve.UnClosed());
  EXPECT_DOUBLE_EQ(twelve.AngleTolerance(100, 1), CoedgeError / 100);
  EXPECT_DOUBLE_EQ(twelve.AngleTolerance(5, 1), 0.0001);
}

TEST_F(CoedgeCalcTest, AnOpenOutlineSwitchesToOpenMode) {
  TTestPart open(32, RectShape(0, 0, 20, 10));
  TLABHPolygonList lab;
  TLABPolyline chain;
  chain.AddLine({0, 0}, {20, 0});
  chain.AddLine({20, 0}, {20, 10});
  lab.Add(TLABHPolygon(chain));
  open.FLAB = lab;
  auto pack = PackOf(open);
  TCoedgeNFPCalculator calc(Engine, *pack, nullptr, 0.0, 5.0, false);
  calc.TreatOnePartInPack(0);
  EXPECT_TRUE(calc.UnClosed());
}

TEST_F(CoedgeCalcTest, ArrayStepsAlongTheDirections) {
  TTestPart r(40, RectShape(0, 0, 10, 5));
  auto pack = PackOf(r);
  {
    TCoedgeNFPCalculator calc(Engine, *pack, nullptr, 0.0, 1.0, false);
    EXPECT_EQ(calc.GetArrayInfo().ArrayTrans1, TPoint2D());  // no directions: no NFP
    EXPECT_EQ(calc.NFPRequestCount(), 0);
    calc.SetArrayInfo(TArrayInfo::Create({1, 0}, {0, 1}));
    const TArrayInfo a = calc.GetArrayInfo();
    EXPECT_NEAR(a.ArrayTrans1.x, 10.0, 1e-6);
    EXPECT_NEAR(a.ArrayTrans1.y, 0.0, 1e-9);
    EXPECT_NEAR(a.ArrayTrans2.y, 5.0, 1e-6);
    EXPECT_EQ(calc.LastRowCopies(), 0);  // n = 1: the second step against the pack's own NFP
    EXPECT_EQ(calc.NFPRequestCount(), 1);
    calc.SetArrayInfo(TArrayInfo::Create({0, 0}, {0, 0}));
    EXPECT_EQ(calc.GetArrayInfo().ArrayTrans2, TPoint2D());
    EXPECT_EQ(calc.NFPRequestCount(), 1);
  }
  // An overlap of exactly the minimum is no common edge.
  {
    TCoedgeNFPCalculator calc(Engine, *pack, nullptr, 0.0, 5.0, false);
    calc.SetArrayInfo(TArrayInfo::Create({1, 0}, {0, 0}));
    EXPECT_EQ(calc.GetArrayInfo().ArrayTrans1, TPoint2D());
    TCoedgeNFPCalculator below(Engine, *pack, nullptr, 0.0, 4.99, false);
    below.SetArrayInfo(TArrayInfo::Create({1, 0}, {0, 0}));
    EXPECT_NEAR(below.GetArrayInfo().ArrayTrans1.x, 10.0, 1e-6);
  }
  // The first touch (10, 0) meets the low member's side of exactly 5; the next crossing (20, 0)
  // puts a tall member against the right one with 20.
  {
    TTestPart low(42, RectShape(0, 0, 10, 5)), tall(43, RectShape(0, 0, 10, 20));
    TNestGeometricPack three(Engine);
    three.Add(NoRefShared<IENestPart>(&low), TPoint2D(0, 0), 0.0);
    three.Add(NoRefShared<IENestPart>(&tall), TPoint2D(0, 20), 0.0);
    three.Add(NoRefShared<IENestPart>(&tall), TPoint2D(30, 20), 0.0);
    TCoedgeNFPCalculator calc(Engine, three, nullptr, 0.0, 5.0, false);
    calc.SetArrayInfo(TArrayInfo::Create({1, 0}, {0, 0}));
    EXPECT_NEAR(calc.GetArrayInfo().ArrayTrans1.x, 20.0, 1e-6);
  }
  // A sheared part: the first step (5, 0) is a third of its box, so the second direction is
  // tested against a row of 5 copies.
  TTestPart sheared(41, PolyShape({{0, 0}, {5, 0}, {15, 10}, {10, 10}}));
  auto shearedPack = PackOf(sheared);
  TCoedgeNFPCalculator calc(Engine, *shearedPack, nullptr, 0.0, 1.0, false);
  calc.SetArrayInfo(TArrayInfo::Create({1, 0}, {0, 1}));
  const TArrayInfo a = calc.GetArrayInfo();
  EXPECT_NEAR(a.ArrayTrans1.x, 5.0, 1e-6);
  EXPECT_EQ(calc.LastRowCopies(), 5);
}

TEST_F(CoedgeCalcTest, DefaultFactoryMakesTheEngineCalculator) {
  auto pack = PackOf(Rect);
  std::unique_ptr<TAutoCoedgeNFPCalculator> calc =
      TAutoCoedgeNFPCalculator::Create(Engine, *pack, nullptr, 0.0, 1.0, false);
  EXPECT_NE(dynamic_cast<TCoedgeNFPCalculator*>(calc.get()), nullptr);
  calc->SetArrayInfo(TArrayInfo::Create({0, 1}, {0, 0}));
  EXPECT_NEAR(calc->GetArrayInfo().ArrayTrans1.y, 10.0, 1e-6);
}

TEST_F(CoedgeCalcTest, PairTest) {
  auto pack = PackOf(Rect);
  EXPECT_TRUE(TCoedgeCaculator::TryGeoPackCoedge(*pack, *pack, 0.0, Pi, 5.0, false));
  EXPECT_FALSE(TCoedgeCaculator::TryGeoPackCoedge(*pack, *pack, 0.0, Pi, 25.0, false));
  // A line of exactly the minimum takes part.
  EXPECT_TRUE(TCoedgeCaculator::TryGeoPackCoedge(*pack, *pack, 0.0, Pi, 20.0, false));
  // Same edges only: sides of 10 and 10.01 make no info.
  TTestPart a(50, RectShape(0, 0, 10, 10)), b(51, RectShape(0, 0, 10.01, 10.01));
  auto pa = PackOf(a), pb = PackOf(b);
  EXPECT_FALSE(TCoedgeCaculator::TryGeoPackCoedge(*pa, *pb, 0.0, Pi, 5.0, true));
  EXPECT_TRUE(TCoedgeCaculator::TryGeoPackCoedge(*pa, *pb, 0.0, Pi, 5.0, false));
}

// Directions just either side of angle 0 are one direction within the tolerance of short lines,
// on both sides' orders; a half-turned part whose only long lines bend there finds its edge.
TEST(CoedgePairTest, DirectionsAcrossAngleZeroCompareEqual) {
  const double e = 0.0001;
  auto line = [](double Angle, double Length) {
    return TCoedgeLine{TLine2D(0, 0, Length * std::cos(Angle), Length * std::sin(Angle)), Angle, Length, -1};
  };
  EXPECT_EQ(TCoedgeCaculator::SubCompareByAngle(line(e, 1), line(2 * Pi - e, 1)), 0);
  EXPECT_EQ(TCoedgeCaculator::SubCompareByAngle(line(2 * Pi - e, 1), line(e, 1)), 0);
  EXPECT_EQ(TCoedgeCaculator::ObjCompareByAngle(line(Pi + e, 1), line(Pi - e, 1)), 0);
  EXPECT_EQ(TCoedgeCaculator::ObjCompareByAngle(line(Pi - e, 1), line(Pi + e, 1)), 0);
  // Longer lines have a smaller tolerance (0.0001 at a length of 10): apart.
  EXPECT_EQ(TCoedgeCaculator::SubCompareByAngle(line(e, 10), line(2 * Pi - e, 10)), -1);
  EXPECT_EQ(TCoedgeCaculator::SubCompareByAngle(line(e, 1), line(Pi + e, 1)), -1);

  // Bottom sides of length 4 at 2π − 0.0001 and 0.0001; every other side is shorter than 3.5.
  TNestEngine engine(false, "v");
  TTestPart bent(60, PolyShape({{0, 0}, {4, -0.0004}, {8, 0}, {5, 1}, {3, 1}}));
  TNestGeometricPack pack(engine);
  pack.Add(NoRefShared<IENestPart>(&bent), TPoint2D(), 0.0);
  EXPECT_TRUE(TCoedgeCaculator::TryGeoPackCoedge(pack, pack, 0.0, Pi, 3.5, false));
  EXPECT_FALSE(TCoedgeCaculator::TryGeoPackCoedge(pack, pack, 0.0, Pi, 4.5, false));
}

namespace {

// The area shared by the ring and its half-turned copy moved by At (integer units).
double OverlapWithHalfTurn(const std::vector<TPoint2D>& Ring, const TIntPoint& At) {
  TPath a, b;
  for (const TPoint2D& p : Ring) {
    a.push_back(TPathUtils::CreateIntPoint(p));
    const TIntPoint q = TPathUtils::CreateIntPoint(TPoint2D(-p.x, -p.y));
    b.push_back(TIntPoint(q.X + At.X, q.Y + At.Y));
  }
  double area = 0.0;
  for (const TPath& r : TClipperUtils::Intersection({a}, {b})) area += std::fabs(ClipperLib::Area(r));
  return area / (IntScale * IntScale);
}

}  // namespace

TEST(CoedgeGroupLines, NonConvexPartKeepsOnlyTouchingPositions) {
  // A comb: pairs of facing lines also line up where its teeth run into the copy's. Positions
  // within the common-edge tolerance of touching overlap by at most that tolerance along an edge.
  const std::vector<TPoint2D> comb = {{0, 0},   {30, 0},  {30, 15}, {26, 15}, {26, 5}, {17, 5},
                                      {17, 15}, {13, 15}, {13, 5},  {4, 5},   {4, 15}, {0, 15}};
  TVPolyline2D ring(comb);
  ring.Close();
  TVHPolygonList shape;
  shape.Add(TVHPolygon(ring));
  TNestEngine engine(false, "v");
  TTestPart part(30, shape);
  TNestGeometricPack pack(engine);
  pack.Add(NoRefShared<IENestPart>(&part), TPoint2D(), 0.0);
  TCoedgeNFPCalculator calc(engine, pack, nullptr, 0.0, 1.0, false);
  const std::unique_ptr<TAutoCoedgeInfoPack> lines = calc.GetGroupResult();
  ASSERT_GT(lines->Count(), 0);
  for (const TAutoCoedgeInfo& info : *lines) {
    const TPath path = info.NFPPath();
    for (std::size_t i = 0; i < path.size(); ++i) {
      EXPECT_LT(OverlapWithHalfTurn(comb, path[i]), 0.1) << path[i].X << ", " << path[i].Y;
      if (i + 1 < path.size()) {
        const TIntPoint mid((path[i].X + path[i + 1].X) / 2, (path[i].Y + path[i + 1].Y) / 2);
        EXPECT_LT(OverlapWithHalfTurn(comb, mid), 0.1) << mid.X << ", " << mid.Y;
      }
    }
  }
}

// The pairwise test walks both sides' lines in their own sort orders: the moving pack's lines by
// their direction, the fixed pack's by their direction turned half a turn. Each case has one pair
// of facing long lines and, before its match in the outline, a long line that a walk in any other
// order meets first and steps past the match on (the moving pack stands left of the fixed one,
// its right side going up against the fixed pack's left side going down).
TEST(CoedgePairTest, BothSidesAreWalkedInTheirOwnOrder) {
  struct TCase {
    const char* Name;
    TVPoint2DList Moving, Fixed;
  };
  const TCase cases[] = {
      // Moving: left (π), diagonal, up (π/2) in the outline; fixed: only its left side down.
      {"moving side", {{20, 20}, {0, 20}, {20, 0}}, {{0, 20}, {0, 0}, {3, 10}}},
      // Moving: only its right side up; fixed: a line at 2.16 rad before its left side down.
      {"fixed side", {{20, 0}, {20, 20}, {17, 10}}, {{10, 5}, {0, 20}, {0, 0}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TNestEngine engine(false, "v");
    TTestPart moving(70, RingShape(c.Moving)), fixed(71, RingShape(c.Fixed));
    TNestGeometricPack a(engine), b(engine);
    a.Add(NoRefShared<IENestPart>(&moving), TPoint2D(), 0.0);
    b.Add(NoRefShared<IENestPart>(&fixed), TPoint2D(), 0.0);
    EXPECT_TRUE(TCoedgeCaculator::TryGeoPackCoedge(a, b, 0.0, 0.0, 15.0, false));
    EXPECT_FALSE(TCoedgeCaculator::TryGeoPackCoedge(a, b, 0.0, 0.0, 20.5, false));
  }
}
