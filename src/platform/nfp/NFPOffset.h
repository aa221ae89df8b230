// Growing and shrinking integer NFP paths, the calculator's own offset.
//
// Paths are rings with outer rings positive and holes negative (as the calculator answers them).
// Every edge moves by delta to its right, away from the region for a positive delta; corners that
// open up get the join of joinType:
//   0  round, stepping by at most limitAngle radians;
//   2  mitre where the corner turns by at most 120 degrees, square beyond;
//   3  mitre where the corner turns by at most limitAngle, square beyond (the square edge is
//      perpendicular to the corner's bisector, delta away from the corner).
// The offset ring is resolved by a Clipper union with the positive fill rule; points are rounded
// to integers, halves to even. A region that vanishes gives empty paths.
#pragma once

#include "platform/geometry/IntPath.h"

namespace quorvan {

TPaths NfpOffsetPaths(const TPaths& paths, double delta, int joinType, double limitAngle);

}  // namespace quorvan
