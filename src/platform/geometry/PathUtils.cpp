/*
 * Converts between model-unit polygons and the integer paths Clipper works on, and measures, cuts,
 * moves and closes such paths. FillRing and ModelRing carry the two directions: they settle ring
 * orientation by the exact 128-bit area and drop or add the closing point. Path lists become
 * polygons through a Clipper union tree, which AppendNode walks so that an outer node takes its
 * holes and islands follow as polygons of their own. Cutting first grows the region into boxed
 * rings, then splits each segment where it meets them and keeps the stretches inside. Results are
 * returned or written to arguments; no state is kept between calls.
 */
#include "platform/geometry/PathUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/Line2D.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

using i128 = __int128;

// Clipper's coordinate range (hiRange): integer coordinates beyond it cannot be clipped.
constexpr double kMaxIntCoord = 4.6e18;

inline std::int64_t ToInt(double v) {
  double r = std::nearbyint(v);
  // Written as a negated comparison so that NaN fails it too. The check must come before the cast,
  // since converting a double outside the 64-bit range is undefined.
  if (!(std::fabs(r) <= kMaxIntCoord))
    throw ENestError("integer path coordinate out of range: " + std::to_string(v));
  return static_cast<std::int64_t>(r);
}

inline TIntPoint ToIntPoint(const TPoint2D& p, double scale) { return TIntPoint(ToInt(p.x * scale), ToInt(p.y * scale)); }

inline TPoint2D ToModel(const TIntPoint& p, double scale) {
  return {static_cast<double>(p.X) / scale, static_cast<double>(p.Y) / scale};
}

void CheckScale(double scale) {
  // The scale multiplies on the way in and divides on the way out, so zero, negative, infinite and
  // NaN values are refused; NaN fails the first comparison.
  if (!(scale > 0.0) || !std::isfinite(scale)) throw ENestError("invalid integer path scale: " + std::to_string(scale));
}

// Twice the signed area, exact.
i128 Area2(const TPath& path) {
  const std::size_t n = path.size();
  if (n < 3) return 0;
  const TCInt ox = path[0].X, oy = path[0].Y;
  i128 s = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    // Coordinates are taken relative to the first vertex, which keeps the products small for a
    // ring far from the origin. The triangle (0,0), (4,0), (0,3) gives 12, twice its area.
    i128 ax = path[i].X - ox, ay = path[i].Y - oy;
    i128 bx = path[i + 1].X - ox, by = path[i + 1].Y - oy;
    s += ax * by - ay * bx;
  }
  return s;
}

// num / den rounded to the nearest integer, halves to even (den != 0).
std::int64_t RoundDivEven(i128 num, i128 den) {
  if (den < 0) { num = -num; den = -den; }
  i128 q = num / den, r = num % den;
  // C++ division truncates toward zero, so a negative remainder is shifted to get the floor. For
  // −5 / 2: q = −2, r = −1 becomes q = −3, r = 1; that is exactly half and q is odd, so the result
  // is −2.
  if (r < 0) { q -= 1; r += den; }  // floor division: 0 <= r < den
  i128 twice = 2 * r;
  if (twice > den || (twice == den && (q & 1) != 0)) q += 1;
  return static_cast<std::int64_t>(q);
}

// Converts one ring, drops the closing point(s) equal to the first, and orients the path when
// asked (+1 positive, -1 negative, 0 as given).
void FillRing(const TVPolyline2D& ring, double scale, int orient, TPath& path) {
  const TVPoint2DList& pts = ring.Points();
  path.reserve(pts.size());
  for (const TPoint2D& p : pts) path.push_back(ToIntPoint(p, scale));
  while (path.size() > 1 && path.back() == path.front()) path.pop_back();
  if (orient != 0) {
    // Orientation is judged on the rounded points without the closing ones, since rounding can
    // change a very thin ring. A ring of area 0 keeps its given order.
    i128 a = Area2(path);
    if ((orient > 0 && a < 0) || (orient < 0 && a > 0)) std::reverse(path.begin(), path.end());
  }
}

