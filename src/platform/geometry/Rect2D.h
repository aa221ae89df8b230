// Axis-parallel rectangle of double coordinates (model units).
//
// The invalid rectangle (SetInvalid) is the neutral start of unions and stands for "no bound"
// wherever a bound is optional.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/geometry/Point2D.h"

namespace quorvan {

struct TRect2D {
  double xmin = 0.0;
  double ymin = 0.0;
  double xmax = 0.0;
  double ymax = 0.0;

  constexpr TRect2D() = default;
  constexpr TRect2D(double x1, double y1, double x2, double y2) : xmin(x1), ymin(y1), xmax(x2), ymax(y2) {}
  TRect2D(const TPoint2D& a, const TPoint2D& b)
      : xmin(std::min(a.x, b.x)), ymin(std::min(a.y, b.y)), xmax(std::max(a.x, b.x)), ymax(std::max(a.y, b.y)) {}

  static TRect2D Invalid() { TRect2D r; r.SetInvalid(); return r; }
  void SetInvalid() {
    xmin = ymin = std::numeric_limits<double>::max();
    xmax = ymax = -std::numeric_limits<double>::max();
  }
  // Valid when the second corner is at least the first in both coordinates.
  bool IsValid() const { return xmax >= xmin && ymax >= ymin; }
  // Every corner coordinate is a finite number.
  bool IsFinite() const {
    return std::isfinite(xmin) && std::isfinite(ymin) && std::isfinite(xmax) && std::isfinite(ymax);
  }

  double Width() const { return xmax - xmin; }
  double Height() const { return ymax - ymin; }
  double AreaAbs() const { return IsValid() ? std::fabs(Width() * Height()) : 0.0; }
  TPoint2D CenterPoint() const { return {(xmin + xmax) * 0.5, (ymin + ymax) * 0.5}; }
  TPoint2D MinPoint() const { return {xmin, ymin}; }
  TPoint2D MaxPoint() const { return {xmax, ymax}; }
  TPoint2D XMaxYMin() const { return {xmax, ymin}; }
  TPoint2D XMinYMax() const { return {xmin, ymax}; }
  // The box spanned by two points in any order (the two-point constructor).
  static TRect2D CreateNormal(const TPoint2D& a, const TPoint2D& b) { return TRect2D(a, b); }

  // Grows in place to contain r (an invalid r changes nothing; an invalid this becomes r).
  void Extend(const TRect2D& r) {
    if (!r.IsValid()) return;
    if (!IsValid()) { *this = r; return; }
    xmin = std::min(xmin, r.xmin); ymin = std::min(ymin, r.ymin);
    xmax = std::max(xmax, r.xmax); ymax = std::max(ymax, r.ymax);
  }
  void Extend(const TPoint2D& p) {
    if (!IsValid()) { xmin = xmax = p.x; ymin = ymax = p.y; return; }
    xmin = std::min(xmin, p.x); ymin = std::min(ymin, p.y);
    xmax = std::max(xmax, p.x); ymax = std::max(ymax, p.y);
  }
  TRect2D ExtendedRect(const TRect2D& r) const { TRect2D u = *this; u.Extend(r); return u; }
  // Grown by d on every side (negative shrinks).
  TRect2D InflatedRect(double d) const { return {xmin - d, ymin - d, xmax + d, ymax + d}; }
  TRect2D InflatedRect(double dx, double dy) const { return {xmin - dx, ymin - dy, xmax + dx, ymax + dy}; }
  TRect2D TranslatedRect(const TPoint2D& v) const { return Offset(v); }
  TRect2D Offset(const TPoint2D& v) const { return {xmin + v.x, ymin + v.y, xmax + v.x, ymax + v.y}; }
  bool ContainsPoint(const TPoint2D& p, double tol = 0.0) const {
    return p.x >= xmin - tol && p.x <= xmax + tol && p.y >= ymin - tol && p.y <= ymax + tol;
  }
  // o lies inside this rectangle, each side allowed to stick out by tol; false when either is
  // invalid.
  bool Holds(const TRect2D& o, double tol) const {
    return IsValid() && o.IsValid() && o.xmin >= xmin - tol && o.xmax <= xmax + tol && o.ymin >= ymin - tol &&
           o.ymax <= ymax + tol;
  }
  // Same corners within eps relative to the larger side (absolute eps for tiny rectangles).
  bool IsEqualRel(const TRect2D& r, double eps = 1e-6) const {
    double scale = std::max({1.0, std::fabs(Width()), std::fabs(Height()), std::fabs(r.Width()), std::fabs(r.Height())});
    double t = eps * scale;
    return std::fabs(xmin - r.xmin) <= t && std::fabs(ymin - r.ymin) <= t && std::fabs(xmax - r.xmax) <= t &&
           std::fabs(ymax - r.ymax) <= t;
  }
  bool operator==(const TRect2D& r) const {
    return xmin == r.xmin && ymin == r.ymin && xmax == r.xmax && ymax == r.ymax;
  }

  // Relation with another rectangle under tolerance tol:
  // 0 separate (apart by more than tol on some axis), 1 this contains other, 2 this lies inside
  // other, 3 equal (all sides within tol), 4 meeting otherwise. Rectangles that overlap or touch
  // within tol are never separate.
  int RelationWithRect(const TRect2D& o, double tol) const {
    if (o.xmin > xmax + tol || o.xmax < xmin - tol || o.ymin > ymax + tol || o.ymax < ymin - tol) return 0;
    bool eq = std::fabs(xmin - o.xmin) <= tol && std::fabs(ymin - o.ymin) <= tol && std::fabs(xmax - o.xmax) <= tol &&
              std::fabs(ymax - o.ymax) <= tol;
    if (eq) return 3;
    if (o.xmin >= xmin - tol && o.xmax <= xmax + tol && o.ymin >= ymin - tol && o.ymax <= ymax + tol) return 1;
    if (xmin >= o.xmin - tol && xmax <= o.xmax + tol && ymin >= o.ymin - tol && ymax <= o.ymax + tol) return 2;
    return 4;
  }
};

}  // namespace quorvan
