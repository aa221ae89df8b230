/*
 * Measures and reduces point sets and outlines: hulls, least-area boxes, diameters, widths,
 * projections, enclosing circles, Douglas-Peucker simplification, and distance and containment of
 * rings. Box, diameter and width first bring their input to a convex counter-clockwise ring and
 * then read it through Calipers, which hands the projection bounds for an edge to a visitor. The
 * simplifiers share DPKeep, which marks the points that stay. Double coordinates are compared with
 * small tolerances, while integer hulls are exact. No state is kept between calls.
 */
#include "platform/geometry/GeometryAlgo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "platform/geometry/Line2D.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

using TPts = std::vector<TPoint2D>;

inline double Cross(const TPoint2D& o, const TPoint2D& a, const TPoint2D& b) { return (a - o).CrossMul(b - o); }

// a turns strictly left on the way o → a → b, by more than the collinearity tolerance.
inline bool LeftTurn(const TPoint2D& o, const TPoint2D& a, const TPoint2D& b) {
  // Cross divided by the length of b − o is the height of a over the chord, so the test is
  // relative: on a chord of length 100, a vertex standing out by 1e-10 or less counts as
  // collinear.
  return Cross(o, a, b) > 1e-12 * (b - o).SqrLength();
}

bool LessXY(const TPoint2D& a, const TPoint2D& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// Andrew's monotone chain: hull vertices counter-clockwise from the least (x, y), not closed.
TPts HullVertices(TPts pts) {
  std::sort(pts.begin(), pts.end(), LessXY);
  // The sort has made equal points neighbours, which unique relies on. One or two distinct points
  // are returned as they are.
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  const std::size_t n = pts.size();
  if (n <= 2) return pts;
  TPts h(2 * n);
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    while (k >= 2 && !LeftTurn(h[k - 2], h[k - 1], pts[i])) --k;
    h[k++] = pts[i];
  }
  // The upper chain runs back from the point before the last. The bound lo keeps it from popping
  // the end of the lower chain: for a unit square the lower chain has 3 points, so lo is 4 and
  // h[2] = (1, 1) stays put.
  for (std::size_t i = n - 1, lo = k + 1; i-- > 0;) {
    while (k >= lo && !LeftTurn(h[k - 2], h[k - 1], pts[i])) --k;
    h[k++] = pts[i];
  }
  h.resize(k - 1);  // the last point repeats the first
  return h;
}

TVPolyline2D HullRing(TPts pts) {
  TPts h = HullVertices(std::move(pts));
  // The ring gets its closing point here; a single point becomes a ring of two equal points, and
  // an empty set stays empty.
  if (!h.empty()) h.push_back(h.front());
  return TVPolyline2D(std::move(h));
}

using TI128 = __int128;

// The products are taken in 128 bits because they can pass 64: differences of 4e9 units give
// 1.6e19, above 2^63. The differences themselves are formed in TCInt and must fit it.
TI128 CrossI(const TIntPoint& o, const TIntPoint& a, const TIntPoint& b) {
  return static_cast<TI128>(a.X - o.X) * static_cast<TI128>(b.Y - o.Y) -
         static_cast<TI128>(a.Y - o.Y) * static_cast<TI128>(b.X - o.X);
}

