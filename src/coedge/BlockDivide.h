// Block division: a set of placed parts split into pieces along straight cut lines parallel to
// the x or y axis that run between the parts' bounding boxes, the scores of such splits, and the
// rows of equal pieces a block is regrouped by.
//
// Contract of the unit:
// - Class operations only, no state. Boxes are the placed parts' BoundBox or the union boxes of
//   part sets, computed once per call.
// - A piece is a new non-owning TNestedParts (the parts stay with the caller's lists); a division
//   owns its pieces. A block division is a list of pieces of part sets that borrows the sets.
// - TryDivideByX cuts along horizontal lines (parts sorted by lower y, a new piece where the
//   highest top so far lies below the next part's bottom), TryDivideByY along vertical lines; no
//   tolerance applies, so touching boxes stay in one piece. An empty list raises ENestError
//   "TBlockDivide: nothing to divide". The block forms do the same over part sets.
// - DividePartByAxis takes the x or the y division when it has at least 2 and fewer than
//   2√n − 1 pieces (the x division unless the y division lies nearer √n); DividePart makes runs
//   of parts of equal rounded extent across the run direction, broken at gaps wider than the gap
//   given, and keeps runs of at least 2 parts.
// - DivideBlock takes the shapes in the order their first parts stand in the block, and the runs
//   of DividePart in the order their first parts stand in the shape's list; the lowered gap
//   carries over from shape to shape in that order. Parts that fit no row go to RestParts, which
//   must be a non-owning list.
// - Sorts are stable merge sorts by the lower x (LeftRight) or lower y of the boxes.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "jobmodel/results/NestedPart.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

// Pieces of placed parts (each a non-owning list).
using TPartPieces = std::vector<std::unique_ptr<TNestedParts>>;
// Pieces of part sets (each piece a list of borrowed sets).
using TPartSetPieces = std::vector<std::vector<TNestedParts*>>;
// Rows of pieces.
using TPieceRows = std::vector<TPartPieces>;
using TPartBoxDict = std::unordered_map<const TNestedPart*, TRect2D>;
using TPartSetBoxDict = std::unordered_map<const TNestedParts*, TRect2D>;

class TBlockDivide {
 public:
  static TPieceRows DivideBlock(const TNestedParts& BlockNested, double Gap, TNestedParts& RestParts);
  static TPartPieces DividePart(const TNestedParts& Parts, bool LeftRight, double Gap);
  // An empty division and Succ false when neither direction qualifies.
  static TPartPieces DividePartByAxis(const TNestedParts& Parts, bool& Succ);
  static TPartSetPieces DividePartsByAxis(const std::vector<TNestedParts*>& Partss, bool& Succ);
  static TPartPieces TryDivideByX(const TNestedParts& Parts);
  static TPartPieces TryDivideByY(const TNestedParts& Parts);
  static TPartSetPieces TryDivideBlockByX(const std::vector<TNestedParts*>& Partss);
  static TPartSetPieces TryDivideBlockByY(const std::vector<TNestedParts*>& Partss);
  // Without a box dictionary the boxes are computed for the sort.
  static void SortParts(TNestedParts& Parts, bool LeftRight, const TPartBoxDict* BdDict);
  static void SortBlockParts(std::vector<TNestedParts*>& Partss, bool LeftRight, const TPartSetBoxDict* BdDict);
  // Parts in all pieces − 1.45 × pieces.
  static double EvulateScore(const TPartPieces& Division);
};

}  // namespace quorvan
