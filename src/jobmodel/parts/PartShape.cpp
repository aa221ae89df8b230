/*
 * Measures a part's outline for nesting: boxes and centroids by angle, the smallest enclosing
 * rectangle, the hull, symmetry, contact and overlap, estimated area and sort order. The costly
 * results are worked out on first request and then served from maps keyed by angle or from members
 * with a done flag. FCriticalSection guards the boxes and the shape feature, FCriticalSectionB the
 * centroids, rectangle, hull and hole area; code that needs both takes FCriticalSection first, and
 * nested calls take a lock the thread already holds. A shape can also own a mirror twin, and the
 * link back from the twin has to be cleared before either side goes away.
 */
#include "jobmodel/parts/PartShape.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/ArrayInfo.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/GeometryLog.h"
#include "platform/geometry/Line2D.h"
#include "platform/geometry/Symmetry.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;
constexpr double RadToDeg = 180.0 / std::numbers::pi;

// The constructor calls this from its initializer list, so a null document or engine stops
// construction before a pack is made.
TNestEngine& DocumentEngine(TNestDocument* NestDocument) {
  if (NestDocument == nullptr || NestDocument->FNestEngine == nullptr)
    throw ENestError("[Error] TNestPartShape.Create: a part shape needs a nesting document with an engine");
  return *NestDocument->FNestEngine;
}

// The outer loop of every polygon that has one.
template <class TFn>
void ForEachOuterLoop(const TVHPolygonList* Polygons, TFn Fn) {
  if (Polygons == nullptr) return;
  for (const TVHPolygon& polygon : *Polygons) {
    if (!polygon.Empty()) Fn(polygon.Outer());
  }
}

// Merges the outer loops into one point cloud, so that a shape of several polygons gets one common
// hull, rectangle or circle.
TVPoint2DList OuterLoopPoints(const TVHPolygonList* Polygons) {
  TVPoint2DList points;
  ForEachOuterLoop(Polygons, [&points](const TVPolyline2D& loop) {
    points.insert(points.end(), loop.Points().begin(), loop.Points().end());
  });
  return points;
}

// Box of the outer loops turned by Radian about the origin (the turn as TVPolyline2D::Rotate does
// it, so the box is that of the turned copy).
TRect2D TurnedOuterBox(const TVHPolygonList* Polygons, double Radian) {
  // Every point is turned, not the corners of the unturned box: a round outline keeps its size at
  // 45°, while turned box corners would give a box about 1.41 times as wide. With no outer loop
  // the box stays invalid, which GetWidth tests for.
  TRect2D box = TRect2D::Invalid();
  if (Radian == 0.0) {
    ForEachOuterLoop(Polygons, [&box](const TVPolyline2D& loop) { box.Extend(loop.BoundBox()); });
    return box;
  }
  const double c = std::cos(Radian), s = std::sin(Radian);
  ForEachOuterLoop(Polygons, [&](const TVPolyline2D& loop) {
    for (const TPoint2D& p : loop.Points()) box.Extend(TPoint2D(p.x * c - p.y * s, p.x * s + p.y * c));
  });
  return box;
}

int Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

// The turn that brings From onto the direction of To, radians in (−π, π].
double TurnFromTo(const TPoint2D& From, const TPoint2D& To) {
  return std::atan2(From.CrossMul(To), From.DotMul(To));
}

// Keys of two shapes differ when both bounds are exceeded; the answer is sign(right − left).
bool Differ(double Left, double Right, double Absolute, double Relative, double Base) {
  // With 1e-6 as the relative bound, areas of 1,000,000 and 1,000,000.5 count as equal: 0.5
  // exceeds 0.001 but not the relative bound of 1. The tie-breakers then decide.
  const double d = std::fabs(Right - Left);
  return d > Absolute && d > Relative * std::fabs(Base);
}

// Ties of the area comparers: the box area beyond 0.01, then the amount (both descending).
std::int32_t CompareBoxThenAmount(TNestPartShape* Left, TNestPartShape* Right) {
  const double bl = Left->BoundBox().AreaAbs(), br = Right->BoundBox().AreaAbs();
  if (std::fabs(br - bl) > 0.01) return Sign(br - bl);
  const std::int32_t al = Left->GetAmount(), ar = Right->GetAmount();
  return ar > al ? 1 : (ar < al ? -1 : 0);
}

}  // namespace

