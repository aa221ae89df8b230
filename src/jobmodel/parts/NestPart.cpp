/*
 * Turns a host part into the shape the job nests and keeps count of its copies. The main
 * constructor reads the host outlines, simplifies the outer ring and dense round holes, drops
 * small holes, applies the job's mirror and turn, and ends with area and fill ratio; CreateTemp
 * starts from a bare polygon instead. Amount and total are atomics, with locks around some of the
 * longer steps. A slave hands its copies to its master through SetMasterInfo, and a mirror part
 * passes amount queries and changes on to its source, so both draw on one stock.
 */
#include "jobmodel/parts/NestPart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "engine/GeometricPack.h"
#include "engine/PartModel.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr const char* CreateError = "Error In FUNC[TNestPart.Create]";
constexpr const char* NegativeAmountError = "[Error] TNestPart.AddAmount: 零件数量<0";
constexpr const char* AmountRangeError = "[Error] TNestPart.AddAmount: amount out of range";

// Tolerance of the point-count table.
double TableTolerance(std::size_t n) {
  if (n > 220) return 0.05;
  if (n > 170) return 0.045;
  if (n > 120) return 0.04;
  if (n > 100) return 0.035;
  return 0.025;
}

// Whether the ring Outer holds the ring Inner (both read as material).
bool RingHolds(const TVPolyline2D& Outer, const TVPolyline2D& Inner) {
  // The polygons take over the rings they are given, so clones go in and the caller's rings stay
  // usable.
  TVHPolygonList outer, inner;
  outer.Add(TVHPolygon(Outer.Clone()));
  inner.Add(TVHPolygon(Inner.Clone()));
  return TPolygonClipAlgo::Holds(outer, inner);
}

// Replaces the hole's points by those of its Douglas-Peucker simplification when that has fewer
// and lies inside the hole: the chords of a simplified circle cut into the hole, so the part only
// gains material; a hole whose chords would cut into the part keeps its points.
void SimplifyHole(TVPolyline2D& ring, double tol) {
  TVPolyline2D s = DPSimplify(ring, tol, true);
  if (s.Count() < ring.Count() && RingHolds(ring, s)) ring = std::move(s);
}

// Distance of p from the segment a-b.
double SegmentDistance(const TPoint2D& p, const TPoint2D& a, const TPoint2D& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // A segment of zero length gives u = 0, the distance to a. The clamp measures a point beyond an
  // end to that end: for p (5,3) and the segment (0,0)-(4,0), u = 20/16 becomes 1 and the distance
  // is about 3.16, not 3.
  double u = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
  u = std::clamp(u, 0.0, 1.0);
  return std::hypot(p.x - (a.x + u * dx), p.y - (a.y + u * dy));
}

// The outer ring simplified by Douglas-Peucker, then grown by the farthest distance of a given
// point from the simplified ring (and the holding clearance), so that it still holds the given
// ring: the simplified chords cut up to tol into a curved part, and a part drawn smaller than it
// is would be placed closer to its neighbours than the spacing. The ring keeps its orientation; a
// growth that does not give one ring, or not one that holds the given ring, keeps the given ring.
void SimplifyOuterRing(TVPolyline2D& ring, double tol) {
  TVPolyline2D s = DPSimplify(ring, tol, true);
  if (s.Count() >= ring.Count()) return;
  double deviation = 0.0;
  for (std::size_t i = 0; i < ring.Count(); ++i) {
    double d = std::numeric_limits<double>::max();
    // The modulo adds the closing edge from the last point back to the first.
    for (std::size_t k = 0; k < s.Count(); ++k) d = std::min(d, SegmentDistance(ring[i], s[k], s[(k + 1) % s.Count()]));
    deviation = std::max(deviation, d);
  }
  // The given points all lie on the simplified ring, so only points on straight runs were dropped
  // and no growth is needed.
  if (deviation <= 1e-9) {
    ring = std::move(s);
    return;
  }
  const std::optional<TVHPolygonList> grown =
      TPolyOffsetter::OffsetHPolygon(TVHPolygon(std::move(s)), deviation + TPolygonClipAlgo::HoldClearance, 2, 0.0);
  // From here s has been moved from; ring is still untouched, so each early return keeps the given
  // outline.
  if (!grown || grown->Count() != 1 || (*grown)[0].Count() != 1) return;
  TVPolyline2D outer = (*grown)[0].Outer().Clone();
  // The deviation was measured at the points only, so the grown ring is tested as a whole. The
  // test runs the other way round than for a hole: here the new ring must hold the old one.
  if (!RingHolds(outer, ring)) return;
  if (outer.IsClockwise() != ring.IsClockwise()) outer.Reverse();
  // Growing can add points at the corners, so the count is compared again; a ring that saves
  // nothing is not taken.
  if (outer.Count() < ring.Count()) ring = std::move(outer);
}

}  // namespace

