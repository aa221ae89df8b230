// How many copies of a part shape an area holds, estimated from its hull, MABB and box.
#include <cmath>
#include <limits>

#include "jobmodel/parts/PartShape.h"

namespace quorvan {

std::int32_t TNestPartShape::NestedEvaluate(double PlateArea, bool WithGap) {
  const TRect2D box = BoundBox();
  const double boxArea = box.AreaAbs();
  if (!(boxArea > 0.0)) return 0;
  const double f = WithGap ? 1.0 + GetGapDist() * (box.Width() + box.Height()) / boxArea : 1.0;
  const double e = f * std::sqrt(GetHullArea() * (std::fabs(GetMabb().Area()) + boxArea) / 2.0);
  if (!(e > 0.0) || !std::isfinite(e)) return 0;
  const double n = std::nearbyint(PlateArea / e);
  if (!std::isfinite(n)) return 0;
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(n > hi ? hi : (n < lo ? lo : n));
}

}  // namespace quorvan
