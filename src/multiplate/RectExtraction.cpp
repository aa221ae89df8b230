/*
 * Turns the shapes of a part list into the rectangles and circles that a packer can place, with
 * the copies left for each. GetRectParts appends to one rectangle list in a fixed order:
 * user-defined groups first, plain shapes next, and last the groups of shapes that the plain step
 * did not take. The consumption table has to be complete before the plain step, since it lowers
 * that step's amounts. The attach translations double as the record of what is already taken.
 * GetCircleParts shares the consumption helper but builds its own table.
 */
#include "multiplate/RectExtraction.h"

#include <algorithm>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/groups/UdfGroup.h"
#include "multiplate/HoleFillingThread.h"

namespace quorvan::optimizer6 {

namespace {

// The parameters of the first shape's document (the defaults without one).
const TNsParam& FirstParam(const TNestPartShapes& Parts) {
  // Static because the function answers a reference, which must stay valid after the return.
  static const TNsParam defaults;
  TNestDocument* doc = Parts.Empty() ? nullptr : Parts[0]->NestDocument();
  return doc != nullptr ? doc->FNestParam : defaults;
}

std::int32_t Available(TNestPartShape* Shape, bool UseTotal) {
  return UseTotal ? Shape->GetTotal() : Shape->GetAmount();
}

std::int32_t CountOf(const TShapeCountDict& Counts, TNestPartShape* Shape) {
  const std::int32_t* n = Counts.Find(Shape);
  return n == nullptr ? 0 : *n;
}

// Copies of other shapes already planned inside the holes of Shape's hole-filled groups, when
// Amount copies of Shape are nested, added to Consumption.
void AddHoleFilledConsumption(TGroupClusterDict& Dict, TNestPartShape* Shape, std::int32_t Amount,
                              TShapeCountDict& Consumption) {
  // Subtracting the user-defined use can bring the amount to zero or below; no host copies then
  // means no filled holes.
  if (Amount <= 0) return;
  TGroupCluster* cluster = Dict.Groups(Shape);
  THoleFilledGroupsView groups = cluster->GetHoleFilledGroups();
  std::int32_t remaining = Amount;
  for (TNestPartGroup* group : groups) {
    auto* filled = dynamic_cast<THoleFilledBlock*>(group);
    // Groups are used up in list order, each taking at most its ProgNum, and a group that is no
    // THoleFilledBlock takes 0. With 10 copies and ProgNum 6 and 8, the first takes 6 and the
    // second 4.
    const std::int32_t n = std::min(remaining, filled != nullptr ? filled->ProgNum() : 0);
    remaining -= n;
    // Member counts are per group copy, so they are scaled by n: 4 groups holding 3 copies each
    // add 12. The host shape is left out, since its copies are not fillers.
    for (const auto& [member, count] : group->ShapeAmount())
      if (member != Shape) Consumption.AddOrSetValue(member, CountOf(Consumption, member) + n * count);
    if (remaining <= 0) break;
  }
}

// Appends the rectangle of Shape's bounding box with the amount; the map and the translation
// follow its position.
void AddRect(TNestPartShape* Shape, std::int32_t Amount, TNestRectList& Rects, TNestingAttachTranses& AttachTranses,
             TNestingRectMap& RectMap) {
  const TRect2D box = Shape->BoundBox();
  // Read before the append, so that position, Id and map key agree.
  const auto index = static_cast<std::int32_t>(Rects.size());
  Rects.emplace_back(Amount, index, TRect2D(0.0, 0.0, box.Width(), box.Height()));
  RectMap.AddOrSetValue(index, Shape);
  AttachTranses.AddOrSetValue(Shape, TPoint2D(-box.xmin, -box.ymin));
}

// Step 3's test of a plain shape that nests as a rectangle.
bool IsRectLike(TNestPartShape* Shape, TGroupClusterDict* Dict, double M) {
  // Feature 2 passes and any feature but 1 fails outright; only feature 1 is judged by fill ratio
  // and evaluation.
  const std::uint8_t S = Shape->GetShapeFeature();
  if (S == 2) return true;
  if (S != 1) return false;
  const double F = Shape->GetFillRatio();
  const std::int32_t E = Shape->NestedEvaluate(M, true);
  if (F > 0.845 && E < 55) return true;
  // A shape with a bounding-box group is refused here, which leaves it free for step 4 to try its
  // group.
  if (F <= 0.815 || TGroupClusterDict::HasBoundBoxGroup(Dict, Shape)) return false;
  const std::int32_t T = Shape->GetTotal();
  const TRect2D box = Shape->BoundBox();
  const double A = box.Width() * box.Height();
  // A weaker fill ratio needs few copies or a small total area. With F 0.87, E 60, A 100 and M
  // 10000, 20 copies pass (2000 is below 3300) and 40 copies fail.
  return F > 0.915 || E < 38 || (F > 0.858 && (T <= 6 || A * T < 0.33 * M)) || (F > 0.9 && (T <= 80 || E < 100));
}

// Step 4's choice of a group for a shape with a bounding-box group; null when none qualifies.
TNestPartGroup* ChooseGroup(TGroupCluster& Cluster, double M) {
  TNestPartGroup* g = Cluster.FirstRegularGroup();
  double F = 0.0, Sc = 0.0, H = 0.0;
  std::int32_t T = 0;
  if (g != nullptr) {
    F = g->GetFillRatio();
    Sc = g->GetScore();
    T = g->GetTotal();
    H = g->GetHullArea();
    // Hull area of all copies together, so the weaker alternatives below accept only groups that
    // are small against M.
    const double TH = static_cast<double>(T) * H;
    if ((F > 0.84 && Sc > 58) || (F > 0.9 && Sc > 55) || F > 0.94 ||
        (F > 0.88 && Sc > 55 && (T <= 6 || TH < 0.2 * M)) || (F > 0.885 && Sc > 53.5 && T <= 6 && TH < 0.1 * M) ||
        (F > 0.866 && Sc > 54 && (T <= 4 || TH < 0.09 * M)) || (F > 0.81 && Sc > 58 && (T <= 2 || TH < 0.05 * M)))
      return g;
  }
  // Reached when there is no regular group or it failed every test above. F, Sc, T and H still
  // hold its values, or zeros.
  TNestPartGroup* chosen = nullptr;
  if (TFreeRotGroup* mabb = Cluster.MinMabbGroup(); mabb != nullptr && mabb->GetFillRatio() > 0.84) chosen = mabb;
  // Tested last, so a regular group that passes replaces the MABB group. F 0.82 with Sc 56 and T 8
  // fails above but can pass here, if the array score allows it.
  if (g != nullptr && F > 0.81 && Sc > 54.5 && (T <= 9 || static_cast<double>(T) * H < 0.12 * M) &&
      g->CalcArrayMinScore() > 0.99)
    chosen = g;
  return chosen;
}

}  // namespace

TNestRectList GetRectParts(const TNestPartShapes& Parts, bool UseTotal, TNestingAttachTranses& AttachTranses,
                           TNestingRectMap& RectMap, double MinCoedgeLength, double LongSide, double MinSpaceArea,
                           TGroupClusterDict* GroupDict) {
  TNestRectList rects;
  if (Parts.Empty()) return rects;
  const TNsParam& param = FirstParam(Parts);
  const double M = MinSpaceArea;
  const bool hasUdf = GroupDict != nullptr && !GroupDict->UdfGroups().Empty();
  auto udfUse = [&](TNestPartShape* Shape) { return hasUdf ? CountOf(GroupDict->UdfGroups().FPartUsed, Shape) : 0; };

  // 1. User-defined rectangle groups.
  if (hasUdf)
    for (const auto& group : GroupDict->UdfGroups().Items())
      if (group->GetShapeFeature() == 2 && group->FMaxAmount >= 1)
        AddRect(group.get(), group->FMaxAmount, rects, AttachTranses, RectMap);

  // 2. Copies planned inside the holes of hole-filled groups.
  TShapeCountDict consumption;
  // This pass covers the whole list before step 3 starts, because an early shape may fill holes of
  // a later one.
  if (GroupDict != nullptr && param.ScrapFirst && THoleFillingThread::GetInstance())
    for (TNestPartShape* shape : Parts)
      AddHoleFilledConsumption(*GroupDict, shape, Available(shape, UseTotal) - udfUse(shape), consumption);

  // 3. Plain shapes.
  for (TNestPartShape* shape : Parts) {
    if (shape->IsLock() || shape->Priority() == -2) continue;
    // A group standing in the part list is taken only with exactly two nested parts; a shape that
    // is no group passes this test.
    if (auto* group = dynamic_cast<TNestPartGroup*>(shape); group != nullptr && group->NestedParts().Count() != 2)
      continue;
    if (!IsRectLike(shape, GroupDict, M)) continue;
    const TRect2D box = shape->BoundBox();
    // An M of 1e12 or more switches this limit off. Only areas are compared, so a long strip with
    // a small area still passes.
    if (M < 1e12 && box.Width() * box.Height() > M) continue;
    if (MinCoedgeLength > 0.0 && (shape->GetWidth() <= MinCoedgeLength || !shape->CanBeCoedged(MinCoedgeLength, true)))
      continue;
    // With LongSide 100, a shape of length 150 and width 80 stays, while 150 by 120 and 90 by 80
    // are dropped.
    if (LongSide > 1.0 && (shape->Length() <= LongSide || shape->GetWidth() > LongSide)) continue;
    // A total of 20 with 5 copies in user-defined groups and 3 in holes leaves 12. The key test
    // below keeps a shape listed twice from getting a second rectangle.
    const std::int32_t amount = Available(shape, UseTotal) - udfUse(shape) - CountOf(consumption, shape);
    if (amount >= 1 && !AttachTranses.ContainsKey(shape)) AddRect(shape, amount, rects, AttachTranses, RectMap);
  }

  // 4. Regular groups.
  if (GroupDict != nullptr && UseTotal) {
    for (TNestPartShape* shape : Parts) {
      // A shape that already became a rectangle is passed over, so its copies are not offered
      // again through a group.
      if (AttachTranses.ContainsKey(shape) || shape->IsLock() || shape->Priority() == -2) continue;
      if (!TGroupClusterDict::HasBoundBoxGroup(GroupDict, shape)) continue;
      TGroupCluster* cluster = GroupDict->Groups(shape);
      const double hull = shape->GetHullArea();
      // Hulls from M/20 to M/6, both ends included, need a best group ratio above 0.88. For M 6000
      // that is 300 to 1000.
      if (hull >= M / 20.0 && hull <= M / 6.0 && cluster->BestGroupFillRatio() <= 0.88) continue;
      TNestPartGroup* chosen = ChooseGroup(*cluster, M);
      // Two shapes may lead to the same group; the second one finds it already entered.
      if (chosen == nullptr || AttachTranses.ContainsKey(chosen)) continue;
      const std::int32_t amount = chosen->GetTotal();
      if (amount < 1) continue;
      AddRect(chosen, amount, rects, AttachTranses, RectMap);
      // Below strategy level 1 the first group rectangle ends the step; shapes that gave none do
      // not count.
      if (param.StrategyLevel < 1) break;
    }
  }
  return rects;
}

void GetCircleParts(const TNestPartShapes& Parts, bool UseTotal, TNestPartShapes& CircleParts,
                    TNestingAttachTranses& Centres, std::vector<double>& Radii, std::vector<std::int32_t>& Amounts,
                    TGroupClusterDict* GroupDict) {
  TShapeCountDict consumption;
  // Only shapes of feature 3 count as hosts here, and neither ScrapFirst nor the hole-filling
  // thread is consulted.
  if (GroupDict != nullptr)
    for (TNestPartShape* shape : Parts)
      if (shape->GetShapeFeature() == 3)
        AddHoleFilledConsumption(*GroupDict, shape, Available(shape, UseTotal), consumption);
  for (TNestPartShape* shape : Parts) {
    if (shape->GetShapeFeature() != 3) continue;
    const std::int32_t amount = Available(shape, UseTotal) - CountOf(consumption, shape);
    TPoint2D centre;
    const double radius = shape->CoverCircle(centre);
    // Fillers can use up all copies. Leaving before the first append keeps the four containers in
    // step.
    if (amount <= 0) continue;
    CircleParts.Add(shape);
    Centres.AddOrSetValue(shape, centre);
    Radii.push_back(radius);
    Amounts.push_back(amount);
  }
}

}  // namespace quorvan::optimizer6
