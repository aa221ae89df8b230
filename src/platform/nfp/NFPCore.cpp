/*
 * Finds a convex polygon lying inside the Minkowski sum of two rings and uses it to thin out
 * convolution loops. Build reduces both rings to convex pieces, adds the pieces by merging their
 * edges, shrinks the sum and keeps it twice: in doubles for the point test and rounded as a ring.
 * ReduceLoops asks Inside about every loop point, so it works against whatever the last Build left
 * behind. While FPoly is empty, Inside answers false and ReduceLoops only removes loops of fewer
 * than three points.
 */
#include "platform/nfp/NFPCore.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/nfp/NFPGeometry.h"

namespace quorvan {

namespace {

struct TD {
  double x, y;
};
inline TD Sub(TD a, TD b) { return {a.x - b.x, a.y - b.y}; }
inline double CrossD(TD a, TD b) { return a.x * b.y - a.y * b.x; }
inline TD ToD(const TIntPoint& p) { return {static_cast<double>(p.X), static_cast<double>(p.Y)}; }

double AreaD(const std::vector<TD>& p) {
  double s = 0;
  for (std::size_t i = 0; i < p.size(); ++i) s += CrossD(p[i], p[(i + 1) % p.size()]);
  return s / 2;
}

// Keeps the part of a convex polygon where f >= 0 (f linear).
template <class F>
void ClipHalf(std::vector<TD>& poly, F f) {
  std::vector<TD> out;
  out.reserve(poly.size() + 1);
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const TD& a = poly[i];
    const TD& b = poly[(i + 1) % poly.size()];
    const double fa = f(a), fb = f(b);
    if (fa >= 0) out.push_back(a);
    // The edge changes sides, so fa and fb differ and the division is defined. With fa = 3 and fb
    // = -1, t is 0.75 and the new point lies three quarters of the way to b.
    if ((fa >= 0) != (fb >= 0)) {
      const double t = fa / (fa - fb);
      out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
  }
  poly.swap(out);
}

// Convex hull cut behind every pocket: a convex polygon inside the ring (empty when none).
std::vector<TD> Core(const TPath& ring) {
  const std::size_t n = ring.size();
  std::vector<TD> result;
  if (n < 3) return result;
  if (NfpIsConvexCCW(ring)) {
    for (const TIntPoint& p : ring) result.push_back(ToD(p));
    return result;
  }
  std::vector<std::uint32_t> idx(n);
  std::iota(idx.begin(), idx.end(), 0u);
  // Sorting by X, then Y gives the sweep order of the monotone chain hull; indexes are sorted
  // instead of points because the pockets are later found from ring positions.
  std::sort(idx.begin(), idx.end(), [&](std::uint32_t a, std::uint32_t b) {
    return ring[a].X < ring[b].X || (ring[a].X == ring[b].X && ring[a].Y < ring[b].Y);
  });
  std::vector<std::uint32_t> hull(2 * n);
  std::size_t k = 0;
  auto turn = [&](std::uint32_t o, std::uint32_t a, std::uint32_t b) {
    return NfpCross(NfpSub(ring[a], ring[o]), NfpSub(ring[b], ring[o]));
  };
  for (std::size_t i = 0; i < n; ++i) {
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], idx[i]) <= 0) --k;
    hull[k++] = idx[i];
  }
  // The way back builds the upper chain. The bound lower = k + 1 keeps it from popping the right
  // end point or anything of the lower chain.
  for (std::size_t i = n - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && turn(hull[k - 2], hull[k - 1], idx[i]) <= 0) --k;
    hull[k++] = idx[i];
  }
  // The last entry repeats the starting point of the sweep.
  hull.resize(k - 1);
  if (hull.size() < 3) return result;
  // In ring order: rotate to the smallest index; the indexes must then increase.
  std::rotate(hull.begin(), std::min_element(hull.begin(), hull.end()), hull.end());
  // A hull whose indexes do not increase does not follow the ring's own order, so the chains
  // between its vertices are not pockets; the core is then empty.
  for (std::size_t i = 1; i < hull.size(); ++i)
    if (hull[i] <= hull[i - 1]) return result;
  for (std::uint32_t h : hull) result.push_back(ToD(ring[h]));
  for (std::size_t h = 0; h < hull.size() && result.size() >= 3; ++h) {
    const std::uint32_t i = hull[h], j = hull[(h + 1) % hull.size()];
    // The number of ring steps from i to j, across the seam if needed: with n = 8, i = 6 and j = 1
    // it is 3, so vertices 7 and 0 form the pocket. A gap of 1 is a plain ring edge with nothing
    // to cut.
    const std::size_t gap = (j + n - i) % n;
    if (gap <= 1) continue;
    const TD a = ToD(ring[i]), d = Sub(ToD(ring[j]), a);
    const double len = std::hypot(d.x, d.y);
    double depth = 0;
    // The cross product over len is the distance to the left of the bridge, which is inwards. For
    // a bridge from (0,0) to (10,0) and a pocket vertex (5,3) it is 30 / 10 = 3, and the cut keeps
    // y >= 3.
    for (std::size_t s = 1; s < gap; ++s) depth = std::max(depth, CrossD(d, Sub(ToD(ring[(i + s) % n]), a)) / len);
    if (depth <= 0) continue;
    ClipHalf(result, [&](TD p) { return CrossD(d, Sub(p, a)) / len - depth; });
  }
  if (result.size() < 3 || AreaD(result) <= 0) result.clear();
  return result;
}

// Splits directions into [0, 180) and [180, 360) degrees. Within one half the sign of the cross
// product orders two angles correctly, which it would not do over the full circle.
inline int HalfD(TD d) { return (d.y > 0 || (d.y == 0 && d.x > 0)) ? 0 : 1; }
inline bool AngleLessD(TD a, TD b) {
  const int ha = HalfD(a), hb = HalfD(b);
  return ha != hb ? ha < hb : CrossD(a, b) > 0;
}

