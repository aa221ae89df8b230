/*
 * Answers geometric questions for nesting with free functions that keep no state between calls.
 * The rotation search turns one integer ring in eighths of a circle and compares each turned ring
 * with those already kept. The band search clips the edges to a strip of heights and passes the
 * candidates through one tie-breaking rule; its right-hand form mirrors the path and reuses the
 * left one. The lattice walk derives its index ranges from the region's grown box and then tests
 * every candidate against the region itself, so the box only limits the work.
 */
#include "platform/nfp/NestAlgo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/geometry/Congruence.h"
#include "platform/geometry/IntPath.h"
#include "platform/nfp/NFPGeometry.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

TPath QuarterTurns(const TPath& ring, int quarters) {
  TPath r = ring;
  // The double modulo maps any count to 0..3, so −1 gives three passes. Each pass is exact in
  // integers, and repeated turns add no rounding error.
  for (int q = 0; q < (quarters % 4 + 4) % 4; ++q)
    for (TIntPoint& p : r) p = TIntPoint(-p.Y, p.X);
  return r;
}

// Turns by 45 degrees, where sine and cosine are both sqrt(0.5). Each coordinate is rounded to a
// whole unit: (10, 0) becomes (7, 7) instead of (7.07, 7.07).
TPath EighthTurn(const TPath& ring) {
  const double c = std::sqrt(0.5);
  TPath r;
  r.reserve(ring.size());
  for (const TIntPoint& p : ring) {
    const double x = static_cast<double>(p.X), y = static_cast<double>(p.Y);
    r.emplace_back(static_cast<TCInt>(std::nearbyint((x - y) * c)), static_cast<TCInt>(std::nearbyint((x + y) * c)));
  }
  return r;
}

}  // namespace

// The threshold is absolute and does not scale with length: (1000, 0.00001) is already off axis
// and gives 0. A NaN component fails the comparisons and also gives 0.
int AlongAxis(const TPoint2D& v) {
  const double ax = std::fabs(v.x), ay = std::fabs(v.y);
  if (ay < 1e-6 && ax >= 1e-6) return -1;
  if (ax < 1e-6 && ay >= 1e-6) return 1;
  return 0;
}

std::set<int> CalcRotationCandidates(const TVPolyline2D& outline, int stepClass) {
  std::set<int> result{0};
  TPath base;
  try {
    base = NfpToIntRing(outline);
  } catch (const std::exception&) {
    return result;  // coordinates out of range: no candidates beyond the outline itself
  }
  // Cleaning comes before the size and area tests, so they judge the same ring that is turned
  // below.
  NfpCleanRing(base);
  if (base.size() < 3 || NfpArea2(base) == 0) return result;
  const TPath eighth = EighthTurn(base);
  // Holds one ring per index in the result. A square keeps {0, 1}: its quarter turn matches the
  // base, and later turns match the square or the diamond.
  std::vector<TPath> kept{base};
  const int step = stepClass == 2 ? 2 : 1;
  for (int k = step; k < 8; k += step) {
    // Odd indexes start from the eighth turn, so k = 5 is 45 + 2 × 90 = 225 degrees. Their
    // coordinates are rounded just once, in EighthTurn.
    const TPath turned = (k % 2 == 0) ? QuarterTurns(base, k / 2) : QuarterTurns(eighth, k / 2);
    bool congruent = false;
    for (const TPath& p : kept)
      if (IsCongruent(TPaths{p}, TPaths{turned}, std::fabs(ClipperLib::Area(p)), 1e8)) {
        congruent = true;
        break;
      }
    if (!congruent) {
      result.insert(k);
      kept.push_back(turned);
    }
  }
  return result;
}

namespace {

constexpr double ArrayNestNearUnits = 2.0;
constexpr std::int64_t ArrayNestMaxVisits = 20000000;
constexpr double ArrayNestMinStep = 1e-9;
const char* const ArrayNestError = "Error in FUNC[ArrayNest]";

// X and Y are doubles but hold whole numbers, vertices or rounded edge points, so the exact
// equality in the tie rule is meaningful.
struct TBandCandidate {
  double X = 0.0;
  double Y = 0.0;
  std::int32_t Index = -1;
};

double SegmentDistance(double px, double py, const TIntPoint& a, const TIntPoint& b) {
  const double ax = static_cast<double>(a.X), ay = static_cast<double>(a.Y);
  const double dx = static_cast<double>(b.X) - ax, dy = static_cast<double>(b.Y) - ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + dx * t), py - (ay + dy * t));
}

