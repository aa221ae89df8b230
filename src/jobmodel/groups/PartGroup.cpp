/*
 * Treats several placed shapes as one part: each member is a shape with a rotation and a
 * translation, and may itself be a group. Areas, amounts, polygons and the geometric pack are
 * gathered from the members, with nested placements composed from the inside out, and mostly kept
 * until the group changes. Rotate turns the kept geometry in place, whereas Translate and
 * RenewShape drop it for rebuilding on demand. FCriticalSection (lock A) guards the measures and
 * FCriticalSectionB (lock B) the members' geometry; methods that take both take A first, and both
 * are entered again by nested calls. TFreeRotGroup adds a stored best array.
 */
#include "jobmodel/groups/PartGroup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "containers/MinHeap.h"
#include "containers/RTree.h"
#include "engine/EngineUtils.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/GeometryUtils.h"
#include "platform/geometry/Line2D.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;
constexpr double RadToDeg = 180.0 / std::numbers::pi;


// (Radian, Trans) followed by (OuterRadian, OuterTrans).
void Compose(double Radian, const TPoint2D& Trans, double OuterRadian, const TPoint2D& OuterTrans, double& OutRadian,
             TPoint2D& OutTrans) {
  TGeometryUtils::CalcEqualRotateAndTrans(Radian, Trans, OuterRadian, OuterTrans, OutRadian, OutTrans);
}

// Answers null for a plain shape and for a null pointer alike.
TNestPartGroup* AsGroup(TNestPartShape* Shape) { return dynamic_cast<TNestPartGroup*>(Shape); }

// Calls Fn(shape, radian, trans) for every base part of the members, with the composite transform
// followed by (Radian, Trans). A member group's members are read under its lock B.
template <class TFn>
void ForEachBasePart(const TNestedParts& Members, double Radian, const TPoint2D& Trans, TFn& Fn) {
  // This list itself is read without a lock here, so the caller has to hold lock B of the group
  // that owns it.
  for (const TNestedPart* member : Members) {
    double r = 0.0;
    TPoint2D t;
    // The member's own placement goes in first and the outer one second. Swapped, the outer
    // rotation would no longer carry the member's offset round with it.
    Compose(member->Radian(), member->Trans(), Radian, Trans, r, t);
    if (TNestPartGroup* inner = AsGroup(member->Part())) {
      TCSGuard guard(inner->FCriticalSectionB);
      ForEachBasePart(inner->NestedParts(), r, t, Fn);
    } else {
      Fn(member->Part(), r, t);
    }
  }
}

// The box of Rect turned by Angle degrees about the origin.
TRect2D RotateAABB(const TRect2D& Rect, double Angle) {
  const double r = Angle * DegToRad;
  // Starting from an invalid box lets the first corner define it. The result encloses the turned
  // rectangle, so at oblique angles it is larger: a unit square at 45 degrees gives a box about
  // 1.414 wide.
  TRect2D box = TRect2D::Invalid();
  for (const TPoint2D& p :
       {Rect.MinPoint(), TPoint2D(Rect.xmax, Rect.ymin), Rect.MaxPoint(), TPoint2D(Rect.xmin, Rect.ymax)})
    box.Extend(p.Rotated(r));
  return box;
}

// The segments of a ring (a closing segment when it is not closed).
std::vector<TLine2D> RingSegments(const TVPolyline2D& Ring) {
  std::vector<TLine2D> segments;
  const std::size_t n = Ring.Count();
  // Written as i + 1 < n because n is unsigned: n - 1 would wrap round for an empty ring.
  for (std::size_t i = 0; i + 1 < n; ++i) segments.emplace_back(Ring[i], Ring[i + 1]);
  // Two points already have their one segment, and closing them would only repeat it. Three open
  // points give two segments plus the closing one.
  if (n > 2 && !Ring.IsClosed()) segments.emplace_back(Ring.Last(), Ring.First());
  return segments;
}

// The smallest distance between the boundaries of two rings: 0 when they meet.
double MinPolyDistance(const TVPolyline2D& A, const TVPolyline2D& B) {
  const std::vector<TLine2D> sa = RingSegments(A), sb = RingSegments(B);
  double best = std::numeric_limits<double>::max();
  for (const TLine2D& a : sa)
    for (const TLine2D& b : sb) {
      if (a.RelationWithSegLine(b, 0.0) != lrApart) return 0.0;
      // Two segments that do not meet are nearest at an end point of one of them, so four
      // point-to-segment distances are enough.
      best = std::min({best, a.DistanceLimit(b.P1), a.DistanceLimit(b.P2), b.DistanceLimit(a.P1),
                       b.DistanceLimit(a.P2)});
    }
  // A ring of one point has no segment, so the points are compared instead. When a ring has no
  // points either, the largest double is returned, which fails any upper limit a caller tests.
  if (sa.empty() || sb.empty()) {
    for (const TPoint2D& p : A.Points())
      for (const TPoint2D& q : B.Points()) best = std::min(best, p.DistanceTo(q));
  }
  return best;
}

// The outer ring of a member's shape at the member's placement, moved further by Extra.
TVPolyline2D PlacedOuter(const TNestedPart& Member, const TPoint2D& Extra) {
  TVPolyline2D ring = Member.Outline();
  ring.Move(Extra);
  return ring;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and copies

std::uint64_t TNestPartGroup::NextSerial() {
  // The counter is atomic, so threads asking at the same time get different numbers. The first
  // number handed out is 1.
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1) + 1;
}

TNestPartGroup::TNestPartGroup(TNestDocument* NestDocument, double Gap) : TNestPartShape(NestDocument) {
  // The values set here mark what is not known yet: a fill ratio below 0 makes GetFillRatio
  // calculate it, and a hull area of 0 makes GetHullArea sum the members.
  FGapDist = Gap;
  FHullArea = 0.0;
  FFillRatio = -1.0;
}

