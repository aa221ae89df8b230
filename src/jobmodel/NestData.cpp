/*
 * Implements the identity and the shared geometry of the job model's shapes. Outline count, area
 * and box ask the virtual GetPolygons, so they follow an override and accept a null list, whereas
 * CopyData copies the fields of this class directly.
 */
#include "jobmodel/NestData.h"

#include <cmath>

#include "platform/geometry/LogUID.h"

namespace quorvan {

namespace {

constexpr double AreaKnown = 1e-12;

}  // namespace

TNestData::TNestData() : FID(GetLogUID()) {}

bool TNestData::Implements(const TGUID& iid) const {
  return InterfaceIs<IHashedObject>(iid) || TNoRefObject::Implements(iid);
}

TNestShape::TNestShape(TNestDocument* NestDocument) : FNestDocument(NestDocument) {}

void TNestShape::AssignDoc(TNestDocument* NestDoc) {
  if (FNestDocument == nullptr) FNestDocument = NestDoc;
}

std::int32_t TNestShape::OutlinePoints() {
  const TVHPolygonList* polygons = GetPolygons();
  if (polygons == nullptr || polygons->Empty() || (*polygons)[0].Empty()) return 0;
  return static_cast<std::int32_t>((*polygons)[0].Outer().Count());
}

double TNestShape::GetArea() {
  double area = FArea.load(std::memory_order_relaxed);
  // The initial 0 stands for "not yet computed". No method of this class resets the cache, so
  // polygons changed after a real area was stored would keep the old value.
  if (area < AreaKnown) {
    const TVHPolygonList* polygons = GetPolygons();
    area = polygons == nullptr ? 0.0 : std::fabs(polygons->Area());
    // Relaxed order is enough, because the number itself is all that is passed between threads.
    FArea.store(area, std::memory_order_relaxed);
  }
  return area;
}

void TNestShape::CopyData(TNestShape& Target) {
  if (&Target == this) return;
  Target.FPolygons = FPolygons.Clone();
  Target.FArea.store(FArea.load(std::memory_order_relaxed), std::memory_order_relaxed);
  Target.FGapDist = FGapDist;
  Target.FID = FID;
}

TRect2D TNestShape::BoundBox() {
  const TVHPolygonList* polygons = GetPolygons();
  return polygons == nullptr ? TRect2D::Invalid() : polygons->BoundBox();
}

bool TNestShape::Implements(const TGUID& iid) const {
  return InterfaceIs<INestInterface>(iid) || TNestData::Implements(iid);
}

}  // namespace quorvan
