/*
 * Stateless arithmetic on lattice vectors and angles; the free-angle T pattern shortens its
 * reduced array here before laying it.
 */
#include "regular/FreeAngleFit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/geometry/Point2D.h"

namespace quorvan {

void ReduceArrayBasis(TArrayInfo& Info) {
  TPoint2D& a = Info.ArrayTrans1;
  TPoint2D& b = Info.ArrayTrans2;
  // Adding or subtracting the other vector keeps the lattice and its cell area: a = (10, 0), b =
  // (9, 5) gives b = (-1, 5), and a stays.
  if ((b - a).Length() < b.Length())
    b = b - a;
  else if ((b + a).Length() < b.Length())
    b = b + a;
  if ((a - b).Length() < a.Length())
    a = a - b;
  else if ((a + b).Length() < a.Length())
    a = a + b;
}

std::int32_t DoubleLAngleCount(std::int32_t VertexCount) {
  if (VertexCount <= 0) return 0;
  // 16 points give 15 angles, 81 give 10.
  return static_cast<std::int32_t>(std::nearbyint(30.0 / std::pow(static_cast<double>(VertexCount), 0.25)));
}

std::vector<double> TradeAngles(double Alpha) {
  constexpr double Pi = std::numbers::pi;
  std::vector<double> angles = {Pi / 4.0, 3.0 * Pi / 4.0, 5.0 * Pi / 4.0, 7.0 * Pi / 4.0};
  for (int k = 0; k < 4; ++k) angles.push_back(-Alpha + k * Pi / 2.0);
  for (double& a : angles) a = TMathUtils::NormRad(a);
  std::sort(angles.begin(), angles.end());
  for (std::size_t i = 0; i + 1 < angles.size();) {
    // The index stays after an erase, so a run of near angles shrinks to its last; Alpha = 0.77
    // leaves four.
    if (angles[i + 1] - angles[i] < 0.035)
      angles.erase(angles.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
  return angles;
}

}  // namespace quorvan