// A region of positive fill with its box, for the lattice test.
class TLatticeRegion {
 public:
  explicit TLatticeRegion(const TPaths& paths) : FPaths(paths) {
    bool anyPositive = false;
    for (const TPath& path : paths)
      if (path.size() >= 3 && ClipperLib::Orientation(path)) anyPositive = true;
    FSign = anyPositive ? 1 : -1;  // a region given all clockwise is read turned round
    for (const TPath& path : paths)
      for (const TIntPoint& p : path) {
        FMinX = std::min(FMinX, static_cast<double>(p.X));
        FMaxX = std::max(FMaxX, static_cast<double>(p.X));
        FMinY = std::min(FMinY, static_cast<double>(p.Y));
        FMaxY = std::max(FMaxY, static_cast<double>(p.Y));
      }
  }
  // The limits start crossed and the first point uncrosses them, so this is true only when the
  // paths contain no point at all.
  bool Empty() const { return FMinX > FMaxX; }
  // Model-unit box grown by the near distance.
  double MinX() const { return (FMinX - ArrayNestNearUnits) / IntScale; }
  double MaxX() const { return (FMaxX + ArrayNestNearUnits) / IntScale; }
  double MinY() const { return (FMinY - ArrayNestNearUnits) / IntScale; }
  double MaxY() const { return (FMaxY + ArrayNestNearUnits) / IntScale; }

  bool Holds(const TPoint2D& p) const {
    const double px = p.x * IntScale, py = p.y * IntScale;
    if (px < FMinX - ArrayNestNearUnits || px > FMaxX + ArrayNestNearUnits || py < FMinY - ArrayNestNearUnits ||
        py > FMaxY + ArrayNestNearUnits)
      return false;
    // The box test runs first, which keeps far-off values out of this integer cast. The rounded
    // point serves the winding test alone; the distance test below uses the unrounded position.
    const TIntPoint ip(static_cast<TCInt>(std::nearbyint(px)), static_cast<TCInt>(std::nearbyint(py)));
    // Outer paths add 1 and holes take 1 away, so a point in a hole sums to 0 and can then only
    // pass by lying near an edge.
    int winding = 0;
    for (const TPath& path : FPaths) {
      // Paths of one or two points enclose nothing, yet they still take part in the distance loop
      // below.
      if (path.size() < 3) continue;
      const int r = ClipperLib::PointInPolygon(ip, path);
      if (r == -1) return true;
      if (r == 1) winding += ClipperLib::Orientation(path) ? FSign : -FSign;
    }
    if (winding > 0) return true;
    for (const TPath& path : FPaths) {
      const std::size_t n = path.size();
      for (std::size_t k = 0; k < n; ++k)
        if (SegmentDistance(px, py, path[k], path[(k + 1) % n]) <= ArrayNestNearUnits) return true;
    }
    return false;
  }

 private:
  // Kept by reference, so the caller's paths must outlive the region.
  const TPaths& FPaths;
  int FSign = 1;
  double FMinX = std::numeric_limits<double>::max();
  double FMaxX = -std::numeric_limits<double>::max();
  double FMinY = std::numeric_limits<double>::max();
  double FMaxY = -std::numeric_limits<double>::max();
};

// The integer range of s with lo <= base + s × step <= hi (an empty range when lo > hi); a zero
// step gives every s when base lies in [lo, hi], none otherwise (as the range [1, 0]).
void StepRange(double base, double step, double lo, double hi, double& sLo, double& sHi) {
  if (step == 0.0) {
    if (base >= lo && base <= hi) {
      sLo = -std::numeric_limits<double>::infinity();
      sHi = std::numeric_limits<double>::infinity();
    } else {
      sLo = 1.0;
      sHi = 0.0;
    }
    return;
  }
  double a = (lo - base) / step, b = (hi - base) / step;
  if (a > b) std::swap(a, b);
  // The slack keeps an index that rounding pushed just past a limit. With base 10, step −3 and
  // range [0, 9], the swapped quotients are 0.33 and 3.33, giving s = 1..3 and the values 7, 4 and
  // 1.
  sLo = std::ceil(a - 1e-9);
  sHi = std::floor(b + 1e-9);
}