TNestPartShape::TNestPartShape(TNestDocument* NestDocument)
    : TNestShape(NestDocument),
      FGeometricInfo(std::make_unique<TNestGeometricPack>(DocumentEngine(NestDocument))) {}

TNestPartShape::~TNestPartShape() {
  DropMirror();
  UnlinkMirror();
}

// Steps of one ten-thousandth of a degree: 90.00004 gives 900000, the same key as 90, so angles
// that differ by rounding noise share a cache entry.
std::int32_t TNestPartShape::AngleKey(double Angle) {
  return static_cast<std::int32_t>(std::nearbyint(TMathUtils::NormDeg(Angle) * 10000.0));
}

// Uses the same unit as the overload for doubles, so both fill the same entries. The remainder
// keeps the sign of the dividend, hence the added turn: -90 becomes 270 and the key 2700000.
std::int32_t TNestPartShape::AngleKey(std::int32_t Angle) {
  std::int32_t d = Angle % 360;
  if (d < 0) d += 360;
  return d * 10000;
}

// --- Copying ---

void TNestPartShape::CopyData(TNestShape& Target) {
  auto* target = dynamic_cast<TNestPartShape*>(&Target);
  if (target == nullptr) throw ENestError("[Error] TNestPartShape.CopyData: the target is not a part shape");
  if (target == this) return;
  // Everything needed from this shape is gathered before the target is touched, each lock being
  // released before one of the target's is taken below. This function therefore never holds locks
  // of both shapes, and two shapes copied onto each other do not wait in a circle here.
  TNestGeometricPack* pack = GetGeometricInfo();
  std::unique_ptr<TNestGeometricPack> packClone =
      pack != nullptr ? pack->Clone() : std::make_unique<TNestGeometricPack>(GetNestEngine());
  // The getters work out the rectangle and the hull if that has not happened yet, so the target
  // can be marked done for both. The shape feature and the hole area are taken as they stand,
  // without being worked out.
  TVPolyline2D mabb = GetMabb();
  TVPolyline2D hull = GetConvexHull();
  std::uint8_t feature;
  {
    TCSGuard guard(FCriticalSection);
    feature = FShapeFeature;
  }
  double maxHole;
  {
    TCSGuard guard(FCriticalSectionB);
    maxHole = FMaxHoleArea;
  }

  TNestShape::CopyData(Target);
  if (FLABPolygons) target->FLABPolygons = std::make_unique<TLABHPolygonList>(FLABPolygons->Clone());
  // The twin stays owned by this shape; the target only refers to it.
  if (target->FMirror != FMirror) {
    target->DropMirror();
    target->UnlinkMirror();
    target->FMirror = FMirror;
  }
  target->FGeometricInfo = std::move(packClone);
  target->FIsLock = FIsLock;
  target->FUnitAngle.store(FUnitAngle.load());
  target->FRotCount = FRotCount;
  target->FRotLimit = FRotLimit;
  target->FNumLimit = FNumLimit;
  target->FWidth.store(FWidth.load());
  target->FFillRatio = FFillRatio;
  {
    TCSGuard guard(target->FCriticalSectionB);
    target->FMaxHoleArea = maxHole;
    target->FMabb = std::move(mabb);
    target->FMabbDone = true;
    target->FConvexPoly = std::move(hull);
    target->FConvexDone = true;
  }
  {
    TCSGuard guard(target->FCriticalSection);
    target->FShapeFeature = feature;
  }
  target->FArcType.store(FArcType.load());
}

// --- Per-angle caches ---

TRect2D TNestPartShape::BoxOfKey(std::int32_t Key, double AngleDeg) {
  // The lock is held from lookup to insertion, so a key is computed by one thread only. The box
  // belongs to the exact angle of the first caller; later angles that round to the same key
  // receive that box.
  TCSGuard guard(FCriticalSection);
  auto it = FBoundboxOfAnglePart.find(Key);
  if (it != FBoundboxOfAnglePart.end()) return it->second;
  const TRect2D box = TurnedOuterBox(GetPolygons(), AngleDeg * DegToRad);
  FBoundboxOfAnglePart.emplace(Key, box);
  return box;
}

