// The engine's plate model: one host plate in the outline forms the NFPs and collision tests need,
// its margins, the parts placed on it (indexed by box in an R-tree) and the three remaining-area
// caches from which the feasible-region computation chooses (SelectOptimizer).
//
// Contract of the unit (where the host's original design leaves things open):
// - Outlines are immutable values handed out as std::shared_ptr<const ...>; a renewal replaces
//   them, a holder keeps what it was given. Renewal is all or nothing: the new outlines, margins,
//   shape id and state counter are built first and swapped in together; a failure leaves the
//   plate as it was. Margins beyond the 32-bit integer range (or not finite) are "margin too
//   large" errors.
// - Placed parts are shared (std::shared_ptr): the engine holds them, the plate indexes them, and
//   every list the plate hands out is a copy taken under its lock, so a removal on another thread
//   never frees a part a reader still uses.
// - One std::shared_mutex per plate, never re-entered and never upgraded: queries take it shared,
//   changes exclusive; an operation that needs the exclusive lock after deciding under the shared
//   one releases it first. Inside the lock only unlocked helpers run. The plate's lock is taken
//   before any lock of a part model (placed parts' outlines are read while it is held), never after.
// - The placement counter rises with every add, removal, clear and renewal; cache D records are
//   stored only when it has not moved since the choice (see PlateCache.h).
// - Cache D records are keyed by shape id, spacing, angle and the fit-gap and margin flags, keep
//   the type of their region, and answer only requests whose type that region satisfies.
// - Cache E's free area is the plate less every placed part grown by the spacing with the full
//   region computation's join (mitre up to a quarter turn, squared beyond): at quarter turns its
//   regions are the full computation's within the fit gap; at free angles they never offer a
//   place the full computation refuses (the parts' mitred corners keep a little more room). It is
//   kept as connected components, answered as strictly simple polygons; new parts are subtracted
//   only from the components their box meets, and nothing is recomputed while no part arrived.
// - RemoveNestedPart of a part that is not on the plate changes nothing and answers false.
// - WriteSceneToFile writes through the debug geometry writer: only when the debug switch is on,
//   into the debug folder (the name is reduced to a plain file name).
// - A TBaseNestedPart builds its placed outline forms on first request under its own mutex and
//   rebuilds them when its angle part was renewed since.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "containers/Counter.h"
#include "containers/Dictionary.h"
#include "containers/OwnValueDic.h"
#include "containers/RTree.h"
#include "engine/EngineIntf.h"
#include "engine/PartModel.h"
#include "engine/PlateCache.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/PointL2D.h"
#include "platform/nfp/NFPTypes.h"

namespace quorvan {

// One placed part: an angle part at an integer translation (units of 1e-5).
class TBaseNestedPart {
 public:
  TBaseNestedPart(std::int64_t Id, std::int64_t LogId, TAnglePart* AnglePart, const TPointL2D& Trans);
  TBaseNestedPart(const TBaseNestedPart&) = delete;
  TBaseNestedPart& operator=(const TBaseNestedPart&) = delete;

  std::int64_t Id() const { return FId; }
  std::int64_t LogId() const { return FLogId; }
  TAnglePart* AnglePart() const { return FAnglePart; }
  const TPointL2D& Trans() const { return FTrans; }
  // The translation in model units.
  TPoint2D TransPoint() const { return FTrans.ToPoint2D(); }

  // The angle part's box without offset, moved by the translation.
  TRect2D BoundBox() const;
  // The line-arc outline at its place, built on first request and kept.
  TLABHPolygonListPtr GetOriLABHPolygons() const;
  // A new list: the outline offset by Offset (the plain outline when |Offset| <= 1e-6), at its place.
  TVHPolygonList GetOffsetHPolygons(double Offset) const;
  // The prepared offset fit-gap line-arc outline at its place, kept while Offset stays within 1e-6.
  TMLABHPolygonListPtr GetOffsetMLABHPolygonsWithFitGap(double Offset) const;

 private:
  const std::int64_t FId;
  const std::int64_t FLogId;
  TAnglePart* const FAnglePart;
  const TPointL2D FTrans;
  std::shared_ptr<TBasePart> FPartHold;  // keeps a shared part model alive while placed

  mutable std::mutex FLock;
  mutable TLABHPolygonListPtr FShape;
  mutable std::uint64_t FShapeGeneration = 0;
  mutable TMLABHPolygonListPtr FOriMLABHPolygonsWithFitGap;
  mutable double FCurGap = -1.0;
  mutable std::uint64_t FPreparedGeneration = 0;
};

struct TBasePlateGap {
  bool DiffGap = false;
  std::int32_t Gap = 0;
  std::int32_t LGap = 0;
  std::int32_t RGap = 0;
  std::int32_t BGap = 0;
  std::int32_t TGap = 0;
  void SetDefault() { *this = TBasePlateGap(); }
};

class TBasePlate {
 public:
  // Renews from the host plate; a failed renewal fails the construction.
  TBasePlate(IENestPlate& Plate, std::int64_t LogId, std::int64_t ShapeId);
  TBasePlate(const TBasePlate&) = delete;
  TBasePlate& operator=(const TBasePlate&) = delete;
  ~TBasePlate();