// Both walks start at the lowest, then leftmost vertex, so their edges come in rising angle from 0
// and one merge suffices. Parallel edges are joined into one, leaving no collinear vertex: squares
// of side 2 and 3 give four points and side 5.
std::vector<TD> ConvexSum(const std::vector<TD>& a, const std::vector<TD>& b) {
  auto lowest = [](const std::vector<TD>& p) {
    std::size_t k = 0;
    for (std::size_t i = 1; i < p.size(); ++i)
      if (p[i].y < p[k].y || (p[i].y == p[k].y && p[i].x < p[k].x)) k = i;
    return k;
  };
  const std::size_t n = a.size(), m = b.size(), ia = lowest(a), ib = lowest(b);
  auto ea = [&](std::size_t i) { return Sub(a[(ia + i + 1) % n], a[(ia + i) % n]); };
  auto eb = [&](std::size_t j) { return Sub(b[(ib + j + 1) % m], b[(ib + j) % m]); };
  std::vector<TD> out;
  TD p{a[ia].x + b[ib].x, a[ia].y + b[ib].y};
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    out.push_back(p);
    TD e;
    if (j == m || (i < n && AngleLessD(ea(i), eb(j)))) e = ea(i++);
    else if (i == n || AngleLessD(eb(j), ea(i))) e = eb(j++);
    else {
      TD x = ea(i++), y = eb(j++);
      e = {x.x + y.x, x.y + y.y};
    }
    p = {p.x + e.x, p.y + e.y};
  }
  return out;
}

}  // namespace

bool TNfpCore::Build(const TPath& a, const TPath& b) {
  FPoly.clear();
  FRing.clear();
  FArea = 0;
  const std::vector<TD> ca = Core(a), cb = Core(b);
  if (ca.empty() || cb.empty()) return false;
  std::vector<TD> k = ConvexSum(ca, cb);
  // Shrink towards the mean of the vertices so that every point keeps 4 units off the boundary.
  TD c{0, 0};
  for (const TD& p : k) c = {c.x + p.x, c.y + p.y};
  c = {c.x / k.size(), c.y / k.size()};
  // rmin becomes the distance from c to the nearest edge line. Scaling by 1 - margin / rmin moves
  // that edge by exactly margin and farther ones by more: with rmin = 400 the factor is 0.99, and
  // an edge 800 away moves by 8.
  double rmin = 1e300;
  for (std::size_t i = 0; i < k.size(); ++i) {
    const TD p = k[i], d = Sub(k[(i + 1) % k.size()], p);
    const double len = std::hypot(d.x, d.y);
    if (len > 0) rmin = std::min(rmin, CrossD(d, Sub(c, p)) / len);
  }
  constexpr double margin = 4.0;
  if (!(rmin > 50 * margin)) return false;
  const double s = 1.0 - margin / rmin;
  for (TD& p : k) p = {c.x + (p.x - c.x) * s, c.y + (p.y - c.y) * s};
  for (const TD& p : k) {
    FPoly.push_back({p.x, p.y});
    const TIntPoint q(static_cast<TCInt>(std::nearbyint(p.x)), static_cast<TCInt>(std::nearbyint(p.y)));
    if (FRing.empty() || !(FRing.back() == q)) FRing.push_back(q);
  }
  FArea = AreaD(k);
  return FRing.size() >= 3;
}

bool TNfpCore::Inside(const TIntPoint& pi) const {
  const std::size_t n = FPoly.size();
  if (n < 3) return false;
  const TD p = ToD(pi);
  const TD o{FPoly[0].x, FPoly[0].y};
  auto at = [&](std::size_t i) { return TD{FPoly[i].x, FPoly[i].y}; };
  const TD r = Sub(p, o);
  // Rejects points outside the angle at vertex 0 or on its two sides, so the search below starts
  // with p strictly between at(1) and at(n - 1).
  if (CrossD(Sub(at(1), o), r) <= 0 || CrossD(Sub(at(n - 1), o), r) >= 0) return false;
  std::size_t lo = 1, hi = n - 1;  // the wedge (o, at(lo), at(lo + 1)) holding p
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    if (CrossD(Sub(at(mid), o), r) > 0) lo = mid;
    else hi = mid;
  }
  // Within the wedge only the outer edge is left to test; a point on it counts as outside.
  return CrossD(Sub(at(lo + 1), at(lo)), Sub(p, at(lo))) > 0;
}

void TNfpCore::ReduceLoops(TPaths& loops) const {
  std::vector<char> in;
  std::size_t w = 0;
  for (std::size_t l = 0; l < loops.size(); ++l) {
    TPath& loop = loops[l];
    const std::size_t n = loop.size();
    in.assign(n, 0);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) count += (in[i] = Inside(loop[i]) ? 1 : 0);
    if (count == n) continue;  // wholly inside: dropped
    if (count > 0) {
      TPath out;
      out.reserve(n - count + 2);
      // A point goes only if it and both neighbours are inside, so each run keeps its two ends and
      // the chord between them stays in the core. Flags 0 1 1 1 0 lose just the middle point.
      for (std::size_t i = 0; i < n; ++i)
        if (!(in[i] && in[(i + n - 1) % n] && in[(i + 1) % n])) out.push_back(loop[i]);
      loop.swap(out);
    }
    if (loop.size() >= 3) {
      // Kept loops move to the front in their old order; the test avoids moving a loop onto
      // itself.
      if (w != l) loops[w] = std::move(loop);
      ++w;
    }
  }
  loops.resize(w);
}

}  // namespace quorvan
