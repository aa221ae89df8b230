// Part shapes: per-angle caches and their keys, lazy values and MABB measures, twins and copies,
// orientation, contact, overlap and area measures, comparers, and concurrent readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/GeometricPack.h"
#include "jobmodel/JobTestUtil.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "platform/geometry/GeometryLog.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

void ExpectRectNear(const TRect2D& a, const TRect2D& b, double tol = 1e-9) {
  EXPECT_NEAR(a.xmin, b.xmin, tol);
  EXPECT_NEAR(a.ymin, b.ymin, tol);
  EXPECT_NEAR(a.xmax, b.xmax, tol);
  EXPECT_NEAR(a.ymax, b.ymax, tol);
}

// A square frame: outer 0..10, hole 2..8.
TVHPolygonList Frame() {
  // The area is 100 − 36 = 64. The hole is a second ring of the same polygon, so OutputGeometry
  // has two rings to write.
  TVHPolygon polygon(RectRing(0, 0, 10, 10));
  TVPolyline2D hole = RectRing(2, 2, 8, 8);
  hole.SetIsClockwise(true);
  polygon.Add(hole);
  TVHPolygonList list;
  list.Add(polygon);
  return list;
}

// An L: 0..20 × 0..5 with 0..5 × 5..20.
TVHPolygonList LShape() {
  TVHPolygonList list;
  // The ring is closed by repeating the first point. The area is 20 × 5 + 5 × 15 = 175 in a 20 ×
  // 20 box, which is where the fill 175 / 400 in the UnitAngle test comes from.
  list.Add(TVHPolygon(TVPolyline2D({{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 20}, {0, 20}, {0, 0}})));
  return list;
}

}  // namespace

