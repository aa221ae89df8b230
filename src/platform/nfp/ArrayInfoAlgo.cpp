/*
 * Finds vectors that repeat a shape in a lattice, given as paths the region of translations at
 * which two copies overlap. A vector is free when none of its non-zero multiples lies in that
 * region deeper than a tolerance; a lattice is valid when none of its points but the origin does.
 * TRegion answers the inside test. Candidates come from the region's boundary, are sorted by
 * length or height, and are tested from the smallest up with FreeMultiples or ValidLattice. The
 * public methods convert between model units and the integer units used inside, and a zero vector
 * means that nothing was found.
 */
#include "platform/nfp/ArrayInfoAlgo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace quorvan {

namespace {

constexpr double MinContact = 2.0;          // integer units: the NFP is rounded to whole units
// A lattice that needs more point tests than this counts as invalid, which bounds the time spent
// on very fine lattices.
constexpr std::size_t MaxLatticePoints = 4000000;
constexpr int MaxMultiple = 16;              // scaled candidates p / k for k up to this
constexpr double AxisSlack = 10.0;           // integer units (1e-4 model units)
constexpr long long MaxCopies = 20000;        // copies of the region along a first vector, each side

struct TVec {
  double x = 0, y = 0;
};
inline TVec operator+(TVec a, TVec b) { return {a.x + b.x, a.y + b.y}; }
inline TVec operator-(TVec a, TVec b) { return {a.x - b.x, a.y - b.y}; }
inline TVec operator*(TVec a, double s) { return {a.x * s, a.y * s}; }
inline double Cross(TVec a, TVec b) { return a.x * b.y - a.y * b.x; }
inline double Dot(TVec a, TVec b) { return a.x * b.x + a.y * b.y; }
inline double Len(TVec a) { return std::hypot(a.x, a.y); }

// The region of overlapping translations with a point test accelerated by horizontal slabs.
class TRegion {
 public:
  struct TEdge {
    TVec A, B;
  };

  // Orientation matters: a counterclockwise ring adds 1 to the winding number of the points in it
  // and a clockwise one takes 1 away, so holes must run clockwise. Rings of fewer than three
  // points are skipped.
  explicit TRegion(const TPaths& paths) {
    for (const TPath& p : paths) {
      const std::size_t n = p.size();
      if (n < 3) continue;
      for (std::size_t i = 0; i < n; ++i) {
        TVec a{static_cast<double>(p[i].X), static_cast<double>(p[i].Y)};
        TVec b{static_cast<double>(p[(i + 1) % n].X), static_cast<double>(p[(i + 1) % n].Y)};
        // Without zero-length edges, ShortestFreeAnyDirection can divide by the squared edge
        // length.
        if (a.x == b.x && a.y == b.y) continue;
        FEdges.push_back({a, b});
      }
    }
    if (FEdges.empty()) return;
    // Start points alone give the bounds, because the rings are closed and each corner starts an
    // edge.
    FX1 = FX2 = FEdges[0].A.x;
    FY1 = FY2 = FEdges[0].A.y;
    for (const TEdge& e : FEdges) {
      FX1 = std::min(FX1, e.A.x);
      FX2 = std::max(FX2, e.A.x);
      FY1 = std::min(FY1, e.A.y);
      FY2 = std::max(FY2, e.A.y);
      FRMax = std::max(FRMax, Len(e.A));
    }
    // One slab per four edges, between 1 and 4096: 400 edges give 100 slabs.
    const std::size_t bins = std::max<std::size_t>(1, std::min<std::size_t>(4096, FEdges.size() / 4));
    // The lower limit keeps Bin from dividing by zero when the region is flat.
    FBinH = std::max((FY2 - FY1) / static_cast<double>(bins), 1e-9);
    FBins.assign(bins, {});
    for (std::uint32_t k = 0; k < FEdges.size(); ++k) {
      const TEdge& e = FEdges[k];
      // An edge is listed in each slab its y range touches, so the one slab of a point's height
      // holds all edges that a horizontal ray from it can cross.
      std::size_t b1 = Bin(std::min(e.A.y, e.B.y)), b2 = Bin(std::max(e.A.y, e.B.y));
      for (std::size_t b = b1; b <= b2; ++b) FBins[b].push_back(k);
    }
  }

