// Routines on integer paths and the conversions between integer paths and model polygons.
//
// Contract of the integer form (see IntPath.h):
// - An integer coordinate is the model coordinate × scale (100000 unless a routine is given
//   another scale), rounded to the nearest integer, halves to even. Back to model units is a
//   division by the scale, so integer -150 gives exactly the double nearest to -0.0015.
// - A path is a ring without its repeated closing point; every edge, the closing one included,
//   belongs to it. Outer rings are positive (ClipperLib::Orientation true), holes negative.
// - Polygons made from paths are closed rings (last point = first), outer rings counter-clockwise
//   and holes clockwise, whatever the orientation of the paths given.
// - Coordinates beyond ±4.6e18 integer units (the Clipper range) raise ENestError on conversion.
// All routines are free of state and safe on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

// Integer bounding box: left = min X, top = min Y, right = max X, bottom = max Y. The box of no
// points has left > right and top > bottom.
using TIntRect = ClipperLib::IntRect;
using TPolyTree = ClipperLib::PolyTree;
using TPolyNode = ClipperLib::PolyNode;

struct TPathUtils {
  // Model point → integer point (× scale, ties to even) and back (÷ scale).
  static TIntPoint CreateIntPoint(const TPoint2D& p, double scale = IntScale);
  static TPoint2D CreatePoint2D(const TIntPoint& p, double scale = IntScale);

  // One ring as it stands (orientation kept); a closing point equal to the first is dropped.
  static TPath CreatePath(const TVPolyline2D& ring, double scale = IntScale);
  // Every ring of the polygon(s), in order; ring 0 of each polygon comes out positive and its
  // holes negative, whatever the orientation of the rings given.
  static TPaths CreatePaths(const TVHPolygon& shape, double scale = IntScale);
  static TPaths CreatePaths(const TVHPolygonList& shapes, double scale = IntScale);
  // Appends the paths of one polygon as CreatePaths makes them (no intermediate list).
  static void AppendPaths(const TVHPolygon& shape, TPaths& paths, double scale = IntScale);

  // The path as a closed ring in model units (its first point repeated at the end), vertices in
  // path order. An empty path gives an empty ring.
  static TVPolyline2D CreatePolyline(const TPath& path, double scale = IntScale);

  // Polygons with holes from paths of either orientation: holes are paired with the outer rings
  // that contain them (even-odd containment through a Clipper PolyTree: a ring inside one other
  // ring is a hole, one inside two is an island, a polygon of its own). Rings are closed, outer
  // counter-clockwise, holes clockwise. Collinear and repeated vertices are removed on the way.
  static TVHPolygonList CreateHPolygons(const TPaths& paths, double scale = IntScale);
  // The same from a PolyTree a Clipper operation filled: every outer node with its hole children
  // is one polygon; islands inside the holes follow their enclosing polygon. Open paths are ignored.
  static TVHPolygonList CreateHPolygons(const TPolyTree& tree, double scale = IntScale);
  // The paths as one polygon: the path of the largest absolute area is the outer ring, the others
  // are its holes in their order. Used where the paths are known to form one polygon (a grouped
  // outer ring with its holes, the growth of one outline). No paths give an empty polygon.
  static TVHPolygon CreateHPolygon(const TPaths& paths, double scale = IntScale);
  // An outer node with its hole children as strictly simple polygons (no ring touches itself or
  // another at a vertex): usually one polygon, several where the node's region pinches.
  static TVHPolygonList CreateStrictSimpleHPolygon(const TPolyNode& node, double scale = IntScale);
  // The same for an outer ring (first) and its hole rings given as paths.
  static TVHPolygonList CreateStrictSimpleHPolygon(const TPaths& rings, double scale = IntScale);

  // Signed area in integer units squared (positive counter-clockwise), exact up to the final
  // conversion to double.
  static double Area(const TPath& path);

