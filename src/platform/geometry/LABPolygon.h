// Line-arc outlines: rings made of straight lines and circular arcs, polygons with holes made of such
// rings, and lists of them (double coordinates, model units).
//
// Contract of the line-arc layer:
// - An element (TLABSegment) is a line or an arc. An arc keeps its centre, radius and signed sweep
//   (radians, positive counter-clockwise) exactly, together with its start and end points; a full
//   circle is one arc of sweep ±2π whose start and end coincide. Arcs stay exact through every
//   transformation, so IsCircle, FirstIsCircle and element counts see the true arcs.
// - A TLABPolyline is a chain of elements, each starting where the previous one ends. It is closed
//   when its last point equals its first within the tolerance (1e-6 by default). Area treats an open
//   chain as closed by the straight line from its end back to its start.
// - In a TLABHPolygon ring 0 is the outer ring and later rings are holes, by position;
//   SetIsClockwise(false) turns the outer ring counter-clockwise and the holes clockwise. Area of a
//   polygon is the material area |outer| − Σ|holes|; Area of a ring is signed (counter-clockwise
//   positive) and exact for arcs. BoundBox is exact for arcs.
// - GetLines(tol) replaces every arc by chords whose vertices lie on the arc and whose distance from
//   the arc is at most tol (steps of at most a quarter turn). FlattenInside(chordError, …) gives lines
//   that lie on one chosen side of the exact outline (chords where the arc bulges away from that
//   side, tangent lines where it bulges towards it), so that a flattened outline never reaches beyond
//   the exact one; the prepared tests and the line-arc offsets use it with the chord error
//   LABChordError (0.0002).
// - Mirroring is about the x axis (y -> -y) and reverses every orientation and every sweep.
// - All types are plain values: copying copies the elements; Clone() is the explicit copy.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

// Largest distance between an arc and the lines that stand for it in the prepared tests and in the
// line-arc offsets; well below the fit gap 0.0015.
inline constexpr double LABChordError = 0.0002;

struct TLABSegment {
  TPoint2D start;
  TPoint2D end;
  bool isArc = false;
  TPoint2D center;      // arcs only
  double radius = 0.0;  // arcs only
  double sweep = 0.0;   // arcs only: signed, radians, positive counter-clockwise

  bool operator==(const TLABSegment& o) const = default;

  static TLABSegment Line(const TPoint2D& a, const TPoint2D& b);
  // The arc about center of the given radius from startAngle over sweep (radians).
  static TLABSegment Arc(const TPoint2D& center, double radius, double startAngle, double sweep);
  // The arc about center from start to end, turning counter-clockwise when ccw (else clockwise);
  // start and end are kept as given, the radius is the distance of start. Equal points give a full
  // circle.
  static TLABSegment ArcByPoints(const TPoint2D& start, const TPoint2D& end, const TPoint2D& center, bool ccw);

  double StartAngle() const { return start.AngleFrom(center); }
  double Length() const;
  bool IsFullCircle(double tol = 1e-6) const;
  // Point at parameter t in [0, 1] along the element.
  TPoint2D PointAt(double t) const;
  TRect2D BoundBox() const;
  void Reverse();
  void Move(const TPoint2D& v);
  void Rotate(double radian, const TPoint2D& about);
  void MirrorX();
};

// A crossing of an outline with a segment: the point and its parameter along the segment (0 at its
// start, 1 at its end).
struct TLABCrossing {
  TPoint2D point;
  double t = 0.0;
};

class TLABPolyline {
 public:
  TLABPolyline() = default;
  explicit TLABPolyline(std::vector<TLABSegment> segments) : FSegments(std::move(segments)) {}
  // Lines between consecutive points (repeated points give no element).
  explicit TLABPolyline(const TVPolyline2D& lines);
  // One full-circle arc starting at angle 0.
  static TLABPolyline Circle(const TPoint2D& center, double radius, bool ccw = true);

  std::size_t Count() const { return FSegments.size(); }
  bool Empty() const { return FSegments.empty(); }
  const TLABSegment& operator[](std::size_t i) const { return FSegments[i]; }
  TLABSegment& operator[](std::size_t i) { return FSegments[i]; }
  const std::vector<TLABSegment>& Segments() const { return FSegments; }
  std::vector<TLABSegment>& Segments() { return FSegments; }
  void Add(const TLABSegment& s) { FSegments.push_back(s); }
  // Appends the line a–b.
  void AddLine(const TPoint2D& a, const TPoint2D& b) { FSegments.push_back(TLABSegment::Line(a, b)); }
  void Clear() { FSegments.clear(); }
  TLABPolyline Clone() const { return *this; }

  TPoint2D StartPoint() const { return FSegments.front().start; }
  TPoint2D EndPoint() const { return FSegments.back().end; }
  bool IsClosed(double tol = 1e-6) const;
  // A nearly closed chain (ends within tol) is closed exactly: the last element ends at the first
  // point. True when the chain is closed afterwards.
  bool ConnectHeadTail(double tol = 1e-6);

  double Area() const;  // signed, exact for arcs
  bool IsClockwise() const { return Area() < 0.0; }
  void SetIsClockwise(bool clockwise);
  void Reverse();
  double Length() const;
  TRect2D BoundBox() const;  // exact for arcs

  void Move(const TPoint2D& v);
  void Rotate(double radian);  // about the origin, counter-clockwise
  void Rotate(double radian, const TPoint2D& center);
  void MirrorX();

  // A closed ring made only of arcs of one circle (same centre and radius, one turning sense) that
  // together make one full turn.
  bool IsCircle(double tol = 1e-6) const;

