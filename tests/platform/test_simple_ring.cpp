// The simple-ring test: crossings and every kind of touching, against the test of all edge pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/geometry/SimpleRing.h"

namespace quorvan {
namespace {

using i128 = __int128;

int Orient(const TIntPoint& a, const TIntPoint& b, const TIntPoint& c) {
  const i128 v = static_cast<i128>(b.X - a.X) * (c.Y - a.Y) - static_cast<i128>(b.Y - a.Y) * (c.X - a.X);
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

bool OnSegment(const TIntPoint& a, const TIntPoint& b, const TIntPoint& p) {
  return Orient(a, b, p) == 0 && std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) &&
         std::min(a.Y, b.Y) <= p.Y && p.Y <= std::max(a.Y, b.Y);
}

// Every pair of edges: a crossing inside both, a contact of two edges that do not follow each
// other, or two that follow each other meeting beyond their shared point.
TRingContact AllPairs(TPath ring) {
  TPath pts;
  for (const TIntPoint& p : ring)
    if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
  while (pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
  const std::size_t n = pts.size();
  if (n < 3) return n < 2 ? rcNone : rcTouching;
  bool touching = false;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const TIntPoint &a = pts[i], &b = pts[(i + 1) % n], &c = pts[j], &d = pts[(j + 1) % n];
      const bool next = j == i + 1, wrap = i == 0 && j == n - 1;
      if (next || wrap) {
        // Shared point b (next) or a (wrap): meeting elsewhere means running back along each other.
        const TIntPoint& shared = next ? b : a;
        const TIntPoint& x = next ? a : b;
        const TIntPoint& y = next ? d : c;
        if ((OnSegment(shared, x, y) || OnSegment(shared, y, x)) && n > 2) touching = true;
        continue;
      }
      const int o1 = Orient(a, b, c), o2 = Orient(a, b, d), o3 = Orient(c, d, a), o4 = Orient(c, d, b);
      if (o1 * o2 < 0 && o3 * o4 < 0) return rcCrossing;
      if (OnSegment(a, b, c) || OnSegment(a, b, d) || OnSegment(c, d, a) || OnSegment(c, d, b)) touching = true;
    }
  return touching ? rcTouching : rcNone;
}

TEST(SimpleRing, CrossingsTouchesAndSimpleRings) {
  struct TCase {
    const char* Name;
    TPath Ring;
    TRingContact Expected;
  };
  const TCase cases[] = {
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, rcNone},
      {"square closed, repeated point", {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, rcNone},
      {"points on a straight side", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, rcNone},
      {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, rcCrossing},
      {"zero-width spike", {{0, 0}, {10, 0}, {10, 5}, {30, 5}, {10, 5}, {10, 10}, {0, 10}}, rcTouching},
      {"spike back past its root", {{0, 0}, {10, 0}, {10, 5}, {30, 5}, {5, 5}, {10, 10}, {0, 10}}, rcTouching},
      {"spike at the first point", {{10, 5}, {30, 5}, {10, 5}, {10, 10}, {0, 10}, {0, 0}, {10, 0}}, rcTouching},
      {"point visited twice", {{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}, {5, 5}}, rcTouching},
      {"point on another edge", {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}, rcTouching},
      {"vertical edges along each other", {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 2}, {5, 8}, {0, 10}}, rcTouching},
      {"edges along each other", {{0, 0}, {10, 0}, {10, 4}, {2, 4}, {2, 2}, {8, 2}, {8, 4}, {0, 4}}, rcTouching},
      {"two points", {{0, 0}, {10, 0}}, rcTouching},
      {"huge coordinates", {{-4000000000000000, -4000000000000000}, {4000000000000000, -4000000000000000},
                            {4000000000000000, 4000000000000000}, {-4000000000000000, 4000000000000000}}, rcNone},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(RingContact(c.Ring), c.Expected) << c.Name;
    EXPECT_EQ(AllPairs(c.Ring), c.Expected) << c.Name << " (all pairs)";
  }
}

// Small rings on a coarse grid are full of shared points, collinear and vertical edges; rings
// around a centre are mostly simple. The sweep answers as the test of all pairs does.
TEST(SimpleRing, AgreesWithAllPairs) {
  std::mt19937 random(7);
  int simple = 0, found = 0;
  for (int round = 0; round < 40000; ++round) {
    TPath ring;
    if (round % 2 == 0) {
      const int n = 3 + static_cast<int>(random() % 7);
      for (int i = 0; i < n; ++i)
        ring.push_back({static_cast<ClipperLib::cInt>(random() % 5), static_cast<ClipperLib::cInt>(random() % 5)});
    } else {
      const int n = 3 + static_cast<int>(random() % 40);
      for (int i = 0; i < n; ++i) {
        const double angle = 2 * 3.14159265358979 * (i + (random() % 100) / 200.0) / n;
        const double radius = 2 + random() % 12;
        ring.push_back({std::lround(radius * std::cos(angle)), std::lround(radius * std::sin(angle))});
      }
    }
    const TRingContact all = AllPairs(ring);
    const TRingContact sweep = RingContact(ring);
    ASSERT_EQ(sweep == rcNone, all == rcNone) << "round " << round;
    if (all == rcNone) ++simple; else ++found;
  }
  // Both kinds of ring came up often.
  EXPECT_GT(simple, 5000);
  EXPECT_GT(found, 5000);
}

}  // namespace
}  // namespace quorvan
