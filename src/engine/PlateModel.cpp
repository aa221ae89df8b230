/*
 * Models one host plate together with the parts placed on it. A renewal derives the outline forms
 * and margins from the host in local storage and swaps them in at the end under the exclusive
 * lock, while queries take the same lock shared and return pointers or copies. Placement changes
 * pass through the R-tree, then the counter per part model, then the cache records, and raise the
 * placement counter last. Placed parts take their outlines from their angle part on demand and
 * rebuild them when its generation has moved.
 */
#include "engine/PlateModel.h"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/geometry/GeometryLog.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// A margin in integer units (ties to even) in 32 bits; beyond that range it is "too large".
std::int32_t MarginToInt(double margin) {
  // Rounding and the range test stay in double, because casting a value outside the 32-bit range
  // is undefined. NaN passes both range comparisons unnoticed, so isfinite has to stop it.
  const double v = std::nearbyint(margin * IntScale);
  if (!std::isfinite(v) || v < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
      v > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    throw ENestError("[Error] TBasePlate.RenewShape: 板材边距过大或非矩形板材使用多边距1");
  }
  return static_cast<std::int32_t>(v);
}

// Looks at the first polygon alone; the emptiness tests come first so that the indexing and
// Outer() have something to work on.
bool HasOuterRing(const TVHPolygonList& list) {
  return !list.Empty() && !list[0].Empty() && list[0].Outer().Count() > 2;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TBaseNestedPart

TBaseNestedPart::TBaseNestedPart(std::int64_t Id, std::int64_t LogId, TAnglePart* AnglePart, const TPointL2D& Trans)
    : FId(Id), FLogId(LogId), FAnglePart(AnglePart), FTrans(Trans) {
  // The initialiser list merely stores the pointer, so this test still comes before its first use
  // on the next line.
  if (AnglePart == nullptr) throw ENestError("[Error] TBaseNestedPart.Create: 零件角度模型为空");
  // lock() on the weak pointer gives an empty hold when the part model is not owned by a
  // shared_ptr, where shared_from_this would throw. In that case the model's owner must keep it
  // alive as long as this part exists.
  FPartHold = AnglePart->BasePart()->weak_from_this().lock();
}

// An invalid box is returned unmoved, so callers can still recognise it as invalid.
TRect2D TBaseNestedPart::BoundBox() const {
  TRect2D box = FAnglePart->BoundBox(false);
  return box.IsValid() ? box.Offset(TransPoint()) : box;
}

TLABHPolygonListPtr TBaseNestedPart::GetOriLABHPolygons() const {
  // The generation is read first: a renewal in between only makes the next call rebuild.
  const std::uint64_t generation = FAnglePart->Generation();
  std::lock_guard<std::mutex> lock(FLock);
  if (FShape && FShapeGeneration == generation) return FShape;
  TLABHPolygonListPtr source = FAnglePart->OriLABHPolygons();
  // Moves a copy, so the list obtained from the angle part keeps its own coordinates. A null
  // source gives an empty list, which is then kept like any other.
  auto moved = std::make_shared<TLABHPolygonList>(source ? *source : TLABHPolygonList());
  moved->Move(TransPoint());
  FShape = std::move(moved);
  FShapeGeneration = generation;
  return FShape;
}

// Keeps nothing between calls and so needs no lock, at the price of a fresh copy each time.
TVHPolygonList TBaseNestedPart::GetOffsetHPolygons(double Offset) const {
  TVHPolygonListPtr source =
      std::fabs(Offset) > 1e-6 ? FAnglePart->GetOffsetHPolygons(Offset) : FAnglePart->OriHPolygons();
  TVHPolygonList result = source ? *source : TVHPolygonList();
  result.Move(TransPoint());
  return result;
}

TMLABHPolygonListPtr TBaseNestedPart::GetOffsetMLABHPolygonsWithFitGap(double Offset) const {
  const std::uint64_t generation = FAnglePart->Generation();
  std::lock_guard<std::mutex> lock(FLock);
  // One offset is remembered at a time: requests for 2.0, 3.0 and 2.0 again build three times. The
  // pointer test comes first because FCurGap means nothing until something has been built.
  if (FOriMLABHPolygonsWithFitGap && TMathUtils::FloatEquals(Offset, FCurGap) && FPreparedGeneration == generation) {
    return FOriMLABHPolygonsWithFitGap;
  }
  TMLABHPolygonListPtr prepared = FAnglePart->GetOffsetMLABPolygonsWithFitGap(Offset);
  FOriMLABHPolygonsWithFitGap = std::make_shared<const TMLABHPolygonList>(prepared->Moved(TransPoint()));
  FCurGap = Offset;
  FPreparedGeneration = generation;
  return FOriMLABHPolygonsWithFitGap;
}

// ---------------------------------------------------------------------------------------------
// TBasePlate: outlines

// The outlines and margins of one renewal.
struct TBasePlate::TOutlines {
  TBasePlateGap Gap;
  // Ori is the host outline and Offset the same outline less the margins; OriFit and OffsetFit
  // repeat the pair for the outline grown by FitGapDist.
  TVHPolygonListPtr Ori, Offset, OriFit, OffsetFit;
  TMLABHPolygonListPtr OriMLAB, OffsetMLAB;
  TMHPolygonListPtr OriM, OffsetM;
  // Integer paths of OffsetFit, not of the plain outline.
  TPaths PlatePaths;
};

// The renewal runs in the body because it locks FRWLock, clears the caches and raises the counter,
// so these members must already be initialised.
TBasePlate::TBasePlate(IENestPlate& Plate, std::int64_t LogId, std::int64_t ShapeId)
    : FId(Plate.GetID()), FLogId(LogId), FShapeId(ShapeId) {
  RenewShape(Plate, ShapeId);
}

TBasePlate::~TBasePlate() = default;

void TBasePlate::RenewShape(IENestPlate& Plate, std::int64_t NewShapeId) {
  const TVHPolygon* host = Plate.GetShape();
  if (host == nullptr) throw ENestError("[Error] TBasePlate.RenewShape: 板材图形为空");
  // Works on a copy, since the polygon is moved and its direction changed below while the host
  // keeps its own.
  TVHPolygon outline = *host;
  if (!outline.CheckClosed(1e-6)) throw ENestError("[Error] TBasePlate.RenewShape: 板材图形不封闭");
  if (outline.Empty() || outline.Outer().Count() <= 2) {
    throw ENestError("[Error] TBasePlate.RenewShape: 板材图形数据不合法1");
  }

  TOutlines o;
  o.Gap.DiffGap = Plate.GetDiffGapDist();
  const double g = Plate.GetGapDist();
  // The uniform gap and the four side margins are all converted whichever kind DiffGap selects, so
  // an out-of-range value raises even when it is not the one applied.
  o.Gap.Gap = MarginToInt(g);
  double l = 0.0, r = 0.0, b = 0.0, t = 0.0;
  Plate.GetLRBTGapDist(l, r, b, t);
  o.Gap.LGap = MarginToInt(l);
  o.Gap.RGap = MarginToInt(r);
  o.Gap.BGap = MarginToInt(b);
  o.Gap.TGap = MarginToInt(t);

  TVHPolygonList ori;
  ori.Add(std::move(outline));
  ori.SetIsClockwise(false);

  // Applies the margins the same way to the plain and the grown outline. Side margins work for
  // axis-parallel rectangles alone; a uniform gap shrinks any outline through a negative offset.
  // An empty result becomes none, which leaves the callers a single failure to test.
  auto usable = [&](const TVHPolygonList& shape) {
    std::optional<TVHPolygonList> inset = o.Gap.DiffGap
                                              ? CalcOffsetHPolygons(shape, l, r, b, t, 2)
                                              : TPolyOffsetter::OffsetHPolygons(shape, -g, 2, OffsetStepAngle);
    if (inset && inset->Empty()) inset.reset();
    return inset;
  };

  std::optional<TVHPolygonList> offset = usable(ori);
  if (!offset) throw ENestError("[Error] TBasePlate.RenewShape: 板材边距过大或非矩形板材使用多边距1");

  std::optional<TVHPolygonList> oriFit = TPolyOffsetter::OffsetHPolygon(ori[0], FitGapDist, 2, OffsetStepAngle);
  if (!oriFit || !HasOuterRing(*oriFit)) throw ENestError("[Error] TBasePlate.RenewShape: 板材图形数据不合法2");
  oriFit->SetIsClockwise(false);

  // The margins are taken from the grown outline, not from the first inset. With side margins the
  // grown ring must again pass CheckRect, so this step can fail although the first inset
  // succeeded.
  std::optional<TVHPolygonList> offsetFit = usable(*oriFit);
  if (!offsetFit) throw ENestError("[Error] TBasePlate.RenewShape: 板材边距过大或非矩形板材使用多边距2");

  // These forms read *oriFit and *offsetFit, so they must be built before the moves below empty
  // both lists.
  o.OriMLAB = std::make_shared<const TMLABHPolygonList>(TLABHPolygonList(*oriFit, true), PreparedTolerance);
  o.OffsetMLAB = std::make_shared<const TMLABHPolygonList>(TLABHPolygonList(*offsetFit, true), PreparedTolerance);
  o.OriM = std::make_shared<const TMHPolygonList>(*oriFit);
  o.OffsetM = std::make_shared<const TMHPolygonList>(*offsetFit);
  o.PlatePaths = TPathUtils::CreatePaths(*offsetFit, IntScale);
  o.Ori = std::make_shared<const TVHPolygonList>(std::move(ori));
  o.Offset = std::make_shared<const TVHPolygonList>(std::move(*offset));
  o.OriFit = std::make_shared<const TVHPolygonList>(std::move(*oriFit));
  o.OffsetFit = std::make_shared<const TVHPolygonList>(std::move(*offsetFit));
  // The last call into the host, made before locking so that no host code runs while FRWLock is
  // held.
  const std::int32_t stateCount = Plate.StateCount();

  std::unique_lock<std::shared_mutex> lock(FRWLock);
  FShapeId = NewShapeId;
  FOriHPolygons = std::move(o.Ori);
  FOffsetHPolygons = std::move(o.Offset);
  FOriHPolygonsWithFitGap = std::move(o.OriFit);
  FOffsetHPolygonsWithFitGap = std::move(o.OffsetFit);
  FOriMHLABPolygonsWithFitGap = std::move(o.OriMLAB);
  FOffsetMHLABPolygonsWithFitGap = std::move(o.OffsetMLAB);
  FOriMHPolygonsWithFitGap = std::move(o.OriM);
  FOffsetMHPolygonsWithFitGap = std::move(o.OffsetM);
  FOriPlatePaths = std::move(o.PlatePaths);
  FGap = o.Gap;
  FStateCount = stateCount;
  // The cached regions and free area were derived from the old outline. Placed parts stay in the
  // tree and are not tested against the new one.
  ClearAllCache();
  ++FPlacementCount;
}

std::int64_t TBasePlate::GetShapeId() const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return FShapeId;
}

