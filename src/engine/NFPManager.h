// The NFP manager: the engine's single source of no-fit polygons (NFPs).
//
// It owns four caches (NFPCache.h): part-to-part without and with fit gap (inverse look-up on),
// part-in-plate without and with fit gap (no inverse look-up), the background job queue and its
// worker pool, and the place of the part-pack worker pool. Both primitives follow one pattern:
// look in the right cache; on a hit of a good enough type answer the cached NFP turned and
// offset; on a miss compute the raw NFP, store it and answer it turned and offset.
//
// Part to part, CalcNFP(SubPart, ObjPart, PartOffset, NFPType, ShrinkNFP): the key is (subject
// shape id, object shape id, subject angle − object angle wrapped into [0, 3600000)), read at the
// object's angle with the offset. A hit counts only when its type satisfies the asked one; a miss
// computes the subject's outline at the relative angle around the object's at angle 0 (the
// fit-gap outlines and cache with ShrinkNFP). When the computed answer is worse than type 3 and
// DoesAutoCalcNFP is on, one type-3 job for the plain outlines and the plain cache goes to the
// head of the background queue (from either variant).
//
// Part in plate, CalcNFP(SubPart, Plate, WithPlateOffset, ShrinkNFP): the key is (part shape id,
// plate shape id, part angle), type 2 is required, the rotation is 0. The cache holds the inner-fit
// NFP without any plate gap; every gap is applied on reading:
// - without plate offset: the raw NFP; with one gap for all sides: grown by −Gap;
// - with per-side gaps: AddOff of the raw NFP — the raw NFP's box moved in by the left, right,
//   bottom and top gaps, one rectangle, or empty paths when nothing is left. Hits and misses both
//   take this rectangle from the raw NFP, so an answer never depends on whether it was cached.
// - The plain variant computes against the plate's box inflated by 0.0001 when the plate is one
//   rectangle and the part, nowhere larger than the plate's box reduced by the gaps (each rounded
//   to whole model units), matches it exactly in width or height; so an exact fit keeps a region.
//   That choice is made for every call (it depends on the gaps asked), and the NFP against the
//   inflated box is kept under an object key of its own (InflatedPlateKey), so a region computed
//   for one choice never answers the other and no answer depends on the order of the calls.
//   The fit-gap variant takes the part's plain outline in the plate's fit-gap outline (grown by
//   the fit gap), so a part may pass the plate's edge by the fit gap and no more: the fit-gap
//   outline of a part with a sharp corner is shrunk there by far more than the fit gap, and a
//   region made from it would let that corner leave the plate.
//
// Rectangles: with the package's own calculator (no CalcProc given; SetDirectRectNFPs), the
// part-to-part NFP of two outlines that are both one axis-parallel rectangle (RectNFP.h: the
// subject at the relative angle, the object at 0, plain or fit-gap outlines as above) is made from
// their boxes, the same raw NFP the calculator gives, and answered turned and offset like a hit;
// it is neither looked up nor stored, counts as neither hit nor miss, and PreCalcNFP queues no job
// for such a pair. Making it costs less than a look-up, and the caches keep their share for the
// NFPs that need them.
//
// Memory: each cache is bounded by its byte share (PartCacheBytes and its sisters); a cache
// beyond it lets its least recently used entries go, which a later miss computes again with the
// same answer. The working-set rule of the caches (3 GiB) stays beside it.
//
// Background jobs: PreCalcNFP queues the subject at the relative angle around the object at
// angle 0 (copies of both outlines) for the plain cache, at the head or the tail, and tops the
// pool up to CalcNFPThreadCount workers, all under the manager's queue lock (taken before the
// queue's own lock, never after). Pool sizes from the processor count N of the runtime layer:
// Max(Min(N − 1, 6), 1) background workers and Max(Min(N div 2, 4), 1) part-pack workers.
//
// Renewals: a part or plate renewed while its NFP is being computed changes its shape id; the
// manager reads the ids before and after it takes the outlines and stores nothing (and queues
// nothing) when they moved, so no entry ever holds the NFP of another outline than its key's.
//
// Composite NFPs and feasible regions (NFPManagerRegions.cpp): a part around a part, a pack or
// placed parts, a part or pack inside a plate, and the feasible region of a part or pack on a
// plate (the plate's inner-fit NFP minus the grown NFPs of the placed parts, in full or through the
// plate's caches C, D and E). See the block of declarations below for their contract.
//
// Part-pack pool (PartPackPool.h): CalcPartPackAllNFPGroup computes the regions of one pack at
// many radians on FPartPackAllNFPResultCount workers, made by the first call and ended by
// StopThreads; the whole call holds the pool lock.
//
// Threads: the manager holds no lock around the primitives (the caches lock themselves) and may
// be called from any thread. The counters are atomics; DoesAutoCalcNFP is an atomic flag.
// StopThreads ends the part-pack pool; the background workers keep running until the manager is
// destroyed, which asks all of them to terminate, then waits for each (each finishes at most its
// current job; queued jobs are dropped) before the queue and the caches go.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "containers/Fifo.h"
#include "engine/NFPCache.h"
#include "engine/PartModel.h"
#include "engine/PlateModel.h"
#include "engine/RectNFP.h"
#include "platform/geometry/Point2D.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