// Shared by all parts. At its starting value 0 the constructor's area test deletes no hole, since
// no absolute area is below 0.
std::atomic<double> TNestPart::FMinimumHullArea{0.0};

double TNestPart::OuterSimplifyTolerance(std::size_t PointCount, bool Circular, const TNsParam& Param,
                                         std::int32_t PartsCount, double GapDist) {
  const std::int32_t coedgeType = GetCoedgeType(Param);
  double t = TableTolerance(PointCount);
  // For a circular part this replaces the table value; the steps below then scale whichever value
  // stands.
  if (Param.PartGapDist > 0.2 && Circular) {
    t = GapDist > 0.99 && PointCount > 500 && coedgeType == -1 ? 0.065 : 0.0601;
  }
  // Many parts with wide gaps allow a coarser outline. With 300 parts, a gap of 4 and a table
  // value of 0.025: 0.025 × 2.1 + 0.02 = 0.0725, then + 0.0125 = 0.085. The two additions reach
  // their caps at 450 and 360 parts.
  if (coedgeType == -1 && GapDist >= 3.0 && PartsCount > 50) {
    const double c = static_cast<double>(PartsCount);
    if (PartsCount > 150) {
      t = t * 2.1 + std::min(0.05, (c - 200.0) / 50.0 * 0.01);
    } else if (PartsCount > 100) {
      t = t * 2.0;
    }
    if (GapDist >= 4.0) t = t + std::min(0.02, (c - 200.0) / 80.0 * 0.01);
  }
  // Halving comes last and interacts with the constructor's 0.03 threshold: the largest table
  // value, 0.05, falls to 0.025 and the outline is left alone, while 0.0601 for a circular part
  // gives 0.03005 and is still simplified.
  if (coedgeType == 2) t = t / 2.0;
  return t;
}

bool TNestPart::IsCircularPart(const TLABHPolygonList& LABPolygons, const TVPolyline2D& Outer) {
  if (LABPolygons.Empty()) return false;
  // A true circle in the line-arc outline settles the question; otherwise the polygon points are
  // judged.
  if (LABPolygons.Count() == 1 && LABPolygons[0].FirstIsCircle()) return true;
  const TLABHPolygon& first = LABPolygons[0];
  return !first.Empty() && first.Outer().Count() > 1 && PolySimilarToCircle(Outer);
}