TRect2D TNestPartShape::BoundBoxOfAngle(double AAngle) { return BoxOfKey(AngleKey(AAngle), AAngle); }

TRect2D TNestPartShape::BoundBoxOfAngle(std::int32_t AAngle) {
  return BoxOfKey(AngleKey(AAngle), static_cast<double>(AAngle));
}

TRect2D TNestPartShape::BoundBox() { return BoundBoxOfAngle(static_cast<std::int32_t>(0)); }

TPoint2D TNestPartShape::GravityOfKey(std::int32_t Key, double AngleDeg) {
  // The same scheme as BoxOfKey, under the other lock. The turn is done on a clone because the
  // stored polygons must keep their orientation. Without polygons the default point is cached as
  // the answer.
  TCSGuard guard(FCriticalSectionB);
  auto it = FGravityDict.find(Key);
  if (it != FGravityDict.end()) return it->second;
  const TVHPolygonList* polygons = GetPolygons();
  TPoint2D centre;
  if (polygons != nullptr) {
    TVHPolygonList copy = polygons->Clone();
    copy.Rotate(AngleDeg * DegToRad);
    centre = copy.GravityOutline();
  }
  FGravityDict.emplace(Key, centre);
  return centre;
}

TPoint2D TNestPartShape::Gravity(double Angle) { return GravityOfKey(AngleKey(Angle), Angle); }

TPoint2D TNestPartShape::Gravity(std::int32_t Angle) {
  return GravityOfKey(AngleKey(Angle), static_cast<double>(Angle));
}

// Height of the centroid within the turned box as a fraction of the box height: with ymin 10,
// height 40 and a centroid at y 20 the result is 0.25. Rounding may leave a tiny negative value,
// which is returned; anything below -1e-6 means centroid and box do not match and throws.
double TNestPartShape::YGravityNorm(double Angle) {
  double result;
  {
    TCSGuard guard(FCriticalSection);
    const TRect2D box = BoundBoxOfAngle(Angle);
    result = (YGravity(Angle) - box.ymin) / box.Height();
  }
  if (result < -1e-6) throw ENestError("Error in FUNC[YGravityNorm]");
  return result;
}

std::size_t TNestPartShape::BoundBoxCacheCount() {
  TCSGuard guard(FCriticalSection);
  return FBoundboxOfAnglePart.size();
}

std::size_t TNestPartShape::GravityCacheCount() {
  TCSGuard guard(FCriticalSectionB);
  return FGravityDict.size();
}

// --- Lazy single values ---

double TNestPartShape::GetWidth() {
  // A negative width means not yet computed. The acquire load pairs with the release store below,
  // so once the value is set callers skip both locks. The second load under the locks catches a
  // thread that finished in the meantime.
  double width = FWidth.load(std::memory_order_acquire);
  if (width >= 0.0) return width;
  TCSGuard guardA(FCriticalSection);
  const TRect2D box = BoundBoxOfAngle(static_cast<std::int32_t>(0));
  TCSGuard guardB(FCriticalSectionB);
  width = FWidth.load(std::memory_order_relaxed);
  if (width < 0.0) {
    // An invalid box yields 0, which counts as computed and is not tried again.
    width = box.IsValid() ? std::min(box.Width(), box.Height()) : 0.0;
    FWidth.store(width, std::memory_order_release);
  }
  return width;
}

// The rectangle is built in a local and moved in afterwards, so an exception in CalcMabb leaves
// the flag unset and the next call tries again. The returned reference outlives the lock; CopyData
// into this shape replaces what it refers to.
const TVPolyline2D& TNestPartShape::GetMabb() {
  TCSGuard guard(FCriticalSectionB);
  if (!FMabbDone) {
    TVPolyline2D mabb;
    CalcMabb(mabb);
    FMabb = std::move(mabb);
    FMabbDone = true;
  }
  return FMabb;
}

