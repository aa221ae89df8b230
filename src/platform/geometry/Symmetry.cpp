/*
 * Finds turns and mirror axes that carry outlines onto themselves or onto each other, by testing a
 * short list of candidate motions. Outlines are first reduced to rings of distinct vertices, and
 * Measure gives their area, perimeter and centroid. A motion that keeps the centroid in place has
 * to send a farthest vertex to one equally far, so those vertices supply the candidate angles.
 * Each candidate becomes a TXform, which MapsOnto checks point by point against a TEdgeGrid of the
 * target's edges. The public methods check the tolerance before anything else and share no state
 * between calls.
 */
#include "platform/geometry/Symmetry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>

#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

using TRing = std::vector<TPoint2D>;  // distinct vertices, not closed
using TRings = std::vector<TRing>;

// Only neighbouring repeats go, so a point that the ring visits again later stays. The loop then
// drops the closing repetition: A B C A becomes A B C.
TRing Distinct(const TVPolyline2D& pl) {
  TRing r = pl.Points();
  r.erase(std::unique(r.begin(), r.end()), r.end());
  while (r.size() >= 2 && r.front() == r.back()) r.pop_back();
  return r;
}

// Projects p on the line through a and b and clamps the foot to the segment. With a = (0,0), b =
// (10,0) and p = (13,4), t is cut from 1.3 to 1 and the answer is 9 + 16 = 25.
double SegSqrDistance(const TPoint2D& p, const TPoint2D& a, const TPoint2D& b) {
  const TPoint2D d = b - a, ap = p - a;
  const double l2 = d.SqrLength();
  // An edge of zero length, as a ring of one vertex gives, would divide by zero below.
  if (l2 == 0.0) return ap.SqrLength();
  const double t = std::clamp(ap.DotMul(d) / l2, 0.0, 1.0);
  return (ap - d * t).SqrLength();
}

// Uniform grid of the edges of some rings: answers whether a point lies within tol of an edge.
// Every edge is listed in each cell that its tol-neighbourhood meets, so one cell answers a query.
class TEdgeGrid {
 public:
  TEdgeGrid(const TRings& rings, double tol) : FTol(tol), FTol2(tol * tol) {
    for (const auto& r : rings)
      for (std::size_t i = 0; i < r.size(); ++i) FSegs.push_back({r[i], r[(i + 1) % r.size()]});
    if (FSegs.empty()) return;
    TRect2D box = TRect2D::Invalid();
    // Start points are enough, because the end of each edge is the start of another edge in the
    // same ring.
    for (const auto& s : FSegs) box.Extend(s.a);
    // With the margin, a point within tol of an edge still falls inside the grid, so Near may
    // reject whatever lies outside.
    box = box.InflatedRect(tol);
    FX0 = box.xmin;
    FY0 = box.ymin;
    const double w = std::max(box.Width(), 1e-300), h = std::max(box.Height(), 1e-300);
    // Cells about as long as the mean edge, so that a cell holds a few edges, but not more cells
    // than 16 per edge.
    const double e = static_cast<double>(FSegs.size());
    double perimeter = 0.0;
    for (const auto& s : FSegs) perimeter += s.a.DistanceTo(s.b);
    // The unit square has mean edge 1 against sqrt(1 / 64) = 0.125, so its cell side is 1. The
    // last term keeps the side above zero for the divisions.
    FCell = std::max({perimeter / e, std::sqrt(w * h / (16.0 * e)), w / 4096.0, h / 4096.0, 1e-300});
    // The + 1 in both directions can push a long thin box over the cell limit, so the cell grows
    // until the product fits.
    for (;;) {
      FNx = static_cast<std::int64_t>(w / FCell) + 1;
      FNy = static_cast<std::int64_t>(h / FCell) + 1;
      if (FNx * FNy <= 16 * static_cast<std::int64_t>(FSegs.size()) + 256) break;
      FCell *= 1.5;
    }
    FStart.assign(static_cast<std::size_t>(FNx * FNy) + 1, 0);
    // Counts are stored one slot late so that the running sum turns them into start positions:
    // cells with 2, 0 and 3 edges give FStart = 0, 2, 2, 5.
    for (std::size_t i = 0; i < FSegs.size(); ++i) Visit(FSegs[i], [&](std::size_t c) { ++FStart[c + 1]; });
    for (std::size_t c = 1; c < FStart.size(); ++c) FStart[c] += FStart[c - 1];
    FItems.resize(FStart.back());
    // A moving copy of the starts, because Near needs FStart unchanged. The second pass has to
    // visit the same cells as the first, or the slots would not match the counts.
    std::vector<std::uint32_t> fill(FStart.begin(), FStart.end() - 1);
    for (std::size_t i = 0; i < FSegs.size(); ++i)
      Visit(FSegs[i], [&](std::size_t c) { FItems[fill[c]++] = static_cast<std::uint32_t>(i); });
  }

