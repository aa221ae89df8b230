// The smart free-angle search: a bar in rectangular remnants of several sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/geometry/SmartNestAngle.h"

using namespace quorvan;

TEST(SmartNestAngle, BarInRemnants) {
  struct TCase {
    double W, H;
    std::vector<double> Expected;  // any of these (±2°); empty: no angle
  };
  // Turned 45°, the 100 x 10 bar spans (100 + 10) / √2, about 77.8, each way, so 80 x 80 holds it
  // only near the diagonals; the diagonal of 60 x 60, about 84.9, is shorter than the bar.
  const std::vector<TCase> cases = {
      {105, 30, {0, 180}},
      {80, 80, {45, 135, 225, 315}},
      {60, 60, {}},
  };
  const TVPolyline2D bar = TVPolyline2D::FromRect(TRect2D(0, 0, 100, 10));
  for (const TCase& c : cases) {
    TPaths paths;
    const double a = CalcSmartNestAng(bar, TVPolyline2D::FromRect(TRect2D(0, 0, c.W, c.H)), paths);
    if (c.Expected.empty()) {
      EXPECT_LT(a, 0.0) << c.W;
      EXPECT_TRUE(paths.empty()) << c.W;
      continue;
    }
    ASSERT_GE(a, 0.0) << c.W;
    EXPECT_LT(a, 360.0) << c.W;
    EXPECT_FALSE(paths.empty()) << c.W;
    bool near = false;
    // The remainder measures the shorter way round the circle: 359 against 0 gives -1 and passes,
    // where plain subtraction would give 359.
    for (double e : c.Expected) near = near || std::fabs(std::remainder(a - e, 360.0)) <= 2.0;
    EXPECT_TRUE(near) << c.W << " x " << c.H << ": " << a;
  }
}
