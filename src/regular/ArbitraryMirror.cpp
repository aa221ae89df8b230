// The mirror nest of the free-angle nester: the shape paired with its mirror twin (the job
// model's mirrored part shape) at 38 angles, the pairs laid by the block-row tries.
//
// Contract of the unit:
// - NestMirror answers null for a shape without twin, or with the regular nesters switched off,
//   before any work. Candidate i (0 … 37):
//   k = i div 2 − 9, δ = k × π / 108, the shape at FAng − δ at the origin and the twin at
//   δ − FAng (plus π for odd i) at the vertex of their exact no-fit polygon (with spacing) nearest
//   to the place where both boxes share their minimum corner (the first of equally near ones);
//   FAng is the shape's regular angle plus a quarter turn. A candidate without any vertex is left
//   out. No geometry is mirrored here.
// - The pairs are turned to their row direction; the block-row tries run without two-block tries.
//   The block gets kind 16 and is turned by a quarter when |H − PH| > |W − PH| (W, H its box, PH
//   the plate's box height, FY without plate) and then moved so that its box starts at (0, 0). It
//   does not pass the finishing step: no common-edge adjustment. A block without parts is answered
//   as null.
// - One call per nester: the working lists are freed on every path.
#include <cmath>
#include <numbers>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/Orientation.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "regular/RegularArbitrary.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double ToDeg = 180.0 / std::numbers::pi;

}  // namespace

std::unique_ptr<TNestPartBlock> TRegularArbitrary::NestMirror(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                              TGroupCluster* /*Groups*/) {
  if (!RegularNestersEnabled()) return nullptr;
  TNestPartShape* twin = Shape != nullptr ? Shape->Mirror() : nullptr;
  if (twin == nullptr) return nullptr;
  std::unique_ptr<TNestPartBlock> result;
  try {
    InitParams(Plate, Shape, Gap);
    ClearFArr1();
    FAng = orientation::CalcShapeRegularAng(Shape, FWithOffset) + Pi / 2.0;
    TNestGeometricPack* shapePack = Shape->GetGeometricInfo();
    TNestGeometricPack* twinPack = twin->GetGeometricInfo();
    if (shapePack != nullptr && twinPack != nullptr) {
      for (std::int32_t i = 0; i < 38; ++i) {
        const std::int32_t k = i / 2 - 9;
        const double delta = k * Pi / 108.0;
        const double a1 = FAng - delta;
        const double a2 = delta - FAng + (i % 2 == 1 ? Pi : 0.0);
        const TRect2D shapeBox = Shape->BoundBoxOfAngle(a1 * ToDeg);
        const TRect2D twinBox = twin->BoundBoxOfAngle(a2 * ToDeg);
        const TPoint2D target(shapeBox.xmin - twinBox.xmin, shapeBox.ymin - twinBox.ymin);
        const TNFP nfp = Shape->GetNestEngine().CalcPartPacksNFP(*twinPack, a2, *shapePack, a1, ntExact, true);
        TPoint2D best;
        double bestDist = 1e9;
        bool found = false;
        for (const TPath& path : nfp.Paths)
          for (const TIntPoint& q : path) {
            const TPoint2D v(static_cast<double>(q.X) / 100000.0, static_cast<double>(q.Y) / 100000.0);
            const double d = v.DistanceTo(target);
            if (d < bestDist) {
              best = v;
              bestDist = d;
              found = true;
            }
          }
        if (!found) continue;
        std::unique_ptr<TNestPartGroup> group =
            TPartGrouper::GeneratePartGroup(Shape, twin, a1, a2, TPoint2D(), best, false);
        TArrayInfo info = group->CalcArrayInfo(0.0, true, true, FWithOffset);
        std::array<TPoint2D, 3> trans;
        NormalizeTrans(group.get(), info, trans, true);
        FArr1.push_back(TUnitPoints(trans.begin(), trans.end()));
        FBoundList->push_back(group->BoundBox());
        FGroupList->Add(std::move(group));
      }
    }
    if (!FArr1.empty()) RegularGroupMethod(FArr1, result, false);
    if (result && result->NestedParts().Empty()) result.reset();
    if (result) {
      result->FBlockType = 16;
      const TRect2D box = result->BoundBox();
      const double plateHeight = Plate != nullptr ? Plate->BoundBox().Height() : FY;
      if (std::fabs(box.Height() - plateHeight) > std::fabs(box.Width() - plateHeight)) result->Rotate90();
      // The rows may start a hair off the frame's corner, and the quarter turn is about the
      // origin: the block is moved so that its box starts at (0, 0).
      const TRect2D placed = result->NestedParts().BoundBox();
      if (placed.xmin != 0.0 || placed.ymin != 0.0) result->Translate(TPoint2D(-placed.xmin, -placed.ymin));
    }
  } catch (...) {
    ClearFArr1();
    ReleaseLists();
    throw;
  }
  ClearFArr1();
  ReleaseLists();
  return result;
}

}  // namespace quorvan
