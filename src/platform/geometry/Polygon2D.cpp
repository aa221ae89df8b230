/*
 * Implements rings of points, polygons made of an outer ring followed by holes, and lists of such
 * polygons. The geometry proper is worked out on single rings; polygons and lists loop over their
 * parts and combine the results, with ring 0 taken as the outer ring. A ring may repeat its first
 * point at the end or leave the closing edge implied, and methods differ in whether they count
 * that edge. Some closure tests are exact, so CheckClosed or Close should run first on rings whose
 * ends only nearly meet.
 */
#include "platform/geometry/Polygon2D.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/geometry/GeometryUtils.h"
#include "platform/geometry/LABPolygon.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

// Starts at the lower left corner and runs counter-clockwise for an ordered rectangle; the fifth
// point repeats the first exactly, so VertexCount answers 4.
TVPolyline2D TVPolyline2D::FromRect(const TRect2D& r) {
  return TVPolyline2D({{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmax, r.ymax}, {r.xmin, r.ymax}, {r.xmin, r.ymin}});
}

bool TVPolyline2D::IsClosed(double tol) const {
  return FPoints.size() >= 2 && FPoints.front().Equals(FPoints.back(), tol);
}

// Snaps the last point onto the first when they agree within tol, so that the exact comparisons in
// VertexCount and Prepare then see a closed ring.
bool TVPolyline2D::CheckClosed(double tol) {
  if (!IsClosed(tol)) return false;
  FPoints.back() = FPoints.front();
  return true;
}

// Calling it again adds nothing. A single point becomes two equal points.
void TVPolyline2D::Close(double tol) {
  if (FPoints.empty()) return;
  if (!CheckClosed(tol)) FPoints.push_back(FPoints.front());
}

std::size_t TVPolyline2D::VertexCount() const {
  std::size_t n = FPoints.size();
  // Exact comparison: ends that differ by rounding count as two vertices.
  if (n >= 2 && FPoints.front() == FPoints.back()) --n;
  return n;
}

namespace {

double PointSegmentDistance(const TPoint2D& p, const TPoint2D& a, const TPoint2D& b) {
  const TPoint2D d = b - a;
  const double l2 = d.SqrLength();
  if (l2 == 0.0) return p.DistanceTo(a);
  // Clamping keeps the foot on the segment: for a = (0, 0), b = (10, 0) and p = (13, 4), t falls
  // from 1.3 to 1 and the distance is 5, not 4.
  const double t = std::clamp((p - a).DotMul(d) / l2, 0.0, 1.0);
  return p.DistanceTo(a + d * t);
}

}  // namespace

void TVPolyline2D::RemoveRedundant(double tol, bool dropRepeated, bool dropCollinear) {
  if (FPoints.size() < 2) return;
  if (dropRepeated) {
    TVPoint2DList kept{FPoints.front()};
    // The last point is left out here and handled below, so the end of the polyline, or the
    // closing point of a ring, survives exactly.
    for (std::size_t i = 1; i + 1 < FPoints.size(); ++i) {
      if (FPoints[i].DistanceTo(kept.back()) > tol) kept.push_back(FPoints[i]);
    }
    // The last point stays in place of the kept points just before it that lie within tol of it.
    const TPoint2D last = FPoints.back();
    while (kept.size() > 1 && last.DistanceTo(kept.back()) <= tol) kept.pop_back();
    // Fails only when everything has collapsed onto the first point; the result is then that one
    // point.
    if (last.DistanceTo(kept.back()) > tol) kept.push_back(last);
    FPoints = std::move(kept);
  }
  if (dropCollinear && FPoints.size() > 2) {
    // Grow each segment from its anchor for as long as every point passed over stays within tol.
    TVPoint2DList kept{FPoints.front()};
    // Index of the last kept point. For (0, 0), (1, 0), (2, 0), (2, 1) the segment to j = 2
    // passes, the one to j = 3 misses (1, 0), so (2, 0) is kept and becomes the anchor. The first
    // point is never tested, even on a closed ring.
    std::size_t anchor = 0;
    for (std::size_t j = 2; j < FPoints.size(); ++j) {
      bool straight = true;
      for (std::size_t k = anchor + 1; k < j && straight; ++k) {
        straight = PointSegmentDistance(FPoints[k], FPoints[anchor], FPoints[j]) <= tol;
      }
      if (!straight) {
        anchor = j - 1;
        kept.push_back(FPoints[anchor]);
      }
    }
    kept.push_back(FPoints.back());
    FPoints = std::move(kept);
  }
}