// A ring in model units, counter-clockwise when ccw, closed.
TVPolyline2D ModelRing(const TPath& path, double scale, bool ccw) {
  const std::size_t n = path.size();
  TVPoint2DList pts;
  // An empty path must leave here, because closing the ring below copies its first point.
  if (n == 0) return TVPolyline2D(std::move(pts));
  pts.reserve(n + 1);
  i128 a = Area2(path);
  bool reverse = ccw ? a < 0 : a > 0;
  if (reverse) {
    for (std::size_t i = n; i-- > 0;) pts.push_back(ToModel(path[i], scale));
  } else {
    for (const TIntPoint& p : path) pts.push_back(ToModel(p, scale));
  }
  pts.push_back(pts.front());
  return TVPolyline2D(std::move(pts));
}

// The levels of the tree alternate between outer rings and holes. A square with a hole and an
// island in that hole gives two polygons: the square with its hole, then the island through the
// recursive call.
void AppendNode(const TPolyNode& outer, double scale, TVHPolygonList& out) {
  std::vector<TVPolyline2D> rings;
  rings.reserve(1 + outer.Childs.size());
  rings.push_back(ModelRing(outer.Contour, scale, true));
  for (const TPolyNode* hole : outer.Childs)
    if (!hole->IsOpen()) rings.push_back(ModelRing(hole->Contour, scale, false));
  out.Add(TVHPolygon(std::move(rings)));
  for (const TPolyNode* hole : outer.Childs)
    for (const TPolyNode* island : hole->Childs)
      if (!island->IsOpen()) AppendNode(*island, scale, out);
}

// Crossings with the line u = c, where u is X (kByX) or Y and v the other coordinate. Each edge
// is half-open: it crosses when its lower end (in u, vertices within tol of the line read as on
// it) lies on or below the line and its upper end above it.
template <bool kByX>
void Crossings(const TPath& path, std::int64_t c, std::int64_t tol, bool closed, std::vector<std::int64_t>& out) {
  if (tol < 0) throw ENestError("CalcYByX/CalcXByY: negative tolerance " + std::to_string(tol));
  const std::size_t n = path.size();
  if (n < 2) return;
  auto u = [&](const TIntPoint& p) -> std::int64_t {
    const std::int64_t d = (kByX ? p.X : p.Y) - c;
    return d <= tol && d >= -tol ? 0 : d;  // relative to the line, snapped onto it
  };
  auto v = [](const TIntPoint& p) -> std::int64_t { return kByX ? p.Y : p.X; };
  // An open path lacks the edge from the last vertex back to the first; a closed one reaches it
  // through the wrap to index 0 below.
  const std::size_t edges = closed ? n : n - 1;
  for (std::size_t i = 0; i < edges; ++i) {
    const TIntPoint& a = path[i];
    const TIntPoint& b = path[i + 1 == n ? 0 : i + 1];
    const std::int64_t da = u(a), db = u(b);
    // A vertex on the line reads as below it. A path going up through such a vertex crosses once,
    // a tip touching from below does not cross, and a tip touching from above crosses twice. A
    // closed ring thus gives an even number of crossings, and edges along the line give none.
    if ((da <= 0) == (db <= 0)) continue;
    // A vertex on the line, or snapped onto it, gives its own coordinate; interpolating would move
    // the crossing off the vertex.
    if (da == 0) {
      out.push_back(v(a));
    } else if (db == 0) {
      out.push_back(v(b));
    } else {
      // v(a) + (-da) (v(b) - v(a)) / (db - da), rounded as a whole.
      const i128 den = static_cast<i128>(db) - da;
      // One fraction, so rounding happens once. From (0,0) to (3,2) with x = 1: da = −1, db = 2,
      // den = 3, num = 2, which rounds to 1. den is negative on a descending edge, and
      // RoundDivEven turns the signs.
      const i128 num = static_cast<i128>(v(a)) * den + static_cast<i128>(-da) * (static_cast<i128>(v(b)) - v(a));
      out.push_back(RoundDivEven(num, den));
    }
  }
}

// --- CutByPaths -------------------------------------------------------------------------------

struct TRingBox {
  // Not owned: it points into the list of grown rings, which must stay alive and unchanged for as
  // long as the boxes are used.
  const TPath* path;
  double minx, miny, maxx, maxy;
};

