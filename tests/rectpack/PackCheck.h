// Checks shared by the packer tests: a packing is valid for its plate, kinds and gap.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "platform/rectpack/NestRect.h"

namespace quorvan::testing_rectpack {

// Footprints inside the W x H plate, gap apart; ids index the kinds, the rest of each source a
// copy of its kind; no kind placed more often than its amount. from: the first entry to check
// (entries before it belong to the caller).
inline ::testing::AssertionResult ValidPacking(const TNestedRects& packing, double W, double H,
                                               const TNestRectList& kinds, double gap, std::int32_t from = 0) {
  const double tol = 1e-6 * std::max({1.0, W, H});
  std::map<std::int32_t, std::int32_t> counts;
  for (std::int32_t i = from; i < packing.Count(); ++i) {
    const TNestedRect& r = packing[i];
    const std::int32_t id = r.NestRect.Id;
    if (id < 0 || id >= static_cast<std::int32_t>(kinds.size()))
      return ::testing::AssertionFailure() << "entry " << i << " has id " << id;
    const TNestRect& k = kinds[static_cast<std::size_t>(id)];
    if (r.NestRect.Amount != k.Amount || !(r.NestRect.Rect == k.Rect) || r.NestRect.Value != k.Value)
      return ::testing::AssertionFailure() << "entry " << i << " is no copy of kind " << id;
    if (++counts[id] > k.Amount) return ::testing::AssertionFailure() << "kind " << id << " over its amount";
    const TRect2D b = r.BoundBox();
    if (b.xmin < -tol || b.ymin < -tol || b.xmax > W + tol || b.ymax > H + tol)
      return ::testing::AssertionFailure() << "entry " << i << " outside the plate: " << b.xmin << " " << b.ymin
                                           << " " << b.xmax << " " << b.ymax;
    for (std::int32_t j = from; j < i; ++j) {
      const TRect2D o = packing[j].BoundBox();
      const bool apart = b.xmax + gap <= o.xmin + tol || o.xmax + gap <= b.xmin + tol ||
                         b.ymax + gap <= o.ymin + tol || o.ymax + gap <= b.ymin + tol;
      if (!apart) return ::testing::AssertionFailure() << "entries " << j << " and " << i << " closer than the gap";
    }
  }
  return ::testing::AssertionSuccess();
}

// Seeded random kinds: sides 2-35 % of the plate side, amounts 1-20, values 0.5-4.
inline TNestRectList RandomKinds(std::mt19937& random, std::int32_t count, double side) {
  std::uniform_real_distribution<double> size(0.02 * side, 0.35 * side), value(0.5, 4.0);
  std::uniform_int_distribution<std::int32_t> amount(1, 20);
  TNestRectList kinds;
  for (std::int32_t i = 0; i < count; ++i) {
    // One draw a statement: the order of a call's arguments is the compiler's choice, and the
    // sets must be the same under every compiler.
    const double h = size(random);
    const double w = size(random);
    const std::int32_t n = amount(random);
    TNestRect k(n, 100 + i, TRect2D(0, 0, w, h));
    k.Value = value(random);
    kinds.push_back(k);
  }
  return kinds;
}

// A caller's list with one entry already in it (id 77 at (-5, -5)): a packing call appends and
// never removes.
inline TNestedRects Held() {
  TNestedRects r;
  r.Add(TNestedRect(TNestRect(1, 77, TRect2D(0, 0, 1, 1)), TPoint2D(-5, -5)));
  return r;
}

inline double NetArea(const TNestedRects& packing, std::int32_t from = 0) {
  double a = 0.0;
  for (std::int32_t i = from; i < packing.Count(); ++i) a += packing[i].NestRect.Area();
  return a;
}

}  // namespace quorvan::testing_rectpack
