/*
 * Samples a circle into points by splitting a parameter range into equal steps. GetSamplePoints
 * derives the step angle from the tolerance, lowers the count to fit maxCount, and takes the
 * points from PointAt, which the area and perimeter do not need.
 */
#include "platform/geometry/Circle2D.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/rtl/NestError.h"

namespace quorvan {

TPoint2D TCircle2D::PointAt(double t) const {
  const double a = 2.0 * std::numbers::pi * t;
  return {Center.x + Radius * std::cos(a), Center.y + Radius * std::sin(a)};
}

double TCircle2D::Area() const { return std::numbers::pi * Radius * Radius; }

double TCircle2D::Perimeter() const { return 2.0 * std::numbers::pi * Radius; }

TVPoint2DList TCircle2D::GetSamplePoints(double t0, double t1, double tol, std::size_t maxCount) const {
  if (!(Radius > 0.0) || !std::isfinite(Radius)) throw ENestError("[Error] TCircle2D.GetSamplePoints: invalid radius");
  if (!(tol > 0.0)) throw ENestError("[Error] TCircle2D.GetSamplePoints: invalid tolerance");
  if (maxCount < 2) throw ENestError("[Error] TCircle2D.GetSamplePoints: too few points");
  if (!std::isfinite(t0) || !std::isfinite(t1))
    throw ENestError("[Error] TCircle2D.GetSamplePoints: invalid parameter");
  constexpr double twoPi = 2.0 * std::numbers::pi;
  // Largest step angle whose sagitta r (1 − cos(step / 2)) stays within tol.
  double step = tol >= Radius ? twoPi / 3.0 : std::min(twoPi / 3.0, 2.0 * std::acos(1.0 - tol / Radius));
  const double sweep = std::fabs(t1 - t0) * twoPi;
  // With Radius 10 and tol 0.1 the step is about 0.283, so a full turn needs 22.2, hence 23
  // segments. The 1e-9 stops rounding from adding a segment when the division comes out whole; an
  // empty sweep still gives one.
  double segs = std::max(1.0, std::ceil(sweep / step - 1e-9));
  segs = std::min(segs, static_cast<double>(maxCount - 1));
  const std::size_t n = static_cast<std::size_t>(segs);
  TVPoint2DList pts;
  pts.reserve(n + 1);
  for (std::size_t k = 0; k <= n; ++k)
    pts.push_back(PointAt(t0 + (t1 - t0) * static_cast<double>(k) / static_cast<double>(n)));
  const double turns = std::fabs(t1 - t0);
  // Over whole turns the cosine and sine of the two ends differ by rounding, so the first point is
  // copied to close the ring exactly.
  if (turns > 0.0 && std::fabs(turns - std::nearbyint(turns)) < 1e-12) pts.back() = pts.front();
  return pts;
}

}  // namespace quorvan