TNestPartGroup::TNestPartGroup(TNestPartShape* ShapeA, TNestPartShape* ShapeB, double RadianA, double RadianB,
                               const TPoint2D& TransA, const TPoint2D& TransB, bool Commoned)
    : TNestPartGroup(ShapeA != nullptr ? ShapeA->NestDocument() : nullptr,
                     ShapeA != nullptr ? ShapeA->GetGapDist() : 0.0) {
  // The delegated constructor runs before this test, which is why the initialiser checks ShapeA
  // for null itself. Members are added before GetPolygons, because that call fixes the polygon
  // list.
  if (ShapeA == nullptr || ShapeB == nullptr) throw ENestError("Error Input!");
  InitAsPair(Commoned);
  AddMember(ShapeA, TransA, RadianA);
  AddMember(ShapeB, TransB, RadianB);
  GetPolygons();
}

namespace {

// Checks the list and its first shape before the constructor below reads the document and gap
// through them in its initialiser.
TNestPartShape* FirstShapeOf(const TNestedParts& PlacedParts) {
  if (PlacedParts.Empty()) throw ENestError("Error Input!");
  TNestPartShape* shape = PlacedParts.First()->Part();
  if (shape == nullptr) throw ENestError("Error Input!");
  return shape;
}

}  // namespace

TNestPartGroup::TNestPartGroup(const TNestedParts& PlacedParts, bool Commoned)
    : TNestPartGroup(FirstShapeOf(PlacedParts)->NestDocument(), FirstShapeOf(PlacedParts)->GetGapDist()) {
  InitAsPair(Commoned);
  // One locked member locks the group. The flag is set after the loop, since InitAsPair has just
  // cleared it.
  bool locked = false;
  for (const TNestedPart* placed : PlacedParts) {
    if (placed->Part() == nullptr) throw ENestError("Error Input!");
    AddMember(placed->Part(), placed->Trans(), placed->Radian());
    locked = locked || placed->Part()->IsLock();
  }
  TNestPartShape::FIsLock = locked;
  GetPolygons();
}

TNestPartGroup::~TNestPartGroup() = default;

void TNestPartGroup::InitAsPair(bool Commoned) {
  FMaxPart = nullptr;
  SetRotCount(0);
  SetIsCommoned(Commoned);
  TNestPartShape::FIsLock = false;
  FAlgType = 0;
  FUsedNum = 0;
  FProgNum = MaxInt;
}

// Adding a member clears nothing that is already kept. Members therefore go in before the first
// GetPolygons or GetGeometricInfo, or RenewShape has to follow; otherwise the new member is absent
// from the kept geometry.
TNestedPart* TNestPartGroup::AddMember(TNestPartShape* Shape, const TPoint2D& Trans, double Radian) {
  if (Shape == nullptr) throw ENestError("[Error] TNestPartGroup.AddMember: a member needs a shape");
  return FNestedParts.Add(std::make_unique<TNestedPart>(nullptr, Shape, Trans, Radian));
}

// Members are appended, so Target has to start empty. Lock B of this group is given up before
// Target builds its polygons, which takes Target's own lock B.
void TNestPartGroup::CloneInto(TNestPartGroup& Target) {
  {
    TCSGuard guard(FCriticalSectionB);
    for (const TNestedPart* member : FNestedParts) Target.FNestedParts.Add(member->Clone());
  }
  Target.GetPolygons();
  CopyData(Target);
}

std::unique_ptr<TNestPartGroup> TNestPartGroup::Clone() {
  auto group = std::make_unique<TNestPartGroup>(FNestDocument, FGapDist);
  CloneInto(*group);
  return group;
}

void TNestPartGroup::CopyData(TNestShape& Target) {
  auto* target = dynamic_cast<TNestPartGroup*>(&Target);
  if (target == nullptr) throw ENestError("[Error] TNestPartGroup.CopyData: the target is not a part group");
  if (target == this) return;
  // The target receives the summed hull area as a stored value, so from 1e-6 upwards it answers
  // GetHullArea without asking its members.
  const double hull = GetHullArea();
  double fill, score;
  {
    // The guarded values are read under this group's lock and written later under the target's.
    // The two are not held together, so two groups copied into each other on different threads
    // cannot block each other here.
    TCSGuard guard(FCriticalSection);
    fill = FFillRatio;
    score = FScore;
  }
  target->FArea.store(FArea.load());
  target->FGapDist = FGapDist;
  target->FID = FID;
  target->FHullArea = hull;
  target->FNestStatus = FNestStatus;
  target->FIsCommoned = FIsCommoned;
  target->FAlgType = FAlgType;
  target->FProgNum = FProgNum;
  target->FIsLock = TNestPartShape::FIsLock;
  TCSGuard guard(target->FCriticalSection);
  target->FFillRatio = fill;
  target->FScore = score;
}

// ---------------------------------------------------------------------------------------------
// Amounts

void TNestPartGroup::CollectPartGroupAmount(TShapeCountDict& Counts) {
  // Descends into member groups and counts their base parts by origin part. A group of A and a
  // pair (A, B) gives A 2 and B 1, where CollectShapeAmount counts A once and the pair's origin
  // once.
  for (const TNestedPart* member : FNestedParts) {
    if (TNestPartGroup* inner = AsGroup(member->Part())) {
      inner->CollectPartGroupAmount(Counts);
      continue;
    }
    TNestPartShape* origin = member->GetOriginPart();
    if (std::int32_t* count = Counts.Find(origin)) ++*count;
    else Counts.Add(origin, 1);
  }
}

void TNestPartGroup::CollectShapeAmount(TShapeCountDict& Counts) {
  for (const TNestedPart* member : FNestedParts) {
    TNestPartShape* origin = member->GetOriginPart();
    if (std::int32_t* count = Counts.Find(origin)) ++*count;
    else Counts.Add(origin, 1);
  }
}

TShapeCountDict TNestPartGroup::ShapeAmount() {
  TShapeCountDict counts;
  CollectShapeAmount(counts);
  return counts;
}

TShapeCountDict TNestPartGroup::PartsAmount() {
  TShapeCountDict counts;
  CollectPartGroupAmount(counts);
  return counts;
}

std::int32_t TNestPartGroup::ExpandedPartCount() {
  std::int32_t sum = 0;
  for (const auto& [shape, count] : PartsAmount()) sum += count;
  return sum;
}

