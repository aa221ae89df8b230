// The rectangle patterns of the quarter-turn nester: the shape and small groups of its copies are
// packed as their bounding boxes by the rectangle packers, and every placed box is turned back
// into placed parts.
//
// Contract of the unit:
// - Items handed to a packer carry amount 9999 and the index of the item as id; their rectangle
//   is the item's box moved to the origin. A placed box maps back to the item's parts at the
//   box's position plus the item's negated minimum corner; a turned box lays the item at π/2
//   with that offset turned a quarter, (x, y) → (−y, x).
// - All placements are in the plate's own frame, (0, 0) to (FX, FY); placed parts carry no plate.
// - Rect_Nest answers null at StrategyLevel 0 and when neither packing places a box; on equal
//   counts the one-kind packing wins.
// - A packer's ENestError passes on to the frame's pattern guard.
#include <cmath>
#include <memory>

#include "jobmodel/GroupCluster.h"
#include "jobmodel/NestPlate.h"
#include "jobmodel/NestedPart.h"
#include "jobmodel/PartBlock.h"
#include "jobmodel/PartGroup.h"
#include "jobmodel/PartGroupList.h"
#include "jobmodel/PartShape.h"
#include "platform/rectpack/NestRect.h"
#include "platform/rectpack/RectNest.h"
#include "regular/NfpAdditions.h"
#include "regular/Regular90.h"

namespace quorvan {

namespace {

constexpr std::int32_t ItemAmount = 9999;
constexpr double HalfPi = 1.57079632679489661923;

// The item's box moved so that its minimum corner lies at the origin.
TRect2D OriginBox(TNestPartShape* Item) {
  const TRect2D box = Item->BoundBox();
  return box.Offset(TPoint2D(-box.xmin, -box.ymin));
}

// Appends the parts one placed box stands for (see the header comment).
void MapBack(TNestPartShape* Item, const TNestedRect& Placed, TNestedParts& Target) {
  const TRect2D box = Item->BoundBox();
  TPoint2D offset(-box.xmin, -box.ymin);
  double angle = 0.0;
  if (Placed.IsRotate) {
    angle = HalfPi;
    offset = TPoint2D(-offset.y, offset.x);
  }
  Item->GenerateNestedParts(nullptr, Placed.Trans + offset, angle, Target);
}

// (parts + 1) per box area: the weight of a group among several kinds.
double GroupValue(TNestPartGroup* Group) {
  return (Group->NestedParts().Count() + 1) / std::fabs(Group->BoundBox().AreaAbs());
}

// The group's parts at Pos, angle 0, appended to Nested; then, from the last added part back,
// each that Drop names is taken out. True when an added part stays.
template <class TDrop>
bool AddGroupAndDrop(TNestPartGroup* Group, const TPoint2D& Pos, TNestedParts& Nested, TDrop Drop) {
  const std::int32_t before = Nested.Count();
  if (Nested.OwnsObjects()) {
    Group->GenerateNestedParts(nullptr, Pos, 0.0, Nested);
  } else {
    TNestedParts fresh(true);
    Group->GenerateNestedParts(nullptr, Pos, 0.0, fresh);
    fresh.SetOwnsObjects(false);
    for (TNestedPart* part : fresh) Nested.Add(part);
  }
  for (std::int32_t i = Nested.Count() - 1; i >= before; --i) {
    if (!Drop(Nested[i]->BoundBox())) continue;
    if (Nested.OwnsObjects()) {
      Nested.Delete(i);
    } else {
      std::unique_ptr<TNestedPart> gone(Nested[i]);
      Nested.Delete(i);
    }
  }
  return Nested.Count() > before;
}

}  // namespace

std::unique_ptr<TNestPartBlock> TRegular90::Rect_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                      TGroupCluster* Groups) {
  if (FNestParam.StrategyLevel == 0) return nullptr;
  std::unique_ptr<TNestedParts> single = AddBySingleRect(Plate, Shape, Gap, Groups);
  std::unique_ptr<TNestedParts> multi = AddByMultiRect(Plate, Shape, Gap, Groups);
  std::unique_ptr<TNestedParts> kept;
  KeepMorePartsList(kept, single);
  KeepMorePartsList(kept, multi);
  if (!kept) return nullptr;
  const double w = Plate != nullptr ? Plate->BoundBox().Width() : FX;
  const double h = Plate != nullptr ? Plate->BoundBox().Height() : FY;
  auto block = std::make_unique<TNestPartBlock>(Shape->NestDocument(), Gap, w, h);
  block->NestedParts().AddRange(*kept);
  return block;
}