TNestPart::TNestPart(TNestDocument* NestDocument, std::shared_ptr<INestPart> Part, bool AdditionalMirror,
                     double AdditionalRadian, bool SimplifyInner, bool ContinueNested)
    : TNestPartShape(NestDocument) {
  if (!Part) throw ENestError(CreateError);
  // NestDocument must not be null here; CalcRange tests it before it builds a part.
  const TNsParam& param = NestDocument->FNestParam;
  const std::int32_t coedgeType = GetCoedgeType(param);

  // The part parameters.
  const TNsPartParam p = Part->GetPartParam();
  FMirrorNest = p.MirrorNest;
  FHoleBanned = p.NoInnerNest;
  FRecommendAngle = TPartBetterAngle::Create(-1, nullptr);
  FGapDist = p.GapDist;
  FAmount.store(Part->GetAmount());
  FPriority = p.Priority;
  if (param.NestPriority >= 0) FNestPriority = p.NestPriority;
  FHullArea = 0.0;
  FIsAllSlave00 = true;

  // The host's engine part; without outlines there is no part.
  TNestGeometricPack* pack = Part->GetGeometricPack();
  if (pack == nullptr || pack->Count() == 0) throw ENestError(CreateError);
  const std::shared_ptr<IENestPart>& e = pack->GetNestPart(0);
  const TVHPolygonList* hostShape = e->GetShape();
  if (hostShape == nullptr || hostShape->Empty() || (*hostShape)[0].Empty()) throw ENestError(CreateError);

  // Line-arc outline: mirrored and turned at once.
  const TLABHPolygonList* hostLAB = e->GetOriShape();
  // A host without a line-arc outline gets an empty list, not a null pointer, because the steps
  // below dereference FLABPolygons untested.
  FLABPolygons = std::make_unique<TLABHPolygonList>(hostLAB != nullptr ? hostLAB->Clone() : TLABHPolygonList());
  // Mirror first, then turn; the order matters. With a quarter turn the point (1,2) goes to (1,−2)
  // and then (2,1), while turning first would end at (−2,−1). The polygon outlines below must
  // follow the same order to match.
  if (AdditionalMirror) FLABPolygons->MirrorX();
  FLABPolygons->Rotate(AdditionalRadian);

  // Polygon outline: mirrored and turned only after the clean-up.
  FPolygons = hostShape->Clone();
  TVHPolygon& first = FPolygons[0];

  // Simplification of the outer loop.
  const std::size_t n = first.Outer().Count();
  const bool circular = IsCircularPart(*FLABPolygons, first.Outer());
  const double t = OuterSimplifyTolerance(n, circular, param, NestDocument->FPartsCount, FGapDist);
  if (n > 50 && t > 0.03) SimplifyOuterRing(first.Outer(), t);

  // Holes, from the last to the first.
  FMaxHoleArea = -1.0;
  FHullArea = std::fabs(first.Outer().Area());
  const double minimumHullArea = FMinimumHullArea.load();
  // Visits the last loop down to loop 1 and never the outer ring at 0. Going backwards keeps the
  // remaining indexes valid after a Delete.
  for (std::size_t i = first.Count(); i-- > 1;) {
    const double a = std::fabs(first[i].Area());
    if (a < minimumHullArea) {
      // A small hole goes only if it is also under a tenth of the outer area. With a minimum of 12
      // and an outer area of 100, a hole of 8 is deleted and one of 11 stays, without counting for
      // FMaxHoleArea.
      if (a < FHullArea / 10.0) first.Delete(i);
    } else if (a > FMaxHoleArea) {
      FMaxHoleArea = a;
    }
  }

  // The engine's hole clean-up.
  const std::int32_t removed = TBasePart::SimplifyShape(FPolygons);

  // Dense circular holes.
  if (SimplifyInner && (FAmount.load() > 100 || ContinueNested)) {
    double t2 = 0.059;
    if (coedgeType == 2) {
      t2 = 0.059 / 1.8;
    } else if (FGapDist > 0.99 && coedgeType == -1) {
      t2 = 0.065;
    }
    TVHPolygon& polygon = FPolygons[0];
    for (std::size_t i = 1; i < polygon.Count(); ++i) {
      if (FLABPolygons->Empty()) break;
      const TLABHPolygon& lab = (*FLABPolygons)[0];
      if (lab.Count() <= i || !lab.IsCircle(i)) continue;
      if (polygon[i].Count() <= 180 || !PolySimilarToCircle(polygon[i])) continue;
      SimplifyHole(polygon[i], t2);
    }
  }

  SortFirstPolygonLoops(true);

  if (AdditionalMirror) FPolygons.MirrorX();
  FPolygons.Rotate(AdditionalRadian);

  // The outline before hole removal, for output.
  if (removed > 0) {
    // Cloned from the host again, because FPolygons has already lost the holes.
    FInitPolygons = hostShape->Clone();
    if (AdditionalMirror) FInitPolygons.MirrorX();
    FInitPolygons.Rotate(AdditionalRadian);
  }

  AddOwnFace();

  FSource = Part->GetSource();
  FDisableCommon = p.DisableCoedge;
  FRotCount = p.MaxRotationCount;
  FIsLock = p.NotFreeRotate;
  FRegularAngle = 361.0;
  FRegularRatio = 0.0;
  FRegularGeom.reset();
  // Amount, total and initial total start equal; GetMasterAmount later relies on FInitTotal being
  // the part's own copies.
  FTotal.store(FAmount.load());
  FInitTotal = FAmount.load();
  FMasterInfo = TMasterInfo::Default();

  SortFirstPolygonLoops(false);

  // When the clean-up removed holes, the area comes from the host outline, so the filled holes do
  // not count as material.
  FArea.store(std::fabs(FInitPolygons.Empty() ? FPolygons.Area() : FInitPolygons.Area()));
  if (FHullArea < 1e-6) {
    double hull = 0.0;
    for (const TVHPolygon& polygon : FPolygons) {
      if (!polygon.Empty()) hull += std::fabs(polygon.Outer().Area());
    }
    FHullArea = hull;
  }
  if (FHullArea > 1e-6) FinishFillRatio();
}