// The number of whole groups the amounts allow, set by the scarcest part. With 7 of A at two per
// group and 2 of B at one per group, the answer is min(3, 2) = 2. Counts start at 1, so the
// division is defined. A group without members answers MaxInt.
std::int32_t TNestPartGroup::GetAmount() {
  std::int32_t result = MaxInt;
  for (const auto& [shape, count] : PartsAmount()) result = std::min(result, shape->GetAmount() / count);
  return result;
}

std::int32_t TNestPartGroup::GetTotal() {
  std::int32_t result = MaxInt;
  for (const auto& [shape, count] : PartsAmount()) result = std::min(result, shape->GetTotal() / count);
  return result;
}

std::int32_t TNestPartGroup::CalcAmountBy(const TShapeCountDict& Available) {
  std::int32_t result = MaxInt;
  for (const auto& [shape, count] : PartsAmount()) {
    if (result < 1) break;
    const std::int32_t* available = Available.Find(shape);
    // A part missing from Available counts as none left, so not one group can be made.
    if (available == nullptr) return 0;
    result = std::min(result, *available / count);
  }
  return result;
}

bool TNestPartGroup::PartAmountEnough(std::int32_t n) {
  for (const auto& [shape, count] : PartsAmount()) {
    std::int32_t amount = shape->GetAmount();
    // Dividing the amount avoids the overflow that n * count could cause. With amount 7, n 3 and
    // count 2, 7 / 3 = 2 is enough, just as 7 >= 6. Values of n below 2 ask for a single group.
    if (n >= 2) amount /= n;
    if (amount < count) return false;
  }
  return true;
}

void TNestPartGroup::AddAmountWithMirror(std::int32_t n) {
  // Goes by members and not by distinct shapes: a shape used by two members gets the call twice.
  for (const TNestedPart* member : FNestedParts) member->Part()->AddAmountWithMirror(n);
}

std::int32_t TNestPartGroup::PartCount() { return FNestedParts.Count(); }

// ---------------------------------------------------------------------------------------------
// Measures

double TNestPartGroup::GetArea() {
  GetPolygons();
  // An area below 1e-12 counts as not calculated. Two threads may both form the sum, and the
  // atomic store then keeps one of the two results.
  if (FArea.load() < 1e-12) {
    double sum = 0.0;
    for (const TNestedPart* member : FNestedParts) sum += member->Part()->GetArea();
    FArea.store(sum);
  }
  return FArea.load();
}

double TNestPartGroup::GetHullArea() {
  // The sum is not stored here, so it is formed again on each call until a stored value of at
  // least 1e-6 exists.
  if (FHullArea >= 1e-6) return FHullArea;
  return FHullArea + TotalHullArea();
}

double TNestPartGroup::TotalHullArea() {
  double sum = 0.0;
  for (const TNestedPart* member : FNestedParts) sum += member->Part()->GetHullArea();
  return sum;
}

double TNestPartGroup::GetFillRatio() {
  TCSGuard guard(FCriticalSection);
  // Hull areas of the members over the area of the group's box: two hulls of 30 in a box of 80
  // give 0.75. A box without area gives 0, which counts as calculated and is kept until the caches
  // are cleared.
  if (FFillRatio < 0.0 && !FNestedParts.Empty()) {
    const double box = BoundBox().AreaAbs();
    FFillRatio = box > 1e-12 ? GetHullArea() / box : 0.0;
  }
  return FFillRatio;
}

double TNestPartGroup::GetMaxHole() {
  TCSGuard guard(FCriticalSection);
  if (FMaxHoleArea < 0.0) {
    for (const TNestedPart* member : FNestedParts) {
      const double hole = member->Part()->GetMaxHole();
      if (hole > FMaxHoleArea) FMaxHoleArea = hole;
    }
  }
  return FMaxHoleArea;
}

TNestPartShape* TNestPartGroup::GetMaxPart() {
  TCSGuard guard(FCriticalSection);
  // Compares the direct members only, so the answer may itself be a group. Equal hulls keep the
  // earlier member, and the result stays null when no hull area is above 0.
  if (FMaxPart == nullptr) {
    double best = 0.0;
    for (const TNestedPart* member : FNestedParts) {
      const double hull = member->Part()->GetHullArea();
      if (hull > best) {
        best = hull;
        FMaxPart = member->Part();
      }
    }
  }
  return FMaxPart;
}

std::int32_t TNestPartGroup::GetNestPriority() {
  TCSGuard guard(FCriticalSection);
  // Follows the first member on each call, so a changed priority of that shape shows up at once.
  // An empty group keeps its last value.
  if (!FNestedParts.Empty()) FNestPriority = FNestedParts.First()->Part()->GetNestPriority();
  return FNestPriority;
}

double TNestPartGroup::HoleArea(double MinHole) {
  double sum = 0.0;
  for (const TNestedPart* member : FNestedParts) sum += member->Part()->HoleArea(MinHole);
  return sum;
}

double TNestPartGroup::GetPartFillRatio(std::int32_t Index) {
  if (Index < 0 || Index >= FNestedParts.Count()) return 0.0;
  return FNestedParts[Index]->Part()->GetFillRatio();
}

double TNestPartGroup::GetScore() {
  TCSGuard guard(FCriticalSection);
  if (FScore <= 1e-12 && !FNestedParts.Empty()) CalcScore();
  return FScore;
}

// Compares the group's fill with the mean fill of its members, each in its own box at its placed
// angle. A group fill of 0.8 against a mean of 0.64 gives 50 * 0.8 / 0.64 = 62.5; a score of 50
// means the group fills its box as well as its members fill theirs on average.
void TNestPartGroup::CalcScore() {
  TCSGuard guard(FCriticalSection);
  const std::int32_t n = FNestedParts.Count();
  if (n == 0) return;
  double sum = 0.0;
  for (const TNestedPart* member : FNestedParts) {
    TNestPartShape* shape = member->Part();
    const double box = shape->BoundBoxOfAngle(member->GetAngle()).AreaAbs();
    if (box > 1e-12) sum += shape->GetHullArea() / box;
  }
  // The tiny addend keeps the divisor above zero when every member's box lacks area.
  const double m = (1e-38 + sum) / n;
  FScore = 50.0 * GetFillRatio() / m;
}

