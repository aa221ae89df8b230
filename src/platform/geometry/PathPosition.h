// Position routines of the nesting algorithms on feasible regions: the left points of a list of
// region pieces, the left-most of them, the largest and the isolated piece, top-left vertices
// within a band, and the longest chord of a path.
//
// They share names, not contracts, with the corner routines of TPathUtils (PathUtils.h), so they
// live in a namespace of their own. A piece is a path list whose first path is its outer path;
// points come in integer units (model × 100000) unless said otherwise. Where the callers leave
// the rules open, the choices are these:
// - LeftTopPoint (pieces): without the flag, the left-top vertex of each outer path with a
//   tolerance of 100 units; with it, the top-most vertex among those within Width (model units)
//   of the path's left-most X (left-most on a tie). A piece without an outer vertex gives (0, 0).
// - LeftmostPoints: the points within a tolerance of the least X, in point order: 100 units with
//   the flag, 1000 units (the alignment tolerance of columns of pieces) without it.
// - BigestOne: the largest absolute outer-path area, the first on a tie; −1 for no piece.
// - ANFPIsolate: the outer box of the piece grown by Length meets the outer box of no other
//   piece; false for an index outside the list.
// - TopLeftPoint (path, x, width): the top-most vertex with |X − x| ≤ width, the left-most on a
//   tie. TopLeftCornerPoint: the left-most vertex within band of the top-most Y, the top-most on a
//   tie. TopLeftPointBigger: the left-most vertex with Y ≥ y, the top-most on a tie. Each answers
//   index −1 and (0, 0) when no vertex qualifies.
// - MaxIntersectLength: the longest chord of the path's inside on the lines through its vertices
//   (vertical lines for direction 0, horizontal ones otherwise), in model units; P1 receives the
//   lower (left) end and P2 the upper (right) end; 0 and both ends (0, 0) for a path of fewer than
//   3 vertices. The width does not enter this measure.
// All routines are free of state and safe on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan::AutoNestAlgo {

TPath LeftTopPoint(const TPathsList& pieces, bool flag, double width);
TVPoint2DList LeftmostPoints(const TPath& points, bool flag, std::vector<std::int32_t>& indices);
std::int32_t BigestOne(const TPathsList& pieces);
bool ANFPIsolate(const TPathsList& pieces, std::int32_t index, double length);
TIntPoint TopLeftPoint(const TPath& path, TCInt x, TCInt width, std::int32_t& index);
TIntPoint TopLeftCornerPoint(const TPath& path, TCInt band, std::int32_t& index);
TIntPoint TopLeftPointBigger(const TPath& path, TCInt y, std::int32_t& index);
double MaxIntersectLength(const TPath& path, double width, int direction, TPoint2D& p1, TPoint2D& p2);

}  // namespace quorvan::AutoNestAlgo
