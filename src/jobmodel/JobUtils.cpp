#include "jobmodel/JobUtils.h"

#include <cmath>
#include <numbers>

#include "jobmodel/NestPart.h"
#include "platform/geometry/GeometryAlgo.h"

namespace quorvan {

std::int32_t GetCoedgeType(const TNsParam& Param) {
  if (Param.CoedgeAll) return Param.CheckSafeGap ? 0 : 2;
  if (Param.CanCoedge) return Param.MaxCommonCount == 2 ? 1 : 3;
  return -1;
}

bool PolySimilarToCircle(const TVPolyline2D& Poly) {
  if (Poly.Count() < 3) return false;
  const TRect2D box = Poly.BoundBox();
  const double w = box.Width(), h = box.Height();
  if (!(w > 0.0) || !(h > 0.0) || !std::isfinite(w) || !std::isfinite(h)) return false;
  if (!(std::fabs(w / h - 1.0) < 0.01)) return false;
  const double area = std::fabs(Poly.Area());
  const double ratio = area / (w * h);
  if (!(ratio > 0.785 && ratio < 0.7856)) return false;
  TPoint2D centre;
  const double r = TPointsBasicAlgo::FindMinCircle(Poly, centre);
  if (!(r > 0.01)) return false;
  const double dr = std::fabs((w + h) / 4.0 - r);
  if (!(dr < 0.02 && dr < 0.005 * r)) return false;
  return std::fabs(area - std::numbers::pi * r * r) < 0.01 * area;
}

void CollectAmount(const TNestedParts& Parts, TShapeCountDict& Counts) {
  for (const TNestedPart* placed : Parts) {
    // SEAM (part groups): a placed group adds the counts of its members, walked recursively; the
    // group kinds bring the member list, until then a group shape adds nothing.
    if (dynamic_cast<TNestPart*>(placed->Part()) == nullptr) continue;
    TNestPartShape* origin = placed->GetOriginPart();
    if (std::int32_t* count = Counts.Find(origin)) ++*count;
    else Counts.Add(origin, 1);
  }
}

}  // namespace quorvan
