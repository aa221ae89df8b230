// Measures, point relations, path parameters, orientation and the joining of ring pieces of
// TPathUtils (PathUtils.h).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// One unit of slack per axis, so a diagonal step of (1, 1) still counts as the same place.
// ConnectHeadTail uses it to absorb the rounding of ring ends.
bool Near1(const TIntPoint& a, const TIntPoint& b) { return std::llabs(a.X - b.X) <= 1 && std::llabs(a.Y - b.Y) <= 1; }

// Twice the signed area's sign: +1 positive, −1 negative, 0 none (exact).
int OrientationSign(const TPath& path) {
  const std::size_t n = path.size();
  if (n < 3) return 0;
  __int128 s = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    // A fan of triangles from path[0]. For (0,0), (10,0), (10,10), (0,10) both triangles add 100,
    // so s is 200 and the sign +1. The products need 128 bits because two large coordinate
    // differences multiply beyond 64.
    const __int128 ax = path[i].X - path[0].X, ay = path[i].Y - path[0].Y;
    const __int128 bx = path[i + 1].X - path[0].X, by = path[i + 1].Y - path[0].Y;
    s += ax * by - ay * bx;
  }
  return s > 0 ? 1 : (s < 0 ? -1 : 0);
}

// Negative area is clockwise here. A path without area has no direction and stays as it is.
// Reversing also makes the former last vertex the first, so indices and parameters taken earlier
// no longer fit.
void Orient(TPath& path, bool clockwise) {
  const int sign = OrientationSign(path);
  if (sign != 0 && (sign < 0) != clockwise) std::reverse(path.begin(), path.end());
}

}  // namespace

bool TPathUtils::IsSameCycle(const TPath& a, const TPath& b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  if (n == 0) return true;
  for (std::size_t s = 0; s < n; ++s) {
    // A vertex may occur more than once in b, so a failed match at one start does not end the
    // search. With a = A B C and b = C A B the match starts at s = 1; a reversed ring does not
    // match.
    if (!(b[s] == a[0])) continue;
    std::size_t k = 1;
    while (k < n && a[k] == b[(s + k) % n]) ++k;
    if (k == n) return true;
  }
  return false;
}

double TPathUtils::Perimeter(const TPath& path) {
  const std::size_t n = path.size();
  double s = 0.0;
  if (n < 2) return s;
  for (std::size_t i = 0; i < n; ++i) {
    const TIntPoint& a = path[i];
    // The closing edge is included, so a path of two points counts its segment twice: (0,0), (3,4)
    // gives 10.
    const TIntPoint& b = path[(i + 1) % n];
    s += std::hypot(static_cast<double>(b.X - a.X), static_cast<double>(b.Y - a.Y));
  }
  return s;
}

int TPathUtils::RelationWithPoint(const TPath& path, const TIntPoint& p) {
  const int r = ClipperLib::PointInPolygon(p, path);
  // Clipper answers −1 on the border, 0 outside and 1 inside; this becomes 0 on the border, 1
  // inside and 2 outside. The path-list form uses the same codes.
  return r < 0 ? 0 : (r > 0 ? 1 : 2);
}

int TPathUtils::RelationWithPoint(const TPaths& paths, const TIntPoint& p) {
  std::int32_t index = -1;
  const int r = PointInPolygons(p, paths, index);
  return r < 0 ? 0 : (r > 0 ? 1 : 2);
}

// The whole part of t picks the edge by its start vertex and the fraction runs along it, wrapping
// around the ring. With 4 vertices, t = −0.25 gives whole −1 and f 0.75, hence i = 3: three
// quarters of the way from vertex 3 to vertex 0.
TIntPoint TPathUtils::PointByParam(const TPath& path, double t) {
  if (path.empty()) throw ENestError("[Error] TPathUtils.PointByParam: empty path");
  if (!std::isfinite(t)) throw ENestError("[Error] TPathUtils.PointByParam: invalid parameter");
  const double whole = std::floor(t);
  const double f = t - whole;
  const auto n = static_cast<std::int64_t>(path.size());
  // The remainder is taken while still a double, so a huge t is brought into range before the
  // integer conversion. fmod keeps the sign of whole, hence the correction below.
  std::int64_t i = static_cast<std::int64_t>(std::fmod(whole, static_cast<double>(n)));
  if (i < 0) i += n;
  const TIntPoint& a = path[static_cast<std::size_t>(i)];
  const TIntPoint& b = path[static_cast<std::size_t>((i + 1) % n)];
  if (f == 0.0) return a;
  const double x = static_cast<double>(a.X) + (static_cast<double>(b.X) - static_cast<double>(a.X)) * f;
  const double y = static_cast<double>(a.Y) + (static_cast<double>(b.Y) - static_cast<double>(a.Y)) * f;
  return TIntPoint(static_cast<TCInt>(std::nearbyint(x)), static_cast<TCInt>(std::nearbyint(y)));
}

