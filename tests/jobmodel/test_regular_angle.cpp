// The regular angle of an input part: the search, the measures at the angle and the outline
// overlap at the regular angles.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "engine/GeometricPack.h"
#include "jobmodel/JobTestUtil.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

// An input part whose regular angle a test can set.
class TAnglePart : public TNestPart {
 public:
  using TNestPart::TNestPart;
  void SetRegularAngle(double angle) { FRegularAngle = angle; }
};

std::unique_ptr<TAnglePart> Part(TJobFixture& f, const TVHPolygonList& outline, std::int32_t amount = 1) {
  return std::make_unique<TAnglePart>(&f.Doc, std::make_shared<THostPart>(f.Engine, outline, amount), false, 0.0,
                                      false, false);
}

TVHPolygonList One(TVPolyline2D ring) {
  TVHPolygonList list;
  list.Add(TVHPolygon(std::move(ring)));
  return list;
}

// A w × h rectangle centred at the origin, turned by deg degrees.
TVHPolygonList TurnedRect(double w, double h, double deg) {
  TVPolyline2D ring = RectRing(-w / 2, -h / 2, w / 2, h / 2);
  ring.Rotate(deg * Pi / 180.0);
  return One(ring);
}

// A C: the 100 × 100 square without 20 .. 100 × 20 .. 80.
TVHPolygonList COutline() {
  return One(TVPolyline2D({{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 80}, {100, 80}, {100, 100}, {0, 100}, {0, 0}}));
}

// A ring of a thin arc: radii 100 and 110 from 30 to 150 degrees.
TVHPolygonList ArcOutline() {
  TVPolyline2D ring;
  const int n = 60;
  for (int i = 0; i <= n; ++i) {
    const double a = (30.0 + 120.0 * i / n) * Pi / 180.0;
    ring.Add(TPoint2D(110 * std::cos(a), 110 * std::sin(a)));
  }
  for (int i = n; i >= 0; --i) {
    const double a = (30.0 + 120.0 * i / n) * Pi / 180.0;
    ring.Add(TPoint2D(100 * std::cos(a), 100 * std::sin(a)));
  }
  ring.Add(ring[0]);
  return One(ring);
}

}  // namespace

TEST(RegularAngle, FullPartsGetNoAngle) {
  TJobFixture f;
  auto part = Part(f, RectList(0, 0, 40, 10));
  EXPECT_DOUBLE_EQ(part->GetRegularAngle(), 361.0);
  EXPECT_EQ(part->CalcRegularAngle(), 0.0);
  EXPECT_EQ(part->RegularGeom(), nullptr);
  EXPECT_EQ(part->GetRegularRatio(), 0.0);
  EXPECT_EQ(part->RegularLength(), 40.0);
  EXPECT_EQ(part->RegularWidth(), 10.0);
  EXPECT_EQ(part->RegularBoundBox(), part->BoundBox());
  EXPECT_EQ(part->CalcRegularAngle(), 0.0);  // answered, not searched again
}

TEST(RegularAngle, TurnedRectangleLaysItsLongEdgeOnX) {
  for (const double turn : {30.0, 120.0, -30.0, 200.0}) {
    TJobFixture f;
    auto part = Part(f, TurnedRect(100, 50, turn));
    const double angle = part->CalcRegularAngle();
    EXPECT_GE(angle, 0.0) << turn;
    EXPECT_LE(angle, 180.0) << turn;
    // Turned by the angle, the long edge lies along x.
    const TRect2D box = part->BoundBoxOfAngle(angle);
    EXPECT_NEAR(box.Width(), 100.0, 1e-6) << turn;
    EXPECT_NEAR(box.Height(), 50.0, 1e-6) << turn;
    ASSERT_NE(part->RegularGeom(), nullptr) << turn;
    EXPECT_NEAR(part->RegularGeom()->GetRadian(0), angle * Pi / 180.0, 1e-12) << turn;
    EXPECT_NEAR(part->GetRegularRatio(), 1.0, 1e-9) << turn;
    EXPECT_NEAR(part->RegularLength(), 100.0, 1e-6) << turn;
    EXPECT_NEAR(part->RegularWidth(), 50.0, 1e-6) << turn;
    EXPECT_NEAR(part->RegularBoundBox().Width(), 100.0, 1e-6) << turn;
    EXPECT_EQ(part->CalcRegularAngle(), angle) << turn;
  }
  TJobFixture f;
  EXPECT_NEAR(Part(f, TurnedRect(100, 50, 30))->CalcRegularAngle(), 150.0, 1e-9);
}

