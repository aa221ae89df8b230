/*
 * Runs every single-plate packer through one common signature and checks each layout for validity,
 * for the reported usage and against a simple shelf packing. The packers append to the caller's
 * list, so most tests pass one that already holds a foreign copy and check only what follows it.
 * Further tests fix exact results for small cases: value mode, one-kind patterns, strip links and
 * jostling. The stop flag is shared by the whole process, so the test that sets it must clear it
 * again, or later packers would end early.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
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

using TRun = std::function<double(const TRect2D&, const TNestRectList&, double, TNestedRects&)>;

// AtLeastShelf is false for a packer that may legitimately do worse than the shelf packing, such
// as one that must place a given kind first.
struct TNamedRun {
  std::string Name;
  TRun Run;
  bool AtLeastShelf = true;
};

// Joins the strips in their order into one list, so that strip output can be checked like the
// other layouts.
TNestedRects Flatten(const TNestedRectsDFSList& strips) {
  TNestedRects flat;
  for (const auto& s : strips) flat.AddRange(s);
  return flat;
}

// Every single-plate packer the way its callers run it.
std::vector<TNamedRun> Runs() {
  return {
      {"TRectPacking.Packing",
       [](const TRect2D& p, const TNestRectList& k, double g, TNestedRects& out) {
         // Starts with one empty strip to show that the packer appends after it. It is removed
         // again before the copies are collected.
         TNestedRectsDFSList strips(1);  // the caller's strip stays
         const double u = TRectPacking(p, k, g, true).Packing(strips);
         EXPECT_TRUE(strips.front().Empty());
         strips.erase(strips.begin());
         out.AddRange(Flatten(strips));
         return u;
       }},
      {"TRectPacking.NormalizeNest",
       [](const TRect2D& p, const TNestRectList& k, double g, TNestedRects& out) {
         return TRectPacking(p, k, g, false).NormalizeNest(out);
       }},
      {"TRectNestSmart.OutNest",
       [](const TRect2D& p, const TNestRectList& k, double g, TNestedRects& out) {
         // Starts false and must come out true just when the usage reaches the threshold given to
         // the constructor.
         bool prefer = false;
         const double u = TRectNestSmart(p, k, g, 0.9).OutNest(out, prefer);
         EXPECT_EQ(prefer, u >= 0.9);
         return u;
       }},
      {"TMultiRectNest.ShapeRectNestWithAmt",
       [](const TRect2D& p, const TNestRectList& k, double g, TNestedRects& out) {
         // 9 is outside the accepted range, so a level the packer never writes fails the check
         // below.
         std::uint8_t level = 9;
         const double u = TMultiRectNest(p, k, g, 0.95, false).ShapeRectNestWithAmt(out, level);
         EXPECT_LE(level, 2);
         // Level 1 is reported only above the usage threshold of 0.95.
         if (level == 1) {
           EXPECT_GT(u, 0.95);
         }
         return u;
       }},
      {"TMultiRectNest.ShapeRectNest",
       [](const TRect2D& p, const TNestRectList& k, double g, TNestedRects& out) {
         bool flag = false;
         const double u = TMultiRectNest(p, k, g, 0.95, false).ShapeRectNest(out, flag);
         // A stopped run may end with room left that a copy would still fit, so the flag is
         // checked only when no stop is set.
         if (!RectNestTerminated) {
           EXPECT_TRUE(flag);  // the core leaves no copy out that fits the room left
         }
         return u;
       }},
      {"TRSKF.RunMultiRectNest",
       [](const TRect2D& p, const TNestRectList& k, double g, TNestedRects& out) {
         return TRSKF(p, k, g, 0.0, 1, false).RunMultiRectNest(out, true, false);
       }},
      {"TRSKF.RunBigFirstNest",
       [](const TRect2D& p, const TNestRectList& k, double g, TNestedRects& out) {
         // The list may already hold copies, so the first one placed by this call is found by the
         // old count.
         const std::int32_t before = out.Count();
         const double u = TRSKF(p, k, g, 0.0, 1, false).RunBigFirstNest(out, 0, true, false);
         // Kind 0 can be absent, with an amount of zero or below; then nothing has to stand in the
         // corner.
         if (out.Count() > before && k[0].Amount > 0) {
           // The kind comes first, in the corner.
           EXPECT_EQ(out[before].NestRect.Id, 0);
           EXPECT_NEAR(out[before].BoundBox().xmin, 0.0, 1e-9);
           EXPECT_NEAR(out[before].BoundBox().ymin, 0.0, 1e-9);
         }
         return u;
       },
       false},
      {"TFiveDivStripNest.StripNest",
       [](const TRect2D& p, const TNestRectList& k, double g, TNestedRects& out) {
         // Kept as a named object because the flag is read from it after the run.
         TFiveDivStripNest packer(p, k, g, true, false);
         const double u = packer.StripNest(out, 0.95);
         EXPECT_GE(packer.GetFlag(), 0);
         EXPECT_LE(packer.GetFlag(), 9);
         return u;
       }},
      {"TFiveDivStripNest.StripNest left-justified",
       [](const TRect2D& p, const TNestRectList& k, double g, TNestedRects& out) {
         return TFiveDivStripNest(p, k, g, false, false).StripNest(out, 0.95);
       }},
      {"TMultiFourBlockNest.StartNestOut",
       [](const TRect2D& p, const TNestRectList& k, double g, TNestedRects& out) {
         return TMultiFourBlockNest(p, k, g, 0.05, 1).StartNestOut(out, 5, false);
       }},
      {"TBlockRectWithItera.BeginNest",
       [](const TRect2D& p, const TNestRectList& k, double g, TNestedRects& out) {
         // Starts true, so a run below the threshold has to clear it and not just leave it alone.
         bool flag = true;
         const double u = TBlockRectWithItera(p, k, g, 0.9).BeginNest(out, flag);
         EXPECT_EQ(flag, u >= 0.9);
         return u;
       }},
  };
}

}  // namespace

TEST(RectPackers, EveryPackerKeepsTheContractOnRandomSets) {
  // One generator with a fixed seed serves all sets in turn, so an extra draw in one set changes
  // the kinds of each later one.
  std::mt19937 random(2031);
  const std::vector<TNamedRun> runs = Runs();
  for (int set = 0; set < 8; ++set) {
    const double W = 400 + 40 * set, H = 300;
    // Even sets have no gap; odd ones get 1.5, 4.5, 7.5 and 10.5.
    const double gap = set % 2 == 0 ? 0.0 : 1.5 * set;
    TNestRectList kinds = RandomKinds(random, 2 + 2 * set, H);
    // Amounts change before the shelf packing is computed, so packers and baseline work on the
    // same kinds.
    if (set == 3) kinds[1].Amount = 0;  // absent kinds
    if (set == 5) kinds[0].Amount = -4;
    // The baseline is computed once for each set and shared by all the packers.
    const TCoreLayout shelf = CoreShelfPack(W, H, CoreKinds(kinds, false), gap, false);
    for (const auto& run : runs) {
      SCOPED_TRACE(run.Name + " set " + std::to_string(set));
      TNestedRects packing = Held();
      // A plate away from the origin: positions are in its own frame all the same.
      const TRect2D plate = set == 6 ? TRect2D(20, 30, 20 + W, 30 + H) : TRect2D(0, 0, W, H);
      const double usage = run.Run(plate, kinds, gap, packing);
      ASSERT_GE(packing.Count(), 1);
      // The copy held before the call must still be first and unmoved: packers append and do not
      // clear.
      EXPECT_EQ(packing[0].NestRect.Id, 77);
      EXPECT_EQ(packing[0].Trans, TPoint2D(-5, -5));
      // Checks from index 1, because the held copy lies off the plate and belongs to none of the
      // kinds.
      EXPECT_TRUE(ValidPacking(packing, W, H, kinds, gap, 1));
      // The reported usage covers just the copies this call placed, as a share of the whole plate.
      EXPECT_NEAR(usage, NetArea(packing, 1) / (W * H), 1e-9);
      if (run.AtLeastShelf) {
        // Compares areas, with a small relative slack for rounding, so a packer that only equals
        // the shelf result passes.
        EXPECT_GE(usage * W * H, shelf.Area * (1 - 1e-9));
      }
    }
  }
}

TEST(RectPackers, EmptyListsPlaceNothing) {
  for (const auto& run : Runs()) {
    SCOPED_TRACE(run.Name);
    TNestedRects packing = Held();
    // The list is not empty, but neither kind has copies to place: amounts of zero and below both
    // count as absent.
    const TNestRectList none{TNestRect(0, 0, TRect2D(0, 0, 5, 5)), TNestRect(-1, 1, TRect2D(0, 0, 5, 5))};
    EXPECT_EQ(run.Run(TRect2D(0, 0, 100, 50), none, 1, packing), 0.0);
    EXPECT_EQ(packing.Count(), 1);
  }
  TNestedRects packing;
  // Kind 0 does not exist in an empty list, which is an error, unlike a kind that exists with no
  // copies left.
  EXPECT_THROW(TRSKF(TRect2D(0, 0, 10, 10), {}, 0, 0, 1, false).RunBigFirstNest(packing, 0, true, false), ENestError);
}

TEST(RectPackers, ValueModeTakesTheHighValueKind) {
  // The squares cannot share the plate, as 80 + 50 exceeds 100, so each packer must choose one. By
  // area the first wins, 6400 against 2500; with the values 1 and 5 the second wins.
  TNestRectList kinds{TNestRect(1, 0, TRect2D(0, 0, 80, 80)), TNestRect(1, 1, TRect2D(0, 0, 50, 50))};
  kinds[0].Value = 1.0;
  kinds[1].Value = 5.0;
  const TRect2D plate(0, 0, 100, 100);
  // Gives -1 unless exactly one copy was placed, so an empty or crowded layout cannot pass for the
  // right kind.
  const auto only = [](const TNestedRects& p) { return p.Count() == 1 ? p[0].NestRect.Id : -1; };
  TNestedRects a, b, c, d, e, f;
  TRSKF(plate, kinds, 0, 0.0, 1, false).RunMultiRectNest(a, true, false);
  TRSKF(plate, kinds, 0, 0.0, 1, true).RunMultiRectNest(b, true, false);
  std::uint8_t level = 0;
  TMultiRectNest(plate, kinds, 0, 0.95, false).ShapeRectNestWithAmt(c, level);
  TMultiRectNest(plate, kinds, 0, 0.95, true).ShapeRectNestWithAmt(d, level);
  TMultiFourBlockNest(plate, kinds, 0, 0.05, 1).StartNestOut(e, 3, false);
  TMultiFourBlockNest(plate, kinds, 0, 0.05, 1).StartNestOut(f, 3, true);
  EXPECT_EQ(only(a), 0);
  EXPECT_EQ(only(b), 1);
  EXPECT_EQ(only(c), 0);
  EXPECT_EQ(only(d), 1);
  EXPECT_EQ(only(e), 0);
  EXPECT_EQ(only(f), 1);
}

TEST(RectPackers, ThreeDivisionLevels) {
  // Full plate, and a plate far from full where no copy left over fits: level 0 both.
  TNestedRects packing;
  std::uint8_t level = 9;
  // Eight squares of 25 fill the plate as 4 x 2; the other 42 stay out.
  EXPECT_DOUBLE_EQ(TMultiRectNest(TRect2D(0, 0, 100, 50), {TNestRect(50, 0, TRect2D(0, 0, 25, 25))}, 0, 0.95, false)
                       .ShapeRectNestWithAmt(packing, level),
                   1.0);
  EXPECT_EQ(level, 0);
  packing.Clear();
  level = 9;
  bool flag = false;
  // Two squares of 40 fit side by side, 3200 / 5000 = 0.64. The bands left are 20 wide and 10
  // high, too narrow for another, so the flag is true despite the low usage.
  EXPECT_DOUBLE_EQ(TMultiRectNest(TRect2D(0, 0, 100, 50), {TNestRect(9, 0, TRect2D(0, 0, 40, 40))}, 0, 0.95, false)
                       .ShapeRectNest(packing, flag),
                   0.64);
  EXPECT_TRUE(flag);
  EXPECT_EQ(packing.Count(), 2);
}

TEST(RectPackers, OneKindPatterns) {
  struct TCase {
    // The last two columns are the expected counts from TRectangleNest and from
    // TRecursiveFiveblockNest. For 2 x 3 on 5 x 5 they differ: straight cuts give 3, while four
    // copies around a 1 x 1 hole cover 24 of 25.
    double W, H, w, h, g;
    std::int32_t amount, rectNest, fiveBlock;
  };
  const TCase cases[] = {
      {100, 50, 30, 20, 0, 20, 8, 8},  // area bound 8, plain grid 6
      {100, 50, 30, 20, 0, 8, 8, 8},
      {100, 50, 30, 20, 0, 5, 5, 8},   // the amount cuts the pattern; no limit for five-block
      {5, 5, 2, 3, 0, 10, 3, 4},       // the pinwheel
      {95, 45, 20, 20, 5, 20, 8, 8},   // the gap between copies only
      {10, 10, 11, 5, 0, 3, 0, 0},
      {1400, 300, 97, 61, 3, 100, 64, 64},  // too wide for the raster: a straight band, then turned ones
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H) + " of " + std::to_string(c.w) + " x " +
                 std::to_string(c.h) + " amount " + std::to_string(c.amount));
    const TNestRect kind(c.amount, 42, TRect2D(0, 0, c.w, c.h));
    TNestedRects packing = Held();
    bool full = false;
    EXPECT_EQ(TRectangleNest(TRect2D(0, 0, c.W, c.H), kind, c.g).SingleNest(packing, full), c.rectNest);
    // Full means that the plate ran out before the amount did: 8 of 20 sets it, 8 of 8 does not.
    EXPECT_EQ(full, c.rectNest < c.amount);
    EXPECT_EQ(packing.Count(), 1 + c.rectNest);
    for (int i = 1; i < packing.Count(); ++i) EXPECT_EQ(packing[i].NestRect.Id, 42);  // the given id stays
    // The layout check looks ids up in the kind list, where the single kind has index 0, so a copy
    // of the layout is renumbered from 42.
    TNestedRects renumbered = packing;
    for (int i = 1; i < renumbered.Count(); ++i) renumbered[i].NestRect.Id = 0;
    EXPECT_TRUE(ValidPacking(renumbered, c.W, c.H, {kind}, c.g, 1));
    // Never fewer than the plain grid.
    const double grid = TRectangleNest::NestUsageRatio(TRect2D(0, 0, c.W, c.H), kind, c.g) * c.W * c.H / (c.w * c.h);
    // Rounds before the cast, since a grid of 6 may come back as 5.999... and would be cut to 5.
    // The amount can still hold the count below the grid.
    EXPECT_GE(c.rectNest, std::min<std::int32_t>(c.amount, static_cast<std::int32_t>(std::nearbyint(grid))));

    TNestedRects five = Held();
    // A limit of -1 ignores the kind's amount: with amount 5 the 100 x 50 plate still gets 8
    // copies.
    EXPECT_EQ(TRecursiveFiveblockNest(TRect2D(0, 0, c.W, c.H), kind, c.g, 2).SingleNest(five, -1, 0), c.fiveBlock);
    TNestRectList unlimited{kind};
    // The pattern may exceed the kind's own amount, so the check gets a kind with plenty of
    // copies, and the placed records are given the same amount.
    unlimited[0].Amount = 1000;
    for (int i = 1; i < five.Count(); ++i) {
      EXPECT_EQ(five[i].NestRect.Id, 0);
      five[i].NestRect.Amount = 1000;
    }
    EXPECT_TRUE(ValidPacking(five, c.W, c.H, unlimited, c.g, 1));
    TNestedRects capped;  // a limit caps at the amount too
    EXPECT_EQ(TRecursiveFiveblockNest(TRect2D(0, 0, c.W, c.H), kind, c.g, 1).SingleNest(capped, 2, 0),
              std::min(2, c.fiveBlock));
    // With a limit given, the amount counts again: limit 1000, amount 5 and pattern 8 give 5.
    EXPECT_EQ(TRecursiveFiveblockNest(TRect2D(0, 0, c.W, c.H), kind, c.g, 1).SingleNest(capped, 1000, 0),
              std::min(c.amount, c.fiveBlock));
  }
  // Five-block never below the guillotine pattern on a spread of sizes.
  for (double w = 7; w < 40; w += 6.7)
    for (double h = 5; h < 30; h += 4.9) {
      // The amount is 999, far above the 229 copies that the area bound allows for the smallest
      // size, so it never cuts a pattern here.
      const TNestRect kind(-1 + 1000, 0, TRect2D(0, 0, w, h));
      TNestedRects a, b;
      bool full = false;
      const std::int32_t guillotine = TRectangleNest(TRect2D(0, 0, 120, 90), kind, 1).SingleNest(a, full);
      // Both get the same plate, kind and gap; -1 lifts the limit, so the two counts compare
      // pattern against pattern.
      EXPECT_GE(TRecursiveFiveblockNest(TRect2D(0, 0, 120, 90), kind, 1, 2).SingleNest(b, -1, 0), guillotine)
          << w << " x " << h;
    }
}

TEST(RectPackers, StripsRebuildFromTheirLinks) {
  // Mirror every strip about the plate's horizontal mid-line and rebuild the layout from the
  // top-left corner by the strips' links alone: each copy lands where it was.
  std::mt19937 random(11);
  for (int set = 0; set < 6; ++set) {
    SCOPED_TRACE(set);
    const double W = 500, H = 320, g = set % 2 == 0 ? 0.0 : 3.0;
    const TNestRectList kinds = RandomKinds(random, 3 + set, H);
    TNestedRectsDFSList strips;
    TRectPacking(TRect2D(0, 0, W, H), kinds, g, set % 3 == 0).Packing(strips);
    ASSERT_FALSE(strips.empty());
    for (auto& s : strips) {
      // Trans.y is the lower edge of the box whether or not the copy is turned, so the mirrored
      // lower edge is H - y - box height, and a turned copy is as high as its width. A copy 20
      // high at y = 0 goes to y = 300 on a plate 320 high.
      for (auto& r : s) r.Trans.y = H - r.Trans.y - (r.IsRotate ? r.NestRect.Width() : r.NestRect.Height());
      ASSERT_FALSE(s.Empty());
      for (const auto& r : s) {  // one kind, one turn, copies along the strip
        EXPECT_EQ(r.NestRect.Id, s[0].NestRect.Id);
        EXPECT_EQ(r.IsRotate, s[0].IsRotate);
        // Copies of a row share their lower edge, those of a column their left edge.
        EXPECT_NEAR(s.FIsRow ? r.BoundBox().ymin : r.BoundBox().xmin,
                    s.FIsRow ? s[0].BoundBox().ymin : s[0].BoundBox().xmin, 1e-9);
      }
    }
    EXPECT_EQ(strips.front().FLinkCode, 0);
    // (ax, ay) is the top-left corner of the room still free; it starts at the plate's own corner.
    double ax = 0.0, ay = H;
    TRect2D prev;
    bool prevRow = false;
    for (const auto& s : strips) {
      const TRect2D b = s.BoundBox();
      double left = 0.0, top = 0.0;
      // Code 0 starts a strip in the corner of the free room. The gap is added only when that
      // corner has left the plate's edge, as no gap is kept there.
      if (s.FLinkCode == 0) {
        left = ax + (ax == 0.0 ? 0.0 : g);
        top = ay - (ay == H ? 0.0 : g);
      } else if ((s.FLinkCode == 1) != prevRow) {  // 1 after a column, 2 after a row: below it
        left = prev.xmin;
        top = prev.ymin - g;
      } else {  // 1 after a row, 2 after a column: right of it, tops level
        left = prev.xmax + g;
        top = prev.ymax;
      }
      EXPECT_NEAR(b.xmin, left, 1e-7);
      EXPECT_NEAR(b.ymax, top, 1e-7);
      // Only strips with code 0 shrink the free room: a row lowers its top, a column moves its
      // left edge. Strips with codes 1 and 2 hang on the strip before them and leave the corner
      // alone.
      if (s.FLinkCode == 0) {
        if (s.FIsRow) {
          ay = b.ymin;
        } else {
          ax = b.xmax;
        }
      }
      // Codes 1 and 2 refer to the strip directly before in the list, so the strips can be rebuilt
      // only in their stored order.
      prev = b;
      prevRow = s.FIsRow;
    }
  }
}

TEST(RectPackers, Jostle) {
  const TRect2D plate(0, 0, 100, 100);
  // Turned, the 10 x 20 rectangle is 20 wide and 10 high, with its origin at the lower-right
  // corner.
  const auto one = [](double x, double y, bool turned = false) {
    TNestedRects r;
    r.Add(TNestedRect(TNestRect(1, 3, TRect2D(0, 0, 10, 20)), TPoint2D(x, y), turned));
    return r;
  };
  TNestedRects dst;
  ASSERT_TRUE(TRectJostler::TryJostle(one(5, 5), dst, plate, 0, false, false, 1e-4));
  ASSERT_EQ(dst.Count(), 1);
  EXPECT_EQ(dst[0].Trans, TPoint2D(0, 0));
  EXPECT_EQ(dst[0].NestRect.Id, 3);
  TNestedRects untouched;
  EXPECT_FALSE(TRectJostler::TryJostle(one(0, 0), untouched, plate, 0, false, false, 1e-4));
  // When nothing moves, the call returns false and writes nothing to the target.
  EXPECT_TRUE(untouched.Empty());
  // A turned copy: its origin is its box's lower-right corner.
  ASSERT_TRUE(TRectJostler::TryJostle(one(40, 7, true), dst, plate, 0, true, false, 1e-4));
  // The box spans x from 20 to 40. Pushed against the left edge its origin stops at 20, not 0. The
  // target holds this result in place of the previous one.
  EXPECT_EQ(dst[0].Trans, TPoint2D(20, 7));  // x only
  ASSERT_TRUE(TRectJostler::TryJostle(one(40, 7, true), dst, plate, 0, false, true, 1e-4));
  EXPECT_EQ(dst[0].Trans, TPoint2D(40, 0));  // y only
  // Moves under the tolerance do not count.
  EXPECT_FALSE(TRectJostler::TryJostle(one(0.00001, 0), dst, plate, 0, false, false, 1e-4));
  // The gap is kept between copies, not at the plate's edges; order and flags stay.
  TNestedRects two = one(30, 50);
  two.Add(TNestedRect(TNestRect(1, 4, TRect2D(0, 0, 10, 10)), TPoint2D(60, 55)));
  // The copies overlap in y, 50 to 70 and 55 to 65, so the second is stopped by the first at 10 +
  // 2 = 12 instead of reaching the edge.
  ASSERT_TRUE(TRectJostler::TryJostle(two, dst, plate, 2, true, false, 1e-4));
  EXPECT_EQ(dst[0].Trans, TPoint2D(0, 50));
  EXPECT_EQ(dst[1].Trans, TPoint2D(12, 55));
  EXPECT_EQ(dst[1].NestRect.Id, 4);
}

TEST(RectPackers, StopFlag) {
  std::mt19937 random(5);
  const TNestRectList kinds = RandomKinds(random, 25, 300);
  const TRect2D plate(0, 0, 600, 300);
  TFakeClock clock;
  // Declared after the clock it points to, so it is destroyed first and does not outlive it.
  TClockGuard guard(&clock);
  // Set before the call: every packer returns at once with a valid layout.
  RectNestTerminated = true;
  for (const auto& run : Runs()) {
    SCOPED_TRACE(run.Name);
    TNestedRects packing;
    run.Run(plate, kinds, 1, packing);
    // No copies were held before, so the whole list is checked. An early stop may leave copies out
    // but must not leave a broken layout.
    EXPECT_TRUE(ValidPacking(packing, 600, 300, kinds, 1));
  }
  TNestedRects budgeted;
  // The fake clock never reaches the 5 s budget, so this call can return only because the flag is
  // already set.
  TRSKF(plate, kinds, 1, 5.0, 1, false).RunMultiRectNest(budgeted, true, false);
  EXPECT_TRUE(ValidPacking(budgeted, 600, 300, kinds, 1));
  RectNestTerminated = false;
  // Set during a 5 s run on the fake clock (which never moves by itself): the run ends.
  TNestedRects packing;
  // Atomic because the worker writes it while this thread reads it.
  std::atomic<bool> done{false};
  std::thread run([&] {
    TRSKF(plate, kinds, 1, 5.0, 1, false).RunMultiRectNest(packing, true, false);
    done = true;
  });
  // A real sleep, unaffected by the fake clock, that gives the worker time to get into its search.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  // Must not be a fatal check: returning here would destroy a joinable thread, which ends the
  // process.
  EXPECT_FALSE(done);
  RectNestTerminated = true;
  // The worker writes the layout until it ends, so it is read only after the join.
  run.join();
  RectNestTerminated = false;
  EXPECT_TRUE(ValidPacking(packing, 600, 300, kinds, 1));
  EXPECT_GT(packing.Count(), 0);
}

// Rasters too fine for the pattern search fall back to bands, along y or along x: every copy of
// those stays on the plate whichever way the bands run.
TEST(SinglePackers, BandPatternsStayOnThePlate) {
  for (const double gap : {0.0, 5.0}) {
    // The same area lying and standing, so that bands along either axis are covered.
    for (const TRect2D plate : {TRect2D(0, 0, 2500, 1250), TRect2D(0, 0, 1250, 2500)}) {
      // The amount is far beyond what the plate can take, so the pattern alone decides the count.
      const TNestRectList kinds{TNestRect(100000, 0, TRect2D(0, 0, 173, 124))};
      TNestedRects packing;
      bool full = false;
      TRectangleNest(plate, kinds[0], gap).SingleNest(packing, full);
      SCOPED_TRACE(plate.Width());
      EXPECT_TRUE(ValidPacking(packing, plate.Width(), plate.Height(), kinds, gap));
      // The area bound is 145 copies without a gap, 3125000 / 21452, and 136 with a gap of 5,
      // 3143775 / 22962.
      EXPECT_LE(packing.Count(), TRecursiveFiveblockNest::BarnesUpbound(plate.Width() + gap, plate.Height() + gap,
                                                                         173 + gap, 124 + gap));
      // Together with the bound this keeps the count in a narrow range, so a layout that loses a
      // whole band would fail even though it is valid.
      EXPECT_GE(packing.Count(), 130);
    }
  }
}
