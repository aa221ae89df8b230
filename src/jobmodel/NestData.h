// The two base classes of the job model: TNestData (a process-wide unique id) and TNestShape (what
// part shapes and plates share: their document, polygons, spacing and area).
//
// Contract of this layer:
// - TNestData is a TNoRefObject: handed to the engine as an interface it is never freed by the
//   reference; its owner frees it. Its id comes from GetLogUID at construction, so ids are unique
//   across every object that takes ids there. GetId (IHashedObject::GetId) and the engine faces'
//   GetID are one virtual, so a job-model part implements IENestPart through this id.
// - TNestShape borrows its document (never freed) and owns its polygons. The area is the absolute
//   material area of the polygon list, computed on demand and cached while it is at least 1e-12
//   (a smaller area is computed again on every call). The cache is atomic: threads that race on
//   the first call compute and store the same value without a data race.
// - CopyData(target) gives the target a deep copy of the polygons, the area, the gap and the id
//   (a copy carries its source's id); the target's document stays.
// - StateCount answers 0: shapes never change after construction.
// - Objects of the job model are not copyable (an id names one object).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/EngineIntf.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

// The nesting document of one job (defined with the job's driver classes).
class TNestDocument;

class TNestData : public TNoRefObject, public virtual IHashedObject {
 public:
  TNestData();
  ~TNestData() override = default;

  std::int64_t GetID() const override { return FID; }

 protected:
  bool Implements(const TGUID& iid) const override;

  std::int64_t FID;
};

class TNestShape : public TNestData, public virtual INestInterface {
 public:
  explicit TNestShape(TNestDocument* NestDocument);
  ~TNestShape() override = default;

  TNestDocument* NestDocument() const { return FNestDocument; }
  // Sets the document only when the shape has none yet.
  void AssignDoc(TNestDocument* NestDoc);
  // Number of points of the outer ring of the first polygon; 0 without polygons.
  std::int32_t OutlinePoints();
  std::int32_t StateCount() const override { return 0; }

  virtual TVHPolygonList* GetPolygons() { return &FPolygons; }
  virtual double GetArea();
  virtual double GetGapDist() const { return FGapDist; }
  virtual std::int32_t GetAmount() = 0;
  virtual void CopyData(TNestShape& Target);
  virtual TRect2D BoundBox();

 protected:
  bool Implements(const TGUID& iid) const override;

  TNestDocument* FNestDocument;  // borrowed
  TVHPolygonList FPolygons;
  double FGapDist = 0.0;
  std::atomic<double> FArea{0.0};
};

}  // namespace quorvan