  bool Empty() const { return FEdges.empty(); }
  const std::vector<TEdge>& Edges() const { return FEdges; }
  double RMax() const { return FRMax; }
  double X1() const { return FX1; }
  double X2() const { return FX2; }
  double Y1() const { return FY1; }
  double Y2() const { return FY2; }

  // Strictly inside by more than tol (winding number > 0 and farther than tol from the boundary).
  bool Inside(TVec p, double tol) const {
    // A point within tol of a side of the bounding box, or beyond it, cannot be deeper than tol
    // inside, so the edges need no look.
    if (FEdges.empty() || p.x <= FX1 + tol || p.x >= FX2 - tol || p.y <= FY1 + tol || p.y >= FY2 - tol) return false;
    int w = 0;
    // Sums signed crossings of the ray towards +x. The half-open rule (A.y <= p.y < B.y, or the
    // reverse) counts a corner at the ray's height once and passes over horizontal edges.
    for (std::uint32_t k : FBins[Bin(p.y)]) {
      const TEdge& e = FEdges[k];
      if (e.A.y <= p.y) {
        if (e.B.y > p.y && Cross(e.B - e.A, p - e.A) > 0) ++w;
      } else if (e.B.y <= p.y && Cross(e.B - e.A, p - e.A) < 0) {
        --w;
      }
    }
    if (w <= 0) return false;
    // An edge within tol of p has a point between the heights p.y - tol and p.y + tol, so these
    // slabs suffice for the distance test.
    const std::size_t b1 = Bin(p.y - tol), b2 = Bin(p.y + tol);
    const double tol2 = tol * tol;
    for (std::size_t b = b1; b <= b2; ++b)
      for (std::uint32_t k : FBins[b])
        if (Dist2(FEdges[k], p) <= tol2) return false;
    return true;
  }

  static double Dist2(const TEdge& e, TVec p) {
    TVec d = e.B - e.A;
    double l2 = Dot(d, d), t = l2 > 0 ? Dot(p - e.A, d) / l2 : 0.0;
    // Clamping measures to the nearer end when the foot falls off the edge: for (0,0)-(10,0) and p
    // = (13,4), t goes from 1.3 to 1 and the result is 9 + 16 = 25.
    t = std::clamp(t, 0.0, 1.0);
    TVec q = e.A + d * t - p;
    return Dot(q, q);
  }

 private:
  std::size_t Bin(double y) const {
    double f = (y - FY1) / FBinH;
    // Heights outside the region map to the first or last slab, so p.y - tol and p.y + tol give
    // valid indexes too.
    if (f <= 0) return 0;
    std::size_t b = static_cast<std::size_t>(f);
    return std::min(b, FBins.size() - 1);
  }

