// The plate's remaining-area caches: C (placed parts split into singles and group outlines),
// D (the last feasible region of one part shape per spacing, angle and flags, plus the parts placed
// since) and E (the free area of the plate, kept up to date incrementally), and the choice among
// them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/NFPManager.h"
#include "engine/PlateModel.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/nfp/NFPCalculator.h"

namespace quorvan {

namespace {

constexpr std::size_t CacheDMaxRemainParts = 20;
constexpr std::int32_t CacheEMinPlacedParts = 80;
constexpr std::size_t CacheEMaxPolygons = 100;
// Cache E only while the part's inner-fit region in the free area resolves at most this many
// convolution segments (a fraction of a second of clipping).
constexpr std::size_t CacheEMaxSegments = 20000;
// Pockets inside obstacles smaller than this (integer units: 100 × 100 and 10 model units) go.
constexpr double ChipAreaFloor = 1e14;
constexpr double ChipSideFloor = 1e6;

using TContourOwners = std::unordered_map<const TPolyNode*, std::vector<const TPolyNode*>>;

// Whether the contour of Node lies inside Owner's contour: decided by the first vertex of Node
// that is not on Owner's contour; a contour that only touches counts as inside.
bool HoldsContour(const TPolyNode& Owner, const TPolyNode& Node) {
  for (const TIntPoint& v : Node.Contour) {
    const int at = ClipperLib::PointInPolygon(v, Owner.Contour);
    if (at != -1) return at == 1;
  }
  return true;
}

// The owner of every closed contour of a clipping result. Clipper's tree can hang a contour that
// touches others under a ring that does not hold it (a free region's obstacle under a pocket of
// another obstacle); such a contour goes to the ring of the kind it needs (a hole to a region, a
// region to an obstacle or the top) that holds it: an enclosing one further up, or a sibling of
// the wrong owner inside the ring around both. So nothing is dropped with a wrong pocket. A
// contour no ring is found for stays where the tree put it; the others keep their order.
TContourOwners ContourOwners(const TPolyTree& Tree) {
  TContourOwners owners;
  std::vector<const TPolyNode*> stack{&Tree};
  while (!stack.empty()) {
    const TPolyNode* parent = stack.back();
    stack.pop_back();
    for (auto it = parent->Childs.rbegin(); it != parent->Childs.rend(); ++it) {
      if (!(*it)->IsOpen()) stack.push_back(*it);
    }
    for (const TPolyNode* node : parent->Childs) {
      if (node->IsOpen()) continue;
      const TPolyNode* owner = parent;
      while (owner != &Tree && !HoldsContour(*owner, *node)) {
        const TPolyNode* up = owner->Parent;  // the ring of the other kind around the owner
        if (up == nullptr || up == &Tree) {
          owner = parent;  // an obstacle needs a region: without an enclosing one it stays
          break;
        }
        if (HoldsContour(*up, *node)) {
          // Inside that ring: one of the owner's siblings holds it.
          const TPolyNode* sibling = parent;
          for (const TPolyNode* other : up->Childs) {
            if (other != owner && !other->IsOpen() && HoldsContour(*other, *node)) {
              sibling = other;
              break;
            }
          }
          owner = sibling;
          break;
        }
        owner = up->Parent != nullptr ? up->Parent : &Tree;
      }
      owners[owner].push_back(node);
    }
  }
  return owners;
}

}  // namespace

TVHPolygonList StoppableStrictSimple(const TPaths& Rings) {
  std::size_t points = 0;
  for (const TPath& ring : Rings) points += ring.size();
  if (points < StoppableStrictPoints) return TPathUtils::CreateStrictSimpleHPolygon(Rings, IntScale);
  NfpCheckStop();
  struct TShared {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    TPaths Rings;
    TVHPolygonList Answer;
    std::exception_ptr Error;
  };
  auto shared = std::make_shared<TShared>();
  shared->Rings = Rings;
  std::thread([shared] {
    TVHPolygonList answer;
    std::exception_ptr error;
    try {
      answer = TPathUtils::CreateStrictSimpleHPolygon(shared->Rings, IntScale);
    } catch (...) {
      error = std::current_exception();
    }
    const std::lock_guard<std::mutex> guard(shared->Lock);
    shared->Answer = std::move(answer);
    shared->Error = error;
    shared->Finished = true;
    shared->Done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(shared->Lock);
  // The poll's pause bounds how late the stop is seen; it measures no time of its own.
  while (!shared->Done.wait_for(lock, std::chrono::milliseconds(5), [&] { return shared->Finished; })) {
    lock.unlock();
    NfpCheckStop();
    lock.lock();
  }
  if (shared->Error) std::rethrow_exception(shared->Error);
  return std::move(shared->Answer);
}

// ---------------------------------------------------------------------------------------------
// TCacheDRec

void TCacheDRec::SetEmpty() {
  FNFP.clear();
  FNFPType = ntNone;
  FRemainNestedParts.clear();
}

void TCacheDRec::UpdateNFP(TPaths NFP, TNFPType Type) {
  FNFP = std::move(NFP);
  FNFPType = Type;
  FRemainNestedParts.clear();
}

void TCacheDRec::AssignTo(TCacheDRec& Rec) const {
  Rec.FNFP = FNFP;
  Rec.FNFPType = FNFPType;
  Rec.FRemainNestedParts = FRemainNestedParts;
}

// ---------------------------------------------------------------------------------------------
// Invalidation and recording (callers hold the exclusive lock)

void TBasePlate::ClearAllCache() {
  DoClearCacheC();
  DoClearCacheD();
  DoClearCacheE();
}

void TBasePlate::DoClearCacheC() {
  FNestedPartsRecordValid = false;
  FBaseNestedPartsForNFP.clear();
  FGroupedNestedPartsForNFP.Clear();
  FGroupedOuterNestedPartsForNFP.clear();
}

void TBasePlate::DoClearCacheD() {
  FCachePartShapeId = -1;
  FOffsetAngleCacheDic.Clear();
}

void TBasePlate::DoClearCacheE() {
  FFreeComponents.clear();
  FRemainPathOffset = DEFAULT_CACHE_E_PART_OFFSET_VAL;
  FRemainWithPlateOffset = -1;
  FNewNestedPartsForBlockPaths.clear();
  FNewNestedPartsValid = FNestedPartTree.Count() == 0;
}

void TBasePlate::RecordCacheDWhenAddNestedPart(const TBaseNestedPartPtr& Part) {
  if (FCachePartShapeId == -1) return;
  for (auto& entry : FOffsetAngleCacheDic) entry.second->RemainNestedParts().push_back(Part);
}

void TBasePlate::RecordCacheEWhenAddNestedPart(const TBaseNestedPartPtr& Part) {
  if (FNewNestedPartsValid) FNewNestedPartsForBlockPaths.push_back(Part);
}

void TBasePlate::UpdateBaseNestedPartsForNFP() {
  if (FNestedPartsRecordValid) return;
  FBaseNestedPartsForNFP.clear();
  for (const TBaseNestedPartPtr& part : FNestedPartTree.GetAllData()) {
    if (!FGroupedNestedPartsForNFP.ContainsKey(part.get())) FBaseNestedPartsForNFP.push_back(part);
  }
  FNestedPartsRecordValid = true;
}

void TBasePlate::RebuildCacheEData() {
  if (FNewNestedPartsValid) return;
  FFreeComponents.clear();
  FRemainPathOffset = DEFAULT_CACHE_E_PART_OFFSET_VAL;
  FRemainWithPlateOffset = -1;
  FNewNestedPartsForBlockPaths = FNestedPartTree.GetAllData();
  FNewNestedPartsValid = true;
}

bool TBasePlate::DoCacheEMatchOffset(std::int32_t PartOffset, bool WithPlateOffset) const {
  return (FRemainPathOffset == DEFAULT_CACHE_E_PART_OFFSET_VAL || PartOffset == FRemainPathOffset) &&
         (FRemainWithPlateOffset == -1 || (WithPlateOffset ? 1 : 0) == FRemainWithPlateOffset);
}

// ---------------------------------------------------------------------------------------------
// Public cache operations

std::int32_t TBasePlate::SelectOptimizer(const TAnglePart& SubPart, std::int32_t PartOffset, bool WithPlateOffset,
                                         bool ShrinkNFP, TNFPType NFPType, const TRect2D& SmallestPartAABB,
                                         TCacheDRec& CacheDRec, TVHPolygonList& PlateRemainShapes) {
  PlateRemainShapes.Clear();
  // Read before the plate's lock: part locks are never taken while waiting for a plate.
  const std::int64_t shapeId = SubPart.BasePart()->GetShapeId();
  const std::int32_t tendency = GetCacheTendency();
  const TVHPolygonListPtr outline = ShrinkNFP ? SubPart.OriHPolygonsWithFitGap() : SubPart.OriHPolygons();
  const TCacheDKey key{PartOffset, SubPart.Angle(), WithPlateOffset, ShrinkNFP};
  bool thresholdsChoseE = false;
  {
    std::shared_lock<std::shared_mutex> lock(FRWLock);
    CacheDRec.SetPlacementCount(FPlacementCount);
    const bool grouped = !FGroupedNestedPartsForNFP.IsEmpty();
    if (FCachePartShapeId == shapeId) {
      const TCacheDRec* rec = FOffsetAngleCacheDic.GetValue(key);
      if (rec && TNFPTypeUtils::DoesNFPTypeSatisfied(NFPType, rec->NFPType()) &&
          (tendency == 1 || rec->RemainNestedParts().size() < CacheDMaxRemainParts || !grouped)) {
        rec->AssignTo(CacheDRec);
        return ocCacheD;
      }
    }
    if (grouped) return ocGroupedFull;
    if (tendency != 2) {
      if (!(FNewNestedPartsValid && DoCacheEMatchOffset(PartOffset, WithPlateOffset) &&
            FNestedPartCounter.GetElementCount() > 1 && FNestedPartTree.Count() >= CacheEMinPlacedParts)) {
        return ocFull;
      }
      thresholdsChoseE = true;
    }
  }
  // Decided under the shared lock; the free area is brought up to date under the exclusive one.
  std::unique_lock<std::shared_mutex> lock(FRWLock);
  PlateRemainShapes = DoGetRemainPlatePaths(PartOffset, WithPlateOffset, SmallestPartAABB);
  CacheDRec.SetPlacementCount(FPlacementCount);
  if (thresholdsChoseE && PlateRemainShapes.Count() > CacheEMaxPolygons) {
    PlateRemainShapes.Clear();
    return ocFull;
  }
  lock.unlock();
  // The inner-fit region of a part in a free area grows with the product of the part's and the
  // free area's vertices: where placed parts touch (spacing 0) they merge into islands of long
  // outlines, and the region took seconds, where the full computation unites the cached NFPs of
  // the placed parts. Such a free area is left to the full computation, whichever way the free
  // area was chosen (the thresholds or FCacheTendency 2).
  if (outline != nullptr &&
      TNFPCalculator::InnerFitSegments(*outline, PlateRemainShapes, CacheEMaxSegments) > CacheEMaxSegments) {
    PlateRemainShapes.Clear();
    return ocFull;
  }
  return ocCacheE;
}

TVHPolygonList TBasePlate::GetRemainShape(std::int32_t PartOffset, bool WithPlateOffset,
                                          const TRect2D& SmallestPartAABB) {
  std::unique_lock<std::shared_mutex> lock(FRWLock);
  return DoGetRemainPlatePaths(PartOffset, WithPlateOffset, SmallestPartAABB);
}

std::int32_t TBasePlate::GetRemainPathOffset() const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return FRemainPathOffset;
}

void TBasePlate::GetNestedPartsForNFP(TBaseNestedPartList& BaseNestedParts,
                                      std::vector<TBaseNestedPartList>& GroupedOuterNestedParts) {
  {
    std::shared_lock<std::shared_mutex> lock(FRWLock);
    if (FNestedPartsRecordValid) {
      BaseNestedParts = FBaseNestedPartsForNFP;
      GroupedOuterNestedParts = FGroupedOuterNestedPartsForNFP;
      return;
    }
  }
  std::unique_lock<std::shared_mutex> lock(FRWLock);
  UpdateBaseNestedPartsForNFP();
  BaseNestedParts = FBaseNestedPartsForNFP;
  GroupedOuterNestedParts = FGroupedOuterNestedPartsForNFP;
}

bool TBasePlate::AddCacheD(std::int64_t PartShapeID, std::int64_t Offset, std::int32_t Angle, bool WithPlateOffset,
                           bool ShrinkNFP, const TNFP& NFP, std::uint64_t PlacementCount) {
  std::unique_lock<std::shared_mutex> lock(FRWLock);
  if (PlacementCount != FPlacementCount) return false;
  const TCacheDKey key{Offset, Angle, WithPlateOffset, ShrinkNFP};
  if (PartShapeID != FCachePartShapeId) {
    DoClearCacheD();
    FCachePartShapeId = PartShapeID;
    FOffsetAngleCacheDic.Add(key, std::make_unique<TCacheDRec>(NFP.Paths, NFP.NFPType));
  } else if (TCacheDRec* rec = FOffsetAngleCacheDic.GetValue(key)) {
    rec->UpdateNFP(NFP.Paths, NFP.NFPType);
  } else {
    FOffsetAngleCacheDic.Add(key, std::make_unique<TCacheDRec>(NFP.Paths, NFP.NFPType));
  }
  return true;
}

void TBasePlate::UpdateCacheEByNestedShapes(const TPath& Shape, const TRect2D& SmallestPartAABB) {
  std::unique_lock<std::shared_mutex> lock(FRWLock);
  if (FRemainPathOffset == DEFAULT_CACHE_E_PART_OFFSET_VAL || FFreeComponents.empty() || !FNewNestedPartsValid) {
    return;
  }
  try {
    DoSubtractFromFreeArea(nullptr, TPaths{Shape}, SmallestPartAABB);
  } catch (...) {
    DoClearCacheE();  // a half-updated free area is never kept
    throw;
  }
}

bool TBasePlate::AddNestedGroupPartsToCacheE(const TBaseNestedPartList& BaseNestedParts,
                                             const TBaseNestedPartList& OutlineNestedParts, std::int32_t PartOffset,
                                             const TPaths& Shapes, const TRect2D& SmallestPartAABB) {
  std::unique_lock<std::shared_mutex> lock(FRWLock);
  // Decided under the same lock as the change: a free area dropped or re-keyed meanwhile never
  // misses the group.
  if (FRemainPathOffset == DEFAULT_CACHE_E_PART_OFFSET_VAL || FRemainPathOffset != PartOffset) {
    DoAddNestedGroupParts(BaseNestedParts, OutlineNestedParts, true);
    return false;
  }
  DoAddNestedGroupParts(BaseNestedParts, OutlineNestedParts, false);
  if (FFreeComponents.empty() || !FNewNestedPartsValid) return true;
  try {
    DoSubtractFromFreeArea(nullptr, Shapes, SmallestPartAABB);
  } catch (...) {
    // The group is placed; the free area is rebuilt from every placed part when next asked.
    DoClearCacheE();
  }
  return true;
}

void TBasePlate::ClearCacheC() {
  std::unique_lock<std::shared_mutex> lock(FRWLock);
  DoClearCacheC();
}

void TBasePlate::ClearCacheE() {
  std::unique_lock<std::shared_mutex> lock(FRWLock);
  DoClearCacheE();
}

bool TBasePlate::CacheEMatchOffset(std::int32_t PartOffset, bool WithPlateOffset) const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return DoCacheEMatchOffset(PartOffset, WithPlateOffset);
}

// ---------------------------------------------------------------------------------------------
// The free area (callers hold the exclusive lock)

TVHPolygonList TBasePlate::DoGetRemainPlatePaths(std::int32_t PartOffset, bool WithPlateOffset,
                                                 const TRect2D& SmallestPartAABB) {
  if (!DoCacheEMatchOffset(PartOffset, WithPlateOffset) || !FNewNestedPartsValid) RebuildCacheEData();
  const bool kept = FRemainPathOffset != DEFAULT_CACHE_E_PART_OFFSET_VAL;
  if (kept && FFreeComponents.empty()) return TVHPolygonList();  // the plate is full
  // Nothing arrived since the free area was computed for this key: it stands as it is.
  if (kept && FNewNestedPartsForBlockPaths.empty()) return DoFreePolygons();
  FRemainPathOffset = PartOffset;
  FRemainWithPlateOffset = WithPlateOffset ? 1 : 0;
  try {
    // Every new part grown by the spacing with the join of the full computation (mitre up to a
    // quarter turn, squared beyond), so both answer the same regions and the free area keeps few
    // vertices.
    TPaths clip;
    for (const TBaseNestedPartPtr& part : FNewNestedPartsForBlockPaths) {
      TPaths own;
      for (const TVHPolygon& polygon : part->GetOffsetHPolygons(0.0)) TPathUtils::AppendPaths(polygon, own, IntScale);
      if (PartOffset > 0)
        own = TPolyOffsetter::OffsetPathsToPaths(own, PartOffset, TNFPManager::RotateJoinType,
                                                 TNFPManager::RotateLimitAngle);
      clip.insert(clip.end(), own.begin(), own.end());
    }
    DoSubtractFromFreeArea(kept ? nullptr : &FOriPlatePaths, clip, SmallestPartAABB);
    FNewNestedPartsForBlockPaths.clear();
    return DoFreePolygons();
  } catch (...) {
    DoClearCacheE();  // a half-updated free area is never kept
    throw;
  }
}

void TBasePlate::DoSubtractFromFreeArea(const TPaths* Base, const TPaths& Clip, const TRect2D& SmallestPartAABB) {
  TPaths subject;
  if (Base != nullptr) {
    FFreeComponents.clear();
    subject = *Base;
  } else {
    if (Clip.empty()) return;
    // Only the components near the clip take part; the others cannot change.
    const TIntRect box = TPathUtils::IntBoundbox(Clip);
    std::vector<TFreeComponent> far;
    for (TFreeComponent& component : FFreeComponents) {
      const TIntRect& b = component.Box;
      if (b.left <= box.right && box.left <= b.right && b.top <= box.bottom && box.top <= b.bottom)
        subject.insert(subject.end(), component.Paths.begin(), component.Paths.end());
      else
        far.push_back(std::move(component));
    }
    FFreeComponents = std::move(far);
    if (subject.empty()) return;
  }
  TPolyTree tree;
  TClipperUtils::Execute(ClipperLib::ctDifference, subject, Clip, tree, ClipperLib::pftNonZero,
                         ClipperLib::pftNonZero);
  KeepFreeComponents(tree, SmallestPartAABB);
}

TVHPolygonList TBasePlate::DoFreePolygons() const {
  TVHPolygonList result;
  for (const TFreeComponent& component : FFreeComponents)
    for (const TVHPolygon& polygon : component.Polygons) result.Add(polygon);
  return result;
}

void TBasePlate::KeepFreeComponents(const TPolyTree& Tree, const TRect2D& SmallestPartAABB) {
  // The smallest part's box comes in model units; the hole boxes are in integer units.
  const TRect2D r = SmallestPartAABB.IsValid() ? SmallestPartAABB : TRect2D(0, 0, 0, 0);
  const double smallestArea = r.AreaAbs() * IntScale * IntScale;
  const double areaFloor = std::max(ChipAreaFloor, smallestArea);
  const double sideFloor = std::max(ChipSideFloor, std::sqrt(smallestArea));
  const TContourOwners owners = ContourOwners(Tree);
  auto childsOf = [&owners](const TPolyNode* node) -> const std::vector<const TPolyNode*>& {
    static const std::vector<const TPolyNode*> none;
    const auto it = owners.find(node);
    return it != owners.end() ? it->second : none;
  };

  struct TItem {
    const TPolyNode* Node;
    bool Outer;
  };
  std::deque<TItem> fifo;
  for (const TPolyNode* child : childsOf(&Tree)) fifo.push_back({child, true});
  while (!fifo.empty()) {
    const TItem item = fifo.front();
    fifo.pop_front();
    if (item.Outer) {
      // A free region with its holes: kept for clipping as the clipping gave it, and answered
      // made strictly simple on its own (over a whole clipping result Clipper's strict
      // simplification grows far faster than the result).
      TFreeComponent component;
      component.Paths.push_back(item.Node->Contour);
      for (const TPolyNode* child : childsOf(item.Node)) {
        component.Paths.push_back(child->Contour);
        fifo.push_back({child, false});
      }
      component.Box = TPathUtils::IntBoundbox(item.Node->Contour);
      component.Polygons = StoppableStrictSimple(component.Paths);
      FFreeComponents.push_back(std::move(component));
    } else {
      // An obstacle: pockets inside a small one are dropped.
      const TIntRect b = TPathUtils::IntBoundbox(item.Node->Contour);
      const double w = static_cast<double>(b.right - b.left), h = static_cast<double>(b.bottom - b.top);
      if (std::fabs(w * h) < areaFloor || std::min(w, h) < sideFloor) continue;
      for (const TPolyNode* child : childsOf(item.Node)) fifo.push_back({child, true});
    }
  }
}

}  // namespace quorvan