std::int32_t TBasePlate::GetStateCount() const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return FStateCount;
}

TBasePlateGap TBasePlate::GetGap() const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return FGap;
}

// Each getter locks for itself, so two getters called in a row may straddle a renewal and return
// outlines of different shapes.
TVHPolygonListPtr TBasePlate::GetOriHPolygons() const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return FOriHPolygons;
}

TVHPolygonListPtr TBasePlate::GetOffsetHPolygons() const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return FOffsetHPolygons;
}

TVHPolygonListPtr TBasePlate::GetOriHPolygonsWithFitGap() const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return FOriHPolygonsWithFitGap;
}

TVHPolygonListPtr TBasePlate::GetOffsetHPolygonsWithFitGap() const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return FOffsetHPolygonsWithFitGap;
}

TMLABHPolygonListPtr TBasePlate::GetOriMLABHPolygonsWithFitGap() const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return FOriMHLABPolygonsWithFitGap;
}

TMLABHPolygonListPtr TBasePlate::GetOffsetMLABHPolygonsWithFitGap() const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return FOffsetMHLABPolygonsWithFitGap;
}

TMHPolygonListPtr TBasePlate::GetOriMHPolygonsWithFitGap() const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return FOriMHPolygonsWithFitGap;
}

TMHPolygonListPtr TBasePlate::GetOffsetMHPolygonsWithFitGap() const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return FOffsetMHPolygonsWithFitGap;
}

