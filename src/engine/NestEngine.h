// The placement engine object that the host and every nester hold.
//
// It owns the engine's models of host parts and plates (the model manager), the pool of placed
// parts of all plates, the part spacing and the box of the smallest part, the three managers (NFP,
// group NFP, array information) and the command logger. Every state-changing operation writes its
// record to the command log before it changes the state; queries write nothing except the NT and
// NL records of a part or plate that is new or changed.
//
// Id spaces: host ids (IENestPart / IENestPlate GetID), placed-part ids chosen by the caller (any
// 64-bit value not in use; every id is kept whole, in the records' log ids as in the answers),
// and log ids, dense from 0 per kind, which appear only in the command log.
//
// Construction: engine id from GetLogUID; mode 0; spacing 0; no smallest box; the model manager,
// the pool; the NFP manager, the group-NFP manager, the array-info manager; the stopwatch; the
// clean-up of old logs in the log folder (always, logging on or off); the logger with the file
// name of the folder, the time and the engine id. The log folder is the constructor's LogFolder
// argument when given, else the host setting, else the user's data folder (NELogger.h).
// Destruction: group-NFP manager (its workers are joined), NFP manager (its workers end), logger,
// array-info manager, the placed parts and the pool, the model manager. RemovePart and ClearPlate
// first end and join the group-NFP work that holds a placed part they free, before they take any
// engine lock (a worker's NFP call takes engine locks).
//
// Contract where the host's original design leaves things open:
// - Each placed part remembers its plate. RemovePart with a plate that does not hold the id
//   raises "[Error] TNestEngine.DoRemovePart: 没有相应已排零件，可能多次移除了相同的已排零件"
//   after its RT record and changes nothing.
// - A plate is cleared under the pool lock as a whole (its list of placed parts, the pool and the
//   plate model change together), so a placement on another thread lands before or after it.
// - ReduceMemory holds the pool lock throughout, and a placement checks under the pool lock that
//   the part and plate models it was given are still the model manager's (else it registers them
//   again), so no placed part ever sits on a model the manager forgot.
// - A renewed part drops the NFPs of its new shape id and, when no part uses it any more, of its
//   former shape id, and its array entries.
// - SetPartOffset compares the rounded spacing as a double, so a value beyond the 32-bit range,
//   an infinity or a NaN takes the too-large path (record, host line, raise) instead of
//   overflowing. A translation that is not finite or lies beyond ±1e9 model units is refused with
//   "[Error] TNestEngine.DoPlacePart: translation is not finite or out of range" after the PT
//   record, like a radian that is not finite (RadianStdToLocal); nothing changes then.
//
// - PlacePartPacks refuses a placed-part id already in the pool or repeated in the call, list
//   counts that do not match the pack and the translations, and outline ids that are not among the
//   call's ids, before it changes anything; a pack copy goes in whole or not at all.
//
// Locks, always taken in this order: the automatic-mode switch lock (StartAutoNest and
// StopAutoNest only), pool lock, state lock, the model manager's locks, a plate's lock, the
// logger, an id generator. The state lock is never held while the pool lock is taken or
// while worker threads are awaited. The spacing is an atomic read without a lock by the model
// access and the managers; the thirteen operation counters are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "containers/Dictionary.h"
#include "containers/IDGenerator.h"
#include "containers/Nullable.h"
#include "engine/ArrayInfoManager.h"
#include "engine/EngineIntf.h"
#include "engine/GroupNFPManager.h"
#include "engine/NELogger.h"
#include "engine/NFPManager.h"
#include "engine/NestModel.h"
#include "platform/geometry/Direction.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

class TNestGeometricPack;

// Values of TNestEngine::NestMode.
enum TNestMode : std::uint8_t { nmInteractive = 0, nmAutoNest = 1 };

// The thirteen operation counters, in this order.
struct TNestEngineStatistics {
  std::int64_t PlacePartCount = 0;
  std::int64_t PlacePartPacksCount = 0;
  std::int64_t RemovePartCount = 0;
  std::int64_t ClearPlateCount = 0;
  std::int64_t GetPlateRemainShapeCount = 0;
  std::int64_t PreCalcPartsNFPCount = 0;
  std::int64_t PreCalcPartPacksNFPCount = 0;
  std::int64_t CalcPartPackAllNFPCount = 0;
  std::int64_t CalcPartPackAllNFPGroupCount = 0;
  std::int64_t CalcArrayInfoCount = 0;
  std::int64_t CalcGroupArrayInfosCount = 0;
  std::int64_t CalcArrayTransCount = 0;
  std::int64_t CalcGroupArrayTransCount = 0;
};