class TNestEngine;
class IENestPart;
class TNestGeometricPack;
class TPartPackAllNFPThread;

// How CalcAnglePartAllNFP computes a feasible region. A switch of the library for measurements and
// checks (benchmarks, tests); the engine never changes it and the host cannot reach it.
enum TRegionComputation : std::uint8_t {
  rcByOptimizer = 0,     // the plate chooses among its caches C, D and E (SelectOptimizer)
  rcFull = 1,            // always the full computation; cache C is kept
  rcFullDropCacheC = 2,  // always the full computation; cache C is dropped before every request
};

struct TNFPStatistics {
  std::int64_t PartNFPMissCacheCount = 0;
  std::int64_t PartNFPHitCacheCount = 0;
  std::int64_t CacheCCount = 0;
  std::int64_t CacheDCount = 0;
  std::int64_t CacheECount = 0;
  std::int64_t PreCalcNFPMissCacheCount = 0;
  std::int64_t PreCalcNFPHitCacheCount = 0;
};

class TNFPManager {
 public:
  using TCalcProc = TCalcNFPThread::TCalcProc;
  // One result of the part-pack pool: the index of the radian and its region, or the error that
  // ended its job.
  struct TPartPackAllNFPResult {
    std::int32_t Index = -1;
    TNFP NFP;
    std::exception_ptr Error;
  };
  using TPartPackAllNFPResultQueue = TThreadedLinkedQueue<TPartPackAllNFPResult>;

  static constexpr int RotateJoinType = 3;
  static constexpr double RotateLimitAngle = 1.5707973267948965;
  static constexpr std::uint32_t PartPackAllNFPPopTimeoutMs = 10;
  // The waiting caller of the part-pack pool warns once after this many milliseconds per radian.
  static constexpr std::int64_t PartPackAllNFPWarnMsPerJob = 30000;
  // The single placed parts' running union is compacted once this many paths have gathered.
  static constexpr std::size_t SinglesUnionCompactPaths = 1000;
  static constexpr double InflatedPlateMargin = 0.0001;
  // The object key under which the plain plate cache keeps the NFPs against the inflated box of
  // the plate of that shape id (plate shape ids are never negative, so the keys never meet).
  static constexpr std::int64_t InflatedPlateKey(std::int64_t PlateShapeId) { return -1 - PlateShapeId; }

  // NestEngine is the owning engine (borrowed; GetBasePart). CalcProc replaces the NFP
  // calculator for the manager and its workers (tests); empty means TNFPCalculator::CalcNFP.
  // The byte shares of the four caches (TNFPCache::ByteLimit): most for the part-to-part NFPs,
  // which grow with the square of the shapes, little for the part-in-plate ones, which grow with
  // the shapes.
  static constexpr std::int64_t PartCacheBytes = 128LL << 20;
  static constexpr std::int64_t PartCacheWithFitGapBytes = 80LL << 20;
  static constexpr std::int64_t PlateCacheBytes = 24LL << 20;

  explicit TNFPManager(TNestEngine* NestEngine, TCalcProc CalcProc = {});
  ~TNFPManager();
  TNFPManager(const TNFPManager&) = delete;
  TNFPManager& operator=(const TNFPManager&) = delete;

