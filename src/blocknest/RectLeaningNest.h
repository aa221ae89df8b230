// The leaning nest: copies of one rectangle kind placed at a tilt in the free room beside placed
// boxes, leaning from the floor of the free room to its ceiling like books on a shelf.
//
// Contract of the unit:
// - FindLeaningPos(boxes, rects, plate, gap, index, angle, points) answers true when it found a
//   tilted placement: index is the chosen rectangle's position in rects, angle the tilt (radians)
//   and points, at most the rectangle's amount of them, the lower-left corners of the boxes of the
//   tilted copies in plate coordinates. The boxes are rounded to 5 decimals and clipped to the
//   plate's bottom and right sides in place. Rectangles with an amount of 0 or less take no part.
// - The free room is read as a profile of edge segments along the bottom side (direction flag
//   true) and, when that finds nothing, along the right side (false). Each maximal free rectangle
//   of the profile is tried for a row of leaning copies once per rectangle size; otherwise a single
//   copy is sought inside the free contour by the inner-fit NFP at the collected tilt angles
//   (at most the 10 angles of the largest free rectangles, keyed by their areas).
// - A straight or quarter-turned fit is not a leaning placement (CanNestIn answers false for it).
// - One object serves one call; plain values, not synchronised (any number of calls may run at
//   once on their own data).
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "containers/MinHeap.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rectpack/NestRect.h"

namespace quorvan {

class TRectLeaningNest {
 public:
  struct TEdgeSegment {
    double SegStart = 0.0;
    double SegEnd = 0.0;
    double Distance = 0.0;
  };
  using TEdgeSegments = std::vector<TEdgeSegment>;
  using TSizeCodes = std::set<std::int64_t>;

  static bool FindLeaningPos(std::vector<TRect2D>& Boxes, const TNestRectList& Rects, const TRect2D& Plate,
                             double Gap, std::int32_t& Index, double& Angle, std::vector<TPoint2D>& Points);

  TRectLeaningNest(std::vector<TRect2D>& Boxes, const TNestRectList& Rects, const TRect2D& Plate, double Gap);

  bool LeaningNest(std::int32_t& Index, double& Angle, std::vector<TPoint2D>& Points);
  // One side; Index receives the position in Shapes().
  bool DealOneDir(bool YDir, std::vector<TSizeCodes>& Codes, std::int32_t& Index, double& Angle,
                  std::vector<TPoint2D>& Points);
  TEdgeSegments GetEdgeSegments(std::vector<TRect2D>& Boxes, const TRect2D& Plate, bool YDir) const;
  static TRect2D GetMaxRect(const TEdgeSegments& Segments, const TRect2D& Plate, std::int32_t k, bool YDir);
  bool CanNestIn(const TRect2D& Free, const TRect2D& Rect, double Gap, double& Angle, std::vector<TPoint2D>& Points);
  // Computed receives whether the angle was computed (the diagonal is longer than the free height).
  static bool CanLeaningInYDir(const TRect2D& Free, const TRect2D& Rect, double Gap, double& Angle,
                               std::vector<TPoint2D>& Points, bool& Computed);
  bool LeaningNestByNFP(const TEdgeSegments& Segments, const TRect2D& Rect, bool YDir, double& Angle,
                        std::vector<TPoint2D>& Points);
  TVPolyline2D EdgesToPoly(const TEdgeSegments& Segments, bool YDir) const;
  void CollectRad(double Angle, double Key);
  static std::int64_t RectSizeCode(const TRect2D& Rect);

  const TNestRectList& Shapes() const { return FShapes; }
  double MinLength() const { return FMinLength; }
  TMinHeap<double>& RadHeap() { return FRadHeap; }

 private:
  std::vector<TRect2D>& FBndList;
  TNestRectList FShapes;
  TRect2D FPlate;
  double FGap;
  TMinHeap<double> FRadHeap;
  double FMinLength;
};

}  // namespace quorvan