class TNestEngine {
 public:
  // The largest part spacing, model units.
  static constexpr double MaxPartOffset = 20000.0;
  // The largest coordinate of a translation, model units.
  static constexpr double MaxTranslation = 1e9;

  // LogFolder names the folder of the command logs (empty: the setting, else the default).
  // CalcProc replaces the NFP calculator of the engine's NFP manager (tests); empty means the real one.
  TNestEngine(bool DoesSaveLog, const std::string& AppVerStr, const std::string& LogFolder = std::string(),
              TNFPManager::TCalcProc CalcProc = {});
  ~TNestEngine();
  TNestEngine(const TNestEngine&) = delete;
  TNestEngine& operator=(const TNestEngine&) = delete;

  std::int64_t ID() const { return FID; }
  // nmInteractive or nmAutoNest.
  std::uint8_t NestMode() const { return FNestMode.load(); }

  // --- Statistics ---
  void InitStatistics();
  TNestEngineStatistics GetStatistics() const;

  // --- Notes of the host in the command log (no engine lock) ---
  void RecordCommand(const std::string& CmdName, const std::string& Message_);
  void RecordError(const std::string& Message_);
  void RecordMsg(const std::string& Message_);
  void RecordUndo();
  void RecordRedo();

  // --- Model access ---
  // The part's model, registered or refreshed (NT when new or renewed; a renewed part loses its
  // NFPs and array entries).
  TBasePartPtr GetBasePart(IENestPart& Part);
  // The plate's model, registered or refreshed (NL when new or renewed).
  TBasePlatePtr GetBasePlate(IENestPlate& Plate);

  // --- Placement ---
  void PlacePart(std::int64_t NestedPartID, IENestPart& Part, IENestPlate& Plate, double Radian,
                 const TPoint2D& Trans);
  void RemovePart(std::int64_t NestedPartID, IENestPlate& Plate);
  void ClearPlate(IENestPlate& Plate);

  // --- Queries on placed parts ---
  bool IsPlaced(std::int64_t NestedPartID);
  // The host part id of the placed part, or no value.
  TNullable<std::int64_t> GetPartIdByNestedPartId(std::int64_t NestedPartId);
  // The plate's free area at the engine's spacing, with the plate margins.
  TVHPolygonList GetPlateRemainShape(IENestPlate& Plate);
  // Placed-part id → its line-arc outline at its place, for the placed parts whose boxes meet
  // Boundbox (all of them when Boundbox is not valid). The outlines are shared with the parts.
  TDictionary<std::int64_t, TLABHPolygonListPtr> GetNestedPartIDOriShapes(IENestPlate& Plate, const TRect2D& Boundbox);
  // The ids of the placed parts whose boxes meet Rect.
  std::vector<std::int64_t> GetNestedPartByBoundbox(IENestPlate& Plate, const TRect2D& Rect);
  void SetPlateCacheTendency(IENestPlate& Plate, std::int32_t Tendency);

  // Clears the NFP caches, drops the part models no placed part uses (with their array entries)
  // and the plate models without placed parts.
  void ReduceMemory();

  // --- Spacing and the smallest part's box (state lock) ---
  double GetPartOffset();
  void SetPartOffset(double Value);
  // The spacing in integer units, read without a lock.
  std::int32_t PartOffsetInt() const { return FPartOffset.load(); }
  // The box, or the invalid rectangle when none is set.
  TRect2D GetSmallestPartAABB();
  void SetSmallestPartAABB(const TRect2D& Rect);

