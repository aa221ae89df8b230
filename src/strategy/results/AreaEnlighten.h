// The area estimator: running area figures while an iteration fills plates. It keeps the part
// area still waiting in the whole job, the net area taken on the plate being filled, an estimate
// of that plate's free area that allows for the part spacing, and optionally the plates' nested
// bounding boxes and the union of the boxes of the parts on the current plate (integer paths at
// scale 100000).
//
// Contract of the unit:
// - Spacing allowance: a plate registered with parts on it books them at 1 + 0.01 × min(g, 5) of
//   their area (g the gap of the first placed part's shape); each part registered afterwards costs
//   1 + 0.0125 × min(g, 5) of its area (its bare area with raw), and each part taken back returns
//   1 + 0.0125 × min(g, 5) of its area whatever raw says. After a registered placement the free
//   area is at least 0.01.
// - The union of boxes is the Clipper union with the non-zero fill type of the kept union and
//   the new box, the box path counter-clockwise (positive) and the union kept as Clipper returns
//   it (outer rings positive, holes negative), so every registered box stays inside it.
// - BoundBoxToPath(rect, flag): with flag true a counter-clockwise (positive) path, with false a
//   clockwise one.
// - The estimator borrows its plates. No operation raises; the queries of the current plate
//   answer neutrally without one (RemainEnough the largest single-precision value, CurrNested
//   from the registered area, GetCurrPlateBoundBox the invalid rectangle, EnoughDisToRight false).
// - Used by the iteration thread only; not locked.
#pragma once

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TNestedPart;
class TNestedParts;
class TNestPartShapes;
class TNestPlate;
class TNestPlates;

class TAreaEnlighten {
 public:
  explicit TAreaEnlighten(bool CalcBound) : FCalcBound(CalcBound) {}

  void SetPartsArea(double Area) { FWholePartsArea = FWholeRemainArea = Area; }
  void SetPartsArea(const TNestPartShapes& Shapes);
  void ResetRemainArea(const TNestPlates& Plates);
  void RegisterPlate(TNestPlate* Plate);
  void RegisterNestedPart(const TNestedPart& Part, bool Raw);
  void RegisterNestedParts(const TNestedParts& Parts, bool Remove, bool Raw);

  double PlateRemainArea() const { return FPlateArea - FPlateNestedArea; }
  double CurrNested() const { return FPlateArea - FCurrEmptyArea; }
  double RemainEnough(double Right, const TRect2D& Box) const;
  TRect2D GetCurrPlateBoundBox() const;
  static double AnglePartRight(const TVPoint2DList& Transes, const TRect2D& Box);
  static double AnglePartLeft(const TVPoint2DList& Transes, const TRect2D& Box);
  static TRect2D AnglePartTransBnd(const TVPoint2DList& Transes, const TRect2D& Box);
  static TRect2D AnglePartScatter(const TVPoint2DList& Transes, const TRect2D& Box) {
    return AnglePartTransBnd(Transes, Box);
  }
  bool EnoughDisToRight(const TVPoint2DList& Transes, const TRect2D& Box, double& Dist) const;
  static TPath BoundBoxToPath(const TRect2D& Rect, bool Flag);
  // A new path list: the union of FUnionBound and the box (FUnionBound is not changed).
  TPaths UnionWithRect(const TRect2D& Rect) const;

  bool FCalcBound;
  bool FCalcUnion = false;
  double FWholePartsArea = 0.0;
  double FWholeRemainArea = 0.0;
  double FPlateArea = 0.0;
  double FPlateNestedArea = 0.0;
  TNestPlate* FCurrPlate = nullptr;  // borrowed
  double FCurrEmptyArea = 0.0;
  TPaths FUnionBound;
};

}  // namespace quorvan