// Signed: positive for counter-clockwise, negative for clockwise. A repeated closing point adds a
// zero term, so closed and unclosed rings give the same value.
double TVPolyline2D::Area() const {
  std::size_t n = FPoints.size();
  if (n < 3) return 0.0;
  // Relative to the first point, for precision far from the origin.
  const TPoint2D o = FPoints[0];
  double s = 0.0;
  for (std::size_t i = 1; i + 1 < n; ++i) s += (FPoints[i] - o).CrossMul(FPoints[i + 1] - o);
  return s * 0.5;
}

void TVPolyline2D::SetIsClockwise(bool clockwise) {
  double a = Area();
  // A ring without area has no direction to set and keeps its order.
  if (a == 0.0) return;
  if ((a < 0.0) != clockwise) Reverse();
}

void TVPolyline2D::Reverse() { std::reverse(FPoints.begin(), FPoints.end()); }

// Sums stored segments only; the implied closing edge of an unclosed ring is not included.
double TVPolyline2D::Perimeter() const {
  double s = 0.0;
  for (std::size_t i = 1; i < FPoints.size(); ++i) s += FPoints[i].DistanceTo(FPoints[i - 1]);
  return s;
}

TRect2D TVPolyline2D::BoundBox() const {
  TRect2D r = TRect2D::Invalid();
  for (const auto& p : FPoints) r.Extend(p);
  return r;
}

// Centroid of the enclosed area, with the closing edge supplied by the modulo. The sign of the
// direction cancels in the division, so clockwise rings give the same point.
TPoint2D TVPolyline2D::Gravity() const {
  std::size_t n = FPoints.size();
  if (n == 0) return {};
  const TPoint2D o = FPoints[0];
  double a2 = 0.0, cx = 0.0, cy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    TPoint2D p = FPoints[i] - o, q = FPoints[(i + 1) % n] - o;
    double c = p.CrossMul(q);
    a2 += c;
    cx += (p.x + q.x) * c;
    cy += (p.y + q.y) * c;
  }
  // Without area the division below would fail, so the plain mean of the points is used; a
  // repeated closing point counts twice in it.
  if (std::fabs(a2) < 1e-300) {
    TPoint2D m;
    for (const auto& p : FPoints) m += p;
    return m / static_cast<double>(n);
  }
  // a2 is twice the area, hence 3 · a2 for the usual 6 · area. The triangle (0, 0), (3, 0), (0, 3)
  // gives a2 = 9 and cx = 27, so x = 27 / 27 = 1.
  return TPoint2D(cx / (3.0 * a2), cy / (3.0 * a2)) + o;
}

void TVPolyline2D::Move(const TPoint2D& v) {
  for (auto& p : FPoints) p += v;
}

void TVPolyline2D::Rotate(double radian) {
  // Leaves the coordinates untouched at zero; the overload with a centre still makes its two
  // moves, which can round.
  if (radian == 0.0) return;
  double c = std::cos(radian), s = std::sin(radian);
  for (auto& p : FPoints) p = TPoint2D(p.x * c - p.y * s, p.x * s + p.y * c);
}

void TVPolyline2D::Rotate(double radian, const TPoint2D& center) {
  Move(-center);
  Rotate(radian);
  Move(center);
}

// Point order is kept, so the mirrored ring runs the other way round and Area changes sign.
void TVPolyline2D::MirrorX() {
  for (auto& p : FPoints) p.y = -p.y;
}

bool TVHPolygon::CheckClosed(double tol) {
  bool all = true;
  // The call stands before "&& all" so that later rings are still snapped after one has failed.
  for (auto& r : FRings) all = r.CheckClosed(tol) && all;
  return all;
}

// Uses absolute ring areas, so the result does not depend on ring directions, only on the outer
// ring being first.
double TVHPolygon::Area() const {
  if (FRings.empty()) return 0.0;
  double a = std::fabs(FRings[0].Area());
  for (std::size_t i = 1; i < FRings.size(); ++i) a -= std::fabs(FRings[i].Area());
  return a;
}

void TVHPolygon::SetIsClockwise(bool clockwise) {
  // Holes run opposite to the outer ring.
  for (std::size_t i = 0; i < FRings.size(); ++i) FRings[i].SetIsClockwise(i == 0 ? clockwise : !clockwise);
}

