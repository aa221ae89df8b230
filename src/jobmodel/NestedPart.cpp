#include "jobmodel/NestedPart.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "engine/EngineUtils.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/NestPart.h"
#include "jobmodel/PartShape.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

TNestedPart::TNestedPart(TNestPlate* APlate, TNestPartShape* AShape, const TPoint2D& Trans, double Radian)
    : FPart(AShape), FPlate(APlate), FTrans(Trans), FRadian(RadianStdFixAccuracy(Radian)) {
  if (FPart != nullptr && FPart->NestDocument() != nullptr) FPart->NestDocument()->AddNestedPart(FID, this);
}

TNestedPart::~TNestedPart() {
  if (FPart != nullptr && FPart->NestDocument() != nullptr) FPart->NestDocument()->RemoveNestedPart(FID, this);
  FPart = nullptr;
  FPlate = nullptr;
}

std::shared_ptr<IENestPart> TNestedPart::GetPart() {
  auto* part = dynamic_cast<TNestPart*>(FPart);
  return part == nullptr ? nullptr : NoRefShared<IENestPart>(part);
}

double TNestedPart::GetAngle() const { return FRadian * 180.0 / std::numbers::pi; }

TRect2D TNestedPart::BoundBox() const {
  if (FPart == nullptr) return TRect2D::Invalid();
  return FPart->BoundBoxOfAngle(GetAngle()).Offset(FTrans);
}

bool TNestedPart::Implements(const TGUID& iid) const {
  return InterfaceIs<IENestedPart>(iid) || TNestData::Implements(iid);
}

TNestedPart* TNestedParts::Add(std::unique_ptr<TNestedPart> Part) {
  FItems.push_back(std::move(Part));
  return FItems.back().get();
}

}  // namespace quorvan