  // Crossings of the path's edges with the vertical line X = x (CalcYByX: the Y values) or the
  // horizontal line Y = y (CalcXByY: the X values), in path order, one value per crossing edge.
  // Each edge is half-open across the line: it crosses when its lower end (in the coordinate
  // across the line) lies on or below the line and its upper end above it; an edge along the
  // line crosses nowhere. So a vertex where the boundary passes through the line counts once, a
  // vertex where it only touches the line counts twice (touching from above) or not at all (from
  // below), and a closed path always gives an even number of values: sorted, they pair into the
  // stretches of the line just beyond it (greater y, or greater x) that lie inside the path. A
  // vertex within tolerance of the line is read as lying on it; a crossing at a vertex on the
  // line gives the vertex's own coordinate, any other the crossing rounded to the nearest integer
  // (halves to even). closed: the edge from the last vertex back to the first belongs to the
  // path. The path list forms give the crossings of every path in list order. A negative
  // tolerance raises ENestError.
  static std::vector<std::int64_t> CalcYByX(const TPath& path, std::int64_t x, std::int64_t tolerance = 0,
                                            bool closed = true);
  static std::vector<std::int64_t> CalcXByY(const TPath& path, std::int64_t y, std::int64_t tolerance = 0,
                                            bool closed = true);
  static std::vector<std::int64_t> CalcYByX(const TPaths& paths, std::int64_t x, std::int64_t tolerance = 0,
                                            bool closed = true);
  static std::vector<std::int64_t> CalcXByY(const TPaths& paths, std::int64_t y, std::int64_t tolerance = 0,
                                            bool closed = true);
  // The flag comes last: (path, x, true, 0) is a mistake, caught here rather than read as a
  // tolerance of 1 on an open path.
  static std::vector<std::int64_t> CalcYByX(const TPath&, std::int64_t, bool, int) = delete;
  static std::vector<std::int64_t> CalcXByY(const TPath&, std::int64_t, bool, int) = delete;
  static std::vector<std::int64_t> CalcYByX(const TPaths&, std::int64_t, bool, int) = delete;
  static std::vector<std::int64_t> CalcXByY(const TPaths&, std::int64_t, bool, int) = delete;

  // The pieces of the open path `path` that lie in the region or within `tolerance` (model units)
  // of it, in path order and direction. A piece starts and ends where the path enters and leaves
  // the region grown by the tolerance and keeps the path's vertices in between. The region is
  // read with positive fill (outer rings positive, holes negative; a region given all clockwise is
  // turned round first). Empty when nothing of the path is kept.
  static TPaths CutByPaths(const TPaths& region, const TPath& path, double tolerance);
  // The same for each open path of the list (the region grown once): one piece list per path.
  static std::vector<TPaths> CutEachByPaths(const TPaths& region, const TPaths& paths, double tolerance);

  // In place: moved by v; turned about the origin by radian (counter-clockwise), each coordinate
  // rounded to the nearest integer, halves to even.
  static void Translate(TPath& path, const TIntPoint& v);
  static void Translate(TPaths& paths, const TIntPoint& v);
  static void Rotate(TPath& path, double radian);
  static void Rotate(TPaths& paths, double radian);

  // The left-most vertex of the path and, among the vertices within tolerance of its x, the
  // top-most (largest Y; the first such vertex on a tie). (0, 0) for an empty path.
  static TIntPoint LeftTopPoint(const TPath& path, TCInt tolerance = 0);

  static TIntRect IntBoundbox(const TPath& path);
  static TIntRect IntBoundbox(const TPaths& paths);

  // --- Path positions (PathPosition.cpp) ---
  // Corner vertices. The first word names the extreme sought, the second the tie-break: among the
  // vertices within tolerance (integer units; a negative one reads as 0) of the extreme, the one
  // extreme in the second direction, the first in path order on a full tie. So TopLeftPoint is a
  // top-most vertex (largest Y), the left-most of those. Index receives the vertex's position; an
  // empty path gives (0, 0) and index −1.
  static TIntPoint TopLeftPoint(const TPath& path, std::int32_t& index, TCInt tolerance = 0);
  static TIntPoint LeftTopPoint(const TPath& path, std::int32_t& index, TCInt tolerance = 0);
  static TIntPoint BottomLeftPoint(const TPath& path, std::int32_t& index, TCInt tolerance = 0);
  static TIntPoint LeftBottomPoint(const TPath& path, std::int32_t& index, TCInt tolerance = 0);
  static TIntPoint TopRightPoint(const TPath& path, std::int32_t& index, TCInt tolerance = 0);
  static TIntPoint RightTopPoint(const TPath& path, std::int32_t& index, TCInt tolerance = 0);
  static TIntPoint RightBottomPoint(const TPath& path, std::int32_t& index, TCInt tolerance = 0);
  static TIntPoint BottomRightPoint(const TPath& path, std::int32_t& index, TCInt tolerance = 0);

  // Whether the point lies in the piece (paths of either orientation read by the even-odd rule, so
  // a hole path inside its outer path cuts it out): 0 outside, 1 inside, −1 on the border of a
  // path (the border counts as inside). Index receives the path on whose border the point lies,
  // else the last path that holds the point, −1 when none. The box-list form takes the bound box
  // of every path (IntBoundbox, in path order; a list of another size raises ENestError) and skips
  // the paths whose box does not hold the point; its answers equal the plain form's.
  static int PointInPolygons(const TIntPoint& p, const TPaths& paths, std::int32_t& index);
  static int PointInPolygons(const TIntPoint& p, const TPaths& paths, const std::vector<TIntRect>& boxes,
                             std::int32_t& index);

