// Polylines, rings and polygons with holes (double coordinates, model units).
//
// Conventions of the whole geometry layer:
// - A ring is a closed polyline: its last point repeats its first. CheckClosed(tol) is true when
//   they agree within tol (1e-6 by default) and then makes them exactly equal.
// - In a polygon with holes ring 0 is the outer ring and later rings are holes, by position, not by
//   orientation. SetIsClockwise(false) turns outer rings counter-clockwise and holes clockwise;
//   counter-clockwise area is positive.
// - Mirroring is about the x axis (y -> -y) and reverses the orientation of every ring; it is the
//   point mirror TPoint2DUtils::YMirror applied to every point. An outline mirrored and then
//   turned by r, placed at t, stands where the unmirrored outline placed with (−r, YMirror(t))
//   stands after mirroring (YMirror turns a turn by r into one by −r).
// - GravityOutline is the centre of gravity of the material (outer rings count positive, holes
//   negative, by position; rings of fewer than 3 points are passed over); without material the
//   mean of all points, and (0, 0) without points.
// - All types are plain values: copying copies the points; Clone() is the explicit copy.
// - RemoveRedundant(tol, dropRepeated, dropCollinear) thins a polyline without moving it by more
//   than tol: the first and the last point stay (so a closed ring stays closed and an open line
//   keeps its ends). dropRepeated drops every point within tol of the point kept before it, and the
//   kept points just before the last one that lie within tol of it. dropCollinear then drops
//   the points of every run that lies within tol of the straight segment between the kept points
//   on either side of it, so straight stretches become one segment while a line that turns back
//   keeps its turning point. A line of one point, or all of whose points lie within tol of its
//   first, becomes that one point. Open remnant lines pass through it (0.001, true, true) before
//   they are made into zero-width rings: every edge of the ring is then longer than the collision
//   tolerances and every vertex is a true corner.
// - Segments: segment i of a polyline runs from point i to point i + 1 (i < Count − 1); a closed
//   ring's closing edge is its last segment. Line, TotalLength, CalcParamByPoint and
//   CalcTravelPos walk these segments only. A polyline parameter t is a segment index plus the
//   fraction along that segment.
// - Point relations of RelationWithPoint: 0 on the boundary (within tol), 1 inside, 2 outside
//   (even-odd rule over the points taken as a closed ring), so that "≤ 1" reads "not outside".
// - Corner types of CornerType, by the ring's own orientation (a ring of zero area is read as
//   counter-clockwise): 1 convex, 2 straight (the turn within 1e-9 rad of none, or a vertex
//   without two distinct neighbours), 3 reflex (the material angle above π).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "platform/geometry/Line2D.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

using TVPoint2DList = std::vector<TPoint2D>;

// A new list of the Count points of List from index Start on; it stops at the end of List, and a
// negative Start or Count counts as 0.
inline TVPoint2DList Snip(const TVPoint2DList& List, std::int64_t Start, std::int64_t Count) {
  const auto size = static_cast<std::int64_t>(List.size());
  const std::int64_t from = std::clamp<std::int64_t>(Start, 0, size);
  const std::int64_t to = from + std::clamp<std::int64_t>(Count, 0, size - from);
  return TVPoint2DList(List.begin() + from, List.begin() + to);
}

// Relation of a point to a closed ring.
enum TPointRelation : int { prOutside = 0, prInside = 1, prOnEdge = 2 };

class TVPolyline2D {
 public:
  TVPolyline2D() = default;
  explicit TVPolyline2D(TVPoint2DList points) : FPoints(std::move(points)) {}
  TVPolyline2D(std::initializer_list<TPoint2D> points) : FPoints(points) {}
  // The closed outline of a rectangle: (xmin, ymin), (xmax, ymin), (xmax, ymax), (xmin, ymax), back
  // to (xmin, ymin); counter-clockwise.
  static TVPolyline2D FromRect(const TRect2D& r);

  std::size_t Count() const { return FPoints.size(); }
  bool Empty() const { return FPoints.empty(); }
  const TPoint2D& operator[](std::size_t i) const { return FPoints[i]; }
  TPoint2D& operator[](std::size_t i) { return FPoints[i]; }
  const TPoint2D& First() const { return FPoints.front(); }
  const TPoint2D& Last() const { return FPoints.back(); }
  const TVPoint2DList& Points() const { return FPoints; }
  TVPoint2DList& Points() { return FPoints; }
  void Add(const TPoint2D& p) { FPoints.push_back(p); }
  void Clear() { FPoints.clear(); }
  TVPolyline2D Clone() const { return *this; }