// Areas are computed once per ring and the rings then moved by index. Other methods read ring 0 as
// the outer ring, so an ascending sort can put a hole in that place.
void TVHPolygon::SortByArea(bool descending) {
  std::vector<std::pair<double, std::size_t>> keys;
  keys.reserve(FRings.size());
  for (std::size_t i = 0; i < FRings.size(); ++i) keys.emplace_back(std::fabs(FRings[i].Area()), i);
  std::stable_sort(keys.begin(), keys.end(), [descending](const auto& a, const auto& b) {
    return descending ? a.first > b.first : a.first < b.first;
  });
  std::vector<TVPolyline2D> rings;
  rings.reserve(FRings.size());
  for (const auto& k : keys) rings.push_back(std::move(FRings[k.second]));
  FRings = std::move(rings);
}

TRect2D TVHPolygon::BoundBox() const { return FRings.empty() ? TRect2D::Invalid() : FRings[0].BoundBox(); }

void TVHPolygon::Move(const TPoint2D& v) {
  for (auto& r : FRings) r.Move(v);
}
void TVHPolygon::Rotate(double radian) {
  for (auto& r : FRings) r.Rotate(radian);
}
void TVHPolygon::Rotate(double radian, const TPoint2D& center) {
  for (auto& r : FRings) r.Rotate(radian, center);
}
void TVHPolygon::MirrorX() {
  for (auto& r : FRings) r.MirrorX();
}

bool TVHPolygonList::CheckClosed(double tol) {
  bool all = true;
  for (auto& p : FItems) all = p.CheckClosed(tol) && all;
  return all;
}

double TVHPolygonList::Area() const {
  double a = 0.0;
  for (const auto& p : FItems) a += p.Area();
  return a;
}

void TVHPolygonList::SetIsClockwise(bool clockwise) {
  for (auto& p : FItems) p.SetIsClockwise(clockwise);
}

TRect2D TVHPolygonList::BoundBox() const {
  TRect2D r = TRect2D::Invalid();
  for (const auto& p : FItems) r.Extend(p.BoundBox());
  return r;
}

// Area-weighted mean of the ring centroids. A 10 × 10 square centred at x = 5 with a 2 × 2 hole
// centred at x = 8 gives (500 − 32) / 96 = 4.875.
TPoint2D TVHPolygonList::GravityOutline() const {
  double area = 0.0;
  TPoint2D moment;
  for (const TVHPolygon& polygon : FItems) {
    for (std::size_t r = 0; r < polygon.Count(); ++r) {
      const TVPolyline2D& ring = polygon[r];
      if (ring.Count() < 3) continue;
      double a = std::fabs(ring.Area());
      if (r > 0) a = -a;  // holes take material away
      area += a;
      moment += ring.Gravity() * a;
    }
  }
  if (std::fabs(area) > 1e-300) return moment / area;
  // No net area: fall back to the mean of all stored points.
  TPoint2D sum;
  std::size_t n = 0;
  for (const TVHPolygon& polygon : FItems) {
    for (const TVPolyline2D& ring : polygon.Rings()) {
      for (const TPoint2D& p : ring.Points()) {
        sum += p;
        ++n;
      }
    }
  }
  return n == 0 ? TPoint2D() : sum / static_cast<double>(n);
}

void TVHPolygonList::Move(const TPoint2D& v) {
  for (auto& p : FItems) p.Move(v);
}
void TVHPolygonList::Rotate(double radian) {
  for (auto& p : FItems) p.Rotate(radian);
}
void TVHPolygonList::Rotate(double radian, const TPoint2D& center) {
  for (auto& p : FItems) p.Rotate(radian, center);
}
void TVHPolygonList::MirrorX() {
  for (auto& p : FItems) p.MirrorX();
}

}  // namespace quorvan

namespace quorvan {

namespace {

double SegmentDistance(const TPoint2D& p, const TPoint2D& a, const TPoint2D& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // A zero-length segment takes t = 0, which gives the distance to a.
  double t = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace

TPointRelation TVPolyline2D::PointRelation(const TPoint2D& p, double tol) const {
  const std::size_t n = FPoints.size();
  if (n == 0) return prOutside;
  if (n == 1) return p.DistanceTo(FPoints[0]) <= tol ? prOnEdge : prOutside;
  // Edges come first, so a point within tol of the boundary is on the edge whichever side it lies
  // on. The modulo adds the closing edge of an unclosed ring.
  for (std::size_t i = 0; i < n; ++i) {
    const TPoint2D& a = FPoints[i];
    const TPoint2D& b = FPoints[(i + 1) % n];
    if (SegmentDistance(p, a, b) <= tol) return prOnEdge;
  }
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const TPoint2D& a = FPoints[i];
    const TPoint2D& b = FPoints[j];
    // Even-odd count of crossings to the right of p. An end at exactly p.y counts as not above, so
    // a shared vertex is not counted twice, and horizontal edges are skipped, which keeps the
    // division below from dividing by zero.
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (p.x < x) inside = !inside;
    }
  }
  return inside ? prInside : prOutside;
}

// Compares points by position: the same ring started at another vertex, reversed, or closed in
// only one of the two is not equal.
bool TVHPolygon::IsEqualTo(const TVHPolygon& o, double tol) const {
  if (FRings.size() != o.FRings.size()) return false;
  for (std::size_t r = 0; r < FRings.size(); ++r) {
    const TVPoint2DList& a = FRings[r].Points();
    const TVPoint2DList& b = o.FRings[r].Points();
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::fabs(a[i].x - b[i].x) > tol || std::fabs(a[i].y - b[i].y) > tol) return false;
  }
  return true;
}

}  // namespace quorvan

