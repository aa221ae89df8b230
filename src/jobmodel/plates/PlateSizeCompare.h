// The plate-size comparison and the choice of the big rectangular kinds to pack first.
//
// ComparePlateResult weighs two plate-size candidates (plate area, usage as a fraction, and the
// count of rectangles the candidate's trial packing placed) by a ladder of empirical thresholds:
// the larger plate must pay for its extra area with usage. The candidates are first ordered so
// that A is the smaller area (candidate 1 when area2 > area1, else candidate 2) and the ladder
// tells whether the smaller plate wins; the answer is negated when the candidates were exchanged,
// so that it always tells whether candidate 1 is better.
//
// Contract of the unit:
// - Rules 4 and 5 apply only where rule 3's condition failed; rules 6a to 6d only when q < 0.1
//   or dP ≤ 0.01, rule 6d then deciding; rules 7 to 18 only otherwise. A rule whose condition
//   holds only in part falls through to the next rule.
// - The relative used-area differences of rules 2 and 5 divide by max(UA, 1e-12), so a smaller
//   plate with no usage does not divide by zero. With both areas 0 the ratios q = (B − A) / B and
//   W / B read as 0 (nothing to compare), so an area of 0 answers without failing.
// - FindBigRectShapes answers a new list that refers to shapes of the map (it owns none): at most
//   10 kinds among the first count div 2 + 1 that are large, numerous, fit a distinct plate
//   (Rect2DHolds90 code 3) more than once over and pack poorly on their own (BarnesUpbound and
//   NestUsageRatio of the rectangle packers); when none is chosen, the kind of the largest amount
//   × area among those of amount above 2 and area above a hundredth of the smallest plate. Empty
//   for two kinds or fewer, no space, or parts that do not fill two of the smallest plates and one
//   of the largest. A chosen kind without a shape in the map raises ENestError
//   "FindBigRectShapes: no shape for rectangle <index>".
// - Free of state; safe on any thread.
#pragma once

#include <cstdint>

#include "containers/Dictionary.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/rectpack/NestRect.h"

namespace quorvan {

class TNestPartShape;

// The shapes of the rectangle kinds, by their index in the kind list.
using TRectShapeMap = TDictionary<std::int32_t, TNestPartShape*>;

bool ComparePlateResult(double Area1, double Area2, double Rate1, double Rate2, std::int32_t Count1,
                        std::int32_t Count2, const TNestSpaceList& Spaces, double PartsArea);

TNestPartShapes FindBigRectShapes(const TNestRectList& Rects, const TNestSpaceList& Spaces,
                                  const TRectShapeMap& Shapes, double Gap);

}  // namespace quorvan
