/*
 * Decides whether two integer outlines are translated copies of each other. Cheap tests on path
 * count, total area and box size come first; the shift then follows from the lower left box
 * corners, and paths are paired one to one by a vertex comparison under that shift.
 */
#include "platform/geometry/Congruence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

struct TBox {
  TCInt x0 = std::numeric_limits<TCInt>::max(), y0 = std::numeric_limits<TCInt>::max();
  TCInt x1 = std::numeric_limits<TCInt>::min(), y1 = std::numeric_limits<TCInt>::min();
  void Add(const TIntPoint& p) {
    x0 = std::min(x0, p.X);
    y0 = std::min(y0, p.Y);
    x1 = std::max(x1, p.X);
    y1 = std::max(y1, p.Y);
  }
};

inline bool Near(const TIntPoint& p, const TIntPoint& q, TCInt dx, TCInt dy, TCInt tol) {
  TCInt ex = p.X - (q.X + dx), ey = p.Y - (q.Y + dy);
  return ex >= -tol && ex <= tol && ey >= -tol && ey <= tol;
}

// b moved by (dx, dy) lies on a vertex for vertex, in the same direction, from some start vertex.
bool RingsCoincide(const TPath& a, const TPath& b, TCInt dx, TCInt dy, TCInt tol) {
  const std::size_t n = a.size();
  for (std::size_t k = 0; k < n; ++k) {
    // Each vertex of a near b[0] is tried as the start, since a symmetric or finely divided ring
    // can offer several and the first may fail further on.
    if (!Near(a[k], b[0], dx, dy, tol)) continue;
    bool same = true;
    for (std::size_t t = 1; t < n && same; ++t) same = Near(a[(k + t) % n], b[t], dx, dy, tol);
    if (same) return true;
  }
  return false;
}

}  // namespace

bool IsCongruent(const TPaths& a, const TPaths& b, double areaHint, double tolerance) {
  if (!(tolerance >= 0.0)) throw ENestError("[Error] IsCongruent: invalid tolerance");
  std::vector<const TPath*> pa, pb;
  // Dropping empty paths also lets RingsCoincide read b[0] without a check. Two lists with nothing
  // left are not congruent.
  for (const auto& p : a)
    if (!p.empty()) pa.push_back(&p);
  for (const auto& p : b)
    if (!p.empty()) pb.push_back(&p);
  if (pa.empty() || pa.size() != pb.size()) return false;

  std::vector<double> areaA, areaB;
  double totalA = 0.0, totalB = 0.0;
  TBox boxA, boxB;
  for (const TPath* p : pa) {
    areaA.push_back(ClipperLib::Area(*p));
    totalA += areaA.back();
    for (const auto& q : *p) boxA.Add(q);
  }
  for (const TPath* p : pb) {
    areaB.push_back(ClipperLib::Area(*p));
    totalB += areaB.back();
    for (const auto& q : *p) boxB.Add(q);
  }
  if (std::fabs(totalA - totalB) > tolerance) return false;

  const double hint = areaHint > 0.0 ? areaHint : std::fabs(totalA);
  // A hint of 1e12 (a square of side 1e6 units) with a tolerance of 1e8 gives 1e8 / (4 × 1e6) = 25
  // units.
  double lin = hint > 0.0 ? tolerance / (4.0 * std::sqrt(hint)) : 0.0;
  const TCInt tol = static_cast<TCInt>(std::clamp(std::floor(lin), 2.0, 100.0));
  if (std::llabs((boxA.x1 - boxA.x0) - (boxB.x1 - boxB.x0)) > 2 * tol ||
      std::llabs((boxA.y1 - boxA.y0) - (boxB.y1 - boxB.y0)) > 2 * tol)
    return false;
  const TCInt dx = boxA.x0 - boxB.x0, dy = boxA.y0 - boxB.y0;

  std::vector<char> used(pa.size(), 0);
  for (std::size_t j = 0; j < pb.size(); ++j) {
    bool found = false;
    for (std::size_t i = 0; i < pa.size() && !found; ++i) {
      // Equal sizes are a precondition of RingsCoincide, which indexes both rings by the count of
      // the first. The used marks keep two equal holes of b from claiming the same path of a.
      if (used[i] || pa[i]->size() != pb[j]->size() || std::fabs(areaA[i] - areaB[j]) > tolerance) continue;
      if (RingsCoincide(*pa[i], *pb[j], dx, dy, tol)) used[i] = found = true;
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace quorvan
