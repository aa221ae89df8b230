// Equal circles in a rectangle and in a circle, the relaxation beyond the lattice, and the point
// order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "circlepack/CircleTestUtil.h"
#include "platform/circlepack/EqualCircles.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

TVPoint2DList MaxFill(const TRect2D& rect, double r, double gap, std::int32_t* count = nullptr) {
  TMaxCirclePacking p(rect, r, 0.0, gap);
  const std::int32_t n = p.TryMaxFill();
  if (count != nullptr) *count = n;
  EXPECT_EQ(n, static_cast<std::int32_t>(p.Centers().size()));
  return p.Centers();
}

}  // namespace

TEST(MaxCirclePacking, AcceptanceCases) {
  struct Case {
    TRect2D rect;
    double r, gap;
    std::int32_t atLeast, atMost;
  } cases[] = {
      {TRect2D(0, 0, 10, 10), 1, 0, 25, 25},     // the square grid
      {TRect2D(0, 0, 11, 10.7), 1, 0, 30, 1000},  // hexagonal rows; the square grid gives 25
      {TRect2D(0, 0, 1.9, 50), 1, 0, 0, 0},       // narrower than 2r
      {TRect2D(0, 0, 2, 2), 1, 0, 1, 1},          // exactly one circle, touching all edges
      {TRect2D(0, 0, 10, 10), 1, 0.5, 16, 16},    // pitch 2.5: 4 × 4
  };
  for (const Case& c : cases) {
    std::int32_t n = -1;
    const TVPoint2DList pts = MaxFill(c.rect, c.r, c.gap, &n);
    EXPECT_GE(n, c.atLeast) << c.rect.Width() << " x " << c.rect.Height();
    EXPECT_LE(n, c.atMost) << c.rect.Width() << " x " << c.rect.Height();
    EXPECT_EQ(LayoutFault(EqualCircles(pts, c.r), c.rect.Width(), c.rect.Height(), c.gap), "");
  }
}

TEST(MaxCirclePacking, CentresRelativeToLowerLeftAndClearanceKept) {
  // A rectangle away from the origin: centres still lie in [r, w − r] × [r, h − r].
  const TVPoint2DList pts = MaxFill(TRect2D(100, -40, 111, -29.3), 1, 0);
  ASSERT_GE(pts.size(), 30u);
  EXPECT_EQ(LayoutFault(EqualCircles(pts, 1), 11, 10.7, 0), "");
  // The clearance argument keeps the circles off the edges: 10 × 10 with clearance 0.5 leaves a 7 × 7
  // centre region, five hexagonal rows of four.
  TMaxCirclePacking cleared(TRect2D(0, 0, 10, 10), 1, 0.5, 0);
  EXPECT_EQ(cleared.TryMaxFill(), 20);
  for (const TPoint2D& p : cleared.Centers()) {
    EXPECT_GE(std::min(p.x, p.y), 1.5 - 1e-9);
    EXPECT_LE(std::max(p.x, p.y), 8.5 + 1e-9);
  }
}

TEST(MaxCirclePacking, DegenerateInputPlacesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    TRect2D rect;
    double r, gap;
  } cases[] = {
      {TRect2D(0, 0, 10, 10), 0, 0},  {TRect2D(0, 0, 10, 10), -1, 0}, {TRect2D(0, 0, 10, 10), nan, 0},
      {TRect2D(0, 0, 10, 10), inf, 0}, {TRect2D::Invalid(), 1, 0},      {TRect2D(0, 0, inf, 10), 1, 0},
      {TRect2D(0, 0, 1e7, 1e7), 1, 0},  // room for more circles than a layout holds
  };
  for (const Case& c : cases) {
    TMaxCirclePacking p(c.rect, c.r, 0.0, c.gap);
    EXPECT_EQ(p.TryMaxFill(), 0);
    EXPECT_TRUE(p.Centers().empty());
  }
  // A gap that is not a number counts as 0.
  EXPECT_EQ(MaxFill(TRect2D(0, 0, 10, 10), 1, nan).size(), 25u);
}

TEST(CircleInCircleNest, AcceptanceCasesAndFrame) {
  struct Case {
    double R, r, gap;
    std::int32_t expected;
  } cases[] = {
      {3, 1, 0, 7},    // the centre and six around it
      {2, 1, 0, 2},    // two side by side
      {1, 1, 0, 1},    // the one circle fills the disc
      {0.9, 1, 0, 0},  // too small
      {3, 0, 0, 0},    // no radius
      {3, 1, -1, 7},   // a negative gap counts as 0
      {1e7, 1, 0, 0},  // room for more circles than a layout holds
  };
  for (const Case& c : cases) {
    TVPoint2DList pts{TPoint2D(99, 99)};  // replaced, not appended to
    TCircleInCircleNest nest(c.R, c.r, c.gap, 0.0);
    EXPECT_EQ(nest.Nest(pts), c.expected) << c.R << " " << c.r;
    ASSERT_EQ(pts.size(), static_cast<std::size_t>(c.expected));
    for (const TPoint2D& p : pts) EXPECT_LE(p.Length(), c.R - c.r + 1e-9);
    // Shifted into a square of side 2R the circles also keep their gaps.
    std::vector<TCircle> shifted;
    for (const TPoint2D& p : pts) shifted.push_back({p.x + c.R, p.y + c.R, c.r});
    EXPECT_EQ(LayoutFault(shifted, 2 * c.R, 2 * c.R, std::max(c.gap, 0.0)), "");
  }
}

