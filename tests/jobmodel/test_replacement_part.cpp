// Replacement parts of an input part, its plain engine parts and the line-arc structure test.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "jobmodel/CircleLikeShapes.h"
#include "jobmodel/JobTestUtil.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

// An input part whose shape class a test sets (as the classification would find it).
class TClassPart : public TNestPart {
 public:
  using TNestPart::TNestPart;
  void SetFeature(std::uint8_t feature) { FShapeFeature = feature; }
};

TNsPartParam Params(std::int32_t priority, std::int32_t nestPriority, bool mirrorNest) {
  TNsPartParam p;
  p.Priority = priority;
  p.NestPriority = nestPriority;
  p.MirrorNest = mirrorNest;
  p.GapDist = 1.5;
  p.MaxRotationCount = 3;
  return p;
}

std::unique_ptr<TClassPart> Part(TJobFixture& f, const TVHPolygonList& outline, std::int32_t amount,
                                 std::uint8_t feature, TNsPartParam param = TNsPartParam()) {
  auto part = std::make_unique<TClassPart>(&f.Doc, std::make_shared<THostPart>(f.Engine, outline, amount, param),
                                           false, 0.0, false, false);
  part->SetFeature(feature);
  return part;
}

TVHPolygonList One(TVHPolygon polygon) {
  TVHPolygonList list;
  list.Add(std::move(polygon));
  return list;
}

// The closed outline of a 100 × 50 rectangle with n points (the closing point counted).
TVPolyline2D DenseRect(int n) {
  TVPolyline2D ring;
  const int perSide = (n - 1) / 4, extra = (n - 1) % 4;
  const TPoint2D corners[] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}};
  for (int side = 0; side < 4; ++side) {
    const int k = perSide + (side < extra ? 1 : 0);
    for (int i = 0; i < k; ++i) ring.Add(corners[side] + (corners[side + 1] - corners[side]) * (double(i) / k));
  }
  ring.Add(TPoint2D(0, 0));
  return ring;
}

// A circle of radius 1000 (n points, the closing point counted) with a downward spike of the
// given length, which lowers the fill ratio below that of a circle.
TVPolyline2D SpikedCircle(int n, double spike) {
  TVPolyline2D ring;
  const int m = n - 1 - (spike > 0 ? 2 : 0);
  for (int i = 0; i < m; ++i) {
    const double a = -Pi / 2 + 2 * Pi * i / m;
    if (i == 0 && spike > 0) {
      ring.Add(TPoint2D(-3, -1000));
      ring.Add(TPoint2D(0, -1000 - spike));
      ring.Add(TPoint2D(3, -1000));
      continue;
    }
    ring.Add(TPoint2D(1000 * std::cos(a), 1000 * std::sin(a)));
  }
  ring.Add(ring[0]);
  return ring;
}

}  // namespace

TEST(ReplacementPart, RectangleRules) {
  struct TCase {
    int points;
    std::int32_t total;
    std::int32_t partsCount;
    bool replaced;
  };
  for (const TCase c : {TCase{81, 7, 0, true},     // 567 > 500
                        TCase{81, 6, 0, false},    // 486
                        TCase{81, 6, 201, true},   // by the kind count
                        TCase{81, 3, 0, false},    // total not above 3
                        TCase{50, 7, 101, false},  // 101 kinds need more than 50 points
                        TCase{51, 7, 101, true}, TCase{31, 7, 201, true}, TCase{30, 7, 201, false}}) {
    TJobFixture f;
    auto part = Part(f, One(TVHPolygon(DenseRect(c.points))), c.total, 2);
    ASSERT_EQ(part->OutlinePoints(), c.points);
    auto replacement = part->CalcSimplifiedPart(c.partsCount);
    EXPECT_EQ(replacement != nullptr, c.replaced) << c.points << " " << c.total << " " << c.partsCount;
  }
  // Not rectangle-like, too small or not full enough: never.
  TJobFixture f;
  EXPECT_EQ(Part(f, One(TVHPolygon(DenseRect(81))), 7, 1)->CalcSimplifiedPart(300), nullptr);
  TVPolyline2D small = DenseRect(81);
  for (std::size_t i = 0; i < small.Count(); ++i) small[i] = small[i] * 0.1;
  EXPECT_EQ(Part(f, One(TVHPolygon(small)), 7, 2)->CalcSimplifiedPart(300), nullptr);
}

