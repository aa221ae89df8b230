#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "platform/rectpack/RectCore.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"
#include "rectpack/PackCheck.h"

using namespace quorvan;
using namespace quorvan::testing_rectpack;

namespace {

TRectCoreOptions Options(bool useValue = false, double seconds = 0.0, std::uint64_t seed = 1) {
  TRectCoreOptions o;
  o.UseValue = useValue;
  o.Seconds = seconds;
  o.Seed = seed;
  return o;
}

}  // namespace

TEST(RectCore, RandomSetsAreValidAndAtLeastTheShelf) {
  std::mt19937 random(31);
  for (int set = 0; set < 12; ++set) {
    SCOPED_TRACE(set);
    const double W = 1000, H = 600 + 50 * set;
    const double gap = set % 3 == 0 ? 0.0 : 2.5 * set;
    const TNestRectList kinds = RandomKinds(random, 3 + set * 2, H);
    TNestedRects packing = Held();
    const bool useValue = set % 2 == 1;
    const TRectCoreResult r = RectCorePack(TRect2D(0, 0, W, H), kinds, gap, Options(useValue), packing);
    EXPECT_TRUE(ValidPacking(packing, W, H, kinds, gap, 1));
    EXPECT_EQ(packing[0].NestRect.Id, 77);  // the caller's entry stays
    EXPECT_EQ(r.Placed, packing.Count() - 1);
    EXPECT_NEAR(r.Usage, NetArea(packing, 1) / (W * H), 1e-12);
    // The shelf layout is the floor by the call's own objective: in value mode a layout of more
    // value may cover less than the area shelf.
    const TCoreLayout shelf = CoreShelfPack(W, H, CoreKinds(kinds, useValue), gap, useValue);
    if (useValue) {
      EXPECT_GE(r.Value, shelf.Value * (1 - 1e-12));
    } else {
      EXPECT_GE(r.Usage * W * H, shelf.Area * (1 - 1e-12));
    }
    EXPECT_FALSE(r.Stopped);
  }
}

TEST(RectCore, PlacesEverythingThatFitsExactly) {
  // 4 x 3 of 25 x 20 tile a 100 x 60 plate; six 50 x 10 strips and two 20 x 50 tile another.
  TNestedRects packing;
  const TNestRectList tiles{TNestRect(12, 0, TRect2D(0, 0, 25, 20))};
  EXPECT_DOUBLE_EQ(RectCorePack(TRect2D(0, 0, 100, 60), tiles, 0, Options(), packing).Usage, 1.0);
  packing.Clear();
  const TNestRectList mixed{TNestRect(6, 0, TRect2D(0, 0, 10, 50)), TNestRect(2, 1, TRect2D(0, 0, 20, 50))};
  EXPECT_DOUBLE_EQ(RectCorePack(TRect2D(0, 0, 100, 50), mixed, 0, Options(), packing).Usage, 1.0);
  EXPECT_TRUE(ValidPacking(packing, 100, 50, mixed, 0));
  // With the gap the same copies need the gap between them only: 4 x 2 of 20 x 20 in 95 x 45.
  packing.Clear();
  const TNestRectList spaced{TNestRect(9, 0, TRect2D(0, 0, 20, 20))};
  EXPECT_EQ(RectCorePack(TRect2D(0, 0, 95, 45), spaced, 5, Options(), packing).Placed, 8);
  EXPECT_TRUE(ValidPacking(packing, 95, 45, spaced, 5));
}

TEST(RectCore, TurnedCopiesUseTheQuarterTurnFrame) {
  // A 10 x 40 kind fits a 40 x 10 plate only turned; the turned copy's origin is its box's lower
  // right corner.
  TNestedRects packing;
  const TNestRectList kinds{TNestRect(1, 0, TRect2D(0, 0, 10, 40))};
  RectCorePack(TRect2D(0, 0, 40, 10), kinds, 0, Options(), packing);
  ASSERT_EQ(packing.Count(), 1);
  EXPECT_TRUE(packing[0].IsRotate);
  EXPECT_DOUBLE_EQ(packing[0].Rotation, std::acos(-1.0) / 2);
  EXPECT_TRUE(packing[0].BoundBox().IsEqualRel(TRect2D(0, 0, 40, 10)));
  EXPECT_DOUBLE_EQ(packing[0].Trans.x, 40.0);
}

