#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/geometry/PathUtils.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

namespace {

constexpr double kTwoDeg = 0.03490658503988659;

TVHPolygon Rect(double x0, double y0, double x1, double y1) { return TVHPolygon(TVPolyline2D::FromRect({x0, y0, x1, y1})); }

// Distance from p to the boundary of the axis-parallel rectangle r (p outside r).
double DistanceOutside(const TPoint2D& p, const TRect2D& r) {
  double dx = std::max({r.xmin - p.x, 0.0, p.x - r.xmax});
  double dy = std::max({r.ymin - p.y, 0.0, p.y - r.ymax});
  return std::hypot(dx, dy);
}

}  // namespace

TEST(PolyOffsetter, MitreGrowthOfARectangleIsTheExactRectangle) {
  for (int kind : {2, 3}) {
    // Kind 2 ignores the angle; kind 3 mitres the right angles under the engine's limit pi/2 + 1e-6.
    const double angle = kind == 3 ? 1.5707973267948965 : kTwoDeg;
    std::optional<TVHPolygonList> r = TPolyOffsetter::OffsetHPolygon(Rect(0, 0, 1000, 500), 0.0015, kind, angle);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->Count(), 1u);
    const TVHPolygon& p = (*r)[0];
    ASSERT_EQ(p.Count(), 1u);
    const TVPolyline2D& ring = p[0];
    ASSERT_EQ(ring.Count(), 5u);
    EXPECT_EQ(ring.First(), ring.Last());
    EXPECT_GT(ring.Area(), 0);
    for (std::size_t i = 0; i < 4; ++i) {
      const TPoint2D& a = ring[i];
      const TPoint2D& b = ring[i + 1];
      EXPECT_TRUE(a.x == b.x || a.y == b.y) << "edge " << i << " is not axis-parallel";
      EXPECT_TRUE(a.x == -0.0015 || a.x == 1000.0015) << a.x;
      EXPECT_TRUE(a.y == -0.0015 || a.y == 500.0015) << a.y;
    }
    EXPECT_EQ(ring.BoundBox(), TRect2D(-0.0015, -0.0015, 1000.0015, 500.0015));
  }
}

TEST(PolyOffsetter, VanishedShrinkIsNone) {
  EXPECT_FALSE(TPolyOffsetter::OffsetHPolygon(Rect(0, 0, 10, 10), -5.0, 2, kTwoDeg).has_value());
  EXPECT_FALSE(TPolyOffsetter::OffsetHPolygon(Rect(0, 0, 10, 10), -6.0, 0, kTwoDeg).has_value());
  EXPECT_FALSE(TPolyOffsetter::OffsetHPolygon(TVHPolygon(), 1.0, 2, kTwoDeg).has_value());
  EXPECT_TRUE(TPolyOffsetter::OffsetPathsToPaths(TPathUtils::CreatePaths(Rect(0, 0, 10, 10)), -600000, 3, 1.57).empty());
  // In a list only the polygon that vanishes is dropped.
  TVHPolygonList two({Rect(0, 0, 10, 10), Rect(100, 0, 103, 3)});
  std::optional<TVHPolygonList> r = TPolyOffsetter::OffsetHPolygons(two, -2.0, 2, kTwoDeg);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->Count(), 1u);
  EXPECT_EQ((*r)[0].BoundBox(), TRect2D(2, 2, 8, 8));
  EXPECT_FALSE(TPolyOffsetter::OffsetHPolygons(two, -5.0, 2, kTwoDeg).has_value());
}

TEST(PolyOffsetter, HolesShrinkWhenThePolygonGrows) {
  // A frame given clockwise with a counter-clockwise hole: orientation must not matter.
  TVHPolygon frame({TVPolyline2D::FromRect({0, 0, 100, 100}), TVPolyline2D::FromRect({40, 40, 60, 60})});
  frame.SetIsClockwise(true);
  std::optional<TVHPolygonList> g = TPolyOffsetter::OffsetHPolygon(frame, 5.0, 2, kTwoDeg);
  ASSERT_TRUE(g.has_value());
  ASSERT_EQ(g->Count(), 1u);
  ASSERT_EQ((*g)[0].Count(), 2u);
  EXPECT_EQ((*g)[0][0].BoundBox(), TRect2D(-5, -5, 105, 105));
  EXPECT_EQ((*g)[0][1].BoundBox(), TRect2D(45, 45, 55, 55));
  EXPECT_LT((*g)[0][1].Area(), 0);
  // Grown further the hole closes; shrunk the hole widens.
  std::optional<TVHPolygonList> closed = TPolyOffsetter::OffsetHPolygon(frame, 11.0, 2, kTwoDeg);
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ((*closed)[0].Count(), 1u);
  std::optional<TVHPolygonList> s = TPolyOffsetter::OffsetHPolygon(frame, -5.0, 2, kTwoDeg);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ((*s)[0][1].BoundBox(), TRect2D(35, 35, 65, 65));
}