// Accepts one polygon without holes whose ring has four corners plus the closing point. Rect is
// written on success alone.
bool TBasePlate::CheckRect(const TVHPolygonList& Shape, TRect2D& Rect) {
  if (Shape.Count() != 1 || Shape[0].Count() != 1) return false;
  const TVPolyline2D& ring = Shape[0][0];
  if (ring.Count() != 5 || !ring.IsClosed(1e-6)) return false;
  auto eq = [](double a, double b) { return std::fabs(a - b) <= 1e-6; };
  const TVPoint2DList& p = ring.Points();
  bool ok;
  // The first edge decides which alternation to expect. For (0,0), (0,5), (8,5), (8,0), (0,0) it
  // is vertical, so the next edges must share y = 5, x = 8 and y = 0 in turn.
  if (eq(p[0].x, p[1].x)) {
    ok = eq(p[1].y, p[2].y) && eq(p[2].x, p[3].x) && eq(p[3].y, p[4].y);
  } else {
    ok = eq(p[0].y, p[1].y) && eq(p[1].x, p[2].x) && eq(p[2].y, p[3].y) && eq(p[3].x, p[4].x);
  }
  if (ok) Rect = ring.BoundBox();
  return ok;
}

std::optional<TVHPolygonList> TBasePlate::CalcOffsetHPolygons(const TVHPolygonList& Shape, double LGap, double RGap,
                                                              double BGap, double TGap, int /*JoinType*/) {
  TRect2D r;
  // A shape that is no rectangle gives the same empty answer as margins that are too large, and
  // RenewShape reports both with one message.
  if (!CheckRect(Shape, r)) return std::nullopt;
  // A plate of 0..100 by 0..50 with margins L 10, R 5, B 3, T 2 becomes 10..95 by 3..48. Margins
  // of 60 left and right would cross, at 60 and 40, which the validity test is there to refuse.
  const TRect2D inset(r.xmin + LGap, r.ymin + BGap, r.xmax - RGap, r.ymax - TGap);
  if (!inset.IsValid()) return std::nullopt;
  TVHPolygonList result;
  result.Add(TVHPolygon(TVPolyline2D::FromRect(inset)));
  return result;
}

