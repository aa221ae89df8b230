/*
 * Measures, transforms and flattens outlines made of lines and arcs, and finds where they meet a
 * segment. A call on a list goes to its polygons, from there to their rings, and a ring loops over
 * its elements; the ring adds what concerns the chain as a whole, such as element order, closure
 * and signed area. Flattening turns a radius and a permitted error into a step angle, then appends
 * points after one already in the output, so the ring's start point has to go in first. The chain
 * functions take it for granted that each element begins where the previous one ends.
 */
#include "platform/geometry/LABPolygon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quorvan {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kMaxStep = kPi / 2.0;  // largest angle of one flattening step

// Number of equal steps for an arc of |sweep| when one step may turn by at most maxStep.
std::size_t StepCount(double sweep, double maxStep) {
  // The 1e-9 keeps rounding from adding a step when the sweep is a whole multiple of maxStep: a
  // half turn at quarter-turn steps gives 2, not 3. The floor of 1 lets callers divide by the
  // count even for a zero sweep.
  double n = std::ceil(std::fabs(sweep) / maxStep - 1e-9);
  return static_cast<std::size_t>(std::max(1.0, n));
}

// Largest step angle of chords (vertices on the arc) within err of the arc.
double ChordStep(double radius, double err) {
  // Covers a zero radius and keeps the acos argument below in range; an error this large allows
  // more than a quarter turn anyway.
  if (err >= radius) return kMaxStep;
  // A chord over angle s strays from its arc by radius·(1 − cos(s/2)); solving for s gives this
  // step. Radius 10 with err 0.0002 gives about 0.01265 rad, so a full circle takes 497 chords.
  return std::min(kMaxStep, 2.0 * std::acos(1.0 - err / radius));
}

// Largest step angle of tangent lines (outside the arc) within err of the arc.
double TangentStep(double radius, double err) {
  // Corners of tangent lines lie at radius / cos(s/2), which may reach radius + err. The
  // quarter-turn cap keeps that cosine at 0.707 or more, so the division in AddTangents stays
  // bounded.
  return std::min(kMaxStep, 2.0 * std::acos(radius / (radius + err)));
}

// Appends the arc's chord vertices after its start point.
void AddChords(const TLABSegment& s, double maxStep, TVPoint2DList& out) {
  std::size_t n = StepCount(s.sweep, maxStep);
  double a0 = s.StartAngle(), step = s.sweep / static_cast<double>(n);
  for (std::size_t k = 1; k < n; ++k) {
    double a = a0 + step * static_cast<double>(k);
    out.emplace_back(s.center.x + s.radius * std::cos(a), s.center.y + s.radius * std::sin(a));
  }
  // The stored end is used instead of a computed one, so the next element starts at exactly the
  // same point.
  out.push_back(s.end);
}

// Appends the arc's tangent-line vertices after its start point: the lines touch the circle at the
// step ends, their corners lie outside it.
void AddTangents(const TLABSegment& s, double maxStep, TVPoint2DList& out) {
  std::size_t n = StepCount(s.sweep, maxStep);
  double a0 = s.StartAngle(), step = s.sweep / static_cast<double>(n);
  // Distance of the corners from the centre. A quarter arc of radius 1 about the origin from angle
  // 0, done in one step, gets its corner at 1.41421, the point (1, 1).
  double rr = s.radius / std::cos(std::fabs(step) * 0.5);
  for (std::size_t k = 0; k < n; ++k) {
    double a = a0 + step * (static_cast<double>(k) + 0.5);
    out.emplace_back(s.center.x + rr * std::cos(a), s.center.y + rr * std::sin(a));
  }
  out.push_back(s.end);
}

// Measures the angle from a0 in the turning direction of the sweep, so arcs that run through angle
// 0 need no special case: from 350° over 20°, the angle 5° lies 15° along and is inside.
bool AngleInSweep(double angle, double a0, double sweep) {
  if (sweep >= 0) return TMathUtils::NormRad(angle - a0) <= sweep;
  return TMathUtils::NormRad(a0 - angle) <= -sweep;
}