double TNestPartGroup::GetOriScore() {
  if (FNestedParts.Empty()) return 0.001;
  // A pair whose first member stands at a regular angle uses the ordinary score. Other groups are
  // measured against the first member's own fill ratio, which does not depend on how that member
  // is placed.
  if (FNestedParts.Count() == 2 && IsRegularAngle(FNestedParts.First()->GetAngle(), 1e-6)) return GetScore();
  const double first = FNestedParts.First()->Part()->GetFillRatio();
  return first > 1e-12 ? 50.0 * GetFillRatio() / first : 0.0;
}

// This and the next two tests read the stored values without calculating them. CalcScore has to
// run first: an unset fill ratio of −1 fails the two good tests and passes the bad one.
bool TNestPartGroup::IsGoodGroup() {
  TCSGuard guard(FCriticalSection);
  return FFillRatio > 0.75 && FScore > 54.9;
}

bool TNestPartGroup::IsVeryGood() {
  TCSGuard guard(FCriticalSection);
  return FFillRatio > 0.85 && FScore > 75.0;
}

bool TNestPartGroup::IsBadGroup() {
  TCSGuard guard(FCriticalSection);
  // With a fill of 0.2 the score decides: 70 makes the group bad, 85 does not. Below 0.15 the
  // score has no say.
  return FFillRatio < 0.15 || (FFillRatio < 0.22 && FScore < 80.0);
}

// Needs a higher fill and one equal side with the other side shorter, such as 100 × 40 against 100
// × 45. Groups that differ in both sides are better in neither direction, so this is no ordering
// to sort by.
bool TNestPartGroup::BetterThan(TNestPartGroup& Other) {
  if (!(GetFillRatio() > Other.GetFillRatio())) return false;
  if (TMathUtils::SameValue(GetWidth(), Other.GetWidth(), 0.001) && Length() < Other.Length()) return true;
  if (TMathUtils::SameValue(Length(), Other.Length(), 0.001)) return GetWidth() < Other.GetWidth();
  return false;
}

std::int32_t TNestPartGroup::CompareByProgNum(TNestPartGroup* Left, TNestPartGroup* Right) {
  // Higher numbers sort first. The difference is taken in 64 bits because a number may be MaxInt,
  // and subtracting a negative one from it would overflow 32 bits.
  const std::int64_t d = static_cast<std::int64_t>(Right->FProgNum) - Left->FProgNum;
  if (d != 0) return d > 0 ? 1 : -1;
  return CompareByArea(Left, Right);
}

// ---------------------------------------------------------------------------------------------
// Geometry

TVHPolygonList* TNestPartGroup::GetPolygons() {
  TCSGuard guard(FCriticalSectionB);
  // The list is built on the first call, and the returned pointer refers to the group's own list,
  // which RenewShape empties. A group that yields no polygons tries again on each call.
  if (!FPolygons.Empty()) return &FPolygons;
  auto add = [this](TNestPartShape* shape, double r, const TPoint2D& t) {
    const TVHPolygonList* polygons = shape->GetPolygons();
    if (polygons == nullptr) return;
    for (const TVHPolygon& polygon : *polygons) {
      // Works on a clone, as several members can share one shape. The turn comes before the move
      // because a rotation about the origin would also swing the offset.
      TVHPolygon copy = polygon.Clone();
      copy.Rotate(r);
      copy.Move(t);
      FPolygons.Add(std::move(copy));
    }
  };
  ForEachBasePart(FNestedParts, 0.0, TPoint2D(), add);
  return &FPolygons;
}

TNestGeometricPack* TNestPartGroup::GetGeometricInfo() {
  TCSGuard guard(FCriticalSectionB);
  TNestGeometricPack* pack = FGeometricInfo.get();
  // An empty pack means not built yet. A member shape with several entries adds them all, so the
  // pack can hold more entries than the group has members. RenewShape replaces the pack object, so
  // a pointer kept across it is no longer valid.
  if (pack->Count() == 0) {
    auto add = [pack](TNestPartShape* shape, double r, const TPoint2D& t) {
      const TNestGeometricPack* own = shape->GetGeometricInfo();
      if (own == nullptr) return;
      for (std::int32_t j = 0; j < own->Count(); ++j) {
        double rj = 0.0;
        TPoint2D tj;
        Compose(own->GetRadian(j), own->GetTrans(j), r, t, rj, tj);
        pack->Add(own->GetNestPart(j), tj, rj);
      }
    };
    ForEachBasePart(FNestedParts, 0.0, TPoint2D(), add);
  }
  return pack;
}

// Drops what is derived from the placement but leaves the polygons, the pack and FScore. The
// callers turn or discard the first two themselves and run CalcScore afterwards.
void TNestPartGroup::ClearGeometryCaches() {
  FBoundboxOfAnglePart.clear();
  FGravityDict.clear();
  FFillRatio = -1.0;
  FMabb.Clear();
  FMabbDone = false;
  FConvexPoly.Clear();
  FConvexDone = false;
  FWidth.store(-1.0);
  SetMirror(nullptr);
}

void TNestPartGroup::Rotate(double Radian) {
  TCSGuard guardA(FCriticalSection);
  TCSGuard guardB(FCriticalSectionB);
  const double radian = RadianStdFixAccuracy(Radian);
  // The pack is fetched before any member changes. Built later, it would start from turned members
  // and then be turned a second time.
  TNestGeometricPack* pack = GetGeometricInfo();
  pack->Rotate(radian);
  FGravityDict.clear();
  // When entries and members match one to one, the members take their placement from the turned
  // pack, so the two cannot drift apart by rounding. A member group or a shape with an offset
  // entry rules this out, and each member is then composed with the rotation.
  bool readBack = pack->Count() == FNestedParts.Count();
  for (std::int32_t i = 0; readBack && i < FNestedParts.Count(); ++i) {
    TNestPartShape* shape = FNestedParts[i]->Part();
    const TNestGeometricPack* own = AsGroup(shape) == nullptr ? shape->GetGeometricInfo() : nullptr;
    // Entry i is the member's own placement only when its shape's one entry sits at the origin.
    readBack = own != nullptr && own->Count() == 1 && own->GetTrans(0).IsZero(1e-12) &&
               std::fabs(own->GetRadian(0)) <= 1e-12;
  }
  for (std::int32_t i = 0; i < FNestedParts.Count(); ++i) {
    TNestedPart* member = FNestedParts[i];
    double r = 0.0;
    TPoint2D t;
    if (readBack) {
      r = pack->GetRadian(i);
      t = pack->GetTrans(i);
    } else {
      Compose(member->Radian(), member->Trans(), radian, TPoint2D(), r, t);
    }
    member->SetTrans(t);
    member->SetRadian(r);
  }
  // An empty list stays empty here, and a later GetPolygons builds it from the turned members.
  FPolygons.Rotate(radian);
  ClearGeometryCaches();
  // Runs after the caches are cleared, because a kept fill ratio would still belong to the box
  // before the turn.
  CalcScore();
}