void TNestPartShape::CalcMabb(TVPolyline2D& Mabb) {
  const TVPolyline2D hull = TConvexHullCalculator::CalcConvexHull(OuterLoopPoints(GetPolygons()));
  Mabb.Clear();
  // ConvexMABB leaves the four corners open as points 0 to 3, which is the polyline's form here.
  TPolygonBasicAlgo::ConvexMABB(hull, Mabb);
}

const TVPolyline2D& TNestPartShape::GetConvexHull() {
  TCSGuard guard(FCriticalSectionB);
  if (!FConvexDone) {
    FConvexPoly = TConvexHullCalculator::CalcConvexHull(OuterLoopPoints(GetPolygons()));
    FConvexDone = true;
  }
  return FConvexPoly;
}

double TNestPartShape::ConvexArea() { return std::fabs(CalcConvex().Area()); }

double TNestPartShape::CoverCircle(TPoint2D& Centor) {
  TCSGuard guard(FCriticalSection);
  Centor = TPoint2D();
  if (GetShapeFeature() == 3) return CalcCoverCircle(Centor);
  return 0.0;
}

double TNestPartShape::CalcCoverCircle(TPoint2D& Centre) {
  TCSGuard guard(FCriticalSection);
  const TVPoint2DList points = OuterLoopPoints(GetPolygons());
  if (points.empty()) {
    Centre = TPoint2D();
    return 0.0;
  }
  return TPointsBasicAlgo::FindMinCircle(points, Centre);
}

// --- MABB measures ---

TPoint2D TNestPartShape::MabbEdgeVec(bool Short) {
  const TVPolyline2D& mabb = GetMabb();
  if (mabb.Count() < 3) return TPoint2D();
  const TPoint2D e1 = mabb[0] - mabb[1];
  const TPoint2D e2 = mabb[1] - mabb[2];
  // With e1 of length 10 and e2 of length 4 the comparison is true, so Short picks e2 and its
  // opposite picks e1. For equal sides the comparison is false and the two requests still get
  // different edges, so the short and long vectors are always perpendicular neighbours.
  return Short == (e2.SqrLength() < e1.SqrLength()) ? e2 : e1;
}

double TNestPartShape::MabbWidth() { return MabbEdgeVec(true).Length(); }

// Long side over short side, whatever the corner order: 10 by 4 and 4 by 10 both give 2.5. The
// floor of 1e-6 prevents a division by zero, and a rectangle without enough corners counts as
// square.
double TNestPartShape::MabbEdgeRatio() {
  const TVPolyline2D& mabb = GetMabb();
  if (mabb.Count() < 3) return 1.0;
  const double l1 = (mabb[0] - mabb[1]).Length();
  const double l2 = (mabb[1] - mabb[2]).Length();
  const double ratio = l1 / std::max(1e-6, l2);
  return ratio < 1.0 ? 1.0 / ratio : ratio;
}

// FCriticalSection is taken here before GetMabb takes the second lock, which keeps the common lock
// order. The absolute value makes the result independent of the rectangle's winding.
double TNestPartShape::MabbRatio() {
  TCSGuard guard(FCriticalSection);
  return GetHullArea() / std::fabs(GetMabb().Area());
}

// Lays the long side of the rectangle along x and returns the resulting box, with the turn in
// radians in Rot2X.
TRect2D TNestPartShape::MabbBnd(double& Rot2X) {
  const TPoint2D longEdge = MabbEdgeVec(false);
  double angle = TurnFromTo(longEdge, TPoint2D(1.0, 0.0));
  const double turns = angle / std::numbers::pi;
  // The long edge may point towards -x merely because of the corner order. A half turn would leave
  // the box size as it is, so a multiple of π within the tolerance is reported as no turn.
  if (std::fabs(turns - std::nearbyint(turns)) <= 1e-6) angle = 0.0;
  TVPolyline2D copy = GetMabb();
  copy.Rotate(angle);
  Rot2X = angle;
  return copy.BoundBox();
}

// --- Simple measures ---

double TNestPartShape::Length() { return BoundBox().AreaAbs() / GetWidth(); }

// Above a fill of 0.75 the upright box supplies the length, otherwise the rectangle from GetMabb.
// LongEdgeLength switches at the same bound, so both lengths describe the same rectangle.
double TNestPartShape::ShortEdgeLength() { return GetFillRatio() > 0.75 ? GetWidth() : MabbWidth(); }