TEST(PolyOffsetter, OffsetPathsToPathsGrowsARectangleOnEverySide) {
  const double limit = 1.5707973267948965;
  for (double d : {1.0, 150.0, 12345.0}) {
    TPaths r = TPolyOffsetter::OffsetPathsToPaths({{{0, 0}, {0, 50000}, {100000, 50000}, {100000, 0}}}, d, 3, limit);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].size(), 4u) << d;
    TIntRect b = TPathUtils::IntBoundbox(r);
    TCInt e = static_cast<TCInt>(d);
    EXPECT_EQ(b.left, -e);
    EXPECT_EQ(b.top, -e);
    EXPECT_EQ(b.right, 100000 + e);
    EXPECT_EQ(b.bottom, 50000 + e);
    EXPECT_TRUE(ClipperLib::Orientation(r[0]));  // the clockwise input grew, came out positive
  }
  // A sharp spike (turning by 160°) is squared off, not mitred far out.
  TPaths spike{{{0, 0}, {100000, 8816}, {0, 17632}}};  // tip angle about 10°
  TPaths g = TPolyOffsetter::OffsetPathsToPaths(spike, 1000, 3, limit);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_LE(TPathUtils::IntBoundbox(g).right, 100000 + 2000);
  EXPECT_THROW(TPolyOffsetter::OffsetPathsToPaths(spike, 1000, 1, limit), ENestError);
  EXPECT_THROW(TPolyOffsetter::OffsetPathsToPaths(spike, NAN, 3, limit), ENestError);
}

TEST(PolyOffsetter, RoundJoinStaysInsideTheExactOffset) {
  // Vertices lie on the exact offset (to the integer grid, 1e-5), and no chord cuts deeper into it
  // than a chord of a 2° step would, plus the grid: the flattened arcs never stick out.
  const TRect2D sq(0, 0, 10, 10);
  for (double d : {0.0015, 0.5, 3.0}) {
    std::optional<TVHPolygonList> r = TPolyOffsetter::OffsetHPolygon(TVHPolygon(TVPolyline2D::FromRect(sq)), d, 0, kTwoDeg);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->Count(), 1u);
    const TVPolyline2D& ring = (*r)[0][0];
    EXPECT_GT(ring.Area(), 0);
    const double sagitta = d * (1 - std::cos(kTwoDeg / 2));
    int arcPoints = 0;
    for (std::size_t i = 0; i + 1 < ring.Count(); ++i) {
      const TPoint2D& p = ring[i];
      const TPoint2D& q = ring[i + 1];
      double dist = DistanceOutside(p, sq);
      EXPECT_LE(dist, d + 1e-5) << "vertex outside the exact offset, d = " << d;
      EXPECT_GE(dist, d - 1e-5);
      EXPECT_GE(DistanceOutside((p + q) * 0.5, sq), d - sagitta - 1.5e-5) << "chord too long, d = " << d;
      if (p.x < 0 || p.x > 10) {
        if (p.y < 0 || p.y > 10) ++arcPoints;
      }
    }
    if (d >= 0.5) {
      EXPECT_GE(arcPoints, 4 * 45) << d;  // 90° in steps of at most 2°
    }
  }
  EXPECT_THROW(TPolyOffsetter::OffsetHPolygon(Rect(0, 0, 1, 1), 1.0, 0, 0.0), ENestError);
}

TEST(PolyOffsetter, SafeOnSeveralThreadsAtOnce) {
  TVHPolygon frame({TVPolyline2D::FromRect({0, 0, 100, 100}), TVPolyline2D::FromRect({40, 40, 60, 60})});
  const std::optional<TVHPolygonList> want = TPolyOffsetter::OffsetHPolygon(frame, 1.5, 0, kTwoDeg);
  ASSERT_TRUE(want.has_value());
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        std::optional<TVHPolygonList> got = TPolyOffsetter::OffsetHPolygon(frame, 1.5, 0, kTwoDeg);
        if (!got || !(*got == *want)) ++mismatches;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}
