// Growing and shrinking integer paths with the mitre-then-square join (the geometry layer's join
// kind 3, which Clipper cannot give for limits below 120 degrees).
//
// Paths are rings with outer rings positive and holes negative (as the calculator answers them).
// Every edge moves by delta to its right, away from the region for a positive delta; a corner that
// opens up is mitred where it turns by at most limitAngle and squared beyond (the square edge is
// perpendicular to the corner's bisector, delta away from the corner).
// The offset ring is resolved by a Clipper union with the positive fill rule; points are rounded
// to integers, halves to even. A region that vanishes gives empty paths.
#pragma once

#include "platform/geometry/IntPath.h"

namespace quorvan {

TPaths NfpOffsetPaths(const TPaths& paths, double delta, double limitAngle);

}  // namespace quorvan
