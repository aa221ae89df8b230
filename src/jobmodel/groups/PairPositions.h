// Positions picked on a no-fit polygon path: the plate corner where a shape touches the plate
// border most (the scatter placement's start and corner fills), and the touching position of a
// pack against itself that lies most nearly along a direction (the finite-lattice search).
//
// Contract of the unit:
// - Paths are integer paths (model units × 100000); every answer is in model units.
// - TPathCorners names eight extreme vertices of a path by code (0 TopLeft, 1 BottomLeft,
//   2 BottomRight, 3 TopRight, 4 LeftTop, 5 LeftBottom, 6 RightBottom, 7 RightTop: the extreme
//   sought, then the tie-break among the vertices within the code's tolerance of it). Tolerances
//   in integer units: 0, 5000, 5000, 6500, 6500, 6500, 5000, 6500. Each point is found at most
//   once per object. Codes 2, 3, 5 and 7 are found again with tolerance 20000 when their point
//   equals (within 0.01 in both coordinates) the point of code 1, 0, 4 and 6 (in that order), and
//   only when that point is already known. A code outside 0 to 7 raises ENestError
//   "Error Message".
// - FindContactMaxLocation answers the chosen code and sets Location to its point, or answers −1
//   and leaves Location as it was. Angle is in degrees. It reads the plate's placed parts and
//   corners and the shape's contact and overlap measures; it changes nothing.
// - CalcMinCrossPos reads the pack's NFP around itself (both at angle 0, NFP type 2, with the
//   spacing) as a closed ring, so the closing edge is scanned too; it answers no position when
//   that NFP has no point. Engine errors pass to the caller.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"

namespace quorvan {

class TNestGeometricPack;
class TNestPartShape;
class TNestPlate;

class TPathCorners {
 public:
  explicit TPathCorners(const TPath& Path) : FPath(Path) {}
  // The point of the code in model units (see the header comment).
  TPoint2D Point(std::int32_t Code);
  bool Known(std::int32_t Code) const { return Code >= 0 && Code < 8 && FKnown[static_cast<std::size_t>(Code)]; }

 private:
  const TPath& FPath;
  std::array<TPoint2D, 8> FPoints{};
  std::array<bool, 8> FKnown{};
};

std::int32_t FindContactMaxLocation(TNestPlate& Plate, TNestPartShape& Shape, double Angle, const TPath& Path,
                                    bool CheckOccupied, TPoint2D& Location);

// The touching position q of the pack against itself inside the box of Path that has the
// smallest |q × Direction|; a candidate within 0.1 % of the best replaces it only when shorter.
std::optional<TPoint2D> CalcMinCrossPos(const TPath& Path, const TNestGeometricPack& Pack, const TPoint2D& Direction);

}  // namespace quorvan