  // Last point equals the first within tol; when true the last point is set to the first.
  bool CheckClosed(double tol = 1e-6);
  bool IsClosed(double tol = 1e-6) const;
  // Appends the first point when the ring is not closed within tol.
  void Close(double tol = 1e-6);
  // Number of distinct vertices of a closed ring (the repeated last point not counted).
  std::size_t VertexCount() const;
  // Drops repeated and collinear points (see the header comment).
  void RemoveRedundant(double tol, bool dropRepeated, bool dropCollinear);

  // Signed area by the shoelace formula over the points as a closed ring; counter-clockwise is
  // positive. Needs no repeated last point.
  double Area() const;
  bool IsClockwise() const { return Area() < 0.0; }
  void SetIsClockwise(bool clockwise);
  void Reverse();
  double Perimeter() const;  // along the points in order (a closed ring includes its closing edge)

  TRect2D BoundBox() const;
  // Area centroid of the ring (the mean of the points for a ring of zero area).
  TPoint2D Gravity() const;
  // Fills hull with the convex hull of the points (TConvexHullCalculator, GeometryAlgo.cpp).
  void ConvexHull(TVPolyline2D& hull) const;

  void Move(const TPoint2D& v);
  void Rotate(double radian);                          // about the origin, counter-clockwise
  void Rotate(double radian, const TPoint2D& center);
  // Exact quarter turns about the origin: +90° maps (x, y) to (−y, x), −90° to (y, −x).
  void Rotate90();
  void RotateNeg90();
  void MirrorX();                                      // y -> -y
  bool operator==(const TVPolyline2D& o) const { return FPoints == o.FPoints; }
  // Where the point lies with respect to the points taken as a closed ring: prOnEdge within tol
  // of an edge (or of the only point), else prInside or prOutside by the even-odd rule.
  TPointRelation PointRelation(const TPoint2D& p, double tol) const;
  // The same in the codes of the header comment: 0 boundary, 1 inside, 2 outside.
  int RelationWithPoint(const TPoint2D& p, double tol = 1e-6) const;

  // The points as a ring (closed or not, either orientation) form a rectangle within tol: after
  // dropping repeated and straight vertices four corners are left whose diagonals bisect each
  // other and have equal lengths. With axisParallel every side also runs along an axis. A flat
  // ring is no rectangle.
  bool IsRect(bool axisParallel, double tol = 1e-6) const;

  // Segment i (see the header comment); an index out of range raises ENestError.
  TLine2D Line(std::size_t i) const;
  // Length of all segments (the same measure as Perimeter).
  double TotalLength() const { return Perimeter(); }
  // Parameter of the point of the segments nearest to p (the first segment on a tie): segment
  // index plus the fraction of the foot along it. −1 when there is no segment or the nearest
  // distance exceeds maxDistance.
  double CalcParamByPoint(const TPoint2D& p, double maxDistance = std::numeric_limits<double>::infinity()) const;
  // Crossings of the segments with the segment a–b, sorted along a–b, crossings closer than tol
  // to one another reported once. A segment running along a–b (within tol) is an overlap: with
  // withOverlaps its two ends go to overlaps as a pair (in their order along a–b), without it it
  // is left out of both lists. Both lists are appended to. (The line-arc outline's CrossWith on
  // the same points.)
  void CrossWith(const TPoint2D& a, const TPoint2D& b, TVPoint2DList& crossings,
                 std::vector<std::pair<TPoint2D, TPoint2D>>& overlaps, bool withOverlaps,
                 double tol = 1e-6) const;
  // The point reached after travelling distance along the segments from the start of segment
  // `segment`. The travel wraps: past the last point it goes on from the first point (the same
  // point on a closed ring), and a negative distance travels backwards. Meant for closed rings.
  // A segment index out of range raises ENestError; without length the travel stays at the
  // segment's start.
  TPoint2D CalcTravelPos(std::size_t segment, double distance) const;
  // Corner type of vertex i (see the header comment); a closed ring's last point stands for its
  // first. An index out of range raises ENestError.
  int CornerType(std::size_t i) const;
  // Preparation before walks and corner tests: repeated points and points on the straight line
  // between their neighbours (within 1e-6) are dropped; a closed ring stays closed and also
  // loses its first point when that is such a point (it then starts at the next kept vertex).
  void Prepare();

 private:
  TVPoint2DList FPoints;
};