double PointLineDistance(const TPoint2D& p, const TPoint2D& a, const TPoint2D& b) {
  TPoint2D d = b - a;
  double l = d.Length();
  if (l == 0.0) return p.DistanceTo(a);
  return std::fabs(d.CrossMul(p - a)) / l;
}

// True when b can be absorbed into a. Only shape is compared; that b starts at a's end is up to
// the caller.
bool Continues(const TLABSegment& a, const TLABSegment& b, double tol) {
  if (a.isArc != b.isArc) return false;
  if (!a.isArc) {
    // The positive dot product rejects a line that doubles back over the previous one, which the
    // distance test alone would accept.
    return PointLineDistance(a.end, a.start, b.end) <= tol && (a.end - a.start).DotMul(b.end - b.start) > 0.0;
  }
  // The limit of one full turn stops a merge that would trace part of the circle twice: two half
  // turns join, three quarters and a half do not.
  return a.center.Equals(b.center, tol) && std::fabs(a.radius - b.radius) <= tol && (a.sweep > 0) == (b.sweep > 0) &&
         std::fabs(a.sweep + b.sweep) <= kTwoPi + 1e-9;
}

TLABSegment Joined(const TLABSegment& a, const TLABSegment& b) {
  TLABSegment r = a;
  r.end = b.end;
  if (a.isArc) r.sweep = a.sweep + b.sweep;
  return r;
}