TEST(PartShape, AngleKeysShareOneEntry) {
  TJobFixture f;
  TTestShape s(&f.Doc, RectList(0, 0, 30, 10));
  // The key is the angle in degrees times 10000, rounded: 0.00014 gives 1.4 and so 1, 0.00016
  // gives 1.6 and so 2. Negative angles are lifted by 360 before rounding. An angle just below 360
  // can therefore round up to 3600000, a different key from that of angle 0.
  EXPECT_EQ(TNestPartShape::AngleKey(90), 900000);
  EXPECT_EQ(TNestPartShape::AngleKey(90.0), 900000);
  EXPECT_EQ(TNestPartShape::AngleKey(-90), 2700000);
  EXPECT_EQ(TNestPartShape::AngleKey(0.00014), 1);
  EXPECT_EQ(TNestPartShape::AngleKey(0.00016), 2);
  EXPECT_EQ(TNestPartShape::AngleKey(-0.00004), 3600000);      // not wrapped
  EXPECT_EQ(TNestPartShape::AngleKey(359.99999999), 3600000);  // not wrapped

  // Integer 90, floating 90.0 and 450.0 must share one entry, so the cache count stays 1 after
  // three calls.
  const TRect2D a = s.BoundBoxOfAngle(90);
  const TRect2D b = s.BoundBoxOfAngle(90.0);
  const TRect2D c = s.BoundBoxOfAngle(450.0);
  EXPECT_EQ(s.BoundBoxCacheCount(), 1u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  // A quarter turn about the origin takes 0..30 × 0..10 to −10..0 × 0..30.
  ExpectRectNear(a, TRect2D(-10, 0, 0, 30));

  const TRect2D d = s.BoundBoxOfAngle(270);
  EXPECT_EQ(s.BoundBoxCacheCount(), 2u);
  EXPECT_EQ(s.BoundBoxOfAngle(-90), d);
  EXPECT_EQ(s.BoundBoxOfAngle(-90.0), d);
  EXPECT_EQ(s.BoundBoxCacheCount(), 2u);
  ExpectRectNear(d, TRect2D(0, -30, 10, 0));

  // The centre (15, 5) turns to (−5, 15). The x value is asked at 90 and the y value at 450, and
  // both come from one cached centroid.
  EXPECT_NEAR(s.XGravity(90), -5.0, 1e-9);
  EXPECT_NEAR(s.YGravity(450.0), 15.0, 1e-9);
  EXPECT_EQ(s.GravityCacheCount(), 1u);
}

TEST(PartShape, BoxesIgnoreHolesCentroidCountsThem) {
  TJobFixture f;
  TVHPolygonList withHole;
  TVHPolygon polygon(RectRing(0, 0, 10, 10));
  polygon.Add(RectRing(5, 2, 9, 8));  // an off-centre hole
  withHole.Add(polygon);
  TTestShape holed(&f.Doc, withHole);
  TTestShape plain(&f.Doc, RectList(0, 0, 10, 10));
  // The boxes agree at 30 degrees although one shape has a hole, since holes lie inside the outer
  // loop and add nothing to the extent.
  EXPECT_EQ(holed.BoundBoxOfAngle(30.0), plain.BoundBoxOfAngle(30.0));
  // Material 100 − 24: centre x = (100·5 − 24·7) / 76.
  EXPECT_NEAR(holed.XGravity(0), (500.0 - 168.0) / 76.0, 1e-9);
  // The hole spans 2..8 in y, centred on 5 like the square, so only the x coordinate of the
  // centroid moves: from 5 to 332 / 76, about 4.37.
  EXPECT_NEAR(holed.YGravity(0), 5.0, 1e-9);
  EXPECT_NEAR(plain.XGravity(0.0), 5.0, 1e-9);
}

TEST(PartShape, WidthLengthAndEdges) {
  TJobFixture f;
  TTestShape s(&f.Doc, RectList(0, 0, 30, 10));
  // The fill is set by hand because it chooses the source of the edge lengths. With 1.0 they come
  // from the box, with 0.5 from the MABB; on an upright rectangle both must give 10 and 30.
  s.SetFill(1.0);
  s.SetHull(300.0);
  EXPECT_DOUBLE_EQ(s.GetWidth(), 10.0);
  EXPECT_DOUBLE_EQ(s.Length(), 30.0);
  EXPECT_DOUBLE_EQ(s.ShortEdgeLength(), 10.0);
  EXPECT_DOUBLE_EQ(s.LongEdgeLength(), 30.0);
  EXPECT_DOUBLE_EQ(s.RegularHalfPerimeter(), 40.0);
  // Below the fill bound the MABB answers.
  s.SetFill(0.5);
  EXPECT_NEAR(s.ShortEdgeLength(), 10.0, 1e-9);
  EXPECT_NEAR(s.LongEdgeLength(), 30.0, 1e-9);
  EXPECT_NEAR(s.MabbWidth(), 10.0, 1e-9);
  EXPECT_NEAR(s.MabbEdgeRatio(), 3.0, 1e-9);
  EXPECT_NEAR(s.MabbRatio(), 1.0, 1e-9);
  EXPECT_NEAR(s.NestArea(), 300.0, 1e-6);
  // The MABB is a ring of four corners without a repeated closing point. Code that walks its edges
  // has to wrap round to the first corner itself.
  EXPECT_EQ(s.GetMabb().Count(), 4u);
  EXPECT_EQ(s.PartCount(), 1);
}

TEST(PartShape, MabbEdgeTieAndBoundRotation) {
  TJobFixture f;
  TTestShape square(&f.Doc, RectList(0, 0, 10, 10));
  const TVPolyline2D& m = square.GetMabb();
  ASSERT_EQ(m.Count(), 4u);
  // On a square no edge is longer than the other, so the order of the corners settles the tie:
  // true gives the first edge, false the one after it.
  EXPECT_EQ(square.MabbEdgeVec(true), m[0] - m[1]);
  EXPECT_EQ(square.MabbEdgeVec(false), m[1] - m[2]);
  EXPECT_DOUBLE_EQ(square.MabbEdgeRatio(), 1.0);

  TTestShape rect(&f.Doc, RectList(0, 0, 30, 10));
  // Starts at 1.0 so that the check for 0.0 shows the value was really written.
  double rot = 1.0;
  ExpectRectNear(rect.MabbBnd(rot), TRect2D(0, 0, 30, 10));
  EXPECT_EQ(rot, 0.0);

  // A long edge at 30 degrees turns back onto the x axis.
  TVHPolygonList turned = RectList(0, 0, 30, 10);
  turned.Rotate(Pi / 6);
  TTestShape tilted(&f.Doc, turned);
  const TRect2D bnd = tilted.MabbBnd(rot);
  // Both −30 and 150 degrees lay the long edge on the x axis. The remainder by π is 0 for either,
  // so the test does not prescribe which one is returned.
  EXPECT_NEAR(std::remainder(rot + Pi / 6, Pi), 0.0, 1e-9);
  EXPECT_NEAR(bnd.Width(), 30.0, 1e-9);
  EXPECT_NEAR(bnd.Height(), 10.0, 1e-9);
}

TEST(PartShape, CoverCircleOnlyForCircleLikeShapes) {
  TJobFixture f;
  TTestShape s(&f.Doc, RectList(0, 0, 6, 8));
  // Starts at (7, 7) to show that a shape without a circle still has the output reset to (0, 0)
  // and does not leave the caller's value.
  TPoint2D centre(7, 7);
  EXPECT_EQ(s.CoverCircle(centre), 0.0);
  EXPECT_EQ(centre, TPoint2D(0, 0));
  s.SetFeature(3);
  // The box is 6 × 8 with the diagonal 10, so the radius is 5 and the centre (3, 4).
  EXPECT_NEAR(s.CoverCircle(centre), 5.0, 1e-9);
  EXPECT_NEAR(centre.x, 3.0, 1e-9);
  EXPECT_NEAR(centre.y, 4.0, 1e-9);
}

TEST(PartShape, YGravityNormAndItsError) {
  TJobFixture f;
  TTestShape s(&f.Doc, RectList(0, 0, 30, 10));
  // The centroid height as a share of the box height: 5 / 10 at 0 degrees and 15 / 30 at 90.
  EXPECT_NEAR(s.YGravityNorm(0.0), 0.5, 1e-12);
  EXPECT_NEAR(s.YGravityNorm(90.0), 0.5, 1e-12);
  // A "hole" outside the outer loop pulls the centroid below the box (boxes use outer loops only).
  TVHPolygon odd(RectRing(0, 0, 10, 10));
  // Outer area 100 at height 5, minus 90 at height 14.5, leaves 10 with the centroid at (500 −
  // 1305) / 10 = −80.5. That is far below the box 0..10, so no value between 0 and 1 exists and
  // the call throws.
  odd.Add(RectRing(0, 10, 10, 19));
  TVHPolygonList list;
  list.Add(odd);
  TTestShape bad(&f.Doc, list);
  try {
    bad.YGravityNorm(0.0);
    FAIL() << "no error";
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "Error in FUNC[YGravityNorm]");
  }
  // Lock A was left: another thread can take it.
  std::thread other([&] { EXPECT_TRUE(bad.FCriticalSection.TryEnter()); bad.FCriticalSection.Leave(); });
  other.join();
}

