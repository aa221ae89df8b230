// Strip groups of one plate (see StripGen.h).
#include "grouping/StripGen.h"

#include <algorithm>
#include <numbers>

#include "coedge/AutoCoedge.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/results/NestTypes.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/geometry/GeometryUtils.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

namespace {

// Reduces input parts to rectangles, lets TStripHelper search strips on them and rebuilds the kept
// strips as part groups. The generators share one course: clear the maps, filter and register
// parts, search, build groups, clear again. FPartMap leads from a rectangle back to its shape and
// FAttachTrans holds the shift that moved its box to the origin, so groups must be built while
// both maps are filled and the local rectangle list is alive. AdjustToCommon works later, on a
// finished group.
TNestPart* AsInputPart(TNestPartShape* Shape) {
  auto* part = dynamic_cast<TNestPart*>(Shape);
  if (part == nullptr) throw ENestError("Invalid class typecast");
  return part;
}

}  // namespace

TNestStripGroup::TNestStripGroup(TNestDocument* NestDocument, double Gap)
    : TNestPartGroup(NestDocument, Gap), FCoedgedGroups(std::make_unique<TNestedPartGroupList>()) {
  if (Gap < 1e-12) SetIsCommoned(true);
}

TNestStripGroup::~TNestStripGroup() = default;

void TNestStripGroup::SetCoedged(std::unique_ptr<TNestedPartGroupList> Groups) {
  // Null keeps the present list, because CoedgedGroups dereferences the pointer without a check.
  if (Groups) FCoedgedGroups = std::move(Groups);
}

void TNestStripGroup::SetScore(double Score) {
  TCSGuard guard(FCriticalSection);
  FScore = Score;
}

TStripGen::TStripGen(double PlateX, double PlateY, double Gap) : FPlateRightTop(PlateX, PlateY), FGap(Gap) {}

void TStripGen::ClearMaps() {
  // The keys are addresses of rectangles in a generator's local list. Once that list is gone a new
  // rectangle could get an old address, so entries must not be carried into the next search.
  FPartMap.clear();
  FAttachTrans.clear();
}

TRectPart* TStripGen::Register(TNestPartShape* Shape, TRectPartList& Rects) {
  TRectPart* rect = Rects.Add(std::make_unique<TRectPart>(Shape));
  FPartMap[rect] = Shape;
  const TPoint2D corner(rect->BoundBox.xmin, rect->BoundBox.ymin);
  if (!corner.IsZero(1e-6)) {
    // A box from (-5, 2) to (95, 52) is shifted by (5, -2) and becomes (0, 0) to (100, 50). The
    // strip search reads xmax and ymax as sizes, so it depends on this step.
    const TPoint2D shift = -corner;
    FAttachTrans[rect] = shift;
    rect->BoundBox = rect->BoundBox.Offset(shift);
  }
  return rect;
}

TNestPartShape* TStripGen::ShapeOf(const TRectPart* Rect) const {
  auto it = FPartMap.find(Rect);
  if (it == FPartMap.end()) throw ENestError("Error in Strip Calc!");
  return it->second;
}

std::unique_ptr<TNestPartGroupList> TStripGen::Groups(const TNestStripList& Strips) {
  auto result = std::make_unique<TNestPartGroupList>();
  for (std::int32_t i = 0; i < Strips.Count(); ++i) result->Add(GenGroupFromStrip(*Strips[i]));
  return result;
}

