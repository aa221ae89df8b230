// Growing and shrinking outlines.
//
// Offsets work on the integer paths (model × 100000) of whole polygons: outer rings positive, holes
// negative, so holes shrink where the outer ring grows and the other way round; the pieces are then
// paired into polygons again (TPathUtils::CreateHPolygons). Kinds 0 and 2 run through Clipper's
// ClipperOffset, kind 3 through our own ring offset (platform/nfp/NFPOffset.h).
// Join kinds (the `joinType` arguments):
// - 0 round join: arcs flattened in steps of at most the given angle, vertices on the exact arc (to
//   the integer grid), so the chords stay inside the exact offset;
// - 2 mitre join (Clipper mitre limit 2): a grown rectangle stays a rectangle of four corners;
//   a corner turning by more than 120° is squared off;
// - 3 mitre where a corner turns by at most the given limit angle, square beyond (the square edge
//   perpendicular to the corner's bisector, the distance away from the corner). Clipper takes no
//   mitre limit below 2 (120°), hence our own routine.
// Any other kind, a distance that is not finite or an angle out of range raise ENestError.
// Negative distances shrink. A result that vanishes is "none": an empty optional / empty list, as
// each routine says. Safe on any thread.
#pragma once

#include <optional>
#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

class TLABPolyline;

struct TPolyOffsetter {
  // Offsets the polygons of the list (outer rings by distance, holes the other way) as one shape:
  // a polygon that vanishes is dropped, one that splits gives several polygons, growths that meet
  // merge. Result rings are closed, outer counter-clockwise, holes clockwise. None (nullopt) when
  // nothing is left. `angle` is the step of join kind 0 (unused by kind 2).
  static std::optional<TVHPolygonList> OffsetHPolygons(const TVHPolygonList& shapes, double distance, int joinType,
                                                       double angle);
  static std::optional<TVHPolygonList> OffsetHPolygon(const TVHPolygon& shape, double distance, int joinType,
                                                      double angle);
  // Faces for one closed polyline (closed or not, either orientation), distances in model units,
  // positive growing the region it encloses. OffsetSimplePolyline2 appends the outer rings of the
  // offset (closed, counter-clockwise, largest first) to list and answers how many it appended:
  // none when the polyline vanishes; holes that a growth closes off are not appended. joinType 0
  // or 2 as above, step the angle step of kind 0; the flag is taken for the callers' form and
  // changes nothing. OffsetOutline answers the outer ring of the largest area (kind 0 in steps of
  // 2°), an empty polyline when the polyline vanishes.
  static int OffsetSimplePolyline2(const TVPolyline2D& polyline, double delta, TVPolyline2DList& list, int joinType,
                                   bool flag, double step);
  static TVPolyline2D OffsetOutline(const TVPolyline2D& polyline, double distance, int joinType);
  // Offsets integer paths by delta integer units; the paths are read with outer rings positive
  // (a set given all clockwise is turned round first). `limitAngle` is the mitre limit of join
  // kind 3 or the step of kind 0. The result follows Clipper: outer rings positive, holes
  // negative, not closed; empty when it vanishes.
  static TPaths OffsetPathsToPaths(const TPaths& paths, double delta, int joinType, double limitAngle);
  // The offset rings of one closed line-arc ring; empty when it vanishes. Implemented with the
  // line-arc outlines (LABPolygon.cpp).
  static std::vector<TLABPolyline> OffsetLABPolyline(const TLABPolyline& ring, double distance, int joinType,
                                                     double angleSetting, double toleranceSetting, bool flag);
};

}  // namespace quorvan
