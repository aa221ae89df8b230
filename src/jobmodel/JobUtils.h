// Small routines of the job model shared by the part shapes and the nesters: the common-edge mode
// of a parameter record, the circle test of an outline and the part counts of placed parts.
//
// Contract of the unit:
// - GetCoedgeType answers −1 (no common edges), 0 (all parts, safety gap checked), 1 (some parts,
//   the standard two-part mode), 2 (all parts) or 3 (some parts, another mode).
// - PolySimilarToCircle reads the polyline as a ring (a repeated closing point changes nothing);
//   fewer than three points, a box without height or without width, or any quantity that is not
//   finite answer false. It never raises.
// - CollectAmount adds, for every placed part whose shape is an input part (TNestPart), 1 to the
//   count of its origin part (the unmirrored part of a mirror part); other shapes add nothing.
//   Part groups are walked through their members once the group kinds carry members.
// All are free of state and safe on any thread (CollectAmount for a counts dictionary of its own).
#pragma once

#include <cstdint>

#include "jobmodel/NestIntf.h"
#include "jobmodel/NestedPart.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

std::int32_t GetCoedgeType(const TNsParam& Param);

// True when the ring is a circle within tolerance: a box square within 1 %, an area ratio to the
// box strictly between 0.785 and 0.7856, a smallest enclosing circle of radius R above 0.01 whose
// radius agrees with a quarter of width plus height within 0.02 and 0.005 R, and an area within
// 1 % of π R².
bool PolySimilarToCircle(const TVPolyline2D& Poly);

void CollectAmount(const TNestedParts& Parts, TShapeCountDict& Counts);

}  // namespace quorvan
