// Moves inside a region of AutoNestAlgo (PathPosition.h): how far translations slide along a
// direction, and the shifts to the right that fit a column of positions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/geometry/PathPosition.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan::AutoNestAlgo {

namespace {

using i128 = __int128;

// --- The integer points of a region on a horizontal line ------------------------------------

// A closed range of integer x.
struct TSpan {
  TCInt Lo;
  TCInt Hi;
};
using TSpans = std::vector<TSpan>;

// Num / Den with Den > 0.
struct TRational {
  i128 Num;
  i128 Den;
  bool operator<(const TRational& o) const { return Num * o.Den < o.Num * Den; }
};

i128 FloorDiv(i128 n, i128 d) {
  i128 q = n / d;
  if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
  return q;
}
i128 CeilDiv(i128 n, i128 d) { return -FloorDiv(-n, d); }

// The integer x with (x, y) in the region read by the even-odd rule, its borders included (the
// points PointInPolygons does not answer 0 for), as sorted disjoint spans. The crossings of the
// half-open edges give the stretches just above the line; its own points on the borders (edges
// along the line and vertices on it) are added to them.
TSpans LineSpans(const TPaths& region, TCInt y) {
  std::vector<TRational> cuts;
  TSpans spans;
  for (const TPath& path : region) {
    const std::size_t n = path.size();
    for (std::size_t i = 0; i < n; ++i) {
      const TIntPoint& a = path[i];
      const TIntPoint& b = path[(i + 1) % n];
      if (a.Y == y) spans.push_back({a.X, a.X});
      if (a.Y == y && b.Y == y) spans.push_back({std::min(a.X, b.X), std::max(a.X, b.X)});
      const bool aLow = a.Y <= y, bLow = b.Y <= y;
      if (aLow == bLow) continue;
      if (a.Y == y) {
        cuts.push_back({a.X, 1});
      } else if (b.Y == y) {
        cuts.push_back({b.X, 1});
      } else {
        i128 den = static_cast<i128>(b.Y) - a.Y;
        i128 num = static_cast<i128>(a.X) * den + (static_cast<i128>(y) - a.Y) * (static_cast<i128>(b.X) - a.X);
        if (den < 0) {
          den = -den;
          num = -num;
        }
        cuts.push_back({num, den});
      }
    }
  }
  std::sort(cuts.begin(), cuts.end());
  for (std::size_t k = 0; k + 1 < cuts.size(); k += 2) {
    const i128 lo = CeilDiv(cuts[k].Num, cuts[k].Den), hi = FloorDiv(cuts[k + 1].Num, cuts[k + 1].Den);
    if (lo <= hi) spans.push_back({static_cast<TCInt>(lo), static_cast<TCInt>(hi)});
  }
  std::sort(spans.begin(), spans.end(), [](const TSpan& p, const TSpan& q) { return p.Lo < q.Lo; });
  TSpans merged;
  for (const TSpan& s : spans) {
    if (!merged.empty() && s.Lo <= merged.back().Hi + 1) {
      merged.back().Hi = std::max(merged.back().Hi, s.Hi);
    } else {
      merged.push_back(s);
    }
  }
  return merged;
}

TSpans Intersect(const TSpans& a, const TSpans& b) {
  TSpans out;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const TCInt lo = std::max(a[i].Lo, b[j].Lo), hi = std::min(a[i].Hi, b[j].Hi);
    if (lo <= hi) out.push_back({lo, hi});
    if (a[i].Hi < b[j].Hi) {
      ++i;
    } else {
      ++j;
    }
  }
  return out;
}

bool Holds(const TSpans& spans, TCInt x) {
  auto it = std::upper_bound(spans.begin(), spans.end(), x, [](TCInt v, const TSpan& s) { return v < s.Lo; });
  return it != spans.begin() && std::prev(it)->Hi >= x;
}

// The largest number of whole integer units in a model length (a hair below a whole unit counts),
// at most the layer's coordinate range.
TCInt WholeUnits(double model) { return static_cast<TCInt>(std::floor(std::min(model, 1e9) * IntScale + 1e-6)); }