bool TPathUtils::ParamByPoint(const TPath& path, const TIntPoint& p, double& t, double tolerance) {
  const std::size_t n = path.size();
  if (n == 0) return false;
  // PointByParam rounds to the grid and can leave the edge by up to about 0.71 units, so a
  // tolerance of at least one unit lets such a point be found again.
  const double tol = std::max(tolerance, 1.0);
  const double px = static_cast<double>(p.X), py = static_cast<double>(p.Y);
  for (std::size_t i = 0; i < n; ++i) {
    const TIntPoint& a = path[i];
    const TIntPoint& b = path[(i + 1) % n];
    const double ax = static_cast<double>(a.X), ay = static_cast<double>(a.Y);
    const double dx = static_cast<double>(b.X) - ax, dy = static_cast<double>(b.Y) - ay;
    const double l2 = dx * dx + dy * dy;
    const double f = l2 > 0.0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / l2, 0.0, 1.0) : 0.0;
    // The first edge in path order within the tolerance wins, not the nearest one. When none
    // qualifies, t keeps the caller's value.
    if (std::hypot(ax + dx * f - px, ay + dy * f - py) <= tol) {
      t = static_cast<double>(i) + f;
      return true;
    }
  }
  return false;
}

TRect2D TPathUtils::BoundBox(const TPaths& paths, double scale) {
  const TIntRect r = IntBoundbox(paths);
  // IntBoundbox leaves left above right when there is no vertex at all, which is how an empty list
  // is recognised.
  if (r.left > r.right) return TRect2D::Invalid();
  return TRect2D(static_cast<double>(r.left) / scale, static_cast<double>(r.top) / scale,
                 static_cast<double>(r.right) / scale, static_cast<double>(r.bottom) / scale);
}

void TPathUtils::SetIsClockwise(TPath& path, bool clockwise) { Orient(path, clockwise); }

void TPathUtils::SetIsClockwise(TPaths& paths, bool clockwise, bool keepHoles) {
  if (!keepHoles) {
    for (TPath& p : paths) Orient(p, clockwise);
    return;
  }
  // One positive ring is enough to make positive the outer direction; otherwise negative rings
  // count as outer. For clockwise = true, an outer +ring turns negative and its −hole positive, so
  // the two stay opposed.
  const bool anyPositive = std::any_of(paths.begin(), paths.end(), [](const TPath& p) { return OrientationSign(p) > 0; });
  const int outerSign = anyPositive ? 1 : -1;
  for (TPath& p : paths) {
    const int sign = OrientationSign(p);
    if (sign != 0) Orient(p, sign == outerSign ? clockwise : !clockwise);
  }
}

double TPathUtils::Angle(const TPoint2D& a, const TPoint2D& b) {
  if ((a.x == 0.0 && a.y == 0.0) || (b.x == 0.0 && b.y == 0.0)) return 0.0;
  return TMathUtils::NormRad(std::atan2(a.CrossMul(b), a.DotMul(b)));
}

void TPathUtils::ConnectHeadTail(TPaths& paths) {
  paths.erase(std::remove_if(paths.begin(), paths.end(), [](const TPath& p) { return p.empty(); }), paths.end());
  for (TPath& p : paths)
    while (p.size() > 1 && Near1(p.back(), p.front())) p.pop_back();
  const std::size_t n = paths.size();
  std::vector<bool> used(n, false);
  TPaths out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (used[i]) continue;
    // Follow the chain from path i: each next path begins where the current one ends.
    std::vector<std::size_t> chain{i};
    // Membership in the current chain is kept apart from used, because a chain that fails to close
    // must leave its later paths free to start or join another one.
    std::vector<bool> inChain(n, false);
    inChain[i] = true;
    bool closes = false;
    for (;;) {
      const TIntPoint& tail = paths[chain.back()].back();
      // A lone path does not close on itself here; the chain needs a second member. Without that
      // condition a path of one point would count as closed.
      if (chain.size() > 1 && Near1(tail, paths[i].front())) {
        closes = true;
        break;
      }
      std::size_t next = n;
      for (std::size_t j = 0; j < n && next == n; ++j)
        if (!used[j] && !inChain[j] && Near1(tail, paths[j].front())) next = j;
      if (next == n) break;
      chain.push_back(next);
      inChain[next] = true;
    }
    if (!closes) {
      // An open chain yields just its starting path, unjoined; its other members get their own
      // turn as starts.
      out.push_back(paths[i]);
      used[i] = true;
      continue;
    }
    TPath joined;
    for (std::size_t k : chain) {
      const TPath& p = paths[k];
      // The seam point is kept once: after a tail (10,0), a path beginning at (11,0) is added from
      // its second point on.
      std::size_t from = !joined.empty() && Near1(joined.back(), p.front()) ? 1 : 0;
      joined.insert(joined.end(), p.begin() + static_cast<std::ptrdiff_t>(from), p.end());
      used[k] = true;
    }
    while (joined.size() > 1 && Near1(joined.back(), joined.front())) joined.pop_back();
    out.push_back(std::move(joined));
  }
  paths = std::move(out);
}

void TPathUtils::CloseHeadTail(TPaths& paths) {
  // Joining first strips the closing points, so each ring is then closed with an exact copy of its
  // first point. Paths that found no partner are closed too, except single points.
  ConnectHeadTail(paths);
  for (TPath& p : paths)
    if (p.size() > 1) ClosePath(p);
}

}  // namespace quorvan
