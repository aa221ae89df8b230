// Placed parts: one part shape standing on one plate at one rotation and translation, and the
// owning list in which the nesters pass sets of placed parts around.
//
// Contract of the unit (as far as it is built here):
// - TNestedPart is a TNestData (a fresh 64-bit id, no reference counting) and the engine's
//   IENestedPart: GetPart answers the placed shape's engine face when the shape is an input part
//   (TNestPart) and null otherwise; GetRotation and GetTranslation answer FRadian and FTrans. The
//   placed outline is the shape's outline turned by FRadian about the origin, then moved by
//   FTrans.
// - The shape and the plate are borrowed (never freed); the shape must outlive its placed parts.
// - The radian is stored snapped to the engine's angle grid (RadianStdFixAccuracy); a radian that
//   is not finite raises ENestError before anything is registered.
// - A new placed part registers itself in its shape's document under its id and takes the entry
//   out when it is destroyed (a shape without document registers nowhere), so the document never
//   hands out a freed placed part.
// - TNestedParts owns its items. Neither class locks: a list is changed by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/EngineIntf.h"
#include "jobmodel/NestData.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TNestPartShape;
class TNestPlate;

class TNestedPart : public TNestData, public IENestedPart {
 public:
  TNestedPart(TNestPlate* APlate, TNestPartShape* AShape, const TPoint2D& Trans, double Radian);
  ~TNestedPart() override;
  TNestedPart(const TNestedPart&) = delete;
  TNestedPart& operator=(const TNestedPart&) = delete;

  TNestPartShape* Part() const { return FPart; }
  TNestPlate* Plate() const { return FPlate; }
  const TPoint2D& Trans() const { return FTrans; }
  double Radian() const { return FRadian; }
  std::int32_t ContinueIdx() const { return FContinueIdx; }

  // IENestedPart.
  std::shared_ptr<IENestPart> GetPart() override;
  double GetRotation() const override { return FRadian; }
  TPoint2D GetTranslation() const override { return FTrans; }

  // FRadian in degrees.
  double GetAngle() const;
  // The shape's box at the placed angle (BoundBoxOfAngle of GetAngle), moved by the translation.
  TRect2D BoundBox() const;

 protected:
  bool Implements(const TGUID& iid) const override;

  TNestPartShape* FPart;  // borrowed
  TNestPlate* FPlate;     // borrowed
  TPoint2D FTrans;
  double FRadian;
  std::int32_t FContinueIdx = -1;
};

// An owning list of placed parts, in the order they were added.
class TNestedParts {
 public:
  TNestedParts() = default;
  TNestedParts(const TNestedParts&) = delete;
  TNestedParts& operator=(const TNestedParts&) = delete;

  std::size_t Count() const { return FItems.size(); }
  bool Empty() const { return FItems.empty(); }
  TNestedPart* operator[](std::size_t i) const { return FItems[i].get(); }
  // Appends the part; the list owns it from now on.
  TNestedPart* Add(std::unique_ptr<TNestedPart> Part);
  void Clear() { FItems.clear(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  std::vector<std::unique_ptr<TNestedPart>> FItems;
};

}  // namespace quorvan
