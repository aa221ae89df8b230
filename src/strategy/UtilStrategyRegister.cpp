// Registration of decided placements and their loss.
//
// RegisterResults is the one point where a decision becomes real: the placed parts go onto the
// plate (and so into the engine), the decision becomes a node of the result tree keyed by its loss,
// the plate bookkeeping (line right, union box, largest hole, strip use, corner area) moves on and
// the area estimator books the covered area. It works in two phases: first everything that may
// fail (the placement on the plate, the common-edge replacements, the tree registration), undone
// in reverse order when one step fails; then the bookkeeping, which cannot fail. So an exception
// leaves the plate, the tree, the previous node's loss and the fields as they were.
//
// Choices of this unit where the rules leave things open:
// - Step M2 of the loss (a rectangle filling the empty plate of a job of several shapes) ends the
//   evaluation only when its rectangle condition holds; otherwise the evaluation goes on with M3.
// - The progress discount of the closing adjustment is 0 while the total amount is 0.
// - A repeat of a child that does not exist (nil) is a new decision, as is one whose child holds a
//   different number of parts.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/geometry/Point2D.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/results/ResultManager.h"
#include "strategy/results/ResultTree.h"
#include "strategy/results/ShapeKinds.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;
constexpr double StripLost = -3.4028234663852886e+38;

// An owning list that adopts the parts of List (which keeps them as references only).
std::unique_ptr<TNestedParts> AdoptParts(TNestedParts& List) {
  List.SetOwnsObjects(false);
  auto owned = std::make_unique<TNestedParts>(true);
  for (TNestedPart* p : List) owned->Add(std::unique_ptr<TNestedPart>(p));
  return owned;
}

// Gives the adopted parts back without freeing them.
void ReleaseParts(std::unique_ptr<TNestedParts>& Owned) {
  if (!Owned) return;
  while (!Owned->Empty()) Owned->Extract(Owned->Count() - 1).release();
  Owned.reset();
}

// Takes the parts back from the plate (amounts given back); errors while undoing are dropped,
// the first error is the one that passes on.
void UnplaceParts(TNestPlate* Plate, const TNestedParts& Parts) {
  for (std::int32_t i = Parts.Count() - 1; i >= 0; --i) {
    TNestedPart* p = Parts[i];
    try {
      if (Plate->NestedParts().IndexOf(p) >= 0) Plate->RemoveNestedPart(p, true);
    } catch (...) {
    }
  }
}