// 1 inside, 0 outside, -1 within half a unit of the ring's boundary.
int PointInRing(double px, double py, const TPath& ring) {
  const std::size_t n = ring.size();
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    double ax = static_cast<double>(ring[j].X), ay = static_cast<double>(ring[j].Y);
    double bx = static_cast<double>(ring[i].X), by = static_cast<double>(ring[i].Y);
    double ex = bx - ax, ey = by - ay;
    double l2 = ex * ex + ey * ey;
    double t = l2 > 0 ? ((px - ax) * ex + (py - ay) * ey) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    double qx = ax + t * ex - px, qy = ay + t * ey - py;
    // The border test comes before the crossing count, since close to an edge the count in doubles
    // could fall either way. 0.25 is the square of half a unit.
    if (qx * qx + qy * qy <= 0.25) return -1;
    // The half-open comparison in Y counts a vertex shared by two edges once, and it rules out
    // horizontal edges, so ey is not zero in the division.
    if ((ay > py) != (by > py)) {
      double xc = ax + (py - ay) * ex / ey;
      if (px < xc) inside = !inside;
    }
  }
  return inside ? 1 : 0;
}

// Inside the clean (non-overlapping) region or on its boundary.
bool InRegion(double px, double py, const std::vector<TRingBox>& rings) {
  bool inside = false;
  for (const TRingBox& r : rings) {
    // The box is widened by one unit so that it does not reject points in the half-unit border
    // band of PointInRing.
    if (px < r.minx - 1 || px > r.maxx + 1 || py < r.miny - 1 || py > r.maxy + 1) continue;
    int k = PointInRing(px, py, *r.path);
    if (k < 0) return true;
    // Parity over the rings puts a point in a hole outside. This needs rings that do not overlap,
    // since a doubly covered area would read as outside.
    if (k > 0) inside = !inside;
  }
  return inside;
}

// Parameters along a→b where the segment meets the ring edges (exact integer tests; the
// parameters themselves as doubles).
void SegmentBreaks(const TIntPoint& a, const TIntPoint& b, const std::vector<TRingBox>& rings, std::vector<double>& ts) {
  const i128 dx = static_cast<i128>(b.X) - a.X, dy = static_cast<i128>(b.Y) - a.Y;
  const double sminx = static_cast<double>(std::min(a.X, b.X)), smaxx = static_cast<double>(std::max(a.X, b.X));
  const double sminy = static_cast<double>(std::min(a.Y, b.Y)), smaxy = static_cast<double>(std::max(a.Y, b.Y));
  const i128 l2 = dx * dx + dy * dy;
  for (const TRingBox& r : rings) {
    if (r.maxx < sminx || r.minx > smaxx || r.maxy < sminy || r.miny > smaxy) continue;
    const TPath& ring = *r.path;
    const std::size_t n = ring.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      const TIntPoint& c = ring[j];
      const TIntPoint& d = ring[i];
      // Cheap rejection in doubles. The conversion keeps the order of integers, so a strict gap
      // here is a real gap and no touching edge is lost.
      if (static_cast<double>(std::max(c.X, d.X)) < sminx || static_cast<double>(std::min(c.X, d.X)) > smaxx ||
          static_cast<double>(std::max(c.Y, d.Y)) < sminy || static_cast<double>(std::min(c.Y, d.Y)) > smaxy)
        continue;
      const i128 ex = static_cast<i128>(d.X) - c.X, ey = static_cast<i128>(d.Y) - c.Y;
      const i128 wx = static_cast<i128>(c.X) - a.X, wy = static_cast<i128>(c.Y) - a.Y;
      const i128 den = dx * ey - dy * ex;
      const i128 nt = wx * ey - wy * ex;  // t = nt / den along a→b
      const i128 ns = wx * dy - wy * dx;  // s = ns / den along c→d
      if (den != 0) {
        // The range 0 to 1 is tested against den without dividing, which keeps it exact; a
        // negative den turns the comparisons round. For a→b from (0,0) to (10,0) and the edge
        // (4,−5)–(4,5): den = 100, nt = 40, ns = 50, so the break is at t = 0.4.
        bool ok = den > 0 ? (nt >= 0 && nt <= den && ns >= 0 && ns <= den) : (nt <= 0 && nt >= den && ns <= 0 && ns >= den);
        if (ok) ts.push_back(static_cast<double>(nt) / static_cast<double>(den));
      } else if (ns == 0) {  // collinear: the edge's ends on the segment
        i128 n1 = wx * dx + wy * dy;
        i128 n2 = (wx + ex) * dx + (wy + ey) * dy;
        if (n1 > 0 && n1 < l2) ts.push_back(static_cast<double>(n1) / static_cast<double>(l2));
        if (n2 > 0 && n2 < l2) ts.push_back(static_cast<double>(n2) / static_cast<double>(l2));
      }
    }
  }
}

}  // namespace