TEST(CircleInCircleNest, LargeDiscsBeatTheDensityOfRingsAlone) {
  // A disc of radius 11 holds about 91 unit circles at best; the packer reaches at least 80.
  TVPoint2DList pts;
  EXPECT_GE(TCircleInCircleNest(11, 1, 0, 0).Nest(pts), 80);
  for (const TPoint2D& p : pts) EXPECT_LE(p.Length(), 10 + 1e-9);
}

TEST(SortPtList, RowsFromTheTopLeftToRight) {
  TVPoint2DList pts{{0, 0}, {5, 10}, {1, 10.0005}};
  SortPtList(pts, 0.001);
  EXPECT_EQ(pts, (TVPoint2DList{{1, 10.0005}, {5, 10}, {0, 0}}));
  // Within a row by x; outside the tolerance a new row; equal points keep their order.
  TVPoint2DList more{{3, 1}, {2, 1.2}, {1, 1}, {1, 1}};
  SortPtList(more, 0.1);
  EXPECT_EQ(more, (TVPoint2DList{{2, 1.2}, {1, 1}, {1, 1}, {3, 1}}));
  // Not a number goes last; a negative tolerance counts as 0.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  TVPoint2DList odd{{0, nan}, {0, 1}, {1, 1}};
  SortPtList(odd, -5);
  EXPECT_EQ(odd[0], TPoint2D(0, 1));
  EXPECT_EQ(odd[1], TPoint2D(1, 1));
  EXPECT_TRUE(std::isnan(odd[2].y));
}

TEST(RelaxEqualCircles, NeverBelowTheLatticeAndEndsAtItsBudget) {
  TStopFlagGuard stop;
  TTickClock clock(1);
  TClockGuard guard(&clock);
  struct Case {
    TRect2D rect;
    double r, gap;
  } cases[] = {{TRect2D(0, 0, 11, 10.7), 1, 0}, {TRect2D(0, 0, 6.2, 4.1), 1, 0.1}, {TRect2D(5, 5, 17, 9), 1.5, 0}};
  for (const Case& c : cases) {
    TMaxCirclePacking lattice(c.rect, c.r, 0.0, c.gap);
    const std::int32_t base = lattice.TryMaxFill();
    const std::int64_t start = clock.Now();
    const TVPoint2DList pts = RelaxEqualCircles(c.rect, c.r, c.gap, 300, TCirclePacking::FClassStop);
    EXPECT_LE(clock.Now() - start, 300 + 2);
    EXPECT_GE(static_cast<std::int32_t>(pts.size()), base);
    EXPECT_EQ(LayoutFault(EqualCircles(pts, c.r), c.rect.Width(), c.rect.Height(), c.gap), "");
    // Seeded: the same run again gives the same layout.
    EXPECT_EQ(RelaxEqualCircles(c.rect, c.r, c.gap, 300, TCirclePacking::FClassStop), pts);
  }
  // A budget of 0 or a set stop flag answers the lattice without reading the clock.
  const std::int64_t reads = clock.Reads();
  EXPECT_EQ(RelaxEqualCircles(TRect2D(0, 0, 11, 10.7), 1, 0, 0, TCirclePacking::FClassStop).size(), 30u);
  EXPECT_EQ(clock.Reads(), reads);
  TCirclePacking::FClassStop.store(true);
  EXPECT_EQ(RelaxEqualCircles(TRect2D(0, 0, 11, 10.7), 1, 0, 5000, TCirclePacking::FClassStop).size(), 30u);
  EXPECT_LE(clock.Reads(), reads + 2);
}

TEST(RelaxEqualCircles, FindsTheFifthCircleOfASquareThatTheLatticeMisses) {
  // A square of side 2 + 2√2: its centre region 2√2 × 2√2 holds the four corners and the middle,
  // 2 apart (five circles of radius 1), which no row layout reaches.
  TStopFlagGuard stop;
  TTickClock clock(1);
  TClockGuard guard(&clock);
  const double side = 2.0 + 2.0 * std::sqrt(2.0) + 1e-6;
  TMaxCirclePacking lattice(TRect2D(0, 0, side, side), 1, 0.0, 0);
  EXPECT_EQ(lattice.TryMaxFill(), 4);
  const TVPoint2DList pts = RelaxEqualCircles(TRect2D(0, 0, side, side), 1, 0, 2000, TCirclePacking::FClassStop);
  EXPECT_EQ(pts.size(), 5u);
  EXPECT_EQ(LayoutFault(EqualCircles(pts, 1), side, side, 0), "");
}
