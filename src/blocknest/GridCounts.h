// Grid counts and rectangle-list reduction that the block generators, the strip builder and the
// strategy share: how many pieces of two lengths fill a length with the least remnant or the
// largest weight, how many rectangles of one size fit a rectangle, how many rows at least, and the
// reduction of a rectangle list for a space of several identical plates.
//
// Contract of the unit:
// - Lengths are model units and g is the part spacing: every length is taken with one spacing
//   added (L + g, a + g, b + g), so k pieces with gaps fit in L exactly when k (a + g) <= L + g.
//   A count is floored with a slack of 1e-6 on the length, so that an exact fit in decimal sizes
//   (7 × (142.6 + 0.3) = 1000 + 0.3) is not lost to rounding; FitCount is that count alone. A
//   remnant is never below 0.
// - GetMinRemnant and GetMaxWeight answer -1 and leave the counts unchanged when a piece with its
//   spacing is below 0.1, when both pieces do not fit together, when the shorter piece is not above
//   5 % of the length, or when the ratio of the pieces lies outside (0.05, 20) (remnant) or
//   (0.1, 10) (weight). Otherwise the counts come back as (count of a, count of b). The piece with
//   the smaller count is the outer one the loop steps through; the other fills what is left.
// - GetMinRemnant: a one-kind candidate (only a or only b) within g/2 of the best remnant takes its
//   place; any other candidate replaces the best only when its remnant is strictly smaller.
// - GetMaxWeight caps only the outer piece (the filling count is whatever fits), takes strictly
//   greater weights, and answers 0 with both counts 0 when no candidate has a positive weight.
// - GetMaxNum and GetMinRowNum take (W, H, w, h, g); the formulas are symmetric in the sides. A
//   divisor (w + g or h + g) not above 1e-12 answers 0; counts saturate at 2147483647.
// - GetDeduceRects answers a new list, the caller's: with N >= 2 every amount divided by N (integer
//   division; entries that reach 0 stay), else a plain copy. The four-argument form puts the
//   user-defined groups first (TBlockNester::FentchUdfGroupFirst; a non-empty answer replaces the
//   reduced list) when it is given a map and a valid plate, unless the global group dictionary is
//   set and its user-defined groups may be nested over.
// - No state, no locks: safe on any thread.
#pragma once

#include <cstdint>

#include "blocknest/BlockNester.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rectpack/NestRect.h"

namespace quorvan {

// The least remnant of pieces a and b along L, or -1 (see the header comment).
double GetMinRemnant(double L, double a, double b, double g, std::int32_t& ca, std::int32_t& cb);
// The largest weight i (a + g) wa + j (b + g) wb along L with the outer piece capped, or -1.
double GetMaxWeight(double L, double a, double b, double g, double wa, double wb, std::int32_t maxA,
                    std::int32_t maxB, std::int32_t& ca, std::int32_t& cb);
// The pieces of length a that fit L at the spacing g (see the header comment), saturated.
std::int32_t FitCount(double L, double a, double g);
// The larger of the two single-orientation grids of w × h in W × H.
std::int32_t GetMaxNum(double W, double H, double w, double h, double g);
// The fewest rows: min(short side / short side, long side / long side), each floored.
std::int32_t GetMinRowNum(double W, double H, double w, double h, double g);

// Amounts divided by N when N >= 2.
TNestRectList GetDeduceRects(const TNestRectList& Rects, std::int32_t N);
// As above, then the user-defined groups first on the plate (see the header comment).
TNestRectList GetDeduceRects(const TNestRectList& Rects, std::int32_t N, const TRect2D& Plate,
                             const TNestingRectMap* RectMap);

}  // namespace quorvan
