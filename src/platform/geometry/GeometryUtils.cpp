/*
 * Folds turn-and-move steps into one and measures corner angles on rings. The list form applies
 * the two-step form repeatedly, and the CornerRadian overloads hand their points to Corner through
 * an accessor, so one search for neighbours serves integer and double rings.
 */
#include "platform/geometry/GeometryUtils.h"

#include <cmath>
#include <numbers>

#include "platform/rtl/NestError.h"

namespace quorvan {

void TGeometryUtils::CalcEqualRotateAndTrans(double radian, const TPoint2D& trans, double nextRadian,
                                             const TPoint2D& nextTrans, double& equRadian, TPoint2D& equTrans) {
  // The list form passes the same variables as input and output. This works because the angles
  // arrive by value and trans is read in full before equTrans is assigned.
  equRadian = radian + nextRadian;
  equTrans = (nextRadian == 0.0 ? trans : trans.Rotated(nextRadian)) + nextTrans;
}

void TGeometryUtils::CalcEqualRotateAndTrans(const std::vector<double>& radians, const std::vector<TPoint2D>& transes,
                                             double& equRadian, TPoint2D& equTrans) {
  if (radians.size() != transes.size())
    throw ENestError("[Error] TGeometryUtils.CalcEqualRotateAndTrans: list lengths differ");
  double r = 0.0;
  TPoint2D t;
  for (std::size_t i = 0; i < radians.size(); ++i) CalcEqualRotateAndTrans(r, t, radians[i], transes[i], r, t);
  equRadian = r;
  equTrans = t;
}

namespace {

// Points are read through get(i) for i in [0, n).
template <class Get>
double Corner(std::size_t n, int index, Get get) {
  if (index < 0 || static_cast<std::size_t>(index) >= n)
    throw ENestError("[Error] TGeometryUtils.CornerRadian: index out of range");
  const std::size_t i = static_cast<std::size_t>(index);
  const TPoint2D v = get(i);
  // Adding n before subtracting k keeps the unsigned index from wrapping below zero. Reaching k =
  // n means all points coincide.
  std::size_t k = 1;
  while (k < n && get((i + n - k) % n) == v) ++k;
  if (k >= n) return std::numbers::pi;
  const TPoint2D prev = get((i + n - k) % n);
  k = 1;
  while (k < n && get((i + k) % n) == v) ++k;
  const TPoint2D next = get((i + k) % n);
  // For the counter-clockwise square (0,0), (1,0), (1,1), (0,1) at index 0, a = (0,1) and b =
  // (1,0), giving atan2(1, 0) = π/2.
  const TPoint2D a = prev - v, b = next - v;
  // Turning from the outgoing edge counter-clockwise to the incoming one sweeps the left side.
  return TMathUtils::NormRad(std::atan2(b.CrossMul(a), b.DotMul(a)));
}

}  // namespace

double TGeometryUtils::CornerRadian(const TPath& path, int index) {
  return Corner(path.size(), index, [&](std::size_t i) {
    return TPoint2D(static_cast<double>(path[i].X), static_cast<double>(path[i].Y));
  });
}

double TGeometryUtils::CornerRadian(const TVPoint2DList& ring, int index) {
  std::size_t n = ring.size();
  // Without its closing point, [A, B, C, A] has n = 3: index 3 is read as 0, and index 4 is
  // refused by Corner.
  if (n >= 2 && ring.front() == ring.back()) {
    --n;
    if (index == static_cast<int>(n)) index = 0;  // the closing point stands for the first
  }
  return Corner(n, index, [&](std::size_t i) { return ring[i]; });
}

double TGeometryUtils::CornerRadian(const TVPolyline2D& ring, int index) { return CornerRadian(ring.Points(), index); }

double TGeometryUtils::RightCornerRadian(const TPath& path, int index) {
  return 2.0 * std::numbers::pi - CornerRadian(path, index);
}

}  // namespace quorvan