  // --- Automatic nesting and pack placement (EngineAutoNest.cpp) ---
  // Enters automatic nesting under the state lock: raises
  // "[Error] TNestEngine.StartAutoNest: 重复自动排样" when it is running (no record); else writes AN
  // with the milliseconds since construction and LogStr, restarts the automatic-nesting stopwatch,
  // switches the NFP manager's background calculation and memory-based clearing off, and zeroes
  // the engine's counters and the NFP manager's statistics.
  void StartAutoNest(const std::string& LogStr);
  // Leaves automatic nesting: under the state lock raises
  // "[Error] TNestEngine.StopAutoNest: 未进入自动排样" when it is not running (no record); else
  // writes ON, mode 0, background calculation back on. Then, with the state lock released, the
  // part-pack workers end, memory-based clearing comes back and the NFP caches keep only the
  // quarter turns. Starts and stops are serialised as a whole, so a start never falls between a
  // stop's two halves.
  void StopAutoNest();
  // Milliseconds since the last StartAutoNest (since construction before the first).
  std::int64_t AutoNestElapsedMilliseconds();
  // Places copies of a pack on a plate as one group per call. Copy i is the pack turned by Radian
  // about the origin and moved by Transes[i]; NestedPartIds[i][j] is the placed-part id of pack
  // member j in copy i; OutlineNestedPartIds names the new placed parts that form the outside of
  // the group. Refused before anything is written: list counts that do not match the pack and
  // Transes, an outline id not among the call's ids, a radian that is not finite. After the PP
  // record and before any change: an id already placed or repeated in the call (the duplicate
  // record, then "[Error] TNestEngine.DoPlacePart: 多次排入相同的零件"), a translation that is
  // not usable (as PlacePart). When the plate's free area is kept for the engine's spacing it is
  // updated by the union of the outline members grown by the spacing (every outer ring of it).
  void PlacePartPacks(const std::vector<std::vector<std::int64_t>>& NestedPartIds, const TNestGeometricPack& PartPack,
                      IENestPlate& Plate, double Radian, const TVPoint2DList& Transes,
                      const std::vector<std::int64_t>& OutlineNestedPartIds);

  // --- Collision tests (EngineCollision.cpp) ---
  // Each test registers the parts and the plate it names first and changes nothing else; all
  // answer true when there is a collision. No engine lock is taken. WithPartOffset applies the
  // engine's spacing, WithPlateOffset the plate margins, WithArc the line-arc outlines (else the
  // polygon outlines); AnglePartWithCache tests the outlines cached per angle in the part models.
  // Cached outlines are shared by every thread and never moved: the tests hand the prepared
  // tests a translation of one operand instead.
  // One part against another, line-arc fit-gap outlines; the spacing grows the first part only.
  bool DetectCollisionWithPart(IENestPart& Part1, IENestPart& Part2, double Radian1, double Radian2,
                               const TPoint2D& Trans1, const TPoint2D& Trans2, bool WithPartOffset);
  // One part (turned by Radian, moved by Trans) or every member of a pack against the plate edge.
  bool DetectCollisionWithPlate(IENestPart& Part, double Radian, const TPoint2D& Trans, IENestPlate& Plate,
                                bool WithPlateOffset, bool WithArc);
  bool DetectCollisionWithPlate(const TNestGeometricPack& Parts, IENestPlate& Plate, bool WithPlateOffset,
                                bool WithArc);
  // One part, or a pack turned by Radian and moved by Trans, against the plate's placed parts and
  // its edge.
  bool DetectCollisionWithNestedPartsPlate(IENestPart& Part, double Radian, const TPoint2D& Trans,
                                           IENestPlate& Plate, bool WithPartOffset, bool WithPlateOffset,
                                           bool WithArc);
  bool DetectCollisionWithNestedPartsPlate(const TNestGeometricPack& Parts, double Radian, const TPoint2D& Trans,
                                           IENestPlate& Plate, bool WithPartOffset, bool WithPlateOffset,
                                           bool WithArc, bool AnglePartWithCache);
  // Every placed part of the plate, or the given placed parts, against each other and the edge,
  // relaxed by Tol (model units; ENestError when not finite). A placed part whose GetPart answers
  // no part raises ENestError.
  bool DetectCollisionWithNestedPartsPlate(IENestPlate& Plate, bool WithPartOffset, bool WithPlateOffset, double Tol);
  bool DetectCollisionWithPartsPlate(const std::vector<std::shared_ptr<IENestedPart>>& NestedParts,
                                     IENestPlate& Plate, bool WithPartOffset, bool WithPlateOffset, double Tol);
  // The index of the first remnant line that crosses a placed part of the plate or an earlier
  // line, or −1.
  std::int32_t DetectCollisionWithRemnants(IENestPlate& Plate, const TVPolyline2DList& Remnants);