  bool Near(const TPoint2D& p) const {
    if (FSegs.empty()) return false;
    const double fx = std::floor((p.x - FX0) / FCell), fy = std::floor((p.y - FY0) / FCell);
    // Tested as doubles before the casts, and in negated form so that a NaN coordinate is rejected
    // as well.
    if (!(fx >= 0 && fy >= 0 && fx < static_cast<double>(FNx) && fy < static_cast<double>(FNy))) return false;
    const std::size_t c = static_cast<std::size_t>(static_cast<std::int64_t>(fy) * FNx + static_cast<std::int64_t>(fx));
    for (std::uint32_t k = FStart[c]; k < FStart[c + 1]; ++k)
      if (SegSqrDistance(p, FSegs[FItems[k]].a, FSegs[FItems[k]].b) <= FTol2) return true;
    return false;
  }

 private:
  struct TSeg {
    TPoint2D a, b;
  };

  // Turns a cell coordinate into an index from 0 to n - 1. The comparison comes before the cast,
  // so a value too large for the integer type never reaches it.
  std::int64_t Clamp(double v, std::int64_t n) const {
    double f = std::floor(v);
    if (f < 0) return 0;
    if (f >= static_cast<double>(n)) return n - 1;
    return static_cast<std::int64_t>(f);
  }

  // Goes row by row, clips the edge to the row widened by tol, and reports the columns which that
  // piece spans, widened likewise. A slanting edge is thus listed along its course and not over
  // its whole box: from (0,0) to (10,10) with cell side 1, origin 0 and no tolerance, row 3 gets
  // columns 3 to 4.
  template <class F>
  void Visit(const TSeg& s, F&& f) const {
    const double ylo = std::min(s.a.y, s.b.y) - FTol, yhi = std::max(s.a.y, s.b.y) + FTol;
    const std::int64_t r0 = Clamp((ylo - FY0) / FCell, FNy), r1 = Clamp((yhi - FY0) / FCell, FNy);
    const double dy = s.b.y - s.a.y;
    for (std::int64_t r = r0; r <= r1; ++r) {
      const double bandLo = FY0 + static_cast<double>(r) * FCell - FTol;
      const double bandHi = FY0 + static_cast<double>(r + 1) * FCell + FTol;
      double t0 = 0.0, t1 = 1.0;
      // A level edge lies in the band along its whole length and would divide by zero here.
      if (dy != 0.0) {
        double ta = (bandLo - s.a.y) / dy, tb = (bandHi - s.a.y) / dy;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) continue;
      }
      double xa = s.a.x + (s.b.x - s.a.x) * t0, xb = s.a.x + (s.b.x - s.a.x) * t1;
      if (xa > xb) std::swap(xa, xb);
      const std::int64_t c0 = Clamp((xa - FTol - FX0) / FCell, FNx), c1 = Clamp((xb + FTol - FX0) / FCell, FNx);
      for (std::int64_t c = c0; c <= c1; ++c) f(static_cast<std::size_t>(r * FNx + c));
    }
  }

  double FTol, FTol2;
  std::vector<TSeg> FSegs;
  double FX0 = 0, FY0 = 0, FCell = 1;
  std::int64_t FNx = 1, FNy = 1;
  // FItems holds edge indices cell by cell. Cell c owns the entries from FStart[c] up to but not
  // including FStart[c + 1], hence one start more than there are cells.
  std::vector<std::uint32_t> FStart, FItems;
};

// p → M (p − from) + to, M = [[m00, m01], [m10, m11]].
struct TXform {
  double m00 = 1, m01 = 0, m10 = 0, m11 = 1;
  TPoint2D from, to;
  TPoint2D operator()(const TPoint2D& p) const {
    const TPoint2D q = p - from;
    return TPoint2D(m00 * q.x + m01 * q.y, m10 * q.x + m11 * q.y) + to;
  }
  static TXform Turn(double rad, const TPoint2D& from, const TPoint2D& to) {
    const double c = std::cos(rad), s = std::sin(rad);
    return {c, -s, s, c, from, to};
  }
  // Reflection in the line through centre at angle rad.
  static TXform Mirror(double rad, const TPoint2D& centre) {
    // Mirroring doubles the axis angle: an axis at 45° gives c = 0 and s = 1, which swaps x and y
    // about the centre.
    const double c = std::cos(2.0 * rad), s = std::sin(2.0 * rad);
    return {c, s, s, -c, centre, centre};
  }
};