  // Area of a piece in integer units squared. Mode 0: the sum of the signed path areas as given;
  // any other mode: the absolute area of the first path less the absolute areas of the others
  // (the piece's own area, whatever the orientation of its paths).
  static double Area(const TPaths& piece, int mode);

  // Every path simplified by Douglas-Peucker as a closed ring with the tolerance in model units
  // (DPSimplify); paths left with fewer than 3 vertices are dropped.
  static TPaths SimplifyTPaths(const TPaths& paths, double tolerance);

  static bool Equal(const TIntPoint& a, const TIntPoint& b) { return a.X == b.X && a.Y == b.Y; }
  // Same vertices in the same order from the same start.
  static bool Equal(const TPath& a, const TPath& b) { return a == b; }

  // --- Measures, relations, parameters and orientation (PathParams.cpp) ---
  // The same ring: the same vertices in the same cyclic order and direction, from any start.
  static bool IsSameCycle(const TPath& a, const TPath& b);
  // Length of the path with its closing edge, integer units.
  static double Perimeter(const TPath& path);
  // Relation of an integer point with the path, or with the paths read by the even-odd rule (a
  // hole path inside its outer path cuts it out): 0 on a boundary, 1 inside, 2 outside.
  static int RelationWithPoint(const TPath& path, const TIntPoint& p);
  static int RelationWithPoint(const TPaths& paths, const TIntPoint& p);

  // Path parameter t: edge ⌊t⌋ mod n (edge i from vertex i to vertex i + 1, the last edge back to
  // vertex 0) at the fraction t − ⌊t⌋ along it; the point is rounded to the nearest integer,
  // halves to even. An empty path or a t that is not finite raises ENestError.
  static TIntPoint PointByParam(const TPath& path, double t);
  // The first edge (in path order) passing within max(tolerance, 1) integer units of the point:
  // true, t = its index plus the fraction of the point's foot along it (clamped to [0, 1]).
  // False and t unchanged when no edge is that near.
  static bool ParamByPoint(const TPath& path, const TIntPoint& p, double& t, double tolerance = 1e-6);

  static TPaths Clone(const TPaths& paths) { return paths; }
  // Box of all vertices divided by scale (model units by default); invalid for no vertices.
  static TRect2D BoundBox(const TPaths& paths, double scale = IntScale);
  // Orientation of integer paths. The path form turns one path as asked (a path of zero area
  // stays). The list form turns every path as asked; with keepHoles the holes go the other way:
  // the paths read as a region (outer paths positive, holes negative; a region given all
  // clockwise is read turned round, as everywhere in this layer), outer paths take the asked
  // orientation and holes the opposite.
  static void SetIsClockwise(TPath& path, bool clockwise);
  static void SetIsClockwise(TPaths& paths, bool clockwise, bool keepHoles);
  // Counter-clockwise angle from direction a to direction b, in [0, 2π): π for opposite vectors,
  // above π at a convex corner of a counter-clockwise ring when a points back along the incoming
  // edge and b along the outgoing one. 0 when either vector is zero.
  static double Angle(const TPoint2D& a, const TPoint2D& b);
  // Joins pieces of rings: a chain of paths in which each path ends within 1 integer unit
  // (both coordinates) of where the next begins, and the last ends so near where the first
  // begins, becomes one path in the place of its first member, the doubled meeting points
  // dropped; a path that ends so near its own first point loses that last point. Paths that
  // form no such chain stay as they are, in their order (joining them would move their closing
  // edges). Paths left with no vertex are dropped.
  static void ConnectHeadTail(TPaths& paths);

  // Closes the path by joining head and tail: the first point is appended unless the last point
  // already equals it (an empty path stays empty). Routines of the closed form below expect it.
  static void ClosePath(TPath& path);
  static void ClosePaths(TPaths& paths);
  // Parameter of p on a closed path (last point = first): the integer part k names vertex k, the
  // fraction the place along the edge from vertex k to vertex k + 1. Among the edges within
  // tolerance of p (integer units) the nearest one counts, the first on a tie; false when p lies
  // on none (u untouched) or the path has no edge.
  static bool PointParamOnClosedPath(const TPath& path, const TIntPoint& p, double tolerance, double& u);
  // ConnectHeadTail, then every path that does not end on its first point gets that point again
  // at its end: a closed ring of n points then has n − 1 edges, the last ending where the first
  // begins.
  static void CloseHeadTail(TPaths& paths);
};

}  // namespace quorvan