// Same chain as HullVertices, but with an exact turn test, so a vertex is dropped as collinear
// when the cross product is exactly zero. The path is left open, as Clipper expects of closed
// paths.
TPath HullVerticesI(TPath pts) {
  auto less = [](const TIntPoint& a, const TIntPoint& b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); };
  std::sort(pts.begin(), pts.end(), less);
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  const std::size_t n = pts.size();
  if (n <= 2) return pts;
  TPath h(2 * n);
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    while (k >= 2 && CrossI(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  for (std::size_t i = n - 1, lo = k + 1; i-- > 0;) {
    while (k >= lo && CrossI(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  h.resize(k - 1);
  return h;
}

// The distinct vertices of a convex ring, counter-clockwise; anything else goes through the hull.
TPts ConvexVertices(const TVPolyline2D& ring) {
  TPts p = ring.Points();
  // Repeated points must go before the turn test below, because a zero-length edge has no
  // direction and would read as collinear.
  if (p.size() >= 2 && p.front() == p.back()) p.pop_back();
  p.erase(std::unique(p.begin(), p.end()), p.end());
  while (p.size() >= 2 && p.front() == p.back()) p.pop_back();
  const std::size_t n = p.size();
  if (n < 3) return HullVertices(std::move(p));
  if (TVPolyline2D(p).Area() < 0.0) std::reverse(p.begin(), p.end());
  // One reflex or collinear vertex sends the whole ring through the hull. The reversal above comes
  // first, since a clockwise ring would fail this test at every vertex.
  for (std::size_t i = 0; i < n; ++i)
    if (!LeftTurn(p[(i + n - 1) % n], p[i], p[(i + 1) % n])) return HullVertices(std::move(p));
  return p;
}

// Rotating calipers over a convex counter-clockwise ring of at least two vertices. For every edge
// i (h[i] → h[i+1]) with unit direction u and inward normal v, visit receives the bounds of the
// ring's projections on u and v and the index of a vertex of greatest projection on v.
template <class F>
void Calipers(const TPts& h, F&& visit) {
  const std::size_t n = h.size();
  if (n < 2) return;
  // The indexes j, k and m mark the greatest projection on u, the greatest on v and the least on
  // u. They count past n without wrapping and move forward only, which keeps the whole sweep
  // linear.
  std::size_t j = 1, k = 1, m = 1;
  for (std::size_t i = 0; i < n; ++i) {
    const TPoint2D a = h[i], b = h[(i + 1) % n];
    const TPoint2D u = (b - a).Normalized();
    if (u.IsZero(0.0)) continue;
    const TPoint2D v(-u.y, u.x);
    const std::size_t end = i + n;  // h[end % n] is a again
    auto at = [&](std::size_t c) -> const TPoint2D& { return h[c % n]; };
    // The order j, k, m follows the ring counter-clockwise from the edge. Starting m before j
    // would stop it at once, as projections on u still rise there. For the rectangle (0,0), (4,0),
    // (4,2), (0,2) and edge 0, the indexes end at 1, 2 and 3, giving bounds 0 to 4 and 0 to 2.
    j = std::max(j, i + 1);
    while (j < end && at(j + 1).DotMul(u) > at(j).DotMul(u)) ++j;
    k = std::max(k, j);
    while (k < end && at(k + 1).DotMul(v) > at(k).DotMul(v)) ++k;
    m = std::max(m, k);
    while (m < end && at(m + 1).DotMul(u) < at(m).DotMul(u)) ++m;
    // The edge itself is the lowest line of a convex ring along v, so its start point supplies the
    // lower bound there.
    visit(i, u, v, at(m).DotMul(u), at(j).DotMul(u), a.DotMul(v), at(k).DotMul(v), k % n);
  }
}

// A least-area enclosing rectangle has a side along some hull edge, so trying the edges is enough.
// No points leave corners empty, one point is repeated four times, and two points give a flat box
// of area 0.
double MabbOfConvex(const TPts& h, TVPolyline2D& corners) {
  corners.Clear();
  if (h.empty()) return 0.0;
  if (h.size() == 1) {
    for (int i = 0; i < 4; ++i) corners.Add(h[0]);
    return 0.0;
  }
  double best = std::numeric_limits<double>::infinity();
  TPoint2D bu, bv;
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0;
  Calipers(h, [&](std::size_t, const TPoint2D& u, const TPoint2D& v, double umin, double umax, double vmin, double vmax,
                  std::size_t) {
    double area = (umax - umin) * (vmax - vmin);
    if (area < best) {
      best = area;
      bu = u;
      bv = v;
      b0 = umin;
      b1 = umax;
      b2 = vmin;
      b3 = vmax;
    }
  });
  // As u and v are perpendicular unit vectors, a corner is the sum of its two projections times
  // those vectors. The corners run counter-clockwise.
  const TPoint2D c[4] = {bu * b0 + bv * b2, bu * b1 + bv * b2, bu * b1 + bv * b3, bu * b0 + bv * b3};
  // Start at the corner whose outgoing side points into [0°, 90°).
  const TPoint2D side[4] = {bu, bv, -bu, -bv};
  int s = 0;
  // For u = (0, 1) the sides are (0,1), (−1,0), (0,−1), (1,0), so the fourth qualifies and the
  // list starts at c[3]. The start thus does not depend on which of the four sides supplied the
  // best edge.
  for (int t = 0; t < 4; ++t)
    if (side[t].x > 0.0 && side[t].y >= 0.0) {
      s = t;
      break;
    }
  for (int t = 0; t < 4; ++t) corners.Add(c[(t + s) % 4]);
  return best;
}

double DiameterOfConvex(const TPts& h) {
  const std::size_t n = h.size();
  if (n < 2) return 0.0;
  double best = 0.0;
  Calipers(h, [&](std::size_t i, const TPoint2D&, const TPoint2D&, double, double, double, double, std::size_t k) {
    const TPoint2D& a = h[i];
    const TPoint2D& b = h[(i + 1) % n];
    // The neighbours of k are tried too, because k stops at the first of two equally distant
    // vertices when the opposite edge is parallel. In a 4 × 2 rectangle, edge 0 meets (4, 2) and
    // gives a squared length of 20.
    for (std::size_t q : {(k + n - 1) % n, k, (k + 1) % n}) {
      best = std::max(best, (h[q] - a).SqrLength());
      best = std::max(best, (h[q] - b).SqrLength());
    }
  });
  return std::sqrt(best);
}

// The least width of a convex polygon occurs with one supporting line along an edge, so the least
// height over the edges is the answer. Points on one line have width 0.
double WidthOfConvex(const TPts& h) {
  if (h.size() < 3) return 0.0;
  double best = std::numeric_limits<double>::infinity();
  Calipers(h, [&](std::size_t, const TPoint2D&, const TPoint2D&, double, double, double vmin, double vmax,
                  std::size_t) { best = std::min(best, vmax - vmin); });
  return std::isfinite(best) ? best : 0.0;
}

TPoint2D UnitDirection(const TPoint2D& dir, const char* where) {
  double l = dir.Length();
  // The negated comparison also rejects NaN, which would pass a plain test for l <= 0.
  if (!(l > 0.0) || !std::isfinite(l))
    throw ENestError(std::string("[Error] TPolygonBasicAlgo.") + where + ": zero direction");
  return dir / l;
}

// Spread of the projections on the unit vector u, with the indexes of the least and the greatest.
// Ties keep the earlier index; an empty list gives 0 and both indexes −1.
template <class P, class Get>
double Extent(const std::vector<P>& pts, const TPoint2D& u, Get get, int& first, int& last) {
  first = last = -1;
  if (pts.empty()) return 0.0;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    double d = get(pts[i]).DotMul(u);
    if (d < lo) {
      lo = d;
      first = static_cast<int>(i);
    }
    if (d > hi) {
      hi = d;
      last = static_cast<int>(i);
    }
  }
  return hi - lo;
}

// Distance of p from the segment a–b (from a when the segment has no length).
double SegDistance(const TPoint2D& p, const TPoint2D& a, const TPoint2D& b) {
  TPoint2D d = b - a;
  double l2 = d.SqrLength();
  if (l2 == 0.0) return p.DistanceTo(a);
  double t = std::clamp((p - a).DotMul(d) / l2, 0.0, 1.0);
  return p.DistanceTo(a + d * t);
}

// Marks the points between s and e that must stay; the caller marks s and e themselves. An
// explicit stack replaces recursion, so a long line that splits unevenly cannot exhaust the call
// stack.
void DPRange(const TPts& p, std::size_t s, std::size_t e, double tol, std::vector<char>& keep) {
  std::vector<std::pair<std::size_t, std::size_t>> stack{{s, e}};
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    if (b <= a + 1) continue;
    double far = -1.0;
    std::size_t idx = a;
    for (std::size_t i = a + 1; i < b; ++i) {
      double d = SegDistance(p[i], p[a], p[b]);
      if (d > far) {
        far = d;
        idx = i;
      }
    }
    // The farthest point splits the range and both halves are judged anew. For (0,0), (5,1),
    // (10,0) the middle point is 1 away: it stays at tol 0.5 and goes at tol 1, as the comparison
    // is strict.
    if (far > tol) {
      keep[idx] = 1;
      stack.push_back({a, idx});
      stack.push_back({idx, b});
    }
  }
}

// Which of the points stay.
std::vector<char> DPKeep(const TPts& p, double tol, bool closed) {
  if (!(tol >= 0.0)) throw ENestError("[Error] DPSimplify: invalid tolerance");
  const std::size_t n = p.size();
  std::vector<char> keep(n, 0);
  if (n <= 3) {
    std::fill(keep.begin(), keep.end(), 1);
    return keep;
  }
  if (!closed) {
    keep[0] = keep[n - 1] = 1;
    DPRange(p, 0, n - 1, tol, keep);
    return keep;
  }
  // A closing point is set aside so that vertex 0 is not judged twice; its mark is restored at the
  // end.
  const bool hasClose = p.front() == p.back();
  const std::size_t m = hasClose ? n - 1 : n;  // distinct ring vertices
  if (m <= 3) {
    std::fill(keep.begin(), keep.end(), 1);
    return keep;
  }
  // Anchors: vertex 0 and the vertex farthest from it; the two chains between them are open lines.
  TPts ext(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(m));
  // Vertex 0 is appended so that the second chain, from far back to the start, has an end to
  // measure against. Both anchors stay whatever the tolerance, even if they lie on a straight run.
  ext.push_back(p[0]);
  std::size_t far = 1;
  double fd = -1.0;
  for (std::size_t i = 1; i < m; ++i) {
    double d = (p[i] - p[0]).SqrLength();
    if (d > fd) {
      fd = d;
      far = i;
    }
  }
  std::vector<char> k2(m + 1, 0);
  k2[0] = k2[far] = k2[m] = 1;
  DPRange(ext, 0, far, tol, k2);
  DPRange(ext, far, m, tol, k2);
  // The mark k2[m] belongs to the appended copy and is left behind. For the closed ring (0,0),
  // (4,0), (4,4), (2,4), (0,4) the anchors are vertices 0 and 2, and at tol 0.1 only (2,4) goes.
  for (std::size_t i = 0; i < m; ++i) keep[i] = k2[i];
  if (hasClose) keep[n - 1] = 1;
  return keep;
}

}  // namespace

// ---- TConvexHullCalculator ----

TVPolyline2D TConvexHullCalculator::CalcConvexHull(const TVPoint2DList& points) { return HullRing(points); }

TVPolyline2D TConvexHullCalculator::CalcConvexHull(const TVPolyline2D& points) { return HullRing(points.Points()); }

// Pools the vertices of the polylines and makes one hull around them together, not one per
// polyline.
TVPolyline2D TConvexHullCalculator::CalcConvexHull(const std::vector<TVPolyline2D>& polylines) {
  TPts all;
  for (const auto& pl : polylines) all.insert(all.end(), pl.Points().begin(), pl.Points().end());
  return HullRing(std::move(all));
}

TPath TConvexHullCalculator::CalcConvexHull(const TPath& path) { return HullVerticesI(path); }

TPath TConvexHullCalculator::CalcConvexHull(const TPaths& paths) {
  TPath all;
  for (const auto& p : paths) all.insert(all.end(), p.begin(), p.end());
  return HullVerticesI(std::move(all));
}

void TConvexHullCalculator::ConvexHull(const TVPolyline2D& polyline, TVPolyline2D& hull) {
  // HullRing works on its own copy and finishes before the assignment, so hull may be the same
  // object as polyline.
  hull = HullRing(polyline.Points());
}

void TVPolyline2D::ConvexHull(TVPolyline2D& hull) const { TConvexHullCalculator::ConvexHull(*this, hull); }

// ---- TPolygonBasicAlgo ----

double TPolygonBasicAlgo::ConvexMABB(const TVPolyline2D& hull, TVPolyline2D& corners) {
  // Unlike SimpleMABB, this takes the ring's own vertices when they pass the convexity test, and
  // sorts them only otherwise.
  return MabbOfConvex(ConvexVertices(hull), corners);
}

double TPolygonBasicAlgo::SimpleMABB(const TVPolyline2D& polyline, TVPolyline2D& corners) {
  return MabbOfConvex(HullVertices(polyline.Points()), corners);
}

double TPolygonBasicAlgo::PointSetMABB(const TVPoint2DList& points, TVPolyline2D& corners) {
  return MabbOfConvex(HullVertices(points), corners);
}

double TPolygonBasicAlgo::SimpleDiameter(const TVPolyline2D& polyline) { return SimpleDiameter(polyline.Points()); }

double TPolygonBasicAlgo::SimpleDiameter(const TVPoint2DList& points) { return DiameterOfConvex(HullVertices(points)); }

double TPolygonBasicAlgo::SimpleWidth(const TVPolyline2D& polyline) { return SimpleWidth(polyline.Points()); }

double TPolygonBasicAlgo::SimpleWidth(const TVPoint2DList& points) { return WidthOfConvex(HullVertices(points)); }

double TPolygonBasicAlgo::ExtremePoints(const TVPoint2DList& points, const TPoint2D& dir, int& first, int& last) {
  // Normalizing first makes the result a length whatever the size of dir: points with y from 1 to
  // 4 give 3 for both (0, 1) and (0, 5).
  const TPoint2D u = UnitDirection(dir, "ExtremePoints");
  return Extent(
      points, u, [](const TPoint2D& p) { return p; }, first, last);
}

double TPolygonBasicAlgo::ExtremePoints(const TVPolyline2D& points, const TPoint2D& dir, int& first, int& last) {
  return ExtremePoints(points.Points(), dir, first, last);
}

double TPolygonBasicAlgo::ProjectionLength(const TVPolyline2D& polyline, const TPoint2D& dir) {
  return ProjectionLength(polyline.Points(), dir);
}

double TPolygonBasicAlgo::ProjectionLength(const TVPoint2DList& points, const TPoint2D& dir) {
  const TPoint2D u = UnitDirection(dir, "ProjectionLength");
  int f, l;
  return Extent(
      points, u, [](const TPoint2D& p) { return p; }, f, l);
}

double TPolygonBasicAlgo::ProjectionLength(const TPath& path, const TPoint2D& dir) {
  const TPoint2D u = UnitDirection(dir, "ProjectionLength");
  int f, l;
  auto get = [](const TIntPoint& p) { return TPoint2D(static_cast<double>(p.X), static_cast<double>(p.Y)); };
  // The projection is measured in integer units and scaled back, so 300000 units come out as 3
  // model units.
  return Extent(path, u, get, f, l) * IntScaleInv;
}

// ---- TPointsBasicAlgo ----

namespace {

struct TCircle {
  TPoint2D c;
  double r = 0.0;
};

TCircle CircleOf2(const TPoint2D& a, const TPoint2D& b) { return {(a + b) * 0.5, a.DistanceTo(b) * 0.5}; }

TCircle CircleOf3(const TPoint2D& a, const TPoint2D& b, const TPoint2D& c) {
  const TPoint2D p = b - a, q = c - a;
  const double d = 2.0 * p.CrossMul(q);
  const double pp = p.SqrLength(), qq = q.SqrLength();
  // Both sides carry the factor 2|p||q|, so this asks whether the sine of the angle at a is at
  // most 1e-14. It also catches coinciding points and keeps the division below away from zero.
  if (std::fabs(d) <= 1e-14 * std::sqrt(pp * qq) * 2.0) {
    // Nearly collinear: the circle on the farthest pair holds all three.
    TCircle c1 = CircleOf2(a, b), c2 = CircleOf2(a, c), c3 = CircleOf2(b, c);
    if (c2.r > c1.r) c1 = c2;
    if (c3.r > c1.r) c1 = c3;
    return c1;
  }
  // The centre is solved relative to a. For a = (0,0), b = (4,0), c = (0,2), d is 16 and the
  // centre is (2, 1).
  const TPoint2D o((q.y * pp - p.y * qq) / d, (p.x * qq - q.x * pp) / d);
  TCircle r{a + o, 0.0};
  // Taking the greatest of the three distances keeps rounding from leaving one of the points
  // outside.
  r.r = std::max({r.c.DistanceTo(a), r.c.DistanceTo(b), r.c.DistanceTo(c)});
  return r;
}

}  // namespace

double TPointsBasicAlgo::FindMinCircle(const TVPoint2DList& points, TPoint2D& centre) {
  if (points.empty()) throw ENestError("[Error] TPointsBasicAlgo.FindMinCircle: no points");
  // Relative to the first point, in a fixed shuffled order (Fisher-Yates over a 64-bit LCG).
  const TPoint2D o = points[0];
  TPts p;
  p.reserve(points.size());
  double scale = 0.0;
  for (const auto& q : points) {
    p.push_back(q - o);
    scale = std::max({scale, std::fabs(p.back().x), std::fabs(p.back().y)});
  }
  // The fixed start value makes the order, and so the result, repeatable for the same input.
  // Shuffling keeps the expected time linear even when the points arrive in an unfavourable order,
  // such as along a curve.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (std::size_t i = p.size(); i > 1; --i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    std::size_t j = static_cast<std::size_t>((state >> 33) % i);
    std::swap(p[i - 1], p[j]);
  }
  // The tolerance grows with the set: offsets of up to 1000 from the first point give 1e-9.
  // Without it, rounding would make points on the border count as outside and rebuild the circle
  // needlessly.
  const double eps = 1e-12 * (scale + 1e-300);
  auto out = [&](const TCircle& c, const TPoint2D& q) { return q.DistanceTo(c.c) > c.r + eps; };
  TCircle c{p[0], 0.0};
  // A point outside the circle of those before it must lie on the border of the new one. The inner
  // loops therefore rebuild the circle with p[i] fixed on the border, then p[i] and p[j], then
  // three points.
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (!out(c, p[i])) continue;
    c = {p[i], 0.0};
    for (std::size_t j = 0; j < i; ++j) {
      if (!out(c, p[j])) continue;
      c = CircleOf2(p[i], p[j]);
      for (std::size_t k = 0; k < j; ++k)
        if (out(c, p[k])) c = CircleOf3(p[i], p[j], p[k]);
    }
  }
  // The radius is measured again from the final centre, covering points that were accepted within
  // eps. The centre is moved back to the caller's coordinates afterwards.
  double r = 0.0;
  for (const auto& q : p) r = std::max(r, q.DistanceTo(c.c));
  centre = c.c + o;
  return r;
}