// Every vertex (and with level 2 every edge midpoint) of src, transformed, lies near dst.
bool MapsOnto(const TRings& src, const TXform& x, const TEdgeGrid& dst, int level) {
  // The test runs one way only: a src that covers just part of dst passes. MatchTurn therefore
  // calls it in both directions.
  for (const auto& r : src) {
    const std::size_t n = r.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (!dst.Near(x(r[i]))) return false;
      // The midpoint refuses an edge whose two ends land on the boundary while the edge itself
      // cuts across.
      if (level >= 2 && n >= 2 && !dst.Near(x((r[i] + r[(i + 1) % n]) * 0.5))) return false;
    }
  }
  return true;
}

struct TMeasure {
  double area = 0.0;  // material area
  // Holes add their length here, although they reduce the area.
  double perimeter = 0.0;
  TPoint2D centre;  // material centroid
};

// Rings: ring 0 of each polygon is its outer ring; `outer` marks them.
TMeasure Measure(const TRings& rings, const std::vector<char>& outer) {
  TMeasure m;
  TPoint2D acc;
  TPoint2D mean;
  std::size_t count = 0;
  for (std::size_t i = 0; i < rings.size(); ++i) {
    const TVPolyline2D pl(rings[i]);
    // The absolute value makes the ring's orientation irrelevant; only the outer flag decides the
    // sign. A 10 × 10 square centred at (5,5) with a 2 × 2 hole centred at (8,5) gives area 96 and
    // centre x (500 - 32) / 96 = 4.875.
    const double a = std::fabs(pl.Area());
    const double sign = outer[i] ? 1.0 : -1.0;
    m.area += sign * a;
    acc += pl.Gravity() * (sign * a);
    const std::size_t n = rings[i].size();
    for (std::size_t k = 0; k < n; ++k) {
      m.perimeter += rings[i][k].DistanceTo(rings[i][(k + 1) % n]);
      mean += rings[i][k];
      ++count;
    }
  }
  // Rings without area would divide by zero, so the mean of the vertices stands in for the
  // centroid.
  if (std::fabs(m.area) > 1e-300)
    m.centre = acc / m.area;
  else if (count > 0)
    m.centre = mean / static_cast<double>(count);
  return m;
}

// Farthest vertex of the rings from c.
double Farthest(const TRings& rings, const TPoint2D& c, TPoint2D& at) {
  // Starting below zero lets a vertex that lies on c count too. Of equally far vertices the first
  // is kept.
  double best = -1.0;
  for (const auto& r : rings)
    for (const auto& p : r) {
      double d = p.DistanceTo(c);
      if (d > best) {
        best = d;
        at = p;
      }
    }
  return best;
}

double SnapDeg(double deg) {
  deg = TMathUtils::NormDeg(deg);
  const double w = std::nearbyint(deg);
  if (std::fabs(deg - w) <= 1e-7) deg = w;
  // Snapping can lift 359.99999999 to 360, which is the same as no turn.
  return deg >= 360.0 ? 0.0 : deg;
}

// The negated comparison also catches NaN. Zero is accepted.
void CheckTol(double tol, const char* where) {
  if (!(tol >= 0.0) || !std::isfinite(tol)) throw ENestError(std::string("[Error] ") + where + ": invalid tolerance");
}