  // --- Control ---
  // AutoClear of all four caches.
  void SetAutoClear(bool Value);
  void Clear();
  void ClearLeastCommon();
  // Drops every entry of the part's shape id from the four caches.
  void RemovePart(const TBasePart& Part);
  // The same for a shape id (a renewed part's former one).
  void RemoveShape(std::int64_t ShapeId);
  // Ends the part-pack pool; the background workers keep running.
  void StopThreads();
  void InitStatistics();
  TNFPStatistics GetStatistics() const;
  bool DoesAutoCalcNFP() const { return FDoesAutoCalcNFP.load(); }
  void SetDoesAutoCalcNFP(bool Value) { FDoesAutoCalcNFP.store(Value); }
  // Whether two axis rectangles' NFPs are made directly (see the header comment); on unless a
  // CalcProc was given. Off, they go by the caches and the queue like every other pair.
  bool DirectRectNFPs() const { return FDirectRectNFPs.load(); }
  void SetDirectRectNFPs(bool Value) { FDirectRectNFPs.store(Value); }

  // --- Primitive NFPs ---
  // Part to part; PartOffset is the spacing in integer units (0 for none).
  TNFP CalcNFP(const TAnglePart& SubPart, const TAnglePart& ObjPart, std::int32_t PartOffset, TNFPType NFPType,
               bool ShrinkNFP);
  // Part in plate.
  TNFP CalcNFP(const TAnglePart& SubPart, const TBasePlate& Plate, bool WithPlateOffset, bool ShrinkNFP);
  // True when the radian is 0 or pi within 1e-6: the angle part may come from the part's cache.
  static bool ShouldAngleCache(double Radian);
  // The box of the paths moved in by the four amounts (integer units), as one rectangular path;
  // empty paths for empty paths or when the moved box is not valid.
  static TPaths AddOff(const TPaths& Paths, std::int32_t Left, std::int32_t Right, std::int32_t Bottom,
                       std::int32_t Top);

  // --- Background pre-calculation ---
  // Queues the NFP of Sub at the radian around Obj at angle 0 for the plain cache.
  void PreCalcNFP(TBasePart& Sub, TBasePart& Obj, double Radian, TNFPType NFPType, bool ToHead);
  // PreCalcNFP of the engine's models of both parts at SubRadian − ObjRadian.
  void PreCalcPartsNFP(IENestPart& SubPart, IENestPart& ObjPart, double SubRadian, double ObjRadian,
                       TNFPType NFPType, bool IsToHead);

