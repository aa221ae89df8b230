// Rectangle and circle extraction: which part shapes, user-defined groups and regular part groups
// of a job nest as plain rectangles (GetRectParts), and which shapes nest as circles
// (GetCircleParts), each less the copies already planned inside the holes of hole-filled groups.
//
// Contract of the unit:
// - GetRectParts answers the rectangle list; rectangle i (its position, also its Id) is the key
//   of the map entry to the shape or group it stands for, and every such shape or group is a key
//   of the attach translations (the negated lower-left corner of its BoundBox). Amounts are at
//   least 1. An empty part list answers an empty list and leaves the dictionaries untouched.
//   Shapes are visited in list order in each of its steps.
// - The available amount is Total with UseTotal, else Amount, less the user-defined-group use
//   (FPartUsed) and, for plain shapes, the hole-filled consumption. That consumption is computed
//   only with a dictionary, ScrapFirst in the first shape's parameters and a registered
//   hole-filling thread; with no dictionary there are no user-defined or group rectangles.
// - MinCoedgeLength ≤ 0 and LongSide ≤ 1.0 switch those tests off.
// - GetCircleParts appends the circle-like shapes (class 3) with a positive amount to the four
//   containers together, so that entry i of each belongs to one shape.
// - Both run on the caller's thread; the clusters' hole-filled lists are read under the read lock
//   of NestShapeRwLock (GetHoleFilledGroups).
#pragma once

#include <cstdint>
#include <vector>

#include "blocknest/BlockNester.h"
#include "platform/rectpack/NestRect.h"

namespace quorvan {

class TGroupClusterDict;
class TNestPartShapes;

namespace optimizer6 {

TNestRectList GetRectParts(const TNestPartShapes& Parts, bool UseTotal, TNestingAttachTranses& AttachTranses,
                           TNestingRectMap& RectMap, double MinCoedgeLength, double LongSide, double MinSpaceArea,
                           TGroupClusterDict* GroupDict);

void GetCircleParts(const TNestPartShapes& Parts, bool UseTotal, TNestPartShapes& CircleParts,
                    TNestingAttachTranses& Centres, std::vector<double>& Radii, std::vector<std::int32_t>& Amounts,
                    TGroupClusterDict* GroupDict);

}  // namespace optimizer6
}  // namespace quorvan
