// The task information: a summary of the input of one nesting task (amounts, areas, plate sizes),
// computed once the parts and plates are built; the dispatcher and the strategy driver choose
// modes from it, and the nesting document keeps its two area totals (SetNestingInfo).
//
// Contract of the unit:
// - The information borrows the shape list, the plate list and the preset placements (which may
//   be null); they must outlive it. The parameters are copied. The figures are computed by the
//   constructor and only read afterwards.
// - A task without parts, plates, part area or amount gives figures and never fails: a share or
//   mean whose divisor is not above 1e-12 is 0 (FNestingSmallPartsRatio, FAvgPartArea,
//   FAvgPartHullArea, FAvgPlateArea); a shape whose Length is not above 1e-12 does not count as
//   small; IteratePlateByPlate answers 0 when its figures are not defined.
#pragma once

#include <cstdint>

#include "jobmodel/NestIntf.h"

namespace quorvan {

class TNestPartShapes;
class TNestPlates;
// The preset placements of a job (defined with the user-defined groups).
class TNestedPartParamList;

class TNestingTaskInfo {
 public:
  TNestingTaskInfo(const TNestPartShapes& Parts, const TNestPlates& Plates, const TNestedPartParamList* Presets,
                   const TNsParam& Params);
  TNestingTaskInfo(const TNestingTaskInfo&) = delete;
  TNestingTaskInfo& operator=(const TNestingTaskInfo&) = delete;

  // 0: plate by plate is no use (presets, fewer than 2 plates, or parts not alike and small);
  // 1: two shapes with more than twice the biggest plate's area; 2 and 3: many small parts of
  // similar amounts, 3 with more than 5 shapes.
  std::int32_t IteratePlateByPlate() const;

  bool RepeatFisrt() const { return FRepeatFisrt; }
  void SetRepeatFisrt(bool Value) { FRepeatFisrt = Value; }

  const TNestPartShapes* const FNestingParts;        // borrowed
  const TNestPlates* const FNestingPlates;           // borrowed
  const TNestedPartParamList* const FNestedPartParams;  // borrowed; may be null
  const TNsParam FParams;
  std::int32_t FNestingPartAmount = 0;
  double FNestingPartTotalArea = 0.0;
  double FNestingPartTotalHullArea = 0.0;
  double FNestingSmallPartsRatio = 0.0;
  double FBiggestPlateArea = 0.0;
  double FSmallestPlateArea = 0.0;
  double FSmallestPlateHeight = 0.0;
  double FAvgPlateArea = 0.0;
  double FAvgPartArea = 0.0;
  double FAvgPartHullArea = 0.0;

 private:
  bool FRepeatFisrt = false;
};

}  // namespace quorvan