  // --- Composite NFPs and feasible regions (NFPManagerRegions.cpp) ---
  // Contract:
  // - Positions (SubTrans, ObjTrans, pack translations) are in model units; NFP paths in integer
  //   units. Moving an NFP by a position p translates its paths by p × 100000 turned into an
  //   integer point with ties to even (TPathUtils::CreateIntPoint) — the one conversion used for
  //   every move.
  // - A composite type starts at 3 and folds in every member NFP's type (WorseType); where a
  //   member of type 0 ends an operation, the answer is empty paths of type 0.
  // - Angle parts come from the part's angle cache when the caller asks (WithCache arguments) or
  //   when ShouldAngleCache holds for the radian, else a fresh angle part is made and freed.
  // - PartOffset is the spacing in integer units; ShrinkNFP selects the fit-gap outlines; the
  //   engine of the manager registers the pack members (GetBasePart).
  // - Everything here may run on several threads at once; the manager takes no lock of its own.
  //
  // Feasible region of one part (CalcAnglePartAllNFP): the plate chooses (SelectOptimizer, keyed
  // on shape, spacing, angle, margin flag, fit-gap flag and type):
  // - cache D (2): the stored region, minus the NFPs of the parts placed since (each grown by the
  //   spacing; positive fill); the stored region's own type is folded in;
  // - cache E (3): the inner NFP of the part (fit-gap outline with ShrinkNFP) in the free area;
  // - otherwise in full: the inner-fit NFP of the part in the plate minus the single placed parts'
  //   NFPs, unioned at offset 0 (compacted whenever SinglesUnionCompactPaths or more paths have
  //   gathered) and grown once by the spacing (join 3, RotateLimitAngle), and minus each group's
  //   union of its outline members' NFPs at the spacing, with the holes of that union filled,
  //   since the group's inner members lie there (non-zero fill throughout).
  // Every region is handed to the plate's cache D before it is moved by −SubTrans, with the
  // placement counter of the choice: a region computed across a concurrent placement, or for an
  // outline renewed meanwhile, is not stored. An empty inner-fit NFP or an empty free area gives
  // empty paths of the asked type.
  TNFP CalcPartsNFP(IENestPart& SubPart, IENestPart& ObjPart, double SubRadian, double ObjRadian,
                    const TPoint2D& SubTrans, const TPoint2D& ObjTrans, std::int32_t PartOffset, TNFPType NFPType,
                    bool ShrinkNFP);
  TNFP CalcAnglePartsNFP(const TAnglePart& SubPart, const TAnglePart& ObjPart, const TPoint2D& SubTrans,
                         const TPoint2D& ObjTrans, std::int32_t PartOffset, TNFPType NFPType, bool ShrinkNFP);
  TNFP CalcAnglePartPartPackNFP(const TAnglePart& SubPart, const TNestGeometricPack& ObjParts, double ObjRadian,
                                const TPoint2D& SubTrans, const TPoint2D& ObjTrans, std::int32_t PartOffset,
                                TNFPType NFPType, bool ShrinkNFP, bool ObjAnglePartWithCache);
  TNFP CalcAnglePartNestedPartsNFP(const TAnglePart& SubPart, const TBaseNestedPartList& NestedParts,
                                   const TPoint2D& SubTrans, std::int32_t PartOffset, TNFPType NFPType,
                                   bool ShrinkNFP);
  TNFP CalcAnglePartPlateNFP(const TAnglePart& SubPart, const TBasePlate& Plate, const TPoint2D& SubTrans,
                             bool WithPlateOffset, bool ShrinkNFP);
  TNFP CalcAnglePartAllNFP(const TAnglePart& SubPart, TBasePlate& Plate, const TPoint2D& SubTrans,
                           std::int32_t PartOffset, bool WithPlateOffset, TNFPType NFPType, bool ShrinkNFP);
  // Packs: one NFP per part-type group, computed for its first member and moved to every other
  // member k by the translation of the first member minus that of k (each member's move from the
  // one computed NFP, so no rounding accumulates).
  TNFP CalcPartPacksNFP(const TNestGeometricPack& SubParts, const TNestGeometricPack& ObjParts, double SubRadian,
                        double ObjRadian, std::int32_t PartOffset, TNFPType NFPType, bool ShrinkNFP,
                        bool AnglePartWithCache);
  TNFP CalcPartPackNestedPartsNFP(const TNestGeometricPack& SubParts, const TBaseNestedPartList& NestedParts,
                                  double SubRadian, std::int32_t PartOffset, TNFPType NFPType, bool ShrinkNFP);
  // Always type 3 (or 0 for an empty pack).
  TNFP CalcPartPackPlateNFP(const TNestGeometricPack& SubParts, const TBasePlate& Plate, double SubRadian,
                            bool WithPlateOffset, bool ShrinkNFP);
  TNFP CalcPartPackAllNFP(const TNestGeometricPack& SubParts, TBasePlate& Plate, double SubRadian,
                          std::int32_t PartOffset, bool WithPlateOffset, TNFPType NFPType, bool ShrinkNFP);

  // The region computation switch (see TRegionComputation).
  void SetRegionComputation(TRegionComputation Value) { FRegionComputation.store(Value); }
  TRegionComputation RegionComputation() const { return FRegionComputation.load(); }

  // --- Part-pack pool (PartPackPool.cpp) ---
  // CalcPartPackAllNFP for every radian, in parallel on the pool; one region per radian in the
  // radians' order. The whole call holds the pool lock, so calls run one after the other. A job
  // that fails still reports; the call waits for every job and then raises the error of the
  // lowest index, leaving the pool usable.
  std::vector<TNFP> CalcPartPackAllNFPGroup(const TNestGeometricPack& SubParts, TBasePlate& Plate,
                                            const std::vector<double>& SubRadians, std::int32_t PartOffset,
                                            bool WithPlateOffset, TNFPType NFPType, bool ShrinkNFP);
  // Part-pack workers alive now.
  std::int32_t PartPackAllNFPThreadsCreated();