  std::vector<TEdge> FEdges;
  std::vector<std::vector<std::uint32_t>> FBins;
  double FX1 = 0, FX2 = 0, FY1 = 0, FY2 = 0, FRMax = 0, FBinH = 1;
};

// All multiples k·t, k ≠ 0, outside the interior.
bool FreeMultiples(const TRegion& r, TVec t, double tol) {
  const double len = Len(t);
  if (len <= tol) return false;
  // Multiples past m lie beyond the farthest corner. With RMax 100, tol 2 and length 30, m = 3 + 1
  // = 4, and 4 · 30 = 120 is already outside. Both signs are tested, so the region need not be
  // symmetric about the origin.
  const double m = std::floor((r.RMax() + tol) / len) + 1;
  for (double k = 1; k <= m; ++k)
    if (r.Inside(t * k, tol) || r.Inside(t * -k, tol)) return false;
  return true;
}

// No lattice point i·a + j·b other than the origin strictly inside (enumerated near the origin
// first, so that a failing lattice fails fast).
bool ValidLattice(const TRegion& r, TVec a, TVec b, double tol) {
  const double det = Cross(a, b);
  if (std::fabs(det) < 1e-9 || Len(a) <= tol || Len(b) <= tol) return false;
  const TVec corners[4] = {{r.X1(), r.Y1()}, {r.X2(), r.Y1()}, {r.X2(), r.Y2()}, {r.X1(), r.Y2()}};
  double jlo = 1e300, jhi = -1e300;
  for (const TVec& c : corners) {
    // Crossing c = i·a + j·b with a cancels the i part, which leaves j. It is linear in c, so the
    // box corners give its extremes.
    double j = Cross(a, c) / det;
    jlo = std::min(jlo, j);
    jhi = std::max(jhi, j);
  }
  const long long j1 = static_cast<long long>(std::ceil(jlo)), j2 = static_cast<long long>(std::floor(jhi));
  std::size_t count = 0;
  auto row = [&](long long j) -> bool {
    const TVec base = b * static_cast<double>(j);
    double lo = -1e300, hi = 1e300;
    auto clampAxis = [&](double ba, double aa, double mn, double mx) {
      // A row parallel to this pair of box sides is either wholly outside, marked by lo > hi, or
      // not limited by them.
      if (std::fabs(aa) < 1e-12) {
        if (ba < mn || ba > mx) { lo = 1; hi = 0; }
        return;
      }
      // u and v are the values of i at which the row meets the two box sides; a negative aa yields
      // them in reverse order.
      double u = (mn - ba) / aa, v = (mx - ba) / aa;
      if (u > v) std::swap(u, v);
      lo = std::max(lo, u);
      hi = std::min(hi, v);
    };
    clampAxis(base.x, a.x, r.X1(), r.X2());
    clampAxis(base.y, a.y, r.Y1(), r.Y2());
    if (lo > hi) return true;
    const long long i1 = static_cast<long long>(std::ceil(lo)), i2 = static_cast<long long>(std::floor(hi));
    const long long mid = std::clamp<long long>(static_cast<long long>(std::llround((lo + hi) / 2)), i1, i2);
    for (long long d = 0; mid - d >= i1 || mid + d <= i2; ++d) {
      for (long long i : {mid - d, mid + d}) {
        if (i < i1 || i > i2 || (d == 0 && i != mid)) continue;
        if (j == 0 && i == 0) continue;
        if (++count > MaxLatticePoints) return false;
        if (r.Inside(base + a * static_cast<double>(i), tol)) return false;
      }
    }
    return true;
  };
  for (long long d = 0; -d >= j1 || d <= j2; ++d) {
    if (d <= j2 && d >= j1 && !row(d)) return false;
    if (d > 0 && -d >= j1 && -d <= j2 && !row(-d)) return false;
  }
  return true;
}

// v and -v have the same multiples up to sign, so one fixed sign is chosen: (3,-4) becomes (-3,4),
// and a vector on the x axis points to +x.
inline TVec Upper(TVec v) { return (v.y < 0 || (v.y == 0 && v.x < 0)) ? v * -1.0 : v; }

TPoint2D ToModel(TVec v) { return {v.x * IntScaleInv, v.y * IntScaleInv}; }
TVec ToUnits(const TPoint2D& p) { return {p.x * IntScale, p.y * IntScale}; }

// Distance from the origin to the boundary (0 when the origin is not strictly inside).
double InnerRadius(const TRegion& r) {
  // The distance carries no sign, so the caller checks separately with Inside that the origin is
  // in the region.
  double d2 = std::numeric_limits<double>::max();
  for (const auto& e : r.Edges()) d2 = std::min(d2, TRegion::Dist2(e, {0, 0}));
  return std::sqrt(d2);
}

TVec AxisFree(const TRegion& r, int axis, double tol);

TVec ShortestFreeAnyDirection(const TRegion& r, double tol);

// The shortest free vector; a free axis vector at most AxisSlack longer is preferred, so that a
// vertex a hair off the axis does not tilt an axis-parallel pattern.
TVec ShortestFree(const TRegion& r, double tol) {
  TVec best = ShortestFreeAnyDirection(r, tol);
  const double len = Len(best);
  if (len == 0) return best;
  for (int axis = 0; axis < 2; ++axis) {
    TVec a = AxisFree(r, axis, tol);
    const double l = Len(a);
    // With a shortest length of 1000 and tol 2, an axis vector of 1008 is taken (limit 1010) and
    // one of 1011 is not. The x axis is tried first and wins when both qualify.
    if (l > 0 && l <= len + std::max(tol, AxisSlack)) return a;
  }
  return best;
}

TVec ShortestFreeAnyDirection(const TRegion& r, double tol) {
  if (r.Empty()) return {};
  const double dmin = InnerRadius(r);
  // With the origin inside, the disc of radius dmin lies in the region, so no free vector is
  // shorter than dmin by more than the tolerance.
  if (dmin <= tol || !r.Inside({0, 0}, tol)) return {};
  struct TCand {
    double len;
    TVec v;
  };
  std::vector<TCand> base;
  base.reserve(r.Edges().size() * 2);
  for (const auto& e : r.Edges()) {
    base.push_back({Len(e.A), e.A});
    TVec d = e.B - e.A;
    // The foot of the perpendicular from the origin is the edge's nearest point when it falls
    // between the ends; otherwise a corner is nearest, and corners are candidates already.
    double l2 = Dot(d, d), t = -Dot(e.A, d) / l2;
    if (t > 0 && t < 1) {
      TVec f = e.A + d * t;
      base.push_back({Len(f), f});
    }
  }
  auto byLen = [](const TCand& x, const TCand& y) { return x.len < y.len; };
  std::sort(base.begin(), base.end(), byLen);
  TVec best{};
  double bestLen = std::numeric_limits<double>::max();
  for (const TCand& c : base) {
    if (c.len >= bestLen) break;
    TVec u = Upper(c.v);
    if (FreeMultiples(r, u, tol)) {
      best = u;
      bestLen = c.len;
    }
  }
  if (bestLen <= dmin + tol) return best;
  // The nearest boundary point is blocked by one of its multiples: points whose k-th multiple
  // lies on the boundary may be shorter.
  const int kmax = std::min(MaxMultiple, static_cast<int>(r.RMax() / dmin) + 1);
  std::vector<TCand> scaled;
  for (int k = 2; k <= kmax; ++k)
    for (const TCand& c : base) {
      double l = c.len / k;
      if (l >= dmin - tol && l < bestLen) scaled.push_back({l, c.v * (1.0 / k)});
    }
  std::sort(scaled.begin(), scaled.end(), byLen);
  for (const TCand& c : scaled) {
    if (c.len >= bestLen) break;
    TVec u = Upper(c.v);
    if (!r.Inside(u, tol) && FreeMultiples(r, u, tol)) {
      best = u;
      bestLen = c.len;
      break;
    }
  }
  return best;
}

// Shortest free vector along the axis: +x (axis 0) or +y (axis 1).
TVec AxisFree(const TRegion& r, int axis, double tol) {
  if (r.Empty()) return {};
  std::vector<double> s;
  for (const auto& e : r.Edges()) {
    // Coordinates with the axis as the first one.
    const double ax = axis == 0 ? e.A.x : e.A.y, ay = axis == 0 ? e.A.y : e.A.x;
    const double bx = axis == 0 ? e.B.x : e.B.y, by = axis == 0 ? e.B.y : e.B.x;
    // A corner on the axis is taken from the edge it starts. The next test accepts only edges with
    // both ends off the axis, so that corner is not added again.
    if (ay == 0 && ax > 0) s.push_back(ax);
    if ((ay > 0) != (by > 0) && ay != 0 && by != 0) {
      // Linear interpolation to the axis: from (10,-5) to (30,5) the crossing is 10 + 20 · 5 / 10
      // = 20.
      const double x = ax + (bx - ax) * (0 - ay) / (by - ay);
      if (x > 0) s.push_back(x);
    }
  }
  if (s.empty()) return {};
  std::sort(s.begin(), s.end());
  const double s1 = s.front();
  const int kmax = std::min(MaxMultiple * 4, static_cast<int>(r.RMax() / std::max(s1, tol)) + 1);
  std::vector<double> cand;
  // A crossing divided by k is a step whose k-th multiple lands on the boundary. If the region
  // covers 0 to 40 and 70 to 90 on the axis, 40 fails because 80 is inside, while 90 / 2 = 45
  // passes: 45 lies in the gap and 90 on the boundary.
  for (double v : s)
    for (int k = 1; k <= kmax; ++k)
      if (v / k >= s1 - tol) cand.push_back(v / k);
  std::sort(cand.begin(), cand.end());
  for (double v : cand) {
    TVec t = axis == 0 ? TVec{v, 0} : TVec{0, v};
    if (FreeMultiples(r, t, tol)) return t;
  }
  return {};
}

// The range of the region's projections on the unit vector fu.
void Extent(const TRegion& r, TVec fu, double& lo, double& hi) {
  // An empty region would leave this range inverted, so callers test Empty first.
  lo = 1e300;
  hi = -1e300;
  for (const auto& e : r.Edges()) {
    const double p = Dot(e.A, fu);
    lo = std::min(lo, p);
    hi = std::max(hi, p);
  }
}

double Height(const TRegion& r, TVec fu) {  // largest distance of the region from the line of fu
  double h = 0;
  for (const auto& e : r.Edges()) h = std::max(h, std::fabs(Cross(fu, e.A)));
  return h;
}

TPaths Copies(const TPaths& paths, TVec f, long long from, long long to) {
  TPaths all;
  for (long long i = from; i <= to; ++i) {
    // The product is rounded, not f itself, so the error stays within half a unit for any i: 10.4
    // · 5 gives 52, where a rounded f would give 50.
    const TCInt dx = static_cast<TCInt>(std::nearbyint(f.x * static_cast<double>(i)));
    const TCInt dy = static_cast<TCInt>(std::nearbyint(f.y * static_cast<double>(i)));
    for (const TPath& p : paths) {
      TPath q = p;
      for (TIntPoint& pt : q) pt = TIntPoint(pt.X + dx, pt.Y + dy);
      all.push_back(std::move(q));
    }
  }
  return all;
}

// Picks the w that makes the smallest cell with a free f. The cell area is |f| times the height of
// w above the line of f, so candidates are ordered by height. The row through w avoids the region
// where w lies outside the union of the region's copies shifted by multiples of f, so the corners
// and edges of that union supply the candidates; ValidLattice then checks the further rows.
TVec Best2nd(const TPaths& paths, const TRegion& r, TVec f, double tol) {
  const double flen = Len(f);
  if (r.Empty() || flen <= tol || !FreeMultiples(r, f, tol)) return {};
  const TVec fu = f * (1.0 / flen), nu{-fu.y, fu.x};
  const double H = Height(r, fu);
  // The union of the copies R - i f that reach the band of projections within 1.5 |f| of 0.
  double lo, hi;
  Extent(r, fu, lo, hi);
  // The two extra lengths of f keep the omitted copies out of the band read below. Projections
  // from -250 to 250 with |f| = 100 give i from -5 to 5, that is 11 copies.
  const double i1 = std::floor((lo - 2 * flen) / flen), i2 = std::ceil((hi + 2 * flen) / flen);
  if (i2 - i1 > static_cast<double>(2 * MaxCopies)) return {};
  TPaths row;
  {
    ClipperLib::Clipper c;
    c.AddPaths(Copies(paths, f, static_cast<long long>(-i2), static_cast<long long>(-i1)), ClipperLib::ptSubject, true);
    // Positive filling matches the winding rule of Inside, so holes stay open.
    c.Execute(ClipperLib::ctUnion, row, ClipperLib::pftPositive, ClipperLib::pftPositive);
  }
  struct TCand {
    double h, len;
    TVec w;
  };
  std::vector<TCand> cands;
  auto add = [&](TVec v) {
    double h = Dot(v, nu);
    // Dropping the side below f loses nothing, since -w spans the same lattice as w; points almost
    // on the line of f would give no usable cell.
    if (h <= tol) return;
    double p = Dot(v, fu);
    // Adding multiples of f to w leaves the lattice unchanged, so the shortest form is kept: with
    // |f| = 100, a projection of 270 gives m = 3 and becomes -30.
    double m = std::ceil(p / flen - 0.5);  // representative projection in (-|f|/2, |f|/2]
    TVec w = v - f * m;
    if (Dot(w, fu) <= -flen / 2 + tol) w = w + f;  // a contact at -|f|/2 counts as +|f|/2
    if (Dot(w, fu) > flen / 2 + tol) w = w - f;
    cands.push_back({h, Len(w), w});
  };
  const double band = 1.5 * flen;
  for (const TPath& p : row) {
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i) {
      TVec a{static_cast<double>(p[i].X), static_cast<double>(p[i].Y)};
      TVec b{static_cast<double>(p[(i + 1) % n].X), static_cast<double>(p[(i + 1) % n].Y)};
      const double pa = Dot(a, fu), pb = Dot(b, fu);
      if (std::fabs(pa) <= band) {
        add(a);
        // Adds the vectors whose j-th multiple meets the contact point a, give or take multiples
        // of f. For f = (100,0), a = (30,80) and j = 2 these are (15,40) and (65,40), whose
        // doubles are a and a + f.
        for (int j = 2; j <= 4; ++j)
          for (int k = 0; k < j; ++k) add((a + f * static_cast<double>(k)) * (1.0 / j));
      }
      // Points of the edge straight above a multiple of f (the shortest representatives).
      for (double m = -1; m <= 1; ++m) {
        const double target = m * flen;
        // The strict sign change leaves out edge ends, which the corner step adds itself. With pa
        // = -30, pb = 70 and target 0, the point lies 0.3 of the way along the edge.
        if ((pa - target) * (pb - target) < 0) add(a + (b - a) * ((target - pa) / (pb - pa)));
      }
    }
  }
  cands.push_back({H + tol, H + tol, nu * (H + tol)});  // beyond the region: always valid
  std::sort(cands.begin(), cands.end(), [](const TCand& x, const TCand& y) {
    return x.h < y.h || (x.h == y.h && x.len < y.len);
  });
  const double tieH = tol;  // a tolerance on the area |f| h of tol·|f|
  // Points into cands, which must not grow or be reordered from here on.
  const TCand* best = nullptr;
  for (const TCand& c : cands) {
    if (best && c.h > best->h + tieH) break;
    // Within the height tolerance a shorter vector replaces the best. The length is compared first
    // because ValidLattice is the costly step.
    if (best && c.len >= best->len) continue;
    if (ValidLattice(r, f, c.w, tol)) {
      if (!best || c.len < best->len) best = &c;
    }
  }
  return best ? best->w : TVec{};
}

