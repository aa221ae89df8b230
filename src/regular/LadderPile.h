// The leaning pile of the ladder pattern: copies of one shape at two angles π apart, four to a
// cell of two rows (each row a pair of the two angles side by side), the cell repeated up the
// pile with a fixed period that may shift it sideways, so that the pile leans like a ladder.
//
// Contract of the unit:
// - CalcLadPilingGroup(Shape, Gap, WithOffset, RotBy90Deg, PilingAlongX, PilingLimit, Trans):
//   a new group reaching at most PilingLimit from its lower (left) end, or null: when the two
//   rows of a cell already touch, when not one cell's top row fits, when the period does not
//   rise (no pile rather than a division by zero), or when the finished parts collide. Trans
//   receives the translation between two neighbouring piles. A pile along x is built upwards and
//   turned by −π/2, and Trans (t, 0) becomes (0, t).
// - Copies beside or on top of another stand 7 integer units (0.00007) clear of it; a distance
//   the no-fit polygon never reaches counts as 10000. Placements without two crossings, or
//   side-by-side placements at different heights, raise ENestError "Assertion failure".
// - DistanceUntilTouch is exposed for tests (see TLadPilePart).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TNestPartGroup;
class TNestPartShape;

// Entry [i][j]: the NFP of a copy at angle i moving around a fixed untranslated copy at angle j.
using TLadPileNfpMatrix = std::array<std::array<TPaths, 2>, 2>;

struct TLadPilePart {
  enum TDirection { dirLeft, dirRight, dirDown, dirUp };

  std::int32_t Rot180 = 0;
  double BaseRotation = 0.0;
  const TLadPileNfpMatrix* BaseNFPMatrix = nullptr;
  TRect2D BaseBoundBox;
  TPoint2D trans;

  TRect2D BoundBox() const;
  TPoint2D BottomLeft() const;
  void TranslateBy(const TPoint2D& ATrans) { trans += ATrans; }
  double DistanceUntilTouch(TDirection ADirection, const TLadPilePart& AnotherPart) const;
  double DistanceUntilTouch(const TPoint2D& ATrans, TDirection ADirection, const TLadPilePart& AnotherPart) const;
  void MoveToLeftAlignBottom(const TLadPilePart& AnotherPart);
  void MoveToRightAlignBottom(const TLadPilePart& AnotherPart);
  void MoveToTopAlignLeft(const TLadPilePart& AnotherPart);

 private:
  void PlaceBeside(const TLadPilePart& AnotherPart, bool Right);
};

std::unique_ptr<TNestPartGroup> CalcLadPilingGroup(TNestPartShape* Shape, double Gap, bool WithOffset, bool RotBy90Deg,
                                                   bool PilingAlongX, double PilingLimit, TPoint2D& Trans);

}  // namespace quorvan