std::unique_ptr<TNestedParts> TRegular90::AddBySingleRect(TNestPlate* /*Plate*/, TNestPartShape* Shape,
                                                          double /*Gap*/, TGroupCluster* Groups) {
  auto result = std::make_unique<TNestedParts>(true);
  const TRect2D frame(0.0, 0.0, FX, FY);
  auto tryItem = [&](TNestPartShape* item, std::int32_t multiplier) {
    const TNestRect rect(ItemAmount, 0, OriginBox(item));
    TRecursiveFiveblockNest packer(frame, rect, FGap, 2);
    TNestedRects placed;
    packer.SingleNest(placed, -1, 0);
    if (static_cast<std::int64_t>(placed.Count()) * multiplier > result->Count()) {
      result->Clear();
      for (const TNestedRect& r : placed) MapBack(item, r, *result);
    }
  };
  tryItem(Shape, 1);
  if (Groups != nullptr)
    for (TNestPartGroup* group : Groups->RegularGroups()) tryItem(group, 2);
  if (result->Empty()) return nullptr;
  return result;
}

std::unique_ptr<TNestedParts> TRegular90::AddByMultiRect(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                         TGroupCluster* Groups) {
  const TRect2D plateBox = Plate != nullptr ? Plate->BoundBox() : TRect2D(0.0, 0.0, FX, FY);
  const double W = plateBox.Width();
  const double H = plateBox.Height();
  const double A = plateBox.AreaAbs();
  const TRect2D shapeBox = Shape->BoundBox();
  const double s = std::min(shapeBox.Width(), shapeBox.Height());
  const bool few = A / (s * s) <= 1000.0;

  TNestRectList items;
  TNestPartGroupList clones(true);
  TNestRect first(ItemAmount, 0, OriginBox(Shape));
  first.Value = 1.0;
  items.push_back(first);
  if (Groups != nullptr) {
    for (TNestPartGroup* group : Groups->RegularGroups()) {
      TNestRect item(ItemAmount, static_cast<std::int32_t>(items.size()), OriginBox(group));
      item.Value = GroupValue(group);
      items.push_back(item);
      clones.Add(group->Clone());
    }
  }

  const TRect2D rect(0.0, 0.0, W, H);
  TNestedRects placed;
  if (few) {
    TRSKF packer(rect, items, Gap, 4.0, 1, true);
    packer.RunMultiRectNest(placed, true, false);
  } else {
    TMultiRectNest packer(rect, items, Gap, 0.95, true);
    bool flag = false;
    packer.ShapeRectNest(placed, flag);
  }
  if (placed.Empty()) return nullptr;
  auto result = std::make_unique<TNestedParts>(true);
  for (const TNestedRect& r : placed) {
    const std::int32_t id = r.NestRect.Id;
    MapBack(id == 0 ? Shape : clones[id - 1], r, *result);
  }
  return result;
}

bool TRegular90::TryGroupAddMore(std::int32_t Idx, const TPoint2D& Pos, double Limit, TNestedParts& Nested) {
  if (!FGroupList || Idx < 0 || Idx >= FGroupList->Count()) return false;
  return AddGroupWithinLimit((*FGroupList)[Idx], Pos, Limit, Nested, true);
}

bool TRegular90::TryAddPrev(TNestPartGroup* Group, const TPoint2D& Pos, double Limit, TNestedParts& Nested) {
  return AddGroupAndDrop(Group, Pos, Nested, [Limit](const TRect2D& box) { return box.xmin < Limit - 0.001; });
}

bool TRegular90::TryAddPrev(std::int32_t Idx, const TPoint2D& Pos, double Limit, TNestedParts& Nested) {
  if (!FGroupList || Idx < 0 || Idx >= FGroupList->Count()) return false;
  return TryAddPrev((*FGroupList)[Idx], Pos, Limit, Nested);
}

}  // namespace quorvan