TEST(RectCore, GuillotineBuilderFitsBestAndSplitsAlongTheShorterLeftover) {
  struct TCase {
    const char* Name;
    std::vector<TCoreKind> Footprints;
    double MinSide;
    std::vector<TCorePlacement> Expected;
  };
  // On 100 x 60, 20 x 30 stands upright (its shorter leftover side 30 against 40 turned) and
  // leaves more across x (80) than up y (30): the piece beside it keeps the whole height
  // (20, 0, 80 x 60), the piece above is 20 x 30.
  const TCase cases[] = {
      {"beside keeps the height", {{20, 30}, {70, 40}}, 1.0, {{0, 0, 0, false}, {1, 20, 0, false}}},
      // 80 x 10 leaves 20 across, 50 up: the piece above keeps the whole width (0, 10, 100 x 50).
      {"above keeps the width", {{80, 10}, {100, 50}}, 1.0, {{0, 0, 0, false}, {1, 0, 10, false}}},
      // 15 x 25 leaves 225 of the 20 x 30 piece, 4425 of the 80 x 60 one.
      {"least area left", {{20, 30}, {15, 25}}, 1.0, {{0, 0, 0, false}, {1, 0, 30, false}}},
      // 28 x 18 fits the 20 x 30 piece only turned, leaving 96.
      {"turned where that fits best", {{20, 30}, {28, 18}}, 1.0, {{0, 0, 0, false}, {1, 0, 30, true}}},
      // Pieces 0.5 wide are dropped with a least side of 1, kept with 0.4.
      {"narrow pieces dropped", {{99.5, 59.5}, {0.5, 0.5}}, 1.0, {{0, 0, 0, false}}},
      {"narrow pieces kept", {{99.5, 59.5}, {0.5, 0.5}}, 0.4, {{0, 0, 0, false}, {1, 99.5, 0, false}}},
      {"no room either way", {{120, 10}, {10, 10}}, 1.0, {{1, 0, 0, false}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<TCorePlacement> placed = CoreGuillotinePlace(100, 60, c.Footprints, c.MinSide);
    ASSERT_EQ(placed.size(), c.Expected.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
      EXPECT_EQ(placed[i].Kind, c.Expected[i].Kind) << i;
      EXPECT_DOUBLE_EQ(placed[i].X, c.Expected[i].X) << i;
      EXPECT_DOUBLE_EQ(placed[i].Y, c.Expected[i].Y) << i;
      EXPECT_EQ(placed[i].Rot, c.Expected[i].Rot) << i;
    }
  }
}

TEST(RectCore, ValueModeTakesTheHighValueKind) {
  // The plate holds one of the two: area mode takes the 80 x 80 kind, value mode the 50 x 50 one
  // worth five times as much per area.
  const TNestRectList kinds = [] {
    TNestRectList k{TNestRect(1, 0, TRect2D(0, 0, 80, 80)), TNestRect(1, 1, TRect2D(0, 0, 50, 50))};
    k[0].Value = 1.0;
    k[1].Value = 5.0;
    return k;
  }();
  TNestedRects byArea, byValue;
  RectCorePack(TRect2D(0, 0, 100, 100), kinds, 0, Options(false), byArea);
  const TRectCoreResult v = RectCorePack(TRect2D(0, 0, 100, 100), kinds, 0, Options(true), byValue);
  ASSERT_EQ(byArea.Count(), 1);
  ASSERT_EQ(byValue.Count(), 1);
  EXPECT_EQ(byArea[0].NestRect.Id, 0);
  EXPECT_EQ(byValue[0].NestRect.Id, 1);
  EXPECT_DOUBLE_EQ(v.Value, 5.0 * 2500);
}

TEST(RectCore, NothingToPlace) {
  const TNestRectList none{TNestRect(0, 0, TRect2D(0, 0, 5, 5)), TNestRect(-3, 1, TRect2D(0, 0, 5, 5)),
                           TNestRect(4, 2, TRect2D(0, 0, 500, 5))};
  TNestedRects packing = Held();
  const TRectCoreResult r = RectCorePack(TRect2D(0, 0, 100, 100), none, 1, Options(), packing);
  EXPECT_EQ(r.Placed, 0);
  EXPECT_EQ(r.Usage, 0.0);
  EXPECT_EQ(packing.Count(), 1);
  EXPECT_EQ(RectCorePack(TRect2D(0, 0, 100, 100), {}, 1, Options(), packing).Placed, 0);
  EXPECT_EQ(RectCorePack(TRect2D(0, 0, 0, 100), {TNestRect(2, 0, TRect2D(0, 0, 5, 5))}, 1, Options(), packing).Usage,
            0.0);
}

TEST(RectCore, BadInputRaises) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TNestRectList kinds{TNestRect(2, 0, TRect2D(0, 0, 5, 5))};
  TNestedRects packing;
  EXPECT_THROW(RectCorePack(TRect2D::Invalid(), kinds, 0, Options(), packing), ENestError);
  EXPECT_THROW(RectCorePack(TRect2D(0, 0, 10, 10), {TNestRect(1, 0, TRect2D(0, 0, nan, 1))}, 0, Options(), packing),
               ENestError);
  EXPECT_THROW(RectCorePack(TRect2D(0, 0, 10, 10), kinds, -1, Options(), packing), ENestError);
  EXPECT_THROW(RectCorePack(TRect2D(0, 0, 10, 10), kinds, 0, Options(false, nan), packing), ENestError);
}

TEST(RectCore, SeededBudgetedRunsRepeatAndImprove) {
  // The fake clock never moves by itself; a helper thread spends the budget after the run had
  // time to work. Runs no budget cuts repeat.
  std::mt19937 random(7);
  const TNestRectList kinds = RandomKinds(random, 14, 500);
  const TRect2D plate(0, 0, 700, 500);
  TNestedRects free;
  const double base = RectCorePack(plate, kinds, 1, Options(), free).Usage;
  TFakeClock clock;
  TClockGuard guard(&clock);
  std::atomic<bool> done{false};
  TNestedRects packing;
  double improved = 0.0;
  std::thread run([&] {
    improved = RectCorePack(plate, kinds, 1, Options(false, 5.0, 99), packing).Usage;
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  clock.Advance(6000);
  run.join();
  EXPECT_TRUE(done);
  EXPECT_GE(improved, base);
  EXPECT_TRUE(ValidPacking(packing, 700, 500, kinds, 1));

  TNestedRects again, once;
  RectCorePack(plate, kinds, 1, Options(), again);
  RectCorePack(plate, kinds, 1, Options(), once);
  ASSERT_EQ(again.Count(), once.Count());
  for (int i = 0; i < once.Count(); ++i) EXPECT_EQ(again[i].Trans, once[i].Trans);
}

TEST(RectCore, StopFlagsEndTheRun) {
  std::mt19937 random(3);
  const TNestRectList kinds = RandomKinds(random, 20, 500);
  const TRect2D plate(0, 0, 900, 500);
  TFakeClock clock;
  TClockGuard guard(&clock);
  // Set before the call: back at once with a valid layout (the shelf at least).
  RectNestTerminated = true;
  TNestedRects packing;
  TRectCoreResult r = RectCorePack(plate, kinds, 0, Options(false, 5.0), packing);
  RectNestTerminated = false;
  EXPECT_TRUE(r.Stopped);
  EXPECT_GT(r.Placed, 0);
  EXPECT_TRUE(ValidPacking(packing, 900, 500, kinds, 0));
  // The second flag ends a budgeted run on a clock that never moves.
  std::atomic<bool> extra{false};
  TRectCoreOptions options = Options(false, 5.0);
  options.ExtraStop = &extra;
  packing.Clear();
  std::thread run([&] { r = RectCorePack(plate, kinds, 0, options, packing); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  extra = true;
  run.join();
  EXPECT_TRUE(r.Stopped);
  EXPECT_TRUE(ValidPacking(packing, 900, 500, kinds, 0));
}
