/*
 * Keeps one model per host part and plate, and gives each outline a registry id that it shares
 * with an earlier outline of the same shape at the same place. An update first looks for the model
 * under the shared lock; only a missing or outdated model makes it take the exclusive lock, look
 * again, register the outline and then build or renew the model. The outline is registered before
 * the model changes, so a failed change hands back the new id and a successful renewal the old
 * one. Parts and plates have separate locks, pools and registries, so work on one kind does not
 * block the other.
 */
#include "engine/NestModel.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "platform/geometry/Congruence.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double CongruenceAreaTolerance = 1e8;  // 0.01 square model units on the integer scale
constexpr TCInt InPlaceTolerance = 100;           // 0.001 model units on the integer scale

// Compares only the bounding boxes, edge by edge, with the limit included: left edges at 500 and
// 600 are near, 500 and 601 are not. It rules out shifted twins; the form of the outline is left
// to the congruence test.
bool SamePlace(const TPaths& a, const TPaths& b) {
  const TIntRect ra = TPathUtils::IntBoundbox(a);
  const TIntRect rb = TPathUtils::IntBoundbox(b);
  auto near = [](TCInt x, TCInt y) { return (x > y ? x - y : y - x) <= InPlaceTolerance; };
  return near(ra.left, rb.left) && near(ra.top, rb.top) && near(ra.right, rb.right) && near(ra.bottom, rb.bottom);
}

}  // namespace

