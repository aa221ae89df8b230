// The two-part groups of the ladder pattern: the shape at angle 0 and a copy turned by π that
// fit a cell of a given height (or width) and are as narrow as possible the other way, found on
// the no-fit polygon of the turned copy around the shape.
//
// Contract of the unit:
// - CalcLadderGroup(Shape, Nfp, Size, Gap, ByWidth): the group for one cell size, both parts in
//   the order (angle 0, angle π), the pair's box starting at the origin. Across the pile (y by
//   height, x by width) the pair keeps within Size (one spacing included); a Size of at least
//   2 × (extent + Gap) stacks the copy straight beyond the shape (rounded up to the integer
//   grid). Otherwise, among the points of the first NFP path within the band, the one with the
//   smallest offset along the other axis wins (the crossing of offset 0 where an edge passes it),
//   then the smaller offset across. Null when the path is missing or no edge meets the band.
//   Nfp is only read (a moved copy is searched).
// - CalcLadderGroups(Shape, Sizes, Gap, WithOffset, ByWidth, Kept): one NFP (the turned copy
//   around the shape, fine type) serves every size; one group per size that has one, in the order
//   of the sizes; Kept receives the index of the size of every group.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/geometry/IntPath.h"

namespace quorvan {

class TNestPartGroup;
class TNestPartGroupList;
class TNestPartShape;

std::unique_ptr<TNestPartGroup> CalcLadderGroup(TNestPartShape* Shape, const TPaths& Nfp, double Size, double Gap,
                                                bool ByWidth);

std::unique_ptr<TNestPartGroupList> CalcLadderGroups(TNestPartShape* Shape, const std::vector<double>& Sizes,
                                                     double Gap, bool WithOffset, bool ByWidth,
                                                     std::vector<std::int32_t>& Kept);

}  // namespace quorvan
