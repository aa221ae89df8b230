/*
 * Exercises the lattice record, the cache items, the keyed caches built on them and the
 * axis-parallel grid detector with small hand-made values. A stored record is recognised by the
 * length of its first vector, and 99 is written into outputs beforehand to show whether a call
 * overwrote them. The item tests settle which kinds share a slot; the cache tests then add the
 * keys of part, relative position, angle and zero gap. A lookup can fail in two ways that must
 * stay distinct: an unknown key leaves the output alone, while a known key with an unset slot
 * zeroes it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/ArrayInfo.h"
#include "engine/EngineUtils.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

namespace {

constexpr double kPi = std::numbers::pi;

// The bound absorbs the rounding of sine and cosine: a quarter turn of (10, 0) gives an x of about
// 6e-16, not an exact 0.
void ExpectNear(const TPoint2D& p, double x, double y, const char* what) {
  EXPECT_NEAR(p.x, x, 1e-9) << what;
  EXPECT_NEAR(p.y, y, 1e-9) << what;
}

// The second vector is (0, v), so the record is also a proper square lattice. Its one-number form
// lets a test compare ArrayTrans1.x alone.
TArrayInfo Info(double v) { return TArrayInfo::Create(TPoint2D(v, 0), TPoint2D(0, v)); }

// The grid (0, 0) ... (20, 5) of pitches 10 and 5.
TVPoint2DList Grid6() { return {{0, 0}, {10, 0}, {20, 0}, {0, 5}, {10, 5}, {20, 5}}; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TArrayInfo

TEST(ArrayInfoRecord, CreateRotateCrossProduct) {
  // The two-vector form copies each vector into its alternate, so 1B and 2B are valid even when
  // the caller has no alternates.
  const TArrayInfo two = TArrayInfo::Create(TPoint2D(1, 2), TPoint2D(3, 4));
  EXPECT_EQ(two.ArrayTrans1, TPoint2D(1, 2));
  EXPECT_EQ(two.ArrayTrans1B, TPoint2D(1, 2));
  EXPECT_EQ(two.ArrayTrans2, TPoint2D(3, 4));
  EXPECT_EQ(two.ArrayTrans2B, TPoint2D(3, 4));

  // The argument order is 1, 1B, 2, 2B. All four vectors differ, so a swapped pair would show.
  const TArrayInfo four = TArrayInfo::Create(TPoint2D(1, 0), TPoint2D(2, 0), TPoint2D(0, 3), TPoint2D(0, 4));
  EXPECT_EQ(four.ArrayTrans1, TPoint2D(1, 0));
  EXPECT_EQ(four.ArrayTrans1B, TPoint2D(2, 0));
  EXPECT_EQ(four.ArrayTrans2, TPoint2D(0, 3));
  EXPECT_EQ(four.ArrayTrans2B, TPoint2D(0, 4));

  const TArrayInfo box = TArrayInfo::Create(TPoint2D(10, 0), TPoint2D(10, 0), TPoint2D(0, 5), TPoint2D(0, 5));
  // Positive angles turn counterclockwise: (10, 0) goes to (0, 10) and (0, 5) to (-5, 0).
  const TArrayInfo turned = box.Rotate(kPi / 2, false);
  ExpectNear(turned.ArrayTrans1, 0, 10, "1");
  ExpectNear(turned.ArrayTrans1B, 0, 10, "1B");
  ExpectNear(turned.ArrayTrans2, -5, 0, "2");
  ExpectNear(turned.ArrayTrans2B, -5, 0, "2B");
  EXPECT_EQ(box.ArrayTrans1, TPoint2D(10, 0)) << "the record itself is unchanged";
  // Every vector turns, alternates included.
  const TArrayInfo f2 = four.Rotate(kPi, false);
  ExpectNear(f2.ArrayTrans1B, -2, 0, "four 1B");
  ExpectNear(f2.ArrayTrans2B, 0, -4, "four 2B");

  // The product is x1 * y2 - y1 * x2, here 10 * 5 - 0 * 0 = 50. Swapping the vectors flips the
  // sign, so a caller that wants an area must take the absolute value.
  EXPECT_DOUBLE_EQ(TArrayInfo::Create(TPoint2D(10, 0), TPoint2D(0, 5)).CrossProduct(), 50.0);
  EXPECT_DOUBLE_EQ(TArrayInfo::Create(TPoint2D(0, 5), TPoint2D(10, 0)).CrossProduct(), -50.0);
  EXPECT_DOUBLE_EQ(turned.CrossProduct(), box.CrossProduct()) << "a turn keeps the cell area";

  const TArrayInfo zero;
  EXPECT_EQ(zero.ArrayTrans1, TPoint2D());
  EXPECT_EQ(zero.ArrayTrans2B, TPoint2D());
  // A non-finite angle raises both with and without snapping; one case of each is tried.
  EXPECT_THROW((void)box.Rotate(std::numeric_limits<double>::quiet_NaN(), false), ENestError);
  EXPECT_THROW((void)box.Rotate(std::numeric_limits<double>::infinity(), true), ENestError);
}

TEST(ArrayInfoRecord, RotateFixSnapsToTheAngleGrid) {
  // 0.3 rad is not on the 1/10000-degree grid: the fixed turn uses the snapped radian.
  const double r = 0.3;
  const double snapped = RadianStdFixAccuracy(r);
  // Guards the test itself: if 0.3 lay on the grid, both turns would agree and the checks below
  // would prove nothing.
  ASSERT_NE(snapped, r);
  const TArrayInfo a = TArrayInfo::Create(TPoint2D(1e6, 0), TPoint2D(0, 1e6));
  const TArrayInfo fixed = a.Rotate(r, true);
  const TPoint2D expect = TPoint2D(1e6, 0).Rotated(snapped);
  EXPECT_DOUBLE_EQ(fixed.ArrayTrans1.x, expect.x);
  EXPECT_DOUBLE_EQ(fixed.ArrayTrans1.y, expect.y);
  // 0.3 rad is 17.18873385 degrees, and the grid value 17.1887 is about 5.9e-7 rad away. At length
  // 1e6 that moves the tip by about 0.59, well over 1e-3; at length 10 the shift of 6e-6 would
  // stay under the bound.
  EXPECT_GT(fixed.ArrayTrans1.DistanceTo(a.Rotate(r, false).ArrayTrans1), 1e-3);
  // A negative angle snaps to the same orientation.
  const TArrayInfo back = a.Rotate(-kPi / 2, true);
  // At length 1e6 a bound of 1e-9 allows an angle error of just 1e-15 rad, so snapping must not
  // disturb an angle that is already on the grid.
  ExpectNear(back.ArrayTrans1, 0, -1e6, "-pi/2");
}

TEST(ArrayInfoRecord, AlongAxisOfTheFirstVector) {
  // The answer is -1 along X, 1 along Y and 0 for a slanted or a zero vector. The second vector
  // (3, 5) is slanted here and must not change the result.
  EXPECT_EQ(AlongAxis(TArrayInfo::Create(TPoint2D(10, 0), TPoint2D(3, 5))), -1);
  EXPECT_EQ(AlongAxis(TArrayInfo::Create(TPoint2D(0, 7), TPoint2D(10, 0))), 1);
  EXPECT_EQ(AlongAxis(TArrayInfo::Create(TPoint2D(3, 4), TPoint2D(0, 5))), 0);
  EXPECT_EQ(AlongAxis(TArrayInfo{}), 0);
  // Only ArrayTrans1 counts, not its alternate.
  EXPECT_EQ(AlongAxis(TArrayInfo::Create(TPoint2D(3, 4), TPoint2D(10, 0), TPoint2D(0, 1), TPoint2D(0, 1))), 0);
}

// ---------------------------------------------------------------------------------------------
// Cache items

TEST(ArrayInfoCacheItems, SlotsByKind) {
  TArrayInfoCacheItem item;
  TArrayInfo out = Info(99);
  // Before any store, the three named kinds and the unlisted ones alike report an unset slot.
  for (int kind : {0, 1, 2, 3, -1, 7}) {
    EXPECT_FALSE(item.GetCache(kind, out)) << kind;
  }
  item.SetCache(1, Info(1));
  item.SetCache(2, Info(2));
  item.SetCache(3, Info(3));
  // Kind 0 stands for the plain slot, which the unlisted kinds -5 and 4 in the table below must
  // read too, hence their expected 4.
  item.SetCache(0, Info(4));
  // kind, expected vector length
  const std::vector<std::pair<int, double>> cases = {{1, 1}, {2, 2}, {3, 3}, {0, 4}, {-5, 4}, {4, 4}};
  for (auto [kind, v] : cases) {
    ASSERT_TRUE(item.GetCache(kind, out)) << kind;
    EXPECT_EQ(out.ArrayTrans1.x, v) << kind;
  }
  // Writing through an unlisted kind replaces what kind 0 stored, so the plain slot goes from 4 to
  // 8 while the slot of kind 3 keeps its 3.
  item.SetCache(7, Info(8));
  item.GetCache(0, out);
  EXPECT_EQ(out.ArrayTrans1.x, 8) << "any other kind shares the plain slot";
  EXPECT_EQ(item.XYArrayInfo.ArrayTrans1.x, 3);

  TArrayTransCacheItem t;
  TPoint2D p;
  // Translations have one slot fewer than lattices: kinds 1 and 2 have their own, and kind 3 falls
  // into the plain one.
  t.SetCache(1, TPoint2D(1, 0));
  t.SetCache(2, TPoint2D(0, 2));
  t.SetCache(3, TPoint2D(3, 3));
  ASSERT_TRUE(t.GetCache(0, p));
  EXPECT_EQ(p, TPoint2D(3, 3)) << "kind 3 is the plain slot";
  ASSERT_TRUE(t.GetCache(1, p));
  EXPECT_EQ(p, TPoint2D(1, 0));
  ASSERT_TRUE(t.GetCache(2, p));
  EXPECT_EQ(p, TPoint2D(0, 2));
}

TEST(ArrayInfoCacheItems, UnsetSlotStillFillsTheOutput) {
  TArrayInfoCacheItem item;
  item.SetCache(1, Info(5));
  TArrayInfo out = Info(99);
  // A false answer does not mean the output is intact: 99 has become 0. A caller that needs its
  // old value must keep a copy.
  EXPECT_FALSE(item.GetCache(2, out));
  EXPECT_EQ(out.ArrayTrans1, TPoint2D()) << "the unset slot's zero value is copied out";

  TArrayTransCacheItem t;
  t.SetCache(1, TPoint2D(5, 0));
  TPoint2D p(99, 99);
  // Kind 1 is set but kind 0 is asked, so the item exists in part and the same zeroing applies to
  // translations.
  EXPECT_FALSE(t.GetCache(0, p));
  EXPECT_EQ(p, TPoint2D());
}

// ---------------------------------------------------------------------------------------------
// Caches

TEST(ArrayInfoCacheStore, SingleAndPairKeysKindsAndSpacingCases) {
  TArrayInfoCache cache;
  TArrayInfo out = Info(99);
  EXPECT_FALSE(cache.TryGetValue(1, 0, false, 0, out));
  EXPECT_EQ(out.ArrayTrans1.x, 99) << "a missing key leaves the output untouched";

  // The arguments are part id, angle, the zero-gap flag, kind and value. The flag says only
  // whether there is a gap, not how large it is.
  cache.AddOrRenew(1, 900000, false, 3, Info(3));
  ASSERT_TRUE(cache.TryGetValue(1, 900000, false, 3, out));
  EXPECT_EQ(out.ArrayTrans1.x, 3);
  // The output is set back to 99 before such a lookup, as otherwise a value left by an earlier
  // success could pass for an untouched one.
  out = Info(99);
  EXPECT_FALSE(cache.TryGetValue(1, 900000, false, 0, out)) << "kind 3 and kind 0 are different slots";
  EXPECT_EQ(out.ArrayTrans1, TPoint2D()) << "the item is found: its unset slot is copied out";
  out = Info(99);
  EXPECT_FALSE(cache.TryGetValue(1, 900000, true, 3, out)) << "spacing 0 is kept apart";
  EXPECT_EQ(out.ArrayTrans1.x, 99);
  EXPECT_FALSE(cache.TryGetValue(1, 0, false, 3, out)) << "another angle";
  EXPECT_FALSE(cache.TryGetValue(2, 900000, false, 3, out)) << "another part";
  EXPECT_FALSE(cache.TryGetValue(1, TIntPoint(0, 0), 900000, false, 3, out)) << "pairs are kept apart";

  // Renewing one slot keeps the others; renewing the same slot overwrites it.
  cache.AddOrRenew(1, 900000, false, 0, Info(4));
  // The entry now holds 4 in kind 0, and kind 3 goes from 3 to 5. A renewal that replaced the
  // whole item would lose the 4.
  cache.AddOrRenew(1, 900000, false, 3, Info(5));
  ASSERT_TRUE(cache.TryGetValue(1, 900000, false, 0, out));
  EXPECT_EQ(out.ArrayTrans1.x, 4);
  ASSERT_TRUE(cache.TryGetValue(1, 900000, false, 3, out));
  EXPECT_EQ(out.ArrayTrans1.x, 5);

  // Pairs are keyed by the relative position of the second part as well.
  const TIntPoint rel(1000000, -250000);
  cache.AddOrRenew(1, rel, 0, true, 1, Info(6));
  ASSERT_TRUE(cache.TryGetValue(1, rel, 0, true, 1, out));
  EXPECT_EQ(out.ArrayTrans1.x, 6);
  out = Info(99);
  // The position differs by one integer unit in Y and already misses: keys are compared exactly,
  // with no tolerance.
  EXPECT_FALSE(cache.TryGetValue(1, TIntPoint(1000000, -250001), 0, true, 1, out));
  EXPECT_EQ(out.ArrayTrans1.x, 99);
  EXPECT_FALSE(cache.TryGetValue(1, rel, 0, false, 1, out));
  EXPECT_FALSE(cache.TryGetValue(1, 0, true, 1, out)) << "singles are kept apart";

  TArrayTransCache trans;
  TPoint2D p(99, 99);
  EXPECT_FALSE(trans.TryGetValue(1, 0, false, 0, p));
  EXPECT_EQ(p, TPoint2D(99, 99));
  trans.AddOrRenew(1, 0, false, 3, TPoint2D(7, 0));
  // This differs from the lattice cache above, where kind 3 stored and kind 0 asked was a miss.
  ASSERT_TRUE(trans.TryGetValue(1, 0, false, 0, p)) << "kinds 3 and 0 share one slot";
  EXPECT_EQ(p, TPoint2D(7, 0));
  trans.AddOrRenew(1, 0, false, 1, TPoint2D(8, 0));
  ASSERT_TRUE(trans.TryGetValue(1, 0, false, 3, p));
  EXPECT_EQ(p, TPoint2D(7, 0));
  ASSERT_TRUE(trans.TryGetValue(1, 0, false, 1, p));
  EXPECT_EQ(p, TPoint2D(8, 0));
  EXPECT_FALSE(trans.TryGetValue(1, 0, true, 1, p));
  trans.AddOrRenew(1, rel, 0, false, 2, TPoint2D(0, 9));
  ASSERT_TRUE(trans.TryGetValue(1, rel, 0, false, 2, p));
  EXPECT_EQ(p, TPoint2D(0, 9));
  p = TPoint2D(99, 99);
  EXPECT_FALSE(trans.TryGetValue(1, rel, 0, false, 1, p));
  EXPECT_EQ(p, TPoint2D()) << "found item, unset slot";
}

// Both caches forget alike: one routine per cache behind a common face.
template <class TCache, class TValue>
void CheckClearAndRemove(TValue value) {
  TCache cache;
  const TIntPoint rel(5, 6);
  // Each part gets four entries, a single and a pair, each with and without a gap, so that every
  // combination can be seen to go or stay.
  for (std::int64_t id : {1, 2}) {
    for (bool zeroGap : {false, true}) {
      cache.AddOrRenew(id, 0, zeroGap, 1, value);
      cache.AddOrRenew(id, rel, 0, zeroGap, 1, value);
    }
  }
  TValue out{};
  cache.Clear(false);
  EXPECT_FALSE(cache.TryGetValue(1, 0, false, 1, out));
  EXPECT_FALSE(cache.TryGetValue(1, rel, 0, false, 1, out));
  EXPECT_TRUE(cache.TryGetValue(1, 0, true, 1, out)) << "zero-gap results survive Clear(false)";
  EXPECT_TRUE(cache.TryGetValue(1, rel, 0, true, 1, out));

  // Clear(false) has just dropped the spaced entries of part 1. They are put back so that Remove
  // has all four kinds of entry to delete.
  for (bool zeroGap : {false, true}) {
    cache.AddOrRenew(1, 0, zeroGap, 1, value);
    cache.AddOrRenew(1, rel, 0, zeroGap, 1, value);
  }
  cache.Remove(1);
  for (bool zeroGap : {false, true}) {
    EXPECT_FALSE(cache.TryGetValue(1, 0, zeroGap, 1, out));
    EXPECT_FALSE(cache.TryGetValue(1, rel, 0, zeroGap, 1, out));
  }
  // Only the zero-gap entries of part 2 can be asked here, since its spaced ones went with
  // Clear(false) and were not restored.
  EXPECT_TRUE(cache.TryGetValue(2, 0, true, 1, out)) << "other parts stay";
  EXPECT_TRUE(cache.TryGetValue(2, rel, 0, true, 1, out));
  cache.Remove(77);  // an unknown part is no error

  // With true the zero-gap entries go as well, which leaves the cache empty.
  cache.Clear(true);
  EXPECT_FALSE(cache.TryGetValue(2, 0, true, 1, out));
  EXPECT_FALSE(cache.TryGetValue(2, rel, 0, true, 1, out));
  // The cache is usable after clearing.
  cache.AddOrRenew(2, 0, true, 1, value);
  EXPECT_TRUE(cache.TryGetValue(2, 0, true, 1, out));
}

TEST(ArrayInfoCacheStore, ClearKeepsZeroGapAndRemoveDropsAPart) {
  CheckClearAndRemove<TArrayInfoCache>(Info(3));
  CheckClearAndRemove<TArrayTransCache>(TPoint2D(3, 0));
}

TEST(ArrayInfoCacheStore, SharedByThreads) {
  // Writers, readers, removals and clears at once; under the sanitizers this shows any unguarded
  // access. Each thread writes its own part ids, so its own reads must find what it stored.
  TArrayInfoCache infos;
  TArrayTransCache trans;
  constexpr int kThreads = 4, kRounds = 300;
  std::vector<std::thread> threads;
  std::vector<int> misses(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kRounds; ++k) {
        // Thread 2 in round 37 uses id 2007. The id ranges of the threads do not meet, and the ten
        // ids per thread are renewed again and again.
        const std::int64_t id = t * 1000 + k % 10;
        const TIntPoint rel(k % 3, t);
        // The zero-gap flag is true on purpose: another thread's Clear(false) may run between this
        // store and the lookup below, and it must leave these entries alone.
        infos.AddOrRenew(id, k % 7, true, k % 4, Info(k));
        infos.AddOrRenew(id, rel, k % 7, true, k % 4, Info(k));
        trans.AddOrRenew(id, k % 7, true, k % 3, TPoint2D(k, 0));
        trans.AddOrRenew(id, rel, k % 7, true, k % 3, TPoint2D(k, 0));
        TArrayInfo out;
        TPoint2D p;
        // Nobody else writes this id, so the value must be the k just stored. Each thread counts
        // in its own element of misses, which needs no lock.
        if (!infos.TryGetValue(id, k % 7, true, k % 4, out) || out.ArrayTrans1.x != k) ++misses[t];
        if (!infos.TryGetValue(id, rel, k % 7, true, k % 4, out) || out.ArrayTrans1.x != k) ++misses[t];
        if (!trans.TryGetValue(id, k % 7, true, k % 3, p) || p.x != k) ++misses[t];
        if (!trans.TryGetValue(id, rel, k % 7, true, k % 3, p) || p.x != k) ++misses[t];
        // Spaced entries come and go on every thread.
        infos.AddOrRenew(id, 0, false, 0, Info(1));
        // The spaced entries are not read back, because a Clear(false) on any thread may drop them
        // at once.
        trans.AddOrRenew(id, 0, false, 0, TPoint2D(1, 0));
        if (k % 50 == 0) {
          infos.Clear(false);
          trans.Clear(false);
        }
        if (k % 70 == 0) {
          // The highest id in use is 3009, so 9999 exercises the removal path without taking an
          // entry another thread is about to read.
          infos.Remove(9999);
          trans.Remove(9999);
        }
      }
    });
  }
  // The joins must come before misses is read and before the caches captured by reference go out
  // of scope.
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(misses[t], 0) << t;
}

// ---------------------------------------------------------------------------------------------
// TArrayUtils::IsXYArray

TEST(ArrayUtilsIsXYArray, CompleteGridGivesItsPitches) {
  TArrayInfo info = Info(99);
  // Three distinct x values times two distinct y values make 6 cells, which matches the 6 points;
  // the pitches are 10 and 5.
  ASSERT_TRUE(TArrayUtils::IsXYArray(Grid6(), 1e-6, info));
  EXPECT_EQ(info.ArrayTrans1, TPoint2D(10, 0));
  EXPECT_EQ(info.ArrayTrans1B, TPoint2D(10, 0));
  EXPECT_EQ(info.ArrayTrans2, TPoint2D(0, 5));
  EXPECT_EQ(info.ArrayTrans2B, TPoint2D(0, 5));
  EXPECT_TRUE(TArrayUtils::IsXYArray(Grid6(), 1e-6));

  // Any order of the points, negative coordinates, and points off by less than Tol.
  const TVPoint2DList shuffled = {{10, 5}, {-10, 0}, {20, 5}, {0, 0}, {-10, 5}, {10, 0}, {20, 0}, {0, 5}};
  // Columns -10, 0, 10, 20 and rows 0, 5 make 4 * 2 = 8 cells for the 8 points, whatever their
  // order.
  ASSERT_TRUE(TArrayUtils::IsXYArray(shuffled, 1e-6, info));
  EXPECT_EQ(info.ArrayTrans1, TPoint2D(10, 0));
  EXPECT_EQ(info.ArrayTrans2, TPoint2D(0, 5));
  // A grid built right to left and top to bottom finds the same pitches.
  TVPoint2DList reversed = Grid6();
  std::reverse(reversed.begin(), reversed.end());
  // The pitches stay positive although the points now run downwards.
  ASSERT_TRUE(TArrayUtils::IsXYArray(reversed, 1e-6, info));
  EXPECT_EQ(info.ArrayTrans1, TPoint2D(10, 0));
  EXPECT_EQ(info.ArrayTrans2, TPoint2D(0, 5));
  const TVPoint2DList jitter = {{0, 0}, {10.00001, 0}, {20, -0.00001}, {0, 5}, {10, 5.00001}, {20, 5}};
  // The shifts of 0.00001 are a hundredth of the tolerance, so neighbouring values merge into one
  // column or row.
  EXPECT_TRUE(TArrayUtils::IsXYArray(jitter, 0.001));
  EXPECT_FALSE(TArrayUtils::IsXYArray(jitter, 0.0)) << "exact comparison sees three rows";
  // 3 columns by 3 rows, pitch (2.5, 4).
  TVPoint2DList nine;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) nine.emplace_back(2.5 * i, 4.0 * j);
  ASSERT_TRUE(TArrayUtils::IsXYArray(nine, 1e-6, info));
  EXPECT_EQ(info.ArrayTrans1, TPoint2D(2.5, 0));
  EXPECT_EQ(info.ArrayTrans2, TPoint2D(0, 4));
}

TEST(ArrayUtilsIsXYArray, IncompleteOrIrregularSetsAreNoGrid) {
  struct TCase {
    const char* Name;
    TVPoint2DList Ps;
  };
  TVPoint2DList moved = Grid6();
  // The rows become 0, 5 and 6, so 3 * 3 = 9 cells face 6 points.
  moved[5] = TPoint2D(20, 6);
  TVPoint2DList missing = Grid6();
  // Index 4 is (10, 5), an inner point of the upper row: the extents and pitches stay as they
  // were, and only the empty cell gives the gap away.
  missing.erase(missing.begin() + 4);
  TVPoint2DList doubled = Grid6();
  doubled.push_back(TPoint2D(10, 5));
  TVPoint2DList doubledInPlace = Grid6();
  // Comparing counts is not enough here: 6 points still face 6 cells, so each cell must be checked
  // for exactly one point.
  doubledInPlace[4] = TPoint2D(10, 0);  // the right count, one cell twice, one empty
  // A grid needs at least two columns and two rows; single rows, single columns and single points
  // are refused even when evenly spaced.
  const std::vector<TCase> cases = {
      {"(20, 5) moved to (20, 6)", moved},
      {"one point missing", missing},
      {"one point doubled", doubled},
      {"one cell twice, one empty", doubledInPlace},
      {"one row of 3", {{0, 0}, {10, 0}, {20, 0}}},
      {"one column of 3", {{0, 0}, {0, 5}, {0, 10}}},
      {"one row of 2, each doubled", {{0, 0}, {0, 0}, {10, 0}, {10, 0}}},
      {"uneven column pitch", {{0, 0}, {10, 0}, {25, 0}, {0, 5}, {10, 5}, {25, 5}}},
      {"rows shifted (not axis-parallel columns)", {{0, 0}, {10, 0}, {20, 0}, {5, 5}, {15, 5}, {25, 5}}},
      {"a point between columns", {{0, 0}, {10, 0}, {20, 0}, {0, 5}, {10, 5}, {14, 5}}},
      {"one point", {{3, 4}}},
      {"no point", {}},
  };
  for (const TCase& c : cases) {
    TArrayInfo info = Info(99);
    EXPECT_FALSE(TArrayUtils::IsXYArray(c.Ps, 0.001, info)) << c.Name;
    // Unlike a cache item with an unset slot, a refused grid must not write to the output.
    EXPECT_EQ(info.ArrayTrans1.x, 99) << c.Name << ": output untouched";
  }
  // A point that is off by more than Tol breaks the grid.
  const TVPoint2DList off = {{0, 0}, {10.01, 0}, {20, 0}, {0, 5}, {10, 5}, {20, 5}};
  // The x of 10.01 is 0.01 off, ten times the tolerance, so it counts as a column of its own.
  EXPECT_FALSE(TArrayUtils::IsXYArray(off, 0.001));
}

TEST(ArrayUtilsIsXYArray, BadInputRaises) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  // A tolerance must be finite and not negative; zero is allowed and means exact comparison.
  EXPECT_THROW(TArrayUtils::IsXYArray(Grid6(), -1e-6), ENestError);
  EXPECT_THROW(TArrayUtils::IsXYArray(Grid6(), nan), ENestError);
  EXPECT_THROW(TArrayUtils::IsXYArray(Grid6(), inf), ENestError);
  TVPoint2DList bad = Grid6();
  bad[2].x = nan;
  EXPECT_THROW(TArrayUtils::IsXYArray(bad, 1e-6), ENestError);
  // The whole point is replaced, so the NaN is gone and infinity in y is the one bad value left.
  bad[2] = TPoint2D(20, inf);
  EXPECT_THROW(TArrayUtils::IsXYArray(bad, 1e-6), ENestError);
  // Pitches far below the extent make a huge grid that cannot match the point count.
  const TVPoint2DList huge = {{0, 0}, {1e-300, 0}, {1e300, 0}, {0, 1}, {1e-300, 1}, {1e300, 1}};
  // The extent over the smallest pitch is 1e300 / 1e-300, beyond the range of a double. Since all
  // coordinates are finite the answer must be a plain false, not an error.
  EXPECT_FALSE(TArrayUtils::IsXYArray(huge, 0.0));
}
