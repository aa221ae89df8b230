/*
 * Implements the engine's placement core: it registers host parts and plates as models, logs the
 * commands, and keeps the pool of placed parts in step with the plate models. PlacePart,
 * RemovePart and ClearPlate count and log without the pool lock, then hand over to a Do method
 * that takes it and makes the change. Both removals first stop the group-NFP work on the affected
 * parts, because those workers need engine locks themselves. A placed part lives in the pool, in
 * its plate's model and in the log id generator, and removal has to clear all three. Spacing and
 * smallest box sit under a separate state lock, and changing them can clear caches.
 */
#include "engine/NestEngine.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "engine/EngineUtils.h"
#include "platform/appsys/AppSys.h"
#include "platform/geometry/LogUID.h"
#include "platform/geometry/PointL2D.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

// Both bounds are inclusive: a coordinate of exactly 1e9 passes, and one bad coordinate is enough
// to refuse the point. DoPlacePart relies on this before it converts the translation with
// FromPoint2D.
bool IsUsableTranslation(const TPoint2D& Trans) {
  return std::isfinite(Trans.x) && std::isfinite(Trans.y) && std::fabs(Trans.x) <= TNestEngine::MaxTranslation &&
         std::fabs(Trans.y) <= TNestEngine::MaxTranslation;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TNestEngine::TNestEngine(bool DoesSaveLog, const std::string& AppVerStr, const std::string& LogFolder,
                         TNFPManager::TCalcProc CalcProc)
    : FID(GetLogUID()),
      FNFPManager(std::make_unique<TNFPManager>(this, std::move(CalcProc))),
      FGroupNFPManager(std::make_unique<TGroupNFPManager>()),
      FArrayInfoManager(std::make_unique<TArrayInfoManager>(FNFPManager.get())),
      FLogger(CreateLogger(DoesSaveLog, AppVerStr, LogFolder, FID)) {}

// Called from the constructor's initialiser list, and static so that it cannot touch members that
// are not built yet. The engine id comes in as an argument; FID is declared first and is therefore
// already set.
std::unique_ptr<TNELogger> TNestEngine::CreateLogger(bool DoesSaveLog, const std::string& AppVerStr,
                                                     const std::string& LogFolder, std::int64_t EngineId) {
  const std::string folder = TNELogger::LogFolder(LogFolder);
  // With an empty folder the directory step is skipped, but a logger is still created, so FLogger
  // is never null after construction and the Record methods need no check.
  if (!folder.empty()) TNELogger::InitializeLogDirectory(folder);
  return std::make_unique<TNELogger>(DoesSaveLog, AppVerStr, TNELogger::LogFileName(folder, EngineId));
}

// The resets are explicit because reverse declaration order would destroy the logger first, while
// the managers still exist. The array-info manager was given a raw pointer to the NFP manager and
// goes after it, so its destructor must not use that pointer.
TNestEngine::~TNestEngine() {
  FGroupNFPManager.reset();
  FNFPManager.reset();
  FLogger.reset();
  FArrayInfoManager.reset();
  // The pool lock, the id generator, the placed parts with the pool, the model manager and the
  // state lock follow as members, in this order.
}

// ---------------------------------------------------------------------------------------------
// Statistics and host notes

void TNestEngine::InitStatistics() {
  // Counters are zeroed one at a time, so an operation running on another thread may be counted in
  // one that is already reset. A new counter has to be added here, in GetStatistics and in
  // TNestEngineStatistics.
  for (std::atomic<std::int64_t>* c :
       {&FPlacePartCount, &FPlacePartPacksCount, &FRemovePartCount, &FClearPlateCount, &FGetPlateRemainShapeCount,
        &FPreCalcPartsNFPCount, &FPreCalcPartPacksNFPCount, &FCalcPartPackAllNFPCount, &FCalcPartPackAllNFPGroupCount,
        &FCalcArrayInfoCount, &FCalcGroupArrayInfosCount, &FCalcArrayTransCount, &FCalcGroupArrayTransCount})
    c->store(0);
}

// Each load is atomic by itself but the set is not: while other threads work, the fields can come
// from slightly different moments.
TNestEngineStatistics TNestEngine::GetStatistics() const {
  TNestEngineStatistics s;
  s.PlacePartCount = FPlacePartCount.load();
  s.PlacePartPacksCount = FPlacePartPacksCount.load();
  s.RemovePartCount = FRemovePartCount.load();
  s.ClearPlateCount = FClearPlateCount.load();
  s.GetPlateRemainShapeCount = FGetPlateRemainShapeCount.load();
  s.PreCalcPartsNFPCount = FPreCalcPartsNFPCount.load();
  s.PreCalcPartPacksNFPCount = FPreCalcPartPacksNFPCount.load();
  s.CalcPartPackAllNFPCount = FCalcPartPackAllNFPCount.load();
  s.CalcPartPackAllNFPGroupCount = FCalcPartPackAllNFPGroupCount.load();
  s.CalcArrayInfoCount = FCalcArrayInfoCount.load();
  s.CalcGroupArrayInfosCount = FCalcGroupArrayInfosCount.load();
  s.CalcArrayTransCount = FCalcArrayTransCount.load();
  s.CalcGroupArrayTransCount = FCalcGroupArrayTransCount.load();
  return s;
}

void TNestEngine::RecordCommand(const std::string& CmdName, const std::string& Message_) {
  FLogger->Logln(TNELogRecord::Command(CmdName, Message_));
}

void TNestEngine::RecordError(const std::string& Message_) { FLogger->Logln(TNELogRecord::Error(Message_)); }

void TNestEngine::RecordMsg(const std::string& Message_) { FLogger->Logln(TNELogRecord::Msg(Message_)); }

void TNestEngine::RecordUndo() { FLogger->Logln(TNELogRecord::Undo()); }

void TNestEngine::RecordRedo() { FLogger->Logln(TNELogRecord::Redo()); }

// Uses Log, not Logln, so the line stays open. The caller writes the head before and the line end
// after, all under one TNELogGuard.
void TNestEngine::WriteShapeToFile(const TVHPolygonList& Shape) { FLogger->Log(TNELogRecord::Shape(Shape)); }

void TNestEngine::WriteShapeToFile(const TVHPolygon& Shape) { FLogger->Log(TNELogRecord::Shape(Shape)); }

// ---------------------------------------------------------------------------------------------
// Model access

TBasePartPtr TNestEngine::GetBasePart(IENestPart& Part) {
  // The shape id before a renewal, so that the NFPs of the former outline can go with it.
  std::int64_t formerShapeId = -1;
  {
    // Only the shape id leaves this scope, so the former model is not held during the update. The
    // value -1 stands for a part that was not registered before.
    TBasePartPtr former;
    if (FPPModelManager.TryGetPart(Part.GetID(), former)) formerShapeId = former->GetShapeId();
  }
  TBasePartPtr model;
  // The spacing is kept as an integer and turned back into model units here: 250000 becomes 2.5 at
  // the scale of 100000.
  const std::uint8_t answer = FPPModelManager.UpdatePart(Part, FPartOffset.load() * IntScaleInv, model);
  if (answer == muUnchanged) return model;
  if (FLogger->DoesLog()) {
    // Held across head, shape and line end so that records from other threads cannot land in the
    // middle. The writes inside go to the same logger on the same thread.
    TNELogGuard guard(*FLogger);
    FLogger->Log(TNELogRecord::NTHead(model->LogId()));
    if (const TVHPolygonList* shape = Part.GetShape()) WriteShapeToFile(*shape);
    FLogger->Logln();
  }
  // A newly registered part skips this block, as nothing is cached for it yet.
  if (answer == muRenewed) {
    FNFPManager->RemovePart(*model);
    // Outlines can be shared between parts. If a part moves from shape 7 to shape 9, the NFPs of 7
    // go only when no other part still refers to 7; if the id stays the same, the call above has
    // already dealt with it.
    if (formerShapeId >= 0 && formerShapeId != model->GetShapeId() &&
        FPPModelManager.GetPartShapeRefCount(formerShapeId) == 0)
      FNFPManager->RemoveShape(formerShapeId);
    FArrayInfoManager->ClearCacheByPartId(Part.GetID());
  }
  return model;
}

TBasePlatePtr TNestEngine::GetBasePlate(IENestPlate& Plate) {
  TBasePlatePtr model;
  const std::uint8_t answer = FPPModelManager.UpdatePlate(Plate, model);
  // Unlike a renewed part, a renewed plate clears nothing in the managers here; the answer only
  // decides whether a record is written.
  if (answer != muUnchanged && FLogger->DoesLog()) {
    TNELogGuard guard(*FLogger);
    FLogger->Log(TNELogRecord::NLHead(model->LogId(), Plate.GetGapDist()));
    if (const TVHPolygon* shape = Plate.GetShape()) WriteShapeToFile(*shape);
    FLogger->Logln();
  }
  return model;
}

// ---------------------------------------------------------------------------------------------
// Spacing and the smallest part's box

double TNestEngine::GetPartOffset() {
  TCSGuard guard(FStateCS);
  return DoGetPartOffset();
}

// Takes no lock itself, since the spacing is atomic.
double TNestEngine::DoGetPartOffset() const { return FPartOffset.load() * IntScaleInv; }

void TNestEngine::SetPartOffset(double Value) {
  TCSGuard guard(FStateCS);
  // NaN is not less than zero, so it passes this test and is stopped later by the range check in
  // DoSetPartOffset.
  if (Value < 0.0) throw ENestError("[ERROR] TNestEngine.SetPartOffset: 板材间距不能为负数");
  // As a double: values beyond the 32-bit range and NaN never equal the current spacing.
  if (RoundEven(Value * IntScale) == static_cast<double>(FPartOffset.load())) return;
  FLogger->Logln(TNELogRecord::OF(Value));
  DoSetPartOffset(Value);
}

void TNestEngine::DoSetPartOffset(double Value) {
  // Written as a negated comparison so that NaN fails too; Value > MaxPartOffset would let it
  // through. The limit itself, 20000.0, is accepted.
  if (!(Value <= MaxPartOffset)) {
    CmdLogln("0 3 TNestEngine.DoSetPartOffset:零件间距太大");
    throw ENestError("[Error] TNestEngine.DoSetPartOffset: 零件间距太大");
  }
  // The range check above makes the narrowing fit: 20000.0 times 100000 is 2,000,000,000, below
  // the 32-bit maximum of 2,147,483,647. Raising MaxPartOffset much further would break this.
  FPartOffset.store(RoundEvenInt32(Value * IntScale));
  // Cleared after the store, so a calculation that starts once the cache is empty already reads
  // the new spacing.
  FArrayInfoManager->ClearCache();
}

TRect2D TNestEngine::GetSmallestPartAABB() {
  TCSGuard guard(FStateCS);
  return FSmallestPartAABB.FHasValue ? FSmallestPartAABB.Value : TRect2D::Invalid();
}

void TNestEngine::SetSmallestPartAABB(const TRect2D& Rect) {
  TCSGuard guard(FStateCS);
  // An invalid rectangle means "no box". The model caches are cleared only if a box was set
  // before, so repeating the call costs nothing.
  if (!Rect.IsValid()) {
    if (FSmallestPartAABB.FHasValue) FPPModelManager.ClearAllCacheE();
    FSmallestPartAABB.Clear();
    return;
  }
  if (FSmallestPartAABB.FHasValue) {
    const TRect2D& old = FSmallestPartAABB.Value;
    // Caches survive only when the new box's shorter side is at least the old box's longer side.
    // From 100 x 40 to 120 x 150, 100 is not above 120 and they stay; to 80 x 60, 100 is above 60
    // and they go. Setting the same non-square box again also clears them, while a first box
    // clears nothing.
    if (std::max(old.Width(), old.Height()) > std::min(Rect.Width(), Rect.Height())) FPPModelManager.ClearAllCacheE();
  }
  FSmallestPartAABB = TNullable<TRect2D>(true, Rect);
}

// ---------------------------------------------------------------------------------------------
// Placement

void TNestEngine::PlacePart(std::int64_t NestedPartID, IENestPart& Part, IENestPlate& Plate, double Radian,
                            const TPoint2D& Trans) {
  // Counted on entry, so refused placements are included.
  FPlacePartCount.fetch_add(1);
  TBasePartPtr part = GetBasePart(Part);
  TBasePlatePtr plate = GetBasePlate(Plate);
  const std::int64_t nestedLogId = FNestedPartIDGenerator.RegisterElement(NestedPartID);
  FLogger->Logln(TNELogRecord::PT(part->LogId(), plate->LogId(), nestedLogId, Radian, Trans));
  DoPlacePart(NestedPartID, nestedLogId, Part, std::move(part), Plate, std::move(plate), Radian, Trans);
}

void TNestEngine::DoPlacePart(std::int64_t NestedPartID, std::int64_t NestedPartLogID, IENestPart& Part,
                              TBasePartPtr BasePart, IENestPlate& Plate, TBasePlatePtr BasePlate, double Radian,
                              const TPoint2D& Trans) {
  TCSGuard guard(FNestedPartsCS);
  // Checked under the same lock that guards the later Add, so two threads cannot both place the
  // same id.
  if (FNestedPartsPool.ContainsKey(NestedPartID)) {
    FLogger->Logln(TNELogRecord::DuplicateNestedPart());
    throw ENestError("[Error] TNestEngine.DoPlacePart: 多次排入相同的零件");
  }
  if (!IsUsableTranslation(Trans))
    throw ENestError("[Error] TNestEngine.DoPlacePart: translation is not finite or out of range");
  // Raises on a radian that is not finite, and so must stay ahead of the pool change.
  const std::int32_t angle = RadianStdToLocal(Radian);
  // ReduceMemory (which holds the pool lock) may have dropped a model since it was looked up.
  TBasePartPtr currentPart;
  // Compares the model objects, not the ids: the same host id may have been dropped and registered
  // again as a different model.
  if (!FPPModelManager.TryGetPart(Part.GetID(), currentPart) || currentPart != BasePart)
    BasePart = GetBasePart(Part);
  TBasePlatePtr currentPlate;
  if (!FPPModelManager.TryGetPlate(Plate.GetID(), currentPlate) || currentPlate != BasePlate)
    BasePlate = GetBasePlate(Plate);

  auto placed = std::make_shared<TBaseNestedPart>(NestedPartID, NestedPartLogID, BasePart->GetAnglePart(angle),
                                                  TPointL2D::FromPoint2D(Trans));
  // The entry keeps its own pointer to the plate model, which DoRemovePart later uses to take the
  // part out.
  FNestedPartsPool.Add(NestedPartID, TPoolEntry{placed, Plate.GetID(), BasePlate});
  try {
    BasePlate->AddNestedPart(placed, true);
  } catch (...) {
    // Undoes the Add, so a failure in the plate model does not leave a pool entry for a part that
    // the plate does not hold.
    FNestedPartsPool.Remove(NestedPartID);
    throw;
  }
}

void TNestEngine::RemovePart(std::int64_t NestedPartID, IENestPlate& Plate) {
  FRemovePartCount.fetch_add(1);
  // Group-NFP workers holding the part end first, before any engine lock: their NFP calls take them.
  FGroupNFPManager->StopCalcsWithNestedParts({NestedPartID});
  const std::int64_t plateID = Plate.GetID();
  const std::int64_t plateLogId = FPPModelManager.GetPlateLogID(plateID);
  const std::int64_t nestedLogId = FNestedPartIDGenerator.RegisterElement(NestedPartID);
  FLogger->Logln(TNELogRecord::RT(plateLogId, nestedLogId));
  DoRemovePart(NestedPartID, plateID);
}

void TNestEngine::DoRemovePart(std::int64_t NestedPartID, std::int64_t PlateID) {
  TCSGuard guard(FNestedPartsCS);
  TBasePlatePtr plate;
  if (!FPPModelManager.TryGetPlate(PlateID, plate))
    throw ENestError("[Error] TNestEngine.DoRemovePart: 没有相应板材，该板材可能已被移除");
  TPoolEntry* entry = FNestedPartsPool.Find(NestedPartID);
  // An id placed on plate 5 but removed through plate 6 is refused here, before anything changes.
  if (entry == nullptr || entry->PlateID != PlateID)
    throw ENestError("[Error] TNestEngine.DoRemovePart: 没有相应已排零件，可能多次移除了相同的已排零件");
  // Works on the plate model stored at placement; the lookup above only proves that the plate is
  // still registered.
  entry->Plate->RemoveNestedPart(entry->NestedPart);
  FNestedPartIDGenerator.UnRegisterElement(NestedPartID);
  // Has to come last, because entry points into the pool and is not valid after the removal.
  FNestedPartsPool.Remove(NestedPartID);
}

void TNestEngine::ClearPlate(IENestPlate& Plate) {
  FClearPlateCount.fetch_add(1);
  TBasePlatePtr plate;
  // A plate that was never registered has nothing to clear, so the call ends without a log record,
  // though it has been counted.
  if (!FPPModelManager.TryGetPlate(Plate.GetID(), plate)) return;
  // Group-NFP workers holding one of the plate's parts end first, with no engine lock held.
  std::vector<std::int64_t> ids;
  for (const TBaseNestedPartPtr& part : plate->GetAllNestedParts()) ids.push_back(part->Id());
  FGroupNFPManager->StopCalcsWithNestedParts(ids);
  FLogger->Logln(TNELogRecord::CL(plate->LogId()));
  DoClearPlate(Plate.GetID());
}

void TNestEngine::DoClearPlate(std::int64_t PlateID) {
  TCSGuard guard(FNestedPartsCS);
  TBasePlatePtr plate;
  // Looked up again because the model may have gone between the caller's lookup and the taking of
  // the lock.
  if (!FPPModelManager.TryGetPlate(PlateID, plate)) return;
  // A local list, so the loop does not depend on the plate's own one and the parts stay alive
  // until the plate is emptied.
  const TBaseNestedPartList parts = plate->GetAllNestedParts();
  for (const TBaseNestedPartPtr& part : parts) {
    const TPoolEntry* entry = FNestedPartsPool.Find(part->Id());
    // Matches the object as well as the id, so a pool entry that belongs to another placed part is
    // left alone.
    if (entry == nullptr || entry->NestedPart != part) continue;
    FNestedPartIDGenerator.UnRegisterElement(part->Id());
    FNestedPartsPool.Remove(part->Id());
  }
  plate->Clear();
}

// ---------------------------------------------------------------------------------------------
// Queries on placed parts

bool TNestEngine::IsPlaced(std::int64_t NestedPartID) {
  TCSGuard guard(FNestedPartsCS);
  return FNestedPartsPool.ContainsKey(NestedPartID);
}

TNullable<std::int64_t> TNestEngine::GetPartIdByNestedPartId(std::int64_t NestedPartId) {
  TCSGuard guard(FNestedPartsCS);
  return DoGetPartIdByNestedPartId(NestedPartId);
}

// The caller must hold FNestedPartsCS, since the entry pointer is only good while the pool cannot
// change.
TNullable<std::int64_t> TNestEngine::DoGetPartIdByNestedPartId(std::int64_t NestedPartId) {
  const TPoolEntry* entry = FNestedPartsPool.Find(NestedPartId);
  if (entry == nullptr) return TNullable<std::int64_t>();
  return TNullable<std::int64_t>(true, entry->NestedPart->AnglePart()->BasePart()->Id());
}

TVHPolygonList TNestEngine::GetPlateRemainShape(IENestPlate& Plate) {
  FGetPlateRemainShapeCount.fetch_add(1);
  const TBasePlatePtr plate = GetBasePlate(Plate);
  return DoGetPlateRemainShape(*plate);
}

TVHPolygonList TNestEngine::DoGetPlateRemainShape(TBasePlate& Plate) {
  // The spacing goes in as integer units here, whereas UpdatePart receives it in model units.
  return Plate.GetRemainShape(FPartOffset.load(), true, TRect2D::Invalid());
}

TDictionary<std::int64_t, TLABHPolygonListPtr> TNestEngine::GetNestedPartIDOriShapes(IENestPlate& Plate,
                                                                                      const TRect2D& Boundbox) {
  const TBasePlatePtr plate = GetBasePlate(Plate);
  const TBaseNestedPartList parts =
      Boundbox.IsValid() ? plate->GetNestedPartsByBoundbox(Boundbox) : plate->GetAllNestedParts();
  TDictionary<std::int64_t, TLABHPolygonListPtr> result;
  for (const TBaseNestedPartPtr& part : parts) result.AddOrSetValue(part->Id(), part->GetOriLABHPolygons());
  return result;
}

std::vector<std::int64_t> TNestEngine::GetNestedPartByBoundbox(IENestPlate& Plate, const TRect2D& Rect) {
  const TBasePlatePtr plate = GetBasePlate(Plate);
  std::vector<std::int64_t> ids;
  // Rect is passed on as it is; the switch to all parts for an invalid box exists only in
  // GetNestedPartIDOriShapes.
  for (const TBaseNestedPartPtr& part : plate->GetNestedPartsByBoundbox(Rect)) ids.push_back(part->Id());
  return ids;
}

void TNestEngine::SetPlateCacheTendency(IENestPlate& Plate, std::int32_t Tendency) {
  GetBasePlate(Plate)->SetCacheTendency(Tendency);
}

// ---------------------------------------------------------------------------------------------
// Releasing memory

void TNestEngine::ReduceMemory() {
  FNFPManager->Clear();
  TCSGuard guard(FNestedPartsCS);
  std::unordered_set<std::int64_t> used;
  // Collects host part ids, so several placements of one part count once. With parts 1, 2 and 3
  // registered and two copies of part 2 placed, used is {2} and drop becomes {1, 3}.
  for (const auto& [id, entry] : FNestedPartsPool) used.insert(entry.NestedPart->AnglePart()->BasePart()->Id());
  std::vector<std::int64_t> drop;
  for (const TBasePartPtr& part : FPPModelManager.GetAllParts())
    if (used.count(part->Id()) == 0) drop.push_back(part->Id());
  FPPModelManager.RemoveParts(drop);
  for (std::int64_t id : drop) FArrayInfoManager->ClearCacheByPartId(id);
  FPPModelManager.RemoveEmptyPlates();
}

}  // namespace quorvan
