// TRectJostler: compaction of a packing toward the plate's lower-left corner.
//
// A pass along x takes the rectangles by the left side of their boxes and moves each one left
// until it meets the plate's left side or, the gap kept, a box to its left whose extent along y
// comes closer than the gap to its own; a pass along y likewise downward. flag1 alone runs passes
// along x only, flag2 alone along y only, neither or both alternate x and y; passes repeat until
// nothing moves (at most MaxPasses). Order, ids, turns and everything but the positions are kept;
// boxes never move away from the corner, so a packing inside the plate stays inside it. A set
// RectNestTerminated ends the passes (every pass leaves a valid packing).
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "platform/rectpack/RectNest.h"

namespace quorvan {

namespace {

constexpr int MaxPasses = 100;

// One pass along x (alongX) or y; answers the largest move.
double Pass(std::vector<TRect2D>& boxes, bool alongX, const TRect2D& plate, double gap, double eps) {
  const auto lo = [alongX](const TRect2D& b) { return alongX ? b.xmin : b.ymin; };
  const auto hi = [alongX](const TRect2D& b) { return alongX ? b.xmax : b.ymax; };
  const auto crossLo = [alongX](const TRect2D& b) { return alongX ? b.ymin : b.xmin; };
  const auto crossHi = [alongX](const TRect2D& b) { return alongX ? b.ymax : b.xmax; };
  std::vector<std::size_t> order(boxes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lo(boxes[a]) < lo(boxes[b]); });
  double moved = 0.0;
  for (std::size_t n = 0; n < order.size(); ++n) {
    TRect2D& b = boxes[order[n]];
    double wall = alongX ? plate.xmin : plate.ymin;
    for (std::size_t m = 0; m < boxes.size(); ++m) {
      if (m == order[n]) continue;
      const TRect2D& o = boxes[m];
      if (hi(o) > lo(b) + eps) continue;  // not before it
      if (crossLo(o) < crossHi(b) + gap - eps && crossLo(b) < crossHi(o) + gap - eps) wall = std::max(wall, hi(o) + gap);
    }
    const double shift = lo(b) - wall;
    if (shift > eps) {
      b = alongX ? b.Offset(TPoint2D(-shift, 0.0)) : b.Offset(TPoint2D(0.0, -shift));
      moved = std::max(moved, shift);
    }
  }
  return moved;
}

}  // namespace

bool TRectJostler::TryJostle(const TNestedRects& src, TNestedRects& dst, const TRect2D& plate, double gap, bool flag1,
                             bool flag2, double tolerance) {
  if (src.Empty() || !plate.IsValid() || !std::isfinite(gap) || gap < 0.0) return false;
  const double eps = 1e-9 * std::max({1.0, std::fabs(plate.Width()), std::fabs(plate.Height())});
  const double tol = std::isfinite(tolerance) ? std::max(0.0, tolerance) : 0.0;
  std::vector<TRect2D> boxes;
  for (const TNestedRect& r : src) {
    const TRect2D b = r.BoundBox();
    if (!b.IsValid() || !std::isfinite(b.xmin) || !std::isfinite(b.ymin)) return false;
    boxes.push_back(b);
  }
  const std::vector<TRect2D> start = boxes;
  const bool xOnly = flag1 && !flag2, yOnly = flag2 && !flag1;
  for (int pass = 0; pass < MaxPasses && !RectNestStopped(); ++pass) {
    double moved = 0.0;
    if (!yOnly) moved = std::max(moved, Pass(boxes, true, plate, gap, eps));
    if (!xOnly) moved = std::max(moved, Pass(boxes, false, plate, gap, eps));
    if (moved <= eps) break;
  }
  bool any = false;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    any = any || std::fabs(boxes[i].xmin - start[i].xmin) > tol || std::fabs(boxes[i].ymin - start[i].ymin) > tol;
  if (!any) return false;
  TNestedRects out = src;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    TNestedRect& r = out[static_cast<std::int32_t>(i)];
    r.Trans = TPoint2D(r.Trans.x + boxes[i].xmin - start[i].xmin, r.Trans.y + boxes[i].ymin - start[i].ymin);
  }
  dst = std::move(out);
  return true;
}

}  // namespace quorvan
