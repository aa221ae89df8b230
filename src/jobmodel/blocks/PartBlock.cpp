/*
 * Turns sets of placed parts into blocks that are nested as one shape, and turns a placed block
 * back into placed parts. On the way in, members are cloned and a source-to-clone map rewrites the
 * common-cut groups; on the way out, a member-to-generated-parts map does the same for the new
 * parts. The plate size, rates, size code and shape counts are shared under FLazyLock, and the
 * derived ones are computed on first use. FLazyLock comes after lock A and lock B and is not
 * re-entrant, so it must be released before calling a method that takes it.
 */
#include "jobmodel/blocks/PartBlock.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/NestEngine.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/appsys/AppSys.h"
#include "platform/geometry/GeometryUtils.h"
#include "platform/log/ErrorLog.h"
#include "platform/rectpack/RectUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Interface.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double NoPlateEps = 1e-12;
const char* const NoPlateText = "[Error] TNestPartBlock: the block has no plate area";

// (Radian, Trans) followed by (OuterRadian, OuterTrans).
void Compose(double Radian, const TPoint2D& Trans, double OuterRadian, const TPoint2D& OuterTrans, double& OutRadian,
             TPoint2D& OutTrans) {
  TGeometryUtils::CalcEqualRotateAndTrans(Radian, Trans, OuterRadian, OuterTrans, OutRadian, OutTrans);
}

// A null shape answers false, because dynamic_cast of a null pointer gives null.
bool IsGroupShape(TNestPartShape* Shape) { return dynamic_cast<TNestPartGroup*>(Shape) != nullptr; }

// Clones of the members into Target (without plate); Map receives source → clone.
void CloneMembers(const TNestedParts& Source, TNestedParts& Target, TDictionary<TNestedPart*, TNestedPart*>& Map) {
  for (TNestedPart* part : Source) {
    std::unique_ptr<TNestedPart> clone = part->Clone();
    clone->SetPlate(nullptr);
    Map.AddOrSetValue(part, Target.Add(std::move(clone)));
  }
}

// Copies of the groups with their members replaced through Map; members without an entry are
// left out, and a copy with fewer than MinCount members is dropped.
std::unique_ptr<TNestedPartGroupList> MapGroups(const TNestedPartGroupList& Groups,
                                                const TDictionary<TNestedPart*, TNestedPart*>& Map,
                                                std::size_t MinCount) {
  auto result = std::make_unique<TNestedPartGroupList>();
  for (const std::unique_ptr<TGroup<TNestedPart*>>& group : Groups) {
    if (!group) continue;
    auto copy = std::make_unique<TGroup<TNestedPart*>>();
    for (TNestedPart* item : *group)
      if (TNestedPart* const* mapped = Map.Find(item)) copy->push_back(*mapped);
    // With MinCount 2, a group of three of which only one member is mapped is dropped; with 0 even
    // an emptied copy stays.
    if (copy->size() >= MinCount) result->push_back(std::move(copy));
  }
  return result;
}