 private:
  // The pack turned by Radian and moved by Trans, member by member, line-arc or polygon outlines.
  bool DetectCollisionByLABCross(const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian,
                                 const TPoint2D& Trans, bool CheckNestedParts, bool CheckPlate, bool WithPartOffset,
                                 bool WithPlateOffset, bool AnglePartWithCache);
  bool DetectCollisionByCross(const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian,
                              const TPoint2D& Trans, bool CheckNestedParts, bool CheckPlate, bool WithPartOffset,
                              bool WithPlateOffset, bool AnglePartWithCache);
  // Parts at their radians and translations (lists of one length) against each other and the
  // plate, relaxed by Tol.
  bool DoDetectCollisionWithRotationTrans(const std::vector<TBasePart*>& Parts, const std::vector<double>& Radians,
                                          const TVPoint2DList& Transes, TBasePlate& Plate, bool WithPartOffset,
                                          bool WithPlateOffset, double Tol);

 public:
  // --- Geometric queries (EngineQueries.cpp) ---
  // NFPs, feasible regions and array patterns come from the managers: each operation registers
  // the parts and plate it names as stated, turns WithOffset into the engine's integer spacing
  // (0 without it) and hands the question on. Positions and translations are in model units, NFP
  // paths in integer units (× 100000). No engine lock is taken; the spacing is one atomic read.
  // The statistics count PreCalcPartsNFP, PreCalcPartPacksNFP, CalcPartPackAllNFP,
  // CalcPartPackAllNFPGroup and the four array operations.
  //
  // Queues the NFP of SubPart around ObjPart for the background workers (both registered).
  void PreCalcPartsNFP(IENestPart& SubPart, IENestPart& ObjPart, double SubRadian, double ObjRadian,
                       TNFPType NFPType, bool IsToHead);
  // The same for every member i of SubParts (outer loop) against every member j of ObjParts
  // (inner loop), at the member's radian plus the pack's; every member is registered first.
  void PreCalcPartPacksNFP(const TNestGeometricPack& SubParts, const TNestGeometricPack& ObjParts, double SubRadian,
                           double ObjRadian, TNFPType NFPType, bool IsToHead);
  TNFP CalcPartsNFP(IENestPart& SubPart, IENestPart& ObjPart, double SubRadian, double ObjRadian,
                    const TPoint2D& SubTrans, const TPoint2D& ObjTrans, TNFPType NFPType, bool WithOffset,
                    bool ShrinkNFP);
  // The inner-fit NFP of the part in the plate: WithOffset means the plate margins here; the part
  // spacing and the fit-gap outlines are never used.
  TNFP CalcPartPlateNFP(IENestPart& Part, double Radian, const TPoint2D& Trans, IENestPlate& Plate,
                        bool WithOffset);
  TNFP CalcPartPackNestedPartsNFP(const TNestGeometricPack& Parts, double Radian,
                                  const TBaseNestedPartList& NestedParts, TNFPType NFPType, bool WithOffset,
                                  bool ShrinkNFP);
  // Plain outlines, angle parts from the part models' caches.
  TNFP CalcPartPacksNFP(const TNestGeometricPack& SubParts, double SubRadian, const TNestGeometricPack& ObjParts,
                        double ObjRadian, TNFPType NFPType, bool WithOffset);
  TNFP CalcPartPackPlateNFP(const TNestGeometricPack& Parts, double Radian, IENestPlate& Plate, bool WithPlateOffset,
                            bool ShrinkNFP);
  // The feasible region of the pack on the plate; the group form gives one region per radian,
  // computed by the part-pack workers, in the radians' order.
  TNFP CalcPartPackAllNFP(const TNestGeometricPack& Parts, double Radian, IENestPlate& Plate, TNFPType NFPType,
                          bool WithOffset, bool WithPlateOffset, bool ShrinkNFP);
  std::vector<TNFP> CalcPartPackAllNFPGroup(const TNestGeometricPack& Parts, const std::vector<double>& Radians,
                                            IENestPlate& Plate, TNFPType NFPType, bool WithOffset,
                                            bool WithPlateOffset, bool ShrinkNFP);
  // Cling: the move of the pack (turned by Radian, at position CurPos) along Dir until it touches
  // the boundary of its feasible region; next: the move to the next crossing of that boundary.
  // Each runs on plain and on fit-gap outlines; with both found the fit-gap move wins only when
  // it lies more than 1.0 from the plain one. True when a move was found (AddTrans is then the
  // move); false leaves AddTrans untouched, also for a Dir outside 1 to 4. A CurPos that is not
  // finite raises ENestError.
  bool CalcClingTrans(const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian, const TPoint2D& CurPos,
                      TDir Dir, bool WithPlateOffset, TPoint2D& AddTrans);
  bool CalcNextTrans(const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian, const TPoint2D& CurPos,
                     TDir Dir, bool WithPlateOffset, TPoint2D& AddTrans);
  // Array patterns of packs through the array-info manager (pack members registered first). NFP
  // may hold the pack's NFP around itself; empty paths let the manager compute it.
  TArrayInfo CalcArrayInfo(const TNestGeometricPack& PartPack, double Radian, bool XDir, bool YDir, bool IsSeperate,
                           TNFPType NFPType, const TPaths& NFP, double Tol, bool WithOffset);
  std::vector<TArrayInfo> CalcGroupArrayInfos(const std::vector<TNestGeometricPack*>& PartPacks, double Radian,
                                              bool XDir, bool YDir, bool IsSeperate, TNFPType NFPType, double Tol,
                                              bool WithOffset);
  TPoint2D CalcArrayTrans(const TNestGeometricPack& PartPack, double Radian, std::int32_t Type_, bool IsSeperate,
                          TNFPType NFPType, bool WithOffset);
  TVPoint2DList CalcGroupArrayTrans(const std::vector<TNestGeometricPack*>& PartPacks, double Radian,
                                    std::int32_t Type_, bool IsSeperate, TNFPType NFPType, bool WithOffset);