void TBasePlate::WriteSceneToFile(const std::string& PathFile, const TVHPolygonList* HPolygons) const {
  std::unique_ptr<TDebugGeometryFile> file = TDebugGeometryFile::Create(PathFile);
  if (!file) return;
  TVHPolygonListPtr outline;
  TBaseNestedPartList parts;
  {
    // Only the snapshot is taken under the lock; the slow writing happens afterwards and does not
    // hold up placements. The shared pointers keep the parts alive meanwhile.
    std::shared_lock<std::shared_mutex> lock(FRWLock);
    outline = FOriHPolygonsWithFitGap;
    parts = FNestedPartTree.GetAllData();
  }
  std::ostream& out = file->Stream();
  if (outline) TGeometryLog::WriteToFile(*outline, out, "#000000", false);
  out << "\n";
  for (const TBaseNestedPartPtr& part : parts) {
    // Offset 0.0 selects the plain outline. Parts are drawn in red, the plate in black and the
    // caller's polygons in blue.
    TGeometryLog::WriteToFile(part->GetOffsetHPolygons(0.0), out, "#FF0000", false);
    out << "\n";
  }
  if (HPolygons) TGeometryLog::WriteToFile(*HPolygons, out, "#0000FF", false);
  file->Close();
}

// ---------------------------------------------------------------------------------------------
// TBasePlate: placed parts

void TBasePlate::InsertPlaced(const TBaseNestedPartPtr& Part) {
  FNestedPartTree.Insert(Part, Part->BoundBox());
  // Counted by the id of the base part, so placements of one model at different angles add up.
  // Removal must subtract under the same id.
  FNestedPartCounter.Update(Part->AnglePart()->BasePart()->Id(), 1);
}

void TBasePlate::AddNestedPart(const TBaseNestedPartPtr& BaseNestedPart, bool OptimizerE) {
  if (!BaseNestedPart) throw ENestError("[Error] TBasePlate.AddNestedPart: 已排零件为空");
  std::unique_lock<std::shared_mutex> lock(FRWLock);
  InsertPlaced(BaseNestedPart);  // raises for a part already placed, before anything changed
  // While the record is invalid the list is not kept up, as the next read rebuilds it.
  if (FNestedPartsRecordValid) FBaseNestedPartsForNFP.push_back(BaseNestedPart);
  RecordCacheDWhenAddNestedPart(BaseNestedPart);
  if (OptimizerE) RecordCacheEWhenAddNestedPart(BaseNestedPart);
  ++FPlacementCount;
}

