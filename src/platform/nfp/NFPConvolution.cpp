/*
 * Builds the boundary of the sum of two rings as directed segments and links them into closed
 * loops for a later resolving step. Each ring is first indexed by edge angle; one shared walk then
 * finds, for every vertex, the other ring's edges whose direction lies in its cone. Add turns
 * these matches into segments, Measure only totals them, and Loops chains what was added. Two
 * convex rings can skip all this through a direct merge of their edges.
 */
#include "platform/nfp/NFPConvolution.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/nfp/NFPCalculator.h"

namespace quorvan {

namespace {

// 0 for directions of angle in [0, pi), 1 for [pi, 2 pi).
inline int Half(const TIntPoint& d) { return (d.Y > 0 || (d.Y == 0 && d.X > 0)) ? 0 : 1; }

// Strict order of directions by angle in [0, 2 pi); parallel directions of one sense are equal.
inline bool AngleLess(const TIntPoint& a, const TIntPoint& b) {
  int ha = Half(a), hb = Half(b);
  if (ha != hb) return ha < hb;
  // The cross product orders two directions only when they are less than a half turn apart, so the
  // halves must be compared first.
  return NfpCross(a, b) > 0;
}

}  // namespace

// Keeps a pointer to the ring, not a copy, so the ring must outlive this object and stay
// unchanged.
TNfpRing::TNfpRing(const TPath& ring) : Points(&ring) {
  const std::size_t n = ring.size();
  Edges.resize(n);
  Turn.resize(n);
  for (std::size_t i = 0; i < n; ++i) Edges[i] = NfpSub(ring[(i + 1) % n], ring[i]);
  for (std::size_t i = 0; i < n; ++i) {
    TWideInt c = NfpCross(Edges[(i + n - 1) % n], Edges[i]);
    Turn[i] = c > 0 ? 1 : -1;  // cleaned rings have no straight vertices
  }
  ByAngle.resize(n);
  std::iota(ByAngle.begin(), ByAngle.end(), 0u);
  std::stable_sort(ByAngle.begin(), ByAngle.end(),
                   [this](std::uint32_t x, std::uint32_t y) { return AngleLess(Edges[x], Edges[y]); });
  // Prefix sums of |dy| in angle order give a range's total by one subtraction. For a 3 by 4
  // rectangle the sorted edges have dy 0, 4, 0, -4 and Rise is 0, 0, 4, 4, 8; the range [1, 4)
  // totals 8 - 0 = 8.
  Rise.assign(n + 1, 0.0);
  for (std::size_t k = 0; k < n; ++k)
    Rise[k + 1] = Rise[k] + std::fabs(static_cast<double>(Edges[ByAngle[k]].Y));
}

template <class TEmit>
void TNfpConvolution::EdgesAtVertices(const TNfpRing& e, const TNfpRing& v, bool edgesOfFirst, TEmit&& emit) {
  const std::size_t n = v.Points->size();
  const auto& order = e.ByAngle;
  auto lower = [&](const TIntPoint& d) {
    return std::lower_bound(order.begin(), order.end(), d,
                            [&](std::uint32_t k, const TIntPoint& x) { return AngleLess(e.Edges[k], x); });
  };
  auto upper = [&](const TIntPoint& d) {
    return std::upper_bound(order.begin(), order.end(), d,
                            [&](const TIntPoint& x, std::uint32_t k) { return AngleLess(x, e.Edges[k]); });
  };
  for (std::size_t j = 0; j < n; ++j) {
    if (j % 64 == 0) NfpCheckStop();
    const TIntPoint& in = v.Edges[(j + n - 1) % n];
    const TIntPoint& out = v.Edges[j];
    const bool left = v.Turn[j] > 0;
    // A right turn sweeps clockwise, so its ends are swapped to keep the cone running
    // counterclockwise from lo to hi.
    const TIntPoint& lo = left ? in : out;
    const TIntPoint& hi = left ? out : in;
    // Directions of the first ring are turned by +epsilon: its edges meet cones as [lo, hi), the
    // second ring's edges meet the first ring's cones as (lo, hi].
    auto first = edgesOfFirst ? lower(lo) : upper(lo);
    // The opposite closed ends give two parallel edges of the same sense one consistent order.
    // With the same bounds on both passes, their segments would not join end to end.
    auto last = edgesOfFirst ? lower(hi) : upper(hi);
    if (!AngleLess(hi, lo)) {
      emit(j, left, first, last);
    } else {  // the cone wraps through the direction (1, 0)
      // A left turn from 270 to 90 degrees, for example, takes the edges from 270 up to the end of
      // the order, then those from its beginning to 90.
      emit(j, left, first, order.end());
      emit(j, left, order.begin(), last);
    }
  }
}

void TNfpConvolution::Add(const TNfpRing& a, const TNfpRing& b) {
  auto adder = [this](const TNfpRing& e, const TNfpRing& v) {
    const TPath& ep = *e.Points;
    const TPath& vp = *v.Points;
    const std::size_t m = ep.size();
    return [this, &ep, &vp, m](std::size_t j, bool left, auto from, auto to) {
      const TIntPoint& at = vp[j];
      for (auto it = from; it != to; ++it) {
        const std::uint32_t k = *it;
        TIntPoint p = NfpAdd(ep[k], at), q = NfpAdd(ep[(k + 1) % m], at);
        // Edges met at a right turn run backwards; this keeps arrivals and departures equal at
        // each point, which Loops relies on.
        if (left) AddSeg(p, q);
        else AddSeg(q, p);
      }
    };
  };
  EdgesAtVertices(a, b, true, adder(a, b));
  EdgesAtVertices(b, a, false, adder(b, a));
}

// Makes the same walk as Add but takes each range's count and rise by subtraction, so a vertex
// costs binary searches and no work per segment.
TNfpConvolutionSize TNfpConvolution::Measure(const TNfpRing& a, const TNfpRing& b) {
  TNfpConvolutionSize size;
  auto measurer = [&size](const TNfpRing& e) {
    return [&size, &e](std::size_t, bool, auto from, auto to) {
      const auto begin = e.ByAngle.begin();
      size.Segments += static_cast<std::size_t>(to - from);
      size.Rise += e.Rise[static_cast<std::size_t>(to - begin)] - e.Rise[static_cast<std::size_t>(from - begin)];
    };
  };
  EdgesAtVertices(a, b, true, measurer(a));
  EdgesAtVertices(b, a, false, measurer(b));
  return size;
}

// Appends to loops and returns false when a chain reaches a point with no unused segment left;
// loops may then already hold part of the result.
bool TNfpConvolution::Loops(TPaths& loops) const {
  const std::size_t n = FFrom.size();
  if (n == 0) return true;
  std::vector<std::uint32_t> ord(n);
  std::iota(ord.begin(), ord.end(), 0u);
  auto ptLess = [](const TIntPoint& p, const TIntPoint& q) { return p.X < q.X || (p.X == q.X && p.Y < q.Y); };
  std::sort(ord.begin(), ord.end(), [&](std::uint32_t x, std::uint32_t y) { return ptLess(FFrom[x], FFrom[y]); });
  std::vector<TIntPoint> keys(n);
  for (std::size_t i = 0; i < n; ++i) keys[i] = FFrom[ord[i]];
  // For each group start: the cursor of the next unused segment and the group's end.
  std::vector<std::uint32_t> cursor(n), gend(n);
  for (std::size_t g = 0; g < n;) {
    std::size_t e = g + 1;
    while (e < n && keys[e] == keys[g]) ++e;
    // Only entries at a group's first index are set meaningfully; group() finds that index by
    // lower_bound, or n if no segment starts at the point.
    cursor[g] = static_cast<std::uint32_t>(g);
    gend[g] = static_cast<std::uint32_t>(e);
    g = e;
  }
  auto group = [&](const TIntPoint& p) -> std::size_t {
    auto it = std::lower_bound(keys.begin(), keys.end(), p, ptLess);
    if (it == keys.end() || !(*it == p)) return n;
    return static_cast<std::size_t>(it - keys.begin());
  };
  std::size_t groups = 0;
  for (std::size_t g = 0; g < n; g = gend[g]) {
    if (++groups % 1024 == 0) NfpCheckStop();
    while (cursor[g] < gend[g]) {
      const TIntPoint start = keys[g];
      TPath loop;
      loop.push_back(start);
      std::size_t gs = g;
      for (;;) {
        const std::uint32_t s = ord[cursor[gs]++];
        const TIntPoint& to = FTo[s];
        if (to == start) break;
        loop.push_back(to);
        gs = group(to);
        if (gs == n || cursor[gs] >= gend[gs]) return false;
      }
      // A loop of one or two points encloses no area and is dropped, though its segments stay
      // used.
      if (loop.size() >= 3) loops.push_back(std::move(loop));
    }
  }
  return true;
}

// Both rings must be non-empty, convex and positive: from the lowest, then leftmost, vertex their
// edges then already come in angle order.
TPath NfpConvexSum(const TPath& a, const TPath& b) {
  auto lowest = [](const TPath& p) {
    std::size_t k = 0;
    for (std::size_t i = 1; i < p.size(); ++i)
      if (p[i].Y < p[k].Y || (p[i].Y == p[k].Y && p[i].X < p[k].X)) k = i;
    return k;
  };
  const std::size_t n = a.size(), m = b.size();
  const std::size_t ia = lowest(a), ib = lowest(b);
  auto ea = [&](std::size_t i) { return NfpSub(a[(ia + i + 1) % n], a[(ia + i) % n]); };
  auto eb = [&](std::size_t j) { return NfpSub(b[(ib + j + 1) % m], b[(ib + j) % m]); };
  TPath out;
  out.reserve(n + m);
  TIntPoint p = NfpAdd(a[ia], b[ib]);
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    out.push_back(p);
    // The end tests must come before the comparison, because the index wraps and an exhausted ring
    // would offer its first edge again.
    if (j == m || (i < n && AngleLess(ea(i), eb(j)))) {
      p = NfpAdd(p, ea(i++));
    } else if (i == n || AngleLess(eb(j), ea(i))) {
      p = NfpAdd(p, eb(j++));
    } else {
      // Parallel edges advance together, so no straight vertex arises: squares of side 2 and 3
      // give one square of side 5 with 4 points.
      p = NfpAdd(p, NfpAdd(ea(i++), eb(j++)));
    }
  }
  NfpCleanRing(out);
  return out;
}

}  // namespace quorvan