// Coordinates, directions and pitches within the layer's range (±1e9 model units); limits and
// shifts only finite (WholeUnits caps them).
void CheckInput(std::initializer_list<double> coords, double bound, const char* routine) {
  bool ok = std::isfinite(bound);
  for (const double v : coords) ok = ok && std::fabs(v) <= 1e9;
  if (!ok) throw ENestError(std::string("Error in FUNC[") + routine + "]");
}

// --- Rays through a piece --------------------------------------------------------------------

constexpr double kBorderUnits = 1e-3;  // within this of a border counts as on it

double SegmentDistance(double px, double py, const TIntPoint& a, const TIntPoint& b) {
  const double ax = static_cast<double>(a.X), ay = static_cast<double>(a.Y);
  const double dx = static_cast<double>(b.X) - ax, dy = static_cast<double>(b.Y) - ay;
  const double l2 = dx * dx + dy * dy;
  const double t = l2 > 0.0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(ax + dx * t - px, ay + dy * t - py);
}

// In the piece (even-odd) or on a border, for a point in integer units given in doubles.
bool InPiece(const TPaths& piece, double px, double py) {
  bool inside = false;
  for (const TPath& path : piece) {
    const std::size_t n = path.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      const TIntPoint& a = path[j];
      const TIntPoint& b = path[i];
      if (SegmentDistance(px, py, a, b) <= kBorderUnits) return true;
      const double ay = static_cast<double>(a.Y), by = static_cast<double>(b.Y);
      if ((ay > py) != (by > py)) {
        const double ax = static_cast<double>(a.X), bx = static_cast<double>(b.X);
        if (px < ax + (py - ay) * (bx - ax) / (by - ay)) inside = !inside;
      }
    }
  }
  return inside;
}

// How far (in units of d) the point p can move along d staying in the piece, up to limit.
double FreeRun(const TPaths& piece, double px, double py, double dx, double dy, double limit) {
  std::vector<double> ts{0.0, limit};
  const double dd = dx * dx + dy * dy;
  for (const TPath& path : piece) {
    const std::size_t n = path.size();
    for (std::size_t i = 0; i < n; ++i) {
      const TIntPoint& a = path[i];
      const TIntPoint& b = path[(i + 1) % n];
      const double ax = static_cast<double>(a.X) - px, ay = static_cast<double>(a.Y) - py;
      const double ex = static_cast<double>(b.X) - static_cast<double>(a.X);
      const double ey = static_cast<double>(b.Y) - static_cast<double>(a.Y);
      const double den = dx * ey - dy * ex;
      if (den != 0.0) {
        const double s = (ax * ey - ay * ex) / den;  // along the ray
        const double u = (ax * dy - ay * dx) / den;  // along the edge
        if (u >= 0.0 && u <= 1.0 && s > 0.0 && s < limit) ts.push_back(s);
      } else if (ax * dy - ay * dx == 0.0) {  // along the ray's line: both ends
        for (const double s : {(ax * dx + ay * dy) / dd, ((ax + ex) * dx + (ay + ey) * dy) / dd})
          if (s > 0.0 && s < limit) ts.push_back(s);
      }
    }
  }
  std::sort(ts.begin(), ts.end());
  for (std::size_t k = 0; k + 1 < ts.size(); ++k) {
    if (ts[k + 1] <= ts[k]) continue;
    const double m = 0.5 * (ts[k] + ts[k + 1]);
    if (!InPiece(piece, px + m * dx, py + m * dy)) return ts[k];
  }
  return limit;
}

}  // namespace

