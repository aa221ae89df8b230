/*
 * Runs boolean operations through a fresh Clipper object per call. The polygon operations convert
 * model rings to integer paths, hand them to Execute and, for intersections, turn the resulting
 * PolyTree back into polygons with holes.
 */
#include "platform/geometry/ClipperUtils.h"

#include <string>

#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Both Execute overloads load their paths here, where Clipper checks the coordinate range; its
// exception is rethrown as ENestError with Clipper's own text.
void Prepare(ClipperLib::Clipper& c, const TPaths& subject, const TPaths& clip) {
  try {
    c.AddPaths(subject, ClipperLib::ptSubject, true);
    if (!clip.empty()) c.AddPaths(clip, ClipperLib::ptClip, true);
  } catch (const ClipperLib::clipperException& e) {
    throw ENestError(std::string("Clipper: ") + e.what());
  }
}

TPaths PositivePaths(const TVPolyline2D& ring) {
  TPaths paths(1, TPathUtils::CreatePath(ring));
  if (!ClipperLib::Orientation(paths[0])) ClipperLib::ReversePath(paths[0]);
  return paths;
}

// Under non-zero filling a hole is empty when it runs against its outer ring (1 − 1 = 0), so the
// path directions matter.
TVHPolygonList IntersectionOf(const TPaths& a, const TPaths& b) {
  TPolyTree tree;
  TClipperUtils::Execute(ClipperLib::ctIntersection, a, b, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return TPathUtils::CreateHPolygons(tree);
}

}  // namespace

TPaths TClipperUtils::Execute(TClipType op, const TPaths& subject, const TPaths& clip, TPolyFillType subjectFill,
                              TPolyFillType clipFill, bool strictlySimple) {
  ClipperLib::Clipper c;
  c.StrictlySimple(strictlySimple);
  Prepare(c, subject, clip);
  TPaths out;
  c.Execute(op, out, subjectFill, clipFill);
  return out;
}

void TClipperUtils::Execute(TClipType op, const TPaths& subject, const TPaths& clip, TPolyTree& tree,
                            TPolyFillType subjectFill, TPolyFillType clipFill, bool strictlySimple) {
  ClipperLib::Clipper c;
  c.StrictlySimple(strictlySimple);
  Prepare(c, subject, clip);
  c.Execute(op, tree, subjectFill, clipFill);
}

TVHPolygonList TPolygonClipAlgo::PolygonIntersection(const TVPolyline2D& a, const TVPolyline2D& b) {
  return IntersectionOf(PositivePaths(a), PositivePaths(b));
}

TVHPolygonList TPolygonClipAlgo::PolygonIntersection(const TVHPolygon& a, const TVHPolygon& b) {
  return IntersectionOf(TPathUtils::CreatePaths(a), TPathUtils::CreatePaths(b));
}

// Subtracts Outer from Inner and asks whether anything remains. A 2 × 2 piece inside a 4 × 4 hole
// of Outer remains whole, so the answer is false; an empty Inner is held by anything.
bool TPolygonClipAlgo::Holds(const TVHPolygonList& Outer, const TVHPolygonList& Inner) {
  return TClipperUtils::Difference(TPathUtils::CreatePaths(Inner), TPathUtils::CreatePaths(Outer),
                                   ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd)
      .empty();
}

}  // namespace quorvan