bool Finite(const TPoint2D& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

TIntPoint LeftTopPoint(const TPath& path, TCInt y, TCInt band, std::int32_t& index) {
  index = -1;
  if (path.empty() || band < 0) return TIntPoint(0, 0);
  const double yc = static_cast<double>(y);
  const double lo = yc - static_cast<double>(band), hi = yc + static_cast<double>(band);
  bool found = false;
  TBandCandidate best;
  auto offer = [&](double x, double py, std::int32_t idx) {
    // On a full tie the earlier offer stays, so its index is the one reported.
    const bool better = !found || x < best.X ||
                        (x == best.X && (std::fabs(py - yc) < std::fabs(best.Y - yc) ||
                                         (std::fabs(py - yc) == std::fabs(best.Y - yc) && py > best.Y)));
    if (better) {
      best = TBandCandidate{x, py, idx};
      found = true;
    }
  };
  const std::size_t n = path.size();
  for (std::size_t k = 0; k < n; ++k) {
    const TIntPoint& a = path[k];
    const TIntPoint& b = path[(k + 1) % n];
    const auto ia = static_cast<std::int32_t>(k), ib = static_cast<std::int32_t>((k + 1) % n);
    const double ax = static_cast<double>(a.X), ay = static_cast<double>(a.Y);
    const double bx = static_cast<double>(b.X), by = static_cast<double>(b.Y);
    if (ay >= lo && ay <= hi) offer(ax, ay, ia);
    // Skipping level edges also avoids a division by zero in the parameters below.
    if (n == 1 || ay == by) continue;  // a level edge adds no point beyond its ends
    // The piece of the edge inside the band: parameters t0 <= t1 in [0, 1].
    double t0 = (lo - ay) / (by - ay), t1 = (hi - ay) / (by - ay);
    if (t0 > t1) std::swap(t0, t1);
    t0 = std::max(t0, 0.0);
    t1 = std::min(t1, 1.0);
    // An edge wholly outside the band ends up crossed here: heights 20 to 30 against a band of 5
    // to 15 give t0 = 0 and t1 = −0.5.
    if (t0 > t1) continue;
    auto at = [&](double t, double& x, double& py) {
      x = std::nearbyint(ax + (bx - ax) * t);
      py = std::nearbyint(ay + (by - ay) * t);
    };
    if (ax == bx) {
      // Vertical: every point of the piece is as far left; the one nearest to y.
      double y0 = ay + (by - ay) * t0, y1 = ay + (by - ay) * t1;
      if (y0 > y1) std::swap(y0, y1);
      const double py = std::nearbyint(std::clamp(yc, y0, y1));
      const std::int32_t idx = py == ay ? ia : (py == by ? ib : ia);
      offer(ax, py, idx);
      continue;
    }
    double x0, y0, x1, y1;
    at(t0, x0, y0);
    at(t1, x1, y1);
    // x runs one way along a straight edge, so one end of the clipped piece is its left-most
    // point. For (0,0)-(10,20) and band 5 to 15 the ends round to (2, 5) and (8, 15), and (2, 5)
    // is offered.
    const bool firstLeft = x0 <= x1;
    const double x = firstLeft ? x0 : x1, py = firstLeft ? y0 : y1;
    const std::int32_t idx = (x == ax && py == ay) ? ia : ((x == bx && py == by) ? ib : ia);
    offer(x, py, idx);
  }
  if (!found) return TIntPoint(0, 0);
  index = best.Index;
  return TIntPoint(static_cast<TCInt>(best.X), static_cast<TCInt>(best.Y));
}

TIntPoint RightTopPoint(const TPath& path, TCInt y, TCInt band, std::int32_t& index) {
  // The left point of the path mirrored in x: the same vertices and edges in the same order.
  TPath mirrored = path;
  // Heights are untouched, so the tie rule works unchanged. Right-most 9 becomes left-most −9 and
  // is negated back on return.
  for (TIntPoint& p : mirrored) p.X = -p.X;
  const TIntPoint p = LeftTopPoint(mirrored, y, band, index);
  return index < 0 ? p : TIntPoint(-p.X, p.Y);
}

TVPoint2DList ArrayNest(const TPaths& paths, const TPoint2D& start, bool fromTop, const TPoint2D& t1,
                        const TPoint2D& t2, std::int32_t limit, std::int32_t* lineCount) {
  // Set before anything can throw, so the caller reads 0 after an error or an empty answer.
  if (lineCount != nullptr) *lineCount = 0;
  if (!Finite(start) || !Finite(t1) || !Finite(t2)) throw ENestError(ArrayNestError);
  TVPoint2DList result;
  const TLatticeRegion region(paths);
  if (limit < 1 || region.Empty()) return result;

  // The line vector u and the across vector v (zero for a single line).
  TPoint2D u = t1, v = t2;
  const bool uSteps = u.Length() >= ArrayNestMinStep, vSteps = v.Length() >= ArrayNestMinStep;
  if (!uSteps) {
    u = vSteps ? v : TPoint2D(0.0, 0.0);
    v = TPoint2D(0.0, 0.0);
  } else if (!vSteps || std::fabs(u.CrossMul(v)) <= 1e-12 * u.Length() * v.Length()) {
    // Parallel vectors must drop the second one, because their cross product is the divisor for
    // the line numbers below.
    v = TPoint2D(0.0, 0.0);
  }
  const bool lineSteps = u.Length() >= ArrayNestMinStep, acrossSteps = v.Length() >= ArrayNestMinStep;

  // Lines j: all j whose line may meet the box (through the corners in lattice coordinates).
  double jLo = 0.0, jHi = 0.0;
  if (acrossSteps) {
    const double cross = u.CrossMul(v);
    jLo = std::numeric_limits<double>::infinity();
    jHi = -jLo;
    for (const TPoint2D& c : {TPoint2D(region.MinX(), region.MinY()), TPoint2D(region.MaxX(), region.MinY()),
                              TPoint2D(region.MinX(), region.MaxY()), TPoint2D(region.MaxX(), region.MaxY())}) {
      // For c = start + i × u + j × v, the cross product with u removes i and leaves j × cross.
      // With u = (10, 0), v = (0, 5), start at the origin and corner (30, 20), j = 200 / 50 = 4.
      const double j = u.CrossMul(c - start) / cross;
      jLo = std::min(jLo, j);
      jHi = std::max(jHi, j);
    }
    // One spare line on each side absorbs rounding; a line that misses the region adds no
    // position.
    jLo = std::floor(jLo) - 1.0;
    jHi = std::ceil(jHi) + 1.0;
  }
  // The span is checked while still a double, ahead of the integer casts.
  if (jHi - jLo > static_cast<double>(ArrayNestMaxVisits)) throw ENestError(ArrayNestError);
  const auto j0 = static_cast<std::int64_t>(jLo), j1 = static_cast<std::int64_t>(jHi);
  // Line order: from the top down with fromTop (by the height of start + j × v), else bottom up.
  const bool jUp = fromTop ? !(v.y > 0.0) : !(v.y < 0.0);
  // Order within a line: left to right; a vertical line top-down with fromTop, else bottom-up.
  const bool iUp = u.x != 0.0 ? u.x > 0.0 : (fromTop ? u.y < 0.0 : u.y > 0.0);

  // The start first, when the region holds it; the walk then passes over it.
  const bool startFirst = region.Holds(start);
  if (startFirst) {
    result.push_back(start);
    if (limit == 1) {
      if (lineCount != nullptr) *lineCount = 1;
      return result;
    }
  }
  std::int64_t visits = 0;
  std::int32_t best = 0;
  for (std::int64_t step = 0; step <= j1 - j0; ++step) {
    const std::int64_t j = jUp ? j0 + step : j1 - step;
    // Computed from start by multiplication on every line, so rounding errors do not add up across
    // the walk.
    const TPoint2D base = start + v * static_cast<double>(j);
    double iLo = 0.0, iHi = 0.0;
    // With no stepping vector the range stays 0..0 and the start is the only candidate.
    if (lineSteps) {
      double xLo, xHi, yLo, yHi;
      StepRange(base.x, u.x, region.MinX(), region.MaxX(), xLo, xHi);
      StepRange(base.y, u.y, region.MinY(), region.MaxY(), yLo, yHi);
      // A zero component of u gives an unbounded range on its axis, and the other axis then
      // supplies the finite limits. If base misses that axis, the range [1, 0] makes the
      // intersection empty.
      iLo = std::max(xLo, yLo);
      iHi = std::min(xHi, yHi);
      if (iLo > iHi) continue;
    }
    // Adds the whole coming line to the visits so far, so an oversized lattice fails before that
    // line is walked.
    if (iHi - iLo + static_cast<double>(visits) > static_cast<double>(ArrayNestMaxVisits))
      throw ENestError(ArrayNestError);
    const auto i0 = static_cast<std::int64_t>(iLo), i1 = static_cast<std::int64_t>(iHi);
    std::int32_t inLine = 0;
    for (std::int64_t k = 0; k <= i1 - i0; ++k) {
      ++visits;
      const std::int64_t i = iUp ? i0 + k : i1 - k;
      // The start is already in the result; here it only counts towards the total of its line.
      if (startFirst && i == 0 && j == 0) {
        best = std::max(best, ++inLine);
        continue;
      }
      const TPoint2D p = base + u * static_cast<double>(i);
      if (!region.Holds(p)) continue;
      result.push_back(p);
      // Updated before the limit check, so the early return also counts the line that is still
      // unfinished.
      best = std::max(best, ++inLine);
      if (static_cast<std::int32_t>(result.size()) >= limit) {
        if (lineCount != nullptr) *lineCount = best;
        return result;
      }
    }
  }
  if (lineCount != nullptr) *lineCount = best;
  return result;
}

}  // namespace quorvan