double TNestPartShape::LongEdgeLength() {
  return GetFillRatio() > 0.75 ? Length() : MabbEdgeVec(false).Length();
}

TNestEngine& TNestPartShape::GetNestEngine() const { return DocumentEngine(FNestDocument); }

// Reduces n extra rotations to those that differ under the part's symmetry; FUnitAngle has to be
// set beforehand. For n = 3 a unit angle of 360 keeps 3, 180 gives 4 · 180 / 360 - 1 = 1, and 90
// gives 0. The result never drops below 0.
void TNestPartShape::SetRotCount(std::int32_t n) {
  const double u = std::nearbyint(FUnitAngle.load());
  const double q = std::nearbyint((static_cast<double>(n) + 1.0) * u / 360.0);
  const std::int32_t count = static_cast<std::int32_t>(std::max(q - 1.0, 0.0));
  FRotCount = count;
  FRotLimit = count;
}

std::int32_t TNestPartShape::PartCount() {
  const TVHPolygonList* polygons = GetPolygons();
  return polygons == nullptr ? 0 : static_cast<std::int32_t>(polygons->Count());
}

bool TNestPartShape::OriShapeIsSameCount(TNestPartShape*) { return false; }

void TNestPartShape::GenerateNestedParts(TNestPlate* APlate, const TPoint2D& Trans, double Radian,
                                         TNestedParts& NestedParts) {
  NestedParts.Add(std::make_unique<TNestedPart>(APlate, this, Trans, Radian));
}

void TNestPartShape::SetGeometricInfo(std::unique_ptr<TNestGeometricPack> Value) {
  FGeometricInfo = std::move(Value);
}

// --- Mirror twin ---

void TNestPartShape::DropMirror() {
  // Both links are cleared before the twin is destroyed, because its destructor runs DropMirror
  // and UnlinkMirror too and would otherwise reach back into this shape. A twin that is only
  // linked is not destroyed, just unlinked.
  if (FOwnedMirror) {
    std::unique_ptr<TNestPartShape> twin = std::move(FOwnedMirror);
    FMirror = nullptr;
    twin->FMirror = nullptr;
    twin.reset();
    return;
  }
  UnlinkMirror();
}

void TNestPartShape::UnlinkMirror() {
  // An owned twin is left alone here; only DropMirror may end that bond, as it must also free the
  // twin.
  if (FMirror == nullptr || FOwnedMirror) return;
  // A twin that owns this shape keeps its link (it still owns this shape); one that merely links
  // back loses the link, so that it never points to a freed shape.
  if (FMirror->FMirror == this && FMirror->FOwnedMirror.get() != this) FMirror->FMirror = nullptr;
  FMirror = nullptr;
}

void TNestPartShape::SetMirror(std::unique_ptr<TNestPartShape> AMirror) {
  if (!AMirror) {
    DropMirror();
    return;
  }
  if (AMirror.get() == this) throw ENestError("[Error] TNestPartShape.SetMirror: a shape is not its own twin");
  if (IsMirror()) throw ENestError("[Error] TNestPartShape.SetMirror: a mirror part never owns its source");
  DropMirror();
  // The newcomer sheds any twin or link of its own first, so that no third shape still points to
  // it once it is tied to this one.
  AMirror->DropMirror();
  FOwnedMirror = std::move(AMirror);
  FMirror = FOwnedMirror.get();
  FMirror->FMirror = this;
}

void TNestPartShape::SetMirror(TNestPartShape* AMirror) {
  if (AMirror == nullptr) {
    DropMirror();
    return;
  }
  // Passing the twin already owned changes nothing; going on would take it from this shape only to
  // hand it back.
  if (AMirror == FOwnedMirror.get()) return;
  TNestPartShape* owner = AMirror->FMirror;
  if (owner == nullptr || owner->FOwnedMirror.get() != AMirror)
    throw ENestError("[Error] TNestPartShape.SetMirror: the twin belongs to no part shape");
  if (IsMirror()) throw ENestError("[Error] TNestPartShape.SetMirror: a mirror part never owns its source");
  // Ownership moves from the former owner to this shape. All checks come before this step, so a
  // refused call leaves the former owner intact. Both old links are cleared so that the overload
  // below finds a twin without ties.
  std::unique_ptr<TNestPartShape> twin = std::move(owner->FOwnedMirror);
  owner->FMirror = nullptr;
  twin->FMirror = nullptr;
  SetMirror(std::move(twin));
}