  // The first crossing of the region's boundary (integer paths) along Dir from StartPt, more than
  // 0.005 model units away: AddTrans is the move to it in integer units, zero when there is none.
  static void CalcClingTransByPaths(const TPaths& Paths, const TIntPoint& StartPt, TDir Dir, TIntPoint& AddTrans);

 private:
  // One form on plain (ShrinkNFP false) or fit-gap outlines; AddTrans always receives the move.
  bool DoCalcClingTrans(const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian, const TPoint2D& CurPos,
                        TDir Dir, bool WithPlateOffset, bool ShrinkNFP, TPoint2D& AddTrans);
  bool DoCalcNextTrans(const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian, const TPoint2D& CurPos,
                       TDir Dir, bool WithPlateOffset, bool ShrinkNFP, TPoint2D& AddTrans);
  bool DoCalcTransAlong(bool Cling, const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian,
                        const TPoint2D& CurPos, TDir Dir, bool WithPlateOffset, bool ShrinkNFP, TPoint2D& AddTrans);
  bool CalcTransAlong(bool Cling, const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian,
                      const TPoint2D& CurPos, TDir Dir, bool WithPlateOffset, TPoint2D& AddTrans);
  // The pack's feasible region on the plate along the way: its inner-fit region less the NFP of
  // the pack around the placed parts that meet its box stretched without end along Dir.
  TPaths CalcRelatedNFPByDirection(const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian,
                                   const TPoint2D& CurPos, TDir Dir, bool WithPlateOffset, bool ShrinkNFP);
  // Registers every member of the pack.
  void RegisterPackParts(const TNestGeometricPack& Parts);

 public:
  // --- Parts ---
  TNFPManager& NFPManager() { return *FNFPManager; }
  TGroupNFPManager& GroupNFPManager() { return *FGroupNFPManager; }
  TArrayInfoManager& ArrayInfoManager() { return *FArrayInfoManager; }
  TPPModelManager& PPModelManager() { return FPPModelManager; }
  TNELogger& Logger() { return *FLogger; }
  // Milliseconds since the engine was created (the times of the mode records).
  std::int64_t ElapsedMilliseconds() const { return FSw.ElapsedMilliseconds(); }

