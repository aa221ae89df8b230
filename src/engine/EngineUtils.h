// The engine's angle units, its two validity tests and the offsetting of line-arc outlines.
//
// Angles: the engine takes radians and keys its per-orientation data on the local angle, an integer
// in 1/10000 degree (a full turn is 3600000).
// - RadianStdToLocal normalises the degrees into [0, 360) (TMathUtils::NormDeg), multiplies by
//   10000 and rounds to the nearest integer, halves to even. It does not wrap afterwards: a value
//   just below a full turn gives 3600000; callers that key caches wrap with
//   TMathUtils::CycInc(angle, 0, 3600000). A radian value that is not finite raises ENestError.
// - RadianStdFixAccuracy snaps radians to the grid: RadianLocalToStd(RadianStdToLocal(r)). Values a
//   hair below a full turn snap to 2π, which snaps again to 0, the same orientation.
// - RadianToLocalDeg answers degrees rounded to 4 decimals (halves to even), not normalised.
//
// Validity tests, on prepared polygon lists (platform/geometry/Prepared.h) that already stand where
// the part and plate are placed. Polygons without rings have no material and are passed over.
// - IsPartPlateInValid(parts, plates): true when some part polygon is not validly inside the plate:
//   its outer ring crosses a plate outer ring, the first plate polygon lies inside it, it lies inside
//   no plate outer ring (or only in a plate hole), or a plate hole lies under its material or crosses
//   one of its rings.
// - IsPartPartInValid(a, b): true when the outer rings of two polygons cross, or, when some polygon
//   may lie inside another's outer ring (its first point lies inside, or the two outer rings' boxes
//   overlap by more than the tolerance, which covers coincident copies and rings meeting at their
//   first points), when any two polygons overlap by material (TMHPolygon::IsCrossWith; lying in a
//   hole is no overlap).
// - Both take a translation of one operand (the parts, or B), so outlines cached at the origin
//   are tested where they stand without being moved or copied: the answer is that of the moved
//   outline.
//
// Line-arc offsets (the engine's fit-gap and spacing outlines):
// - OffsetLABHPolygon offsets the outer ring by distance and every hole by −distance through
//   TPolyOffsetter::OffsetLABPolyline (ring, distance, joinType, s2, s1, false). A split outer ring
//   gives several rings, the largest by absolute area first (the earlier wins ties), the other pieces
//   following it; holes that vanish are left out. When the outer ring vanishes the answer is none,
//   whatever the sign of distance. A polygon without rings answers an empty polygon.
// - OffsetLABHPolygonList answers none when any polygon answers none.
// The engine passes s1 = 0.01, s2 = π/3 and join type 2. All routines are free of state and safe on
// any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/Prepared.h"

namespace quorvan {

inline constexpr std::int32_t LocalFullTurn = 3600000;

std::int32_t RadianStdToLocal(double radian);
double RadianLocalToStd(std::int32_t local);
double RadianStdFixAccuracy(double radian);
double RadianToLocalDeg(double radian);

// Parts taken as moved by PartsMove.
bool IsPartPlateInValid(const TMHPolygonList& Parts, const TMHPolygonList& Plates,
                        const TPoint2D& PartsMove = TPoint2D());
// B taken as moved by BMove.
bool IsPartPartInValid(const TMHPolygonList& A, const TMHPolygonList& B, const TPoint2D& BMove = TPoint2D());

std::optional<TLABHPolygon> OffsetLABHPolygon(const TLABHPolygon& Polygon, double Distance, double S1, double S2,
                                              int JoinType);
std::optional<TLABHPolygonList> OffsetLABHPolygonList(const TLABHPolygonList& List, double Distance, double S1,
                                                      double S2, int JoinType);

}  // namespace quorvan