TEST(PartShape, RotCountFromUnitAngle) {
  TJobFixture f;
  TTestShape s(&f.Doc);
  struct TCase {
    double unit;
    std::int32_t n, expected;
  };
  // The count is (n + 1) × unit / 360, rounded, less 1 and never below 0. For 180 and 3 that is 4
  // × 180 / 360 = 2, so 1. For 90 and 0 it is 0.25, rounded to 0, and the −1 is raised to 0. For
  // 45.4 and 7 it is 1.009, so 0.
  for (const TCase c : {TCase{90, 3, 0}, TCase{180, 3, 1}, TCase{360, 3, 3}, TCase{90, 0, 0}, TCase{180, 0, 0},
                        TCase{360, 0, 0}, TCase{45.4, 7, 0}, TCase{120, 5, 1}}) {
    s.SetUnitAngle(c.unit);
    s.SetRotCount(c.n);
    EXPECT_EQ(s.RotCount(), c.expected) << c.unit << " " << c.n;
    EXPECT_EQ(s.RotLimit(), c.expected);
  }
  // (2 + 1) × 180 / 360 = 1.5 rounds to 2 (even): one extra turn.
  s.SetUnitAngle(180);
  s.SetRotCount(2);
  EXPECT_EQ(s.RotCount(), 1);
  // (4 + 1) × 90 / 360 = 1.25 → 1: none.
  s.SetUnitAngle(90);
  s.SetRotCount(4);
  EXPECT_EQ(s.RotCount(), 0);
}

TEST(PartShape, TwinsAreOwnedOnce) {
  TJobFixture f;
  // Twins are built with a pointer to this counter and raise it when they are destroyed. It
  // exposes a leak (too low) as well as a double release (too high).
  std::atomic<int> destroyed{0};
  {
    TTestShape shape(&f.Doc, RectList(0, 0, 1, 1));
    auto twin = std::make_unique<TTestShape>(&f.Doc, RectList(0, 0, 1, 1), &destroyed);
    // The raw pointer is needed after the move, both to check the links and to see that the twin
    // outlives the copy below.
    TTestShape* raw = twin.get();
    shape.SetMirror(std::move(twin));
    EXPECT_EQ(shape.Mirror(), raw);
    EXPECT_EQ(raw->Mirror(), &shape);
    {
      // A copy refers to the twin and never frees it.
      TTestShape copy(&f.Doc);
      // CopyData hands on the link but not the ownership. The twin keeps pointing at its owner, so
      // the link is one-way for the copy, and the copy must not outlive the owner if its twin is
      // still to be used.
      shape.CopyData(copy);
      EXPECT_EQ(copy.Mirror(), raw);
      EXPECT_EQ(raw->Mirror(), &shape);
      copy.SetMirror(nullptr);  // only unlinks
      EXPECT_EQ(copy.Mirror(), nullptr);
    }
    // Neither the SetMirror(nullptr) on the copy nor the copy's end has destroyed the twin.
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(raw->Mirror(), &shape);
  }
  EXPECT_EQ(destroyed.load(), 1);

  // SetMirror(nil) destroys the twin and keeps the shape; a new twin replaces an owned one.
  destroyed = 0;
  TTestShape shape(&f.Doc, RectList(0, 0, 1, 1));
  shape.SetMirror(std::make_unique<TTestShape>(&f.Doc, TVHPolygonList(), &destroyed));
  shape.SetMirror(std::make_unique<TTestShape>(&f.Doc, TVHPolygonList(), &destroyed));
  // The second call has already destroyed the first twin, while the new one is alive. Clearing
  // then destroys that one too and brings the count to 2.
  EXPECT_EQ(destroyed.load(), 1);
  shape.SetMirror(nullptr);
  EXPECT_EQ(destroyed.load(), 2);
  EXPECT_EQ(shape.Mirror(), nullptr);
  EXPECT_DOUBLE_EQ(shape.GetWidth(), 1.0);

  // A twin moves from its owner to a replacement; the former owner no longer frees it.
  destroyed = 0;
  auto owner = std::make_unique<TTestShape>(&f.Doc);
  TTestShape replacement(&f.Doc);
  owner->SetMirror(std::make_unique<TTestShape>(&f.Doc, TVHPolygonList(), &destroyed));
  TNestPartShape* twin = owner->Mirror();
  // The overload with a raw pointer moves the ownership from one shape to another. It clears the
  // link in the former owner and turns the twin's back link to the new one. If the former owner
  // kept its claim, the twin would be freed twice.
  replacement.SetMirror(twin);
  EXPECT_EQ(owner->Mirror(), nullptr);
  EXPECT_EQ(twin->Mirror(), &replacement);
  owner.reset();
  EXPECT_EQ(destroyed.load(), 0);
  replacement.SetMirror(nullptr);
  EXPECT_EQ(destroyed.load(), 1);

  // A mirror never owns its source.
  TTestShape mirror(&f.Doc);
  // The flag has to be set before the call, because SetMirror refuses according to whether the
  // shape is itself a mirror. Ownership in both directions would make the two destroy each other.
  mirror.FTestIsMirror = true;
  EXPECT_THROW(mirror.SetMirror(std::make_unique<TTestShape>(&f.Doc)), ENestError);
}

