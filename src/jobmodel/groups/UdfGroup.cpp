/*
 * Turns user-defined nestings, stored as part indexes with positions and angles, into part groups
 * in the job's orientation, then orders these groups and limits their copies. BuildPlacements
 * resolves each index, creates mirror parts where needed and hands the finished members to the
 * TUdfGroup constructor. When a group is placed on a plate, GenerateNestedParts notes the new
 * group id in the document's entry for FOriginId. In the list, SortUdf first finds out whether
 * groups share shapes, then sorts, and only then lets SetMaxAmount hand out the parts in the
 * sorted order.
 */
#include "jobmodel/groups/UdfGroup.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <utility>

#include "engine/GeometricPack.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "platform/geometry/GeometryUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double RadToDeg = 180.0 / Pi;

const char* const CreateIndexError = "Error in [TUdfGroup.Create]: part index out of range";
const char* const CreateMirrorError = "Error in [TUdfGroup.Create]: no mirror part";
const char* const MirrorPartError = "Error For Mirror Part!";
const char* const NoUdfListError = "Error in [TUdfGroup.GenerateNestedParts]: no user-defined nesting list";

// The shifted seed makes the order of the calls count, so a placement with x and y swapped
// normally gets another hash.
void HashCombine(std::size_t& Seed, std::size_t Value) {
  Seed ^= Value + 0x9e3779b97f4a7c15ULL + (Seed << 6) + (Seed >> 2);
}

// The axis-aligned box of Rect turned by Radian about the origin.
TRect2D TurnedBox(const TRect2D& Rect, double Radian) {
  TRect2D box = TRect2D::Invalid();
  if (!Rect.IsValid()) return box;
  // All four corners are needed, since after a turn any of them can be the outermost. A 4 by 2 box
  // turned by a quarter becomes 2 by 4. At slanted angles the result bounds the turned rectangle,
  // which can be larger than the box of the turned outline itself.
  for (const TPoint2D& p : {Rect.MinPoint(), TPoint2D(Rect.xmax, Rect.ymin), Rect.MaxPoint(), TPoint2D(Rect.xmin, Rect.ymax)})
    box.Extend(p.Rotated(Radian));
  return box;
}

// The box at angle 0 of the engine pack of the input part's host part.
TRect2D HostBox(TNestPartShape* Shape) {
  auto* part = dynamic_cast<TNestPart*>(Shape);
  if (part == nullptr || !part->Source()) throw ENestError(CreateMirrorError);
  TNestGeometricPack* pack = part->Source()->GetGeometricPack();
  if (pack == nullptr || pack->Count() == 0) throw ENestError(CreateMirrorError);
  const TRect2D box = pack->BoundBox(0.0);
  if (!box.IsValid()) throw ENestError(CreateMirrorError);
  return box;
}

// The mirror part of the shape, built from its host part's mirrored twin with the job's extra
// mirror and turn when it has none yet.
TNestPartShape* EnsureMirror(TNestPartShape* Shape, bool AddMirror, double AddRadian) {
  // The mirror part is stored on the shape, so later placements of the same shape reuse it. The
  // shape owns it; callers get a plain pointer.
  if (Shape->Mirror() != nullptr) return Shape->Mirror();
  auto* part = dynamic_cast<TNestPart*>(Shape);
  if (part == nullptr) throw ENestError(MirrorPartError);
  if (!part->Source()) throw ENestError(CreateMirrorError);
  std::shared_ptr<INestPart> twin = part->Source()->GetMirrorPart();
  if (!twin) throw ENestError(CreateMirrorError);
  part->SetMirror(std::make_unique<TNestMirrorPart>(part->NestDocument(), twin, AddMirror, AddRadian, false, false));
  return part->Mirror();
}

// The offset between the host outline of HostOf and the job outline Turned turned back by −r:
// their boxes' minimum corners.
TPoint2D HostOffset(TNestPartShape* HostOf, TNestPartShape* Turned, double AddRadian) {
  // Turning the job box back by AddRadian brings both boxes into the host's orientation, where
  // they differ by a shift only. A host corner at (3, 1) and a turned-back corner at (1, 1) give
  // the offset (2, 0).
  return HostBox(HostOf).MinPoint() - TurnedBox(Turned->BoundBox(), -AddRadian).MinPoint();
}