  // Rebuilds outlines and margins (all or nothing); the shape id is taken over with them. Clears
  // the three caches and keeps the placed parts.
  void RenewShape(IENestPlate& Plate, std::int64_t NewShapeId);

  std::int64_t Id() const { return FId; }
  std::int64_t LogId() const { return FLogId; }
  std::int64_t GetShapeId() const;
  std::int32_t GetStateCount() const;
  TBasePlateGap GetGap() const;
  std::int32_t GetCacheTendency() const { return FCacheTendency.load(std::memory_order_relaxed); }
  void SetCacheTendency(std::int32_t Value) { FCacheTendency.store(Value, std::memory_order_relaxed); }

  TVHPolygonListPtr GetOriHPolygons() const;
  TVHPolygonListPtr GetOffsetHPolygons() const;
  TVHPolygonListPtr GetOriHPolygonsWithFitGap() const;
  TVHPolygonListPtr GetOffsetHPolygonsWithFitGap() const;
  TMLABHPolygonListPtr GetOriMLABHPolygonsWithFitGap() const;
  TMLABHPolygonListPtr GetOffsetMLABHPolygonsWithFitGap() const;
  TMHPolygonListPtr GetOriMHPolygonsWithFitGap() const;
  TMHPolygonListPtr GetOffsetMHPolygonsWithFitGap() const;

  // Placed parts. Adding a part already on the plate raises and changes nothing.
  void AddNestedPart(const TBaseNestedPartPtr& BaseNestedPart, bool OptimizerE);
  void AddNestedGroupParts(const TBaseNestedPartList& BaseNestedParts, const TBaseNestedPartList& OutlineNestedParts,
                           bool OptimizerE);
  // Adds a placed group and keeps cache E in step, in one step under the plate's lock. When the
  // kept free area is keyed to PartOffset, the group goes in without entering cache E's list of new
  // parts and every path of Shapes (closed integer paths: the group's outline grown by the spacing)
  // is subtracted from the free area; otherwise the group goes in as AddNestedGroupParts(…, true)
  // puts it. A failed subtraction drops cache E (it is rebuilt from the placed parts). Answers
  // whether the group went in the first way.
  bool AddNestedGroupPartsToCacheE(const TBaseNestedPartList& BaseNestedParts,
                                   const TBaseNestedPartList& OutlineNestedParts, std::int32_t PartOffset,
                                   const TPaths& Shapes, const TRect2D& SmallestPartAABB);
  bool RemoveNestedPart(const TBaseNestedPartPtr& BaseNestedPart);
  void Clear();
  std::int32_t GetNestedPartCount() const;
  TBaseNestedPartList GetAllNestedParts() const;
  TBaseNestedPartList GetNestedPartsByBoundbox(const TRect2D& Rect) const;
  TBaseNestedPartList GetSurroundingNestedParts(const TRect2D& BoundBox, double SurroundingRadius) const;
  std::uint64_t GetPlacementCount() const;

  // One ring of 5 points closed within 1e-6 with axis-parallel edges (either edge order); Rect is
  // its box.
  static bool CheckRect(const TVHPolygonList& Shape, TRect2D& Rect);
  // The rectangle inset by the four margins (model units), or none.
  static std::optional<TVHPolygonList> CalcOffsetHPolygons(const TVHPolygonList& Shape, double LGap, double RGap,
                                                           double BGap, double TGap, int JoinType);
  // Debug output of the plate, its placed parts and HPolygons (may be null).
  void WriteSceneToFile(const std::string& PathFile, const TVHPolygonList* HPolygons) const;

  // --- Remaining-area caches (PlateCache.cpp) ---
  // The way the NFP manager should compute the feasible region of SubPart (TOptimizerChoice).
  // PartOffset is the spacing in integer units. CacheDRec is filled in place (always with the
  // placement counter); PlateRemainShapes holds the free area when the answer is 3. A free area
  // in which the part's inner-fit region would resolve more than 20000 convolution segments
  // answers 0 (full computation, no free area) instead of 3, with FCacheTendency 2 as with the
  // thresholds.
  std::int32_t SelectOptimizer(const TAnglePart& SubPart, std::int32_t PartOffset, bool WithPlateOffset,
                               bool ShrinkNFP, TNFPType NFPType, const TRect2D& SmallestPartAABB,
                               TCacheDRec& CacheDRec, TVHPolygonList& PlateRemainShapes);
  // The free area in model units, brought up to date.
  TVHPolygonList GetRemainShape(std::int32_t PartOffset, bool WithPlateOffset, const TRect2D& SmallestPartAABB);
  std::int32_t GetRemainPathOffset() const;
  // Copies of the cache C lists: the single placed parts and the outline members of every group.
  void GetNestedPartsForNFP(TBaseNestedPartList& BaseNestedParts,
                            std::vector<TBaseNestedPartList>& GroupedOuterNestedParts);
  // Stores a computed region; nothing when the placements changed since the choice that gave
  // PlacementCount. Answers whether it was stored.
  bool AddCacheD(std::int64_t PartShapeID, std::int64_t Offset, std::int32_t Angle, bool WithPlateOffset,
                 bool ShrinkNFP, const TNFP& NFP, std::uint64_t PlacementCount);
  // Subtracts one closed integer path from the kept free area.
  void UpdateCacheEByNestedShapes(const TPath& Shape, const TRect2D& SmallestPartAABB);
  void ClearCacheE();
  // Drops cache C under the exclusive lock, as every clear does (the group information goes with
  // it, so grouped parts count as single parts from then on); the next read rebuilds the list of
  // single parts. Placements are unchanged. The NFP manager's region switch uses it.
  void ClearCacheC();
  bool CacheEMatchOffset(std::int32_t PartOffset, bool WithPlateOffset) const;