TIntPoint TPathUtils::CreateIntPoint(const TPoint2D& p, double scale) { return ToIntPoint(p, scale); }

TPoint2D TPathUtils::CreatePoint2D(const TIntPoint& p, double scale) { return ToModel(p, scale); }

TPath TPathUtils::CreatePath(const TVPolyline2D& ring, double scale) {
  CheckScale(scale);
  TPath path;
  FillRing(ring, scale, 0, path);
  return path;
}

void TPathUtils::AppendPaths(const TVHPolygon& shape, TPaths& paths, double scale) {
  CheckScale(scale);
  const auto& rings = shape.Rings();
  for (std::size_t i = 0; i < rings.size(); ++i) {
    paths.emplace_back();
    // The first ring is made positive and the others negative, whatever their direction in the
    // shape. The rings are added behind what paths already holds; if a coordinate is out of range,
    // the exception leaves the rings appended so far.
    FillRing(rings[i], scale, i == 0 ? 1 : -1, paths.back());
  }
}

TPaths TPathUtils::CreatePaths(const TVHPolygon& shape, double scale) {
  TPaths paths;
  paths.reserve(shape.Count());
  AppendPaths(shape, paths, scale);
  return paths;
}

TPaths TPathUtils::CreatePaths(const TVHPolygonList& shapes, double scale) {
  TPaths paths;
  std::size_t n = 0;
  for (const TVHPolygon& s : shapes) n += s.Count();
  paths.reserve(n);
  for (const TVHPolygon& s : shapes) AppendPaths(s, paths, scale);
  return paths;
}

TVPolyline2D TPathUtils::CreatePolyline(const TPath& path, double scale) {
  CheckScale(scale);
  TVPoint2DList pts;
  if (path.empty()) return TVPolyline2D(std::move(pts));
  pts.reserve(path.size() + 1);
  for (const TIntPoint& p : path) pts.push_back(ToModel(p, scale));
  // The closing point that CreatePath removes is put back. The direction stays as given, unlike in
  // ModelRing.
  pts.push_back(pts.front());
  return TVPolyline2D(std::move(pts));
}

TVHPolygonList TPathUtils::CreateHPolygons(const TPaths& paths, double scale) {
  CheckScale(scale);
  TPolyTree tree;
  // Under even-odd filling the direction of the input rings does not matter, but an area covered
  // by two rings becomes a hole.
  TClipperUtils::Execute(ClipperLib::ctUnion, paths, TPaths(), tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  return CreateHPolygons(tree, scale);
}

TVHPolygonList TPathUtils::CreateHPolygons(const TPolyTree& tree, double scale) {
  CheckScale(scale);
  TVHPolygonList out;
  out.Items().reserve(tree.Childs.size());
  for (const TPolyNode* outer : tree.Childs)
    if (!outer->IsOpen()) AppendNode(*outer, scale, out);
  return out;
}

TVHPolygon TPathUtils::CreateHPolygon(const TPaths& paths, double scale) {
  CheckScale(scale);
  std::vector<TVPolyline2D> rings;
  if (paths.empty()) return TVHPolygon(std::move(rings));
  std::size_t outer = 0;
  i128 best = -1;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    i128 a = Area2(paths[i]);
    if (a < 0) a = -a;
    // The ring of largest absolute area is taken as the outer one and the rest become its holes,
    // without testing that they lie inside it. Doubled areas −50, 400 and 30 make the second ring
    // outer. The start at −1 lets even a ring of area 0 be chosen.
    if (a > best) { best = a; outer = i; }
  }
  rings.reserve(paths.size());
  rings.push_back(ModelRing(paths[outer], scale, true));
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (i != outer) rings.push_back(ModelRing(paths[i], scale, false));
  return TVHPolygon(std::move(rings));
}