// Places the parts on the plate; on failure the parts already placed are taken back.
void PlaceAll(TNestPlate* Plate, const TNestedParts& Parts) {
  try {
    Plate->PlaceNestedParts(Parts, true);
  } catch (...) {
    UnplaceParts(Plate, Parts);
    throw;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loss

double TUtilStrategy::LostEvaluate(const TNestedParts& Parts) {
  if (Parts.Empty() || FDecideShape == nullptr) return 0.0;
  TAddStrategy* add = FAddStrategy.load();
  TResultManager* mgr = add->FResultManager.get();
  TResultTree* curr = mgr->FCurrNode;
  const bool currDecided = curr != nullptr && curr->Decide() != nullptr;
  TNestPlate* plate = FCurrPlate;
  const bool plateEmpty = plate == nullptr || plate->IsEmpty();

  auto closing = [&](double loss) {
    if (loss > 0.0001 && !plateEmpty) {
      const double share = FTotalAmount > 0 ? std::min(1.0, static_cast<double>(FCompleteCount) / FTotalAmount) : 0.0;
      loss *= 1.0 - share / 1000.0;
    }
    const double empty = add->FAreaEnlighten->FCurrEmptyArea;
    if (loss > empty) loss = empty;
    return loss;
  };

  // Blocks.
  TBlockFacts block;
  if (GetBlockFacts(FDecideShape, block)) {
    double loss = 0.0;
    if (!TMathUtils::IsZero(block.Lost, 0.0001)) {
      const double areaD = FDecideShape->BoundBox().AreaAbs();
      if (areaD > 0.81 * FCurrPlateBnd.AreaAbs()) {
        loss = -block.UsageRate;
        if (currDecided) loss = std::min(curr->FLost - 0.01 * areaD, loss);
      } else if (block.MultiRect && (FParts->Count() - FRectPartNum > 20 || FRectRatio >= 2)) {
        loss = areaD > 1e-12 ? 1.0 - FDecideShape->GetArea() / areaD : 0.0;
      } else {
        loss = (areaD - Parts.Area()) / std::max(2, FDecideShape->PartCount());
      }
    }
    return closing(loss);
  }
  // Strips.
  if (IsStripGroup(FDecideShape)) return closing(StripLost);
  // The first part of a plate that may not turn.
  if (auto* part = dynamic_cast<TNestPart*>(FDecideShape);
      part != nullptr && part->RotCount() == 0 && FNestParam.RotStep <= 180 && plateEmpty)
    return closing(0.0);

  // Parts and groups.
  const TRect2D B = Parts.BoundBox();
  const TRect2D P = plate != nullptr ? plate->BoundBox() : FCurrPlateBnd;
  const double L = FLastLineRight;
  const std::int32_t ratio = plate != nullptr ? std::max(1, plate->Ratio()) : 1;
  const bool last = (FAMountCount - FCompleteCount) / ratio == Parts.Count();
  const double hB = B.Height(), wB = B.Width(), aB = B.AreaAbs();

  if (B.xmax > L) {
    // M1
    double loss = B.xmax - L;
    // M2
    if (FParts->Count() > 1 && plateEmpty) {
      const double F = FDecideShape->GetFillRatio();
      const double r = F > 0.0 ? std::min(0.95 / F, 0.99) : 0.99;
      const double strip = loss * FCurrPlateHeight;
      if (strip > 0.0 && aB / strip > r && F > 0.9 && FDecideShape->GetShapeFeature() == 2) {
        loss *= FCurrPlateHeight - hB;
        if (FAutoNestCount < 4) loss = loss / 2.0 / (5 - FAutoNestCount);
        return closing(loss);
      }
    }
    // M3, M4
    loss *= P.Height();
    const double h = Parts.HullArea();
    // M5, M6
    const bool awayTop = hB > 0.0 ? std::fabs(P.ymax - B.ymax) / hB > 0.2 : P.ymax != B.ymax;
    const bool awayBottom = hB > 0.0 ? std::fabs(B.ymin - P.ymin) / hB > 0.33 : B.ymin != P.ymin;
    if (awayTop && awayBottom) {
      if (loss > 0.0) {
        const double q = h / loss;
        if (q < 0.41) loss = (1.41 - q) * loss;
      }
    } else if (B.xmin > L - 0.01 && loss > h) {
      loss -= h * Parts.FillRatio();
    }
    // M7
    if (last) return closing(loss * 0.9);
    // M8, M9
    if (Parts.Count() == 1 && !plateEmpty && currDecided && curr->DecidePlate() == plate &&
        hB > (FCurrPlateHeight + FNestParam.PartGapDist) / 2.0 && B.xmax - L > 0.75 * wB && loss > 1.75 * aB &&
        loss > curr->FLost - 0.1 && loss < 1.01 * curr->FLost) {
      const std::int32_t onPlate = std::max(1, plate->NestedParts().Count());
      _d2 = curr->FLost + 0.2 * curr->FLost / onPlate;
      mgr->AdjustNodeLost(curr, -_d2);
    }
    return closing(loss);
  }

  // Inside decision.
  double loss = 0.0;
  const double d = std::fabs(B.xmax - L);
  const double w = std::max(0.1, FDecideShape->GetWidth() / 10000.0);
  const double waste = aB - Parts.HullArea();
  const double f = Parts.FillRatio();
  const TNodeHeap* heap = mgr->CurrHeap();
  const std::int32_t k = heap != nullptr ? heap->FNodeAmount : 0;
  auto surrounding = [&]() -> std::int32_t {
    TNestPlate* first = Parts[0]->Plate();
    TNestDocument* doc = FDecideShape->NestDocument() != nullptr ? FDecideShape->NestDocument() : FNestDoc;
    return first != nullptr && doc != nullptr ? doc->GetSurroundingCount(*first, B) : 0;
  };
  if (d < w) {
    if (k < 4 && (f < 0.67 || FDecideShape->MabbRatio() < 0.72)) {
      loss = waste / (surrounding() + 1);
    } else if (k > 0 && waste > 500.0 && f < 0.81) {
      loss = waste / k / (surrounding() + 1);
    }
  } else if (k > 0 && waste > 500.0 && f < 0.75) {
    const std::int32_t s = surrounding();
    if (s < 2) loss = waste / k / (s + 1);
  }
  return closing(loss);
}

// ---------------------------------------------------------------------------------------------
// Registration

void TUtilStrategy::RegisterResults(TNestPlate* Plate, TNestedParts& Parts) {
  const std::int32_t n = Parts.Count();
  if (n == 0) return;
  if (Plate == nullptr) throw ENestError("Error in FUNC[RegisterResults]");
  TAddStrategy* add = FAddStrategy.load();
  TResultManager* mgr = add->FResultManager.get();
  TResultTree* curr = mgr->FCurrNode;

  // The repeated child, when it holds as many parts (step 8).
  TBasicNode* old = nullptr;
  if (FBranchIdx >= 0) {
    old = curr->GetOldNode(FBranchIdx);
    if (old == nullptr || old->NestedParts().Count() != n) {
      old = nullptr;
      FBranchIdx = -1;
    }
  }
  if (FBranchIdx < 0 && mgr->CurrHeap() == nullptr)
    throw ENestError("[Error] TResultManager.RegisterPlaceResult: no branch open");

  // Step 2: the loss, before anything is placed; the previous node's loss is restored on failure.
  const double prevLost = curr->FLost;
  const bool prevHadEntry = mgr->CurrBranchEntry(curr) != nullptr;
  const double prevKey = prevHadEntry ? mgr->CurrBranchEntry(curr)->Key() : 0.0;
  const double lost = LostEvaluate(Parts);
  auto restorePrevious = [&] {
    if (prevHadEntry && mgr->CurrBranchEntry(curr) != nullptr && mgr->CurrBranchEntry(curr)->Key() != prevKey)
      mgr->AdjustNodeLost(curr, prevKey);
    curr->FLost = prevLost;
  };

  const double radian = FDecideAngle * DegToRad;
  auto decision = std::make_unique<TNestedPart>(FCurrPlate, FDecideShape, FDecideTrans, radian);

  // Steps 9 and 12: placement and registration, undone on failure.
  const TNestedParts& placed = old != nullptr ? old->NestedParts() : Parts;
  std::vector<std::pair<TNestedPart*, TNestedPart*>> replaced;
  TPlateCoedgeInfo* groups = nullptr;
  std::unique_ptr<TNestedParts> owned;
  try {
    if (old != nullptr) {
      groups = add->CurrCoedgeInfo(FAutoNestCount, FPlateIdx);
      if (groups->GroupCount() > 0) {
        for (std::int32_t i = 0; i < n; ++i)
          if (groups->Replace(Parts[i], old->NestedParts()[i])) replaced.emplace_back(Parts[i], old->NestedParts()[i]);
      }
      PlaceAll(Plate, old->NestedParts());
    } else {
      const bool oneShape = FParts->Count() == 1;
      bool arrayWay = n > 250 && (FUseRectArray == 1 || FUseRectArray == 2) && FParts->Count() > 0;
      if (arrayWay && !oneShape) {
        TNestPartShape* first = (*FParts)[0];
        const double h = (*FParts)[FParts->Count() - 1]->GetHullArea();
        arrayWay = h > 0.75 * (first->BoundBox().AreaAbs() - first->GetHullArea());
      }
      if (arrayWay) {
        try {
          Plate->PlaceNestedArray(Parts, FDecideShape, radian, *FTranses);
        } catch (...) {
          UnplaceParts(Plate, Parts);
          throw;
        }
      } else {
        PlaceAll(Plate, Parts);
      }
      owned = AdoptParts(Parts);
    }
    try {
      mgr->RegisterPlaceResult(decision, owned, FAutoNestCount, FBranchIdx, lost);
    } catch (...) {
      UnplaceParts(Plate, placed);
      throw;
    }
  } catch (...) {
    ReleaseParts(owned);
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
      try {
        groups->Replace(it->second, it->first);
      } catch (...) {
      }
    }
    restorePrevious();
    throw;
  }

  // Bookkeeping (steps 3 to 6, 10, 11, 13 and 14).
  if (FSelectionHeuristics == 12) {
    const double a = Parts[0]->Part()->OccupiedArea(true);
    FArrayCornerArea += std::max(0.1, FCurrPlateHeight * 0.95 * (FLineRight - FLastLineRight) - n * 1.02 * a);
  }
  SetNestedLine(FLineRight);
  RenewYHeight();
  FNestedUnionBnd.Extend(Parts.BoundBox());
  if (FDecideShape->GetMaxHole() > FCurrPlateMaxHole) FCurrPlateMaxHole = FDecideShape->GetMaxHole();
  if (FNestParam.NestPriority >= 0 && !IsUdfGroup(FDecideShape)) Plate->SetCurrPriority(FDecideShape->GetNestPriority());
  if (!IsStripGroup(FDecideShape)) {
    FCurrPlateStripUsed = n;
  } else if (FCurrPlateStripUsed == 0) {
    FCurrPlateStripUsed = StripAlignX(FDecideShape) ? -1 : -2;
  }
  TResultTree* node = mgr->FCurrNode;
  node->FSelectionHeuristics = FSelectionHeuristics;
  TBlockFacts facts;
  const bool isBlock = GetBlockFacts(FDecideShape, facts);
  if (FBranchIdx < 0) {
    node->FNestAmountEnough = FSchemeAmoutEnough;
    node->FArrayMode = FArrayNestSchemeMode;
    node->SetOnlyOneChoice(isBlock ? true : FNestChoice < 2);
  }
  add->FAreaEnlighten->RegisterNestedParts(Parts, false, isBlock && facts.Commoned);
  if (FOnRegistered) FOnRegistered();
  // Step 15: a repeat frees the decision made here (the unique_ptr still holds it).
}

void TUtilStrategy::RegisterOldParts(TNestPlate* Plate, const TNestedParts& Parts) {
  if (Parts.Empty() || Plate == nullptr) throw ENestError("Error in FUNC[RegisterOldParts]");
  TAddStrategy* add = FAddStrategy.load();
  TResultManager* mgr = add->FResultManager.get();
  if (mgr->CurrHeap() == nullptr) throw ENestError("[Error] TResultManager.RegisterPlaceResult: no branch open");

  auto clones = std::make_unique<TNestedParts>(true);
  for (const TNestedPart* p : Parts) clones->Add(p->Clone());
  const TNestedPart* first = (*clones)[0];
  TNestPartShape* shape = first->Part();
  const double angle = first->GetAngle();
  const TPoint2D trans = first->Trans();
  const double right = clones->BoundBox().xmax;
  auto decision = std::make_unique<TNestedPart>(Plate, shape, trans, first->Radian());

  PlaceAll(Plate, *clones);
  // The estimator books the clones before the node takes them over.
  TNestedParts view(false);
  for (TNestedPart* p : *clones) view.Add(p);
  try {
    mgr->RegisterPlaceResult(decision, clones, FAutoNestCount, -1, right);
  } catch (...) {
    UnplaceParts(Plate, view);
    throw;
  }
  FDecideShape = shape;
  FDecideAngle = angle;
  FDecideTrans = trans;
  FLineRight = right;
  SetNestedLine(FLineRight);
  RenewYHeight();
  if (shape->GetMaxHole() > FCurrPlateMaxHole) FCurrPlateMaxHole = shape->GetMaxHole();
  add->FAreaEnlighten->RegisterNestedParts(view, false, false);
  if (FOnRegistered) FOnRegistered();
}

}  // namespace quorvan
