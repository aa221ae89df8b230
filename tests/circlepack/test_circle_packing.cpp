// The packer of circles of several sizes: its frame, counts, the three methods, budgets on the
// replaceable clock and the class stop flag.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "circlepack/CircleTestUtil.h"
#include "platform/circlepack/CirclePacking.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

using TMethod = std::function<void(TCirclePacking&, std::int32_t budget)>;

struct TNamedMethod {
  const char* Name;
  TMethod Run;
};

std::vector<TNamedMethod> Methods() {
  return {{"Packing", [](TCirclePacking& p, std::int32_t b) { p.Packing(3, b); }},
          {"PackingWithSingleCircle", [](TCirclePacking& p, std::int32_t b) { p.PackingWithSingleCircle(3, b); }},
          {"CircleNestSpecial", [](TCirclePacking& p, std::int32_t b) { p.CircleNestSpecial(b); }}};
}

std::vector<std::int32_t> KindCounts(const std::vector<TCornerPlacement>& pl, std::size_t kinds) {
  std::vector<std::int32_t> n(kinds, 0);
  for (const TCornerPlacement& p : pl) ++n[static_cast<std::size_t>(p.Kind)];
  return n;
}

bool SameLayout(const std::vector<TCornerPlacement>& a, const std::vector<TCornerPlacement>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].Kind != b[i].Kind || a[i].x != b[i].x || a[i].y != b[i].y) return false;
  return true;
}

}  // namespace

TEST(CirclePacking, OneCircleSitsOneRadiusBelowTheTopLeft) {
  TStopFlagGuard stop;
  for (const TNamedMethod& m : Methods()) {
    TCirclePacking p(TRect2D(0, 0, 10, 10), 0.0, {1.0}, {1});
    m.Run(p, 0);
    ASSERT_EQ(p.ResultTranslation().size(), 1u) << m.Name;
    const TCornerPlacement& c = p.ResultTranslation()[0];
    EXPECT_EQ(c.Kind, 0) << m.Name;
    EXPECT_DOUBLE_EQ(c.x, 1.0) << m.Name;
    EXPECT_DOUBLE_EQ(c.y, 1.0) << m.Name;
  }
}

TEST(CirclePacking, TopBandFirstInTheDownwardFrame) {
  // Five circles of a kind that a 10 × 10 plate holds 25 of: the lattice method keeps its top row,
  // the band method lays one row; both at one radius below the top edge.
  TStopFlagGuard stop;
  for (const TNamedMethod& m : Methods()) {
    TCirclePacking p(TRect2D(0, 0, 10, 10), 0.0, {1.0}, {5});
    m.Run(p, 0);
    ASSERT_EQ(p.ResultTranslation().size(), 5u) << m.Name;
    if (std::string(m.Name) == "Packing") continue;  // the corner core may start a second row
    for (const TCornerPlacement& c : p.ResultTranslation()) EXPECT_NEAR(c.y, 1.0, 1e-12) << m.Name;
  }
}

TEST(CirclePacking, NothingToPlace) {
  TStopFlagGuard stop;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    TRect2D rect;
    std::vector<double> radii;
    std::vector<std::int32_t> counts;
  } cases[] = {
      {"counts 0", TRect2D(0, 0, 10, 10), {1, 2}, {0, 0}},
      {"negative counts", TRect2D(0, 0, 10, 10), {1}, {-4}},
      {"radii 0 or negative or not a number", TRect2D(0, 0, 10, 10), {0, -1, nan}, {5, 5, 5}},
      {"too small a plate", TRect2D(0, 0, 1.5, 10), {1}, {5}},
      {"invalid plate", TRect2D::Invalid(), {1}, {5}},
      {"no kinds", TRect2D(0, 0, 10, 10), {}, {}},
      {"lists of different lengths", TRect2D(0, 0, 10, 10), {1, 1}, {}},
  };
  for (const Case& c : cases)
    for (const TNamedMethod& m : Methods()) {
      TCirclePacking p(c.rect, 0.0, c.radii, c.counts);
      m.Run(p, 0);
      EXPECT_TRUE(p.ResultTranslation().empty()) << c.name << " " << m.Name;
    }
}

