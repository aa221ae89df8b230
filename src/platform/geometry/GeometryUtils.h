// Small geometric helpers: composing turn-and-move steps and the corner angle at a vertex.
//
// A placement "turn r, move t" maps a point p to rot_r(p) + t (turn counter-clockwise about the
// origin, radians, then move). Two placements in a row, first (r, t) then (R, T), equal the one
// placement (r + R, rot_R(t) + T). Turning a placement about a centre c by R is the second step
// (R, c − rot_R(c)); about the origin it is (R, 0). Radians are added as they are (not
// normalised).
//
// Corner angles: the angle at a vertex between its incoming and outgoing edge, measured on the
// left of the direction of travel, in [0, 2π). With the layer's conventions (integer outer rings
// positive, holes negative; double outer rings counter-clockwise after SetIsClockwise(false),
// holes clockwise) the left is the material side, so a convex corner of the material is below π
// and a reflex one above π. Repeated points are skipped to find the neighbouring vertices; a
// vertex without two distinct neighbours answers π. A closed polyline's repeated last point is
// not a vertex of its own. An index out of range raises ENestError.
#pragma once

#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

struct TGeometryUtils {
  // (r, t) then (R, T).
  static void CalcEqualRotateAndTrans(double radian, const TPoint2D& trans, double nextRadian,
                                      const TPoint2D& nextTrans, double& equRadian, TPoint2D& equTrans);
  // A chain of steps, innermost (first applied) first; both lists of the same length (ENestError
  // otherwise). An empty chain is (0, (0, 0)).
  static void CalcEqualRotateAndTrans(const std::vector<double>& radians, const std::vector<TPoint2D>& transes,
                                      double& equRadian, TPoint2D& equTrans);

  static double CornerRadian(const TPath& path, int index);
  static double CornerRadian(const TVPoint2DList& ring, int index);
  static double CornerRadian(const TVPolyline2D& ring, int index);
  // The corner angle at a vertex measured on the right of the path's direction: 2π minus
  // CornerRadian, in (0, 2π]. A region lies on the left of its rings, so a convex corner of the
  // region (where a part placed in it is wedged between two edges) measures more than π.
  static double RightCornerRadian(const TPath& path, int index);
};

}  // namespace quorvan