TEST(PartShape, CopyDataCopiesTheListedFieldsOnly) {
  TJobFixture f;
  TTestShape source(&f.Doc, RectList(0, 0, 20, 10));
  // In order: unit angle, arc type, arc length, disable-common flag, priority and nest priority.
  // The target gets different values, so the checks below can tell a copied field from a kept one.
  // Only the unit angle and the arc type are copied.
  source.SetFields(90.0, 2, 7.5, true, 4, 3);
  source.SetFill(0.9);
  source.SetHull(123.0);
  source.SetFeature(2);
  source.SetIsLock(true);
  source.SetGap(2.5);
  TLABHPolygonList lab(RectList(0, 0, 20, 10), true);
  source.SetLAB(lab);
  // With the unit angle 90 this gives (7 + 1) × 90 / 360 = 2 and so a count of 1.
  source.SetRotCount(7);

  TTestShape target(&f.Doc, RectList(0, 0, 1, 1));
  target.SetFields(0.0, -1, 1.5, false, 9, 8);
  target.SetHull(55.0);
  // Fills the target's box cache for angle 0 before the copy, so that the last check can show that
  // CopyData leaves this cache alone.
  const TRect2D oldBox = target.BoundBoxOfAngle(0);
  // Has the width worked out in the source first, so there is a finished value for CopyData to
  // pass on.
  EXPECT_EQ(source.GetWidth(), 10.0);
  source.CopyData(target);

  EXPECT_EQ(target.GetId(), source.GetId());
  EXPECT_EQ(*target.GetPolygons(), *source.GetPolygons());
  EXPECT_DOUBLE_EQ(target.GetGapDist(), 2.5);
  ASSERT_NE(target.LABPolygons(), nullptr);
  EXPECT_EQ(*target.LABPolygons(), lab);
  EXPECT_TRUE(target.IsLock());
  EXPECT_EQ(target.UnitAngle(), 90.0);
  EXPECT_EQ(target.RotCount(), source.RotCount());
  EXPECT_EQ(target.RotLimit(), source.RotLimit());
  EXPECT_EQ(target.GetFillRatio(), 0.9);
  EXPECT_EQ(target.GetShapeFeature(), 2);
  EXPECT_EQ(target.ArcType(), 2);
  EXPECT_EQ(target.GetWidth(), 10.0);  // copied: the target's own box cache still holds the 1 × 1 box
  EXPECT_EQ(target.GetMabb(), source.GetMabb());
  EXPECT_EQ(target.GetConvexHull(), source.GetConvexHull());
  ASSERT_NE(target.GetGeometricInfo(), nullptr);
  // The pack is duplicated, not shared: both shapes have one, at different addresses.
  EXPECT_NE(target.GetGeometricInfo(), source.GetGeometricInfo());
  // Kept by the target.
  EXPECT_EQ(target.GetHullArea(), 55.0);
  EXPECT_EQ(target.ArcLength(), 1.5);
  EXPECT_FALSE(target.DisableCommon());
  EXPECT_EQ(target.Priority(), 9);
  EXPECT_EQ(target.GetNestPriority(), 8);
  EXPECT_EQ(target.BoundBoxOfAngle(0), oldBox);

  // A small concrete TNestShape that is not a part shape. CopyData accepts the general type but
  // throws for a target of another kind.
  class TNotAShape : public TNestShape {
   public:
    using TNestShape::TNestShape;
    std::int32_t GetAmount() override { return 0; }
  } other(&f.Doc);
  EXPECT_THROW(source.CopyData(other), ENestError);
}

TEST(PartShape, GenerateNestedPartsAppendsOnePlacedPart) {
  TJobFixture f;
  TTestShape s(&f.Doc, RectList(0, 0, 4, 2));
  TNestPlate plate(&f.Doc, TVHPolygon(RectRing(0, 0, 100, 100)), 0.0);
  TNestedParts list;
  s.GenerateNestedParts(&plate, TPoint2D(10, 20), Pi / 2, list);
  // The second call appends to the same list; the first entry must still be there with its own
  // position and angle.
  s.GenerateNestedParts(&plate, TPoint2D(1, 2), 0.0, list);
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list[0]->Part(), &s);
  EXPECT_EQ(list[0]->Plate(), &plate);
  EXPECT_EQ(list[0]->Trans(), TPoint2D(10, 20));
  EXPECT_NEAR(list[0]->Radian(), Pi / 2, 1e-9);
  // A generated part can be found in the document by its ID at once, without a separate step to
  // register it.
  EXPECT_EQ(f.Doc.GetNestedPart(list[1]->GetID()), list[1]);
}

