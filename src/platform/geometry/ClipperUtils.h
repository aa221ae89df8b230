// Thin wrappers over the Clipper library for integer paths, and the boolean operations on model
// polygons built on them.
//
// Every call makes its own Clipper object, so all of it is safe on any thread at once. Fill types
// are Clipper's (pftEvenOdd, pftNonZero, pftPositive, pftNegative); the results follow Clipper:
// outer rings positive, holes negative, no repeated closing point. Clipper's range errors come out
// as ENestError.
#pragma once

#include "platform/geometry/IntPath.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

using TClipType = ClipperLib::ClipType;
using TPolyFillType = ClipperLib::PolyFillType;

struct TClipperUtils {
  // One boolean operation of closed subject and clip paths, into paths or into a PolyTree (the
  // nesting of outer rings and holes). strictlySimple: no ring of the result touches itself or
  // another ring at a vertex.
  static TPaths Execute(TClipType op, const TPaths& subject, const TPaths& clip,
                        TPolyFillType subjectFill = ClipperLib::pftNonZero,
                        TPolyFillType clipFill = ClipperLib::pftNonZero, bool strictlySimple = false);
  static void Execute(TClipType op, const TPaths& subject, const TPaths& clip, TPolyTree& tree,
                      TPolyFillType subjectFill = ClipperLib::pftNonZero,
                      TPolyFillType clipFill = ClipperLib::pftNonZero, bool strictlySimple = false);

  static TPaths Union(const TPaths& subject, TPolyFillType fill = ClipperLib::pftNonZero) {
    return Execute(ClipperLib::ctUnion, subject, TPaths(), fill, fill);
  }
  static TPaths Union(const TPaths& subject, const TPaths& clip, TPolyFillType subjectFill = ClipperLib::pftNonZero,
                      TPolyFillType clipFill = ClipperLib::pftNonZero) {
    return Execute(ClipperLib::ctUnion, subject, clip, subjectFill, clipFill);
  }
  static TPaths Difference(const TPaths& subject, const TPaths& clip, TPolyFillType subjectFill = ClipperLib::pftNonZero,
                           TPolyFillType clipFill = ClipperLib::pftNonZero) {
    return Execute(ClipperLib::ctDifference, subject, clip, subjectFill, clipFill);
  }
  static TPaths Intersection(const TPaths& subject, const TPaths& clip,
                             TPolyFillType subjectFill = ClipperLib::pftNonZero,
                             TPolyFillType clipFill = ClipperLib::pftNonZero) {
    return Execute(ClipperLib::ctIntersection, subject, clip, subjectFill, clipFill);
  }
  static TPaths Xor(const TPaths& subject, const TPaths& clip, TPolyFillType subjectFill = ClipperLib::pftNonZero,
                    TPolyFillType clipFill = ClipperLib::pftNonZero) {
    return Execute(ClipperLib::ctXor, subject, clip, subjectFill, clipFill);
  }
  static void Union(const TPaths& subject, const TPaths& clip, TPolyTree& tree,
                    TPolyFillType subjectFill = ClipperLib::pftNonZero, TPolyFillType clipFill = ClipperLib::pftNonZero) {
    Execute(ClipperLib::ctUnion, subject, clip, tree, subjectFill, clipFill);
  }
  static void Difference(const TPaths& subject, const TPaths& clip, TPolyTree& tree,
                         TPolyFillType subjectFill = ClipperLib::pftNonZero,
                         TPolyFillType clipFill = ClipperLib::pftNonZero) {
    Execute(ClipperLib::ctDifference, subject, clip, tree, subjectFill, clipFill);
  }
  static void Intersection(const TPaths& subject, const TPaths& clip, TPolyTree& tree,
                           TPolyFillType subjectFill = ClipperLib::pftNonZero,
                           TPolyFillType clipFill = ClipperLib::pftNonZero) {
    Execute(ClipperLib::ctIntersection, subject, clip, tree, subjectFill, clipFill);
  }
  static void Xor(const TPaths& subject, const TPaths& clip, TPolyTree& tree,
                  TPolyFillType subjectFill = ClipperLib::pftNonZero, TPolyFillType clipFill = ClipperLib::pftNonZero) {
    Execute(ClipperLib::ctXor, subject, clip, tree, subjectFill, clipFill);
  }

  // 0 outside, 1 inside, -1 on the boundary of the ring.
  static int PointInPolygon(const TIntPoint& p, const TPath& path) { return ClipperLib::PointInPolygon(p, path); }
  // True for a positive (counter-clockwise) ring.
  static bool Orientation(const TPath& path) { return ClipperLib::Orientation(path); }
};

// Boolean operations on model polygons. Rings of either orientation are read as material.
struct TPolygonClipAlgo {
  // The common area of two rings, or of two polygons with holes, as polygons with holes (closed
  // rings, outer counter-clockwise); empty when the shapes do not overlap by area.
  static TVHPolygonList PolygonIntersection(const TVPolyline2D& a, const TVPolyline2D& b);
  static TVHPolygonList PolygonIntersection(const TVHPolygon& a, const TVHPolygon& b);
  // Whether the material of Outer holds all the material of Inner: nothing of Inner is left
  // outside, in integer geometry (both rounded to integer paths as the engine rounds them; Clipper
  // rounds the crossings it makes, so a sliver outside narrower than about an integer unit may go
  // unseen). The rings of each list are read even-odd, whatever their orientation: a hole takes
  // material away, and a ring inside a hole of the same list is material again.
  static bool Holds(const TVHPolygonList& Outer, const TVHPolygonList& Inner);
  // The clearance (model units, a few integer units) by which an outline grown to hold another
  // passes it, so that Holds still finds it holding once both are rounded.
  static constexpr double HoldClearance = 3.0 / IntScale;
};

}  // namespace quorvan