// Locks and delegates, so that code already holding the exclusive lock can call the Do method
// directly; std::shared_mutex must not be locked twice by one thread.
void TBasePlate::AddNestedGroupParts(const TBaseNestedPartList& BaseNestedParts,
                                     const TBaseNestedPartList& OutlineNestedParts, bool OptimizerE) {
  std::unique_lock<std::shared_mutex> lock(FRWLock);
  DoAddNestedGroupParts(BaseNestedParts, OutlineNestedParts, OptimizerE);
}

void TBasePlate::DoAddNestedGroupParts(const TBaseNestedPartList& BaseNestedParts,
                                       const TBaseNestedPartList& OutlineNestedParts, bool OptimizerE) {
  // Checked first, so that a bad group changes nothing.
  TDictionary<const TBaseNestedPart*, bool> seen;
  for (const TBaseNestedPartPtr& part : BaseNestedParts) {
    if (!part) throw ENestError("[Error] TBasePlate.AddNestedGroupParts: 已排零件为空");
    // The tree knows nothing of parts still waiting in this group, so seen catches repeats within
    // it: for {A, A} Contains is false both times, but the second TryAdd fails before anything is
    // inserted.
    if (FNestedPartTree.Contains(part) || !seen.TryAdd(part.get(), true)) {
      throw ENestError("[Error] TRTree<T>.Insert: 重复插入");
    }
  }
  // Outline members are checked for null alone; they need not appear in BaseNestedParts.
  for (const TBaseNestedPartPtr& part : OutlineNestedParts) {
    if (!part) throw ENestError("[Error] TBasePlate.AddNestedGroupParts: 已排零件为空");
  }
  for (const TBaseNestedPartPtr& part : BaseNestedParts) {
    InsertPlaced(part);
    // Group members are marked here instead of joining FBaseNestedPartsForNFP, because the group
    // is represented by its outline members. The key is a raw pointer; the tree holds the owning
    // one.
    FGroupedNestedPartsForNFP.AddOrSetValue(part.get(), true);
    RecordCacheDWhenAddNestedPart(part);
    if (OptimizerE) RecordCacheEWhenAddNestedPart(part);
  }
  FGroupedOuterNestedPartsForNFP.push_back(OutlineNestedParts);
  ++FPlacementCount;
}

bool TBasePlate::RemoveNestedPart(const TBaseNestedPartPtr& BaseNestedPart) {
  std::unique_lock<std::shared_mutex> lock(FRWLock);
  // Testing membership first keeps the counter from being lowered for a part that was never
  // counted.
  if (!BaseNestedPart || !FNestedPartTree.Contains(BaseNestedPart)) return false;
  FNestedPartTree.Remove(BaseNestedPart);
  FNestedPartCounter.Subtract(BaseNestedPart->AnglePart()->BasePart()->Id(), 1);
  // A removal gives area back, which records that grow part by part cannot express, so they are
  // dropped whole. Group information goes too, and the remaining members count as single parts
  // afterwards.
  ClearAllCache();
  ++FPlacementCount;
  return true;
}

void TBasePlate::Clear() {
  std::unique_lock<std::shared_mutex> lock(FRWLock);
  FNestedPartTree.Clear();
  FNestedPartCounter.Clear();
  ClearAllCache();
  // Raised rather than reset, so a region chosen before the clearing cannot match a later count.
  // Outlines and margins stay.
  ++FPlacementCount;
}

std::int32_t TBasePlate::GetNestedPartCount() const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return FNestedPartTree.Count();
}

TBaseNestedPartList TBasePlate::GetAllNestedParts() const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return FNestedPartTree.GetAllData();
}

// Matches by bounding box, so a returned part may still lie clear of the rectangle with its real
// outline.
TBaseNestedPartList TBasePlate::GetNestedPartsByBoundbox(const TRect2D& Rect) const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return FNestedPartTree.Search(Rect, 1e-6);
}

TBaseNestedPartList TBasePlate::GetSurroundingNestedParts(const TRect2D& BoundBox, double SurroundingRadius) const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  // A box of 0..10 with radius 5 searches -5..15 on that axis.
  return FNestedPartTree.Search(BoundBox.InflatedRect(SurroundingRadius), 1e-6);
}

std::uint64_t TBasePlate::GetPlacementCount() const {
  std::shared_lock<std::shared_mutex> lock(FRWLock);
  return FPlacementCount;
}

}  // namespace quorvan
