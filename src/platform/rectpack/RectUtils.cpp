/*
 * Compares rectangles by size, turns them about the origin, measures how much placed boxes touch,
 * and dumps packing input to a debug file. The size tests read widths and heights but not
 * positions, and answer no for invalid or non-finite input before doing any arithmetic. Contact
 * length comes from one routine run twice, with each box stored once by its x edges and once by
 * its y edges, and the two sums added. No state is kept between calls.
 */
#include "platform/rectpack/RectUtils.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/geometry/GeometryLog.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/rtl/Format.h"

namespace quorvan {

namespace {

constexpr double HoldTolerance = 1e-6;

// One box seen along one axis. Swapping the roles of x and y lets the same search find vertical
// and horizontal contacts.
struct TEdgeBox {
  double Lo;      // edge coordinate the boxes are sorted by (left or bottom)
  double Hi;      // opposite edge (right or top)
  double SpanLo;  // extent along the edge
  double SpanHi;
};

// Length along which some box's Hi edge lies on another box's Lo edge.
double TouchingLength(std::vector<TEdgeBox> boxes, double tol) {
  // The binary search below needs the boxes ordered by Lo. The vector is taken by value, so the
  // caller's order is not disturbed.
  std::sort(boxes.begin(), boxes.end(), [](const TEdgeBox& a, const TEdgeBox& b) { return a.Lo < b.Lo; });
  double total = 0.0;
  for (const auto& a : boxes) {
    // Starts at the first box whose Lo is within tol below a.Hi; the loop stops once Lo passes
    // a.Hi + tol, so only candidates for contact are visited.
    auto it = std::lower_bound(boxes.begin(), boxes.end(), a.Hi - tol,
                               [](const TEdgeBox& b, double v) { return b.Lo < v; });
    for (; it != boxes.end() && it->Lo <= a.Hi + tol; ++it) {
      // A box no wider than tol finds its own Lo beside its Hi and must not count as its own
      // neighbour.
      if (&*it == &a) continue;
      const double overlap = std::min(a.SpanHi, it->SpanHi) - std::max(a.SpanLo, it->SpanLo);
      // Boxes that meet only at a corner, or whose spans lie apart, give an overlap of zero or
      // less and add nothing.
      if (overlap > tol) total += overlap;
    }
  }
  return total;
}

}  // namespace

std::int32_t Rect2DHolds90(const TRect2D& outer, const TRect2D& inner) {
  if (!outer.IsFinite() || !inner.IsFinite() || !outer.IsValid() || !inner.IsValid()) return 0;
  const double W = outer.Width(), H = outer.Height(), w = inner.Width(), h = inner.Height();
  const bool straight = w <= W + HoldTolerance && h <= H + HoldTolerance;
  const bool turned = h <= W + HoldTolerance && w <= H + HoldTolerance;
  return straight || turned ? 3 : 0;
}

std::int32_t Rect2DHolds(const TRect2D& outer, const TRect2D& inner, double tolerance) {
  if (!outer.IsFinite() || !inner.IsFinite() || !outer.IsValid() || !inner.IsValid()) return 0;
  // A NaN or infinite tolerance becomes zero, an exact comparison; a negative one is kept and
  // demands clearance.
  const double tol = std::isfinite(tolerance) ? tolerance : 0.0;
  return inner.Width() <= outer.Width() + tol && inner.Height() <= outer.Height() + tol ? 3 : 0;
}

bool Rect2DSizeEquals(const TRect2D& a, const TRect2D& b, double tolerance) {
  if (!a.IsFinite() || !b.IsFinite() || !a.IsValid() || !b.IsValid() || std::isnan(tolerance)) return false;
  return std::fabs(a.Width() - b.Width()) <= tolerance && std::fabs(a.Height() - b.Height()) <= tolerance;
}

TRect2D Rect2DRotateAABB(const TRect2D& rect, double radian) {
  if (!rect.IsValid()) return TRect2D::Invalid();
  double c = std::cos(radian), s = std::sin(radian);
  // Quarter turns exactly, so that a turned box keeps exact sides.
  const double quarters = radian / (std::numbers::pi / 2.0);
  if (std::fabs(quarters - std::nearbyint(quarters)) < 1e-12) {
    // C++ remainders keep the sign of the dividend, so 4 is added before the second remainder: a
    // turn of -90 degrees gives -1, then 3, hence c = 0 and s = -1.
    const auto q = ((static_cast<long long>(std::nearbyint(quarters)) % 4) + 4) % 4;
    c = q == 0 ? 1.0 : (q == 2 ? -1.0 : 0.0);
    s = q == 1 ? 1.0 : (q == 3 ? -1.0 : 0.0);
  }
  TRect2D box = TRect2D::Invalid();
  // All four corners are turned, because which of them becomes the extreme one depends on the
  // angle.
  for (const TPoint2D& p : {rect.MinPoint(), TPoint2D(rect.xmax, rect.ymin), rect.MaxPoint(),
                            TPoint2D(rect.xmin, rect.ymax)})
    box.Extend(TPoint2D(p.x * c - p.y * s, p.x * s + p.y * c));
  return box;
}

double CalcCoedgeLength(const TNestedRects& rects, double tolerance) {
  const double tol = std::isfinite(tolerance) ? std::fabs(tolerance) : 0.0;
  std::vector<TEdgeBox> alongX, alongY;
  alongX.reserve(static_cast<std::size_t>(rects.Count()));
  alongY.reserve(static_cast<std::size_t>(rects.Count()));
  for (const auto& r : rects) {
    const TRect2D b = r.BoundBox();
    if (!b.IsFinite() || !b.IsValid()) continue;
    // Boxes (0, 0)-(10, 5) and (10, 2)-(20, 8) meet at x = 10 with spans 0..5 and 2..8, which adds
    // 3.
    alongX.push_back({b.xmin, b.xmax, b.ymin, b.ymax});  // right edge on left edge: vertical contact
    alongY.push_back({b.ymin, b.ymax, b.xmin, b.xmax});  // top edge on bottom edge: horizontal contact
  }
  return TouchingLength(std::move(alongX), tol) + TouchingLength(std::move(alongY), tol);
}

std::string WriteRectsToFile(const TNestRectList& rects, const TRect2D& plate, const std::string& text) {
  try {
    auto file = TDebugGeometryFile::Create("NestRects");
    if (!file) return {};
    std::string line = text;
    for (char& ch : line)
      if (ch == '\n' || ch == '\r') ch = ' ';
    std::ostream& out = file->Stream();
    out << "# " << line << '\n';
    out << "# plate\n";
    TGeometryLog::WriteToFile(std::vector<TVPolyline2D>{TVPolyline2D::FromRect(plate)}, out, "#0000FF", false);
    for (std::size_t i = 0; i < rects.size(); ++i) {
      const TNestRect& r = rects[i];
      out << Format("# rect %zu id %d amount %d value %g\n", i, r.Id, r.Amount, r.Value);
      TGeometryLog::WriteToFile(std::vector<TVPolyline2D>{TVPolyline2D::FromRect(r.Rect)}, out, "#FF0000", false);
    }
    std::string name = file->FileName();
    // The name is handed out only if closing succeeds, so a failed close looks to the caller like
    // no file at all.
    return file->Close() ? name : std::string();
  } catch (...) {
    return {};
  }
}

}  // namespace quorvan