std::unique_ptr<TNestPartGroupList> TStripGen::StripAll(const TNestPartShapes& Shapes, double XMargin,
                                                        double Level) {
  auto result = std::make_unique<TNestPartGroupList>();
  if (Shapes.Count() < 2) return result;
  ClearMaps();
  // The middle shape in list order sets the size floor: a hull area of 700 there demands more than
  // 200 from a part.
  const double reference = Shapes[Shapes.Count() / 2]->GetHullArea() / 3.5;
  const double widthLimit = 0.66 * FPlateRightTop.y;
  const double lengthLimit = XMargin + FGap;
  TRectPartList rects;
  for (TNestPartShape* shape : Shapes) {
    TNestPart* part = AsInputPart(shape);
    if (rects.Count() > 60) continue;  // every shape is still checked
    if (part->IsLock()) continue;
    // The bar rises with the rectangles already taken: 0.9 for the first, 0.93 after thirty.
    if (!(part->GetFillRatio() > 0.9 + rects.Count() / 1000.0)) continue;
    if (!(part->GetHullArea() > reference)) continue;
    const double w = part->GetWidth();
    // The part must leave more than margin plus gap of the plate length free beside it.
    if (!(w < widthLimit) || !(FPlateRightTop.x - w > lengthLimit)) continue;
    Register(part, rects);
  }
  const std::int32_t n = rects.Count();
  // 4 rectangles allow 3 strips, 9 allow 6 and 40 allow 20; a single one allows none.
  const std::int32_t limit = n == 0 ? 0 : n < 5 ? n - 1 : n < 15 ? 2 * n / 3 : std::min(30, n / 2);
  const TStripHelper helper(Level);
  std::unique_ptr<TNestStripList> strips = helper.StripAll(FPlateRightTop, FGap, rects, limit);
  // ScoreRate is a fraction while Level is a percentage: level 90 asks at least 0.92 of a strip
  // with two copies.
  const double twoCopyLevel = std::min(Level + 2.0, 99.0) / 100.0;
  for (std::int32_t i = 0; i < strips->Count(); ++i) {
    const TNestStrip& strip = *(*strips)[i];
    if (strip.SingleAngle()) continue;
    if (strip.Nested && strip.Nested->size() == 2 && strip.ScoreRate < twoCopyLevel) continue;
    result->Add(GenGroupFromStrip(strip));
  }
  // Not earlier, since GenGroupFromStrip looks up both maps.
  ClearMaps();
  return result;
}

std::unique_ptr<TNestPartGroupList> TStripGen::StripFull(TNestPartShape* KeyPart, const TNestPartShapes& Shapes,
                                                         double Level) {
  auto result = std::make_unique<TNestPartGroupList>();
  // A plate height of 1000 at level 90 gives 810, the least length for the key and the bound its
  // partners must exceed.
  const double minLength = FPlateRightTop.y * Level * 0.9 / 100.0;
  const double keyLength = KeyPart->Length();
  if (!(minLength <= keyLength && keyLength <= FPlateRightTop.y)) return result;
  ClearMaps();
  TRectPartList keyList, rects;
  // The key gets a list of its own, because the search takes it separately from the partners it is
  // combined with.
  TRectPart* key = Register(AsInputPart(KeyPart), keyList);
  const double areaLimit = KeyPart->GetArea() - 1e-6;
  for (TNestPartShape* shape : Shapes) {
    if (!(shape->GetFillRatio() > 0.9)) continue;
    TNestPart* part = AsInputPart(shape);
    if (part->IsLock() || !(part->Length() > minLength) || !(part->GetHullArea() < areaLimit)) continue;
    Register(part, rects);
  }
  const std::int32_t n = rects.Count();
  // 3 partners allow 2 strips, 9 allow 4 and 30 allow 10; from 36 on the limit stays 12.
  const std::int32_t limit = n == 0 ? 0 : n < 5 ? n / 2 + 1 : n < 10 ? n / 2 : std::min(12, n / 3);
  const TStripHelper helper(Level);
  std::unique_ptr<TNestStripList> strips = helper.StripFull(FPlateRightTop, FGap, *key, rects, limit);
  for (std::int32_t i = 0; i < strips->Count(); ++i) {
    const TNestStrip& strip = *(*strips)[i];
    if (strip.Nested && strip.Nested->size() > 2) result->Add(GenGroupFromStrip(strip));
  }
  ClearMaps();
  return result;
}

std::unique_ptr<TNestPartGroupList> TStripGen::PairGroups(const TNestPartShapes& Shapes, double Level) {
  ClearMaps();
  TRectPartList rects;
  // The factor is 0.95 here: a height of 1000 at level 90 asks for more than 855.
  const double minLength = FPlateRightTop.y * Level * 0.95 / 100.0;
  for (TNestPartShape* shape : Shapes) {
    if (!(shape->GetFillRatio() > 0.9)) continue;
    TNestPart* part = AsInputPart(shape);
    const double length = part->Length();
    if (part->IsLock() || !(minLength < length && length < FPlateRightTop.y)) continue;
    Register(part, rects);
  }
  const TStripHelper helper(Level);
  // The temporary strip list lives to the end of this statement, long enough for Groups to read
  // it.
  std::unique_ptr<TNestPartGroupList> result = Groups(*helper.PairStrips(FPlateRightTop, FGap, rects));
  ClearMaps();
  return result;
}