// --- Orientation and comparison measures ---

double TNestPartShape::UnitAngleOfSymmetry(double SymmetryDegrees, std::size_t LoopPoints, const TRect2D& Box) {
  // A quarter-turn symmetry on a loop of fewer than 100 points is accepted only when the box is
  // nearly square. A box of 100 by 101 keeps 90 (1 % off), 100 by 102 falls back to 180 (2 %), and
  // so does 2000 by 2016, whose sides differ by more than 15.
  if (LoopPoints < 100 && TMathUtils::SameValue(SymmetryDegrees, 90.0, 0.001)) {
    const double w = Box.Width(), h = Box.Height();
    const double d = std::fabs(w - h);
    if (d > 15.0 || d / std::min(w, h) > 0.015) return 180.0;
  }
  return SymmetryDegrees;
}

void TNestPartShape::CalcUnitAngle() {
  // An outline that nearly fills its box is treated as a rectangle, which spares the symmetry
  // search: 90 for equal sides, otherwise 180.
  if (GetFillRatio() > 0.98) {
    FUnitAngle = TMathUtils::SameValue(Length(), GetWidth(), 1e-4) ? 90.0 : 180.0;
    return;
  }
  const TVHPolygonList* polygons = GetPolygons();
  if (polygons == nullptr || polygons->Empty() || (*polygons)[0].Empty()) {
    FUnitAngle = 360.0;  // no outline, no symmetry
    return;
  }
  TVPolyline2D loop = (*polygons)[0].Outer().Clone();
  const std::size_t n = loop.Count();
  if (n > 220 && GetHullArea() > 0.1) {
    // The tolerance grows with the point count: 320 points give 0.0065 + 0.048 = 0.0545, and from
    // 344 points on it stays at 0.056. A simplified loop of three points or fewer is discarded and
    // the full loop kept.
    const double tol = std::min(0.008, static_cast<double>(n - 220) * 0.0065 / 100.0) + 0.048;
    TVPolyline2D simplified = DPSimplify(loop, tol, true);
    if (simplified.Count() > 3) loop = std::move(simplified);
  }
  loop.CheckClosed();
  // Counted after the simplification, so a dense outline reduced below 100 points comes under the
  // box test of UnitAngleOfSymmetry. It must be read before the loop is moved into the work list.
  const std::size_t loopPoints = loop.Count();
  TVHPolygonList work;
  work.Add(TVHPolygon(std::move(loop)));
  TPoint2D centre;
  const double turn = TSymmetryFinder::CalcSymmetry(work, 2, 2, centre, 0.002);
  FUnitAngle = UnitAngleOfSymmetry(turn * RadToDeg, loopPoints, BoundBox());
}

// Adds up the edges lying on the border of Abnd, each as a share of the matching side of Scale. A
// 40 by 20 rectangle touching on all four sides scores 1 per side, 4 in total.
double TNestPartShape::CalcContactRatio(const TVHPolygonList& Polygons, const TRect2D& Abnd, const TRect2D& Scale) {
  double sum = 0.0;
  const double w = Scale.Width(), h = Scale.Height();
  ForEachOuterLoop(&Polygons, [&](const TVPolyline2D& loop) {
    for (std::size_t i = 0; i + 1 < loop.Count(); ++i) {
      const TLine2D segment(loop[i], loop[i + 1]);
      const double len = segment.Length();
      // The tolerance is 0.5 % of the edge length with a floor of 0.01: an edge of 10 may be 0.05
      // off, and the floor applies to edges shorter than 2.
      switch (segment.OnBorder(Abnd, std::max(0.01, len * 0.005))) {
        case 0:
        case 2:
          sum += len / w;
          break;
        case 1:
        case 3:
          sum += len / h;
          break;
        default:
          break;
      }
    }
  });
  return sum;
}