// --- Quarter turns, relations, rectangles, segment walks and corner types ---------------------

namespace quorvan {

namespace {

// The distinct vertices of the points taken as a ring, without repeated and straight vertices
// (within tol), across the closing point too.
TVPoint2DList RingCorners(const TVPoint2DList& points, double tol) {
  TVPoint2DList v;
  for (const TPoint2D& p : points)
    if (v.empty() || p.DistanceTo(v.back()) > tol) v.push_back(p);
  while (v.size() > 1 && v.back().DistanceTo(v.front()) <= tol) v.pop_back();
  bool changed = true;
  // Dropping a vertex changes the segments of its neighbours, so passes repeat until one removes
  // nothing.
  while (changed && v.size() >= 3) {
    changed = false;
    for (std::size_t i = 0; i < v.size() && v.size() >= 3; ++i) {
      const TPoint2D& a = v[(i + v.size() - 1) % v.size()];
      const TPoint2D& c = v[(i + 1) % v.size()];
      if (SegmentDistance(v[i], a, c) <= tol) {
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        // Tests the vertex that moved into this place; at i = 0 the unsigned value wraps and ++i
        // brings it back to 0.
        --i;
      }
    }
  }
  return v;
}

}  // namespace

// Swaps coordinates instead of using sine and cosine, so quarter turns are exact: (1, 0) becomes
// (0, 1).
void TVPolyline2D::Rotate90() {
  for (auto& p : FPoints) p = TPoint2D(-p.y, p.x);
}

void TVPolyline2D::RotateNeg90() {
  for (auto& p : FPoints) p = TPoint2D(p.y, -p.x);
}

int TVPolyline2D::RelationWithPoint(const TPoint2D& p, double tol) const {
  switch (PointRelation(p, tol)) {
    case prOnEdge: return 0;
    case prInside: return 1;
    default: return 2;
  }
}

// Works on the cleaned corners, so extra points along a side do no harm. Four corners form a
// rectangle when the diagonals share a midpoint and have equal length.
bool TVPolyline2D::IsRect(bool axisParallel, double tol) const {
  const TVPoint2DList v = RingCorners(FPoints, tol);
  if (v.size() != 4) return false;
  const TPoint2D d1 = v[2] - v[0], d2 = v[3] - v[1];
  if (std::fabs(d1.CrossMul(d2)) <= tol * (d1.Length() + d2.Length())) return false;  // flat
  // The difference of the sums is twice the gap between the midpoints, hence 2 · tol.
  if (((v[0] + v[2]) - (v[1] + v[3])).Length() > 2.0 * tol) return false;
  if (std::fabs(d1.Length() - d2.Length()) > 2.0 * tol) return false;
  if (!axisParallel) return true;
  for (std::size_t i = 0; i < 4; ++i) {
    const TPoint2D e = v[(i + 1) % 4] - v[i];
    if (std::fabs(e.x) > tol && std::fabs(e.y) > tol) return false;
  }
  return true;
}

TLine2D TVPolyline2D::Line(std::size_t i) const {
  if (i + 1 >= FPoints.size()) throw ENestError("[Error] TVPolyline2D.Line: index out of range");
  return TLine2D(FPoints[i], FPoints[i + 1]);
}

// The answer is segment index plus fraction: on (0, 0), (10, 0), (10, 10) the point (10, 5) gives
// 1.5. It is −1 when nothing lies within maxDistance or there is no segment.
double TVPolyline2D::CalcParamByPoint(const TPoint2D& p, double maxDistance) const {
  double best = std::numeric_limits<double>::infinity(), t = -1.0;
  for (std::size_t i = 0; i + 1 < FPoints.size(); ++i) {
    const TPoint2D& a = FPoints[i];
    const TPoint2D d = FPoints[i + 1] - a;
    const double l2 = d.SqrLength();
    const double f = l2 > 0.0 ? std::clamp((p - a).DotMul(d) / l2, 0.0, 1.0) : 0.0;
    const double dist = p.DistanceTo(a + d * f);
    // Strict, so on a tie the earlier segment wins: a shared corner is reported as the end of the
    // segment before it.
    if (dist < best) {
      best = dist;
      t = static_cast<double>(i) + f;
    }
  }
  return best <= maxDistance ? t : -1.0;
}

void TVPolyline2D::CrossWith(const TPoint2D& a, const TPoint2D& b, TVPoint2DList& crossings,
                             std::vector<std::pair<TPoint2D, TPoint2D>>& overlaps, bool withOverlaps,
                             double tol) const {
  std::vector<TLABCrossing> found;
  std::vector<std::pair<TLABCrossing, TLABCrossing>> along;
  // The line-arc outline does the intersection; results are appended and the callers' lists are
  // not cleared.
  TLABPolyline(*this).CrossWith(a, b, found, along, withOverlaps, tol);
  for (const TLABCrossing& c : found) crossings.push_back(c.point);
  for (const auto& o : along) overlaps.emplace_back(o.first.point, o.second.point);
}

// Walks from the start of the segment, wrapping past the end. On a closed square of side 10,
// segment 1 and distance 35 use up segments 1, 2 and 3 and stop 5 along segment 0; distance −5
// wraps to the same point.
TPoint2D TVPolyline2D::CalcTravelPos(std::size_t segment, double distance) const {
  const std::size_t n = FPoints.size();
  if (segment + 1 >= n) throw ENestError("[Error] TVPolyline2D.CalcTravelPos: segment out of range");
  const double total = Perimeter();
  if (!(total > 0.0) || !std::isfinite(distance)) return FPoints[segment];
  double rest = std::fmod(distance, total);
  if (rest < 0.0) rest += total;
  std::size_t i = segment;
  for (std::size_t guard = 0; guard <= n; ++guard) {
    const double len = FPoints[i].DistanceTo(FPoints[i + 1]);
    // Zero-length segments are passed over, which avoids 0 / 0.
    if (rest <= len && len > 0.0) return FPoints[i] + (FPoints[i + 1] - FPoints[i]) * (rest / len);
    rest -= len;
    i = i + 2 >= n ? 0 : i + 1;
  }
  return FPoints[segment];  // only rounding left a remainder beyond one full round
}

// Answers 2 for a straight corner, within 1e-9 of π. Otherwise 1 when the angle is below π on a
// ring of non-negative area or above π on a clockwise one, and 3 in the remaining cases. Area is
// recomputed on each call.
int TVPolyline2D::CornerType(std::size_t i) const {
  if (i >= FPoints.size()) throw ENestError("[Error] TVPolyline2D.CornerType: index out of range");
  const double left = TGeometryUtils::CornerRadian(*this, static_cast<int>(i));
  if (std::fabs(left - std::numbers::pi) <= 1e-9) return 2;
  const bool ccw = Area() >= 0.0;
  return (left < std::numbers::pi) == ccw ? 1 : 3;
}

void TVPolyline2D::Prepare() {
  if (FPoints.size() < 2) return;
  const bool closed = FPoints.front() == FPoints.back();
  if (!closed) {
    RemoveRedundant(1e-6, true, true);
    return;
  }
  // Unlike RemoveRedundant, this can drop the start point too when it lies on a straight side, so
  // the ring may begin elsewhere and is closed anew.
  FPoints = RingCorners(FPoints, 1e-6);
  if (!FPoints.empty()) FPoints.push_back(FPoints.front());
}

void TVPolyline2DList::Rotate(double radian) {
  for (auto& p : *this) p.Rotate(radian);
}

void TVPolyline2DList::Move(const TPoint2D& v) {
  for (auto& p : *this) p.Move(v);
}

TRect2D TVPolyline2DList::BoundBox() const {
  TRect2D r = TRect2D::Invalid();
  for (const auto& p : *this) r.Extend(p.BoundBox());
  return r;
}

// The flag runs opposite to that of TVHPolygon::SortByArea: true puts the smallest first. Sizes
// are absolute areas, and equal ones keep their order.
void TVPolyline2DList::SortByArea(bool smallestFirst) {
  std::stable_sort(begin(), end(), [smallestFirst](const TVPolyline2D& a, const TVPolyline2D& b) {
    const double x = std::fabs(a.Area()), y = std::fabs(b.Area());
    return smallestFirst ? x < y : x > y;
  });
}

}  // namespace quorvan