TEST(ReplacementPart, RectangleReplacementTakesOverThePart) {
  TNsParam param;
  param.NestPriority = 0;
  TJobFixture f(param);
  TVHPolygon polygon(DenseRect(81));
  TVPolyline2D hole = RectRing(10, 10, 20, 20);
  hole.SetIsClockwise(true);
  polygon.Add(hole);
  auto part = Part(f, One(polygon), 7, 2, Params(4, 3, true));
  part->AddAmount(-2);
  part->SetRotCount(3);
  part->SetArcType(0);
  part->SetArcLength(12.5);

  const auto replacement = part->CalcSimplifiedPart(0);
  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(replacement->GetAmount(), 7);  // the replaced part's total
  EXPECT_EQ(replacement->GetTotal(), 7);
  EXPECT_EQ(replacement->InitTotal(), 7);
  EXPECT_EQ(replacement->Priority(), 4);
  EXPECT_EQ(replacement->GetNestPriority(), 3);
  EXPECT_DOUBLE_EQ(replacement->GetGapDist(), 1.5);
  EXPECT_EQ(replacement->RotCount(), part->RotCount());
  EXPECT_EQ(replacement->RotLimit(), part->RotLimit());
  EXPECT_EQ(replacement->ArcType(), 0);
  EXPECT_DOUBLE_EQ(replacement->ArcLength(), 12.5);
  EXPECT_DOUBLE_EQ(replacement->UnitAngle(), part->UnitAngle());
  EXPECT_DOUBLE_EQ(replacement->GetMaxHole(), part->GetMaxHole());
  EXPECT_DOUBLE_EQ(replacement->GetRegularAngle(), 361.0);
  EXPECT_EQ(replacement->Source(), part->Source());
  // Mirror nesting is taken over: with a twin the replacement nests mirrored copies.
  replacement->SetMirror(std::make_unique<TNestMirrorPart>(
      &f.Doc, std::make_shared<THostPart>(f.Engine, One(TVHPolygon(DenseRect(81))), 1), false, 0.0, false, false));
  EXPECT_TRUE(replacement->GetMirrorNest());

  // The box as outer loop, the holes kept, counter-clockwise; the line-arc outline is the old one.
  const TVHPolygonList& polygons = *replacement->GetPolygons();
  ASSERT_EQ(polygons.Count(), 1u);
  ASSERT_EQ(polygons[0].Count(), 2u);
  EXPECT_EQ(polygons[0].Outer().Count(), 5u);
  EXPECT_EQ(polygons[0].Outer().BoundBox(), TRect2D(0, 0, 100, 50));
  EXPECT_GT(polygons[0].Outer().Area(), 0.0);
  EXPECT_NEAR(std::fabs(polygons[0][1].Area()), 100.0, 1e-9);
  EXPECT_EQ(*replacement->GetOriShape(), *part->GetOriShape());
  EXPECT_DOUBLE_EQ(replacement->GetHullArea(), 5000.0);
  EXPECT_DOUBLE_EQ(replacement->GetFillRatio(), 1.0);
  EXPECT_NEAR(replacement->GetArea(), 4900.0, 1e-9);
  // The replacement presents itself to the engine through its own pack.
  ASSERT_EQ(replacement->GetGeometricInfo()->Count(), 1);
  EXPECT_EQ(replacement->GetGeometricInfo()->GetNestPart(0).get(), static_cast<IENestPart*>(replacement.get()));

  // A slave gets none.
  TClassPart master(&f.Doc, std::make_shared<THostPart>(f.Engine, One(TVHPolygon(DenseRect(81))), 7), false, 0.0,
                    false, false);
  part->SetMasterInfo({&master, 0.0, TPoint2D()});
  EXPECT_EQ(part->CalcSimplifiedPart(500), nullptr);
}