double TPointsBasicAlgo::FindMinCircle(const TVPolyline2D& points, TPoint2D& centre) {
  return FindMinCircle(points.Points(), centre);
}

// ---- DPSimplify ----

TVPoint2DList DPSimplify(const TVPoint2DList& points, double tol, bool closed) {
  std::vector<char> keep = DPKeep(points, tol, closed);
  TVPoint2DList r;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (keep[i]) r.push_back(points[i]);
  return r;
}

TVPolyline2D DPSimplify(const TVPolyline2D& polyline, double tol, bool closed) {
  return TVPolyline2D(DPSimplify(polyline.Points(), tol, closed));
}

TPath DPSimplify(const TPath& path, double tol, bool closed) {
  TPts p;
  p.reserve(path.size());
  for (const auto& q : path) p.emplace_back(static_cast<double>(q.X), static_cast<double>(q.Y));
  // tol is in model units here and becomes integer units, 0.01 giving 1000. The doubles serve the
  // decision only; the kept points are copied from path, so their coordinates stay exact.
  std::vector<char> keep = DPKeep(p, tol * IntScale, closed);
  TPath r;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (keep[i]) r.push_back(path[i]);
  return r;
}

// tol counts integer units here, and the division cancels the scaling inside DPSimplify: 500
// becomes 0.005 and then 500 again. The polyline overload below passes its tol on unscaled, in
// model units.
TPath TVPolylineOptimizer::Simplify(const TPath& path, double tol) { return DPSimplify(path, tol / IntScale, true); }