TEST(PartShape, UnitAngle) {
  TJobFixture f;
  struct TCase {
    TVHPolygonList polygons;
    double fill;
    double expected;
  };
  TVHPolygonList cross;
  // The two bars of 6 × 2 share the middle 2 × 2, so the area is 12 + 12 − 4 = 20 in a 6 × 6 box,
  // hence the fill 20 / 36.
  cross.Add(TVHPolygon(TVPolyline2D({{-1, -3}, {1, -3}, {1, -1}, {3, -1}, {3, 1}, {1, 1}, {1, 3}, {-1, 3}, {-1, 1},
                                     {-3, 1}, {-3, -1}, {-1, -1}, {-1, -3}})));
  TVHPolygonList hexagon;
  TVPolyline2D hex;
  // The i % 6 makes the seventh point equal to the first down to the last bit. Using the cosine
  // and sine of 2π would leave a tiny rounding gap in the ring.
  for (int i = 0; i <= 6; ++i) hex.Add(TPoint2D(10 * std::cos(i % 6 * Pi / 3), 10 * std::sin(i % 6 * Pi / 3)));
  hexagon.Add(TVHPolygon(hex));
  std::vector<TCase> cases;
  cases.push_back({RectList(0, 0, 40, 40), 1.0, 90.0});
  cases.push_back({RectList(0, 0, 60, 40), 1.0, 180.0});
  cases.push_back({cross, 20.0 / 36.0, 90.0});
  // An L matches itself only after a full turn, so its unit angle is 360. The 60 × 40 rectangle
  // matches after a half turn and the square after a quarter.
  cases.push_back({LShape(), 175.0 / 400.0, 360.0});
  cases.push_back({hexagon, 0.75, 60.0});
  for (TCase& c : cases) {
    TTestShape s(&f.Doc, c.polygons);
    s.SetFill(c.fill);
    // The absolute value makes the hull figure independent of the direction in which the ring is
    // drawn.
    s.SetHull(std::fabs(c.polygons.Area()));
    s.CalcUnitAngle();
    EXPECT_NEAR(s.UnitAngle(), c.expected, 1e-6);
  }
  // A quarter turn on few points in a box 100 × 84 falls back to a half turn; nearly square boxes
  // keep it.
  EXPECT_EQ(TNestPartShape::UnitAngleOfSymmetry(90.0, 99, TRect2D(0, 0, 100, 84)), 180.0);
  // From 100 points on, the quarter turn is kept even though the box sides differ by 16 percent.
  EXPECT_EQ(TNestPartShape::UnitAngleOfSymmetry(90.0, 100, TRect2D(0, 0, 100, 84)), 90.0);
  EXPECT_EQ(TNestPartShape::UnitAngleOfSymmetry(90.0, 10, TRect2D(0, 0, 100, 99)), 90.0);
  EXPECT_EQ(TNestPartShape::UnitAngleOfSymmetry(90.0, 10, TRect2D(0, 0, 100, 98)), 180.0);  // 2 % apart
  // The fallback concerns the quarter turn: 120 stays 120 even with few points and a box twice as
  // long as it is high.
  EXPECT_EQ(TNestPartShape::UnitAngleOfSymmetry(120.0, 10, TRect2D(0, 0, 100, 50)), 120.0);
}

TEST(PartShape, UnitAngleOfADenseOutlineIsSimplifiedFirst) {
  TJobFixture f;
  // A square of 4 × 100 points whose noise exceeds the symmetry tolerance keeps its quarter turn,
  // because the dense loop is simplified first.
  TVPolyline2D ring;
  const TPoint2D corners[] = {{0, 0}, {50, 0}, {50, 50}, {0, 50}};
  // Walks the four sides with 100 points each. A side stops one step before the next corner, which
  // the following side adds as its k = 0.
  for (int side = 0; side < 4; ++side) {
    const TPoint2D a = corners[side], b = corners[(side + 1) % 4];
    for (int k = 0; k < 100; ++k) {
      const TPoint2D p = a + (b - a) * (k / 100.0);
      // The comparison yields 0 or 1 and so switches the noise off at multiples of 7. That
      // includes k = 0, which keeps the corners exact. Elsewhere the sign alternates: k = 1 gives
      // −0.004 and k = 2 gives +0.004.
      const double noise = (k % 2 == 0 ? 1.0 : -1.0) * 0.004 * (k % 7 != 0);
      // The side direction turned by a quarter and divided by the side length 50, which makes it a
      // unit vector. The noise is therefore a true distance from the side.
      const TPoint2D normal(-(b - a).y / 50.0, (b - a).x / 50.0);
      ring.Add(p + normal * noise);
    }
  }
  ring.Add(ring.First());
  TVHPolygonList list;
  list.Add(TVHPolygon(ring));
  TTestShape s(&f.Doc, list);
  s.SetFill(0.97);
  s.SetHull(2500.0);
  s.CalcUnitAngle();
  EXPECT_NEAR(s.UnitAngle(), 90.0, 1e-6);
}

TEST(PartShape, ContactRatioAddsNoClosingSegment) {
  TJobFixture f;
  TTestShape closed(&f.Doc, RectList(0, 0, 30, 10));
  // A side that lies on the border adds its length divided by the matching box length. Here all
  // four sides do so in full, 30/30 twice and 10/10 twice.
  EXPECT_NEAR(closed.ContactRatio(), 4.0, 1e-12);
  TVHPolygonList open;
  // The ring stops at (0, 10) without returning to the start. The missing left side is not made
  // up, so the ratio is 3 and not 4.
  open.Add(TVHPolygon(TVPolyline2D({{0, 0}, {30, 0}, {30, 10}, {0, 10}})));
  TTestShape corners(&f.Doc, open);
  EXPECT_NEAR(corners.ContactRatio(), 3.0, 1e-12);
  // Against a wider box only the left, bottom and top sides touch: 30/30 + 30/30 + 10/10... scaled
  // by the shape's own box.
  EXPECT_NEAR(closed.ContactRatio(TRect2D(0, 0, 50, 10)), 1.0 + 1.0 + 1.0, 1e-12);
  // Within the tolerance Max(0.01, L × 0.005): a side 0.1 off the border of a 30-long side counts.
  // Within Max(0.01, L × 0.005) of a border: 0.15 for the 30-long sides, 0.05 for the 10-long ones.
  EXPECT_NEAR(closed.ContactRatio(TRect2D(0, -0.14, 30, 10)), 4.0, 1e-12);
  // The bottom side is now 0.16 from the border, just over its 0.15, and drops out. The other
  // three sides still count.
  EXPECT_NEAR(closed.ContactRatio(TRect2D(0, -0.16, 30, 10)), 3.0, 1e-12);
  EXPECT_NEAR(closed.ContactRatio(TRect2D(-0.04, 0, 30, 10)), 4.0, 1e-12);
  EXPECT_NEAR(closed.ContactRatio(TRect2D(-0.06, 0, 30, 10)), 3.0, 1e-12);
  // Turned and moved: the scale box is the turned one.
  EXPECT_NEAR(closed.ContactRatio(Pi / 2, TPoint2D(10, 0), TRect2D(0, 0, 10, 30)), 4.0, 1e-9);
  // With no outline there is nothing to touch the border, and the result is 0.
  EXPECT_EQ(TNestPartShape::CalcContactRatio(TVHPolygonList(), TRect2D(0, 0, 1, 1), TRect2D(0, 0, 1, 1)), 0.0);
}