TEST(RegularAngle, ArcsAreClassified) {
  // Upright, the arcs stack along y: arc-like, no angle (the pitch has no x part).
  TJobFixture f;
  auto upright = Part(f, ArcOutline());
  EXPECT_EQ(upright->CalcRegularAngle(), 0.0);
  EXPECT_EQ(upright->ArcType(), 1);
  EXPECT_EQ(upright->RegularGeom(), nullptr);
  const double chord = 2 * 110 * std::cos(30 * Pi / 180);
  EXPECT_NEAR(upright->ArcLength(), chord, 1e-6);

  // Turned by 30 degrees: the pitch goes back onto the y axis, the centroid in the upper half.
  TVHPolygonList turnedOutline = ArcOutline();
  turnedOutline.Rotate(30 * Pi / 180);
  auto turned = Part(f, turnedOutline);
  const double angle = turned->CalcRegularAngle();
  EXPECT_NEAR(angle, 330.0, 1e-4);  // the pitch comes from integer NFP points
  EXPECT_EQ(turned->ArcType(), 1);
  EXPECT_NEAR(turned->ArcLength(), chord, 1e-6);
  EXPECT_GE(turned->YGravityNorm(angle), 0.5);
  ASSERT_NE(turned->RegularGeom(), nullptr);
  EXPECT_NEAR(turned->RegularWidth(), upright->GetWidth(), 1e-4);
}

TEST(RegularAngle, OverlapAtTheRegularAngles) {
  TJobFixture f;
  auto c = Part(f, COutline());
  c->SetRegularAngle(0.0);
  TPoint2D trans(7, 7);
  EXPECT_NEAR(c->RegularOverlapArea(c.get(), trans), 100 * 100 - 80 * 60, 1e-6);
  EXPECT_NEAR(trans.x, 0.0, 1e-12);
  EXPECT_NEAR(trans.y, 0.0, 1e-12);

  // A square in the C's opening, both laid at the same box centre: no overlap.
  TVHPolygonList square = One(RectRing(300, 300, 340, 340));
  auto inside = Part(f, square);
  inside->SetRegularAngle(0.0);
  EXPECT_EQ(c->RegularOverlapArea(inside.get(), trans), 0.0);
  EXPECT_NEAR(trans.x, 50 - 320, 1e-12);
  EXPECT_NEAR(trans.y, 50 - 320, 1e-12);

  // The C and a mirrored C overlap in two pieces: 0.
  TVHPolygonList mirrored =
      One(TVPolyline2D({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 80}, {80, 80}, {80, 20}, {0, 20}, {0, 0}}));
  auto other = Part(f, mirrored);
  other->SetRegularAngle(0.0);
  EXPECT_EQ(c->RegularOverlapArea(other.get(), trans), 0.0);

  // A turned copy at its regular angle covers the part; the offset is in the part's own frame.
  auto rect = Part(f, RectList(0, 0, 100, 50));
  auto turned = Part(f, TurnedRect(100, 50, 30));
  rect->CalcRegularAngle();
  turned->CalcRegularAngle();
  EXPECT_NEAR(rect->RegularOverlapArea(turned.get(), trans), 5000.0, 0.05);
  EXPECT_NEAR(trans.x, 50.0, 1e-9);
  EXPECT_NEAR(trans.y, 25.0, 1e-9);
  // Seen from the turned part: the centre difference turned back by its 150 degrees.
  EXPECT_NEAR(turned->RegularOverlapArea(rect.get(), trans), 5000.0, 0.05);
  const TPoint2D back = TPoint2D(-50.0, -25.0).Rotated(-150.0 * Pi / 180.0);
  EXPECT_NEAR(trans.x, back.x, 1e-9);
  EXPECT_NEAR(trans.y, back.y, 1e-9);

  EXPECT_THROW(c->RegularOverlapArea(nullptr, trans), ENestError);
}
