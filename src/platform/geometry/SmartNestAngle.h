// The smart free-angle search of the host's nesting package: the angle at which a part outline
// fits best into a free region (a remnant of a plate), with the part's free positions there.
//
// Contract of the unit:
// - CalcSmartNestAng answers an angle in [0, 360) degrees, or a negative value when the outline
//   fits at no candidate angle; Paths receives the integer paths (model × 100000) of the
//   outline's inner-fit region in the region at that angle, exactly as the tilt routines'
//   TryNestAngle gives them (empty with a negative answer).
// - Candidates, in this order: the angles that lay an edge of the part's minimum-area box, or a
//   hull edge of at least a tenth of the hull's perimeter, along a region edge of at least a tenth
//   of the region's perimeter (both senses); the angles
//   that lay the part's longest hull edge along either diagonal of the region's minimum-area box
//   (both senses); a 5-degree sweep; then ±2.5, ±1.25 and ±0.5 degrees around the best so far.
//   The largest inner-fit area wins; an edge-alignment candidate within 5 % of that area is
//   preferred (it leaves straight remnants). Equal areas keep the earlier candidate.
// - Deterministic: a pure function of its arguments, no shared state, safe on any thread. The
//   region outline is read, not changed. NFP errors pass to the caller.
#pragma once

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

double CalcSmartNestAng(const TVPolyline2D& Outline, const TVPolyline2D& Region, TPaths& Paths);

}  // namespace quorvan
