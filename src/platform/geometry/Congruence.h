// Congruence of integer outlines under translation.
//
// IsCongruent(a, b, areaHint, tolerance) is true only when the two path lists describe the same
// outline moved by some vector: no turn and no mirror. It is the test by which the model manager
// lets congruent parts and plates share one shape id, so it errs on the side of "different".
//
// Contract (integer units, model × 100000):
// - Empty paths are ignored; both lists need the same number of non-empty paths, and each path of
//   b must coincide with its own path of a, in any order, vertex for vertex from any start vertex.
//   Orientation is part of the outline (an integer hole is negative): a path must run the same
//   way as its partner, so a reversed path does not match.
// - tolerance is an area (1e8 = 0.01 square model units): the total signed areas and the areas of
//   matched paths must agree within it. It also sets how far matched vertices may lie apart: the
//   tolerance spread along the perimeter of a square of area areaHint (tolerance / (4 √hint)),
//   but at least 2 units (the rounding of a moved copy) and at most 100 units (0.001 model units).
//   A hint of 0 or less stands for the area of a.
// - Linear time in the number of vertices for ordinary outlines. Safe on any thread.
#pragma once

#include "platform/geometry/IntPath.h"

namespace quorvan {

bool IsCongruent(const TPaths& a, const TPaths& b, double areaHint, double tolerance);

}  // namespace quorvan