TEST(ReplacementPart, CircleRules) {
  TNsParam param;
  TJobFixture f(param);
  // 400 points, a 70 spike: fill about 0.76, enclosing radius 1035 (1.75 % of the width off).
  auto part = Part(f, One(TVHPolygon(SpikedCircle(400, 70))), 5, 3);
  ASSERT_GT(part->OutlinePoints(), 250);
  ASSERT_LT(part->GetFillRatio(), 0.77);
  const auto replacement = part->CalcSimplifiedPart(1);
  ASSERT_NE(replacement, nullptr);
  const TVPolyline2D& outer = (*replacement->GetPolygons())[0].Outer();
  EXPECT_GE(outer.Count(), 11u);
  EXPECT_TRUE(outer.IsClosed());
  // Its corners lie on one circle about the enclosing circle's centre, a little beyond it, so
  // that its chords pass outside the part.
  TPoint2D centre;
  const double radius = TPointsBasicAlgo::FindMinCircle((*part->GetPolygons())[0].Outer(), centre);
  const double grown = outer[0].DistanceTo(centre);
  EXPECT_GT(grown, radius);
  EXPECT_LT(grown, radius + 0.15);
  for (const TPoint2D& p : outer.Points()) EXPECT_NEAR(p.DistanceTo(centre), grown, 1e-6);
  EXPECT_EQ(ReachOutside((*part->GetPolygons())[0].Outer(), outer), 0.0);
  EXPECT_EQ(replacement->GetAmount(), 5);

  // Exactly 250 points, a radius 2 % of the width off, or the rectangle rules: none.
  EXPECT_EQ(Part(f, One(TVHPolygon(SpikedCircle(250, 70))), 5, 3)->CalcSimplifiedPart(1), nullptr);
  EXPECT_EQ(Part(f, One(TVHPolygon(SpikedCircle(400, 82))), 5, 3)->CalcSimplifiedPart(1), nullptr);
  EXPECT_EQ(Part(f, One(TVHPolygon(SpikedCircle(400, 70))), 5, 1)->CalcSimplifiedPart(1), nullptr);
  EXPECT_EQ(Part(f, One(TVHPolygon(SpikedCircle(400, 0))), 5, 3)->CalcSimplifiedPart(1), nullptr);  // fill 0.785
}

