// The plain NFP route: Clipper MinkowskiSum of all edge pairs, then one union.
//
// Slow (every edge pair becomes a parallelogram) but simple; the calculator falls back to it
// should its fast route ever fail an internal check, and tests and benchmarks measure the fast
// route against it. Same contract and conversion as TNFPCalculator::CalcNFP (see NFPCalculator.h),
// answering the paths only.
//   Outer: (∂object ⊕ ∂(−subject)) ∪ (object + a point of −subject) ∪ (−subject + a point of
//   the object), pair by pair.
//   Inner: the box of translations that keep the subject inside a frame around the object, minus
//   the outer NFP of the frame with the object's outer ring as its hole and the object's holes
//   as solids.
#pragma once

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

struct TNFPReference {
  static TPaths CalcNFP(const TVHPolygonList& subject, const TVHPolygonList& object, bool inner);
};

}  // namespace quorvan