  // --- Parts for the composite operations, the pools and tests ---
  TNestEngine* NestEngine() const { return FNestEngine; }
  TNFPCache& NFPCache() { return FNFPCache; }
  TNFPCache& NFPCacheWithFitGap() { return FNFPCacheWithFitGap; }
  TPlateNFPCache& PlateNFPCache() { return FPlateNFPCache; }
  TPlateNFPCache& PlateNFPCacheWithFitGap() { return FPlateNFPCacheWithFitGap; }
  TNFPQueue& NFPQueue() { return FNFPQueue; }
  std::int32_t CalcNFPThreadCount() const { return FCalcNFPThreadCount; }
  std::int64_t PartPackAllNFPResultCount() const { return FPartPackAllNFPResultCount; }
  // Background workers created so far.
  std::int32_t CalcNFPThreadsCreated();
  const TCalcProc& CalcProc() const { return FCalcProc; }

 private:
  TNFP DoGetPartsNFP(const TAnglePart& SubPart, const TAnglePart& ObjPart, std::int32_t PartOffset,
                     TNFPType NFPType, bool WithFitGap);
  TNFP DoGetPartPlateNFP(const TAnglePart& SubPart, const TBasePlate& Plate, bool WithPlateOffset, bool WithFitGap);
  // Whether the plain part-in-plate NFP is computed against the plate's box inflated by
  // InflatedPlateMargin (PlateBox is then the plate's box).
  static bool UsesInflatedPlateBox(const TAnglePart& SubPart, const TBasePlate& Plate, bool WithPlateOffset,
                                   const TBasePlateGap& Gap, TRect2D& PlateBox);
  // Ends the part-pack workers (the caller holds FPartPackAllThreadCS).
  void ClearPartPackAllNFPThreads();
  // Feasible-region steps (NFPManagerRegions.cpp).
  TNFP RegionFromCacheD(const TAnglePart& SubPart, const TCacheDRec& Rec, std::int32_t PartOffset, TNFPType NFPType,
                        bool ShrinkNFP, TNFPType& StoredType);
  // Each answers the region and sets StoredType, the type under which cache D keeps it.
  TNFP RegionFromCacheE(const TAnglePart& SubPart, const TVHPolygonList& RemainShapes, TNFPType NFPType,
                        bool ShrinkNFP, TNFPType& StoredType);
  TNFP RegionInFull(const TAnglePart& SubPart, TBasePlate& Plate, std::int32_t PartOffset, bool WithPlateOffset,
                    TNFPType NFPType, bool ShrinkNFP, TNFPType& StoredType);
  // The engine's model of a pack member (registering it).
  std::shared_ptr<TBasePart> PackMemberPart(const TNestGeometricPack& Pack, std::int32_t Idx);

  TNestEngine* const FNestEngine;
  std::atomic<bool> FDoesAutoCalcNFP{true};
  std::atomic<std::int64_t> FPartNFPMissCacheCount{0};
  std::atomic<std::int64_t> FPartNFPHitCacheCount{0};
  std::atomic<std::int64_t> FCacheCCount{0};
  std::atomic<std::int64_t> FCacheDCount{0};
  std::atomic<std::int64_t> FCacheECount{0};
  // Declared so that they go last (the workers use them to the end).
  TNFPCache FNFPCache{true};
  TNFPCache FNFPCacheWithFitGap{true};
  TPlateNFPCache FPlateNFPCache;
  TPlateNFPCache FPlateNFPCacheWithFitGap;
  TNFPQueue FNFPQueue;
  TCriticalSection FNFPQueueCS;
  std::int32_t FCalcNFPThreadCount = 1;
  std::vector<std::unique_ptr<TCalcNFPThread>> FCalcNFPThreads;  // guarded by FNFPQueueCS
  TCriticalSection FPartPackAllThreadCS;
  std::int64_t FPartPackAllNFPResultCount = 1;
  TPartPackAllNFPResultQueue FPartPackAllNFPResults{PartPackAllNFPPopTimeoutMs};
  std::vector<std::unique_ptr<TPartPackAllNFPThread>> FCalcPartPackAllNFPThreads;  // guarded by FPartPackAllThreadCS
  TCalcProc FCalcProc;
  // With the package's own calculator, part-to-part NFPs of two axis rectangles are made from
  // their boxes (RectNFP.h) and never cached or queued.
  std::atomic<bool> FDirectRectNFPs{false};
  TRectOutlines FRectOutlines;
  std::atomic<TRegionComputation> FRegionComputation{rcByOptimizer};
};

}  // namespace quorvan