TPaths TVPolylineOptimizer::Simplify(const TPaths& paths, double tol) {
  return TPathUtils::SimplifyTPaths(paths, tol / IntScale);
}

TVPolyline2D TVPolylineOptimizer::Simplify(const TVPolyline2D& polyline, double tol) {
  return DPSimplify(polyline, tol, true);
}

namespace {

// The edges of a ring: point i to point i + 1, and the closing edge when the ring is not closed.
std::vector<TLine2D> RingEdges(const TVPolyline2D& ring) {
  std::vector<TLine2D> edges;
  const std::size_t n = ring.Count();
  if (n < 2) return edges;
  for (std::size_t i = 0; i + 1 < n; ++i) edges.emplace_back(ring[i], ring[i + 1]);
  // The closing edge is added last, so edge j starts at vertex j whether or not the ring repeats
  // its first point.
  if (!(ring.First() == ring.Last())) edges.emplace_back(ring.Last(), ring.First());
  return edges;
}

// The distinct vertices of a ring (a repeated closing point left out).
std::size_t VertexEnd(const TVPolyline2D& ring) {
  const std::size_t n = ring.Count();
  return n > 1 && ring.First() == ring.Last() ? n - 1 : n;
}

// The least distance of the vertices of from to the edges of onto; v and foot receive the pair.
double NearestPair(const TVPolyline2D& from, const TVPolyline2D& onto, TPolygonBasicAlgo::TEdgePoint& v,
                   TPolygonBasicAlgo::TEdgePoint& foot) {
  const std::vector<TLine2D> edges = RingEdges(onto);
  double best = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < VertexEnd(from); ++i) {
    for (std::size_t j = 0; j < edges.size(); ++j) {
      const TLine2D& e = edges[j];
      double t = 0.0;
      // The clamp holds the foot on the edge; a zero-length edge has no parameter and uses its
      // start point.
      if (!e.IsZeroLength()) t = std::clamp(e.ParamOfPoint(from[i]), 0.0, 1.0);
      const TPoint2D q = e.EvalPoint(t);
      const double dist = from[i].DistanceTo(q);
      if (dist < best) {
        best = dist;
        v = {from[i], static_cast<double>(i)};
        // The foot's position is the edge index plus the fraction along it, so 2.25 lies a quarter
        // of the way along edge 2. On equal distances the first pair found stays, and without
        // edges v and foot are left untouched.
        foot = {q, static_cast<double>(j) + t};
      }
    }
  }
  return best;
}