double TNestPartShape::ContactRatio(const TRect2D& Abnd) {
  const TVHPolygonList* polygons = GetPolygons();
  return polygons == nullptr ? 0.0 : CalcContactRatio(*polygons, Abnd, BoundBox());
}

double TNestPartShape::ContactRatio(double Radian, const TPoint2D& Trans, const TRect2D& Abnd) {
  const TVHPolygonList* polygons = GetPolygons();
  if (polygons == nullptr) return 0.0;
  TVHPolygonList copy = polygons->Clone();
  // The turn has to come before the shift, since it is made about the origin and would otherwise
  // swing the shift along. The scale box stays unshifted because only its width and height are
  // used.
  copy.Rotate(Radian);
  copy.Move(Trans);
  return CalcContactRatio(copy, Abnd, BoundBoxOfAngle(Radian * RadToDeg));
}

double TNestPartShape::ContactRatio() { return ContactRatio(BoundBox()); }

// Share of the turned and shifted box that is covered by the boxes of parts already placed. Each
// placed box is counted by itself, so where several overlap the sum can exceed 1.
double TNestPartShape::OverlapRatio(TNestPlate* NestedPlate, double Radian, const TPoint2D& Trans) {
  if (NestedPlate == nullptr || FNestDocument == nullptr) return 0.0;
  const TRect2D r = BoundBoxOfAngle(Radian * RadToDeg).Offset(Trans);
  const double area = r.AreaAbs();
  if (!(area > 0.0)) return 0.0;
  const std::vector<std::int64_t> ids = GetNestEngine().GetNestedPartByBoundbox(*NestedPlate, r);
  double sum = 0.0;
  for (const std::int64_t id : ids) {
    TNestedPart* placed = FNestDocument->GetNestedPart(id);
    if (placed == nullptr) continue;
    const TRect2D box = placed->BoundBox();
    const TRect2D common(std::max(r.xmin, box.xmin), std::max(r.ymin, box.ymin), std::min(r.xmax, box.xmax),
                         std::min(r.ymax, box.ymax));
    if (common.IsValid()) sum += common.AreaAbs() / area;
  }
  return sum;
}

double TNestPartShape::NestArea() {
  // The geometric mean of three areas, from the hull, the rectangle and the upright box: 80, 100
  // and 125 give 100.
  return std::cbrt(GetHullArea() * std::fabs(GetMabb().Area()) * BoundBox().AreaAbs());
}

double TNestPartShape::OccupiedArea(bool WithGap) {
  const TRect2D b = BoundBox();
  const double box = b.AreaAbs();
  const double f = GetFillRatio();
  const double h = GetHullArea();
  double result;
  // The fuller the box, the closer the estimate stays to the box area. With a box of 100, a hull
  // of 97 in the second tier gives 99, and a hull of 81 in the third gives 90. At 0.6 or less the
  // rectangle from GetMabb replaces the box, which can be far too large for a slanted part.
  if (f > 0.98) {
    result = box;
  } else if (f > 0.96) {
    result = (2.0 * box + h) / 3.0;
  } else if (f > 0.6) {
    result = std::sqrt(h * box);
  } else {
    result = std::sqrt(h * std::fabs(GetMabb().Area()));
  }
  // The allowance for spacing grows with the sides relative to the area: a 100 by 50 box with a
  // gap of 4 gives 4 · 0.5 · 150 / 5000 + 1 = 1.06.
  if (WithGap) result *= GetGapDist() * 0.5 * (b.Width() + b.Height()) / box + 1.0;
  return result;
}

double TNestPartShape::UnnestedHull(bool WithGap) {
  double result = GetHullArea() * GetAmount();
  // The gap counts only up to 8, so the surcharge ends at 12 %; a gap of 4 adds 6 %.
  if (WithGap) result *= std::min(GetGapDist(), 8.0) * 0.015 + 1.0;
  return result;
}

TPoint2D TNestPartShape::FindAInnerPoint(double RotDeg) {
  const TVHPolygonList* polygons = GetPolygons();
  if (polygons == nullptr || polygons->Empty() || (*polygons)[0].Empty()) return TPoint2D();
  TVPolyline2D copy = (*polygons)[0].Outer().Clone();
  copy.Rotate(RotDeg * DegToRad);
  TPoint2D point;
  // When no inner point is found, the centre of the turned box stands in, and on a concave outline
  // that centre can lie outside the material.
  if (FindInnerPoint(copy, point)) return point;
  return copy.BoundBox().CenterPoint();
}

