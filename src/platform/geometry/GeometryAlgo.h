// Point-set algorithms of the geometry layer: convex hulls, minimum-area bounding rectangles,
// diameters and widths, extents along a direction, the smallest enclosing circle and
// Douglas-Peucker simplification.
//
// Contract of this unit (where callers leave the details open):
// - Hulls (double coordinates) are closed counter-clockwise rings: the last point repeats the
//   first, no repeated and no collinear vertices, starting at the vertex of least x (then least y).
//   A single distinct point gives the ring [p, p]; two distinct points give [a, b, a]; no points
//   give an empty polyline. Points that deviate from a hull edge by less than 1e-12 of the edge's
//   length count as collinear and are dropped.
// - Integer hulls follow the integer path convention: not closed, positive (counter-clockwise),
//   exact integer arithmetic.
// - Minimum-area bounding rectangles ("MABB") answer their area and fill `corners` with exactly
//   four consecutive corners, counter-clockwise and not closed, so that corners 0, 1, 2 are
//   consecutive. Corner 0 is the corner from which side 0→1 points into the quadrant
//   [0°, 90°) (an axis-parallel box starts at its lower-left corner, as TVPolyline2D::FromRect).
//   Degenerate input (all points on a line or at one point) gives a flat rectangle of area 0;
//   an empty input gives no corners and area 0.
// - Extents along a direction are measured in units of length along the normalised direction.
//   A zero direction is refused with ENestError.
// - The smallest enclosing circle is Welzl's algorithm in its iterative form over a fixed
//   pseudo-random order, so equal inputs give equal answers on every run and platform.
// - DPSimplify keeps a subset of the given points in their order (never more points than given).
//   `closed` true treats the points as a ring (a repeated closing point is kept as such, the ring
//   stays closed); false treats them as an open line whose two end points stay. Tolerances are in
//   model units, also for integer paths (scaled by IntScale there).
// All routines are pure functions of their arguments and safe on any thread.
#pragma once

#include <vector>

#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

struct TConvexHullCalculator {
  static TVPolyline2D CalcConvexHull(const TVPoint2DList& points);
  static TVPolyline2D CalcConvexHull(const TVPolyline2D& points);
  // The hull of all points of all polylines.
  static TVPolyline2D CalcConvexHull(const std::vector<TVPolyline2D>& polylines);
  static TPath CalcConvexHull(const TPath& path);
  static TPath CalcConvexHull(const TPaths& paths);
  // Fills hull with the convex hull of the polyline's points (hull may be the polyline itself).
  static void ConvexHull(const TVPolyline2D& polyline, TVPolyline2D& hull);
};

// PolygonIntersection comes from the Clipper-based half (ClipperUtils.h).
struct TPolygonBasicAlgo : TPolygonClipAlgo {
  // MABB of a convex ring (closed or not, either orientation) by rotating calipers, O(n). A ring
  // that is not strictly convex is replaced by its hull first.
  static double ConvexMABB(const TVPolyline2D& hull, TVPolyline2D& corners);
  // MABB of any polyline (its hull first), O(n log n).
  static double SimpleMABB(const TVPolyline2D& polyline, TVPolyline2D& corners);
  static double PointSetMABB(const TVPoint2DList& points, TVPolyline2D& corners);

  // Largest distance between two of the points (the hull's diameter), O(n log n).
  static double SimpleDiameter(const TVPolyline2D& polyline);
  static double SimpleDiameter(const TVPoint2DList& points);
  // Smallest distance between two parallel lines enclosing the points (the hull's width).
  static double SimpleWidth(const TVPolyline2D& polyline);
  static double SimpleWidth(const TVPoint2DList& points);

  // Extent of the points along dir: max − min of the projections on dir / |dir|. first and last
  // receive the indices of the point of least and of greatest projection (the earliest on ties);
  // both are −1 and the extent 0 for no points.
  static double ExtremePoints(const TVPoint2DList& points, const TPoint2D& dir, int& first, int& last);
  static double ExtremePoints(const TVPolyline2D& points, const TPoint2D& dir, int& first, int& last);
  // Extent along dir, as ExtremePoints. The integer form answers model units.
  static double ProjectionLength(const TVPolyline2D& polyline, const TPoint2D& dir);
  static double ProjectionLength(const TVPoint2DList& points, const TPoint2D& dir);
  static double ProjectionLength(const TPath& path, const TPoint2D& dir);

  // A point on a ring with its edge position: edge index plus the fraction along that edge (a
  // vertex i has position i). An absent point has both coordinates AbsentCoord.
  struct TEdgePoint {
    TPoint2D Point;
    double Position = 0.0;
  };
  static constexpr double AbsentCoord = 3.4028234663852886e38;
  // The least distance between the rings o1 and o2 (closed or not; the closing edge counts) and
  // the two nearest pairs: a a vertex of o1 with b its nearest point on o2, c a vertex of o2 with
  // d its nearest point on o1. When the boxes b1 and b2 (either may be invalid: no shortcut) lie
  // farther than g apart the answer is that box distance and the pairs are absent; an empty ring
  // answers the largest double with absent pairs.
  static double MinPolyDistance(const TVPolyline2D& o1, const TVPolyline2D& o2, const TRect2D& b1,
                                const TRect2D& b2, double g, TEdgePoint& a, TEdgePoint& b, TEdgePoint& c,
                                TEdgePoint& d);
  // 1 when the ring inner lies inside the ring outer: every vertex inside or within eps of its
  // border and no two edges crossing at an inner point of both (crossing tolerance crossEps);
  // 0 otherwise, also when either ring has fewer than 3 points.
  static int PolyContains(const TVPolyline2D& outer, const TVPolyline2D& inner, double eps, double crossEps);
};

struct TPointsBasicAlgo {
  // Smallest circle enclosing all points: answers the radius and sets centre. ENestError for no
  // points. Expected O(n).
  static double FindMinCircle(const TVPoint2DList& points, TPoint2D& centre);
  static double FindMinCircle(const TVPolyline2D& points, TPoint2D& centre);
};

// Douglas-Peucker simplification with tolerance tol (model units, ≥ 0; ENestError otherwise): every
// dropped point lies within tol of the simplified line.
TVPoint2DList DPSimplify(const TVPoint2DList& points, double tol, bool closed);
TVPolyline2D DPSimplify(const TVPolyline2D& polyline, double tol, bool closed);
TPath DPSimplify(const TPath& path, double tol, bool closed);

// Douglas-Peucker simplification of closed rings with the tolerance in the rings' own units:
// integer units for integer paths (1000 is 0.01 model units), model units for polylines. The
// path list form drops the paths left with fewer than 3 vertices (TPathUtils::SimplifyTPaths).
struct TVPolylineOptimizer {
  static TPath Simplify(const TPath& path, double tol);
  static TPaths Simplify(const TPaths& paths, double tol);
  static TVPolyline2D Simplify(const TVPolyline2D& polyline, double tol);
};

}  // namespace quorvan