// Winding test of a point against a ring; 2 when within eps of its border.
int PointInRing(const TPoint2D& p, const std::vector<TLine2D>& edges, double eps) {
  int winding = 0;
  for (const TLine2D& e : edges) {
    if (e.DistanceLimit(p) <= eps) return 2;
    const TPoint2D& a = e.P1;
    const TPoint2D& b = e.P2;
    const double cross = (b - a).CrossMul(p - a);
    // Counting an edge from its lower end up to but not including its upper end makes a ray
    // through a shared vertex count once. Upward edges to the right add 1 and downward ones
    // subtract 1; any nonzero sum is inside, so the ring may run either way.
    if (a.y <= p.y) {
      if (b.y > p.y && cross > 0) ++winding;
    } else if (b.y <= p.y && cross < 0) {
      --winding;
    }
  }
  return winding != 0 ? 1 : 0;
}

}  // namespace

double TPolygonBasicAlgo::MinPolyDistance(const TVPolyline2D& o1, const TVPolyline2D& o2, const TRect2D& b1,
                                          const TRect2D& b2, double g, TEdgePoint& a, TEdgePoint& b,
                                          TEdgePoint& c, TEdgePoint& d) {
  const TEdgePoint absent{TPoint2D(AbsentCoord, AbsentCoord), 0.0};
  a = b = c = d = absent;
  if (o1.Empty() || o2.Empty()) return std::numeric_limits<double>::max();
  if (b1.IsValid() && b2.IsValid()) {
    const double dx = std::max({0.0, b1.xmin - b2.xmax, b2.xmin - b1.xmax});
    const double dy = std::max({0.0, b1.ymin - b2.ymax, b2.ymin - b1.ymax});
    const double boxDist = std::hypot(dx, dy);
    // Beyond g the box distance is returned, a lower bound and not the outline distance, and the
    // four points stay absent. Boxes 3 apart in x and 4 in y give 5, which ends the call for g =
    // 4.
    if (boxDist > g) return boxDist;
  }
  // Two outlines that do not cross are nearest at a vertex of one of them, so both directions are
  // searched. a and c receive the vertices, b and d the feet on the other outline.
  const double first = NearestPair(o1, o2, a, b);
  const double second = NearestPair(o2, o1, c, d);
  return std::min(first, second);
}

int TPolygonBasicAlgo::PolyContains(const TVPolyline2D& outer, const TVPolyline2D& inner, double eps,
                                    double crossEps) {
  if (outer.Count() < 3 || inner.Count() < 3) return 0;
  const std::vector<TLine2D> outerEdges = RingEdges(outer);
  // A vertex within eps of the outer border yields 2 and passes, so touching from inside counts as
  // contained.
  for (std::size_t i = 0; i < VertexEnd(inner); ++i)
    if (PointInRing(inner[i], outerEdges, eps) == 0) return 0;
  // Vertices inside are not enough for a concave outer ring: a bar with its ends in the two arms
  // of a U has its corners inside while its long edges cross the gap.
  for (const TLine2D& e : RingEdges(inner))
    for (const TLine2D& o : outerEdges)
      if (e.RelationWithSegLine(o, crossEps) == lrCross) return 0;
  return 1;
}

}  // namespace quorvan
