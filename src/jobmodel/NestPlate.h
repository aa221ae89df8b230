// One plate of a job: a sheet or a free space of a sheet on which the nesters place parts. The
// plate is the placement engine's view of the sheet: it implements IENestPlate, so every
// placement, removal and NFP query of the engine names the plate by this object.
//
// Contract of the unit (as far as it is built here):
// - The plate is a TNoRefObject (through TNestData): handing it to the engine does not extend its
//   life; its owner frees it, and must keep it alive while the engine uses it.
// - The polygon constructor copies the outline, sets it clockwise, mirrors it (about the x axis)
//   when asked and turns it by the radian; the one gap applies on all four sides. An outline
//   without rings raises ENestError "Error Input". With a host space, the gap is the space's.
// - The IENestPlate face: GetID the data id, StateCount 0, GetShape the first polygon of the
//   outline (owned by the plate), GetDiffGapDist whether the four side gaps apply one by one,
//   GetGapDist the one gap, GetLRBTGapDist the left, right, bottom and top gaps.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/EngineIntf.h"
#include "jobmodel/HostIntf.h"
#include "jobmodel/NestData.h"

namespace quorvan {

class TNestPlate : public TNestShape, public IENestPlate {
 public:
  // A plate of a polygon outline (see the header comment); PlateSource may be null.
  TNestPlate(TNestDocument* NestDocument, const TVHPolygon& Plate, double Gap, bool AdditionalMirror = false,
             double AdditionalRadian = 0.0, std::shared_ptr<INestSpace> PlateSource = nullptr);
  ~TNestPlate() override = default;
  TNestPlate(const TNestPlate&) = delete;
  TNestPlate& operator=(const TNestPlate&) = delete;

  std::int32_t GetAmount() override { return FAmount; }
  const std::shared_ptr<INestSpace>& Source() const { return FSource; }
  bool AdditionalMirror() const { return FAdditionalMirror; }
  double AdditionalRadian() const { return FAdditionalRadian; }

  // IENestPlate.
  const TVHPolygon* GetShape() override;
  bool GetDiffGapDist() const override { return FIsDiffGap; }
  double GetGapDist() const override { return FGapDist; }
  void GetLRBTGapDist(double& LGapDist, double& RGapDist, double& BGapDist, double& TGapDist) const override;

 protected:
  bool Implements(const TGUID& iid) const override;

  std::shared_ptr<INestSpace> FSource;
  bool FAdditionalMirror = false;
  double FAdditionalRadian = 0.0;
  std::int32_t FAmount = 1;
  double FLeftGap = 0.0;
  double FRightGap = 0.0;
  double FTopGap = 0.0;
  double FBottomGap = 0.0;
  bool FIsDiffGap = false;
};

}  // namespace quorvan