TEST(CirclePacking, StopFlagReturnsAtOnce) {
  TStopFlagGuard stop;
  TTickClock clock(1);
  TClockGuard guard(&clock);
  TCirclePacking::FClassStop.store(true);
  TCirclePacking p(TRect2D(0, 0, 100, 60), 0.5, {5, 3, 1}, {20, 30, 200});
  p.Packing(3, 5000);
  EXPECT_TRUE(p.ResultTranslation().empty());
  EXPECT_LE(clock.Now(), 2);
  // The lattice method keeps the lattice it laid before the first step, nothing more.
  p.PackingWithSingleCircle(3, 5000);
  for (const TCornerPlacement& c : p.ResultTranslation()) EXPECT_EQ(c.Kind, 0);
  EXPECT_LE(clock.Now(), 4);
}

TEST(CirclePacking, BudgetOnTheFakeClock) {
  TStopFlagGuard stop;
  const std::vector<double> radii{5, 3, 2, 1};
  const std::vector<std::int32_t> counts{40, 40, 60, 1000};
  const TRect2D plate(0, 0, 120, 80);
  for (const TNamedMethod& m : Methods()) {
    // Budget 5000: ends by the budget plus one step (a step reads the clock once, 3 ms a reading).
    TTickClock clock(3);
    TClockGuard guard(&clock);
    TCirclePacking timed(plate, 0.2, radii, counts);
    m.Run(timed, 5000);
    EXPECT_LE(clock.Now(), 5000 + 2 * 3) << m.Name;
    EXPECT_GE(clock.Now(), 5000) << m.Name;  // the plate cannot take every circle: it restarts
    // Budget −3: one greedy pass without the clock, the same layout as budget 0.
    const std::int64_t reads = clock.Reads();
    TCirclePacking once(plate, 0.2, radii, counts), zero(plate, 0.2, radii, counts);
    m.Run(once, -3);
    m.Run(zero, 0);
    EXPECT_EQ(clock.Reads(), reads) << m.Name;
    EXPECT_TRUE(SameLayout(once.ResultTranslation(), zero.ResultTranslation())) << m.Name;
    EXPECT_FALSE(once.ResultTranslation().empty()) << m.Name;
    // The timed run keeps at least the circle area of the single pass.
    EXPECT_GE(timed.ResultArea(), once.ResultArea() * (1 - 1e-12)) << m.Name;
  }
}

// Restarts draw their order swaps and jitter from one seeded generator, one draw at a time, so a
// timed run on the fake clock lays the same layout in every build, whatever the compiler (the
// figures are that layout's; clang builds placed a twentieth small circle while the jitter's seed
// and amplitude were two arguments of one call).
TEST(CirclePacking, TimedRestartsLayTheSameLayoutInEveryBuild) {
  TStopFlagGuard stop;
  TTickClock clock(1);
  TClockGuard guard(&clock);
  TCirclePacking p(TRect2D(0, 0, 40, 30), 0.2, {5, 3, 2, 1.3}, {6, 8, 10, 30});
  p.Packing(3, 3000);
  EXPECT_EQ(KindCounts(p.ResultTranslation(), 4), (std::vector<std::int32_t>{6, 8, 10, 19}));
  double sx = 0.0, sy = 0.0;
  for (const TCornerPlacement& c : p.ResultTranslation()) {
    sx += c.x;
    sy += c.y;
  }
  EXPECT_NEAR(p.ResultArea(), 923.973815347, 1e-6);
  EXPECT_NEAR(sx, 1085.018632, 1e-5);
  EXPECT_NEAR(sy, 727.901699, 1e-5);
}

TEST(CirclePacking, EveryCircleFitsWhenThePlateIsLargeEnough) {
  TStopFlagGuard stop;
  for (const TNamedMethod& m : Methods()) {
    TCirclePacking p(TRect2D(0, 0, 100, 100), 1.0, {4, 2, 1}, {5, 7, 9});
    m.Run(p, 0);
    EXPECT_EQ(KindCounts(p.ResultTranslation(), 3), (std::vector<std::int32_t>{5, 7, 9})) << m.Name;
    EXPECT_EQ(LayoutFault(Placed(p.ResultTranslation(), {4, 2, 1}), 100, 100, 1.0), "") << m.Name;
  }
}