void AddCrossing(std::vector<TLABCrossing>& out, const TPoint2D& a, const TPoint2D& d, double t) {
  // Callers accept parameters slightly outside 0 to 1 within their tolerance. Clamping before the
  // point is computed keeps the point on the segment and in agreement with t.
  t = std::clamp(t, 0.0, 1.0);
  out.push_back({a + d * t, t});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TLABSegment

TLABSegment TLABSegment::Line(const TPoint2D& a, const TPoint2D& b) {
  TLABSegment s;
  s.start = a;
  s.end = b;
  return s;
}

TLABSegment TLABSegment::Arc(const TPoint2D& center, double radius, double startAngle, double sweep) {
  TLABSegment s;
  s.isArc = true;
  s.center = center;
  s.radius = radius;
  s.sweep = sweep;
  s.start = center + TPoint2D(std::cos(startAngle), std::sin(startAngle)) * radius;
  // For a full turn the end is copied from the start, since cos and sin of the advanced angle
  // could differ in the last digits and leave the circle not exactly closed.
  if (std::fabs(std::fabs(sweep) - kTwoPi) <= 1e-12) {
    s.end = s.start;
  } else {
    double a1 = startAngle + sweep;
    s.end = center + TPoint2D(std::cos(a1), std::sin(a1)) * radius;
  }
  return s;
}

TLABSegment TLABSegment::ArcByPoints(const TPoint2D& start, const TPoint2D& end, const TPoint2D& center, bool ccw) {
  TLABSegment s;
  s.isArc = true;
  s.start = start;
  s.end = end;
  s.center = center;
  s.radius = start.DistanceTo(center);
  if (start.Equals(end, 1e-12)) {
    s.end = start;
    s.sweep = ccw ? kTwoPi : -kTwoPi;
  } else {
    // Counter-clockwise angle from start to end. With start at 0° and end at 90°, ccw gives a
    // sweep of π/2 and clockwise gives π/2 − 2π = −3π/2. A difference of 0 between distinct points
    // is taken as a full turn.
    double d = TMathUtils::NormRad(end.AngleFrom(center) - start.AngleFrom(center));
    if (ccw) {
      s.sweep = d == 0.0 ? kTwoPi : d;
    } else {
      s.sweep = d == 0.0 ? -kTwoPi : d - kTwoPi;
    }
  }
  return s;
}

double TLABSegment::Length() const { return isArc ? std::fabs(sweep) * radius : start.DistanceTo(end); }

bool TLABSegment::IsFullCircle(double tol) const { return isArc && std::fabs(std::fabs(sweep) - kTwoPi) <= tol; }

TPoint2D TLABSegment::PointAt(double t) const {
  // At and beyond the ends the stored points are returned, free of trigonometric rounding.
  if (t <= 0.0) return start;
  if (t >= 1.0) return end;
  if (!isArc) return start + (end - start) * t;
  double a = StartAngle() + sweep * t;
  return center + TPoint2D(std::cos(a), std::sin(a)) * radius;
}

TRect2D TLABSegment::BoundBox() const {
  TRect2D r(start, end);
  if (!isArc) return r;
  double a0 = StartAngle();
  // Between its ends an arc can reach an extreme only at 0°, 90°, 180° or 270°. For radius 1 from
  // 45° to 135° the ends reach y = 0.707 and the 90° point lifts the top to 1.
  for (int k = 0; k < 4; ++k) {
    double a = k * kPi / 2.0;
    if (IsFullCircle(1e-12) || AngleInSweep(a, a0, sweep)) {
      r.Extend(center + TPoint2D(std::cos(a), std::sin(a)) * radius);
    }
  }
  return r;
}

void TLABSegment::Reverse() {
  std::swap(start, end);
  sweep = -sweep;
}

void TLABSegment::Move(const TPoint2D& v) {
  start += v;
  end += v;
  center += v;
}

void TLABSegment::Rotate(double radian, const TPoint2D& about) {
  start = start.Rotated(radian, about);
  end = end.Rotated(radian, about);
  center = center.Rotated(radian, about);
}

void TLABSegment::MirrorX() {
  start.y = -start.y;
  end.y = -end.y;
  center.y = -center.y;
  // Reflection swaps left and right turns, so the sweep must change sign for the arc to still lead
  // from start to end.
  sweep = -sweep;
}

// ---------------------------------------------------------------------------------------------
// TLABPolyline

TLABPolyline::TLABPolyline(const TVPolyline2D& lines) {
  for (std::size_t i = 1; i < lines.Count(); ++i) {
    if (lines[i] != lines[i - 1]) FSegments.push_back(TLABSegment::Line(lines[i - 1], lines[i]));
  }
}

TLABPolyline TLABPolyline::Circle(const TPoint2D& center, double radius, bool ccw) {
  TLABPolyline r;
  r.Add(TLABSegment::Arc(center, radius, 0.0, ccw ? kTwoPi : -kTwoPi));
  return r;
}

bool TLABPolyline::IsClosed(double tol) const { return !FSegments.empty() && EndPoint().Equals(StartPoint(), tol); }

bool TLABPolyline::ConnectHeadTail(double tol) {
  if (!IsClosed(tol)) return false;
  // Only the end point moves; for an arc the centre, radius and sweep stay as they were, so end
  // and sweep may disagree by up to tol.
  FSegments.back().end = FSegments.front().start;
  return true;
}

double TLABPolyline::Area() const {
  if (FSegments.empty()) return 0.0;
  // Relative to the first point, for precision far from the origin; the closing chord of an open
  // chain then adds nothing.
  const TPoint2D o = StartPoint();
  double s = 0.0;
  for (const auto& e : FSegments) {
    TPoint2D p0 = e.start - o, p1 = e.end - o;
    if (e.isArc) {
      TPoint2D c = e.center - o;
      // Twice the arc's share of the area, from integrating x·dy − y·dx along it. A full circle of
      // radius 2 has equal ends, so only 4·2π remains, halved at the end to 4π.
      s += c.x * (p1.y - p0.y) - c.y * (p1.x - p0.x) + e.radius * e.radius * e.sweep;
    } else {
      s += p0.CrossMul(p1);
    }
  }
  return s * 0.5;
}

void TLABPolyline::SetIsClockwise(bool clockwise) {
  double a = Area();
  // A ring without area has no orientation to correct and is left alone.
  if (a == 0.0) return;
  if ((a < 0.0) != clockwise) Reverse();
}

void TLABPolyline::Reverse() {
  std::reverse(FSegments.begin(), FSegments.end());
  // Both steps belong together: reversing only the order, or only the elements, would break the
  // chain.
  for (auto& e : FSegments) e.Reverse();
}

double TLABPolyline::Length() const {
  double s = 0.0;
  for (const auto& e : FSegments) s += e.Length();
  return s;
}

TRect2D TLABPolyline::BoundBox() const {
  TRect2D r = TRect2D::Invalid();
  for (const auto& e : FSegments) r.Extend(e.BoundBox());
  return r;
}

void TLABPolyline::Move(const TPoint2D& v) {
  for (auto& e : FSegments) e.Move(v);
}

void TLABPolyline::Rotate(double radian) { Rotate(radian, TPoint2D()); }

void TLABPolyline::Rotate(double radian, const TPoint2D& center) {
  for (auto& e : FSegments) e.Rotate(radian, center);
}

void TLABPolyline::MirrorX() {
  for (auto& e : FSegments) e.MirrorX();
}

bool TLABPolyline::IsCircle(double tol) const {
  if (FSegments.empty() || !IsClosed(tol)) return false;
  const TLABSegment& f = FSegments.front();
  if (!f.isArc) return false;
  // The tolerance grows with the radius because coordinate rounding does: at radius 10000 it is
  // 1e-5 instead of the default 1e-6.
  double ctol = std::max(tol, f.radius * 1e-9), total = 0.0;
  for (const auto& e : FSegments) {
    if (!e.isArc || !e.center.Equals(f.center, ctol) || std::fabs(e.radius - f.radius) > ctol ||
        (e.sweep > 0) != (f.sweep > 0)) {
      return false;
    }
    total += e.sweep;
  }
  return std::fabs(std::fabs(total) - kTwoPi) <= 1e-6;
}

void TLABPolyline::CollinearSmooth(bool acrossClose, double tol) {
  // Drop elements shorter than tol, keeping the chain connected.
  for (std::size_t i = 0; i < FSegments.size() && FSegments.size() > 1;) {
    if (FSegments[i].Length() > tol) {
      ++i;
      continue;
    }
    // A neighbour takes over the gap, preferably a line, since moving an arc's end point leaves
    // its centre, radius and sweep unchanged. The chain's first and last points never move, so a
    // closed ring stays closed. After the erase i stays put, because the next element has moved
    // into its place.
    TPoint2D from = FSegments[i].start, to = FSegments[i].end;
    if (i + 1 < FSegments.size() && !FSegments[i + 1].isArc) {
      FSegments[i + 1].start = from;
    } else if (i > 0 && !FSegments[i - 1].isArc) {
      FSegments[i - 1].end = to;
    } else if (i + 1 < FSegments.size()) {
      FSegments[i + 1].start = from;
    } else {
      FSegments[i - 1].end = to;
    }
    FSegments.erase(FSegments.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (std::size_t i = 0; i + 1 < FSegments.size();) {
    if (Continues(FSegments[i], FSegments[i + 1], tol)) {
      // i does not advance, so the merged element is tested against its new neighbour and a whole
      // run of collinear lines shrinks to one.
      FSegments[i] = Joined(FSegments[i], FSegments[i + 1]);
      FSegments.erase(FSegments.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else {
      ++i;
    }
  }
  if (acrossClose) {
    while (FSegments.size() >= 2 && IsClosed(tol) && Continues(FSegments.back(), FSegments.front(), tol)) {
      // The merged element takes the front slot, so the ring now starts where its last element
      // began. A square begun in the middle of a side goes from five lines to four.
      FSegments.front() = Joined(FSegments.back(), FSegments.front());
      FSegments.pop_back();
    }
  }
}

TVPolyline2D TLABPolyline::GetLines(double tol) const {
  TVPoint2DList pts;
  if (FSegments.empty()) return TVPolyline2D(pts);
  pts.push_back(StartPoint());
  for (const auto& e : FSegments) {
    if (e.isArc) {
      AddChords(e, ChordStep(e.radius, tol), pts);
    } else {
      pts.push_back(e.end);
    }
  }
  // A gap within the closing tolerance is removed here, giving exactly equal first and last
  // points.
  if (IsClosed()) pts.back() = pts.front();
  return TVPolyline2D(std::move(pts));
}

double TLABPolyline::LinePointCount(double tol) const {
  if (FSegments.empty()) return 0.0;
  double n = 1.0;
  for (const auto& e : FSegments) {
    if (!e.isArc) {
      n += 1.0;
      continue;
    }
    const double step = ChordStep(e.radius, tol);
    // For very large radii 1 − tol/radius rounds to 1 and the step becomes 0, at tol 0.0002 from a
    // radius of about 2e12. The negated test catches NaN as well.
    if (!(step > 0.0) || !std::isfinite(e.radius)) return std::numeric_limits<double>::infinity();
    // Has to match StepCount, but stays a double so that a huge count is not converted to an
    // integer.
    n += std::max(1.0, std::ceil(std::fabs(e.sweep) / step - 1e-9));
  }
  return n;
}

TVPolyline2D TLABPolyline::FlattenInside(double chordError, bool enclosedIsMaterial) const {
  TVPoint2DList pts;
  if (FSegments.empty()) return TVPolyline2D(pts);
  double a = Area();
  int orient = a > 0.0 ? 1 : (a < 0.0 ? -1 : 0);
  pts.push_back(StartPoint());
  for (const auto& e : FSegments) {
    if (!e.isArc) {
      pts.push_back(e.end);
      continue;
    }
    // An arc bulges away from the enclosed region when its centre lies on the enclosed side.
    bool convex = orient == 0 || (e.sweep > 0) == (orient > 0);
    // Chords lie inside the circle, tangent lines outside. In a counter-clockwise ring with
    // enclosedIsMaterial, a rounded corner (sweep +π/2) gets chords and a round notch (sweep −π/2)
    // gets tangents, so both stay in the material. With the flag false the choice swaps.
    if (convex == enclosedIsMaterial) {
      AddChords(e, ChordStep(e.radius, chordError), pts);
    } else {
      AddTangents(e, TangentStep(e.radius, chordError), pts);
    }
  }
  if (IsClosed()) pts.back() = pts.front();
  return TVPolyline2D(std::move(pts));
}

void TLABPolyline::CrossWith(const TPoint2D& a, const TPoint2D& b, std::vector<TLABCrossing>& crossings,
                             std::vector<std::pair<TLABCrossing, TLABCrossing>>& overlaps, bool withOverlaps,
                             double tol) const {
  const TPoint2D d = b - a;
  const double len = d.Length();
  if (len == 0.0) return;
  const double tt = tol / len;  // tolerance as a parameter along the segment
  std::vector<TLABCrossing> found;
  for (const auto& e : FSegments) {
    if (!e.isArc) {
      const TPoint2D f = e.end - e.start;
      const double flen = f.Length();
      if (flen == 0.0) continue;
      // Signed distances of the element's ends from the line through a and b. Both within tol
      // means the element runs along it, which must be settled before the division by denom below.
      double ds = d.CrossMul(e.start - a) / len, de = d.CrossMul(e.end - a) / len;
      if (std::fabs(ds) <= tol && std::fabs(de) <= tol) {
        // Along the segment: an overlap, or a touching at one point.
        double t0 = (e.start - a).DotMul(d) / (len * len), t1 = (e.end - a).DotMul(d) / (len * len);
        // Clipped to the segment: for a = (0,0), b = (10,0), a line from x = 8 to 12 gives 0.8 to
        // 1 and is an overlap, while one from 10 to 12 gives 1 to 1 and counts as a single
        // crossing.
        double lo = std::max(0.0, std::min(t0, t1)), hi = std::min(1.0, std::max(t0, t1));
        if (hi < lo - tt) continue;
        if (hi - lo <= tt) {
          AddCrossing(found, a, d, (lo + hi) * 0.5);
        } else if (withOverlaps) {
          overlaps.push_back({{a + d * lo, lo}, {a + d * hi, hi}});
        }
        continue;
      }
      double denom = d.CrossMul(f);
      if (denom == 0.0) continue;
      // Solves a + d·t = e.start + f·u; the cross product with f removes u, and the one with d
      // removes t. The limits below convert tol into each line's own parameter.
      double t = (e.start - a).CrossMul(f) / denom, u = (e.start - a).CrossMul(d) / denom;
      if (t >= -tt && t <= 1.0 + tt && u >= -tol / flen && u <= 1.0 + tol / flen) AddCrossing(found, a, d, t);
      continue;
    }
    // Arc: the circle against the segment's line, then the points within the sweep.
    const TPoint2D ac = a - e.center;
    // Coefficients of qa·t² + 2·qb·t + qc = 0, with the middle one halved, so the roots are (−qb ±
    // √disc) / qa.
    const double qa = d.DotMul(d), qb = d.DotMul(ac), qc = ac.DotMul(ac) - e.radius * e.radius;
    double disc = qb * qb - qa * qc;
    std::vector<double> ts;
    double t0 = -qb / qa;
    double dist = (a + d * t0).DistanceTo(e.center);
    // Tested before the discriminant, whose sign is unreliable near a tangent. A line up to tol
    // inside or outside the circle gives the one point nearest the centre.
    if (std::fabs(dist - e.radius) <= tol) {
      ts.push_back(t0);  // touching the circle
    } else if (disc > 0.0) {
      double sq = std::sqrt(disc);
      ts.push_back((-qb - sq) / qa);
      ts.push_back((-qb + sq) / qa);
    }
    const double a0 = e.StartAngle();
    for (double t : ts) {
      if (t < -tt || t > 1.0 + tt) continue;
      TPoint2D p = a + d * t;
      double ang = p.AngleFrom(e.center);
      // The distance tests keep a hit at an arc's end whose angle falls just outside the sweep
      // through rounding. A joint may then be reported by both its elements; the loop after the
      // sort drops the repeat.
      bool in = e.IsFullCircle(1e-12) || AngleInSweep(ang, a0, e.sweep) || p.DistanceTo(e.start) <= tol ||
                p.DistanceTo(e.end) <= tol;
      if (in) AddCrossing(found, a, d, t);
    }
  }
  std::sort(found.begin(), found.end(), [](const TLABCrossing& x, const TLABCrossing& y) { return x.t < y.t; });
  for (const auto& c : found) {
    // crossings is not cleared on entry, so the first new point is also compared with the last one
    // the caller already had in the list.
    if (!crossings.empty() && crossings.back().point.DistanceTo(c.point) <= tol) continue;
    crossings.push_back(c);
  }
}

// ---------------------------------------------------------------------------------------------
// TLABHPolygon

TLABHPolygon::TLABHPolygon(const TVHPolygon& lines) {
  for (const auto& r : lines.Rings()) FRings.emplace_back(r);
}

bool TLABHPolygon::IsClosed(double tol) const {
  // True for a polygon without rings, whereas a ring without elements counts as not closed.
  return std::all_of(FRings.begin(), FRings.end(), [tol](const TLABPolyline& r) { return r.IsClosed(tol); });
}

void TLABHPolygon::ConnectHeadTail(double tol) {
  for (auto& r : FRings) r.ConnectHeadTail(tol);
}

double TLABHPolygon::Area() const {
  if (FRings.empty()) return 0.0;
  // Absolute values make the result independent of how the rings are oriented: a 10 × 10 outer
  // ring with a 2 × 2 hole gives 96 either way.
  double a = std::fabs(FRings[0].Area());
  for (std::size_t i = 1; i < FRings.size(); ++i) a -= std::fabs(FRings[i].Area());
  return a;
}

void TLABHPolygon::SetIsClockwise(bool clockwise) {
  for (std::size_t i = 0; i < FRings.size(); ++i) FRings[i].SetIsClockwise(i == 0 ? clockwise : !clockwise);
}

TRect2D TLABHPolygon::BoundBox() const { return FRings.empty() ? TRect2D::Invalid() : FRings[0].BoundBox(); }

void TLABHPolygon::Move(const TPoint2D& v) {
  for (auto& r : FRings) r.Move(v);
}

void TLABHPolygon::Rotate(double radian) {
  for (auto& r : FRings) r.Rotate(radian);
}

void TLABHPolygon::Rotate(double radian, const TPoint2D& center) {
  for (auto& r : FRings) r.Rotate(radian, center);
}

void TLABHPolygon::MirrorX() {
  // Each ring changes orientation; code that needs a particular one has to call SetIsClockwise
  // afterwards.
  for (auto& r : FRings) r.MirrorX();
}

void TLABHPolygon::CollinearSmooth(bool acrossClose, double tol) {
  for (auto& r : FRings) r.CollinearSmooth(acrossClose, tol);
}

bool TLABHPolygon::FirstIsCircle(double tol) const { return !FRings.empty() && FRings[0].IsCircle(tol); }

bool TLABHPolygon::IsCircle(std::size_t ring, double tol) const {
  return ring < FRings.size() && FRings[ring].IsCircle(tol);
}

TVHPolygon TLABHPolygon::GetLines(double tol) const {
  TVHPolygon p;
  for (const auto& r : FRings) p.Add(r.GetLines(tol));
  return p;
}

// ---------------------------------------------------------------------------------------------
// TLABHPolygonList

TLABHPolygonList::TLABHPolygonList(const TVHPolygonList& lines, bool closeRings) {
  for (const auto& poly : lines) {
    TLABHPolygon p;
    for (const auto& ring : poly.Rings()) {
      TLABPolyline r(ring);
      // Ends within 1e-6 are snapped together, wider gaps get a line. The Empty test must come
      // first, as an empty ring has no end points to read. Empty rings are still added below,
      // which keeps ring 0 the outer one.
      if (closeRings && !r.Empty() && !r.ConnectHeadTail(1e-6)) r.AddLine(r.EndPoint(), r.StartPoint());
      p.Add(std::move(r));
    }
    FItems.push_back(std::move(p));
  }
}

bool TLABHPolygonList::IsClosed(double tol) const {
  return std::all_of(FItems.begin(), FItems.end(), [tol](const TLABHPolygon& p) { return p.IsClosed(tol); });
}

void TLABHPolygonList::ConnectHeadTail(double tol) {
  for (auto& p : FItems) p.ConnectHeadTail(tol);
}

double TLABHPolygonList::Area() const {
  double a = 0.0;
  // Polygons that overlap are counted in full each; this is a sum, not the area of a union.
  for (const auto& p : FItems) a += p.Area();
  return a;
}

void TLABHPolygonList::SetIsClockwise(bool clockwise) {
  for (auto& p : FItems) p.SetIsClockwise(clockwise);
}

TRect2D TLABHPolygonList::BoundBox() const {
  TRect2D r = TRect2D::Invalid();
  for (const auto& p : FItems) r.Extend(p.BoundBox());
  return r;
}

void TLABHPolygonList::Move(const TPoint2D& v) {
  for (auto& p : FItems) p.Move(v);
}

void TLABHPolygonList::Rotate(double radian) {
  for (auto& p : FItems) p.Rotate(radian);
}

void TLABHPolygonList::Rotate(double radian, const TPoint2D& center) {
  // All polygons turn about the same centre, so their arrangement relative to one another is kept.
  for (auto& p : FItems) p.Rotate(radian, center);
}

void TLABHPolygonList::MirrorX() {
  for (auto& p : FItems) p.MirrorX();
}

void TLABHPolygonList::CollinearSmooth(bool acrossClose, double tol) {
  for (auto& p : FItems) p.CollinearSmooth(acrossClose, tol);
}

bool TLABHPolygonList::FirstIsCircle(double tol) const { return !FItems.empty() && FItems[0].FirstIsCircle(tol); }

TVHPolygonList TLABHPolygonList::GetLines(double tol) const {
  TVHPolygonList l;
  for (const auto& p : FItems) l.Add(p.GetLines(tol));
  return l;
}

}  // namespace quorvan
