// One plate filled from kinds with amounts: the single call through which the multi-plate packers
// (column generation, value correction, tree search) pack a plate.
//
// Contract of the unit:
// - FillPlate(plate, kinds, gap, useValue, seed, packing) appends one placed rectangle per placed
//   copy to packing (the caller's entries stay) and answers the covered area. The id of a placed
//   rectangle is the position of its kind in kinds; kinds with an amount of zero or below, or
//   without area, place nothing; no kind is placed more often than its amount.
// - Placed boxes lie in the plate rectangle moved to the origin, at least gap apart (no gap to the
//   plate's edges); a turned copy is a quarter turn counter-clockwise about its own origin.
// - useValue: the layout maximises the sum of Value x area over the placed copies (kinds of value
//   zero or below are left out); otherwise the covered area.
// - seed: the layout is a function of the arguments and the seed alone.
// - The fill ends early with what it has when RectNestTerminated is set.
// Not synchronised beyond that: several threads may fill plates at once.
#pragma once

#include <cstdint>

#include "platform/geometry/Rect2D.h"
#include "platform/rectpack/NestRect.h"

namespace quorvan {

double FillPlate(const TRect2D& plate, const TNestRectList& kinds, double gap, bool useValue, std::uint32_t seed,
                 TNestedRects& packing);

}  // namespace quorvan
