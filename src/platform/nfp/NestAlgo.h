// Small routines of the nesting maths: the axis test of an array vector and the rotation
// candidates of an outline.
#pragma once

#include <set>

#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

// -1 when the vector lies along the x axis (|v.y| < 1e-6 <= |v.x|), 1 along the y axis
// (|v.x| < 1e-6 <= |v.y|), 0 otherwise (the zero vector too).
int AlongAxis(const TPoint2D& v);

// The rotation candidates of a closed outline: indexes 0 to 7, index k standing for k × 45
// degrees about the origin. Step class 2 looks at the even indexes only, any other class at all
// eight. An index is kept when the outline turned by it is not congruent by translation to the
// outline turned by an index kept before; 0 is always kept (an empty or degenerate outline keeps
// 0 alone).
std::set<int> CalcRotationCandidates(const TVPolyline2D& outline, int stepClass);

}  // namespace quorvan