void TNestPartGroup::Translate(const TPoint2D& V) {
  TCSGuard guardA(FCriticalSection);
  TCSGuard guardB(FCriticalSectionB);
  for (TNestedPart* member : FNestedParts) member->SetTrans(member->Trans() + V);
  // The members alone are moved; the polygons and the pack are dropped and built from the new
  // placements when next asked for.
  RenewShape();
}

void TNestPartGroup::RenewShape() {
  TCSGuard guardA(FCriticalSection);
  TCSGuard guardB(FCriticalSectionB);
  // The fresh pack is empty, which tells GetGeometricInfo to fill it again.
  SetGeometricInfo(std::make_unique<TNestGeometricPack>(GetNestEngine()));
  FPolygons.Clear();
  ClearGeometryCaches();
  CalcScore();
}

void TNestPartGroup::NormalizeToFirst() {
  if (FNestedParts.Empty()) return;
  TCSGuard guardA(FCriticalSection);
  TCSGuard guardB(FCriticalSectionB);
  // Both values are read first, because Translate and Rotate rewrite the members. The move comes
  // first so that the turn about the origin leaves the first member there. With the first at
  // (10,5) and the second at (10,8), both at 90 degrees, the second goes to (0,3) and then to
  // (3,0) at angle 0.
  const TPoint2D trans = FNestedParts.First()->Trans();
  const double radian = FNestedParts.First()->Radian();
  Translate(-trans);
  Rotate(-radian);
}

void TNestPartGroup::OutputGeometry(const std::string&) {}

double TNestPartGroup::XBoxOverlap() {
  if (FNestedParts.Count() != 2) return 0.0;
  const TRect2D a = FNestedParts[0]->BoundBox(), b = FNestedParts[1]->BoundBox();
  // The rectangle shared by both boxes: x ranges 0 to 10 and 6 to 14 give a width of 4, provided
  // the boxes share a y range too.
  const TRect2D common(std::max(a.xmin, b.xmin), std::max(a.ymin, b.ymin), std::min(a.xmax, b.xmax),
                       std::min(a.ymax, b.ymax));
  return common.IsValid() ? common.Width() : 0.0;
}