  // Drops elements shorter than tol and merges neighbours that continue one another: lines that run
  // on in the same direction (the shared point within tol of the line through the outer points) and
  // arcs of the same circle and turning sense. With acrossClose the last and first elements of a
  // closed ring are merged too.
  void CollinearSmooth(bool acrossClose, double tol = 1e-6);

  // The outline as straight lines: arcs become chords within tol of the arc, vertices on the arc.
  // A closed ring gives a closed polyline (last point = first).
  TVPolyline2D GetLines(double tol) const;
  // The number of points GetLines(tol) gives, counted without making them (a double, as an arc
  // of a huge radius may take more points than any integer type holds; infinite for a radius that
  // is not finite).
  double LinePointCount(double tol) const;
  // The outline as straight lines lying on one side of the exact outline, within chordError of it:
  // with enclosedIsMaterial the lines stay inside the region the ring encloses, else outside it.
  TVPolyline2D FlattenInside(double chordError, bool enclosedIsMaterial) const;

  // Crossings of the outline with the segment a–b, sorted by their parameter along the segment;
  // crossings closer than tol to one another are reported once. A line element running along the
  // segment (within tol) is an overlap: with withOverlaps its two ends go to overlaps as a pair
  // (start, end along the segment), without it the overlap is left out of both lists.
  void CrossWith(const TPoint2D& a, const TPoint2D& b, std::vector<TLABCrossing>& crossings,
                 std::vector<std::pair<TLABCrossing, TLABCrossing>>& overlaps, bool withOverlaps,
                 double tol = 1e-6) const;

  bool operator==(const TLABPolyline& o) const { return FSegments == o.FSegments; }

 private:
  std::vector<TLABSegment> FSegments;
};

class TLABHPolygon {
 public:
  TLABHPolygon() = default;
  explicit TLABHPolygon(TLABPolyline outer) { FRings.push_back(std::move(outer)); }
  explicit TLABHPolygon(std::vector<TLABPolyline> rings) : FRings(std::move(rings)) {}
  explicit TLABHPolygon(const TVHPolygon& lines);

  std::size_t Count() const { return FRings.size(); }
  bool Empty() const { return FRings.empty(); }
  const TLABPolyline& operator[](std::size_t i) const { return FRings[i]; }
  TLABPolyline& operator[](std::size_t i) { return FRings[i]; }
  const TLABPolyline& Outer() const { return FRings.front(); }
  TLABPolyline& Outer() { return FRings.front(); }
  std::size_t HoleCount() const { return FRings.empty() ? 0 : FRings.size() - 1; }
  const std::vector<TLABPolyline>& Rings() const { return FRings; }
  std::vector<TLABPolyline>& Rings() { return FRings; }
  void Add(TLABPolyline ring) { FRings.push_back(std::move(ring)); }
  void Delete(std::size_t i) { FRings.erase(FRings.begin() + static_cast<std::ptrdiff_t>(i)); }
  void Clear() { FRings.clear(); }
  TLABHPolygon Clone() const { return *this; }

  bool IsClosed(double tol = 1e-6) const;  // every ring
  void ConnectHeadTail(double tol = 1e-6);  // every ring
  double Area() const;                      // material area |outer| − Σ|holes|
  void SetIsClockwise(bool clockwise);      // the outer ring as asked, holes the other way
  TRect2D BoundBox() const;                 // of the outer ring
  void Move(const TPoint2D& v);
  void Rotate(double radian);
  void Rotate(double radian, const TPoint2D& center);
  void MirrorX();
  void CollinearSmooth(bool acrossClose, double tol = 1e-6);
  bool FirstIsCircle(double tol = 1e-6) const;  // the outer ring is a circle
  bool IsCircle(std::size_t ring, double tol = 1e-6) const;
  TVHPolygon GetLines(double tol) const;
  bool operator==(const TLABHPolygon& o) const { return FRings == o.FRings; }

 private:
  std::vector<TLABPolyline> FRings;
};

class TLABHPolygonList {
 public:
  TLABHPolygonList() = default;
  explicit TLABHPolygonList(std::vector<TLABHPolygon> items) : FItems(std::move(items)) {}
  // Line-only outlines from polygons; with closeRings a ring whose ends differ by more than 1e-6 gets a
  // closing line.
  TLABHPolygonList(const TVHPolygonList& lines, bool closeRings);

  std::size_t Count() const { return FItems.size(); }
  bool Empty() const { return FItems.empty(); }
  const TLABHPolygon& operator[](std::size_t i) const { return FItems[i]; }
  TLABHPolygon& operator[](std::size_t i) { return FItems[i]; }
  const std::vector<TLABHPolygon>& Items() const { return FItems; }
  std::vector<TLABHPolygon>& Items() { return FItems; }
  void Add(TLABHPolygon p) { FItems.push_back(std::move(p)); }
  void Delete(std::size_t i) { FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i)); }
  void Clear() { FItems.clear(); }
  TLABHPolygonList Clone() const { return *this; }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }
  auto begin() { return FItems.begin(); }
  auto end() { return FItems.end(); }

  bool IsClosed(double tol = 1e-6) const;
  void ConnectHeadTail(double tol = 1e-6);
  double Area() const;  // sum of the material areas
  void SetIsClockwise(bool clockwise);
  TRect2D BoundBox() const;  // union of the polygons' boxes
  void Move(const TPoint2D& v);
  void Rotate(double radian);
  void Rotate(double radian, const TPoint2D& center);
  void MirrorX();
  void CollinearSmooth(bool acrossClose, double tol = 1e-6);
  // The first polygon's outer ring is a circle.
  bool FirstIsCircle(double tol = 1e-6) const;
  TVHPolygonList GetLines(double tol) const;
  bool operator==(const TLABHPolygonList& o) const { return FItems == o.FItems; }

 private:
  std::vector<TLABHPolygon> FItems;
};

}  // namespace quorvan
