// Feasible regions as the placement walks them: simplification of integer path lists, their
// normalisation into regions (an outer ring with its holes) and the point test on a region.
//
// Contract of the unit:
// - SimplifyTPathsInPlace simplifies every ring of the list by Douglas-Peucker with the tolerance
//   in model units (integer units are scaled by 100000); rings keep their orientation and order.
//   A ring that would lose its area keeps its points, so a region that is only a point or a line
//   (a part that fits exactly) is never dropped here.
// - NormalizePaths unites the rings (non-zero fill) through a Clipper PolyTree: every outer node
//   with its hole children becomes one entry of the list (outer ring first, positive, then its
//   holes, negative); islands inside holes are entries of their own, after the region that holds
//   them. When the union keeps nothing of a non-empty list (only degenerate rings: a point or a
//   line of positions), each non-empty ring is an entry of its own as given, so a region without
//   area still offers its positions. NormalizeTPaths writes the same into Target.
// - PointInPaths: a point on the border of any ring counts as inside; otherwise the point is
//   inside when it lies inside an odd number of the rings (even-odd over outer rings and holes).
// - IsMultiNfpRegion: the normalised paths form more than one region (outer ring with holes).
// - PointInNFPs: the point lies in a region of the normalised paths (border inside, holes
//   outside), that is FindNfpIn of those regions finds one.
// All routines are free of state and safe on any thread.
#pragma once

#include "platform/geometry/IntPath.h"

namespace quorvan {

void SimplifyTPathsInPlace(TPaths& Paths, double Tolerance);
TPathsList NormalizePaths(const TPaths& Paths);
void NormalizeTPaths(const TPaths& Paths, TPathsList& Target);
bool PointInPaths(const TIntPoint& Point, const TPaths& Paths);
bool IsMultiNfpRegion(const TPaths& Paths);
bool PointInNFPs(const TIntPoint& Point, const TPaths& Paths);

}  // namespace quorvan
