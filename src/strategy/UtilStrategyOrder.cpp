// The nest order of the parts: the order of an iteration and the local swaps on an empty plate.
#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/results/TaskInfo.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/NestedOption.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

void TUtilStrategy::RectNestOrder() {
  const double avail = PlateAvailArea(FPlateIdx);
  // The available area is checked before it divides. Six shapes with 300 of rectangle hull on 1000
  // available give 0.3 and take the rectangle-first sort.
  if (FParts->Count() > 5 && avail > 0.0 && FParts->RectHullTotalArea() / avail > 0.25)
    FParts->SortByNestOrder7RectFirst();
  else
    FParts->SortByNestOrder7Fix();
}

void TUtilStrategy::DealNestOrder() {
  TResultManager* mgr = NestTree();
  TNestPartShapes& P = *FParts;
  const std::int32_t shuffles = static_cast<std::int32_t>(mgr->FShuffleNodes.size());
  switch (FNestOrderHeuristics) {
    case 64:
      P.SortByNestOrder6();
      // The code rewrites itself, so a later call that still finds 4 sorts by feature, and
      // DealPlateNestOrder applies its rule for 4.
      FNestOrderHeuristics = 4;
      break;
    case 8:
      P.SortByLArcFirst();
      break;
    case 12:
      P.SortByWidth();
      break;
    case 11:
      P.SortByWidthFirst();
      break;
    case 13:
      P.SortByWeightedPerimeter();
      break;
    case 9:
      P.SortByNestOrder9();
      break;
    case 7: {
      const double avail = PlateAvailArea(FPlateIdx);
      // Same test as in RectNestOrder, but the other branch uses a different sort, so the two
      // cannot simply be merged.
      if (P.Count() > 5 && avail > 0.0 && P.RectHullTotalArea() / avail > 0.25)
        P.SortByNestOrder7RectFirst();
      else
        P.SortByNestOrder7();
      break;
    }
    case 6:
      P.SortByNestOrder6();
      break;
    case 15:
      P.SortByLength(true);
      break;
    case 5:
      P.SortByLength(false);
      break;
    case 4:
      P.SortByFeature(true);
      break;
    case 3:
      P.SortByContactRatio();
      break;
    case 2: {
      // Without that shuffle the order stays.
      const std::int32_t u = mgr->FUseShuffle;
      if (u >= 0 && u < shuffles) mgr->GetShuffle(u)->Swap(P);
      break;
    }
    case 1: {
      const std::int32_t u = mgr->FUseShuffle;
      if (u < 0 || u >= shuffles) break;  // no shuffle: the order stays
      if (u == 0) {
        TShuffleNode* first = mgr->GetShuffle(0);
        first->Swap(P);
        if (first->SwapId < 0 && P.Count() > 0) {
          // Read after the first swap, so the bound refers to the shape now in front. If its hull
          // is 100, a further shuffle without a SwapId is applied only when its shape exceeds 80.
          const double bound = 0.8 * P[0]->GetHullArea();
          for (std::int32_t i = 1; i < shuffles; ++i) {
            TShuffleNode* s = mgr->GetShuffle(i);
            if (s->SwapId < 0 && s->ShuffleId >= 0 && s->ShuffleId < P.Count() &&
                P[s->ShuffleId]->GetHullArea() > bound)
              s->Swap(P);
          }
        }
      } else {
        TShuffleNode* s = mgr->GetShuffle(u);
        TShuffleNode* before = mgr->GetShuffle(u - 1);
        // A shuffle equal to its predecessor is skipped when that one was already applied.
        if (!(s->SameAs(*before) && before->FShuffled)) s->Swap(P);
      }
      break;
    }
    default: {
      const double totalHull = FNestingTask->FNestingPartTotalHullArea;
      if (FNestOrderHeuristics == 10 || (FAutoNestCount == 0 && FNestParam.NestPriority >= 0)) {
        P.SortByArea(true);
      } else if (FAutoNestCount == 0 && FRectRatio > 3) {
        // More parts lower the area needed: with a smallest plate of 1000, 40 parts need a total
        // hull above 800, while 60 parts need only more than 650.
        if ((FAMountCount > 30 && 0.8 * FSmallestPlateArea < totalHull) ||
            (FAMountCount > 50 && 0.65 * FSmallestPlateArea < totalHull))
          RectNestOrder();
        else
          P.SortByArea(true);
      } else if (FPlacementHeuristics == 14) {
        if (P.RectHullAreaRemRatio() < 0.5) P.SortByNestOrder6();
        TNestPartShapes cases = FShapeNestTypes->NestCaseShapes(1);
        TNestPartShapes parts;
        for (TNestPartShape* s : cases)
          if (dynamic_cast<TNestPart*>(s) != nullptr) parts.Add(s);
        parts.SortByArea(true);
        // Going upwards from position 0 puts the chosen parts in front in their sorted order, each
        // behind those already moved.
        for (std::int32_t i = 0; i < parts.Count(); ++i) P.MoveTo(parts[i], i);
        // The moves bypass the sort methods, so the list can no longer count as sorted.
        P.FSorted = false;
      } else if (FNestOrderHeuristics == 0 && FAutoNestCount >= 2 && P.RectHullAreaRemRatio() < 0.3) {
        const std::int32_t m = P.UnnestedCount(0);
        const double a = PlateAvailArea(0);
        // With 60 unnested parts, a total hull of 600 and a plate area of 1000, this test fails at
        // 750, but the next one gives 36, above 35, and still picks RectNestOrder.
        if (m >= 31 && totalHull > 0.75 * a)
          RectNestOrder();
        else if (m > 50 && a > 0.0 && m * totalHull / a > 35.0)
          RectNestOrder();
        else
          P.SortByArea(true);
      }
      break;
    }
  }
  if (mgr->NodeSwaped()) P.FSorted = false;
  // The first fit places what is classified first; the shapes still under analysis join after.
  if (FAutoNestCount == 0) DeferredShapesLast();
}

