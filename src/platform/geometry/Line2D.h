// Line segments of double coordinates (model units).
//
// A TLine2D runs from P1 to P2; the parameter t of a point on its supporting line is 0 at P1 and 1
// at P2. A segment of zero length has no direction: GetDirection is the zero vector, parameters
// are 0 and distances are taken from P1.
//
// Border numbers of OnBorder: 0 the bottom side (y = ymin), 1 the right side (x = xmax), 2 the top
// side (y = ymax), 3 the left side (x = xmin); −1 for none.
//
// Relations of RelationWithSegLine (with tolerance tol): lrApart (0) the segments are farther than
// tol apart; lrCross (1) their interiors cross at one point; lrTouch (2) they meet at one point
// that is an end point of one of them (within tol); lrOverlap (3) they are collinear within tol and
// share a stretch longer than tol. Every value but lrApart means the segments meet.
//
// Relations of RelationWithLine (supporting lines, tolerance tol): lrApart parallel (the sines of
// the angle between them within tol) and apart (other's ends farther than tol from this line);
// lrCross the lines cross at one point, t and s its parameters on this line and on other; lrOverlap
// collinear, t and s the parameters on this line of other's P1 and P2. A zero-length line
// answers lrApart.
//
// SegmentClip(line, rect, clipped): the piece of the segment inside the rectangle, the border
// included (Liang-Barsky; the piece runs in the segment's direction). Answers 0 and leaves clipped
// untouched when no point of the segment lies in the rectangle (and for an invalid rectangle),
// else 1. A zero-length segment inside answers 1 with itself.
//
// Offsets are signed: Offset(d) moves the segment by d along its right-hand normal, so a negative d
// moves it to the left of its direction. Regions lie on the left of their rings (outer rings
// counter-clockwise, holes clockwise), so a negative offset of a boundary edge moves it into the
// region: Offset(-0.003) of a fit-gap region's edge brings a point on it back onto the touching
// position of the plain outlines. A zero-length segment has no normal and does not move.
#pragma once

#include "platform/geometry/Point2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

enum TLineRelation : int { lrApart = 0, lrCross = 1, lrTouch = 2, lrOverlap = 3 };

struct TLine2D {
  TPoint2D P1;
  TPoint2D P2;

  constexpr TLine2D() = default;
  constexpr TLine2D(const TPoint2D& p1, const TPoint2D& p2) : P1(p1), P2(p2) {}
  constexpr TLine2D(double x1, double y1, double x2, double y2) : P1(x1, y1), P2(x2, y2) {}

  constexpr TPoint2D Vector() const { return P2 - P1; }
  double Length() const { return P1.DistanceTo(P2); }
  bool IsZeroLength(double tol = 1e-12) const { return Length() <= tol; }
  // Unit vector from P1 to P2.
  TPoint2D GetDirection() const { return Vector().Normalized(); }
  constexpr TPoint2D MiddlePoint() const { return (P1 + P2) * 0.5; }
  // The point at parameter t.
  constexpr TPoint2D EvalPoint(double t) const { return P1 + (P2 - P1) * t; }
  // Parameter of the foot of p on the supporting line (not clamped).
  double ParamOfPoint(const TPoint2D& p) const;
  // Distance of p from the supporting line; t receives the parameter of its foot.
  double DistanceDirect(const TPoint2D& p, double& t) const;
  // Distance of p from the segment; t receives the (unclamped) parameter of its foot on the line.
  double DistanceLimit(const TPoint2D& p) const;
  double DistanceLimit(const TPoint2D& p, double& t) const;
  // The point of the segment nearest to p.
  TPoint2D NearestPoint(const TPoint2D& p) const;
  // Near-segment test: p lies within tol of the segment.
  bool IsPointNear(const TPoint2D& p, double tol) const { return DistanceLimit(p) <= tol; }
  // The segment moved by d along its right-hand normal (see the header comment).
  TLine2D Offset(double d) const;
  // The crossing of the two supporting lines; false (pt untouched) when they are parallel.
  bool LineIntersection(const TLine2D& other, TPoint2D& pt) const;
  // The crossing point when the two segments meet (RelationWithSegLine within tol) at one point
  // of two lines that are not parallel; false for apart, overlapping or parallel segments.
  bool SegIntersection(const TLine2D& other, double tol, TPoint2D& pt) const;
  // Crossing of the supporting line with the vertical line at x: y and the parameter s there;
  // false (outputs unchanged) for a vertical segment.
  bool CalculateY(double x, double& y, double& s) const;
  // Crossing with the horizontal line at y: x and the parameter s; false for a horizontal segment.
  bool CalculateX(double y, double& x, double& s) const;
  // dy / dx; ±infinity for a vertical segment (NaN for a zero-length one).
  double Slope() const;
  // The segment lengthened by len at both ends (a zero-length segment stays as it is).
  TLine2D BiStretch(double len) const;
  constexpr TLine2D TranslatedLine(const TPoint2D& v) const { return {P1 + v, P2 + v}; }
  TRect2D BoundBox() const { return TRect2D(P1, P2); }
  TLine2D Reversed() const { return {P2, P1}; }
  // The side of r on which the whole segment lies within tol (see the header comment).
  int OnBorder(const TRect2D& r, double tol) const;
  // Relation with another segment (see the header comment).
  int RelationWithSegLine(const TLine2D& other, double tol = 1e-9) const;
  // The same; on lrOverlap Overlap receives the shared stretch (on this segment, in its direction).
  int RelationWithSegLine(const TLine2D& other, double tol, TLine2D& Overlap) const;
  // Relation of the supporting lines (see the header comment).
  int RelationWithLine(const TLine2D& other, double tol, double& t, double& s) const;
  bool operator==(const TLine2D& o) const { return P1 == o.P1 && P2 == o.P2; }
};

int SegmentClip(const TLine2D& Line, const TRect2D& Rect, TLine2D& Clipped);

}  // namespace quorvan
