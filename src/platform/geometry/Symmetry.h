// Congruence under turning, and the symmetries of outlines (double coordinates, model units).
//
// Contract of this unit:
// - Rings are compared as point sets of their boundaries: orientation, start vertex, a repeated
//   closing point and the vertex count do not matter. Two outlines "coincide within tol" when
//   every vertex and every edge midpoint of each lies within tol of the other's boundary (and
//   their areas agree as such a deviation allows). Mirror images do not coincide unless the
//   outline is itself mirror-symmetric.
// - Turns are counter-clockwise. A candidate turn within 1e-7 degrees of a whole degree is taken
//   as that whole degree, and no turn at all is always tried first (answer exactly 0).
// - The centre of a symmetry is the material centroid (holes subtracted).
// - A turn or an axis counts only when it moves the outline's farthest vertex by more than 2·tol,
//   so that tiny turns are not taken for symmetries of a coarse tolerance.
// - Cost: O(n) per candidate turn with a uniform grid of the edges; the candidates are the
//   vertices at the outline's greatest distance from its centre.
// All routines are pure functions of their arguments and safe on any thread.
#pragma once

#include <vector>

#include "platform/geometry/Line2D.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

struct TSymmetry {
  // The smallest turn in degrees, in [0, 360), which, followed by a move, maps ring a onto ring b
  // within tol; −1 when there is none (also for rings of fewer than 3 distinct vertices).
  static double PolyEqual(const TVPolyline2D& a, const TVPolyline2D& b, double tol);
  // The same for polygons with holes: the outer rings and every hole must coincide under the one
  // turn and move. −1 when the hole counts differ.
  static double VHEqual(const TVHPolygon& a, const TVHPolygon& b, double tol);
  // Mirror axes of a ring: count receives their number and lines the axes, each a segment through
  // the centre across the outline, directed at an angle in [0°, 180°), ascending. True when there
  // is at least one.
  static bool IsAxisSymmetry(const TVPolyline2D& ring, int& count, std::vector<TLine2D>& lines, double tol = 0.002);
  // Rotational symmetry of a ring: order receives the largest m (at least 1) such that turning by
  // 360°/m about centre maps the ring onto itself; true when m ≥ 2.
  static bool IsRotateSymmetry(const TVPolyline2D& ring, int& order, TPoint2D& centre, double tol = 0.002);
};

struct TSymmetryFinder {
  // The smallest turn in radians that maps the material of all polygons of the list onto itself
  // within tol, 2π when there is none (a square answers π/2). centre receives the centre of the
  // turns. minOrder: orders below it are not reported (values below 2 act as 2). checkLevel: 1
  // checks the turned vertices against the outline, 2 also the turned edge midpoints; other values
  // raise ENestError.
  static double CalcSymmetry(const TVHPolygonList& list, int minOrder, int checkLevel, TPoint2D& centre, double tol);
};

}  // namespace quorvan
