// Minkowski sums by convex pieces: the route of the NFP calculator for outlines whose convolution
// would hold too many segments crossing one another (combs, grilles, gears, many-spiked stars,
// traced contours).
//
// Contract of the unit (integer paths at model units × 100000, as in NFPCalculator.h):
// - NfpConvexPieces cuts a cleaned, counter-clockwise ring into convex counter-clockwise pieces
//   that share only their cut edges. Cuts run between vertices of the ring, so every piece has
//   integer vertices of the ring itself and the pieces cover the ring exactly; nothing is rounded.
//   The cut is greedy: it takes off, again and again, the longest run of turning-left vertices
//   that closes with a chord into a convex piece holding no turning-right vertex of what is left
//   (starting at the turning-right vertices, where a piece can be largest; a comb loses its teeth
//   one by one and leaves its bar), and an ear where no such run starts. This is sound on simple
//   rings only: a ring that touches or crosses itself (an exact sweep, SimpleRing.h) gives false
//   and no pieces, as does one that needs more than a generous amount of work; the caller then
//   keeps the convolution. O(n log n) for the test, about n times the turning-right vertices for
//   the cut.
// - NfpPiecewiseSum gives the union of the sums of every piece of one list with every piece of the
//   other (each a linear merge of two convex rings, exact on integers). Equal sums are taken once
//   (combs of one pitch give the same sum for many pairs). The sums are united in small batches in
//   the order of a space-filling curve over their boxes, then batch results with each other, so
//   that each Clipper call unites neighbours only and none holds the many edges of all the sums
//   crossing a scan line at once. Beyond 2048 sums (two many-spiked stars: sums that cover each
//   inner point hundreds of times) they are united in rounds, largest first, each a share of the
//   sums left, and a sum that lies wholly inside the union of the rounds before (a conservative
//   test on a raster of that union) is never clipped; the rounds end when one leaves out too few
//   sums to pay for itself (combs: long sums side by side; on many sums, two in a row) and the
//   rest is united in batches as above. The answer is the same union either way,
//   about O(s log s) for s sums when most lie deep inside. Outer rings come out positive, holes
//   negative;
//   new vertices are Clipper's intersection points, rounded to integers. A ring of the sum lies
//   within rounding of the true boundary of the sum of the rings the pieces came from.
// - NfpPiecewiseSelfSum(a) is NfpPiecewiseSum(a, a reflected through the origin), the sum of a ring
//   and its point reflection (an outline around itself at the same angle). That sum is symmetric
//   about the origin: of the two pairs (i, j) and (j, i), whose sums are each other's reflection,
//   only the one whose sum is centred right of the origin (above it, on the vertical through it)
//   is summed, and those sums are united as above (culled beyond 1024 of them); the union of that
//   right half and its reflection is the answer, for about half the work.
// - NfpPiecewiseCost estimates the edges the union will handle (pairs times the edges of a sum),
//   for the caller's choice between this route and the convolution.
// - Helpers: the independent steps of one sum (the sums of a block of piece pairs, the Clipper
//   calls of one stage of the batches, the cull test of the sums left) run on helper threads when
//   they are large enough (NFPParallel.h). Each step gets the same inputs whichever thread runs
//   it and its results keep their places, so the answer is point for point the one the calling
//   thread gives alone.
// - Stop: NfpCheckStop between batches and between cuts (ENestError "NFP calculation stopped"),
//   on whichever thread runs the step; it is raised on the calling thread.
// - Pure functions of their arguments; safe on any thread.
#pragma once

#include <cstddef>

#include "platform/geometry/IntPath.h"

namespace quorvan {

bool NfpConvexPieces(const TPath& ring, TPaths& pieces);

TPaths NfpPiecewiseSum(const TPaths& a, const TPaths& b);

TPaths NfpPiecewiseSelfSum(const TPaths& a);

std::size_t NfpPiecewiseCost(const TPaths& a, const TPaths& b);

}  // namespace quorvan