 private:
  struct TOutlines;

  // Unlocked helpers: the caller holds FRWLock (exclusive for the Do... changes).
  void ClearAllCache();
  void DoClearCacheC();
  void DoClearCacheD();
  void DoClearCacheE();
  void RecordCacheDWhenAddNestedPart(const TBaseNestedPartPtr& Part);
  void RecordCacheEWhenAddNestedPart(const TBaseNestedPartPtr& Part);
  void UpdateBaseNestedPartsForNFP();
  void RebuildCacheEData();
  bool DoCacheEMatchOffset(std::int32_t PartOffset, bool WithPlateOffset) const;
  TVHPolygonList DoGetRemainPlatePaths(std::int32_t PartOffset, bool WithPlateOffset, const TRect2D& SmallestPartAABB);
  // Subtracts Clip from Base (the plate), or with no Base from the kept components of the free area
  // whose box meets Clip's (the others stay as they are), and keeps the resulting components.
  void DoSubtractFromFreeArea(const TPaths* Base, const TPaths& Clip, const TRect2D& SmallestPartAABB);
  // Keeps the free components of a clipping result, less the pockets inside small obstacles; each
  // contour counts under the ring that holds it, whatever the clipping tree names.
  void KeepFreeComponents(const TPolyTree& Tree, const TRect2D& SmallestPartAABB);
  TVHPolygonList DoFreePolygons() const;
  void InsertPlaced(const TBaseNestedPartPtr& Part);
  void DoAddNestedGroupParts(const TBaseNestedPartList& BaseNestedParts, const TBaseNestedPartList& OutlineNestedParts,
                             bool OptimizerE);

  const std::int64_t FId;
  const std::int64_t FLogId;
  std::int64_t FShapeId;
  TVHPolygonListPtr FOriHPolygons;
  TVHPolygonListPtr FOffsetHPolygons;
  TVHPolygonListPtr FOriHPolygonsWithFitGap;
  TVHPolygonListPtr FOffsetHPolygonsWithFitGap;
  TMLABHPolygonListPtr FOriMHLABPolygonsWithFitGap;
  TMLABHPolygonListPtr FOffsetMHLABPolygonsWithFitGap;
  TMHPolygonListPtr FOriMHPolygonsWithFitGap;
  TMHPolygonListPtr FOffsetMHPolygonsWithFitGap;
  TBasePlateGap FGap;
  std::int32_t FStateCount = -1;
  TRTree<TBaseNestedPartPtr> FNestedPartTree{8};
  TCounter<std::int64_t> FNestedPartCounter;
  TPaths FOriPlatePaths;
  std::atomic<std::int32_t> FCacheTendency{3};
  mutable std::shared_mutex FRWLock;
  std::uint64_t FPlacementCount = 0;

  // Cache C.
  bool FNestedPartsRecordValid = true;
  TBaseNestedPartList FBaseNestedPartsForNFP;
  TDictionary<const TBaseNestedPart*, bool> FGroupedNestedPartsForNFP;
  std::vector<TBaseNestedPartList> FGroupedOuterNestedPartsForNFP;
  // Cache D.
  std::int64_t FCachePartShapeId = -1;
  TOwnValueDic<TCacheDKey, TCacheDRec, TCacheDKeyHash> FOffsetAngleCacheDic;
  // Cache E: the free area as connected components, each its outer ring and holes as integer paths
  // (outer positive, holes negative), the box of its outer ring, and its strictly simple polygons
  // in model units.
  struct TFreeComponent {
    TPaths Paths;
    TIntRect Box;
    TVHPolygonList Polygons;
  };
  std::vector<TFreeComponent> FFreeComponents;
  std::int32_t FRemainPathOffset = DEFAULT_CACHE_E_PART_OFFSET_VAL;
  std::int32_t FRemainWithPlateOffset = 1;
  TBaseNestedPartList FNewNestedPartsForBlockPaths;
  bool FNewNestedPartsValid = true;
};

}  // namespace quorvan
