// Circles of double coordinates (model units).
//
// The parameter t of a point on the circle is the fraction of a full counter-clockwise turn from
// the direction of the positive x axis: t = 0 at Center + (Radius, 0), t = 0.25 at the top.
#pragma once

#include <cstddef>

#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

struct TCircle2D {
  TPoint2D Center;
  double Radius = 0.0;

  constexpr TCircle2D() = default;
  constexpr TCircle2D(const TPoint2D& center, double radius) : Center(center), Radius(radius) {}

  TPoint2D PointAt(double t) const;
  TRect2D BoundBox() const { return {Center.x - Radius, Center.y - Radius, Center.x + Radius, Center.y + Radius}; }
  double Area() const;
  double Perimeter() const;
  bool ContainsPoint(const TPoint2D& p, double tol = 0.0) const { return p.DistanceTo(Center) <= Radius + tol; }

  // Points on the circle from parameter t0 to t1 (t1 < t0 runs clockwise), evenly spaced, both
  // ends included, so that every chord stays within tol of the arc (sagitta ≤ tol) and no chord
  // spans more than a third of a turn, with at most maxCount points (the spacing grows to keep
  // the count). From 0 to 1 the result is a closed ring: its last point is exactly its first.
  // ENestError for a radius ≤ 0, tol ≤ 0 or maxCount < 2.
  TVPoint2DList GetSamplePoints(double t0, double t1, double tol, std::size_t maxCount) const;
};

}  // namespace quorvan
