// Dense circle-like outlines (gears, bumpy circles) near the rules of the circle replacement, and
// an exact test of whether one outline holds another.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "platform/geometry/Polygon2D.h"

namespace quorvan::test {

// A closed counter-clockwise gear: Teeth teeth with radial flanks between the radii Root and Tip,
// each covering Share of its pitch. The first tooth's flank runs along the x axis from (Root, 0)
// to (Tip, 0), so two of its corners lie where the enclosing circle meets the x axis.
inline TVPolyline2D Gear(int Teeth, double Root, double Tip, double Share) {
  TVPolyline2D ring;
  const double pitch = 2.0 * std::numbers::pi / Teeth;
  auto at = [](double r, double a) { return TPoint2D(r * std::cos(a), r * std::sin(a)); };
  for (int k = 0; k < Teeth; ++k) {
    const double a0 = pitch * k, a1 = a0 + pitch * Share;
    ring.Add(at(Root, a0));
    ring.Add(at(Tip, a0));
    ring.Add(at(Tip, a1));
    ring.Add(at(Root, a1));
  }
  ring.Add(ring[0]);
  return ring;
}

// A closed counter-clockwise circle of Points corners with Bumps narrow bumps of height Depth
// (the radius Radius + Depth × max(0, cos(Bumps × angle))^8), one of them on the positive x axis.
inline TVPolyline2D BumpyCircle(int Points, double Radius, int Bumps, double Depth) {
  TVPolyline2D ring;
  for (int i = 0; i < Points; ++i) {
    const double a = 2.0 * std::numbers::pi * i / Points;
    const double r = Radius + Depth * std::pow(std::max(0.0, std::cos(Bumps * a)), 8);
    ring.Add(TPoint2D(r * std::cos(a), r * std::sin(a)));
  }
  ring.Add(ring[0]);
  return ring;
}

// A closed counter-clockwise circle of Points corners cut into Bumps scallops Depth deep (the
// radius Radius − Depth × |sin(Bumps × angle / 2)|^Power), whose cusps point outwards.
inline TVPolyline2D ScallopedCircle(int Points, double Radius, int Bumps, double Depth, double Power) {
  TVPolyline2D ring;
  for (int i = 0; i < Points; ++i) {
    const double a = 2.0 * std::numbers::pi * i / Points;
    const double r = Radius - Depth * std::pow(std::fabs(std::sin(Bumps * a / 2.0)), Power);
    ring.Add(TPoint2D(r * std::cos(a), r * std::sin(a)));
  }
  ring.Add(ring[0]);
  return ring;
}

// Distance of P from the segment A-B.
inline double SegmentDistance(const TPoint2D& P, const TPoint2D& A, const TPoint2D& B) {
  const double dx = B.x - A.x, dy = B.y - A.y;
  const double l2 = dx * dx + dy * dy;
  const double u = l2 > 0.0 ? std::clamp(((P.x - A.x) * dx + (P.y - A.y) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(P.x - A.x - u * dx, P.y - A.y - u * dy);
}

// Whether P lies inside the closed ring (crossing count; a point on the boundary may go either way).
inline bool InsideRing(const TPoint2D& P, const TVPolyline2D& Ring) {
  bool in = false;
  for (std::size_t i = 0; i + 1 < Ring.Count(); ++i) {
    const TPoint2D& a = Ring[i];
    const TPoint2D& b = Ring[i + 1];
    if ((a.y > P.y) != (b.y > P.y) && P.x < a.x + (P.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
  }
  return in;
}

// Whether the segments A-B and C-D cross at a single point inside both, each end lying more than
// 1e-9 off the other segment's line (collinear segments, which rounding leaves a hair off their
// common line, never cross).
inline bool SegmentsCross(const TPoint2D& A, const TPoint2D& B, const TPoint2D& C, const TPoint2D& D) {
  // The signed distance of r from the line through p and q, 0 within 1e-9.
  auto side = [](const TPoint2D& p, const TPoint2D& q, const TPoint2D& r) {
    const double l = std::hypot(q.x - p.x, q.y - p.y);
    const double d = l > 0.0 ? ((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x)) / l : 0.0;
    return std::fabs(d) > 1e-9 ? d : 0.0;
  };
  return side(A, B, C) * side(A, B, D) < 0.0 && side(C, D, A) * side(C, D, B) < 0.0;
}

// How far the closed ring Inner reaches outside the closed ring Outer: 0 when every corner of
// Inner lies inside Outer and no edges cross, else the largest distance of a corner of Inner
// outside Outer from Outer's boundary (infinity for crossing edges without such a corner).
inline double ReachOutside(const TVPolyline2D& Inner, const TVPolyline2D& Outer) {
  double reach = 0.0;
  for (std::size_t i = 0; i + 1 < Inner.Count(); ++i) {
    if (InsideRing(Inner[i], Outer)) continue;
    double d = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k + 1 < Outer.Count(); ++k)
      d = std::min(d, SegmentDistance(Inner[i], Outer[k], Outer[k + 1]));
    reach = std::max(reach, d);
  }
  if (reach > 0.0) return reach;
  for (std::size_t i = 0; i + 1 < Inner.Count(); ++i)
    for (std::size_t k = 0; k + 1 < Outer.Count(); ++k)
      if (SegmentsCross(Inner[i], Inner[i + 1], Outer[k], Outer[k + 1])) return std::numeric_limits<double>::infinity();
  return 0.0;
}

}  // namespace quorvan::test