// Compares exactly, without a tolerance, because the binary search needs a strict ordering;
// near-equal areas are handled by the scans in InsertOrReplacePartShape.
int TModelShape::CompareByArea(const TModelShape& Left, const TModelShape& Right) {
  if (Left.Area < Right.Area) return -1;
  if (Left.Area > Right.Area) return 1;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// TModelShapeManager

std::int64_t TModelShapeManager::RegisterShape(const TVHPolygonList& Shape, std::int64_t ModelId) {
  // The winding is fixed on a copy, so an outline is registered the same way round whichever way
  // the host drew it.
  TVHPolygonList oriented = Shape;
  oriented.SetIsClockwise(false);
  // The id 0 is provisional: InsertOrReplacePartShape overwrites it with a found id or a fresh one
  // before it is counted.
  TModelShape shape(0, ModelId, TPathUtils::CreatePaths(oriented, IntScale), oriented.Area() * IntScale * IntScale);
  InsertOrReplacePartShape(shape);
  FModelShapeIDRefDic.Update(shape.ShapeId, 1);
  return shape.ShapeId;
}

void TModelShapeManager::UnRegisterShape(std::int64_t PartShapeID) {
  QV_ASSERT(FModelShapeIDRefDic.GetCount(PartShapeID) > 0,
            "[Error] TPartShapeManager.UnRegisterPartShape: 零件图形重复注销");
  // Only the count drops. The entry stays in FModelShapes, so the same outline registered later
  // gets its old id back, even from a count of 0.
  FModelShapeIDRefDic.Subtract(PartShapeID, 1);
}

// The box comparison runs first because it is cheap and spares most distant candidates the
// congruence test.
bool TModelShapeManager::Matches(const TModelShape& Shape, const TModelShape& Item, double AreaHint) const {
  if (!SamePlace(Shape.Paths, Item.Paths)) return false;
  return IsCongruent(Shape.Paths, Item.Paths, AreaHint, CongruenceAreaTolerance);
}

bool TModelShapeManager::InsertOrReplacePartShape(TModelShape& Shape) {
  const auto it = std::lower_bound(
      FModelShapes.begin(), FModelShapes.end(), Shape,
      [](const TModelShape& a, const TModelShape& b) { return TModelShape::CompareByArea(a, b) < 0; });
  const std::size_t index = static_cast<std::size_t>(it - FModelShapes.begin());

  // Testing before decrementing lets the unsigned index reach 0 without wrapping; with index 0 the
  // loop does not run.
  for (std::size_t i = index; i-- > 0;) {
    const TModelShape& item = FModelShapes[i];
    // The list ascends by area, so entries further down differ even more and the scan can stop.
    if (Shape.Area - item.Area >= CongruenceAreaTolerance) break;
    if (Matches(Shape, item, (Shape.Area + item.Area) / 2.0)) {
      Shape = item;
      return true;
    }
  }
  for (std::size_t i = index; i < FModelShapes.size(); ++i) {
    const TModelShape& item = FModelShapes[i];
    if (item.Area - Shape.Area >= CongruenceAreaTolerance) break;
    if (Matches(Shape, item, Shape.Area)) {
      Shape = item;
      return true;
    }
  }
  // A new shape: an id never handed out before, placed before any shapes of equal area.
  if (FLastShapeId == std::numeric_limits<std::int64_t>::max()) {
    throw EIntOverflow("[Error] TModelShapeManager.RegisterShape: ID数量达到上限");
  }
  // The counter starts at -1, so the first id is 0 and negative ids stay free to mean that nothing
  // is registered.
  Shape.ShapeId = ++FLastShapeId;
  // The insertion point from the search is still right, as the scans changed nothing, and
  // inserting there keeps the list sorted.
  FModelShapes.insert(FModelShapes.begin() + static_cast<std::ptrdiff_t>(index), Shape);
  return false;
}

// ---------------------------------------------------------------------------------------------
// TPPModelManager

namespace {

// Registers the host outline when there is one; -1 (nothing registered) otherwise, for the model
// to reject.
std::int64_t RegisterOutline(TModelShapeManager& registry, const TVHPolygonList* outline, std::int64_t modelId) {
  return outline ? registry.RegisterShape(*outline, modelId) : -1;
}

// A negative id comes from a missing outline and was never counted, so unregistering it would trip
// the assertion.
void GiveBack(TModelShapeManager& registry, std::int64_t shapeId) {
  if (shapeId >= 0) registry.UnRegisterShape(shapeId);
}

}  // namespace

bool TPPModelManager::TryGetPart(std::int64_t PartID, TBasePartPtr& Part) const {
  std::shared_lock<std::shared_mutex> lock(FPartRWS);
  return FPartsPool.TryGetValue(PartID, Part);
}

bool TPPModelManager::TryGetPlate(std::int64_t PlateID, TBasePlatePtr& Plate) const {
  std::shared_lock<std::shared_mutex> lock(FPlateRWS);
  return FPlatesPool.TryGetValue(PlateID, Plate);
}

// The caller gets its own vector of shared pointers and can walk it without the lock while the
// pool changes.
std::vector<TBasePartPtr> TPPModelManager::GetAllParts() const {
  std::shared_lock<std::shared_mutex> lock(FPartRWS);
  return FPartsPool.Values();
}

std::int64_t TPPModelManager::GetPartLogID(std::int64_t PartID) { return FPartIDGenerator.GetID(PartID); }

std::int64_t TPPModelManager::GetPlateLogID(std::int64_t PlateID) { return FPlateIDGenerator.GetID(PlateID); }

std::uint8_t TPPModelManager::UpdatePart(IENestPart& Part, double PartOffset, TBasePartPtr& BasePart) {
  const std::int64_t id = Part.GetID();
  {
    // The common case, a known part at its version, needs only the shared lock.
    std::shared_lock<std::shared_mutex> lock(FPartRWS);
    if (const TBasePartPtr* found = FPartsPool.Find(id)) {
      if ((*found)->GetStateCount() == Part.StateCount()) {
        BasePart = *found;
        return muUnchanged;
      }
    }
  }
  // A shared_mutex cannot be upgraded, so another thread may have added or renewed the part
  // between the two locks. The lookup and the version check are therefore repeated.
  std::unique_lock<std::shared_mutex> lock(FPartRWS);
  if (TBasePartPtr* found = FPartsPool.Find(id)) {
    const TBasePartPtr model = *found;
    const std::int32_t stateCount = Part.StateCount();
    const std::int32_t stored = model->GetStateCount();
    // A host counter below the stored one, such as 4 against 5, is refused before anything is
    // registered, so there is nothing to give back.
    if (stored > stateCount) throw ENestError("[Error] TPPModelManager.UpdatePart: 零件版本号错误");
    if (stored == stateCount) {
      BasePart = model;
      return muUnchanged;
    }
    const std::int64_t oldShapeId = model->GetShapeId();
    // When the new outline coincides with the old one, both ids are the same and its count goes
    // from 1 to 2 and back to 1.
    const std::int64_t newShapeId = RegisterOutline(FPartShapeManager, Part.GetShape(), id);
    try {
      model->RenewShape(Part, newShapeId, PartOffset);
    } catch (...) {
      GiveBack(FPartShapeManager, newShapeId);
      throw;
    }
    GiveBack(FPartShapeManager, oldShapeId);
    BasePart = model;
    return muRenewed;
  }
  const std::int64_t logId = FPartIDGenerator.RegisterElement(id);
  const std::int64_t shapeId = RegisterOutline(FPartShapeManager, Part.GetShape(), id);
  TBasePartPtr model;
  try {
    model = std::make_shared<TBasePart>(Part, logId, shapeId, PartOffset);
    // Adding to the pool is inside the try block, so a failed insertion returns the registration
    // just as a failed construction does.
    FPartsPool.Add(id, model);
  } catch (...) {
    GiveBack(FPartShapeManager, shapeId);
    throw;
  }
  // The output is set last; when the build throws, the caller's pointer keeps its former value.
  BasePart = std::move(model);
  return muNew;
}

std::uint8_t TPPModelManager::UpdatePlate(IENestPlate& Plate, TBasePlatePtr& BasePlate) {
  const std::int64_t id = Plate.GetID();
  {
    std::shared_lock<std::shared_mutex> lock(FPlateRWS);
    if (const TBasePlatePtr* found = FPlatesPool.Find(id)) {
      if ((*found)->GetStateCount() == Plate.StateCount()) {
        BasePlate = *found;
        return muUnchanged;
      }
    }
  }
  std::unique_lock<std::shared_mutex> lock(FPlateRWS);
  // The host gives a plate as a single polygon, while the registry takes lists, so it is wrapped
  // in a list of one.
  auto registerPlate = [&]() -> std::int64_t {
    const TVHPolygon* outline = Plate.GetShape();
    if (!outline) return -1;
    TVHPolygonList shape;
    shape.Add(*outline);
    return FPlateShapeManager.RegisterShape(shape, id);
  };
  if (TBasePlatePtr* found = FPlatesPool.Find(id)) {
    const TBasePlatePtr model = *found;
    const std::int32_t stateCount = Plate.StateCount();
    const std::int32_t stored = model->GetStateCount();
    if (stored > stateCount) throw ENestError("[Error] TPPModelManager.UpdatePlate: 板材版本号错误");
    if (stored == stateCount) {
      BasePlate = model;
      return muUnchanged;
    }
    const std::int64_t oldShapeId = model->GetShapeId();
    const std::int64_t newShapeId = registerPlate();
    try {
      model->RenewShape(Plate, newShapeId);
    } catch (...) {
      GiveBack(FPlateShapeManager, newShapeId);
      throw;
    }
    // Given back only after the model accepted the new outline; until then the model still refers
    // to the old id.
    GiveBack(FPlateShapeManager, oldShapeId);
    BasePlate = model;
    return muRenewed;
  }
  const std::int64_t logId = FPlateIDGenerator.RegisterElement(id);
  const std::int64_t shapeId = registerPlate();
  TBasePlatePtr model;
  try {
    model = std::make_shared<TBasePlate>(Plate, logId, shapeId);
    FPlatesPool.Add(id, model);
  } catch (...) {
    GiveBack(FPlateShapeManager, shapeId);
    throw;
  }
  BasePlate = std::move(model);
  return muNew;
}

void TPPModelManager::RemoveParts(const std::vector<std::int64_t>& PartIDs) {
  std::unique_lock<std::shared_mutex> lock(FPartRWS);
  for (std::int64_t id : PartIDs) FPartsPool.Remove(id);
}

void TPPModelManager::RemoveEmptyPlates() {
  std::unique_lock<std::shared_mutex> lock(FPlateRWS);
  // The ids are collected first, so the pool is not altered while it is being walked.
  std::vector<std::int64_t> empty;
  for (const auto& [id, plate] : FPlatesPool) {
    if (plate->GetNestedPartCount() == 0) empty.push_back(id);
  }
  for (std::int64_t id : empty) FPlatesPool.Remove(id);
}

void TPPModelManager::ClearAllCacheE() {
  // The shared lock is enough to walk the pool, which itself does not change. It does not keep out
  // other threads that already hold one of these plates.
  std::shared_lock<std::shared_mutex> lock(FPlateRWS);
  for (const auto& entry : FPlatesPool) entry.second->ClearCacheE();
}

std::int64_t TPPModelManager::GetPartShapeRefCount(std::int64_t ShapeId) const {
  // Registrations change under the exclusive side of this lock, so the count read here is never
  // one from the middle of an update.
  std::shared_lock<std::shared_mutex> lock(FPartRWS);
  return FPartShapeManager.GetShapeRefCount(ShapeId);
}

std::int64_t TPPModelManager::GetPlateShapeRefCount(std::int64_t ShapeId) const {
  std::shared_lock<std::shared_mutex> lock(FPlateRWS);
  return FPlateShapeManager.GetShapeRefCount(ShapeId);
}

}  // namespace quorvan
