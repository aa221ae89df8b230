// Positions on no-fit polygons for the array patterns: a valley of a feasible region inside a
// window, the two positions of least combined box area, and a group added within a limit line.
// (The top-ups AddByNfp and AddNfpByConstAng are class operations of TRegular90, Regular90.h.)
//
// Contract of the unit:
// - Paths are integer paths (model units × 100000); points and boxes are model units. A box
//   "relative to the reference point" is the box of the part placed at (0, 0).
// - FindNfpValleyPos: the window is x in [Target.xmin − PartBox.xmin, max(Target.xmin + Width,
//   Target.xmax) − PartBox.xmax] above the floor y > Target.ymin − PartBox.ymin. The path becomes
//   a model ring, prepared once (repeated and straight points dropped, boundary order kept) and
//   taken without its repeated closing point; of vertices 1 … count − 1 the lowest in the window
//   whose neighbours (i − 1 and (i + 1) mod count) are not lower wins. Without one: the highest
//   crossing of the path with the vertical line at x = Target.xmin + Width / 2 − PartBox.xmin;
//   without a crossing (0, 99999).
// - CalcTwoMinAreaPos: over the vertices in order, the position of least area of the union of
//   FixedBox and PartBox moved there (the first on a tie); Second receives the best position that
//   is at least 0.1 % worse, or (0, 0).
// - AddGroupWithinLimit: the group generates its placed parts at Position, angle 0, into Parts;
//   then, from the last new entry back, each whose box passes Limit + 0.001 on the right (ByRight)
//   or the top is taken out and freed (also when the list does not own its items). True when a
//   new entry stays; false leaves the list as it was. On a list that does not own its items the
//   entries that stay are the caller's, as its other items are.
// All routines are free of state and safe on any thread (the shape's caches lock themselves).
#pragma once

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TNestPartShape;
class TNestedParts;

TPoint2D FindNfpValleyPos(const TPath& Path, double Width, const TRect2D& Target, const TRect2D& PartBox);
TPoint2D CalcTwoMinAreaPos(const TPath& Path, const TRect2D& FixedBox, const TRect2D& PartBox, TPoint2D& Second);
bool AddGroupWithinLimit(TNestPartShape* Group, const TPoint2D& Position, double Limit, TNestedParts& Parts,
                         bool ByRight);

}  // namespace quorvan
