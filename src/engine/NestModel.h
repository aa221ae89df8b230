// The engine's model unit: the model manager that turns host parts and plates into part and plate
// models (PartModel.h, PlateModel.h), refreshes them when the host raises their state counter,
// numbers them for the command log, and lets congruent outlines share one shape id.
//
// Contract of the unit (where the host's original design leaves things open):
// - Models are shared objects (std::shared_ptr): the manager's pools hold them, and a model handed
//   out stays valid for its holder after it was removed from the pool.
// - Shape ids come from a counter of the registry that never hands out an id twice, so one id
//   never stands for two outlines that are not congruent, also after a model was dropped without
//   giving its id back. A registration answers an existing id only through the congruence test.
// - A refresh is all or nothing: the new outline is registered first; only when the model took the
//   new outlines is the old registration given back; when the model rejects them the new
//   registration is given back and model, pool and counts stay as they were. A new model that
//   fails to build gives its registration back too (its log id stays, as log ids always do).
// - Log ids are dense from 0 per kind, in order of first sight of a host id, and survive removal.
// - FPartRWS and FPlateRWS are std::shared_mutex (never re-entered). The registries are used only
//   under their pool's exclusive lock; the id generators carry their own locks.
// - Shapes share an id only when their outlines coincide in place (congruent and moved by no more
//   than 0.001). The NFP caches keep, under shape ids, regions in the frame of the outlines: a
//   plate's inner-fit region holds absolute positions, and a part's regions hold positions of its
//   reference point, so two congruent outlines at different places (a sheet and its turned copy of
//   another pass, a part and its shifted twin) must not share them.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "containers/Counter.h"
#include "containers/Dictionary.h"
#include "containers/IDGenerator.h"
#include "engine/EngineIntf.h"
#include "engine/PartModel.h"
#include "engine/PlateModel.h"
#include "platform/geometry/IntPath.h"

namespace quorvan {

// Answers of UpdatePart and UpdatePlate.
enum TModelUpdate : std::uint8_t { muUnchanged = 0, muNew = 1, muRenewed = 2 };

struct TModelShape {
  std::int64_t ShapeId = 0;
  std::int64_t ModelId = 0;
  TPaths Paths;  // integer paths of the counter-clockwise outline
  double Area = 0.0;  // model area × 1e10

  TModelShape() = default;
  TModelShape(std::int64_t shapeId, std::int64_t modelId, TPaths paths, double area)
      : ShapeId(shapeId), ModelId(modelId), Paths(std::move(paths)), Area(area) {}
  // Sign of Left.Area − Right.Area.
  static int CompareByArea(const TModelShape& Left, const TModelShape& Right);
};

// Registry of congruent shapes. Not synchronised (its owner's lock guards it).
class TModelShapeManager {
 public:
  TModelShapeManager() = default;
  TModelShapeManager(const TModelShapeManager&) = delete;
  TModelShapeManager& operator=(const TModelShapeManager&) = delete;

  // The shape id of the outline (an existing one when a congruent shape is registered, else a new
  // one); raises the id's use count by 1. Shape is copied, not changed.
  std::int64_t RegisterShape(const TVHPolygonList& Shape, std::int64_t ModelId);
  // Lowers the id's use count by 1; an id without uses is an assertion failure.
  void UnRegisterShape(std::int64_t PartShapeID);
  // Current number of registrations using the id (0 when none).
  std::int64_t GetShapeRefCount(std::int64_t ShapeId) const { return FModelShapeIDRefDic.GetCount(ShapeId); }
  // Number of shapes ever registered.
  std::size_t ShapeCount() const { return FModelShapes.size(); }

 private:
  bool InsertOrReplacePartShape(TModelShape& Shape);

  bool Matches(const TModelShape& Shape, const TModelShape& Item, double AreaHint) const;

  std::int64_t FLastShapeId = -1;
  std::vector<TModelShape> FModelShapes;  // sorted by Area ascending
  TCounter<std::int64_t> FModelShapeIDRefDic;
};

using TBasePartPtr = std::shared_ptr<TBasePart>;
using TBasePlatePtr = std::shared_ptr<TBasePlate>;

class TPPModelManager {
 public:
  TPPModelManager() = default;
  TPPModelManager(const TPPModelManager&) = delete;
  TPPModelManager& operator=(const TPPModelManager&) = delete;

  bool TryGetPart(std::int64_t PartID, TBasePartPtr& Part) const;
  bool TryGetPlate(std::int64_t PlateID, TBasePlatePtr& Plate) const;
  std::vector<TBasePartPtr> GetAllParts() const;
  // Log id of a host id, -1 when never seen.
  std::int64_t GetPartLogID(std::int64_t PartID);
  std::int64_t GetPlateLogID(std::int64_t PlateID);

  // 0 unchanged, 1 new, 2 renewed (TModelUpdate); BasePart is set on success. PartOffset is the
  // engine's part spacing in model units.
  std::uint8_t UpdatePart(IENestPart& Part, double PartOffset, TBasePartPtr& BasePart);
  std::uint8_t UpdatePlate(IENestPlate& Plate, TBasePlatePtr& BasePlate);

  // Removes the models; ids without a model are skipped. Log ids and registrations stay.
  void RemoveParts(const std::vector<std::int64_t>& PartIDs);
  // Removes every plate model that holds no placed part.
  void RemoveEmptyPlates();
  // Clears cache E of every plate.
  void ClearAllCacheE();

  // Use counts of a shape id in the part and plate registries.
  std::int64_t GetPartShapeRefCount(std::int64_t ShapeId) const;
  std::int64_t GetPlateShapeRefCount(std::int64_t ShapeId) const;

 private:
  TDictionary<std::int64_t, TBasePartPtr> FPartsPool;
  TDictionary<std::int64_t, TBasePlatePtr> FPlatesPool;
  TModelShapeManager FPartShapeManager;
  TModelShapeManager FPlateShapeManager;
  TIDGenerator<std::int64_t> FPartIDGenerator;
  TIDGenerator<std::int64_t> FPlateIDGenerator;
  mutable std::shared_mutex FPartRWS;
  mutable std::shared_mutex FPlateRWS;
};

}  // namespace quorvan