TEST(PartShape, AreaEstimatesAndHolding) {
  TJobFixture f;
  TTestShape s(&f.Doc, RectList(0, 0, 10, 10));
  struct TCase {
    double fill, hull, expected;
  };
  // |B| = 100, MABB area 100.
  for (const TCase c : {TCase{0.99, 80, 100}, TCase{0.97, 97, 99}, TCase{0.98, 97, 99}, TCase{0.96, 64, 80},
                        TCase{0.6, 49, 70}, TCase{0.61, 49, 70}}) {
    s.SetFill(c.fill);
    s.SetHull(c.hull);
    // At low fill the estimate is the geometric mean of the hull and the MABB area: √(64 × 100) =
    // 80 and √(49 × 100) = 70. At 0.99 the full 100 is taken, although the hull is set to 80.
    EXPECT_NEAR(s.OccupiedArea(false), c.expected, 1e-9) << c.fill;
  }
  s.SetFill(0.97);
  s.SetHull(97);
  s.SetGap(4.0);
  // The gap adds a share that grows with the half perimeter 10 + 10: 4 × 0.5 × 20 / 100 = 0.4, so
  // 99 × 1.4 = 138.6.
  EXPECT_NEAR(s.OccupiedArea(true), 99.0 * (4.0 * 0.5 * 20.0 / 100.0 + 1.0), 1e-9);

  TTestShape hull(&f.Doc, RectList(0, 0, 10, 5));
  hull.SetHull(50);
  hull.FTestAmount = 4;
  hull.SetGap(10.0);
  // Four pieces with a hull of 50 make 200, and the gap 10 adds 12 percent. The gap 5 further down
  // adds 7.5 percent, so the addition does not grow in proportion to the gap.
  EXPECT_NEAR(hull.UnnestedHull(true), 224.0, 1e-9);
  EXPECT_NEAR(hull.UnnestedHull(false), 200.0, 1e-9);
  hull.SetGap(5.0);
  EXPECT_NEAR(hull.UnnestedHull(true), 200.0 * 1.075, 1e-9);

  TTestShape box(&f.Doc, RectList(0, 0, 50, 100));
  TTestShape smaller(&f.Doc, RectList(0, 0, 49.9, 99.9));
  // With the margin 0 an exact fit does not hold, so the comparison is strict. A shape slightly
  // smaller fits either way round, because both orientations are tried.
  EXPECT_FALSE(box.HoldBy(100, 50, 0));
  EXPECT_TRUE(smaller.HoldBy(100, 50, 0));
  EXPECT_TRUE(smaller.HoldBy(50, 100, 0));
  EXPECT_TRUE(box.HoldBy(100, 50, 0.01));
  EXPECT_TRUE(box.HoldBy(TRect2D(0, 0, 50, 100)));  // the margin 1e-6 lets an exact fit hold
  // Short by 0.01, which the margin of 1e-6 does not cover.
  EXPECT_FALSE(box.HoldBy(TRect2D(0, 0, 50, 99.99)));
}

