// Growing and shrinking outlines.
//
// Join kinds (the `joinType` arguments): 0 round join, stepping by at most the given angle;
// 2 mitre join (a grown rectangle stays a rectangle); 3 mitre where a corner turns by at most the
// given limit angle, square beyond. Negative distances shrink. A result that vanishes is "none":
// an empty optional / empty list, as each routine says.
#pragma once

#include <optional>
#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

class TLABPolyline;

struct TPolyOffsetter {
  // Offsets every polygon of the list (outer rings by distance, holes the other way); a polygon that
  // vanishes is dropped, one that splits gives several polygons. None (nullopt) when nothing is left.
  static std::optional<TVHPolygonList> OffsetHPolygons(const TVHPolygonList& shapes, double distance, int joinType,
                                                       double angle);
  static std::optional<TVHPolygonList> OffsetHPolygon(const TVHPolygon& shape, double distance, int joinType,
                                                      double angle);
  // Offsets integer paths (either orientation, non-zero fill) by delta integer units.
  static TPaths OffsetPathsToPaths(const TPaths& paths, double delta, int joinType, double limitAngle);
  // The offset rings of one closed line-arc ring; empty when it vanishes. Implemented with the
  // line-arc outlines (LABPolygon.cpp).
  static std::vector<TLABPolyline> OffsetLABPolyline(const TLABPolyline& ring, double distance, int joinType,
                                                     double angleSetting, double toleranceSetting, bool flag);
};

}  // namespace quorvan
