/*
 * Measures points against segments, relates and intersects pairs of segments or lines, and clips a
 * segment to a rectangle. Point queries rest on ParamOfPoint; those about the segment rather than
 * its line clamp the parameter to 0..1 before evaluating a point. SegIntersection lets
 * RelationWithSegLine decide with a tolerance whether the segments meet, then takes the point from
 * LineIntersection. Nothing is cached between calls, and a refused computation can leave output
 * arguments unwritten, so check the result first.
 */
#include "platform/geometry/Line2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvan {

double TLine2D::ParamOfPoint(const TPoint2D& p) const {
  const TPoint2D d = Vector();
  const double l2 = d.SqrLength();
  return l2 == 0.0 ? 0.0 : (p - P1).DotMul(d) / l2;
}

double TLine2D::DistanceDirect(const TPoint2D& p, double& t) const {
  const TPoint2D d = Vector();
  const double l = d.Length();
  // Set before the zero-length return, so t is written on both paths.
  t = ParamOfPoint(p);
  if (l == 0.0) return p.DistanceTo(P1);
  return std::fabs(d.CrossMul(p - P1)) / l;
}

double TLine2D::DistanceLimit(const TPoint2D& p) const {
  double t;
  return DistanceLimit(p, t);
}

double TLine2D::DistanceLimit(const TPoint2D& p, double& t) const {
  t = ParamOfPoint(p);
  // Only the evaluated point is clamped: for (0,0)–(10,0) and p = (13,4), t stays 1.3 while the
  // distance, taken from (10,0), is 5.
  return p.DistanceTo(EvalPoint(std::clamp(t, 0.0, 1.0)));
}

TPoint2D TLine2D::NearestPoint(const TPoint2D& p) const {
  return EvalPoint(std::clamp(ParamOfPoint(p), 0.0, 1.0));
}

TLine2D TLine2D::Offset(double d) const {
  const TPoint2D u = GetDirection();
  // Direction (1,0) gives (0,−1), so a positive d moves a rightward segment down.
  const TPoint2D right(u.y, -u.x);
  return TranslatedLine(right * d);
}

bool TLine2D::LineIntersection(const TLine2D& other, TPoint2D& pt) const {
  const TPoint2D a = Vector(), b = other.Vector();
  const double den = a.CrossMul(b);
  // The parallel test is exact, so nearly parallel lines still yield a point, possibly very far
  // away; the finite test rejects overflow and NaN.
  if (den == 0.0 || !std::isfinite(den)) return false;
  const double t = (other.P1 - P1).CrossMul(b) / den;
  pt = EvalPoint(t);
  return true;
}

bool TLine2D::SegIntersection(const TLine2D& other, double tol, TPoint2D& pt) const {
  const int relation = RelationWithSegLine(other, tol);
  // A touch may still join parallel segments end to end; LineIntersection then refuses if the
  // cross product is exactly zero.
  if (relation == lrApart || relation == lrOverlap) return false;
  return LineIntersection(other, pt);
}

bool TLine2D::CalculateY(double x, double& y, double& s) const {
  const double dx = P2.x - P1.x;
  if (dx == 0.0) return false;
  s = (x - P1.x) / dx;
  y = P1.y + s * (P2.y - P1.y);
  return true;
}

bool TLine2D::CalculateX(double y, double& x, double& s) const {
  const double dy = P2.y - P1.y;
  if (dy == 0.0) return false;
  s = (y - P1.y) / dy;
  x = P1.x + s * (P2.x - P1.x);
  return true;
}

double TLine2D::Slope() const {
  const double dx = P2.x - P1.x, dy = P2.y - P1.y;
  if (dx == 0.0) {
    if (dy == 0.0) return std::numeric_limits<double>::quiet_NaN();
    return dy > 0.0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
  }
  return dy / dx;
}

TLine2D TLine2D::BiStretch(double len) const {
  const TPoint2D u = GetDirection();
  if (u.IsZero(0.0)) return *this;
  return {P1 - u * len, P2 + u * len};
}

int TLine2D::OnBorder(const TRect2D& r, double tol) const {
  const double xlo = std::min(P1.x, P2.x), xhi = std::max(P1.x, P2.x);
  const double ylo = std::min(P1.y, P2.y), yhi = std::max(P1.y, P2.y);
  const bool inX = xlo >= r.xmin - tol && xhi <= r.xmax + tol;
  const bool inY = ylo >= r.ymin - tol && yhi <= r.ymax + tol;
  auto at = [tol](double lo, double hi, double v) { return std::fabs(lo - v) <= tol && std::fabs(hi - v) <= tol; };
  // The first match wins: a point-like segment at the bottom right corner answers 0, not 1.
  if (inX && at(ylo, yhi, r.ymin)) return 0;
  if (inY && at(xlo, xhi, r.xmax)) return 1;
  if (inX && at(ylo, yhi, r.ymax)) return 2;
  if (inY && at(xlo, xhi, r.xmin)) return 3;
  return -1;
}

