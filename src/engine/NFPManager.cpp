/*
 * Answers part-to-part and part-in-plate NFP requests from four caches and keeps a pool of workers
 * that fills one of them ahead of need. A request reads the shape ids, looks in the cache, and on
 * a miss takes the outlines, calls FCalcProc and compares the ids again before storing. What is
 * stored is the raw NFP; the object's angle and the gaps are applied to the answer alone. A
 * part-to-part answer that is not exact can lead on to PreCalcNFP, whose workers store into
 * FNFPCache for later requests. The workers start with the first queued job and end in the
 * destructor.
 */
#include "engine/NFPManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "engine/EngineUtils.h"
#include "engine/NestEngine.h"
#include "engine/PartPackPool.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/Point2D.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/NestError.h"
#include "platform/rtl/SystemInfo.h"

namespace quorvan {
namespace {

// a wrapped into [0, 3600000).
std::int32_t WrapAngle(std::int64_t a) {
  // The remainder takes the sign of a, so a negative angle needs one turn added: −900000 stays
  // −900000 here and becomes 2700000.
  std::int64_t r = a % LocalFullTurn;
  if (r < 0) r += LocalFullTurn;
  return static_cast<std::int32_t>(r);
}

// −v in the 32-bit range (the lowest value has no negation of its own).
std::int32_t Negated(std::int32_t v) {
  return v == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max() : -v;
}

bool Satisfied(TNFPType Required, TNFPType Actual) { return TNFPCalculator::DoesNFPTypeSatisfied(Required, Actual); }

// The text of a part in a part-to-part computation: its shape id, a blank and its name.
std::string PartText(std::int64_t ShapeId, const TBasePart& Part) { return std::to_string(ShapeId) + " " + Part.Name(); }

// Answers a reference to the list p points at, or to one shared empty list for null, so the result
// must not be used after that list is gone.
const TVHPolygonList& OrEmpty(const TVHPolygonListPtr& p) {
  static const TVHPolygonList empty;
  return p ? *p : empty;
}

}  // namespace

TNFPManager::TNFPManager(TNestEngine* NestEngine, TCalcProc CalcProc)
    : FNestEngine(NestEngine), FCalcProc(std::move(CalcProc)) {
  // Must come before the next line: once the default is filled in, FCalcProc is never empty and no
  // longer tells whether a calculator was given.
  FDirectRectNFPs.store(!FCalcProc);
  if (!FCalcProc) FCalcProc = &TNFPCalculator::CalcNFP;
  // With 8 processors this gives 6 background and 4 part-pack workers, with 4 it gives 3 and 2,
  // with 1 it gives 1 and 1. No thread is started here.
  const int n = std::max(ProcessorCount(), 1);
  FCalcNFPThreadCount = std::max(std::min(n - 1, 6), 1);
  FPartPackAllNFPResultCount = std::max(std::min(n / 2, 4), 1);
  // The four shares add up to 256 MiB: 128 and 80 for the part caches, 24 for each plate cache.
  FNFPCache.SetByteLimit(PartCacheBytes);
  FNFPCacheWithFitGap.SetByteLimit(PartCacheWithFitGapBytes);
  FPlateNFPCache.SetByteLimit(PlateCacheBytes);
  FPlateNFPCacheWithFitGap.SetByteLimit(PlateCacheBytes);
}

// No other thread may still be calling the manager, since a PreCalcNFP running now could add
// workers. All workers are asked to terminate before the first wait, so their last jobs run out
// side by side and not one after the other.
TNFPManager::~TNFPManager() {
  {
    TCSGuard guard(FNFPQueueCS);
    for (auto& thread : FCalcNFPThreads) thread->Terminate();
  }
  for (auto& thread : FCalcNFPThreads) thread->WaitFor();
  {
    TCSGuard guard(FPartPackAllThreadCS);
    ClearPartPackAllNFPThreads();
  }
  TCSGuard guard(FNFPQueueCS);
  FCalcNFPThreads.clear();
}

// ---------------------------------------------------------------------------------------------
// Control

void TNFPManager::SetAutoClear(bool Value) {
  FNFPCache.SetAutoClear(Value);
  FNFPCacheWithFitGap.SetAutoClear(Value);
  FPlateNFPCache.SetAutoClear(Value);
  FPlateNFPCacheWithFitGap.SetAutoClear(Value);
}

// Queued jobs are not touched, so a worker may store into FNFPCache again right after this.
void TNFPManager::Clear() {
  FRectOutlines.Clear();
  FNFPCache.Clear();
  FNFPCacheWithFitGap.Clear();
  FPlateNFPCache.Clear();
  FPlateNFPCacheWithFitGap.Clear();
}

void TNFPManager::ClearLeastCommon() {
  FNFPCache.ClearLeastCommon();
  FNFPCacheWithFitGap.ClearLeastCommon();
  FPlateNFPCache.ClearLeastCommon();
  FPlateNFPCacheWithFitGap.ClearLeastCommon();
}

// Uses the id the part has now; once the part is renewed, its earlier entries are reached only
// through RemoveShape with the former id.
void TNFPManager::RemovePart(const TBasePart& Part) { RemoveShape(Part.GetShapeId()); }

void TNFPManager::RemoveShape(std::int64_t ShapeId) {
  FRectOutlines.Remove(ShapeId);
  FNFPCache.Remove(ShapeId);
  FNFPCacheWithFitGap.Remove(ShapeId);
  FPlateNFPCache.Remove(ShapeId);
  FPlateNFPCacheWithFitGap.Remove(ShapeId);
}

// Waits for a running CalcPartPackAllNFPGroup, which holds the same lock for its whole call.
void TNFPManager::StopThreads() {
  TCSGuard guard(FPartPackAllThreadCS);
  ClearPartPackAllNFPThreads();
}

// The two TCalcNFPThread counters are static, so this also resets them for any other manager in
// the process.
void TNFPManager::InitStatistics() {
  FPartNFPMissCacheCount.store(0);
  FPartNFPHitCacheCount.store(0);
  FCacheCCount.store(0);
  FCacheDCount.store(0);
  FCacheECount.store(0);
  TCalcNFPThread::NFPMissCacheCount.store(0);
  TCalcNFPThread::NFPHitCacheCount.store(0);
}

// Each counter is loaded on its own, so while requests are running the values need not belong to
// one moment.
TNFPStatistics TNFPManager::GetStatistics() const {
  TNFPStatistics s;
  s.PartNFPMissCacheCount = FPartNFPMissCacheCount.load();
  s.PartNFPHitCacheCount = FPartNFPHitCacheCount.load();
  s.CacheCCount = FCacheCCount.load();
  s.CacheDCount = FCacheDCount.load();
  s.CacheECount = FCacheECount.load();
  s.PreCalcNFPMissCacheCount = TCalcNFPThread::NFPMissCacheCount.load();
  s.PreCalcNFPHitCacheCount = TCalcNFPThread::NFPHitCacheCount.load();
  return s;
}

std::int32_t TNFPManager::CalcNFPThreadsCreated() {
  TCSGuard guard(FNFPQueueCS);
  return static_cast<std::int32_t>(FCalcNFPThreads.size());
}

// ---------------------------------------------------------------------------------------------
// Primitive NFPs

TNFP TNFPManager::CalcNFP(const TAnglePart& SubPart, const TAnglePart& ObjPart, std::int32_t PartOffset,
                          TNFPType NFPType, bool ShrinkNFP) {
  return DoGetPartsNFP(SubPart, ObjPart, PartOffset, NFPType, ShrinkNFP);
}

TNFP TNFPManager::CalcNFP(const TAnglePart& SubPart, const TBasePlate& Plate, bool WithPlateOffset, bool ShrinkNFP) {
  return DoGetPartPlateNFP(SubPart, Plate, WithPlateOffset, ShrinkNFP);
}

// The radian is compared as given, without wrapping: −pi and 2 pi answer false.
bool TNFPManager::ShouldAngleCache(double Radian) {
  return std::fabs(Radian) <= 1e-6 || std::fabs(Radian - std::numbers::pi) <= 1e-6;
}

// Example: the box (0, 0, 1000, 500) with Left 100, Right 200, Bottom 50 and Top 50 becomes (100,
// 50, 800, 450).
TPaths TNFPManager::AddOff(const TPaths& Paths, std::int32_t Left, std::int32_t Right, std::int32_t Bottom,
                           std::int32_t Top) {
  bool any = false;
  for (const TPath& p : Paths) any = any || !p.empty();
  if (!any) return TPaths();
  const TIntRect box = TPathUtils::IntBoundbox(Paths);
  // left/top/right/bottom of the integer box are min X, min Y, max X, max Y.
  const TCInt x1 = box.left + Left;
  const TCInt y1 = box.top + Bottom;
  const TCInt x2 = box.right - Right;
  const TCInt y2 = box.bottom - Top;
  // Equal sides pass: a box 300 wide with Left 100 and Right 200 leaves x1 = x2, and this
  // zero-width rectangle is kept as the region of an exact fit.
  if (x2 < x1 || y2 < y1) return TPaths();
  return TPaths{TPath{TIntPoint(x1, y1), TIntPoint(x2, y1), TIntPoint(x2, y2), TIntPoint(x1, y2)}};
}

TNFP TNFPManager::DoGetPartsNFP(const TAnglePart& SubPart, const TAnglePart& ObjPart, std::int32_t PartOffset,
                                TNFPType NFPType, bool WithFitGap) {
  TNFPCache& cache = WithFitGap ? FNFPCacheWithFitGap : FNFPCache;
  TBasePart* sub = SubPart.BasePart();
  TBasePart* obj = ObjPart.BasePart();
  QV_ASSERT(sub != nullptr && obj != nullptr, "TNFPManager.DoGetPartsNFP: angle part without its part");
  // Read before the outlines and used both as key and for the comparison before the store; reading
  // them later could hide a renewal.
  const std::int64_t subId = sub->GetShapeId();
  const std::int64_t objId = obj->GetShapeId();
  const std::int32_t d = SubPart.CalcAngleDistance(ObjPart);

  // Both outlines must be rectangles; if either is not, control falls through to the cache.
  if (FDirectRectNFPs.load(std::memory_order_relaxed))
    if (const std::optional<TRectBox> subBox = FRectOutlines.Of(*sub, subId, d, WithFitGap))
      if (const std::optional<TRectBox> objBox = FRectOutlines.Of(*obj, objId, 0, WithFitGap))
        return TNFPCalculator::RotateAndOffsetNFP(TRectNFP::NFPOf(*subBox, *objBox),
                                                  RadianLocalToStd(ObjPart.Angle()), PartOffset, RotateJoinType,
                                                  RotateLimitAngle);

  TNFP result;
  // A hit of too weak a type counts as a miss. The recomputed NFP then goes under the direct key,
  // replacing a weaker one stored there, and result is overwritten below.
  if (cache.TryGetData(subId, objId, d, ObjPart.Angle(), PartOffset, result) && Satisfied(NFPType, result.NFPType)) {
    FPartNFPHitCacheCount.fetch_add(1);
    return result;
  }
  FPartNFPMissCacheCount.fetch_add(1);

  const TAnglePart* subAt = sub->GetAnglePart(d);
  const TAnglePart* objAt = obj->GetAnglePart(0);
  const TVHPolygonListPtr subShape = WithFitGap ? subAt->OriHPolygonsWithFitGap() : subAt->OriHPolygons();
  const TVHPolygonListPtr objShape = WithFitGap ? objAt->OriHPolygonsWithFitGap() : objAt->OriHPolygons();
  const TNFP raw = FCalcProc(OrEmpty(subShape), OrEmpty(objShape), false, NFPType, PartText(subId, *sub),
                             PartText(objId, *obj));
  // A renewal between the key and the outlines: the NFP belongs to neither key, store nothing.
  if (sub->GetShapeId() == subId && obj->GetShapeId() == objId) cache.SetOriginData(subId, objId, d, raw);
  // The same turn and offset as a cache read applies, so hit and miss answer alike; raw was stored
  // before it and stays free of both.
  result = TNFPCalculator::RotateAndOffsetNFP(raw, RadianLocalToStd(ObjPart.Angle()), PartOffset, RotateJoinType,
                                              RotateLimitAngle);
  if (FDoesAutoCalcNFP.load() && !Satisfied(ntExact, result.NFPType))
    PreCalcNFP(*sub, *obj, SubPart.CalcRadianDistance(ObjPart), ntExact, true);
  return result;
}

bool TNFPManager::UsesInflatedPlateBox(const TAnglePart& SubPart, const TBasePlate& Plate, bool WithPlateOffset,
                                       const TBasePlateGap& Gap, TRect2D& PlateBox) {
  const TVHPolygonListPtr plate = Plate.GetOriHPolygons();
  const TVHPolygonList& outline = OrEmpty(plate);
  if (outline.Count() != 1) return false;
  const TRect2D box = outline.BoundBox();
  // The area test finds out whether the outline fills its box. An L shape of area 75 in a box of
  // 10 by 10 fails it.
  if (!box.IsValid() || std::fabs(box.AreaAbs() - std::fabs(outline.Area())) > 1e-6) return false;

  TRect2D reduced = box;
  if (WithPlateOffset) {
    if (Gap.DiffGap) {
      // Whole model units serve this comparison only. At 100000 integer units per model unit a gap
      // of 130000 counts as 1 here, while the answer is later moved by the full 130000.
      reduced.xmin += RoundEven(Gap.LGap * IntScaleInv);
      reduced.ymin += RoundEven(Gap.BGap * IntScaleInv);
      reduced.xmax -= RoundEven(Gap.RGap * IntScaleInv);
      reduced.ymax -= RoundEven(Gap.TGap * IntScaleInv);
    } else {
      reduced = reduced.InflatedRect(RoundEven(-static_cast<double>(Gap.Gap) * IntScaleInv));
    }
  }
  const TRect2D part = SubPart.BoundBox(false);
  if (!part.IsValid()) return false;
  // Positive means the part is larger than the reduced box. A part of 100 by 40 in 100 by 60 gives
  // 0 and −20 and is accepted; 90 by 40 matches neither side, and 100 by 70 is too high, so both
  // are refused.
  const double dw = part.Width() - reduced.Width();
  const double dh = part.Height() - reduced.Height();
  const bool nowhereLarger = dw <= 1e-6 && dh <= 1e-6;
  const bool matches = std::fabs(dw) <= 1e-6 || std::fabs(dh) <= 1e-6;
  if (!nowhereLarger || !matches) return false;
  // The box without the gaps taken off, because they are applied when the NFP is read. PlateBox is
  // written only when the answer is true.
  PlateBox = box;
  return true;
}

TNFP TNFPManager::DoGetPartPlateNFP(const TAnglePart& SubPart, const TBasePlate& Plate, bool WithPlateOffset,
                                    bool WithFitGap) {
  TPlateNFPCache& cache = WithFitGap ? FPlateNFPCacheWithFitGap : FPlateNFPCache;
  TBasePart* part = SubPart.BasePart();
  QV_ASSERT(part != nullptr, "TNFPManager.DoGetPartPlateNFP: angle part without its part");
  const std::int64_t partId = part->GetShapeId();
  const std::int64_t plateId = Plate.GetShapeId();
  const std::int32_t angle = SubPart.Angle();
  const TBasePlateGap gap = Plate.GetGap();
  const bool perSide = WithPlateOffset && gap.DiffGap;
  // Stays 0 with per-side gaps, which AddOff applies instead. A common gap of 500 reads at −500,
  // shrinking the region.
  const std::int32_t readOffset = WithPlateOffset && !gap.DiffGap ? Negated(gap.Gap) : 0;
  // The region against the inflated box is a raw NFP of its own, kept apart from the exact one.
  TRect2D plateBox;
  const bool inflated = !WithFitGap && UsesInflatedPlateBox(SubPart, Plate, WithPlateOffset, gap, plateBox);
  // Plate id 7, for example, gives the key −8 for the inflated box.
  const std::int64_t objKey = inflated ? InflatedPlateKey(plateId) : plateId;

  // The answer from the raw NFP: per-side gaps give AddOff of it, else it is grown by the offset.
  auto answer = [&](const TNFP& raw) {
    // The type of the raw NFP is kept even when the gaps leave no rectangle.
    if (perSide) return TNFP(AddOff(raw.Paths, gap.LGap, gap.RGap, gap.BGap, gap.TGap), raw.NFPType);
    return TNFPCalculator::RotateAndOffsetNFP(raw, 0.0, readOffset, RotateJoinType, RotateLimitAngle);
  };

  TNFP cached;
  if (perSide) {
    // The raw NFP itself (rotation 0, offset 0), so that a hit answers what the miss answered.
    if (cache.TryGetData(partId, objKey, angle, 0, 0, cached) && Satisfied(ntFine, cached.NFPType))
      return answer(cached);
  } else if (cache.TryGetData(partId, objKey, angle, 0, readOffset, cached) && Satisfied(ntFine, cached.NFPType)) {
    // TryGetData has already applied readOffset; passing this through answer would take the gap
    // off twice.
    return cached;
  }

  const TVHPolygonListPtr partShape = SubPart.OriHPolygons();  // plain in both variants (see the header)
  TVHPolygonList plateOutline;
  if (WithFitGap) {
    plateOutline = OrEmpty(Plate.GetOriHPolygonsWithFitGap());
  } else if (inflated) {
    // Without the margin an exact fit would leave a region of no width. With 0.0001 on each side
    // it is 0.0002 wide, 20 integer units.
    plateOutline.Add(TVHPolygon(TVPolyline2D::FromRect(plateBox.InflatedRect(InflatedPlateMargin))));
  } else {
    plateOutline = OrEmpty(Plate.GetOriHPolygons());
  }
  // Computed as ntFine, the type the look-up above asks for, so the stored entry satisfies the
  // next request.
  const TNFP raw = FCalcProc(OrEmpty(partShape), plateOutline, true, ntFine, std::string(), std::string());
  if (part->GetShapeId() == partId && Plate.GetShapeId() == plateId) cache.SetOriginData(partId, objKey, angle, raw);
  return answer(raw);
}

// ---------------------------------------------------------------------------------------------
// Background pre-calculation

void TNFPManager::PreCalcNFP(TBasePart& Sub, TBasePart& Obj, double Radian, TNFPType NFPType, bool ToHead) {
  // SetOriginData raises for an angle outside one turn, so it is wrapped here: −pi/2 becomes
  // −900000 and then 2700000.
  const std::int32_t a = WrapAngle(RadianStdToLocal(Radian));
  const std::int64_t subId = Sub.GetShapeId();
  const std::int64_t objId = Obj.GetShapeId();
  // Made directly when asked for (DoGetPartsNFP): nothing to compute ahead.
  if (FDirectRectNFPs.load(std::memory_order_relaxed) && FRectOutlines.Of(Sub, subId, a, false) &&
      FRectOutlines.Of(Obj, objId, 0, false))
    return;
  const TAnglePart* subAt = Sub.GetAnglePart(a);
  const TAnglePart* objAt = Obj.GetAnglePart(0);
  // The job gets copies, so a worker needs neither part any more. They are made before the lock is
  // taken, which keeps the time under it short. Equal jobs are not filtered out; a worker finds a
  // later one already stored.
  auto item = std::make_unique<TNFPQueueItem>(subId, objId, a, OrEmpty(subAt->OriHPolygons()),
                                              OrEmpty(objAt->OriHPolygons()), NFPType);
  // Renewed meanwhile: the job would store the new outlines under the old key.
  if (Sub.GetShapeId() != subId || Obj.GetShapeId() != objId) return;
  TCSGuard guard(FNFPQueueCS);
  if (ToHead) FNFPQueue.AddToHead(std::move(item));
  else FNFPQueue.AddToTail(std::move(item));
  // The job is queued first: a worker started on an empty queue could idle for up to 100 ms before
  // looking again. The workers are given FNFPCache alone, so no job fills the fit-gap cache.
  while (static_cast<std::int32_t>(FCalcNFPThreads.size()) < FCalcNFPThreadCount)
    FCalcNFPThreads.push_back(std::make_unique<TCalcNFPThread>(false, &FNFPCache, &FNFPQueue, FCalcProc));
}

void TNFPManager::PreCalcPartsNFP(IENestPart& SubPart, IENestPart& ObjPart, double SubRadian, double ObjRadian,
                                  TNFPType NFPType, bool IsToHead) {
  // The constructor accepts a null engine, but this method needs one to find the models of both
  // parts.
  QV_ASSERT(FNestEngine != nullptr, "TNFPManager.PreCalcPartsNFP: manager without engine");
  const TBasePartPtr sub = FNestEngine->GetBasePart(SubPart);
  const TBasePartPtr obj = FNestEngine->GetBasePart(ObjPart);
  // Only the difference of the angles counts: pi/2 against pi gives −pi/2, which PreCalcNFP wraps.
  PreCalcNFP(*sub, *obj, SubRadian - ObjRadian, NFPType, IsToHead);
}

}  // namespace quorvan