// Moves deferred shapes behind the others, within each run of equal priority when priorities are
// in use and otherwise over the whole list. A, deferred B, C becomes A, C, B.
void TUtilStrategy::DeferredShapesLast() {
  std::vector<TNestPartShape*>& items = FParts->Items();
  // The marks as they stand now: an analysis thread may lift one meanwhile.
  std::unordered_set<const TNestPartShape*> late;
  for (const TNestPartShape* s : items)
    if (s->FeatureDeferred()) late.insert(s);
  if (late.empty()) return;
  const auto deferred = [&late](const TNestPartShape* s) { return late.count(s) > 0; };
  const bool byPriority = FNestParam.NestPriority >= 0;
  bool moved = false;
  for (auto first = items.begin(); first != items.end();) {
    auto last = first + 1;
    if (byPriority)
      while (last != items.end() && (*last)->GetNestPriority() == (*first)->GetNestPriority()) ++last;
    else
      last = items.end();
    // Moved when a deferred shape stands before one that is not.
    const auto firstDeferred = std::find_if(first, last, deferred);
    if (std::find_if_not(firstDeferred, last, deferred) != last) {
      // A stable partition keeps the sorted order within both halves; an ordinary one could undo
      // the sort just made.
      std::stable_partition(first, last, [&](const TNestPartShape* s) { return !deferred(s); });
      moved = true;
    }
    first = last;
  }
  if (moved) FParts->FSorted = false;
}

void TUtilStrategy::DealPlateNestOrder() {
  if (FCurrPlate == nullptr || !FCurrPlate->IsEmpty()) return;
  TNestPartShapes& P = *FParts;
  // 1.
  if (FNestOrderHeuristics == 0 && FRectArrayMode >= 16 && FRectArrayMode <= 19) {
    P.SortByNestOrder07(FCurrPlate->GetArea() / 4.3);
    // The sort changes which part an index means, so the walk restarts at the front.
    FPartIdx = 0;
  }
  // 2.
  const double halfShort = FCurrPlate->GetWidth() / 2.0;
  // A single forward pass: a part swapped back stands at i + 1 and is compared again in the next
  // round, so it can sink several places.
  for (std::int32_t i = std::max(0, FPartIdx); i + 1 < P.Count(); ++i) {
    TNestPartShape* a = P[i];
    TNestPartShape* b = P[i + 1];
    TNestPart* part = dynamic_cast<TNestPart*>(a);
    const std::int32_t na = a->GetAmount();
    const std::int32_t nb = b->GetAmount();
    if (na <= 0 || nb <= 0 || part == nullptr) continue;
    // With priorities in use, a swap must not cross a priority boundary.
    if (FNestParam.NestPriority >= 0 && a->GetNestPriority() != b->GetNestPriority()) continue;
    const bool takesPart = FNestOrderHeuristics == 0 || FNestOrderHeuristics == 10 ||
                           (FNestOrderHeuristics == 4 && a->GetShapeFeature() != 2);
    if (!takesPart) continue;
    // Ten parts of hull 500 before 120 of hull 450 qualify: 120 exceeds 100, and 500 * 10 * 10 =
    // 50000 is below 450 * 120 = 54000.
    if (na < 16 && nb > 10 * na && a->GetHullArea() * 10.0 * na < b->GetHullArea() * nb) {
      double length;
      if (part->RegularGeom() == nullptr) {
        length = a->Length();
      } else {
        const TPoint2D v = a->MabbEdgeVec(false);
        length = std::hypot(v.x, v.y);
      }
      // The swap also needs a part shorter than half the plate width and fewer pieces than
      // YColCountMax gives for the plate height.
      if (length < halfShort && na < a->YColCountMax(FCurrPlateHeight)) {
        P.Swap(i, i + 1);
        P.FSorted = false;
      }
    }
  }
}

}  // namespace quorvan
