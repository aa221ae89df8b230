// Circle blocks: copies of one circle-like part on a plate, a rectangle or a circle
// (TCircleNester, kinds 5 and 33), and circles of several sizes filled plate after plate within
// time budgets (TMultiCircleNester, kinds 30 and 31).
//
// Contract of the unit:
// - Class functions only, no state: calls from several threads do not meet here. Every list and
//   block answered belongs to the caller; the shapes, plates and parameters are borrowed.
// - Frames. A block's members lie in its own plate frame, (0, 0) to its plate size: a copy's
//   translation is its circle's centre less the covering-circle centre of the shape (in a circle
//   plate the centre is (R, R) from the frame's corner), so every copy lies inside the plate.
// - Amounts: GetTotal when useTotal is set, else GetAmount. On a rectangle more than 2 positions
//   are kept only for an amount above 2 and at least nint(0.05 × positions); the optimizer's only
//   for an amount at least positions − 2 and nint(0.9 × positions) (nint: halves to even). A block
//   holds at most the amount: rectangle positions are sorted with SortPtList (rows from the top
//   within Min(1, box width / 100), left to right) and cut from the end, circle positions keep
//   the packer's first ones; a cut block is not full. Nothing left: no block.
// - Rectangle blocks (kind 5) are commoned for a gap below 1e-12 and have their outline built;
//   with no common-cut groups yet, the common-edge mode of the parameters adjusts them: mode 1
//   always, mode 0 only when PartGapDist equals the gap within 1e-4. Circle-plate blocks (33) are
//   never commoned or adjusted.
// - A failure of the rectangle packing writes "Error in FUNC[TCircleNester.CirclePaking]" to the
//   error log and "0 3 TCircleNester.CirclePaking" through "CmdLogln" and answers no positions.
//   The optimizer is the app-system service ICirclePackingOptimizer; without it, no positions.
// - The multi-plate walk polls TCirclePacking::Stopped() before each space and times its packer
//   runs on the replaceable clock: 5000 ms a plate (strategy 0) or 8000 − 5000 × slow div 9 ms
//   (strategies 1 and 2) until ten plates took over 2000 ms, then 3000 ms; with a job time limit
//   its 48000 ms a minute shared over the plates still expected, at most 60000 and at least 1000
//   ms. Counts fall by each block's usage times its cut ratio; an equal single plate whose
//   earlier block still fits the counts takes that block again (no new block, counts fall again).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "containers/Dictionary.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"
#include "platform/circlepack/CirclePacking.h"
#include "platform/rectpack/NestRect.h"

namespace quorvan {

class TNestedParts;
class TNestPartBlock;
class TNestPartBlockList;
class TNestPartShape;
class TNestPartShapes;
class TNestPlate;
struct TNsParam;

class TCircleNester {
 public:
  // Centres of the most circles of Radius in the rectangle, in its frame moved to the origin.
  static TVPoint2DList MaxCirclePaking(const TRect2D& PlateRect, double Radius, double Gap);
  // Translations of copies of the shape (empty unless it is circle-like).
  static TVPoint2DList MaxCirclePaking(const TRect2D& PlateRect, TNestPartShape* AShape, double Gap);
  // The translations above, filtered by the amount; a failure logs and answers an empty list.
  static TVPoint2DList CirclePaking(const TRect2D& PlateRect, TNestPartShape* AShape, bool useTotal, double Gap);
  static TVPoint2DList CirclePaking(TNestPlate* APlate, TNestPartShape* AShape, bool useTotal, double Gap);
  // The optimizer service's translations, filtered; Gap is not used.
  static TVPoint2DList CircleOptimize(TNestPlate* APlate, TNestPartShape* AShape, bool useTotal, double Gap);
  // A kind 5 block on a rectangular plate (nil otherwise), through the optimizer with useOpt.
  static std::unique_ptr<TNestPartBlock> CircleNest(TNestPlate* APlate, TNestPartShape* AShape, bool useTotal,
                                                    double Gap, const TNsParam& NestParam, bool useOpt);
  static std::unique_ptr<TNestPartBlock> CircleNest(const TRect2D& PlateRect, TNestPartShape* AShape, bool useTotal,
                                                    double Gap, const TNsParam& NestParam);
  // A kind 33 block in a circular plate of the radius (2R × 2R); NestParam is not used.
  static std::unique_ptr<TNestPartBlock> CircleNest(double PlateRadius, TNestPartShape* AShape, bool useTotal,
                                                    double Gap, const TNsParam& NestParam);
};

// Shape → centre of its covering circle.
using TCircleCenters = TDictionary<TNestPartShape*, TPoint2D>;

class TMultiCircleNester {
 public:
  // One placed part per placement: shape AShapes[kind], translation (x, height − y) − its centre.
  static std::unique_ptr<TNestedParts> GenerateNestedParts(const TRect2D& PlateRect, const TNestPartShapes& AShapes,
                                                           const TCircleCenters& CircleCenters,
                                                           const std::vector<TCornerPlacement>& Placements);
  // The leading spaces whose area (times their ratios) first exceeds 1.25 × the circles' area; all
  // spaces when none does.
  static std::int32_t CalPlateNum(const TNestSpaceList& Spaces, const std::vector<double>& Radii,
                                  const std::vector<std::int32_t>& Counts);
  // One packer run (strategy 0 Packing, 1 PackingWithSingleCircle, 2 CircleNestSpecial, other
  // values none) within BudgetMs; the block of its placements, or nil.
  static std::unique_ptr<TNestPartBlock> MultiCircleGreedyBlockGen(const TRect2D& PlateRect,
                                                                   const std::vector<double>& Radii,
                                                                   const std::vector<std::int32_t>& Counts,
                                                                   const TNestPartShapes& AShapes,
                                                                   const TCircleCenters& CircleCenters, double Gap,
                                                                   std::int32_t MainStrategy, std::int32_t BudgetMs);
  // The block of one space (10000 ms), its cut ratio the space's ratio.
  static std::unique_ptr<TNestPartBlock> MultiCircleNestGreedy(const TNestSpace& ASpace, const TNestPartShapes& AShapes,
                                                               const TCircleCenters& CircleCenters,
                                                               const std::vector<double>& CircleRadiusList,
                                                               const std::vector<std::int32_t>& CircleNumList,
                                                               double AGap, std::int32_t MainStrategy);
  // Fills the spaces in order (see the header comment); NestTimeLimit in minutes, -1 for none.
  static void MultiCircleMultiPlateNestGreedy(const TNestSpaceList& ASpaceList, const TNestPartShapes& AShapes,
                                              const TCircleCenters& CircleCenters,
                                              const std::vector<double>& CircleRadiusList,
                                              std::vector<std::int32_t>& CircleNumList, double Gap,
                                              std::int32_t MainStrategy, TNestPartBlockList& CircleBlocks,
                                              std::int32_t NestTimeLimit);
  // The budget of the next plate (see the header comment): elapsedMs of the walk, made of needed
  // plates done, slow plates so far.
  static std::int32_t PlateBudgetMs(std::int32_t MainStrategy, std::int32_t NestTimeLimit, std::int64_t ElapsedMs,
                                    std::int32_t Needed, std::int32_t Made, std::int32_t Slow);
};

}  // namespace quorvan
