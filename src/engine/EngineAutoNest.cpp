// The engine's switches into and out of automatic nesting and the placement of copies of a part
// pack (the one placement that updates a plate's free area directly).
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/EngineUtils.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/PointL2D.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

// The range of translations a placement accepts (the same as for one part).
bool IsUsablePackTranslation(const TPoint2D& Trans) {
  return std::isfinite(Trans.x) && std::isfinite(Trans.y) && std::fabs(Trans.x) <= TNestEngine::MaxTranslation &&
         std::fabs(Trans.y) <= TNestEngine::MaxTranslation;
}

// The outer rings of the union of the outline members' outlines grown by Spacing (model units),
// as integer paths. A hole of the union stays occupied: the inner members of the group lie there.
TPaths PackOutlinePaths(const TBaseNestedPartList& OutlineParts, double Spacing) {
  TPaths rings;
  for (const TBaseNestedPartPtr& part : OutlineParts) {
    const TVHPolygonList grown = part->GetOffsetHPolygons(Spacing);
    if (grown.Empty() || grown[0].Empty()) continue;
    rings.push_back(TPathUtils::CreatePath(grown[0].Outer(), IntScale));
  }
  TPaths outer;
  if (rings.empty()) return outer;
  TPolyTree tree;
  TClipperUtils::Execute(ClipperLib::ctUnion, rings, TPaths(), tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  for (int i = 0; i < tree.ChildCount(); ++i) {
    const TPolyNode* node = tree.Childs[static_cast<std::size_t>(i)];
    if (node != nullptr && !node->Contour.empty()) outer.push_back(node->Contour);
  }
  return outer;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Automatic mode

void TNestEngine::StartAutoNest(const std::string& LogStr) {
  TCSGuard switchGuard(FAutoNestSwitchCS);
  TCSGuard guard(FStateCS);
  if (FNestMode.load() == nmAutoNest) throw ENestError("[Error] TNestEngine.StartAutoNest: 重复自动排样");
  FLogger->Logln(TNELogRecord::AN(FSw.ElapsedMilliseconds(), LogStr));
  FAutoNestSw.Restart();
  FNestMode.store(nmAutoNest);
  FNFPManager->SetDoesAutoCalcNFP(false);
  FNFPManager->SetAutoClear(false);
  InitStatistics();
  FNFPManager->InitStatistics();
}

void TNestEngine::StopAutoNest() {
  TCSGuard switchGuard(FAutoNestSwitchCS);
  {
    TCSGuard guard(FStateCS);
    if (FNestMode.load() != nmAutoNest) throw ENestError("[Error] TNestEngine.StopAutoNest: 未进入自动排样");
    FLogger->Logln(TNELogRecord::ON(FSw.ElapsedMilliseconds()));
    FNestMode.store(nmInteractive);
    FNFPManager->SetDoesAutoCalcNFP(true);
  }
  // The part-pack workers read the smallest box under the state lock: they are awaited without it.
  FNFPManager->StopThreads();
  FNFPManager->SetAutoClear(true);
  FNFPManager->ClearLeastCommon();
}

std::int64_t TNestEngine::AutoNestElapsedMilliseconds() {
  TCSGuard guard(FStateCS);
  return FAutoNestSw.ElapsedMilliseconds();
}

// ---------------------------------------------------------------------------------------------
// Pack placement

void TNestEngine::PlacePartPacks(const std::vector<std::vector<std::int64_t>>& NestedPartIds,
                                 const TNestGeometricPack& PartPack, IENestPlate& Plate, double Radian,
                                 const TVPoint2DList& Transes, const std::vector<std::int64_t>& OutlineNestedPartIds) {
  FPlacePartPacksCount.fetch_add(1);
  const std::size_t members = static_cast<std::size_t>(PartPack.Count());
  if (NestedPartIds.size() != Transes.size())
    throw ENestError("[Error] TNestEngine.PlacePartPacks: id lists do not match the pack and the translations");
  std::unordered_set<std::int64_t> callIds;
  for (const std::vector<std::int64_t>& ids : NestedPartIds) {
    if (ids.size() != members)
      throw ENestError("[Error] TNestEngine.PlacePartPacks: id lists do not match the pack and the translations");
    callIds.insert(ids.begin(), ids.end());
  }
  for (std::int64_t id : OutlineNestedPartIds) {
    if (callIds.count(id) == 0)
      throw ENestError("[Error] TNestEngine.PlacePartPacks: outline id is not among the placed-part ids");
  }
  if (!std::isfinite(Radian)) throw ENestError("[Error] TNestEngine.PlacePartPacks: radian is not finite");

  // 1. The models.
  std::vector<TBasePartPtr> parts;
  parts.reserve(members);
  for (const std::shared_ptr<IENestPart>& part : PartPack.NestParts()) parts.push_back(GetBasePart(*part));
  TBasePlatePtr plate = GetBasePlate(Plate);

  // 2. The absolute poses, the log ids and the PP record, copy by copy in pack order. The items are
  // built first, so that the record goes out whole.
  std::vector<TPackPlacement> placements;
  placements.reserve(NestedPartIds.size() * members);
  for (std::size_t i = 0; i < NestedPartIds.size(); ++i) {
    for (std::size_t j = 0; j < members; ++j) {
      TPackPlacement p;
      p.NestedPartID = NestedPartIds[i][j];
      p.Member = static_cast<std::int32_t>(j);
      PartPack.CalcPartEqualRotateAndTrans(p.Member, Radian, Transes[i], p.Radian, p.Trans);
      p.NestedPartLogID = FNestedPartIDGenerator.RegisterElement(p.NestedPartID);
      placements.push_back(p);
    }
  }
  if (FLogger->DoesLog()) {
    std::string items;
    for (const TPackPlacement& p : placements) {
      items += TNELogRecord::PPItem(parts[static_cast<std::size_t>(p.Member)]->LogId(), p.NestedPartLogID,
                                    RadianStdFixAccuracy(p.Radian), p.Trans);
    }
    TNELogGuard guard(*FLogger);
    FLogger->Log(TNELogRecord::PPHead(plate->LogId()));
    FLogger->Log(items);
    FLogger->Logln();
  }

  // 3 and 4.
  DoPlacePartPacks(placements, PartPack, std::move(parts), Plate, std::move(plate), OutlineNestedPartIds);
}

void TNestEngine::DoPlacePartPacks(const std::vector<TPackPlacement>& Placements, const TNestGeometricPack& PartPack,
                                   std::vector<TBasePartPtr> BaseParts, IENestPlate& Plate, TBasePlatePtr BasePlate,
                                   const std::vector<std::int64_t>& OutlineNestedPartIds) {
  TCSGuard guard(FNestedPartsCS);
  // Every refusal comes before the first change.
  {
    std::unordered_set<std::int64_t> seen;
    for (const TPackPlacement& p : Placements) {
      if (FNestedPartsPool.ContainsKey(p.NestedPartID) || !seen.insert(p.NestedPartID).second) {
        FLogger->Logln(TNELogRecord::DuplicateNestedPart());
        throw ENestError("[Error] TNestEngine.DoPlacePart: 多次排入相同的零件");
      }
    }
  }
  for (const TPackPlacement& p : Placements) {
    if (!IsUsablePackTranslation(p.Trans))
      throw ENestError("[Error] TNestEngine.DoPlacePartPacks: translation is not finite or out of range");
  }
  // ReduceMemory (which holds the pool lock) may have dropped a model since it was looked up.
  for (std::size_t j = 0; j < BaseParts.size(); ++j) {
    IENestPart& part = *PartPack.NestParts()[j];
    TBasePartPtr current;
    if (!FPPModelManager.TryGetPart(part.GetID(), current) || current != BaseParts[j]) BaseParts[j] = GetBasePart(part);
  }
  TBasePlatePtr currentPlate;
  if (!FPPModelManager.TryGetPlate(Plate.GetID(), currentPlate) || currentPlate != BasePlate)
    BasePlate = GetBasePlate(Plate);
  std::int32_t spacing = 0;
  TRect2D smallest;
  {
    TCSGuard stateGuard(FStateCS);
    spacing = FPartOffset.load();
    smallest = FSmallestPartAABB.FHasValue ? FSmallestPartAABB.Value : TRect2D::Invalid();
  }

  TBaseNestedPartList newParts;
  newParts.reserve(Placements.size());
  std::unordered_map<std::int64_t, TBaseNestedPartPtr> byId;
  for (const TPackPlacement& p : Placements) {
    TAnglePart* angle = BaseParts[static_cast<std::size_t>(p.Member)]->GetAnglePart(RadianStdToLocal(p.Radian));
    auto placed = std::make_shared<TBaseNestedPart>(p.NestedPartID, p.NestedPartLogID, angle,
                                                    TPointL2D::FromPoint2D(p.Trans));
    byId.emplace(p.NestedPartID, placed);
    newParts.push_back(std::move(placed));
  }
  TBaseNestedPartList outlineParts;
  outlineParts.reserve(OutlineNestedPartIds.size());
  for (std::int64_t id : OutlineNestedPartIds) outlineParts.push_back(byId.at(id));
  if (newParts.empty()) return;

  // The free area kept for this spacing takes the group's outline at once, computed before any change.
  const bool cacheE = spacing == BasePlate->GetRemainPathOffset();
  const TPaths outline = cacheE ? PackOutlinePaths(outlineParts, spacing * IntScaleInv) : TPaths();

  const std::int64_t plateID = Plate.GetID();
  std::size_t added = 0;
  try {
    for (const TBaseNestedPartPtr& part : newParts) {
      FNestedPartsPool.Add(part->Id(), TPoolEntry{part, plateID, BasePlate});
      ++added;
    }
    if (cacheE) {
      BasePlate->AddNestedGroupPartsToCacheE(newParts, outlineParts, spacing, outline, smallest);
    } else {
      BasePlate->AddNestedGroupParts(newParts, outlineParts, true);
    }
  } catch (...) {
    for (std::size_t k = 0; k < added; ++k) FNestedPartsPool.Remove(newParts[k]->Id());
    throw;
  }
}

}  // namespace quorvan