// Smallest turn (degrees) mapping a onto b within tol, or −1.
double MatchTurn(const TRings& a, const std::vector<char>& outerA, const TRings& b, const std::vector<char>& outerB,
                 double tol) {
  if (a.size() != b.size() || a.empty() || a[0].size() < 3 || b[0].size() < 3) return -1.0;
  const TMeasure ma = Measure(a, outerA), mb = Measure(b, outerB);
  // Moving a boundary by tol changes the area by about tol times its length: 0.4 for a 10 × 10
  // square at tol 0.01. The second term absorbs rounding.
  const double areaTol = tol * std::max(ma.perimeter, mb.perimeter) + 1e-12 * std::fabs(ma.area);
  if (std::fabs(ma.area - mb.area) > areaTol) return -1.0;
  TPoint2D pa, pb;
  const double ra = Farthest({a[0]}, ma.centre, pa), rb = Farthest({b[0]}, mb.centre, pb);
  if (std::fabs(ra - rb) > 2.0 * tol) return -1.0;

  // Both grids are built once and serve every candidate turn.
  const TEdgeGrid ga(a, tol), gb(b, tol);
  auto check = [&](double deg) {
    const double rad = deg * kPi / 180.0;
    return MapsOnto(a, TXform::Turn(rad, ma.centre, mb.centre), gb, 2) &&
           MapsOnto(b, TXform::Turn(-rad, mb.centre, ma.centre), ga, 2);
  };
  if (check(0.0)) return 0.0;

  // A matching turn takes this vertex to one of b at about the same distance, so each such vertex
  // gives one candidate: 30° here against 75° there means a turn of 45°.
  const double base = pa.AngleFrom(ma.centre);
  std::vector<double> cands;
  for (const auto& q : b[0]) {
    if (std::fabs(q.DistanceTo(mb.centre) - ra) > 2.0 * tol) continue;
    cands.push_back(SnapDeg((q.AngleFrom(mb.centre) - base) * 180.0 / kPi));
  }
  // Ascending order makes the first match the smallest turn.
  std::sort(cands.begin(), cands.end());
  double last = -1.0;
  for (double deg : cands) {
    if (deg == 0.0 || (last >= 0.0 && deg - last <= 1e-9)) continue;
    last = deg;
    if (check(deg)) return deg;
  }
  return -1.0;
}

// Material rings of a polygon list, with their outer flags.
void Collect(const TVHPolygonList& list, TRings& rings, std::vector<char>& outer) {
  for (const auto& poly : list)
    for (std::size_t i = 0; i < poly.Count(); ++i) {
      TRing r = Distinct(poly[i]);
      // The flag below goes by the position in the polygon, so skipping an empty ring does not
      // turn a hole into an outer ring.
      if (r.empty()) continue;
      rings.push_back(std::move(r));
      outer.push_back(i == 0 ? 1 : 0);
    }
}

// Largest rotational order (≥ minOrder) of the rings about their centre; 1 when none.
int RotationOrder(const TRings& rings, const std::vector<char>& outer, int minOrder, int level, double tol,
                  TPoint2D& centre) {
  const TMeasure m = Measure(rings, outer);
  // Set ahead of the early returns, so the caller receives the centre even when the order is 1.
  centre = m.centre;
  bool any = false;
  for (const auto& r : rings) any = any || r.size() >= 3;
  if (!any) return 1;
  TPoint2D p;
  const double r = Farthest(rings, centre, p);
  if (r <= tol) return 1;
  const double base = p.AngleFrom(centre);
  std::vector<int> orders;
  for (const auto& ring : rings)
    for (const auto& q : ring) {
      if (std::fabs(q.DistanceTo(centre) - r) > tol) continue;
      // In a square the other corners lie 90°, 180° and 270° further on, giving orders 4, 2 and 1;
      // the last falls below minOrder.
      const double phi = TMathUtils::NormRad(q.AngleFrom(centre) - base);
      // Skips the base vertex itself and near twins, and keeps zero out of the division.
      if (phi * r <= tol) continue;
      const double mm = std::nearbyint(kTwoPi / phi);
      if (mm < minOrder || mm > 1e6) continue;
      // Compares arc lengths at the farthest radius. At r = 100, a vertex 100° on rounds to order
      // 4 but is 10° off, an arc of about 17.5, and is dropped at tol 0.002.
      if (std::fabs(phi - kTwoPi / mm) * r > 2.0 * tol) continue;
      // The left side is the chord by which the turn moves the farthest vertex. At r = 1 and tol
      // 0.002, order 2000 moves it about 0.0031 and is refused.
      if (2.0 * r * std::sin(kPi / mm) <= 2.0 * tol) continue;
      orders.push_back(static_cast<int>(mm));
    }
  // Descending, so the first order that passes is the largest.
  std::sort(orders.begin(), orders.end(), std::greater<int>());
  orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
  const TEdgeGrid grid(rings, tol);
  for (int k : orders)
    if (MapsOnto(rings, TXform::Turn(kTwoPi / k, centre, centre), grid, level)) return k;
  return 1;
}

}  // namespace

