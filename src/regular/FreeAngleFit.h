// Small routines of the free-angle patterns that need no nester: the one-round shortening of a
// lattice basis, the number of second angles of the double-L scan and the candidate angles of the
// one-more-part trade of the edge pattern. (The fit turns across a rectangle's short side are
// orientation::CalcFitTiltCcw and CalcFitTiltCw, grouping/Orientation.h.)
//
// Contract of the unit:
// - ReduceArrayBasis(Info): one round, b first, then a, on ArrayTrans1 (a) and ArrayTrans2 (b):
//   b := b − a when that is strictly shorter than b, else b + a when that is; then the same for
//   a against the new b. The alternate vectors are not touched.
// - DoubleLAngleCount(VertexCount): nearbyint(30 / n^0.25) (halves to even), 0 for n ≤ 0.
// - TradeAngles(Alpha): π/4, 3π/4, 5π/4, 7π/4 and −Alpha + k·π/2 (k = 0 … 3), each taken into
//   [0, 2π), sorted ascending; walking from the front, an angle followed by one less than 0.035
//   larger is dropped (so the later of two near angles stays).
// Pure functions, safe on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ArrayInfo.h"

namespace quorvan {

void ReduceArrayBasis(TArrayInfo& Info);

std::int32_t DoubleLAngleCount(std::int32_t VertexCount);

std::vector<double> TradeAngles(double Alpha);

}  // namespace quorvan