// The members of the group in the job's orientation (the steps of the header comment).
std::unique_ptr<TNestedParts> BuildPlacements(const TUdfNestedGroup& Nested, const TNestPartShapes& Shapes,
                                              std::int32_t IndexOffset, bool UseAnother) {
  // Has to come before the next line, which reads the direction settings from the first shape's
  // document and applies them to every placement.
  if (Shapes.Empty()) throw ENestError(CreateIndexError);
  const TNsParam& param = Shapes[0]->NestDocument()->FNestParam;
  const std::uint8_t code = UseAnother ? param.AnotherDirection : param.NestDirection;
  const bool m = TNsParam::GetAdditionalMirror(code);
  const double r = TNsParam::GetAdditionalRadian(code);
  // Mirroring changes a turn r into -r, which differs from it by 2r. For 0 and half a turn that
  // makes no difference, but for a quarter turn it is a half turn, hence the extra 180 degrees
  // below when straight is false.
  const bool straight = std::fabs(r) <= 1e-6 || std::fabs(r - Pi) <= 1e-6;

  auto placed = std::make_unique<TNestedParts>(true);
  // Carried from placement to placement; set before every use.
  TPoint2D o(0.0, 0.0);
  for (const TNestedPartParam& p : Nested) {
    // The sign of PartIdx is dropped and the list's offset taken off: -5 with an IndexOffset of 1
    // gives entry 4. The value is widened to 64 bits first, because the smallest int32 has no
    // positive counterpart in 32 bits.
    const std::int64_t k = std::llabs(static_cast<std::int64_t>(p.PartIdx)) - IndexOffset;
    if (k < 0 || k >= Shapes.Count()) throw ENestError(CreateIndexError);
    TNestPartShape* s = Shapes[static_cast<std::int32_t>(k)];
    TPoint2D pos = p.Trans;
    double ang = p.Angle;

    // Only input parts have mirror parts.
    if ((p.IsMirrored() || m) && dynamic_cast<TNestPart*>(s) == nullptr) throw ENestError(MirrorPartError);
    // With an additional mirror the outline chosen here is the opposite of the final one, as the
    // mirroring below swaps s for its Mirror(). A mirrored placement therefore keeps the input
    // part for now, and an ordinary one takes the mirror part. Without the additional mirror, s is
    // already the final outline.
    if (p.IsMirrored()) {
      TNestPartShape* mirror = EnsureMirror(s, m, r);
      o = HostOffset(mirror, m ? s : mirror, r);
      if (!m) s = mirror;
      TGeometryUtils::CalcEqualRotateAndTrans(-r, o, p.Angle, p.Trans, ang, pos);
    } else if (m) {
      TNestPartShape* mirror = EnsureMirror(s, m, r);
      o = HostOffset(s, mirror, r);
      TGeometryUtils::CalcEqualRotateAndTrans(-r, o, p.Angle, p.Trans, ang, pos);
      s = mirror;
    }

    if (!m) {
      // The job outline already includes the turn r, so it is taken off the stored angle: a
      // placement at 90 degrees in a job turned by 90 degrees ends at 0.
      ang = TMathUtils::NormRad(p.Angle - r);
    } else {
      // The whole arrangement is mirrored with the job's point mirror (y → −y): the corner of
      // the placed box that becomes the minimum corner of the mirrored box, mirrored, is where
      // the twin's box starts.
      const double d = ang * RadToDeg;
      // A placed box from (2, 1) to (6, 3) is mirrored to y from -3 to -1, so its top left corner
      // (2, 3) becomes the new minimum corner (2, -3).
      const TRect2D box = s->BoundBoxOfAngle(d).Offset(pos);
      const TPoint2D corner = TPoint2DUtils::YMirror(TPoint2D(box.xmin, box.ymax));
      const double d2 = straight ? -d : -d + 180.0;
      TNestPartShape* link = s->Mirror();
      if (link == nullptr) throw ENestError(CreateMirrorError);
      // Position is where the part's origin goes, not its box corner, so the twin's own minimum
      // corner at d2 is taken off. With a corner of (2, -3) and a twin box starting at (-1, 0),
      // pos is (3, -3).
      pos = corner - link->BoundBoxOfAngle(d2).MinPoint();
      ang = straight ? -ang : -ang + Pi;
      s = link;
    }
    placed->Add(std::make_unique<TNestedPart>(nullptr, s, pos, ang));
  }
  return placed;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TNestedPartParam

std::size_t TNestedPartParamHash::operator()(const TNestedPartParam& P) const {
  // Equal placements must give equal hashes, so a field may be hashed here only if the equality of
  // TNestedPartParam compares it too.
  std::size_t seed = std::hash<std::int32_t>()(P.PartIdx);
  HashCombine(seed, std::hash<std::int32_t>()(P.PlateIdx));
  HashCombine(seed, std::hash<bool>()(P.Mirror));
  HashCombine(seed, std::hash<double>()(P.Trans.x));
  HashCombine(seed, std::hash<double>()(P.Trans.y));
  HashCombine(seed, std::hash<double>()(P.Angle));
  return seed;
}

// ---------------------------------------------------------------------------------------------
// TUdfGroup

TUdfGroup::TUdfGroup(const TUdfNestedGroup& Nested, const TNestPartShapes& Shapes, std::int32_t IndexOffset,
                     std::int32_t OriginId, bool UseAnother)
    : TUdfGroup(BuildPlacements(Nested, Shapes, IndexOffset, UseAnother), Nested.FIsCoedged, OriginId) {}

// Placed is only lent to the base constructor; the list is freed with the parameter once
// construction is over.
TUdfGroup::TUdfGroup(std::unique_ptr<TNestedParts> Placed, bool IsCoedged, std::int32_t OriginId)
    : TNestPartGroup(*Placed, IsCoedged), FOriginId(OriginId) {}

void TUdfGroup::GenerateNestedParts(TNestPlate* APlate, const TPoint2D& Trans, double Radian,
                                    TNestedParts& NestedParts) {
  TNestDocument* doc = NestDocument();
  // Checked before the base class adds any member, so a bad FOriginId leaves NestedParts as it
  // was. Without a plate no id is recorded and the index does not matter.
  if (APlate != nullptr &&
      (FOriginId < 0 || static_cast<std::size_t>(FOriginId) >= doc->FUdfNested.size()))
    throw ENestError(NoUdfListError);
  // Marks where this group's members start, so that AssignGroupId can be told to begin there and
  // not at the parts already in the list.
  const std::int32_t before = NestedParts.Count();
  TNestPartGroup::GenerateNestedParts(APlate, Trans, Radian, NestedParts);
  if (APlate == nullptr) return;
  TCSGuard guard(FCriticalSection);
  // Assigning the id, recording it and counting down have to happen under one lock. Otherwise
  // another thread could move CurrGroupId in between, and the document would note an id that these
  // members do not carry.
  std::lock_guard<std::mutex> idGuard(TNestedPart::CurrGroupIdLock());
  NestedParts.AssignGroupId(before);
  doc->FUdfNested[static_cast<std::size_t>(FOriginId)].push_back(TNestedPart::CurrGroupId.load());
  TNestedPart::CurrGroupId.fetch_sub(1);
}

std::int32_t TUdfGroup::GetUdfType() {
  // A negative value means not worked out yet. Threads that get here together may each compute the
  // type, but they reach the same result, so the atomic store is enough without a lock.
  const std::int32_t known = FUdfType.load();
  if (known >= 0) return known;
  std::int32_t type = 0;
  if (FNestedParts.Count() >= SeparatedPartCount) {
    type = 1;
  } else {
    // The boxes grow by two thirds of the part gap, but by at least 1: a gap of 3 gives 2.01, a
    // gap of 1 gives 1. One pair of grown boxes with relation 0 is enough for type 1.
    const double g = std::max(1.0, 0.67 * NestDocument()->FNestParam.PartGapDist);
    std::vector<TRect2D> boxes;
    boxes.reserve(static_cast<std::size_t>(FNestedParts.Count()));
    for (const TNestedPart* placed : FNestedParts) boxes.push_back(placed->BoundBox().InflatedRect(g));
    for (std::size_t i = 0; i < boxes.size() && type == 0; ++i)
      for (std::size_t j = i + 1; j < boxes.size(); ++j)
        if (boxes[i].RelationWithRect(boxes[j], 1e-6) == 0) {
          type = 1;
          break;
        }
  }
  FUdfType.store(type);
  return type;
}

// ---------------------------------------------------------------------------------------------
// TUdfGroupList

TUdfGroup* TUdfGroupList::operator[](std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw ENestError("Index out of range.");
  return FItems[static_cast<std::size_t>(Index)].get();
}

TUdfGroup* TUdfGroupList::Add(std::unique_ptr<TUdfGroup> Group) {
  if (!Group) throw ENestError("Error Input!");
  FItems.push_back(std::move(Group));
  return FItems.back().get();
}

std::int32_t TUdfGroupList::CompareByArea(TUdfGroup* Left, TUdfGroup* Right) {
  return TNestPartShape::CompareByArea(Left, Right);
}

std::int32_t TUdfGroupList::CompareByHullArea(TUdfGroup* Left, TUdfGroup* Right) {
  return TNestPartShape::CompareByHullArea(Left, Right);
}

std::int32_t TUdfGroupList::CompareByValue(TUdfGroup* Left, TUdfGroup* Right) {
  return TNestPartShape::CompareByValue(Left, Right);
}

// From must not exceed To, because the unsigned difference would wrap to a huge value and pass the
// check.
void TUdfGroupList::SortRange(std::size_t From, std::size_t To, TGroupComparer Comparer) {
  if (To - From < 2) return;
  // Sorted aside, so that a comparer that raises leaves the list as it was.
  std::vector<TUdfGroup*> order;
  for (std::size_t i = From; i < To; ++i) order.push_back(FItems[i].get());
  std::stable_sort(order.begin(), order.end(), [Comparer](TUdfGroup* a, TUdfGroup* b) { return Comparer(a, b) < 0; });
  std::vector<std::unique_ptr<TUdfGroup>> moved;
  for (std::size_t i = From; i < To; ++i) moved.push_back(std::move(FItems[i]));
  // The plain pointers in order stay valid, since moving a unique_ptr does not move its group.
  // Each one is found exactly once, as a slot that was moved from holds null and cannot match
  // again. The search is linear, so the cost grows with the square of the range.
  for (std::size_t i = 0; i < order.size(); ++i) {
    auto it = std::find_if(moved.begin(), moved.end(), [&](const auto& g) { return g.get() == order[i]; });
    FItems[From + i] = std::move(*it);
  }
}

void TUdfGroupList::SortByArea() { SortRange(0, FItems.size(), &CompareByArea); }
void TUdfGroupList::SortByHullArea() { SortRange(0, FItems.size(), &CompareByHullArea); }
void TUdfGroupList::SortByValue() { SortRange(0, FItems.size(), &CompareByValue); }

bool TUdfGroupList::HasLockedGroup() const {
  return std::any_of(FItems.begin(), FItems.end(), [](const auto& g) { return g->IsLock(); });
}

std::int32_t TUdfGroupList::RectGroupCount() const {
  std::int32_t n = 0;
  // Stricter than SortRectsFirst, which looks at the shape feature alone, so this count can be
  // smaller than the front band there.
  for (const auto& g : FItems)
    if (g->GetFillRatio() > 0.8 && g->GetShapeFeature() == 2) ++n;
  return n;
}

void TUdfGroupList::SortRectsFirst() {
  // The class of each group, read before anything moves.
  std::vector<bool> rect;
  for (const auto& g : FItems) rect.push_back(g->GetShapeFeature() == 2);
  std::vector<std::unique_ptr<TUdfGroup>> rects, others;
  for (std::size_t i = 0; i < FItems.size(); ++i) (rect[i] ? rects : others).push_back(std::move(FItems[i]));
  // The size of the front band is kept, because the two bands are sorted separately and a
  // rectangle of low value must still stand before the others. From other, rect, other, rect the
  // band is 2, and the ranges 0 to 2 and 2 to 4 are sorted by value.
  const std::size_t band = rects.size();
  FItems.clear();
  for (auto& g : rects) FItems.push_back(std::move(g));
  for (auto& g : others) FItems.push_back(std::move(g));
  SortRange(0, band, &CompareByValue);
  SortRange(band, FItems.size(), &CompareByValue);
}

void TUdfGroupList::SortUdf() {
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    // ShapeAmount lists a shape once per group, so a shape used twice within one group does not
    // count as shared; only a second group that holds it sets FCommonUsed.
    for (const auto& [shape, count] : FItems[i]->ShapeAmount()) {
      if (FInGroupParts.ContainsKey(shape)) FCommonUsed = true;
      else FInGroupParts.Add(shape, static_cast<std::int32_t>(i));
    }
  }
  SortRectsFirst();
  // Has to follow the sort: with shared shapes the groups at the front take their parts first.
  SetMaxAmount();
}

