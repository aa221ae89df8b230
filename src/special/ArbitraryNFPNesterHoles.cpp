// The hole shortcuts of the free-angle nester: rectangular holes through the regular nester's
// rectangle block or the maximum circle packer, circular holes through the circle-in-circle
// packer (contract in ArbitraryNFPNester.h).
#include <cmath>
#include <memory>
#include <numbers>

#include "jobmodel/JobUtils.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/circlepack/EqualCircles.h"
#include "platform/geometry/GeometryAlgo.h"
#include "regular/RegularArbitrary.h"
#include "special/ArbitraryNFPNester.h"

namespace quorvan {

// Fills a rectangular or circular hole directly, without computing an NFP. For a rectangle, the
// hole is turned upright, its free area is packed with circles or with a block from the regular
// nester, and the result is turned back into place. This path takes at most FRestAmt parts and
// lowers FRestAmt by the number used. The circular path gets its limit as an argument and leaves
// the counting to its caller. Both return an owning list, which is empty when nothing fits.
std::unique_ptr<TNestedParts> TArbitraryNFPNester::NestWithRect(const TVPolyline2D& Hole, TNestPartShape* Shape) {
  auto result = std::make_unique<TNestedParts>(true);
  if (Shape == nullptr || Hole.Count() < 2) return result;
  const TPoint2D dir = Hole.Line(0).GetDirection();
  const double a = std::atan2(dir.y, dir.x);
  // The hole's first edge gives its slope: an edge at 30 degrees means working at -30 and turning
  // the result back by 30. A regular angle counts as no tilt, which avoids a needless rotation.
  const double tilt = IsRegularAngle(a * 180.0 / std::numbers::pi, 1e-9) ? 0.0 : a;
  TVPolyline2D turned = Hole;
  if (tilt != 0.0) turned.Rotate(-tilt);
  const TRect2D r = turned.BoundBox().InflatedRect(-FNestParam.PartGapDist);
  // A hole used up by the gap on either axis ends here, before a packer sees a negative size.
  if (!r.IsValid() || r.Width() <= 0.0 || r.Height() <= 0.0) return result;

  if (FFilter == 1 && Shape->GetFillRatio() > 0.9 && Shape->GetShapeFeature() == 2 &&
      Shape->BoundBox().AreaAbs() > r.InflatedRect(-0.1).AreaAbs())
    return result;

  if (Shape->GetShapeFeature() == 3) {
    TPoint2D centre;
    const double rho = Shape->CoverCircle(centre);
    if (rho > 0.0) {
      TMaxCirclePacking packer(r, rho, 0.0, SpacingOf(Shape));
      packer.TryMaxFill();
      const TPoint2D boxCentre = Shape->BoundBox().CenterPoint();
      const TPoint2D origin{r.xmin, r.ymin};
      std::int32_t placed = 0;
      for (const TPoint2D& p : packer.Centers()) {
        if (placed >= FRestAmt) break;
        // A one-point polyline lets the centre be turned by the same Rotate that turned the hole.
        TVPolyline2D one(TVPoint2DList{p + origin});
        if (tilt != 0.0) one.Rotate(tilt);
        // Moves the centre of the shape's box onto the packed centre. The part keeps angle 0 even
        // in a tilted hole, since its covering circle takes the same room at any angle.
        Shape->GenerateNestedParts(nullptr, one[0] - boxCentre, 0.0, *result);
        ++placed;
      }
      FRestAmt -= placed;
    }
    return result;
  }

  std::unique_ptr<TRegular90> nester = TRegularArbitrary::Create(FNestParam);
  auto* regular = dynamic_cast<TRegularArbitrary*>(nester.get());
  if (regular == nullptr) return result;
  // Spaced parts keep the job's spacing too: a part gap below 1e-6 would lay the block without
  // any offset. Parts cut in common keep their own gap.
  const double gap = FWithOffset ? SpacingOf(Shape) : Shape->GetGapDist();
  std::unique_ptr<TNestPartBlock> block = regular->NestRegular(r, Shape, gap, FCluster);
  if (!block || block->NestedParts().Empty()) return result;
  const TRect2D box = block->NestedParts().BoundBox();
  // The shift to the rectangle's lower left corner has to come before the rotation, because r is
  // in the upright coordinates.
  block->Translate(TPoint2D{r.xmin - box.xmin, r.ymin - box.ymin});
  if (tilt != 0.0) block->Rotate(tilt);
  TNestedParts& parts = block->NestedParts();
  std::int32_t placed = 0;
  // Parts are taken from the front up to the limit; any surplus is destroyed with the block.
  while (placed < FRestAmt && !parts.Empty()) {
    if (parts.OwnsObjects()) {
      result->Add(parts.Extract(0));
    } else {
      TNestedPart* part = parts[0];
      // The result owns its parts, so where the block does not own its own, a new part is made and
      // the entry removed to bring the next one to the front.
      result->Add(std::make_unique<TNestedPart>(nullptr, part->Part(), part->Trans(), part->Radian()));
      parts.Delete(0);
    }
    ++placed;
  }
  FRestAmt -= placed;
  return result;
}

// Places up to Count copies at angle 0 and changes no counter of the nester.
std::unique_ptr<TNestedParts> TArbitraryNFPNester::NestWithCircleInCircle(const TVPolyline2D& Hole,
                                                                          TNestPartShape* Shape, std::int32_t Count) {
  auto result = std::make_unique<TNestedParts>(true);
  if (Shape == nullptr || Hole.Count() == 0 || Count < 1) return result;
  TPoint2D holeCentre;
  const double bigRadius = TPointsBasicAlgo::FindMinCircle(Hole, holeCentre);
  TPoint2D shapeCentre;
  const double rho = Shape->CoverCircle(shapeCentre);
  if (rho <= 0.0) return result;
  // The gap is dropped only when common cutting is on and the safe gap check is off.
  const double gap = !FNestParam.CoedgeAll || FNestParam.CheckSafeGap ? FNestParam.PartGapDist : 0.0;
  TCircleInCircleNest packer(bigRadius, rho, gap, 0.0);
  TVPoint2DList centres;
  packer.Nest(centres);
  if (centres.empty()) return result;
  const TRect2D holeBox = Hole.BoundBox();
  const TRect2D shapeBox = Shape->BoundBox();
  // With the hole's box and the shape's box both starting at (0, 0), radii 10 and 2, and p = (3,
  // 0), o is (10, 10) and the part moves by (11, 8). Its centre lands at (13, 10), which is the
  // hole's centre plus p.
  const TPoint2D o = TPoint2D{holeBox.xmin + bigRadius, holeBox.ymin + bigRadius} - TPoint2D{shapeBox.xmin, shapeBox.ymin};
  std::int32_t placed = 0;
  for (const TPoint2D& p : centres) {
    if (placed >= Count) break;
    result->Add(std::make_unique<TNestedPart>(nullptr, Shape, o + p - TPoint2D{rho, rho}, 0.0));
    ++placed;
  }
  return result;
}

}  // namespace quorvan
