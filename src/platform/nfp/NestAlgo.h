// Small routines of the nesting maths: the axis test of an array vector, the rotation candidates
// of an outline, the left and right points of a region at a height and the lattice of positions
// in a region.
#pragma once

#include <cstdint>
#include <set>

#include "platform/geometry/IntPath.h"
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

// The left-most point of the closed path within the band of heights [y − band, y + band]: the
// vertices in the band and the pieces of the edges that cross it take part. On a tie in x the
// point nearest to y wins, then the upper one. Index receives the index of the vertex when the
// point is one, else that of the first vertex of its edge; −1 (and the point (0, 0)) when no part
// of the path lies in the band or the band is negative. Points off the vertices are rounded to
// the nearest integer (halves to even).
TIntPoint LeftTopPoint(const TPath& path, TCInt y, TCInt band, std::int32_t& index);
// The same with right for left: the right-most point of the path within the band, on a tie in x
// the point nearest to y, then the upper one; index and rounding as LeftTopPoint.
TIntPoint RightTopPoint(const TPath& path, TCInt y, TCInt band, std::int32_t& index);

// The positions start + i × t1 + j × t2 (i, j any integers) that lie in the region (paths of
// positive fill: outer paths positive, holes negative, a region given all clockwise read turned
// round; a position on the boundary or within 2
// integer units of it counts as inside), model units. The start itself comes first when the
// region holds it; the others come in lines of the first vector: with fromTop the lines from the
// top down, else from the bottom up (by the height of start + j × t2), each line from left to
// right (from the top down, or the bottom up, for a vertical t1). At most limit positions (none for a limit below 1). A vector shorter than 1e-9
// takes no steps; when only one vector steps, or the two are parallel, the positions form the one
// line through start along the first vector that steps. LineCount, when given, receives the
// largest number of positions that one line holds among those answered. A lattice so fine that
// more than 20,000,000 candidates would be visited raises ENestError "Error in FUNC[ArrayNest]";
// non-finite input raises the same.
TVPoint2DList ArrayNest(const TPaths& paths, const TPoint2D& start, bool fromTop, const TPoint2D& t1,
                        const TPoint2D& t2, std::int32_t limit, std::int32_t* lineCount = nullptr);

}  // namespace quorvan