TVHPolygonList TPathUtils::CreateStrictSimpleHPolygon(const TPolyNode& node, double scale) {
  TPaths rings;
  rings.reserve(1 + node.Childs.size());
  rings.push_back(node.Contour);
  // Holes of the node are collected, but the islands within them are not; those need a call on
  // their own nodes.
  for (const TPolyNode* child : node.Childs)
    if (!child->IsOpen()) rings.push_back(child->Contour);
  return CreateStrictSimpleHPolygon(rings, scale);
}

TVHPolygonList TPathUtils::CreateStrictSimpleHPolygon(const TPaths& rings, double scale) {
  CheckScale(scale);
  TPolyTree tree;
  // Strictly simple output splits a ring that touches itself at a vertex, so one region can come
  // back as several polygons.
  TClipperUtils::Execute(ClipperLib::ctUnion, rings, TPaths(), tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd,
                         /*strictlySimple=*/true);
  return CreateHPolygons(tree, scale);
}

double TPathUtils::Area(const TPath& path) { return static_cast<double>(Area2(path)) * 0.5; }

std::vector<std::int64_t> TPathUtils::CalcYByX(const TPath& path, std::int64_t x, std::int64_t tolerance,
                                               bool closed) {
  std::vector<std::int64_t> out;
  // Crossings come in path order, not sorted, and the two edges of a touching tip can give the
  // same value twice. A caller that needs intervals sorts them first, as MaxIntersectLength does.
  Crossings<true>(path, x, tolerance, closed, out);
  return out;
}

std::vector<std::int64_t> TPathUtils::CalcXByY(const TPath& path, std::int64_t y, std::int64_t tolerance,
                                               bool closed) {
  std::vector<std::int64_t> out;
  Crossings<false>(path, y, tolerance, closed, out);
  return out;
}

std::vector<std::int64_t> TPathUtils::CalcYByX(const TPaths& paths, std::int64_t x, std::int64_t tolerance,
                                               bool closed) {
  std::vector<std::int64_t> out;
  // The crossings of the rings simply follow one another, so sorting is needed before they are
  // paired into inside intervals.
  for (const TPath& p : paths) Crossings<true>(p, x, tolerance, closed, out);
  return out;
}

std::vector<std::int64_t> TPathUtils::CalcXByY(const TPaths& paths, std::int64_t y, std::int64_t tolerance,
                                               bool closed) {
  std::vector<std::int64_t> out;
  for (const TPath& p : paths) Crossings<false>(p, y, tolerance, closed, out);
  return out;
}