// A temporary part takes the shape as given, with no clean-up, mirror or turn. It has no source,
// may not share cut lines, and its line-arc list is empty, so IsOnlyOneShape answers false for it.
TNestPart::TNestPart(TTempTag, TNestDocument* NestDocument, const TVHPolygon& Shape, std::int32_t Amt, double Gap)
    : TNestPartShape(NestDocument) {
  FRecommendAngle = TPartBetterAngle::Create(-1, nullptr);
  FPolygons.Clear();
  FPolygons.Add(Shape.Clone());
  FLABPolygons = std::make_unique<TLABHPolygonList>();
  AddOwnFace();
  FSource.reset();
  FAmount.store(Amt);
  FTotal.store(Amt);
  FInitTotal = Amt;
  FDisableCommon = true;
  FGapDist = Gap;
  FRotCount = 3;
  FIsLock = false;
  FRegularAngle = 361.0;
  FRegularGeom.reset();
  FIsAllSlave00 = true;
  SortFirstPolygonLoops(true);
  double hull = 0.0;
  for (const TVHPolygon& polygon : FPolygons) {
    if (!polygon.Empty()) hull += std::fabs(polygon.Outer().Area());
  }
  FHullArea = hull;
  if (FHullArea != 0.0) FinishFillRatio();
}

std::unique_ptr<TNestPart> TNestPart::CreateTemp(TNestDocument* NestDocument, const TVHPolygon& Shape,
                                                 std::int32_t Amt, double Gap) {
  return std::unique_ptr<TNestPart>(new TNestPart(TTempTag{}, NestDocument, Shape, Amt, Gap));
}

TNestPart::~TNestPart() = default;

// The part enters its own pack at zero offset and angle. The pointer must not own it, or the part
// would keep itself alive.
void TNestPart::AddOwnFace() { FGeometricInfo->Add(NoRefShared<IENestPart>(this), TPoint2D(), 0.0); }

void TNestPart::SortFirstPolygonLoops(bool Orient) {
  // With one hole or none there is nothing to order. GetMaxHole depends on the order made here, as
  // it looks only at loop 1 of a polygon.
  if (FPolygons.Empty() || FPolygons[0].Count() <= 2) return;
  FPolygons[0].SortByArea(true);
  if (Orient) FPolygons[0].SetIsClockwise(false);
}

void TNestPart::FinishFillRatio() {
  // Needs the final polygons and FHullArea, as the box depends on the turn. An L-shaped outline of
  // area 60 in a 10 × 10 box gives 0.6; holes do not lower the ratio. A box without area leaves
  // the ratio as it was.
  const double boxArea = BoundBox().AreaAbs();
  if (boxArea > 0.0) FFillRatio = std::fabs(FHullArea / boxArea);
  CalcUnitAngle();
}

bool TNestPart::Implements(const TGUID& iid) const {
  return InterfaceIs<IENestPart>(iid) || TNestPartShape::Implements(iid);
}

// --- Counts ---

std::int32_t TNestPart::GetAmount() { return FNumLimit >= 0 ? FNumLimit : FAmount.load(); }

std::int32_t TNestPart::GetTotal() { return FTotal.load(); }

double TNestPart::GetMaxHole() {
  TCSGuard guard(FCriticalSectionB);
  // A negative value means not yet known. It becomes 0 before the search, so a part without holes
  // is searched once only.
  if (FMaxHoleArea < 0.0 && !FPolygons.Empty()) {
    FMaxHoleArea = 0.0;
    for (const TVHPolygon& polygon : FPolygons) {
      if (polygon.Count() >= 2) FMaxHoleArea = std::max(FMaxHoleArea, std::fabs(polygon[1].Area()));
    }
  }
  return FMaxHoleArea;
}

void TNestPart::AddAmount(std::int32_t n) {
  TCSGuard guard(FCriticalSectionB);
  std::int32_t current = FAmount.load();
  for (;;) {
    // The 64-bit sum cannot overflow, so both limits are tested before anything is stored: amount
    // 5 with n = −7 gives −2 and throws, and the amount stays 5.
    const std::int64_t next = static_cast<std::int64_t>(current) + n;
    if (next < 0) {
      TCerr::W(NegativeAmountError);
      throw ENestError(NegativeAmountError);
    }
    if (next > std::numeric_limits<std::int32_t>::max()) throw ENestError(AmountRangeError);
    // IncTotal and ResetAmount change FAmount without this lock. If one comes in between, the
    // exchange fails, reloads current, and the sum and its checks are done again.
    if (FAmount.compare_exchange_weak(current, static_cast<std::int32_t>(next))) return;
  }
}