bool TNestPartGroup::IsLROverlap(double Angle) {
  if (FNestedParts.Count() != 2 || !IsRegularAngle(Angle, 1e-6)) return false;
  TRect2D a = FNestedParts[0]->BoundBox(), b = FNestedParts[1]->BoundBox();
  if (std::fabs(Angle) > 1e-6) {
    a = RotateAABB(a, Angle);
    b = RotateAABB(b, Angle);
  }
  // The comparisons are strict, so boxes that only touch along an edge do not overlap.
  return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

double TNestPartGroup::LeftPartAngle() {
  TCSGuard guard(FCriticalSectionB);
  if (FNestedParts.Count() != 2) return -1.0;
  const TNestedPart* first = FNestedParts[0];
  const TNestedPart* second = FNestedParts[1];
  // With equal left edges the second member's angle is returned. −1 stands for a group that is not
  // a pair.
  return second->BoundBox().xmin > first->BoundBox().xmin ? first->GetAngle() : second->GetAngle();
}

bool TNestPartGroup::IsAligned() {
  if (FNestedParts.Count() != 2 || FNestedParts[0]->Part() != FNestedParts[1]->Part()) return false;
  const TRect2D group = BoundBox();
  const TRect2D member = FNestedParts[0]->BoundBox();
  // One side matches the member's and the other is clearly less than doubled, so the two
  // interlock. For members of 100 × 20 the limit is 39: a group of 100 × 35 is aligned, one of 100
  // × 40 is merely stacked.
  if (TMathUtils::SameValue(group.Width(), member.Width(), 0.001) && group.Height() < 1.95 * member.Height())
    return true;
  return TMathUtils::SameValue(group.Height(), member.Height(), 0.001) && group.Width() < 1.95 * member.Width();
}

bool TNestPartGroup::IsSamePart() {
  // Compares shape pointers of the direct members; an empty group answers true.
  for (const TNestedPart* member : FNestedParts)
    if (member->Part() != FNestedParts.First()->Part()) return false;
  return true;
}

bool TNestPartGroup::PartUsed(const TNestPartShape* Shape) {
  for (const TNestedPart* member : FNestedParts)
    if (member->Part() == Shape) return true;
  return false;
}

TNestPartShape* TNestPartGroup::ShapePart() {
  if (FNestedParts.Count() != 2) return nullptr;
  // Compares origin parts, where IsAligned and IsSamePart compare the shapes themselves.
  TNestPartShape* origin = FNestedParts[0]->GetOriginPart();
  return origin == FNestedParts[1]->GetOriginPart() ? origin : nullptr;
}

bool TNestPartGroup::DisableCommon() {
  // The first member decides for the whole group; the group's own flag counts only while it has no
  // members.
  if (FNestedParts.Empty()) return FDisableCommon;
  return FNestedParts.First()->Part()->DisableCommon();
}

std::int32_t TNestPartGroup::BorderNestedCount(std::int32_t Side) {
  if (Side < 0 || Side > 3) throw ENestError("Error Input For BorderNestedCount");
  TCSGuard guard(FGroupSection);
  TRTree<TNestedPart*> tree(8);
  TRect2D common = TRect2D::Invalid();
  for (TNestedPart* member : FNestedParts) {
    const TRect2D box = member->BoundBox();
    tree.Insert(member, box);
    common.Extend(box);
  }
  if (!common.IsValid()) return 0;
  constexpr double depth = 0.01;
  // The band is a strip 0.01 deep along one side of the common box, and members whose boxes meet
  // it are counted. For side 0 with tops at 50, 49.995 and 49, the band starts at 49.99 and two
  // members count.
  TRect2D band = common;
  switch (Side) {
    case 0:
      band.ymin = common.ymax - depth;
      break;
    case 1:
      band.xmax = common.xmin + depth;
      break;
    case 2:
      band.ymax = common.ymin + depth;
      break;
    default:
      band.xmin = common.xmax - depth;
      break;
  }
  return static_cast<std::int32_t>(tree.Search(band, 1e-6).size());
}

std::int32_t TNestPartGroup::YTransRatio(TNestPartGroup& Other, double Angle, double OtherAngle) {
  const double h1 = BoundBoxOfAngle(Angle).Height();
  const double h2 = Other.BoundBoxOfAngle(OtherAngle).Height() + Other.GetGapDist();
  // Written as negated comparisons so that a NaN height is refused along with a zero one.
  if (!(h1 > 1e-12) || !(h2 > 1e-12)) return 0;
  // Each group's pack is read under its own lock A (one at a time, so two groups asked the other
  // way round on another thread cannot deadlock).
  double r1, r2;
  {
    TCSGuard guard(FCriticalSection);
    r1 = CalcArrayTrans(Angle * DegToRad, 2, true).Length() / h1;
  }
  {
    TCSGuard guard(Other.FCriticalSection);
    r2 = Other.CalcArrayTrans(OtherAngle * DegToRad, 2, true).Length() / h2;
  }
  if (!(r2 > 1e-12)) return 0;
  // Both ratios are array step over height, so a small q means this group repeats more tightly
  // than Other. Ratios 0.6 and 1.0 give 2; 0.88 and 1.0 miss the q limits but give 1 through the
  // last test.
  const double q = r1 / r2;
  if (q < 0.5) return 3;
  if (q < 0.75) return 2;
  if (r1 < 0.8 && q < 0.83) return 2;
  if (r1 < 0.91 && r2 > 0.99) return 1;
  return 0;
}

std::int32_t TNestPartGroup::GoodArrayDir() {
  TCSGuard guard(FGroupSection);
  TCSGuard guardA(FCriticalSection);  // no renewal replaces the pack meanwhile
  TNestGeometricPack* pack = GetGeometricInfo();
  TNestEngine& engine = GetNestEngine();
  const double both = std::fabs(engine.CalcArrayInfo(*pack, 0.0, true, true, false, ntFine, TPaths(), 1e-6, true).CrossProduct());
  const double alongY =
      std::fabs(engine.CalcArrayInfo(*pack, 0.0, false, true, false, ntFine, TPaths(), 1e-6, true).CrossProduct());
  const double alongX =
      std::fabs(engine.CalcArrayInfo(*pack, 0.0, true, false, false, ntFine, TPaths(), 1e-6, true).CrossProduct());
  if (both < 1e-6) return 0;
  // A direction counts as good when its value is more than a fifth below the one with both flags
  // set. With both 100, alongY 75 answers 1, alongY 90 with alongX 75 answers −1, and 80 or more
  // for each answers 0. alongY is tested first and wins when both qualify.
  if (alongY < 0.8 * both) return 1;
  if (alongX < 0.8 * both) return -1;
  return 0;
}

bool TNestPartGroup::CanTryCoedgeTwo(double Angle) {
  if (FIsCommoned || FNestedParts.Count() != 2 || FNestedParts[0]->Part() != FNestedParts[1]->Part()) return false;
  const TRect2D a = FNestedParts[0]->BoundBoxOfAngle(Angle);
  const TRect2D b = FNestedParts[1]->BoundBoxOfAngle(Angle);
  const bool firstHigher = a.ymax > b.ymax;
  const TRect2D& high = firstHigher ? a : b;
  const TRect2D& low = firstHigher ? b : a;
  // The strip at the top of the higher member is at least 0.5 deep: a gap of 0.2 gives 0.5, a gap
  // of 2 gives 3. Members with equal tops treat the second as the higher.
  const double depth = std::max(0.5, 1.5 * FNestedParts[0]->Part()->GetGapDist());
  const TRect2D strip(high.xmin, high.ymax - depth, high.xmax, high.ymax);
  return strip.RelationWithRect(low, 1e-6) == 0;
}

// Looks for an array translation that brings the second member into a more compact position beside
// the first. Moving it by an array step gives the same pattern once the pair is repeated. A zero
// vector means that the pair stays as it is.
TPoint2D TNestPartGroup::EquivalentMinMabbTrans(const TArrayInfo& ArrayInfo, bool UseMabb) {
  TPoint2D result;
  if (FNestedParts.Count() != 2 || FNestedParts[0]->Part() != FNestedParts[1]->Part()) return result;
  TCSGuard guard(FGroupSection);
  const TNestedPart& m0 = *FNestedParts[0];
  const TNestedPart& m1 = *FNestedParts[1];
  // One hull serves both members, since the test above requires them to share a shape.
  const TVPolyline2D hull = m0.Part()->CalcConvex();
  TVPolyline2D hull0 = hull, hull1 = hull;
  hull0.Rotate(m0.Radian());
  hull0.Move(m0.Trans());
  hull1.Rotate(m1.Radian());
  hull1.Move(m1.Trans());

  TMinHeap<TPoint2D> byArea, byShape;
  for (const TPoint2D& t : {TPoint2D(), ArrayInfo.ArrayTrans1, -ArrayInfo.ArrayTrans1, ArrayInfo.ArrayTrans2,
                            -ArrayInfo.ArrayTrans2}) {
    TVPoint2DList points = hull0.Points();
    for (const TPoint2D& p : hull1.Points()) points.push_back(p + t);
    const TVPolyline2D joint = TConvexHullCalculator::CalcConvexHull(points);
    const double area = std::fabs(joint.Area());
    byArea.Add(t, area);
    TVPolyline2D corners;
    TPolygonBasicAlgo::ConvexMABB(joint, corners);
    double ratio = 1.0;
    if (corners.Count() >= 3) {
      const double l1 = (corners[1] - corners[0]).Length();
      const double l2 = (corners[2] - corners[1]).Length();
      if (l1 > 1e-12 && l2 > 1e-12) {
        ratio = l1 / l2;
        // The side ratio is turned to be at least 1, so long boxes cost more whichever side comes
        // first. Sides 20 and 40 give 2, and a hull area of 700 then has the key 1400. Boxes
        // without usable sides keep 1.
        if (ratio < 1.0) ratio = 1.0 / ratio;
      }
    }
    byShape.Add(t, area * ratio);
  }

  // The key is read before Pop, which takes the entry off the heap.
  const double a1 = byArea.TopKey();
  const TPoint2D t1 = byArea.Pop();
  if (t1.Length() > 1e-6) {
    result = t1;
  } else if (UseMabb) {
    const double a2 = byArea.TopKey();
    const TPoint2D t2 = byArea.Pop();
    // Reached when leaving the pair alone gives the smallest hull. The runner-up is accepted only
    // if it costs little more and also leads by shape: with a1 1000, an a2 of 1200 is below 1250
    // and passes.
    if (a2 < 1.25 * a1 && t2.Equals(byShape.Top(), 1e-6)) result = t2;
  }

  if (result.Length() > 1e-6) {
    const TVPolyline2D outer0 = PlacedOuter(m0, TPoint2D());
    const TVPolyline2D outer1 = PlacedOuter(m1, result);
    const double distance = MinPolyDistance(outer0, outer1);
    // The shifted pair has to stay close without meeting. With a gap of 5, a distance of 4.9 is
    // accepted, while 5.2 is too far and 0 means that the outlines touch or cross.
    if (!(distance > 0.01 && distance < GetGapDist() + 0.0005)) result = TPoint2D();
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Common edges

void TNestPartGroup::SetCoedgedGroup(std::unique_ptr<TNestPartGroup>&& Group) {
  // A refused group stays with the caller, because the parameter is only moved from further down.
  if (!Group || !Group->IsCommoned()) return;
  // When the argument already points to the held group, it must let go of it; otherwise two owners
  // would delete the same object.
  if (Group.get() == FCoedgedGroup.get()) {
    (void)Group.release();  // already held
    return;
  }
  FCoedgedGroup = std::move(Group);
}

TNestPartGroup* TNestPartGroup::GetCoedgedGroup() {
  // A separately held group takes precedence. Without one, a commoned group stands for itself.
  if (FCoedgedGroup) return FCoedgedGroup.get();
  return FIsCommoned ? this : nullptr;
}

std::unique_ptr<TNestedPartGroupList> TNestPartGroup::CopyCoedgeRelationToGenerated(
    const TNestedParts& Generated, const TNestedPartGroupList& CoedgeGroups) {
  auto result = std::make_unique<TNestedPartGroupList>();
  if (Generated.Count() != FNestedParts.Count() || FNestedParts.Count() < 2) return result;
  TDictionary<TNestedPart*, TNestedPart*> map;
  // Members are matched by position, so Generated has to list one entry per member in member
  // order. Differing counts give an empty list, not null.
  for (std::int32_t i = 0; i < FNestedParts.Count(); ++i) map.AddOrSetValue(FNestedParts[i], Generated[i]);
  for (const std::unique_ptr<TGroup<TNestedPart*>>& group : CoedgeGroups) {
    auto copy = std::make_unique<TGroup<TNestedPart*>>();
    // A null group still yields an empty copy, so the result keeps the positions of CoedgeGroups.
    // Items that are not members of this group are left out.
    if (group) {
      for (TNestedPart* item : *group)
        if (TNestedPart* const* mapped = map.Find(item)) copy->push_back(*mapped);
    }
    result->push_back(std::move(copy));
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Generation

void TNestPartGroup::GenerateNestedParts(TNestPlate* APlate, const TPoint2D& Trans, double Radian,
                                         TNestedParts& NestedParts) {
  // Lock B keeps the members steady while they are expanded. Each one appends its own parts to
  // NestedParts with the composed placement, so the results follow member order.
  TCSGuard guard(FCriticalSectionB);
  for (const TNestedPart* member : FNestedParts) {
    double r = 0.0;
    TPoint2D t;
    Compose(member->Radian(), member->Trans(), Radian, Trans, r, t);
    member->Part()->GenerateNestedParts(APlate, t, r, NestedParts);
  }
}

void TNestPartGroup::GenerateNestedDict(TNestPlate* APlate, const TPoint2D& Trans, double Radian,
                                        TNestedParts& NestedParts, TGeneratedMemberDict& Dict) {
  TCSGuard guard(FCriticalSectionB);
  for (TNestedPart* member : FNestedParts) {
    double r = 0.0;
    TPoint2D t;
    Compose(member->Radian(), member->Trans(), Radian, Trans, r, t);
    // Whatever a member appends lies from this count onwards. If 3 parts exist and the member adds
    // 2, entries 3 and 4 are mapped to it. The keys lead to the direct member of this group, even
    // for parts from a nested group.
    const std::int32_t before = NestedParts.Count();
    member->Part()->GenerateNestedParts(APlate, t, r, NestedParts);
    for (std::int32_t i = before; i < NestedParts.Count(); ++i) Dict.AddOrSetValue(NestedParts[i], member);
  }
}

// ---------------------------------------------------------------------------------------------
// TFreeTypeGroup

std::unique_ptr<TFreeTypeGroup> TFreeTypeGroup::Clone() {
  // Creates the derived type, as the base Clone would answer a plain TNestPartGroup.
  auto group = std::make_unique<TFreeTypeGroup>(FNestDocument, FGapDist);
  CloneInto(*group);
  return group;
}

// ---------------------------------------------------------------------------------------------
// TFreeRotGroup

TFreeRotGroup::TFreeRotGroup(TNestDocument* NestDocument, double Gap) : TNestPartGroup(NestDocument, Gap) {
  ResetBestArray();
  FAlgType = 0;
}

TFreeRotGroup::TFreeRotGroup(TNestPartShape* ShapeA, TNestPartShape* ShapeB, double RadianA, double RadianB,
                             const TPoint2D& TransA, const TPoint2D& TransB, bool Commoned)
    : TNestPartGroup(ShapeA, ShapeB, RadianA, RadianB, TransA, TransB, Commoned) {
  ResetBestArray();
  FAlgType = 0;
}

TFreeRotGroup::TFreeRotGroup(const TNestedParts& PlacedParts, bool Commoned) : TNestPartGroup(PlacedParts, Commoned) {
  ResetBestArray();
  FAlgType = 0;
}

// Puts marks in place of results: negative values for score and angle, and translations of
// UnsetArrayLength. That length has to exceed UnsetArrayBound, since GetBestArray recognises an
// unset array by it.
void TFreeRotGroup::ResetBestArray() {
  TCSGuard guard(FCriticalSection);
  FOriScore = -1.0;
  FBestArrayAngle = -1.0;
  FMod90.store(false);
  FBestArray.ArrayTrans1 = TPoint2D(UnsetArrayLength, 0.0);
  FBestArray.ArrayTrans2 = TPoint2D(0.0, UnsetArrayLength);
}

double TFreeRotGroup::RelativeFill() {
  if (FNestedParts.Empty()) return 0.0;
  const double first = FNestedParts.First()->Part()->GetFillRatio();
  // A group fill of 0.8 with a first member of 0.5 gives 80. Unlike the base GetOriScore, pairs at
  // regular angles get no separate treatment.
  return first > 1e-12 ? 50.0 * GetFillRatio() / first : 0.0;
}

void TFreeRotGroup::CalcScore() {
  TCSGuard guard(FCriticalSection);
  TNestPartGroup::CalcScore();
  FOriScore = RelativeFill();
}

double TFreeRotGroup::GetOriScore() {
  TCSGuard guard(FCriticalSection);
  if (FOriScore <= 0.0) FOriScore = RelativeFill();
  return FOriScore;
}

void TFreeRotGroup::RenewShape() {
  TCSGuard guardA(FCriticalSection);
  TNestPartGroup::RenewShape();
  // Comes after the base renewal, which calculates scores, so FOriScore ends up unset and the next
  // GetOriScore calculates it from the renewed shape.
  ResetBestArray();
}

TArrayInfo TFreeRotGroup::GetBestArray() {
  TCSGuard guard(FCriticalSection);
  // Calculated once and then kept. Holding lock A stops a renewal from replacing the pack while
  // the engine reads it.
  if (FBestArray.ArrayTrans1.Length() > UnsetArrayBound) {
    TNestGeometricPack* pack = GetGeometricInfo();
    FBestArray = GetNestEngine().CalcArrayInfo(*pack, 0.0, false, true, false, ntFine, TPaths(), 1e-6, true);
  }
  return FBestArray;
}

void TFreeRotGroup::SetBestArray(const TArrayInfo& Info) {
  TCSGuard guard(FCriticalSection);
  FBestArray = Info;
}

double TFreeRotGroup::GetBestArrayAngle() {
  TCSGuard guard(FCriticalSection);
  // Until an angle is set, the first member's angle serves and is stored. An empty group answers
  // −1.
  if (FBestArrayAngle < 0.0 && !FNestedParts.Empty()) FBestArrayAngle = FNestedParts.First()->GetAngle();
  return FBestArrayAngle;
}

void TFreeRotGroup::SetBestArrayAngle(double Angle) {
  TCSGuard guard(FCriticalSection);
  // Stored in normalised form because a negative value means unset; a raw −90 would be replaced by
  // the first member's angle.
  FBestArrayAngle = TMathUtils::NormDeg(Angle);
}

double TFreeRotGroup::ArrayAngleDiff() {
  const TArrayInfo info = GetBestArray();
  // How far the two array directions are from a right angle: 60 and 120 degrees both give 30, and
  // a rectangular array gives 0.
  return std::fabs(90.0 - info.ArrayTrans1.AngleBetween(info.ArrayTrans2) * RadToDeg);
}

std::unique_ptr<TFreeRotGroup> TFreeRotGroup::Clone() {
  auto group = std::make_unique<TFreeRotGroup>(FNestDocument, FGapDist);
  CloneInto(*group);
  // CloneInto does not carry over the fields of this class. They are read through the getters,
  // which calculate what is unset, before the copy's lock is taken.
  const double angle = GetBestArrayAngle();
  const TArrayInfo best = GetBestArray();
  const double oriScore = GetOriScore();
  TCSGuard guard(group->FCriticalSection);
  group->FBestArrayAngle = angle;
  group->FBestArray = best;
  group->FMod90.store(Mod90());
  group->FOriScore = oriScore;
  return group;
}

// Builds another pair that repeats to the same array: the member reaching further in x stays, and
// the other moves by array steps. Both new members use the first member's shape, so the pair has
// to consist of one shape.
std::unique_ptr<TNestPartGroup> TFreeRotGroup::CalcEquivalent(bool Flag) {
  if (FNestedParts.Count() != 2) throw ENestError("This Group Cannot be Called in the Condition.");
  const TNestedPart* m0 = FNestedParts[0];
  const TNestedPart* m1 = FNestedParts[1];
  TNestPartShape* shape = m0->Part();
  auto group = std::make_unique<TNestPartGroup>(shape->NestDocument(), shape->GetGapDist());
  const bool keepFirst = m0->BoundBox().xmax > m1->BoundBox().xmax;
  const TNestedPart* kept = keepFirst ? m0 : m1;
  const TNestedPart* moved = keepFirst ? m1 : m0;
  const TArrayInfo best = GetBestArray();
  TPoint2D t = moved->Trans() + best.ArrayTrans2;
  // Flag chooses between two neighbouring array positions. With ArrayTrans1 (30,4) and ArrayTrans2
  // (2,50), true moves the member by (−28,46) and false by (2,50). When ArrayTrans1.y is not above
  // 0, the two cases swap.
  if (Flag == (best.ArrayTrans1.y > 0.0)) t -= best.ArrayTrans1;
  group->AddMember(shape, kept->Trans(), kept->Radian());
  group->AddMember(shape, t, moved->Radian());
  group->GetPolygons();
  // The score needs both members in place, so it is calculated last, after the polygons are built.
  group->CalcScore();
  group->SetIsCommoned(false);
  group->SetIsLock(false);
  group->SetRotCount(1);
  return group;
}

}  // namespace quorvan