// Circle-like parts near the rules, classified as the job would: the circle replacement is made,
// holds the whole part and stays close to the enclosing circle. The part's own outline is the one
// the construction left (a dense outer loop is simplified and grown there).
TEST(ReplacementPart, CircleReplacementHoldsThePart) {
  struct TCase {
    const char* Name;
    TVPolyline2D Ring;
    bool CommonCut;  // simplified at the finer tolerance
  };
  const TCase cases[] = {
      {"gear of 95 teeth", Gear(95, 56.0, 61.5, 0.6), false},
      {"gear of 105 teeth", Gear(105, 56.768, 61.564, 0.6075), false},
      {"gear of 105 teeth, common cutting", Gear(105, 56.768, 61.564, 0.6075), true},
      {"gear of 150 teeth, fill near 0.77", Gear(150, 90.0, 94.0, 0.55), false},
      {"gear of 190 teeth", Gear(190, 112.0, 118.0, 0.5), false},
      {"fine gear of 400 teeth", Gear(400, 195.0, 200.0, 0.5), false},
      {"bumpy circle, fill near 0.77", BumpyCircle(900, 100.0, 30, 1.5), false},
      {"scalloped circle", ScallopedCircle(400, 100.0, 30, 3.0, 1.0), false},
      {"scalloped circle, sharp cusps", ScallopedCircle(900, 100.0, 60, 1.5, 0.5), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TNsParam param;
    param.CoedgeAll = c.CommonCut;
    param.CheckSafeGap = false;
    TJobFixture f(param);
    TNestPart part(&f.Doc, std::make_shared<THostPart>(f.Engine, One(TVHPolygon(c.Ring)), 5), false, 0.0, false,
                   false);
    ASSERT_EQ(part.GetShapeFeature(), 3);
    ASSERT_GT(part.OutlinePoints(), 250);
    ASSERT_LT(part.GetFillRatio(), 0.77);
    const auto replacement = part.CalcSimplifiedPart(1);
    ASSERT_NE(replacement, nullptr);
    const TVPolyline2D& own = (*part.GetPolygons())[0].Outer();
    const TVPolyline2D& outer = (*replacement->GetPolygons())[0].Outer();
    EXPECT_LT(outer.Count(), own.Count());
    EXPECT_EQ(ReachOutside(c.Ring, own), 0.0);  // the part's own simplified outline holds it too
    EXPECT_EQ(ReachOutside(own, outer), 0.0);
    EXPECT_EQ(ReachOutside(c.Ring, outer), 0.0);
    // No more than the chords' depth beyond the enclosing circle.
    TPoint2D centre;
    const double radius = TPointsBasicAlgo::FindMinCircle(own, centre);
    for (const TPoint2D& p : outer.Points()) EXPECT_LT(p.DistanceTo(centre), radius + 0.15);
  }
}

// A replacement that would leave material of the part outside is not made: a ring around a hole
// holding an island of the same part (the replacement keeps the hole but not the island).
TEST(ReplacementPart, NoReplacementLeavesMaterialOut) {
  struct TCase {
    const char* Name;
    TVPolyline2D Ring;
    std::uint8_t Feature;
    TRect2D Hole;
  };
  const TCase cases[] = {
      {"circle", Gear(105, 56.768, 61.564, 0.6075), 3, TRect2D(-20, -20, 20, 20)},
      {"rectangle", DenseRect(81), 2, TRect2D(20, 10, 60, 40)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TJobFixture f;
    TVHPolygon ring(c.Ring);
    TVPolyline2D hole = RectRing(c.Hole.xmin, c.Hole.ymin, c.Hole.xmax, c.Hole.ymax);
    hole.SetIsClockwise(true);
    ring.Add(hole);
    // Without the island the replacement is made.
    ASSERT_NE(Part(f, One(ring), 7, c.Feature)->CalcSimplifiedPart(300), nullptr);
    TVHPolygonList withIsland = One(ring);
    withIsland.Add(TVHPolygon(RectRing(c.Hole.xmin + 5, c.Hole.ymin + 5, c.Hole.xmax - 5, c.Hole.ymax - 5)));
    auto part = Part(f, withIsland, 7, c.Feature);
    ASSERT_EQ(part->GetPolygons()->Count(), 2u);
    EXPECT_EQ(part->CalcSimplifiedPart(300), nullptr);
  }
}

TEST(ReplacementPart, ReplacementOfATurnedPartKeepsItsAngleWithoutPack) {
  TJobFixture f;
  TVPolyline2D ring = DenseRect(81);
  ring.Rotate(30 * Pi / 180);
  auto part = Part(f, One(TVHPolygon(ring)), 9, 2);
  const double angle = part->CalcRegularAngle();
  ASSERT_NE(part->RegularGeom(), nullptr);
  auto copy = TNestPart::CreateNewPart(*part, (*part->GetPolygons())[0]);
  EXPECT_DOUBLE_EQ(copy->GetRegularAngle(), angle);
  EXPECT_EQ(copy->CalcRegularAngle(), angle);
  EXPECT_EQ(copy->RegularGeom(), nullptr);
  EXPECT_EQ(copy->RegularBoundBox(), copy->BoundBox());
  EXPECT_DOUBLE_EQ(copy->RegularWidth(), copy->GetWidth());
  // Its outline overlaps the original's at the same turn.
  TPoint2D trans;
  EXPECT_NEAR(copy->RegularOverlapArea(part.get(), trans), 5000.0, 0.05);
  EXPECT_NEAR(trans.x, 0.0, 1e-9);
  EXPECT_NEAR(trans.y, 0.0, 1e-9);

  TVHPolygon empty;
  EXPECT_THROW(TNestPart::CreateNewPart(*part, empty), ENestError);
}

TEST(ReplacementPart, EnginePartsAndStructure) {
  TJobFixture f;
  TVHPolygon polygon(TVPolyline2D({{0, 0}, {40, 0}, {40, 10}, {20, 5}, {0, 10}, {0, 0}}));
  TVPolyline2D hole = RectRing(2, 2, 4, 4);
  hole.SetIsClockwise(true);
  polygon.Add(hole);
  auto part = Part(f, One(polygon), 1, 1);

  const auto outline = part->CreateOutlineNePart();
  EXPECT_EQ(outline->GetName(), "Vantel");
  EXPECT_TRUE(outline->CanCoEdge());
  ASSERT_EQ(outline->GetShape()->Count(), 1u);
  EXPECT_EQ((*outline->GetShape())[0].Count(), 1u);  // the outer loop alone
  EXPECT_EQ((*outline->GetShape())[0].Outer(), (*part->GetPolygons())[0].Outer());
  ASSERT_EQ(outline->GetOriShape()->Count(), 1u);
  EXPECT_EQ((*outline->GetOriShape())[0].Count(), 1u);
  EXPECT_EQ((*outline->GetOriShape())[0].Outer(), (*part->GetOriShape())[0].Outer());

  const auto convex = part->CreateConvexNePart();
  EXPECT_EQ(convex->GetName(), "Vantel");
  EXPECT_FALSE(convex->CanCoEdge());
  EXPECT_TRUE(convex->GetOriShape()->Empty());
  ASSERT_EQ(convex->GetShape()->Count(), 1u);
  EXPECT_NEAR(std::fabs((*convex->GetShape())[0].Outer().Area()), 400.0, 1e-9);

  // A part that may not share edges gives an outline part without line-arc outline.
  TNsPartParam noCommon;
  noCommon.DisableCoedge = true;
  auto lonely = Part(f, One(polygon), 1, 1, noCommon);
  EXPECT_TRUE(lonely->CreateOutlineNePart()->GetOriShape()->Empty());

  // Structure: the same counts of polygons, loops and segments.
  EXPECT_TRUE(part->OriShapeIsSameCount(part.get()));
  EXPECT_TRUE(part->OriShapeIsSameCount(lonely.get()));
  auto plain = Part(f, One(TVHPolygon(polygon.Outer())), 1, 1);
  EXPECT_FALSE(part->OriShapeIsSameCount(plain.get()));
  auto rect = Part(f, RectList(0, 0, 40, 10), 1, 1);
  EXPECT_FALSE(plain->OriShapeIsSameCount(rect.get()));  // 5 segments against 4
  TTestShape shape(&f.Doc, RectList(0, 0, 40, 10));
  EXPECT_FALSE(part->OriShapeIsSameCount(&shape));
  EXPECT_FALSE(part->OriShapeIsSameCount(nullptr));
}

TEST(ReplacementPart, EnginePartsOfAPartWithoutOutline) {
  TJobFixture f;
  auto part = TNestPart::CreateTemp(&f.Doc, TVHPolygon(RectRing(0, 0, 10, 10)), 1, 0.0);
  part->GetPolygons()->Clear();
  auto error = [](const std::function<void()>& fn) {
    try {
      fn();
    } catch (const ENestError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(error([&] { part->CreateOutlineNePart(); }), "Error In FUNC[CreateOutlineNePart]");
  EXPECT_EQ(error([&] { part->CreateConvexNePart(); }), "Error In FUNC[CreateConvexNePart]");
  EXPECT_EQ(part->CalcSimplifiedPart(500), nullptr);
}