void TNestPart::AddAmountWithMirror(std::int32_t n) {
  // AddAmount takes the same lock again, so the lock has to be re-entrant.
  TCSGuard guard(FCriticalSectionB);
  AddAmount(n);
}

void TNestPart::AddTotalWithMirror(std::int32_t n) {
  // FCriticalSection comes before FCriticalSectionB; code that needs both must keep this order, or
  // two threads can block each other.
  TCSGuard guardA(FCriticalSection);
  TCSGuard guardB(FCriticalSectionB);
  AddAmountWithMirror(n);
  FTotal.store(FAmount.load());
}

void TNestPart::ResetAmount() {
  TCSGuard guard(FCriticalSection);
  const std::int32_t total = FTotal.load();
  FAmount.store(total);
  if (auto* mirror = dynamic_cast<TNestPart*>(FMirror)) mirror->FAmount.store(total);
}

void TNestPart::IncTotal(std::int32_t n) {
  if (n <= 0) return;
  FTotal.fetch_add(n);
  FAmount.fetch_add(n);
}

std::int32_t TNestPart::GetMasterAmount() {
  // Takes out the copies received from slaves. A master with 10 copies of its own and 4 from a
  // slave has total 14; at amount 11 it answers 11 − (14 − 10) = 7.
  if (IsMaster()) return GetAmount() - (GetTotal() - FInitTotal);
  return GetAmount();
}

// --- Master and slave ---

void TNestPart::SetMasterInfo(const TMasterInfo& Info) {
  // The first master stays: a second call, or one without a part, changes nothing, so the copies
  // are never handed over twice.
  if (FMasterInfo.Part != nullptr || Info.Part == nullptr) return;
  FMasterInfo = Info;
  // The total must be saved before it is cleared, since the master receives it from FInitTotal.
  FInitTotal = FTotal.load();
  FTotal.store(0);
  FAmount.store(0);
  if (auto* master = dynamic_cast<TNestPart*>(Info.Part)) {
    master->IncTotal(FInitTotal);
    // Once one slave is turned or shifted by more than 1e-6, the flag stays false whatever later
    // slaves bring.
    if (master->GetIsAllSlave00())
      master->FIsAllSlave00 = std::fabs(Info.Angle) <= 1e-6 && Info.Trans.IsZero(1e-6);
  }
}

void TNestPart::SetNewMasterPart(TNestPartShape* Shape) {
  // Swaps the pointer of an existing link only; angle, offset and counts stay as SetMasterInfo
  // left them.
  if (FMasterInfo.Part != nullptr) FMasterInfo.Part = Shape;
}

// --- Other queries ---

TNestPartShape* TNestPart::ShapePart() {
  // A mirror part whose link is gone answers with itself.
  if (IsMirror() && FMirror != nullptr) return FMirror;
  return this;
}

bool TNestPart::IsOnlyOneShape() {
  return FLABPolygons && FLABPolygons->Count() == 1 && (*FLABPolygons)[0].Count() == 1;
}

// --- Mirror part ---

TNestMirrorPart::~TNestMirrorPart() { UnlinkMirror(); }

TNestPart* TNestMirrorPart::SourcePart() const { return dynamic_cast<TNestPart*>(FMirror); }

std::int32_t TNestMirrorPart::GetAmount() {
  if (FMirror != nullptr) return FMirror->GetAmount();
  return TNestPart::GetAmount();
}

std::int32_t TNestMirrorPart::GetTotal() {
  if (FMirror != nullptr) return FMirror->GetTotal();
  return TNestPart::GetTotal();
}

void TNestMirrorPart::AddAmount(std::int32_t n) {
  // Placing a twin uses up the source's stock: with 10 copies left, AddAmount(−1) here takes the
  // source to 9, and GetAmount of both follows. Without a source the part counts for itself.
  if (TNestPart* source = SourcePart()) {
    source->AddAmount(n);
    return;
  }
  TNestPart::AddAmount(n);
}

}  // namespace quorvan
