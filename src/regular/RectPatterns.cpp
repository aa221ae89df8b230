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
//   The top-up may lay copies left of or below the origin: Rect_Nest's block is moved so that
//   its members' box starts at (0, 0).
// - Rect_Nest answers null at StrategyLevel 0 and when neither packing places a box; on equal
//   counts the one-kind packing wins.
// - A packer's ENestError passes on to the frame's pattern guard.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/rectpack/NestRect.h"
#include "platform/rectpack/RectNest.h"
#include "regular/NfpAdditions.h"
#include "regular/Regular90.h"

namespace quorvan {

namespace {

constexpr std::int32_t ItemAmount = 9999;
constexpr double FillTolerance = 1e-9;
constexpr double Pi = std::numbers::pi;
constexpr double HalfPi = std::numbers::pi / 2.0;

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

// A new group on the document with the spacing, one member per placed part.
std::unique_ptr<TNestPartGroup> GroupOf(TNestDocument* Document, double Gap, const TNestedParts& Parts) {
  auto group = std::make_unique<TNestPartGroup>(Document, Gap);
  for (const TNestedPart* part : Parts) group->AddMember(part->Part(), part->Trans(), part->Radian());
  group->GetPolygons();
  return group;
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
  MoveMembersToOrigin(block.get());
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
  double bestFill = Shape->GetFillRatio();
  if (Groups != nullptr) {
    for (TNestPartGroup* group : Groups->RegularGroups()) {
      TNestRect item(ItemAmount, static_cast<std::int32_t>(items.size()), OriginBox(group));
      item.Value = GroupValue(group);
      items.push_back(item);
      clones.Add(group->Clone());
      bestFill = std::max(bestFill, group->GetFillRatio());
    }
  }
  // Four-part groups join when they fill their box nearly as well; they do not raise the bar.
  std::unique_ptr<TNestPartGroupList> fours = CalcFourthGroup(0.5);
  for (TNestPartGroup* group : *fours) {
    if (!(group->GetFillRatio() > 0.8 * bestFill)) continue;
    TNestRect item(ItemAmount, static_cast<std::int32_t>(items.size()), OriginBox(group));
    item.Value = GroupValue(group);
    items.push_back(item);
    clones.Add(group->Clone());
  }
  fours.reset();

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

std::unique_ptr<TNestPartGroupList> TRegular90::CalcFourthGroup(double Ratio) {
  auto result = std::make_unique<TNestPartGroupList>(true);
  TNestDocument* document = FShape->NestDocument();
  TNestedParts row(true);
  TPoint2D pos(0.0, 0.0);
  double bestFill = 0.0;
  for (;;) {
    FShape->GenerateNestedParts(nullptr, pos, 0.0, row);
    std::unique_ptr<TNestPartGroup> g1 = GroupOf(document, FGap, row);
    const std::vector<TPoint2D> c1 = CalcMinBoundPos(g1.get(), 0.0, HalfPi, true);
    if (c1.empty()) break;
    bool found = false;
    double passMax = 0.0;
    for (const TPoint2D& p : c1) {
      TNestedParts t(true);
      g1->GenerateNestedParts(nullptr, TPoint2D(0.0, 0.0), 0.0, t);
      g1->GenerateNestedParts(nullptr, p, HalfPi, t);
      std::unique_ptr<TNestPartGroup> g2 = GroupOf(document, FGap, t);
      const std::vector<TPoint2D> c2 = CalcMinBoundPos(g2.get(), 0.0, Pi, true);
      if (c2.empty()) continue;
      found = true;
      for (const TPoint2D& q : c2) {
        TNestedParts candidate(true);
        g2->GenerateNestedParts(nullptr, TPoint2D(0.0, 0.0), 0.0, candidate);
        g2->GenerateNestedParts(nullptr, q, Pi, candidate);
        const double n = candidate.Count();
        const double f = candidate.FillRatio();
        passMax = std::max(passMax, f);
        const double threshold = std::max(Ratio * std::exp(-n / 50.0), 0.9 * bestFill);
        if (f > threshold) result->Add(GroupOf(document, FGap, candidate));
      }
    }
    const bool goOn = found && passMax > 0.9 * bestFill;
    bestFill = passMax;
    if (!goOn) break;
    pos = pos + FMinTransVec;
    if (row.Count() > 15) break;
    // The list's fill and the group's own fill are summed in different orders: a difference in
    // the last bits is no loss and must not end the rows of a shape that fills its box.
    if (!result->Empty() && bestFill > (*result)[result->Count() - 1]->GetFillRatio() + FillTolerance) break;
  }
  return result;
}

std::unique_ptr<TNestPartBlock> TRegular90::TryRectBlock(TNestPartGroupList* List) {
  TNestRectList items;
  TNestPartGroupList clones(true);
  auto addItem = [&](TNestPartGroup* group) {
    TNestRect item(ItemAmount, static_cast<std::int32_t>(items.size()), group->BoundBox());
    item.Value = GroupValue(group);
    items.push_back(item);
    clones.Add(group->Clone());
  };
  if (List != nullptr)
    for (TNestPartGroup* group : *List) addItem(group);
  const auto nOwn = static_cast<std::int32_t>(items.size());
  std::unique_ptr<TNestPartGroupList> fours = CalcFourthGroup(0.5);
  for (TNestPartGroup* group : *fours) addItem(group);
  const std::vector<TPoint2D> pairAt = CalcMinBoundPos(FShape, 0.0, Pi, false);
  if (!pairAt.empty() && pairAt.front().Length() > 0.01) {
    std::unique_ptr<TNestPartGroup> pair =
        TPartGrouper::GeneratePartGroup(FShape, FShape, 0.0, Pi, TPoint2D(0.0, 0.0), pairAt.front(), false);
    addItem(pair.get());
  }

  const TRect2D frame(0.0, 0.0, FX, FY);
  TNestedRects placed;
  {
    TMultiRectNest packer(frame, items, FGap, 0.95, true);
    bool flag = false;
    packer.ShapeRectNest(placed, flag);
  }
  auto block = std::make_unique<TNestPartBlock>(FShape->NestDocument(), FGap, FX, FY);
  TNestedParts& owned = block->NestedParts();
  TNestedParts parts(false);
  if (FCoedgeList) FCoedgeList->clear();
  for (const TNestedRect& r : placed) {
    const std::int32_t id = r.NestRect.Id;
    TNestPartGroup* item = clones[id];
    const std::int32_t before = owned.Count();
    MapBack(item, r, owned);
    for (std::int32_t i = before; i < owned.Count(); ++i) parts.Add(owned[i]);
    if (id < nOwn) AddCoedge(item, parts);
  }
  // The block's list owns every part; the top-up hands its new copies to the non-owning view,
  // which passes them on to the block.
  const std::int32_t mapped = parts.Count();
  AddByNfp(parts, FShape, frame, FWithOffset, 0.0, 220, true);
  for (std::int32_t i = mapped; i < parts.Count(); ++i) owned.Add(std::unique_ptr<TNestedPart>(parts[i]));
  CombineCoedge(*block);
  return block;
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
