// Plate test helpers: a host space stand-in, input parts of rectangles and placements on plates.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "jobmodel/HostIntf.h"
#include "jobmodel/JobTestUtil.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/groups/PartGroup.h"

namespace quorvan::test {

// A host space with a given outline, margins, amount and continue flag.
class THostSpace : public TInterfacedObject, public INestSpace {
 public:
  THostSpace(TVHPolygon shape, TNsPlateParam param, std::int32_t amount = 1, bool isContinue = false)
      : FShape(std::move(shape)), FParam(param), FAmount(amount), FIsContinue(isContinue) {}

  std::unique_ptr<TVHPolygon> GetShape() override { return std::make_unique<TVHPolygon>(FShape); }
  TNsPlateParam GetPlateParam() override { return FParam; }
  std::shared_ptr<INestSpace> GetSource() override {
    return std::static_pointer_cast<INestSpace>(std::dynamic_pointer_cast<THostSpace>(shared_from_this()));
  }
  std::int32_t GetAmount() override { return FAmount; }
  bool GetIsContinue() override { return FIsContinue; }
  const TVHPolygon* GetOutputShape() override { return &FShape; }

  TVHPolygon FShape;
  TNsPlateParam FParam;
  std::int32_t FAmount;
  bool FIsContinue;

 protected:
  bool Implements(const TGUID& iid) const override {
    return InterfaceIs<INestSpace>(iid) || TInterfacedObject::Implements(iid);
  }
};

inline TNsPlateParam OneGap(double gap, std::int32_t alterable = -1) {
  TNsPlateParam p;
  p.PlateGap = TPlateGapRec{false, gap, gap, gap, gap, gap};
  p.AlterableSize = alterable;
  return p;
}

inline TNsPlateParam SideGaps(double l, double r, double b, double t) {
  TNsPlateParam p;
  p.PlateGap = TPlateGapRec{true, 1.0, l, r, b, t};
  p.AlterableSize = -1;
  return p;
}

// An input part of a w × h rectangle at the origin.
inline std::unique_ptr<TNestPart> RectPart(TNestDocument& doc, double w, double h, std::int32_t amount = 100,
                                           double gap = 0.0) {
  return TNestPart::CreateTemp(&doc, TVHPolygon(RectRing(0, 0, w, h)), amount, gap);
}

// A rectangular plate on the document.
inline std::unique_ptr<TNestPlate> RectPlate(TNestDocument& doc, double w, double h, double gap = 0.0) {
  return std::make_unique<TNestPlate>(&doc, TRect2D(0, 0, w, h), gap);
}

// A bare group shape (the group kinds are not needed here).
class TTestGroup : public TNestPartGroup {
 public:
  TTestGroup(TNestDocument* doc, TVHPolygonList polygons) : TNestPartGroup(doc, 0.0) { FPolygons = std::move(polygons); }
  std::int32_t GetAmount() override { return 1; }
  double GetMaxHole() override { return 0.0; }
  std::int32_t GetTotal() override { return 1; }
  void AddAmountWithMirror(std::int32_t) override {}
};

}  // namespace quorvan::test