double TSymmetry::PolyEqual(const TVPolyline2D& a, const TVPolyline2D& b, double tol) {
  CheckTol(tol, "TSymmetry.PolyEqual");
  return MatchTurn({Distinct(a)}, {1}, {Distinct(b)}, {1}, tol);
}

// Holes may be listed in a different order in a and b, because MatchTurn tests the points of all
// rings against one grid of all edges. Ring 0 has to be the outer ring in both.
double TSymmetry::VHEqual(const TVHPolygon& a, const TVHPolygon& b, double tol) {
  CheckTol(tol, "TSymmetry.VHEqual");
  if (a.Count() != b.Count()) return -1.0;
  TRings ra, rb;
  std::vector<char> oa, ob;
  for (std::size_t i = 0; i < a.Count(); ++i) {
    ra.push_back(Distinct(a[i]));
    oa.push_back(i == 0 ? 1 : 0);
    rb.push_back(Distinct(b[i]));
    ob.push_back(i == 0 ? 1 : 0);
  }
  return MatchTurn(ra, oa, rb, ob, tol);
}

bool TSymmetry::IsAxisSymmetry(const TVPolyline2D& ring, int& count, std::vector<TLine2D>& lines, double tol) {
  CheckTol(tol, "TSymmetry.IsAxisSymmetry");
  count = 0;
  lines.clear();
  const TRings rings{Distinct(ring)};
  if (rings[0].size() < 3) return false;
  const TMeasure m = Measure(rings, {1});
  TPoint2D p;
  const double r = Farthest(rings, m.centre, p);
  if (r <= tol) return false;
  // A mirror that takes p to q has its axis halfway between their directions, and q = p gives the
  // axis through p. For a square with p at 45° the candidates are 45°, 90°, 135° and 0°.
  const double tp = p.AngleFrom(m.centre);
  std::vector<double> cands;
  for (const auto& q : rings[0]) {
    if (std::fabs(q.DistanceTo(m.centre) - r) > tol) continue;
    double alpha = std::fmod(TMathUtils::NormRad(tp + (q.AngleFrom(m.centre) - tp) * 0.5), kPi);
    // The mirror of p is q: an axis that moves p by no more than 2·tol only counts through p.
    const double moved = p.DistanceTo(q);
    if (moved > 1e-12 * r && moved <= 2.0 * tol) continue;
    cands.push_back(alpha);
  }
  std::sort(cands.begin(), cands.end());
  // Shifting an axis by some angle turns the image of p by twice that angle, so axes this close
  // send p to points about tol apart. At r = 100 and tol 0.002 the limit is 0.00001 radians.
  const double same = 0.5 * tol / r + 1e-12;
  std::vector<double> axes;
  const TEdgeGrid grid(rings, tol);
  for (double alpha : cands) {
    if (!axes.empty() && alpha - axes.back() <= same) continue;
    // Axis directions wrap at 180°, so a candidate just below it may repeat an accepted axis near
    // 0°.
    if (!axes.empty() && kPi - alpha + axes.front() <= same) continue;
    if (MapsOnto(rings, TXform::Mirror(alpha, m.centre), grid, 2)) axes.push_back(alpha);
  }
  for (double alpha : axes) {
    const TPoint2D d(std::cos(alpha), std::sin(alpha));
    lines.emplace_back(m.centre - d * r, m.centre + d * r);
  }
  count = static_cast<int>(lines.size());
  return count > 0;
}

bool TSymmetry::IsRotateSymmetry(const TVPolyline2D& ring, int& order, TPoint2D& centre, double tol) {
  CheckTol(tol, "TSymmetry.IsRotateSymmetry");
  order = RotationOrder({Distinct(ring)}, {1}, 2, 2, tol, centre);
  return order >= 2;
}

double TSymmetryFinder::CalcSymmetry(const TVHPolygonList& list, int minOrder, int checkLevel, TPoint2D& centre,
                                     double tol) {
  CheckTol(tol, "TSymmetryFinder.CalcSymmetry");
  if (checkLevel != 1 && checkLevel != 2)
    throw ENestError("[Error] TSymmetryFinder.CalcSymmetry: check level must be 1 or 2");
  TRings rings;
  std::vector<char> outer;
  Collect(list, rings, outer);
  // The minimum filters candidates before they are tested: a plain rectangle, of order 2, answers
  // 2π when minOrder is 3.
  const int order = RotationOrder(rings, outer, std::max(2, minOrder), checkLevel, tol, centre);
  return order >= 2 ? kTwoPi / order : kTwoPi;
}

}  // namespace quorvan