// Finds the shortest second vector that points exactly along dir and forms a valid lattice with f.
// The zero vector comes back when f is not free or dir is parallel to f.
TVec Along2nd(const TRegion& r, TVec f, TVec dir, double tol) {
  const double flen = Len(f), dlen = Len(dir);
  if (r.Empty() || flen <= tol || dlen <= 0 || !FreeMultiples(r, f, tol)) return {};
  const TVec fu = f * (1.0 / flen), du = dir * (1.0 / dlen);
  const double sinT = Cross(fu, du);
  if (std::fabs(sinT) < 1e-9) return {};
  const double H = Height(r, fu);
  // A vector of length s along dir rises s·|sinT| above the line of f, so at sMax it clears the
  // region: H = 80 and tol = 2 give 82 at a right angle and 164 at 30 degrees.
  const double sMax = (H + tol) / std::fabs(sinT);
  // The copies R + i f that reach the ray: its projections on f run from 0 to sMax (du . fu).
  double lo, hi;
  Extent(r, fu, lo, hi);
  const double along = sMax * Dot(du, fu);
  // Copy i spans the projections lo + i·|f| to hi + i·|f|; the range takes each copy that can meet
  // the ray, with one to spare at both ends.
  const double i1 = std::floor((std::min(0.0, along) - hi) / flen) - 1;
  const double i2 = std::ceil((std::max(0.0, along) - lo) / flen) + 1;
  if (i2 - i1 > static_cast<double>(2 * MaxCopies)) return {};
  std::vector<double> s;
  for (long long i = static_cast<long long>(i1); i <= static_cast<long long>(i2); ++i) {
    const TVec shift = f * static_cast<double>(i);
    for (const auto& e : r.Edges()) {
      // Crossing of the ray t·du (t > 0) with the edge moved by shift.
      const TVec a = e.A + shift, b = e.B + shift, d = b - a;
      const double den = Cross(du, d);
      if (std::fabs(den) < 1e-12) continue;
      // Solves a + u·d = t·du: crossing both sides with d gives t, the distance along the ray, and
      // crossing with du gives u, the position on the edge from 0 to 1.
      const double t = Cross(a, d) / den, u = Cross(a, du) / den;
      if (u >= 0 && u <= 1 && t > tol && t < sMax) s.push_back(t);
    }
  }
  std::vector<double> cand{sMax};
  // As in Best2nd, v / j covers vectors whose j-th multiple, not the vector itself, touches the
  // boundary.
  for (double v : s)
    for (int j = 1; j <= 4; ++j) cand.push_back(v / j);
  std::sort(cand.begin(), cand.end());
  for (double v : cand) {
    if (v <= tol) continue;
    if (ValidLattice(r, f, du * v, tol)) return du * v;
  }
  return {};
}