TEST(PartShape, ComparersAndStableOrders) {
  TJobFixture f;
  // The hull is set independently of the rectangle, so a test can make the hulls nearly equal
  // while the boxes or amounts differ. That brings the later stages of the comparison into play.
  auto make = [&](double w, double h, double hull, std::int32_t amount) {
    auto s = std::make_unique<TTestShape>(&f.Doc, RectList(0, 0, w, h));
    s->SetHull(hull);
    s->FTestAmount = amount;
    return s;
  };
  // Hulls 0.0005 apart: the box area decides (larger first), then the amount.
  auto a = make(10, 10, 100.0, 1);
  auto b = make(10, 11, 100.0005, 1);
  // A result of 1 puts the left shape behind the right one. Here the box 100 loses to 110, and
  // swapping the arguments must swap the sign.
  EXPECT_EQ(TNestPartShape::CompareByHullArea(a.get(), b.get()), 1);
  EXPECT_EQ(TNestPartShape::CompareByHullArea(b.get(), a.get()), -1);
  auto c = make(10, 10.0005, 100.0005, 5);
  EXPECT_EQ(TNestPartShape::CompareByHullArea(a.get(), c.get()), 1);  // amount decides
  EXPECT_EQ(TNestPartShape::CompareByHullArea(c.get(), a.get()), -1);
  auto d = make(10, 10, 100.0, 1);
  EXPECT_EQ(TNestPartShape::CompareByHullArea(a.get(), d.get()), 0);
  // Its box is only 1 × 1, yet it goes first: the hull is compared before the box area.
  auto big = make(1, 1, 200.0, 1);
  EXPECT_EQ(TNestPartShape::CompareByHullArea(a.get(), big.get()), 1);
  // A relative bound of 1e-6 of the left hull: 2000 apart by 0.0015 do not differ.
  auto h1 = make(1, 1, 2000.0, 1), h2 = make(1, 1, 2000.0015, 1);
  EXPECT_EQ(TNestPartShape::CompareByHullArea(h1.get(), h2.get()), 0);
  auto h3 = make(1, 1, 2000.0025, 1);
  // The bound is 2000 × 1e-6 = 0.002. A difference of 0.0015 stays within it and 0.0025 exceeds
  // it.
  EXPECT_EQ(TNestPartShape::CompareByHullArea(h1.get(), h3.get()), 1);

  // Net areas (of the polygons) 100 and 110.
  auto e = make(10, 11, 0, 1);
  EXPECT_EQ(TNestPartShape::CompareByArea(a.get(), e.get()), 1);
  EXPECT_EQ(TNestPartShape::CompareByValue(a.get(), e.get()), 1);
  // (W + H) × √h: 20 × 10 against 2 × √200.
  EXPECT_EQ(TNestPartShape::CompareByWeightedPerimeter(a.get(), big.get()), -1);

  // Priorities sort the other way from the areas: the smaller number goes first, so 1 against 3
  // gives −1.
  a->SetNestPriority(1);
  e->SetNestPriority(3);
  EXPECT_EQ(TNestPartShape::CompareByNestPriority(a.get(), e.get()), -1);  // ascending
  EXPECT_EQ(TNestPartShape::CompareByNestPriority(e.get(), a.get()), 1);
  EXPECT_EQ(TNestPartShape::CompareByNestPriority(a.get(), a.get()), 0);

  // A comparer-driven stable sort keeps equal shapes in their order and puts the largest first.
  std::vector<TNestPartShape*> list{a.get(), big.get(), d.get(), h1.get()};
  // The comparison must be strictly below 0. With "at most 0" equal shapes would each come before
  // the other, which std::stable_sort does not permit.
  std::stable_sort(list.begin(), list.end(), [](TNestPartShape* l, TNestPartShape* r) {
    return TNestPartShape::CompareByHullArea(l, r) < 0;
  });
  // The hulls are 2000, 200, 100 and 100. The last two compare as equal and keep the order in
  // which they entered.
  EXPECT_EQ(list, (std::vector<TNestPartShape*>{h1.get(), big.get(), a.get(), d.get()}));
}

TEST(PartShape, OverlapRatioWithPlacedBoxes) {
  TJobFixture f;
  TNestPlate plate(&f.Doc, TVHPolygon(RectRing(0, 0, 1000, 1000)), 0.0);
  auto placedShape = TNestPart::CreateTemp(&f.Doc, TVHPolygon(RectRing(0, 0, 10, 10)), 5, 0.0);
  TNestedPart placed(&plate, placedShape.get(), TPoint2D(100, 100), 0.0);
  // The document and the engine keep separate records. The part is entered in the engine under the
  // ID the document knows, and OverlapRatio needs that ID to get from an engine entry back to the
  // placed part.
  f.Engine.PlacePart(placed.GetID(), *placedShape, plate, placed.Radian(), placed.Trans());

  TTestShape probe(&f.Doc, RectList(0, 0, 10, 10));
  EXPECT_EQ(probe.OverlapRatio(&plate, 0.0, TPoint2D(300, 300)), 0.0);
  // The probe covers 105..115 and the placed part 100..110 in x, at the same height. They share 5
  // × 10 = 50 of the probe's 100.
  EXPECT_NEAR(probe.OverlapRatio(&plate, 0.0, TPoint2D(105, 100)), 0.5, 1e-9);
  // Turned by a half turn the probe covers −10..0: moved to (115, 110) it covers 105..115.
  EXPECT_NEAR(probe.OverlapRatio(&plate, Pi, TPoint2D(115, 110)), 0.5, 1e-9);
  EXPECT_EQ(probe.OverlapRatio(nullptr, 0.0, TPoint2D(105, 100)), 0.0);

  // An id the document does not know is skipped (with the warning of the document).
  auto stranger = TNestPart::CreateTemp(&f.Doc, TVHPolygon(RectRing(0, 0, 10, 10)), 1, 0.0);
  // The value is 1099511627783, the number in the expected warning. The one is widened to 64 bits
  // before the shift, since an int of 32 bits cannot be shifted by 40.
  const std::int64_t unknownId = (std::int64_t{1} << 40) + 7;
  // This box covers 100..110 × 105..115 and would share 5 × 5 with the probe. The ratio staying at
  // 0.5 proves that it was skipped.
  f.Engine.PlacePart(unknownId, *stranger, plate, 0.0, TPoint2D(100, 105));
  TCerrCapture capture;
  EXPECT_NEAR(probe.OverlapRatio(&plate, 0.0, TPoint2D(105, 100)), 0.5, 1e-9);
  EXPECT_TRUE(capture.Contains("Cannot find Part By Id: 1099511627783"));
  // The fixture was declared first and so outlives the plate and the shapes. The entries are
  // therefore removed while the objects they stand for still exist.
  f.Engine.ClearPlate(plate);
}

