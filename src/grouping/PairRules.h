// The acceptance rules of the pair finders of two different shapes, as plain functions of the
// figures they judge (shared by PairBoxes.cpp and TwinGroup.cpp).
//
// Contract of the unit:
// - AcceptBoxPair judges a position of the best-box pair by the box ratio (pair box area over the
//   two boxes' areas together), the mean fill ratio of the two shapes and the pair fill (the two
//   hull areas over the pair box area), with score = pair fill / mean fill × 50:
//   box ratio > 0.988 rejects; mean fill < 0.94 with box ratio > 0.985 rejects; mean fill > 0.94
//   accepts; otherwise pair fill < 0.15, score < 35 or score × pair fill < 12 rejects, anything
//   else accepts.
// - MabbFitsPlate: an invalid plate rectangle limits nothing; otherwise both sides of the MABB
//   (corners 0, 1, 2), sorted, must be shorter than the sorted sides of the rectangle by more than
//   0.0001. Fewer than three corners never fit a valid rectangle.
// - TwinBoxFits: the pair box stays within H × W (box1's sides plus 0.0001), exceeding it by less
//   than the slack in one direction at most.
// Pure functions: no state, no lock, no error.
#pragma once

#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

bool AcceptBoxPair(double BoxRatio, double MeanFill, double PairFill);
bool MabbFitsPlate(const TRect2D& PlateRect, const TVPolyline2D& Corners);
bool TwinBoxFits(const TRect2D& PairBox, double H, double W, double Slack);

}  // namespace quorvan
