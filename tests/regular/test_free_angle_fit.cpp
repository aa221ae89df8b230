// The nester-free routines of the free-angle patterns: the fit turns across a rectangle's short
// side, the one-round basis reduction, the double-L angle count and the trade angles.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "grouping/Orientation.h"
#include "platform/geometry/Polygon2D.h"
#include "regular/FreeAngleFit.h"

using namespace quorvan;

namespace {

constexpr double Pi = std::numbers::pi;

TVPolyline2D Rect(double w, double h) { return TVPolyline2D({{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}}); }

double HeightAt(TVPolyline2D p, double deg) {
  p.Rotate(deg * Pi / 180.0);
  return p.BoundBox().Height();
}

}  // namespace

TEST(FreeAngleFit, FitTurnsAlignFitOrGiveUp) {
  const TRect2D square(0, 0, 100.1, 100);
  // The long side fits across: the pure alignment turn, the same both ways.
  TVPolyline2D small = Rect(10, 4);
  small.Rotate(30.0 * Pi / 180.0);
  const double a = orientation::CalcFitTiltCcw(small, square);
  EXPECT_TRUE(std::fabs(a - 60.0) < 1e-9 || std::fabs(a - 240.0) < 1e-9) << a;
  EXPECT_DOUBLE_EQ(orientation::CalcFitTiltCw(small, square), a);
  // Too wide even at 80 degrees of tilt.
  EXPECT_EQ(orientation::CalcFitTiltCcw(Rect(600, 100), square), -1.0);
  EXPECT_EQ(orientation::CalcFitTiltCw(Rect(600, 100), square), -1.0);
  // A long bar: both turns just fit under the side, mirrored about the upright.
  const TVPolyline2D bar = Rect(150, 20);
  const double ccw = orientation::CalcFitTiltCcw(bar, square);
  const double cw = orientation::CalcFitTiltCw(bar, square);
  ASSERT_GE(ccw, 0.0);
  ASSERT_GE(cw, 0.0);
  for (const double t : {ccw, cw}) {
    EXPECT_LT(HeightAt(bar, t), 100.0);
    EXPECT_GT(HeightAt(bar, t), 99.9);
  }
  EXPECT_GT(std::fabs(ccw - cw), 1.0);                       // not the same turn
  EXPECT_NEAR(std::fmod(ccw + cw, 180.0), 0.0, 1e-6);        // mirror images about 90 degrees
}

TEST(FreeAngleFit, ReduceArrayBasisOneStrictRound) {
  struct TCase {
    TPoint2D a, b, ea, eb;
  };
  const std::vector<TCase> cases = {
      {{1, 0}, {2.2, 1}, {1, 0}, {1.2, 1}},    // b shortened once, a stays
      {{1, 0}, {0, 1}, {1, 0}, {0, 1}},        // already reduced
      {{1, 0}, {0.5, 1}, {1, 0}, {0.5, 1}},    // |b − a| = |b|: no change on equal lengths
      {{3, 0}, {-2.5, 0.1}, {2.5, -0.1}, {0.5, 0.1}},  // b + a, then a − b the shorter
  };
  for (const TCase& c : cases) {
    TArrayInfo info = TArrayInfo::Create(c.a, c.b);
    ReduceArrayBasis(info);
    EXPECT_TRUE(info.ArrayTrans1.Equals(c.ea, 1e-12)) << c.a.x << "," << c.b.x;
    EXPECT_TRUE(info.ArrayTrans2.Equals(c.eb, 1e-12)) << c.a.x << "," << c.b.x;
  }
}

TEST(FreeAngleFit, DoubleLAngleCountByVertices) {
  EXPECT_EQ(DoubleLAngleCount(4), 21);
  EXPECT_EQ(DoubleLAngleCount(16), 15);
  EXPECT_EQ(DoubleLAngleCount(100), 9);
  EXPECT_EQ(DoubleLAngleCount(600), 6);
  EXPECT_EQ(DoubleLAngleCount(0), 0);
}

TEST(FreeAngleFit, TradeAnglesDropTheEarlierOfNearRepeats) {
  // A hull edge at 45 degrees: the hull angles are the diagonals themselves.
  EXPECT_EQ(TradeAngles(Pi / 4.0).size(), 4u);
  // Hull angles 0.03 below the diagonals: the diagonals stay.
  std::vector<double> t = TradeAngles(Pi / 4.0 + 0.03);
  ASSERT_EQ(t.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(t[k], Pi / 4.0 + k * Pi / 2.0, 1e-12);
  // Hull angles 0.03 above: the hull angles stay.
  t = TradeAngles(Pi / 4.0 - 0.03);
  ASSERT_EQ(t.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(t[k], Pi / 4.0 + 0.03 + k * Pi / 2.0, 1e-12);
  // Apart by more: all eight, ascending in [0, 2π).
  t = TradeAngles(0.0);
  ASSERT_EQ(t.size(), 8u);
  for (std::size_t i = 0; i + 1 < t.size(); ++i) EXPECT_LT(t[i], t[i + 1]);
  EXPECT_GE(t.front(), 0.0);
  EXPECT_LT(t.back(), 2.0 * Pi);
}