// Long side is compared with long side and short with short, so a quarter turn is allowed for: a
// 100 by 50 box fits 60 by 110. The comparison is strict, so an exact fit passes only with a
// positive Margin, which shrinks the box.
bool TNestPartShape::HoldBy(double A, double B, double Margin) {
  const TRect2D box = BoundBox();
  const double bigSide = std::max(A, B), smallSide = std::min(A, B);
  const double w = box.Width() - Margin, h = box.Height() - Margin;
  return std::max(w, h) < bigSide && std::min(w, h) < smallSide;
}

// A positive result puts Left after Right, so larger hulls come first: 200 against 300 gives 1.
std::int32_t TNestPartShape::CompareByHullArea(TNestPartShape* Left, TNestPartShape* Right) {
  const double l = Left->GetHullArea(), r = Right->GetHullArea();
  if (Differ(l, r, 0.001, 1e-6, l)) return Sign(r - l);
  return CompareBoxThenAmount(Left, Right);
}

std::int32_t TNestPartShape::CompareByArea(TNestPartShape* Left, TNestPartShape* Right) {
  const double l = Left->GetArea(), r = Right->GetArea();
  if (Differ(l, r, 0.001, 1e-6, l)) return Sign(r - l);
  return CompareBoxThenAmount(Left, Right);
}

// Ascending, unlike the area comparers: the lower number comes first, and equal numbers are a tie
// with no further criterion.
std::int32_t TNestPartShape::CompareByNestPriority(TNestPartShape* Left, TNestPartShape* Right) {
  const std::int32_t l = Left->GetNestPriority(), r = Right->GetNestPriority();
  return l > r ? 1 : (l < r ? -1 : 0);
}

// The key rewards both size and a well-filled box: an area of 100 scores 10 in a box of 100 and 5
// in a box of 200. Higher scores come first, and ties go to the hull area.
std::int32_t TNestPartShape::CompareByValue(TNestPartShape* Left, TNestPartShape* Right) {
  const double al = Left->GetArea(), ar = Right->GetArea();
  const double l = al * std::sqrt(al) / Left->BoundBox().AreaAbs();
  const double r = ar * std::sqrt(ar) / Right->BoundBox().AreaAbs();
  if (Differ(l, r, 0.001, 1e-6, al)) return Sign(r - l);
  return CompareByHullArea(Left, Right);
}

std::int32_t TNestPartShape::CompareByWeightedPerimeter(TNestPartShape* Left, TNestPartShape* Right) {
  const TRect2D bl = Left->BoundBox(), br = Right->BoundBox();
  const double hl = Left->GetHullArea(), hr = Right->GetHullArea();
  // Half the box perimeter times the root of the hull area, so long, thin parts move ahead of
  // compact ones with the same hull.
  const double l = (bl.Width() + bl.Height()) * std::sqrt(hl);
  const double r = (br.Width() + br.Height()) * std::sqrt(hr);
  if (Differ(l, r, 0.001, 1e-9, std::max(hl, hr))) return Sign(r - l);
  return CompareByHullArea(Left, Right);
}

void TNestPartShape::OutputGeometry(const std::string& FileName, double Angle) {
  if (!TGeometryLog::Enabled()) return;
  const TVHPolygonList* polygons = GetPolygons();
  if (polygons == nullptr) return;
  std::vector<TVPolyline2D> loops;
  const double radian = Angle * DegToRad;
  for (const TVHPolygon& polygon : *polygons) {
    // All rings are written, holes included, and the turn is applied to the copies in the list, so
    // the part itself is unchanged.
    for (const TVPolyline2D& ring : polygon.Rings()) {
      loops.push_back(ring);
      loops.back().Rotate(radian);
    }
  }
  TGeometryLog::OutputDebugGeometry(loops, Format("%s", FileName.c_str()));
}

void TNestPartShape::OutputArrayPolygons(const std::string&, double, const TArrayInfo&) {}

}  // namespace quorvan