int TLine2D::RelationWithSegLine(const TLine2D& other, double tol) const {
  TLine2D overlap;
  return RelationWithSegLine(other, tol, overlap);
}

int TLine2D::RelationWithSegLine(const TLine2D& other, double tol, TLine2D& Overlap) const {
  const TPoint2D a = P1, b = P2, c = other.P1, d = other.P2;
  const double la = Length(), lc = other.Length();
  // Segments no longer than tol are treated as points here, which also keeps la from being zero in
  // the divisions below for a non-negative tol.
  if (la <= tol && lc <= tol) return a.DistanceTo(c) <= tol ? lrTouch : lrApart;
  if (la <= tol) return other.DistanceLimit(a) <= tol ? lrTouch : lrApart;
  if (lc <= tol) return DistanceLimit(c) <= tol ? lrTouch : lrApart;
  const TPoint2D ab = b - a, cd = d - c;
  // Signed distances of c and d from this segment's line; dividing by la makes them comparable
  // with tol.
  const double dc = ab.CrossMul(c - a) / la, dd = ab.CrossMul(d - a) / la;
  if (std::fabs(dc) <= tol && std::fabs(dd) <= tol) {
    // Collinear: compare the projections of c and d on a–b with [0, la].
    const TPoint2D u = ab / la;
    const double tc = (c - a).DotMul(u), td = (d - a).DotMul(u);
    // With la = 10, tc = 12 and td = 6, the shared stretch runs from 6 to 10, whichever way other
    // points.
    const double lo = std::max(std::min(tc, td), 0.0), hi = std::min(std::max(tc, td), la);
    const double len = hi - lo;
    if (len > tol) {
      Overlap = TLine2D(a + u * lo, a + u * hi);
      return lrOverlap;
    }
    // A negative len is the gap between the segments, so a gap up to tol still counts as a touch.
    return len >= -tol ? lrTouch : lrApart;
  }
  // Must precede the sign test, which could otherwise report an end lying just past the other
  // segment as a crossing.
  if (DistanceLimit(c) <= tol || DistanceLimit(d) <= tol || other.DistanceLimit(a) <= tol ||
      other.DistanceLimit(b) <= tol)
    return lrTouch;
  const double da = cd.CrossMul(a - c), db = cd.CrossMul(b - c);
  if (((dc > 0.0) != (dd > 0.0)) && ((da > 0.0) != (db > 0.0))) return lrCross;
  return lrApart;
}

int TLine2D::RelationWithLine(const TLine2D& other, double tol, double& t, double& s) const {
  const TPoint2D u = Vector(), v = other.Vector();
  const double lu = u.Length(), lv = v.Length();
  if (lu == 0.0 || lv == 0.0) return lrApart;
  const double den = u.CrossMul(v);
  // The cross product equals lu × lv × sine of the angle, so tol bounds the sine here but a
  // distance below.
  if (std::fabs(den) <= tol * lu * lv) {
    const double d1 = std::fabs(u.CrossMul(other.P1 - P1)) / lu, d2 = std::fabs(u.CrossMul(other.P2 - P1)) / lu;
    if (d1 > tol || d2 > tol) return lrApart;
    t = ParamOfPoint(other.P1);
    s = ParamOfPoint(other.P2);
    return lrOverlap;
  }
  const TPoint2D w = other.P1 - P1;
  t = w.CrossMul(v) / den;
  s = w.CrossMul(u) / den;
  return lrCross;
}

int SegmentClip(const TLine2D& Line, const TRect2D& Rect, TLine2D& Clipped) {
  if (!Rect.IsValid()) return 0;
  const TPoint2D d = Line.Vector();
  double t0 = 0.0, t1 = 1.0;
  // One side: p × t <= q must hold.
  auto side = [&](double p, double q) {
    if (p == 0.0) return q >= 0.0;
    const double r = q / p;
    // Negative p means entering, which raises t0; positive p means leaving, which lowers t1. For x
    // from −5 to 15 and a rectangle from 0 to 10, they become 0.25 and 0.75.
    if (p < 0.0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  if (!side(-d.x, Line.P1.x - Rect.xmin) || !side(d.x, Rect.xmax - Line.P1.x) || !side(-d.y, Line.P1.y - Rect.ymin) ||
      !side(d.y, Rect.ymax - Line.P1.y))
    return 0;
  // Unclipped ends are copied, because evaluating at t = 1 could round away from P2.
  Clipped = TLine2D(t0 == 0.0 ? Line.P1 : Line.EvalPoint(t0), t1 == 1.0 ? Line.P2 : Line.EvalPoint(t1));
  return 1;
}

}  // namespace quorvan
