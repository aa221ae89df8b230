#include "jobmodel/NestPlate.h"

#include <cmath>
#include <utility>

#include "platform/rtl/NestError.h"

namespace quorvan {

TNestPlate::TNestPlate(TNestDocument* NestDocument, const TVHPolygon& Plate, double Gap, bool AdditionalMirror,
                       double AdditionalRadian, std::shared_ptr<INestSpace> PlateSource)
    : TNestShape(NestDocument),
      FSource(std::move(PlateSource)),
      FAdditionalMirror(AdditionalMirror),
      FAdditionalRadian(AdditionalRadian) {
  if (Plate.Empty()) throw ENestError("Error Input");
  FGapDist = Gap;
  if (FSource) {
    const TNsPlateParam param = FSource->GetPlateParam();
    FGapDist = param.PlateGap.GapDist;
    if (param.AlterableSize >= 0) FAmount = FSource->GetAmount();
  }
  FIsDiffGap = false;
  FLeftGap = FRightGap = FTopGap = FBottomGap = FGapDist;
  TVHPolygon outline = Plate.Clone();
  outline.SetIsClockwise(true);
  if (FAdditionalMirror) outline.MirrorX();
  outline.Rotate(FAdditionalRadian);
  FPolygons.Add(std::move(outline));
  FArea.store(std::fabs(FPolygons.Area()));
}

const TVHPolygon* TNestPlate::GetShape() { return FPolygons.Empty() ? nullptr : &FPolygons[0]; }

void TNestPlate::GetLRBTGapDist(double& LGapDist, double& RGapDist, double& BGapDist, double& TGapDist) const {
  LGapDist = FLeftGap;
  RGapDist = FRightGap;
  BGapDist = FBottomGap;
  TGapDist = FTopGap;
}

bool TNestPlate::Implements(const TGUID& iid) const {
  return InterfaceIs<IENestPlate>(iid) || TNestShape::Implements(iid);
}

}  // namespace quorvan