// Turns a model tolerance into integer units, never below MinContact, so a zero tolerance still
// allows for the rounding of the region.
double Tolerance(double tolModel) { return std::max(tolModel * IntScale, MinContact); }

}  // namespace

TPoint2D TArrayInfoAlgo::CalcArrayTrans(const TPaths& paths, int type, bool isSeparate) {
  (void)isSeparate;
  const TRegion r(paths);
  const double tol = MinContact;
  switch (type) {
    case 0: return ToModel(ShortestFree(r, tol));
    case 1: return ToModel(AxisFree(r, 0, tol));
    case 2: return ToModel(AxisFree(r, 1, tol));
    case 3: {
      TVec t0 = ShortestFree(r, tol);
      if (Len(t0) == 0) return {};
      // The first vector stays free under this tolerance, which is no smaller than tol: a point
      // deeper inside than the larger limit is also deeper than the smaller one.
      return ToModel(Best2nd(paths, r, t0, Tolerance(1e-4)));
    }
    default: return {};
  }
}

TArrayTransPair TArrayInfoAlgo::CalcArrayInfo(const TPaths& paths, bool xDir, bool yDir, bool isSeparate,
                                              double tol) {
  (void)isSeparate;
  const TRegion r(paths);
  const double t = Tolerance(tol);
  TArrayTransPair result;
  if (r.Empty()) return result;
  if (xDir && yDir) {
    TVec a = AxisFree(r, 0, t);
    if (Len(a) == 0) return result;
    result.First = ToModel(a);
    // When no vector along y fits, First stays set beside a zero Second.
    result.Second = ToModel(Along2nd(r, a, {0, 1}, t));
    return result;
  }
  std::vector<TVec> firsts;
  if (xDir) firsts.push_back(AxisFree(r, 0, t));
  else if (yDir) firsts.push_back(AxisFree(r, 1, t));
  else firsts = {AxisFree(r, 0, t), AxisFree(r, 1, t), ShortestFree(r, t)};  // ties keep an axis
  double bestArea = std::numeric_limits<double>::max();
  for (TVec a : firsts) {
    if (Len(a) == 0) continue;
    TVec b = Best2nd(paths, r, a, t);
    if (Len(b) == 0) continue;
    const double area = std::fabs(Cross(a, b));
    // A later candidate must win by more than t·|a|. With t = 2, |a| = 100 and a best area of 8000
    // it needs less than 7800, so near ties keep the earlier one.
    if (area < bestArea - t * Len(a)) {
      bestArea = area;
      result.First = ToModel(a);
      result.Second = ToModel(b);
    }
  }
  return result;
}

TPoint2D TArrayInfoAlgo::CalcBest2ndArrayTrans(const TPaths& paths, const TPoint2D& first, double tol) {
  const TRegion r(paths);
  return ToModel(Best2nd(paths, r, ToUnits(first), Tolerance(tol)));
}

TPoint2D TArrayInfoAlgo::Calc2ndArrayTrans(const TPaths& paths, const TPoint2D& first, const TPoint2D& dir) {
  const TRegion r(paths);
  // dir is not scaled, because Along2nd normalises it and uses only its direction.
  return ToModel(Along2nd(r, ToUnits(first), {dir.x, dir.y}, MinContact));
}

bool TArrayInfoAlgo::IsValidLattice(const TPaths& paths, const TPoint2D& a, const TPoint2D& b, double tol) {
  const TRegion r(paths);
  // With no edges, Inside is false everywhere and nearly any pair would pass, so an empty region
  // is refused here.
  if (r.Empty()) return false;
  return ValidLattice(r, ToUnits(a), ToUnits(b), Tolerance(tol));
}

}  // namespace quorvan
