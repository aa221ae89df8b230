// Seeded property test over all packers: every circle inside, every gap kept, counts kept, the
// frames as stated, the same layout again for the same input without a cutting budget, and the
// rectangle packer never below the better plain grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "circlepack/CircleTestUtil.h"
#include "platform/circlepack/CirclePacking.h"
#include "platform/circlepack/EqualCircles.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// The plain square grid and the plain hexagonal rows along x or y (first row full).
std::int64_t PlainGrids(double w, double h, double r, double gap) {
  const double a = w - 2 * r, b = h - 2 * r, d = 2 * r + gap;
  if (a < 0 || b < 0) return 0;
  auto n = [&](double len) { return static_cast<std::int64_t>(std::floor((len + 1e-10) / d)) + 1; };
  auto hex = [&](double along, double across) {
    const std::int64_t full = n(along), shifted = along >= d / 2 ? n(along - d / 2) : 0;
    const std::int64_t rows = static_cast<std::int64_t>(std::floor((across + 1e-10) / (d * std::sqrt(3.0) / 2))) + 1;
    return (rows + 1) / 2 * full + rows / 2 * shifted;
  };
  return std::max({n(a) * n(b), hex(a, b), hex(b, a)});
}

}  // namespace

TEST(CirclePackProperties, RandomInstances) {
  TStopFlagGuard stop;
  std::mt19937 rng(20261228);
  std::uniform_real_distribution<double> side(3, 60), radius(0.3, 6), gapOf(0, 1.5), unit(0, 1);
  for (int trial = 0; trial < 60; ++trial) {
    const double w = side(rng), h = side(rng), gap = unit(rng) < 0.3 ? 0.0 : gapOf(rng);
    const double y0 = unit(rng) * 100 - 50;  // one draw a statement: the same trials under every compiler
    const double x0 = unit(rng) * 100 - 50;
    const TRect2D rect(x0, y0, 0, 0);
    const TRect2D plate(rect.xmin, rect.ymin, rect.xmin + w, rect.ymin + h);
    const double r = radius(rng);
    SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << w << " x " << h << " r " << r << " gap " << gap);

    // Equal circles in the rectangle: inside, apart, not below the plain grids.
    TMaxCirclePacking maxFill(plate, r, 0.0, gap);
    const std::int32_t n = maxFill.TryMaxFill();
    EXPECT_GE(n, PlainGrids(w, h, r, gap));
    EXPECT_EQ(LayoutFault(EqualCircles(maxFill.Centers(), r), w, h, gap), "");
    TMaxCirclePacking again(plate, r, 0.0, gap);
    again.TryMaxFill();
    EXPECT_EQ(again.Centers(), maxFill.Centers());

    // Equal circles in a circle: within R − r of the centre, apart.
    const double R = std::min(w, h) / 2;
    TVPoint2DList inCircle, inCircleAgain;
    TCircleInCircleNest(R, r, gap, 0.0).Nest(inCircle);
    TCircleInCircleNest(R, r, gap, 0.0).Nest(inCircleAgain);
    EXPECT_EQ(inCircle, inCircleAgain);
    std::vector<TCircle> shifted;
    for (const TPoint2D& p : inCircle) {
      EXPECT_LE(p.Length(), R - r + 1e-9);
      shifted.push_back({p.x + R, p.y + R, r});
    }
    EXPECT_EQ(LayoutFault(shifted, 2 * R, 2 * R, gap), "");

    // Several sizes: every method, counts kept, inside, apart, repeatable.
    const int kinds = 1 + static_cast<int>(unit(rng) * 5);
    std::vector<double> radii;
    std::vector<std::int32_t> counts;
    for (int k = 0; k < kinds; ++k) {
      const double base = radius(rng);
      radii.push_back(unit(rng) < 0.2 ? 3 * base : base);
      counts.push_back(static_cast<std::int32_t>(unit(rng) * 40) - 3);
    }
    for (int method = 0; method < 3; ++method) {
      SCOPED_TRACE(testing::Message() << "method " << method);
      auto run = [&] {
        TCirclePacking p(plate, gap, radii, counts);
        if (method == 0) p.Packing(3, 0);
        if (method == 1) p.PackingWithSingleCircle(3, 0);
        if (method == 2) p.CircleNestSpecial(0);
        return p.ResultTranslation();
      };
      const std::vector<TCornerPlacement> layout = run();
      std::vector<std::int32_t> used(radii.size(), 0);
      for (const TCornerPlacement& c : layout) {
        ASSERT_GE(c.Kind, 0);
        ASSERT_LT(c.Kind, kinds);
        ++used[static_cast<std::size_t>(c.Kind)];
      }
      for (int k = 0; k < kinds; ++k) EXPECT_LE(used[static_cast<std::size_t>(k)], std::max(counts[static_cast<std::size_t>(k)], 0));
      EXPECT_EQ(LayoutFault(Placed(layout, radii), w, h, gap), "");
      const std::vector<TCornerPlacement> second = run();
      ASSERT_EQ(second.size(), layout.size());
      for (std::size_t i = 0; i < layout.size(); ++i) {
        EXPECT_EQ(second[i].Kind, layout[i].Kind);
        EXPECT_EQ(second[i].x, layout[i].x);
        EXPECT_EQ(second[i].y, layout[i].y);
      }
    }
  }
}

TEST(CirclePackProperties, RelaxationOnRandomRectangles) {
  TStopFlagGuard stop;
  TTickClock clock(1);
  TClockGuard guard(&clock);
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> side(2.5, 14), gapOf(0, 0.4), unit(0, 1);
  for (int trial = 0; trial < 12; ++trial) {
    const double w = side(rng), h = side(rng), gap = unit(rng) < 0.4 ? 0.0 : gapOf(rng);
    SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << w << " x " << h << " gap " << gap);
    TMaxCirclePacking lattice(TRect2D(0, 0, w, h), 1, 0.0, gap);
    const std::int32_t base = lattice.TryMaxFill();
    const TVPoint2DList pts = RelaxEqualCircles(TRect2D(0, 0, w, h), 1, gap, 150, TCirclePacking::FClassStop);
    EXPECT_GE(static_cast<std::int32_t>(pts.size()), base);
    EXPECT_EQ(LayoutFault(EqualCircles(pts, 1), w, h, gap), "");
  }
}