 private:
  // One placed part of the pool and the plate model that holds it.
  struct TPoolEntry {
    TBaseNestedPartPtr NestedPart;
    std::int64_t PlateID = 0;
    TBasePlatePtr Plate;
  };

  // --- Automatic nesting and pack placement (EngineAutoNest.cpp) ---
  // One placed part of a pack copy: its id and log id, the pack member and its absolute pose.
  struct TPackPlacement {
    std::int64_t NestedPartID = 0;
    std::int64_t NestedPartLogID = 0;
    std::int32_t Member = 0;
    double Radian = 0.0;
    TPoint2D Trans;
  };
  void DoPlacePartPacks(const std::vector<TPackPlacement>& Placements, const TNestGeometricPack& PartPack,
                        std::vector<TBasePartPtr> BaseParts, IENestPlate& Plate, TBasePlatePtr BasePlate,
                        const std::vector<std::int64_t>& OutlineNestedPartIds);
  // Serialises StartAutoNest and StopAutoNest as a whole (taken before the state lock).
  TCriticalSection FAutoNestSwitchCS;

  void DoSetPartOffset(double Value);
  double DoGetPartOffset() const;
  void DoPlacePart(std::int64_t NestedPartID, std::int64_t NestedPartLogID, IENestPart& Part, TBasePartPtr BasePart,
                   IENestPlate& Plate, TBasePlatePtr BasePlate, double Radian, const TPoint2D& Trans);
  void DoRemovePart(std::int64_t NestedPartID, std::int64_t PlateID);
  void DoClearPlate(std::int64_t PlateID);
  TNullable<std::int64_t> DoGetPartIdByNestedPartId(std::int64_t NestedPartId);
  TVHPolygonList DoGetPlateRemainShape(TBasePlate& Plate);
  // NT and NL: the head, the shape and the line end as one locked unit.
  void WriteShapeToFile(const TVHPolygonList& Shape);
  void WriteShapeToFile(const TVHPolygon& Shape);
  static std::unique_ptr<TNELogger> CreateLogger(bool DoesSaveLog, const std::string& AppVerStr,
                                                 const std::string& LogFolder, std::int64_t EngineId);

  const std::int64_t FID;
  std::atomic<std::uint8_t> FNestMode{nmInteractive};
  std::atomic<std::int32_t> FPartOffset{0};
  TNullable<TRect2D> FSmallestPartAABB;  // guarded by FStateCS
  TCriticalSection FStateCS;
  TPPModelManager FPPModelManager;
  TDictionary<std::int64_t, TPoolEntry> FNestedPartsPool;  // guarded by FNestedPartsCS
  TIDGenerator<std::int64_t> FNestedPartIDGenerator;
  TCriticalSection FNestedPartsCS;
  std::unique_ptr<TNFPManager> FNFPManager;
  std::unique_ptr<TGroupNFPManager> FGroupNFPManager;
  std::unique_ptr<TArrayInfoManager> FArrayInfoManager;
  TStopwatch FAutoNestSw;
  std::atomic<std::int64_t> FPlacePartCount{0};
  std::atomic<std::int64_t> FPlacePartPacksCount{0};
  std::atomic<std::int64_t> FRemovePartCount{0};
  std::atomic<std::int64_t> FClearPlateCount{0};
  std::atomic<std::int64_t> FGetPlateRemainShapeCount{0};
  std::atomic<std::int64_t> FPreCalcPartsNFPCount{0};
  std::atomic<std::int64_t> FPreCalcPartPacksNFPCount{0};
  std::atomic<std::int64_t> FCalcPartPackAllNFPCount{0};
  std::atomic<std::int64_t> FCalcPartPackAllNFPGroupCount{0};
  std::atomic<std::int64_t> FCalcArrayInfoCount{0};
  std::atomic<std::int64_t> FCalcGroupArrayInfosCount{0};
  std::atomic<std::int64_t> FCalcArrayTransCount{0};
  std::atomic<std::int64_t> FCalcGroupArrayTransCount{0};
  TStopwatch FSw;
  std::unique_ptr<TNELogger> FLogger;
};

}  // namespace quorvan
