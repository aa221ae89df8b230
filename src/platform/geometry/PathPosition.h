// Position routines of the nesting algorithms on feasible regions: the left and right-bottom
// points of a list of region pieces, the left-most of them, the largest, the isolated piece and
// the piece holding a point, top-left vertices within a band, the longest chord of a path, the
// rectangle test, and the moves of translations and columns inside a region (PathMoves.cpp).
//
// They share names, not contracts, with the corner routines of TPathUtils (PathUtils.h) and the
// corner positions of CornerPos.h, so they live in a namespace of their own. A piece is a path list whose first path is its outer path;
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
// - RightBottomPoint (pieces): per piece, the right-bottom vertex of its outer path with a
//   tolerance of 100 units (TPathUtils::RightBottomPoint), in model units; (0, 0) for a piece
//   without an outer vertex.
// - LeftmostofTopLeft: the piece whose outer path's top-left vertex (tolerance 100) has the least
//   X, on a tie the higher vertex, then the lower index; point receives that vertex in model
//   units. −1 (point unchanged) when no piece has an outer vertex.
// - FindNfpIn: the first piece that holds the integer point (TPathUtils::PointInPolygons: the
//   border counts as inside, holes as outside); −1 when none.
// - LeftTopPoint (path, tolerance): the index of the left-most vertex, among those within
//   tolerance of its X the highest (TPathUtils::LeftTopPoint); −1 for an empty path.
// - IsRectangle: the path, without repeated vertices and vertices on the straight line between
//   their neighbours, has four vertices and axis-parallel edges (exact).
// - MoveAlong: the largest d in [0, limit] (model units) such that every translation moved by
//   d × direction, and every point on its way there, lies in the piece (border inside, holes
//   outside), found from the crossings of the rays with the piece's edges; 0 when a translation
//   lies outside the piece, when limit ≤ 0 or when there is no translation. A zero direction
//   moves nothing, so the answer is then limit.
// - MoveRightUntil, five arguments: the least shift s in (0, maxShift] (model units), to 1
//   integer unit, such that start + (s, k × pitch) lies in the test region (even-odd, border
//   inside, as PointInPolygons) for every k = 0 … count − 1, the pitch taken with its sign; 0
//   when there is none (also for count < 1). Exact: the region's crossings with each line give
//   the shifts that keep its point inside.
// - MoveRightUntil, seven arguments: for a shift s in (0, maxStep] (to 1 unit) the column of s is
//   laid from the seed start + (s, 0) with the pitch's magnitude: the seed when it lies in the
//   test region, then downward while the positions lie in it, then upward, up to count positions
//   (none when the seed lies outside). The shift is the least one whose column holds count
//   positions, else the least one of the longest column. When that column holds more positions
//   than result, result takes it (descending Y, model units) and the answer is its length;
//   otherwise the answer is 0 and result stays. The region paths are the call's feasible region
//   and are not read: the test region (the region grown by the walk's tolerance) decides.
// - MoveAlong and both MoveRightUntil raise ENestError "Error in FUNC[MoveAlong]" (or
//   "Error in FUNC[MoveRightUntil]") for a coordinate, direction or pitch that is not finite or
//   beyond ±1e9 model units, and for a limit or shift that is not finite; shifts and steps beyond
//   1e9 model units read as 1e9.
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
TVPoint2DList RightBottomPoint(const TPathsList& pieces);
std::int32_t LeftmostofTopLeft(const TPathsList& pieces, TPoint2D& point);
std::int32_t FindNfpIn(const TPathsList& pieces, const TIntPoint& point);
std::int32_t LeftTopPoint(const TPath& path, TCInt tolerance);
bool IsRectangle(const TPath& path);
double MoveAlong(const TVPoint2DList& translations, const TPaths& piece, const TPoint2D& direction, double limit);
double MoveRightUntil(const TPaths& test, const TPoint2D& start, double pitch, std::int32_t count, double maxShift);
std::int32_t MoveRightUntil(const TPaths& region, const TPaths& test, const TPoint2D& start, double pitch,
                            std::int32_t count, double maxStep, TVPoint2DList& result);

}  // namespace quorvan::AutoNestAlgo