std::unique_ptr<TNestPartGroupList> TStripGen::YPairGroups(const TNestPartShapes& Shapes, double Level) {
  ClearMaps();
  TRectPartList rects;
  for (TNestPartShape* shape : Shapes) {
    if (!(shape->GetTotal() > 2)) continue;
    TNestPart* part = AsInputPart(shape);
    const double length = part->Length();
    if (part->IsLock() || !(part->GetFillRatio() > 0.825)) continue;
    if (!(FPlateRightTop.x / 20.0 < length && length < FPlateRightTop.x)) continue;
    Register(part, rects);
  }
  const TStripHelper helper(Level);
  // The helper lays strips along X. With the sides swapped that is the real plate's Y direction,
  // and the quarter turn below brings the groups into it.
  const TPoint2D swapped(FPlateRightTop.y, FPlateRightTop.x);
  std::unique_ptr<TNestPartGroupList> result = Groups(*helper.PairStripsX(swapped, FGap, rects));
  for (TNestPartGroup* group : *result) {
    group->Rotate(std::numbers::pi / 2.0);
    if (FGap < 1e-6) group->SetIsCommoned(true);
  }
  ClearMaps();
  return result;
}

std::unique_ptr<TNestPartGroupList> TStripGen::FullPlateStrips(const TNestPartShapes&, double) { return nullptr; }

std::unique_ptr<TNestStripGroup> TStripGen::GenGroupFromStrip(const TNestStrip& Strip) {
  // The main shape supplies the document and becomes the first member; on equal box areas it stays
  // Part0's.
  TNestPartShape* mainShape = ShapeOf(Strip.Part0);
  if (!Strip.isSingle && Strip.Part1 != nullptr && Strip.Part1->BoxArea() > Strip.Part0->BoxArea())
    mainShape = ShapeOf(Strip.Part1);
  auto group = std::make_unique<TNestStripGroup>(mainShape->NestDocument(), FGap);
  // The constructor marks a group commoned when there is no gap. This takes the mark back, and
  // YPairGroups sets it again for its own groups.
  group->SetIsCommoned(false);
  group->FIsSingle = Strip.isSingle;
  if (Strip.Nested) {
    for (const TNestedRectangle& placed : *Strip.Nested) {
      const double angle = placed.IsRotate ? std::numbers::pi / 2.0 : 0.0;
      double radian = angle;
      TPoint2D trans = placed.Trans;
      // The placement belongs to the rectangle already moved to the origin, while the member is
      // the unmoved shape. The kept shift is therefore combined with it; without an entry the
      // placement is used as it is.
      auto attach = FAttachTrans.find(placed.Part);
      if (attach != FAttachTrans.end())
        TGeometryUtils::CalcEqualRotateAndTrans(0.0, attach->second, angle, placed.Trans, radian, trans);
      group->AddMember(ShapeOf(placed.Part), trans, radian);
    }
  }
  group->SetRotCount(0);
  // The main shape's copy goes first: every later match swaps with the first place.
  TNestedParts& members = group->NestedParts();
  if (!members.Empty() && members[0]->Part() != mainShape) {
    for (std::int32_t i = 1; i < members.Count(); ++i)
      if (members[i]->Part() == mainShape) members.Exchange(0, i);
  }
  group->GetPolygons();
  // From fraction to percentage: a ScoreRate of 0.93 is stored as 93.
  group->SetScore(Strip.ScoreRate * 100.0);
  return group;
}

void TStripGen::AdjustToCommon(TNestStripGroup& Group, const TNsParam& Param) {
  // A group that already holds common-cut groups is left alone, so its parts are not moved a
  // second time.
  if (!Group.CoedgedGroups().empty()) return;
  quorvan::AdjustToCommon(Group.NestedParts(), Param, Group.CoedgedGroups(), -1.0);
  // The parts moved: outline and pack are built again; the strip's score stays.
  const double score = Group.GetScore();
  Group.RenewShape();
  Group.SetScore(score);
  Group.GetPolygons();
}

}  // namespace quorvan