// A list of polylines: a vector with the operations on all of its polylines.
class TVPolyline2DList : public std::vector<TVPolyline2D> {
 public:
  using std::vector<TVPolyline2D>::vector;
  TVPolyline2DList() = default;
  explicit TVPolyline2DList(std::vector<TVPolyline2D> items) : std::vector<TVPolyline2D>(std::move(items)) {}

  void Add(TVPolyline2D p) { push_back(std::move(p)); }
  void Rotate(double radian);  // every polyline about the origin, counter-clockwise
  void Move(const TPoint2D& v);
  TRect2D BoundBox() const;    // of all points; invalid for no points
  // Orders by absolute area, smallest first when smallestFirst, else largest first; equal areas
  // keep their order. (TVHPolygon::SortByArea takes the flag the other way round.)
  void SortByArea(bool smallestFirst);
};

class TVHPolygon {
 public:
  TVHPolygon() = default;
  explicit TVHPolygon(TVPolyline2D outer) { FRings.push_back(std::move(outer)); }
  explicit TVHPolygon(std::vector<TVPolyline2D> rings) : FRings(std::move(rings)) {}

  std::size_t Count() const { return FRings.size(); }
  bool Empty() const { return FRings.empty(); }
  const TVPolyline2D& operator[](std::size_t i) const { return FRings[i]; }
  TVPolyline2D& operator[](std::size_t i) { return FRings[i]; }
  const TVPolyline2D& Outer() const { return FRings.front(); }
  TVPolyline2D& Outer() { return FRings.front(); }
  std::size_t HoleCount() const { return FRings.empty() ? 0 : FRings.size() - 1; }
  const std::vector<TVPolyline2D>& Rings() const { return FRings; }
  std::vector<TVPolyline2D>& Rings() { return FRings; }
  void Add(TVPolyline2D ring) { FRings.push_back(std::move(ring)); }
  void Delete(std::size_t i) { FRings.erase(FRings.begin() + static_cast<std::ptrdiff_t>(i)); }
  void Clear() { FRings.clear(); }
  TVHPolygon Clone() const { return *this; }
  // Orders the rings by absolute area, largest first when descending (else smallest first); rings
  // of equal area keep their order.
  void SortByArea(bool descending);

  bool CheckClosed(double tol = 1e-6);  // every ring; true when all are closed
  // Material area: |outer| − Σ|holes|.
  double Area() const;
  void SetIsClockwise(bool clockwise);  // the outer ring as asked, holes the other way
  TRect2D BoundBox() const;             // of the outer ring
  void Move(const TPoint2D& v);
  void Rotate(double radian);
  void Rotate(double radian, const TPoint2D& center);
  void MirrorX();
  bool operator==(const TVHPolygon& o) const { return FRings == o.FRings; }
  // The same rings in the same order, each with the same number of points, every point within
  // tol of its counterpart in both coordinates.
  bool IsEqualTo(const TVHPolygon& o, double tol = 1e-6) const;

 private:
  std::vector<TVPolyline2D> FRings;
};

class TVHPolygonList {
 public:
  TVHPolygonList() = default;
  explicit TVHPolygonList(std::vector<TVHPolygon> items) : FItems(std::move(items)) {}

  std::size_t Count() const { return FItems.size(); }
  bool Empty() const { return FItems.empty(); }
  const TVHPolygon& operator[](std::size_t i) const { return FItems[i]; }
  TVHPolygon& operator[](std::size_t i) { return FItems[i]; }
  const std::vector<TVHPolygon>& Items() const { return FItems; }
  std::vector<TVHPolygon>& Items() { return FItems; }
  void Add(TVHPolygon p) { FItems.push_back(std::move(p)); }
  void Delete(std::size_t i) { FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i)); }
  void Clear() { FItems.clear(); }
  TVHPolygonList Clone() const { return *this; }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }
  auto begin() { return FItems.begin(); }
  auto end() { return FItems.end(); }

  bool CheckClosed(double tol = 1e-6);
  double Area() const;  // sum of the material areas
  void SetIsClockwise(bool clockwise);
  TRect2D BoundBox() const;
  // Centre of gravity of the material (see the header comment).
  TPoint2D GravityOutline() const;
  void Move(const TPoint2D& v);
  void Rotate(double radian);
  void Rotate(double radian, const TPoint2D& center);
  void MirrorX();
  bool operator==(const TVHPolygonList& o) const { return FItems == o.FItems; }

 private:
  std::vector<TVHPolygon> FItems;
};

}  // namespace quorvan