double MoveAlong(const TVPoint2DList& translations, const TPaths& piece, const TPoint2D& direction, double limit) {
  CheckInput({direction.x, direction.y}, limit, "MoveAlong");
  for (const TPoint2D& t : translations) CheckInput({t.x, t.y}, limit, "MoveAlong");
  if (translations.empty() || !(limit > 0.0)) return 0.0;
  const double dx = direction.x * IntScale, dy = direction.y * IntScale;  // integer units per model unit of d
  double best = limit;
  for (const TPoint2D& t : translations) {
    const double px = t.x * IntScale, py = t.y * IntScale;
    if (!InPiece(piece, px, py)) return 0.0;
    if (dx == 0.0 && dy == 0.0) continue;
    best = std::min(best, FreeRun(piece, px, py, dx, dy, best));
    if (best <= 0.0) return 0.0;
  }
  return best;
}

double MoveRightUntil(const TPaths& test, const TPoint2D& start, double pitch, std::int32_t count, double maxShift) {
  CheckInput({start.x, start.y, pitch}, maxShift, "MoveRightUntil");
  const TCInt reach = WholeUnits(maxShift);
  if (count < 1 || reach < 1) return 0.0;
  const TCInt x0 = ToIntCoord(start.x);
  TSpans fit{{x0 + 1, x0 + reach}};
  for (std::int32_t k = 0; k < count && !fit.empty(); ++k)
    fit = Intersect(fit, LineSpans(test, ToIntCoord(start.y + static_cast<double>(k) * pitch)));
  return fit.empty() ? 0.0 : FromIntCoord(fit.front().Lo - x0);
}

std::int32_t MoveRightUntil(const TPaths& /*region*/, const TPaths& test, const TPoint2D& start, double pitch,
                            std::int32_t count, double maxStep, TVPoint2DList& result) {
  CheckInput({start.x, start.y, pitch}, maxStep, "MoveRightUntil");
  const double step = std::fabs(pitch);
  const TCInt reach = WholeUnits(maxStep);
  if (count < 1 || reach < 1 || WholeUnits(step) < 1) return 0;
  const TCInt x0 = ToIntCoord(start.x);
  const TCInt xLo = x0 + 1, xHi = x0 + reach;
  // Lines j = −(count − 1) … count − 1 around the seed's height.
  const std::int32_t span = count - 1;
  std::vector<TCInt> ys(static_cast<std::size_t>(2 * span + 1));
  std::vector<TSpans> lines(ys.size());
  std::vector<TCInt> candidates{xLo};
  for (std::int32_t j = -span; j <= span; ++j) {
    const std::size_t k = static_cast<std::size_t>(j + span);
    ys[k] = ToIntCoord(start.y + static_cast<double>(j) * step);
    lines[k] = LineSpans(test, ys[k]);
    for (const TSpan& s : lines[k]) {
      if (s.Lo > xLo && s.Lo <= xHi) candidates.push_back(s.Lo);
      if (s.Hi + 1 > xLo && s.Hi + 1 <= xHi) candidates.push_back(s.Hi + 1);
    }
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  // The column of a shift: down from the seed first, then up, count positions at most.
  auto column = [&](TCInt x, std::int32_t& down, std::int32_t& up) {
    down = up = 0;
    if (!Holds(lines[static_cast<std::size_t>(span)], x)) return 0;
    while (down < span && Holds(lines[static_cast<std::size_t>(span - down - 1)], x)) ++down;
    while (down + up < span && Holds(lines[static_cast<std::size_t>(span + up + 1)], x)) ++up;
    return 1 + down + up;
  };
  std::int32_t bestLen = 0, bestDown = 0, bestUp = 0;
  TCInt bestX = 0;
  for (const TCInt x : candidates) {  // the length changes only at these shifts
    std::int32_t down = 0, up = 0;
    const std::int32_t len = column(x, down, up);
    if (len > bestLen) {
      bestLen = len;
      bestDown = down;
      bestUp = up;
      bestX = x;
      if (len == count) break;
    }
  }
  if (bestLen <= static_cast<std::int32_t>(result.size())) return 0;
  result.clear();
  for (std::int32_t j = bestUp; j >= -bestDown; --j)
    result.emplace_back(FromIntCoord(bestX), FromIntCoord(ys[static_cast<std::size_t>(j + span)]));
  return bestLen;
}

}  // namespace quorvan::AutoNestAlgo