TEST(PartShape, OutputGeometryOnlyUnderTheSwitch) {
  namespace fs = std::filesystem;
  TJobFixture f;
  TTestShape s(&f.Doc, Frame());
  // mkdtemp replaces the six X in place, so it needs a writable string and the path can be read
  // from tmpl only after the call.
  std::string tmpl = (fs::temp_directory_path() / "qvshape-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  const char* old = std::getenv(TGeometryLog::SwitchVariable);
  // The old value is copied because the pointer from getenv may no longer be valid once the
  // environment is changed.
  const std::string saved = old != nullptr ? old : "";
  // The names are sorted because a directory is listed in no particular order.
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };

  // Switched off: nothing is written, whatever the name.
  unsetenv(TGeometryLog::SwitchVariable);
  s.OutputGeometry("%s%n%d", 30.0);
  s.OutputGeometry("shape", 0.0);
  EXPECT_TRUE(files().empty());

  // Switched on: one file per call in the debug folder, under a plain name, both rings turned.
  setenv(TGeometryLog::SwitchVariable, dir.c_str(), 1);
  // The directory part of the name is dropped, so the file lands in the debug folder as shape.txt.
  // In the next name each percent sign becomes an underscore, giving _s_n_d.txt.
  s.OutputGeometry("../../etc/shape", 90.0);
  s.OutputGeometry("%s%n%d", 0.0);
  // The switch is put back before the first check on the files, so a failing assertion that leaves
  // the test cannot affect the tests after it.
  if (old != nullptr)
    setenv(TGeometryLog::SwitchVariable, saved.c_str(), 1);
  else
    unsetenv(TGeometryLog::SwitchVariable);
  EXPECT_EQ(files(), (std::vector<std::string>{"_s_n_d.txt", "shape.txt"}));
  std::ifstream in(dir / "shape.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int polylines = 0;
  double maxX = -1e300;
  bool inPoints = false;
  while (std::getline(in, line)) {
    // Finding the word at position 0 means that the line starts with it. Points are read only
    // after the first such line, so numbers in a heading would not count.
    if (line.rfind("polyline", 0) == 0) {
      ++polylines;
      inPoints = true;
      continue;
    }
    double x = 0, y = 0;
    if (inPoints && std::sscanf(line.c_str(), "%lf %lf", &x, &y) == 2) maxX = std::max(maxX, x);
  }
  EXPECT_EQ(polylines, 2);
  EXPECT_NEAR(maxX, 0.0, 1e-9);  // the 10 × 10 frame turned a quarter lies left of the y axis
  in.close();
  fs::remove_all(dir);
}

TEST(PartShape, NeedsADocumentWithAnEngine) {
  EXPECT_THROW(TTestShape(nullptr), ENestError);
}

TEST(PartShape, ConcurrentReadersGetTheSingleThreadAnswers) {
  TJobFixture f;
  TVHPolygonList outline = LShape();
  outline[0].Add(TVPolyline2D({{1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}}));
  // The reference is asked by this thread alone, before the others start. The second shape is not
  // asked beforehand, so its caches are empty and the threads compete to fill them.
  TTestShape reference(&f.Doc, outline);
  TTestShape shared(&f.Doc, outline);
  constexpr int Angles = 48;
  std::vector<TRect2D> boxes(Angles);
  std::vector<TPoint2D> centres(Angles);
  for (int i = 0; i < Angles; ++i) {
    // 48 steps of 7.5 degrees cover 0 to 352.5, so no angle repeats after wrapping.
    boxes[i] = reference.BoundBoxOfAngle(i * 7.5);
    centres[i] = reference.Gravity(i * 7.5);
  }
  const double width = reference.GetWidth();
  const TVPolyline2D mabb = reference.GetMabb();
  const double norm = reference.YGravityNorm(15.0);
  const double ratio = reference.MabbRatio();

  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (int k = 0; k < Angles; ++k) {
          // As 5 and 48 have no common factor, k × 5 reaches all 48 angles in a round. The thread
          // and round numbers shift the start, so threads meet the same empty entry at different
          // moments.
          const int i = (k * 5 + t * 11 + round) % Angles;
          // Multiples of 4 are whole degrees that are multiples of 30: i = 4 gives 4 × 15 / 2 = 30
          // without loss. These go through the integer overload and must hit the entry of the
          // floating one.
          const bool asInt = i % 4 == 0;
          const TRect2D box = asInt ? shared.BoundBoxOfAngle(static_cast<std::int32_t>(i * 15 / 2))
                                    : shared.BoundBoxOfAngle(i * 7.5);
          // Exact equality is intended: the same calculation on the same outline has to give the
          // same bits whichever thread does it.
          if (!(box == boxes[i])) ++mismatches;
          if (!(shared.Gravity(i * 7.5) == centres[i])) ++mismatches;
          // With 8 threads and 48 steps, a thread enters this block 6 times per round. The
          // neighbouring threads enter it at other steps, so these getters run alongside the box
          // and centroid calls.
          if (k % 8 == t) {
            if (shared.GetWidth() != width) ++mismatches;
            if (!(shared.GetMabb() == mabb)) ++mismatches;
            if (shared.YGravityNorm(15.0) != norm) ++mismatches;
            if (shared.MabbRatio() != ratio) ++mismatches;
            TPoint2D c;
            // The results are not compared; the two calls add further lazily filled values to the
            // competition.
            shared.CoverCircle(c);
            shared.GetConvexHull();
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  // One entry per angle: neither two threads missing the same entry nor the mix of integer and
  // floating calls may add a second one.
  EXPECT_EQ(shared.BoundBoxCacheCount(), static_cast<std::size_t>(Angles));
}
