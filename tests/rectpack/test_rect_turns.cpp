// The straight size test and the box of a turned rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/rectpack/RectUtils.h"

using namespace quorvan;

TEST(RectTurns, Rect2DHolds) {
  const TRect2D plate(0, 0, 100, 50);
  EXPECT_EQ(Rect2DHolds(plate, TRect2D(30, 30, 130, 80), 1e-6), 3);  // size only, positions ignored
  // 5e-7 too wide is within the tolerance of 1e-6; the next case, 0.01 too wide, is not.
  EXPECT_EQ(Rect2DHolds(plate, TRect2D(0, 0, 100.0000005, 50), 1e-6), 3);
  EXPECT_EQ(Rect2DHolds(plate, TRect2D(0, 0, 100.01, 50), 1e-6), 0);
  EXPECT_EQ(Rect2DHolds(plate, TRect2D(0, 0, 50, 100), 1e-6), 0);  // no turn
  // The same rectangle fits once a quarter turn is allowed.
  EXPECT_EQ(Rect2DHolds90(plate, TRect2D(0, 0, 50, 100)), 3);
  // An invalid rectangle is reported as not fitting rather than raised as an error.
  EXPECT_EQ(Rect2DHolds(plate, TRect2D::Invalid(), 1e-6), 0);
}

TEST(RectTurns, Rect2DRotateAABB) {
  const double pi = std::numbers::pi;
  const TRect2D r(0, 0, 30, 10);
  // The turn is counter-clockwise about the coordinate origin, not about the rectangle's centre,
  // so 30 x 10 ends up left of the y axis.
  EXPECT_EQ(Rect2DRotateAABB(r, pi / 2), TRect2D(-10, 0, 0, 30));  // exact at quarter turns
  EXPECT_EQ(Rect2DRotateAABB(r, pi), TRect2D(-30, -10, 0, 0));
  EXPECT_EQ(Rect2DRotateAABB(r, -pi / 2), TRect2D(0, -30, 10, 0));
  const TRect2D d = Rect2DRotateAABB(TRect2D(-1, -1, 1, 1), pi / 4);
  // The corners lie sqrt(2) from the origin, and an eighth turn puts them on the axes.
  EXPECT_NEAR(d.xmax, std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(d.ymin, -std::sqrt(2.0), 1e-12);
  EXPECT_FALSE(Rect2DRotateAABB(TRect2D::Invalid(), 1.0).IsValid());
}