namespace {

// The region grown by the tolerance as clean rings with their boxes (grown keeps the rings).
std::vector<TRingBox> GrownRings(const TPaths& region, double tolerance, TPaths& grown) {
  if (!(tolerance >= 0.0) || !std::isfinite(tolerance))
    throw ENestError("CutByPaths: invalid tolerance " + std::to_string(tolerance));
  {
    ClipperLib::ClipperOffset off;
    try {
      off.AddPaths(region, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
      // The tolerance is in model units and is scaled here. The region is grown so that a path
      // running on its border, or just beyond it through rounding, is kept. Clipper's exceptions
      // leave as ENestError.
      off.Execute(grown, tolerance * IntScale);
    } catch (const ClipperLib::clipperException& e) {
      throw ENestError(std::string("CutByPaths: ") + e.what());
    }
  }
  std::vector<TRingBox> rings;
  rings.reserve(grown.size());
  for (const TPath& r : grown) {
    // Fewer than three points enclose nothing. PointInRing and SegmentBreaks also start from
    // vertex n − 1 and rely on rings not being empty.
    if (r.size() < 3) continue;
    TRingBox b{&r, std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
               -std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    for (const TIntPoint& p : r) {
      double x = static_cast<double>(p.X), y = static_cast<double>(p.Y);
      b.minx = std::min(b.minx, x); b.maxx = std::max(b.maxx, x);
      b.miny = std::min(b.miny, y); b.maxy = std::max(b.maxy, y);
    }
    rings.push_back(b);
  }
  return rings;
}

// The pieces of the open path inside the rings.
TPaths CutPathByRings(const std::vector<TRingBox>& rings, const TPath& path) {
  TPaths pieces;
  if (path.size() < 2 || rings.empty()) return pieces;
  TPath cur;
  auto flush = [&]() {
    // One point is no piece and is dropped. The clear is needed in both cases, since a moved-from
    // path has no defined content.
    if (cur.size() >= 2) pieces.push_back(std::move(cur));
    cur.clear();
  };
  std::vector<double> ts;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const TIntPoint& a = path[i];
    const TIntPoint& b = path[i + 1];
    if (a == b) continue;
    // The segment's own ends frame the breaks, so a segment that meets no ring still forms one
    // interval to test.
    ts.assign({0.0, 1.0});
    SegmentBreaks(a, b, rings, ts);
    std::sort(ts.begin(), ts.end());
    const double ax = static_cast<double>(a.X), ay = static_cast<double>(a.Y);
    const double dx = static_cast<double>(b.X) - ax, dy = static_cast<double>(b.Y) - ay;
    auto at = [&](double t) -> TIntPoint {
      // The ends return the given vertices themselves, so neighbouring segments join exactly and
      // large coordinates do not pass through a double.
      if (t <= 0.0) return a;
      if (t >= 1.0) return b;
      return TIntPoint(ToInt(ax + t * dx), ToInt(ay + t * dy));
    };
    bool extendsSegment = false;  // the piece's last point lies inside this segment
    for (std::size_t k = 0; k + 1 < ts.size(); ++k) {
      double t0 = ts[k], t1 = ts[k + 1];
      // A segment through a ring vertex meets two edges at the same t. Such an empty interval is
      // skipped without a flush, so it does not break the piece in two.
      if (t1 - t0 <= 1e-12) continue;
      // The segment does not cross a ring between two breaks, so the middle decides for the whole
      // interval.
      double tm = 0.5 * (t0 + t1);
      if (!InRegion(ax + tm * dx, ay + tm * dy, rings)) {
        flush();
        extendsSegment = false;
        continue;
      }
      TIntPoint p0 = at(t0), p1 = at(t1);
      if (cur.empty()) cur.push_back(p0);
      // A further interval on the same segment moves the last point instead of adding one. With
      // breaks 0.3 and 0.6 and the stretch up to 0.6 inside, the point at 0.3 is replaced by the
      // one at 0.6, and no needless straight vertex remains.
      if (extendsSegment) cur.back() = p1;
      else if (!(cur.back() == p1)) cur.push_back(p1);
      // At t1 = 1 the last point is a vertex of the path and must stay, so the next segment
      // appends. cur carries over, which lets a piece run on around corners.
      extendsSegment = t1 < 1.0;
    }
  }
  flush();
  // Pieces that rounding shrank to one point are no pieces.
  pieces.erase(std::remove_if(pieces.begin(), pieces.end(),
                              [](const TPath& p) {
                                return std::all_of(p.begin(), p.end(), [&](const TIntPoint& q) { return q == p[0]; });
                              }),
               pieces.end());
  return pieces;
}

}  // namespace

TPaths TPathUtils::CutByPaths(const TPaths& region, const TPath& path, double tolerance) {
  if (path.size() < 2 || region.empty()) return {};
  // Declared here because the boxes hold pointers into it; it has to outlive the cutting.
  TPaths grown;
  const std::vector<TRingBox> rings = GrownRings(region, tolerance, grown);
  return CutPathByRings(rings, path);
}

std::vector<TPaths> TPathUtils::CutEachByPaths(const TPaths& region, const TPaths& paths, double tolerance) {
  std::vector<TPaths> out(paths.size());
  if (paths.empty() || region.empty()) return out;
  TPaths grown;
  // The region is grown once for the whole list. Result i belongs to path i and stays empty when
  // nothing of that path lies inside.
  const std::vector<TRingBox> rings = GrownRings(region, tolerance, grown);
  for (std::size_t i = 0; i < paths.size(); ++i) out[i] = CutPathByRings(rings, paths[i]);
  return out;
}

void TPathUtils::Translate(TPath& path, const TIntPoint& v) {
  for (TIntPoint& p : path) {
    p.X += v.X;
    p.Y += v.Y;
  }
}

void TPathUtils::Translate(TPaths& paths, const TIntPoint& v) {
  for (TPath& p : paths) Translate(p, v);
}

void TPathUtils::Rotate(TPath& path, double radian) {
  if (radian == 0.0) return;
  const double c = std::cos(radian), s = std::sin(radian);
  for (TIntPoint& p : path) {
    // Both old values are read first, since the new Y needs the old X. The turn is about the
    // origin: (10,0) by a quarter turn becomes (0,10). Rounding happens per call, so repeated
    // small turns add up their errors.
    double x = static_cast<double>(p.X), y = static_cast<double>(p.Y);
    p.X = ToInt(x * c - y * s);
    p.Y = ToInt(x * s + y * c);
  }
}

void TPathUtils::Rotate(TPaths& paths, double radian) {
  for (TPath& p : paths) Rotate(p, radian);
}

TIntPoint TPathUtils::LeftTopPoint(const TPath& path, TCInt tolerance) {
  if (path.empty()) return TIntPoint(0, 0);
  TCInt left = path.front().X;
  for (const TIntPoint& p : path) left = std::min(left, p.X);
  const TIntPoint* best = nullptr;
  for (const TIntPoint& p : path) {
    // The tolerance is raised to at least 0, so the left-most vertex itself qualifies and best is
    // set when the loop ends.
    if (p.X - left > std::max<TCInt>(tolerance, 0)) continue;
    if (best == nullptr || p.Y > best->Y) best = &p;
  }
  return *best;
}

TIntRect TPathUtils::IntBoundbox(const TPath& path) {
  // The limits start inverted so that the first vertex sets them all. An empty path returns the
  // inverted box, with left above right.
  TIntRect r{std::numeric_limits<TCInt>::max(), std::numeric_limits<TCInt>::max(), std::numeric_limits<TCInt>::min(),
             std::numeric_limits<TCInt>::min()};
  for (const TIntPoint& p : path) {
    r.left = std::min(r.left, p.X);
    r.right = std::max(r.right, p.X);
    r.top = std::min(r.top, p.Y);
    r.bottom = std::max(r.bottom, p.Y);
  }
  return r;
}

TIntRect TPathUtils::IntBoundbox(const TPaths& paths) {
  TIntRect r{std::numeric_limits<TCInt>::max(), std::numeric_limits<TCInt>::max(), std::numeric_limits<TCInt>::min(),
             std::numeric_limits<TCInt>::min()};
  for (const TPath& path : paths) {
    // The inverted box of an empty path changes nothing in the minima and maxima, so empty paths
    // need no test.
    TIntRect b = IntBoundbox(path);
    r.left = std::min(r.left, b.left);
    r.right = std::max(r.right, b.right);
    r.top = std::min(r.top, b.top);
    r.bottom = std::max(r.bottom, b.bottom);
  }
  return r;
}

void TPathUtils::ClosePath(TPath& path) {
  // A path that already ends at its first point is left alone, so closing twice adds nothing.
  if (!path.empty() && !Equal(path.front(), path.back())) path.push_back(path.front());
}

void TPathUtils::ClosePaths(TPaths& paths) {
  for (TPath& path : paths) ClosePath(path);
}

bool TPathUtils::PointParamOnClosedPath(const TPath& path, const TIntPoint& p, double tolerance, double& u) {
  const TPoint2D q(static_cast<double>(p.X), static_cast<double>(p.Y));
  double best = std::numeric_limits<double>::infinity();
  bool found = false;
  // The path must already repeat its first point at the end, because no edge from last to first is
  // added here.
  for (std::size_t k = 0; k + 1 < path.size(); ++k) {
    const TLine2D edge(TPoint2D(static_cast<double>(path[k].X), static_cast<double>(path[k].Y)),
                       TPoint2D(static_cast<double>(path[k + 1].X), static_cast<double>(path[k + 1].Y)));
    double t;
    const double d = edge.DistanceLimit(q, t);
    // The nearest edge wins, unlike in ParamByPoint, which stops at the first within tolerance. On
    // equal distance the earlier edge stays, so the closing point reads as 0 and not as the last
    // parameter. If no edge qualifies, u is unchanged.
    if (d > tolerance || d >= best) continue;
    best = d;
    u = static_cast<double>(k) + std::clamp(t, 0.0, 1.0);
    found = true;
  }
  return found;
}

}  // namespace quorvan