void TUdfGroupList::SetMaxAmount() {
  if (FItems.empty()) return;
  // If no two groups share a shape, none can take parts from another, and each may use its own
  // total.
  if (!FCommonUsed)
    for (const auto& g : FItems) g->FMaxAmount = g->GetTotal();
  TShapeCountDict remaining;
  for (const auto& g : FItems) {
    const TShapeCountDict counts = g->ShapeAmount();
    for (const auto& [shape, count] : counts)
      if (!remaining.ContainsKey(shape)) remaining.Add(shape, shape->GetTotal());
    if (!FCommonUsed) continue;
    std::int32_t n = std::numeric_limits<std::int32_t>::max();
    // The scarcest shape decides. If a group needs two of A and one of B, with 10 and 3 left, n is
    // min(5, 3) = 3, which leaves 4 of A. A later group needing three of A then gets 4 / 3,
    // rounded down to 1.
    for (const auto& [shape, count] : counts) n = std::min(n, remaining.Items(shape) / count);
    g->FMaxAmount = n;
    // A group that gets no copies uses no parts, so nothing is booked for it in FPartUsed.
    if (n == 0) continue;
    for (const auto& [shape, count] : counts) {
      const std::int32_t used = count * n;
      if (std::int32_t* u = FPartUsed.Find(shape)) *u += used;
      else FPartUsed.Add(shape, used);
      remaining.Items(shape) -= used;
    }
  }
}

}  // namespace quorvan