// For each common-cut group a new group of the generated parts of its members, in member order;
// a member without generated parts is skipped with "Error : <index>". Generated maps a member to
// its generated parts.
void CarryGroups(const TNestedPartGroupList& Groups, const TNestedParts& Members,
                 const TDictionary<TNestedPart*, std::vector<TNestedPart*>>& Generated,
                 TNestedPartGroupList& OutGroups) {
  for (const std::unique_ptr<TGroup<TNestedPart*>>& group : Groups) {
    // The copy is made before the null test, so a null group yields an empty one and OutGroups
    // grows by exactly one entry per entry of Groups.
    auto copy = std::make_unique<TGroup<TNestedPart*>>();
    if (group) {
      for (TNestedPart* member : *group) {
        const std::vector<TNestedPart*>* parts = Generated.Find(member);
        if (parts == nullptr || parts->empty()) {
          TCerr::W(Format("Error : %d", Members.IndexOf(member)));
          continue;
        }
        copy->insert(copy->end(), parts->begin(), parts->end());
      }
    }
    OutGroups.push_back(std::move(copy));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// THoleFilledBlock

THoleFilledBlock::THoleFilledBlock(TNestDocument* NestDocument, double Gap)
    : TNestPartGroup(NestDocument, Gap), FCoedgedGroups(std::make_unique<TNestedPartGroupList>()) {}

THoleFilledBlock::~THoleFilledBlock() = default;

// A null argument keeps the present groups, since GenerateFilledParts dereferences FCoedgedGroups
// without a test.
void THoleFilledBlock::SetCoedged(std::unique_ptr<TNestedPartGroupList> Groups) {
  if (Groups) FCoedgedGroups = std::move(Groups);
}

// The first member is the host, and its hull area stands for the whole block; the parts filled
// into it add nothing.
double THoleFilledBlock::GetHullArea() {
  if (FNestedParts.Empty()) return 0.0;
  return FNestedParts.First()->Part()->GetHullArea();
}

void THoleFilledBlock::OutputGeometry(const std::string&) {}

bool THoleFilledBlock::CheckCollision() { return FNestedParts.CheckCollision(0.025, true); }

// How many blocks the available filling parts allow: the smallest whole quotient over the shapes.
// Needing 2 of one shape and 3 of another with 7 and 8 available gives min(3, 2) = 2. A shape
// without an entry gives 0, and a block holding nothing but the host's shape answers MaxInt, that
// is, no limit.
std::int32_t THoleFilledBlock::CalcAmountByFilledParts(const TShapeCountDict& Available) {
  std::int32_t n = MaxInt;
  if (FNestedParts.Empty()) return n;
  const TNestPartShape* host = FNestedParts.First()->GetOriginPart();
  for (const auto& [shape, count] : PartsAmount()) {
    if (shape == host) continue;
    const std::int32_t* available = Available.Find(shape);
    if (available == nullptr) return 0;
    n = std::min(n, *available / count);
    if (n < 1) break;
  }
  return n;
}

void THoleFilledBlock::GenerateFilledParts(TNestPlate* APlate, const TPoint2D& Trans, double Radian,
                                           TNestedParts& Out, TNestedPartGroupList* OutGroups) {
  TDictionary<TNestedPart*, std::vector<TNestedPart*>> generated;
  {
    TCSGuard guard(FCriticalSectionB);
    // Starts at 1 because the host at index 0 is not generated here. A group that lists the host
    // therefore loses that entry in CarryGroups, which logs its index.
    for (std::int32_t i = 1; i < FNestedParts.Count(); ++i) {
      TNestedPart* member = FNestedParts[i];
      double r = 0.0;
      TPoint2D t;
      Compose(member->Radian(), member->Trans(), Radian, Trans, r, t);
      const std::int32_t before = Out.Count();
      member->Part()->GenerateNestedParts(APlate, t, r, Out);
      // The count test matters: when a member generates nothing, Out.Last() would be a part of an
      // earlier member.
      if (Out.Count() > before) generated.AddOrSetValue(member, {Out.Last()});
    }
  }
  if (OutGroups != nullptr) CarryGroups(*FCoedgedGroups, FNestedParts, generated, *OutGroups);
}

// ---------------------------------------------------------------------------------------------
// TNestPartBlock: construction and copies

TNestPartBlock::TNestPartBlock(TNestDocument* NestDocument, double Gap) : TNestPartGroup(NestDocument, Gap) {
  InitBlock();
}

TNestPartBlock::TNestPartBlock(TNestDocument* NestDocument, double Gap, double PlateX, double PlateY)
    : TNestPartGroup(NestDocument, Gap) {
  InitBlock();
  FPlateX = PlateX;
  FPlateY = PlateY;
  // Must follow InitBlock, which sets the ratio to 1.
  FCutRatio = 0;
}

TNestPartBlock::~TNestPartBlock() = default;

void TNestPartBlock::InitBlock() {
  FCoedgedGroups = std::make_unique<TNestedPartGroupList>();
  FCutRatio = 1;
  // A gap below 1e-12 counts as no gap. The flag then selects the wider tolerance in
  // CheckCollision and drops the gap allowance from the usage and box rates.
  FIsCommoned = FGapDist < 1e-12;
}

std::unique_ptr<TNestPartBlock> TNestPartBlock::GenerateBlock(const TNestedParts& Parts,
                                                              const TNestedPartGroupList* CoedgeGroups, bool IsFull) {
  // An empty list gives no block, so callers must test for null. Document and gap are taken from
  // the first part alone.
  if (Parts.Empty()) return nullptr;
  TNestPartShape* first = Parts.First()->Part();
  if (first == nullptr) throw ENestError("Error Input!");
  auto block = std::make_unique<TNestPartBlock>(first->NestDocument(), first->GetGapDist());
  block->FIsFull = IsFull;
  block->FBlockType = 0;
  TDictionary<TNestedPart*, TNestedPart*> map;
  CloneMembers(Parts, block->FNestedParts, map);
  const TRect2D box = block->FNestedParts.BoundBox();
  // The plate is the members' box plus 0.005 on each side length: a box of 100 × 50 gives 100.005
  // × 50.005.
  block->FPlateX = box.Width() + 0.005;
  block->FPlateY = box.Height() + 0.005;
  block->SetRotCount(1);
  block->GetPolygons();
  // A group needs at least two cloned members to survive, as a common cut needs two parts.
  if (CoedgeGroups != nullptr) block->FCoedgedGroups = MapGroups(*CoedgeGroups, map, 2);
  return block;
}

std::unique_ptr<TNestPartBlock> TNestPartBlock::GenerateBlock(TNestPlate& APlate,
                                                              const TNestedPartGroupList* CoedgeGroups) {
  std::unique_ptr<TNestPartBlock> block = GenerateBlock(APlate.NestedParts(), CoedgeGroups, false);
  if (block) {
    const TRect2D box = APlate.BoundBox();
    // Replaces the plate derived from the members' box with the box of the real plate, and resets
    // the size code so that it is computed from the new sides.
    block->SetPlate(box.Width(), box.Height());
    // Source 1 makes the usage and waste rates sum the areas of the members' origin parts instead
    // of their placed shapes.
    block->FSource = 1;
  }
  return block;
}

std::unique_ptr<TNestPartBlock> TNestPartBlock::Clone() {
  TCSGuard guardA(FCriticalSection);
  TCSGuard guardB(FCriticalSectionB);
  double plateX, plateY, usage, waste;
  {
    // The figures are copied out in a scope of their own: GetSizeCode below takes FLazyLock again,
    // and locking a std::mutex twice in one thread is undefined.
    std::lock_guard<std::mutex> lazy(FLazyLock);
    plateX = FPlateX;
    plateY = FPlateY;
    usage = FUsageRate;
    waste = FWasteRate;
  }
  auto block = std::make_unique<TNestPartBlock>(FNestDocument, FGapDist, plateX, plateY);
  TDictionary<TNestedPart*, TNestedPart*> map;
  CloneMembers(FNestedParts, block->FNestedParts, map);
  block->GetPolygons();
  CopyData(*block);
  block->FSizeCode = GetSizeCode();
  block->FBlockType = FBlockType;
  block->FIsFull = FIsFull;
  block->FFromNotFull = FFromNotFull;
  block->FUsageRate = usage;
  block->FWasteRate = waste;
  block->SetCutRatio(FCutRatio);
  block->FCopyNum = 0;
  // MinCount 0 also keeps groups of one member, which GenerateBlock would drop.
  block->FCoedgedGroups = MapGroups(*FCoedgedGroups, map, 0);
  return block;
}

void TNestPartBlock::GenerateNestedPartsAndCoedgeInfo(TNestPlate* APlate, const TPoint2D& Trans, double Radian,
                                                      TNestedParts& Out, TNestedPartGroupList* OutGroups) {
  // Without common-cut groups the plain generation is enough, and OutGroups is left untouched.
  if (FCoedgedGroups->empty()) {
    GenerateNestedParts(APlate, Trans, Radian, Out);
    return;
  }
  const std::int32_t before = Out.Count();
  TGeneratedMemberDict dict;
  GenerateNestedDict(APlate, Trans, Radian, Out, dict);
  TDictionary<TNestedPart*, std::vector<TNestedPart*>> generated;
  // Inverts the dictionary from generated part → member to member → generated parts. It starts at
  // the old count so that parts already in Out are not looked at, and a member that yields several
  // parts keeps them in the order of Out.
  for (std::int32_t i = before; i < Out.Count(); ++i) {
    TNestedPart* const* member = dict.Find(Out[i]);
    if (member == nullptr) continue;
    if (std::vector<TNestedPart*>* parts = generated.Find(*member)) parts->push_back(Out[i]);
    else generated.Add(*member, {Out[i]});
  }
  if (OutGroups != nullptr) CarryGroups(*FCoedgedGroups, FNestedParts, generated, *OutGroups);
}

// Replaces the groups with pairs of neighbours in list order. Five members give (0, 1) and (2, 3);
// the last one stays without a group.
void TNestPartBlock::CoedgedByTwo() {
  FCoedgedGroups->clear();
  for (std::int32_t i = 0; i + 1 < FNestedParts.Count(); i += 2) {
    auto pair = std::make_unique<TGroup<TNestedPart*>>();
    pair->push_back(FNestedParts[i]);
    pair->push_back(FNestedParts[i + 1]);
    FCoedgedGroups->push_back(std::move(pair));
  }
}

// Compares sizes, not identities: one group with as many entries as there are members. When true,
// the usage and box rates leave out the gap.
bool TNestPartBlock::IsCoedgedAll() const {
  return FCoedgedGroups->size() == 1 && FCoedgedGroups->front() &&
         static_cast<std::int32_t>(FCoedgedGroups->front()->size()) == FNestedParts.Count();
}

// ---------------------------------------------------------------------------------------------
// Collision test and rectangles

bool TNestPartBlock::CheckCollision(double Tolerance) {
  if (FNestedParts.Empty()) return false;
  const TRect2D box = FNestedParts.BoundBox();
  const double x = PlateX(), y = PlateY();
  // The frame starts 0.0005 before the origin: the top-ups (TRegular90::AddByNfp) work on their
  // rectangle grown by that much, so their copies on the frame's border start there.
  constexpr double TopUpGrowth = 0.0005;
  const TRect2D straight(-TopUpGrowth, -TopUpGrowth, x + 0.015, y + 0.015);
  const TRect2D turned(-TopUpGrowth, -TopUpGrowth, y + 0.015, x + 0.015);
  // The members must lie in the virtual plate (either way round), not merely be as small as it.
  if (!straight.Holds(box, 1e-6) && !turned.Holds(box, 1e-6)) return true;

  // Tolerance 0.09 stays 0.09 for a block with common cuts and becomes 0.03 otherwise; 0.03
  // becomes 0.05 and 0.02, the lower bounds of the two cases.
  double t = std::max(0.01, Tolerance);
  if (FIsCommoned || !FCoedgedGroups->empty()) t = std::max(0.05, t);
  else t = std::max(0.02, t / 3.0);
  try {
    TNestedParts parts(true);
    for (const TNestedPart* member : FNestedParts) {
      // A member that is itself a group is expanded into placed parts of its own; other members
      // are cloned, so the test works on a separate list.
      if (IsGroupShape(member->Part())) member->Part()->GenerateNestedParts(nullptr, member->Trans(), member->Radian(), parts);
      else parts.Add(member->Clone());
    }
    // The faces are built from raw pointers into parts, so parts is declared first and destroyed
    // after them.
    std::vector<std::shared_ptr<IENestedPart>> faces;
    faces.reserve(static_cast<std::size_t>(parts.Count()));
    for (TNestedPart* part : parts) faces.push_back(NoRefShared<IENestedPart>(part));
    // The temporary plate is the members' box grown by 10, which keeps its border away from the
    // members.
    TNestPlate plate(FNestDocument, box.InflatedRect(10.0), 0.0, false, 0.0, nullptr);
    return GetNestEngine().DetectCollisionWithPartsPlate(faces, plate, false, false, t);
  } catch (const std::exception&) {
    // A test that throws counts as a collision, so a block that could not be tested is not
    // reported as free of one.
    TCerr::W("Error in FUNC[DetectCollisionInParts]");
    CmdLogln("0 3 TNestPartBlock.CheckCollision");
    return true;
  }
}

std::unique_ptr<TNestedRects> TNestPartBlock::CalcNestedRects(const TShapeRectDict& ShapeRects) {
  auto result = std::make_unique<TNestedRects>();
  for (const TNestedPart* member : FNestedParts) {
    const TRect2D p = member->BoundBox();
    TRect2D s = member->Part()->BoundBox();
    // Moves the unturned box to the origin, so that the translations below place a rectangle whose
    // lower corner is (0, 0).
    s = s.Offset(-s.MinPoint());
    const TNestRect* kind = ShapeRects.Find(member->Part());
    if (kind == nullptr) {
      TCerr::W("Shape map to rect Eroor");
      throw ENestError("Shape map to rect Eroor");
    }
    TNestedRect placed(*kind, TPoint2D());
    // Brings the turn into 0 to 2π, as fmod keeps the sign: −π/2 becomes 3π/2. A value just under
    // 2π still counts as no turn.
    double r = std::fmod(member->Radian(), 2.0 * Pi);
    if (r < 0.0) r += 2.0 * Pi;
    auto near = [r](double a) { return std::fabs(r - a) <= 1e-6; };
    if (near(0.0) || near(2.0 * Pi) || near(Pi)) {
      // A rectangle turned by π covers the same area, so it is stored as not rotated.
      placed.SetIsRotate(false);
      placed.Trans = p.MinPoint();
    } else if (near(Pi / 2.0) || near(1.5 * Pi)) {
      placed.SetIsRotate(true);
      // A quarter turn about the origin moves the rectangle to x from −height to 0, so the height
      // is added back. A 30 × 10 box whose turned box starts at (5, 5) gets the translation (15,
      // 5).
      placed.Trans = p.MinPoint() + TPoint2D(s.Height(), 0.0);
    } else {
      placed.Rotation = member->Radian();
      // For other turns, subtracts the lower corner of the turned rectangle's box, so that this
      // box starts where the member's box starts.
      placed.Trans = p.MinPoint() - Rect2DRotateAABB(s, member->Radian()).MinPoint();
    }
    result->Add(placed);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Turns, renewal, comparisons

void TNestPartBlock::Rotate90() {
  TNestPartGroup::Rotate90();
  std::lock_guard<std::mutex> lazy(FLazyLock);
  // The plate turns with the members: 100 × 50 becomes 50 × 100.
  std::swap(FPlateX, FPlateY);
}

void TNestPartBlock::RenewShape() {
  TCSGuard guardA(FCriticalSection);
  TCSGuard guardB(FCriticalSectionB);
  TNestPartGroup::RenewShape();
  std::lock_guard<std::mutex> lazy(FLazyLock);
  // 0.0 and 1.1 are the "not computed" marks that GetUsageRate (above 0) and GetWasteRate (below
  // 1) test for.
  FUsageRate = 0.0;
  FWasteRate = 1.1;
  FNestedRects.reset();
  // Frees the dictionary, so a reference obtained from GetShapeUsed must not be used after a
  // renewal.
  FShapeUsed.reset();
}

// Compares member count, area, plate size code and amounts per shape, the simple tests first.
// Positions and turns of the members play no part.
bool TNestPartBlock::IsSameAs(TNestPartBlock* Other) {
  if (Other == nullptr) return false;
  if (Other == this) return true;
  if (FNestedParts.Count() != Other->FNestedParts.Count()) return false;
  if (!TMathUtils::SameValue(GetArea(), Other->GetArea(), 0.001)) return false;
  if (RectangleSizeCode(GetPlateRect()) != RectangleSizeCode(Other->GetPlateRect())) return false;
  const TShapeCountDict& mine = GetShapeUsed();
  for (const auto& [shape, count] : Other->GetShapeUsed()) {
    const std::int32_t* own = mine.Find(shape);
    if (own == nullptr || *own != count) return false;
  }
  return true;
}

bool TNestPartBlock::IsPartBoundBoxOverlap(double Tolerance) {
  std::vector<TRect2D> boxes;
  boxes.reserve(static_cast<std::size_t>(FNestedParts.Count()));
  // Each box shrinks by 1e-6 per side so that boxes which merely touch do not count: neighbours
  // meeting at x = 10 end up 2e-6 apart.
  for (const TNestedPart* member : FNestedParts) boxes.push_back(member->BoundBox().InflatedRect(-1e-6));
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
      if (boxes[i].RelationWithRect(boxes[j], Tolerance) != 0) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Plate and lazy figures

void TNestPartBlock::SetPlate(double X, double Y) {
  std::lock_guard<std::mutex> lazy(FLazyLock);
  FPlateX = X;
  FPlateY = Y;
  // A code below 1 makes the next GetSizeCode compute it from the new sides.
  FSizeCode = -1;
}

double TNestPartBlock::PlateX() const {
  std::lock_guard<std::mutex> lazy(FLazyLock);
  return FPlateX;
}

double TNestPartBlock::PlateY() const {
  std::lock_guard<std::mutex> lazy(FLazyLock);
  return FPlateY;
}

TRect2D TNestPartBlock::GetPlateRect() const {
  // Both sides are read under one lock, so a SetPlate or Rotate90 in another thread is not seen
  // half done.
  std::lock_guard<std::mutex> lazy(FLazyLock);
  return TRect2D(0.0, 0.0, FPlateX, FPlateY);
}

double TNestPartBlock::PlateArea() const {
  std::lock_guard<std::mutex> lazy(FLazyLock);
  return FPlateX * FPlateY;
}

const TShapeCountDict& TNestPartBlock::GetShapeUsed() {
  {
    std::lock_guard<std::mutex> lazy(FLazyLock);
    if (FShapeUsed && !FShapeUsed->IsEmpty()) return *FShapeUsed;
  }
  auto counts = std::make_unique<TShapeCountDict>();
  // Counting runs without FLazyLock, so two threads may both count. The first filled dictionary is
  // kept and the later one dropped, which keeps references already handed out valid.
  CollectShapeAmount(*counts);
  std::lock_guard<std::mutex> lazy(FLazyLock);
  // An empty dictionary that another thread may be reading stays; it is only replaced by counts.
  if (!FShapeUsed || (FShapeUsed->IsEmpty() && !counts->IsEmpty())) FShapeUsed = std::move(counts);
  return *FShapeUsed;
}

std::int64_t TNestPartBlock::GetSizeCode() {
  std::lock_guard<std::mutex> lazy(FLazyLock);
  // Reads the fields directly, because GetPlateRect would lock FLazyLock a second time. A block
  // without members keeps its stored code.
  if (FSizeCode < 1 && !FNestedParts.Empty()) FSizeCode = RectangleSizeCode(TRect2D(0.0, 0.0, FPlateX, FPlateY));
  return FSizeCode;
}

double TNestPartBlock::GetWasteRate() {
  double plateArea;
  {
    std::lock_guard<std::mutex> lazy(FLazyLock);
    // A stored rate below 1 is a computed one. The lock is released for the summing, and the test
    // is repeated before storing so that the first result stands.
    if (FWasteRate < 1.0 || FNestedParts.Empty()) return FWasteRate;
    plateArea = FPlateX * FPlateY;
  }
  // Written as a negated comparison so that a NaN area is refused too.
  if (!(plateArea > NoPlateEps)) throw ENestError(NoPlateText);
  double sum = 0.0;
  for (const TNestedPart* member : FNestedParts)
    sum += FSource == 1 ? member->GetOriginPart()->GetArea() : member->Part()->GetArea();
  double waste;
  {
    std::lock_guard<std::mutex> lazy(FLazyLock);
    // Parts of 4000 in all on a 100 × 50 plate give 1 − 4000 / 5000 = 0.2.
    if (FWasteRate >= 1.0) FWasteRate = 1.0 - sum / plateArea;
    waste = FWasteRate;
  }
  // A small negative rate passes; parts exceeding the plate area by more than 1 % raise.
  if (waste < -0.01) throw ENestError("Error in [TNestPartBlock.GetWasteRate]");
  return waste;
}

double TNestPartBlock::GetUsageRate() {
  double x, y;
  {
    std::lock_guard<std::mutex> lazy(FLazyLock);
    if (FUsageRate > 0.0 || FNestedParts.Empty()) return FUsageRate;
    x = FPlateX;
    y = FPlateY;
  }
  if (!(x * y > NoPlateEps)) throw ENestError(NoPlateText);
  double rate;
  if (FSource == 1) {
    double sum = 0.0;
    for (const TNestedPart* member : FNestedParts) sum += member->GetOriginPart()->GetArea();
    rate = sum / (x * y);
  } else {
    const double g = (FIsCommoned || IsCoedgedAll()) ? 0.0 : GetGapDist();
    double sum = 0.0;
    for (const TNestedPart* member : FNestedParts) {
      TNestPartShape* shape = member->Part();
      // Above 0.98 the part fills its box, so the box grown by the gap is counted below. Otherwise
      // the gap is estimated as around a square of equal area: area 100 and gap 1 give 100 + 1 ×
      // (1 + 19.9) = 120.9, close to 11 × 11.
      if (shape->GetFillRatio() <= 0.98) {
        const double area = shape->GetArea();
        sum += area;
        if (g > 0.0001) sum += g * (g + 1.99 * std::sqrt(std::max(0.0, area)));
      } else {
        const TRect2D box = shape->BoundBox();
        sum += (box.Width() + g) * (box.Height() + g);
      }
    }
    // The plate grows by one gap as well, since n parts in a row have n − 1 gaps between them: ten
    // parts of 10 with gap 1 need 109, and 109 + 1 equals 10 × 11.
    rate = sum / ((x + g) * (y + g));
  }
  {
    std::lock_guard<std::mutex> lazy(FLazyLock);
    if (FUsageRate <= 0.0) FUsageRate = rate;
    rate = FUsageRate;
  }
  // A rate above 1.01 is only logged and still returned, whereas GetWasteRate raises.
  if (rate > 1.01) TCerr::W(Format("Error in [TNestPartBlock.GetUsageRate: %f]", rate));
  return rate;
}

double TNestPartBlock::GetBoundBoxRate() {
  double x, y;
  {
    std::lock_guard<std::mutex> lazy(FLazyLock);
    if (FBoundBoxRate >= 1e-12 || FNestedParts.Empty()) return FBoundBoxRate;
    x = FPlateX;
    y = FPlateY;
  }
  if (!(x * y > NoPlateEps)) throw ENestError(NoPlateText);
  // Half the gap is used here, not the whole as in GetUsageRate. With gap 2, one 49 × 49 box on a
  // 99 × 49 plate gives 50 × 50 / (100 × 50) = 0.5.
  const double h = (FIsCommoned || IsCoedgedAll()) ? 0.0 : GetGapDist() / 2.0;
  double sum = 0.0;
  for (const TNestedPart* member : FNestedParts) {
    const TRect2D box = member->Part()->BoundBox();
    sum += (box.Width() + h) * (box.Height() + h);
  }
  const double rate = sum / ((x + h) * (y + h));
  std::lock_guard<std::mutex> lazy(FLazyLock);
  if (FBoundBoxRate < 1e-12) FBoundBoxRate = rate;
  return FBoundBoxRate;
}

// ---------------------------------------------------------------------------------------------
// Setters

void TNestPartBlock::SetCoedged(std::unique_ptr<TNestedPartGroupList> Groups) {
  // Null is ignored, because IsCoedgedAll, CheckCollision and Clone dereference the list without a
  // test.
  if (Groups) FCoedgedGroups = std::move(Groups);
}

void TNestPartBlock::SetNestedRects(std::unique_ptr<TRectPattern> Pattern) {
  // Null does not clear the stored pattern; RenewShape does that.
  if (Pattern) FNestedRects = std::move(Pattern);
}

}  // namespace quorvan
