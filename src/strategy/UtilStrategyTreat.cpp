// Treating one part (TreatOnePart) and placing one part (TryPlaceOnePart) of the strategy driver,
// with the seams of the strip and free-angle choices they call, the suite count of the
// current plate (the suite calculator's) and the cluster queries.
//
// Contract of the unit:
// - TreatOnePart saves the mode bytes it changes and a scope guard puts them back (and clears
//   FStartSelection3) however the call ends, also when an exception of the placement passes.
// - TryPlaceOnePart. Its closing step runs on every way out after the scheme list exists: the
//   prefetch threads are joined, FCompleteCount and the too-much flag move by the parts that
//   registration (RegisterResults or RegisterOldParts) took, never by the list's count, and the
//   list frees every part nobody took. Parts of a failed decision on which the common-edge try
//   has run may still be named by the plate's common-edge record; they move to the strategy's
//   FOrphanSchemeParts instead of being freed. Parts taken over from the previous layout belong
//   to the tree and are never freed here.
// - A failure inside one placement (from the exception treatment or the choices until the
//   registration starts) is written to the error log as "Error in FUNC[TryPlaceOnePart],
//   Plate[p], PartIdx[i]: " and its text (unless the NFP stop is set) and answers -3; a failure
//   of the registration itself passes on to the iteration.
// - The prefetch threads of the location choice are joined before the registration, and again in
//   the closing step.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "grouping/Orientation.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/plates/PlateRoutines.h"
#include "multiplate/NestSuiteCalculater.h"
#include "platform/log/ErrorLog.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/Format.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

std::int32_t RatioOf(const TNestPlate* Plate) { return std::max(1, Plate->Ratio()); }

std::int32_t FirstPolygonLoops(TNestPartShape* Shape) {
  const TVHPolygonList* polys = Shape->GetPolygons();
  if (polys == nullptr || polys->Empty()) return 0;
  return static_cast<std::int32_t>((*polys)[0].Count());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Treating one part

std::int32_t TUtilStrategy::TreatOnePart(TNestPartShape* Shape, std::int32_t& Placed, bool& PartEnough) {
  if (Shape == nullptr || FCurrPlate == nullptr) throw ENestError("Error in FUNC[TreatOnePart]");
  TAddStrategy* add = FAddStrategy.load();
  TAreaEnlighten* est = add->FAreaEnlighten.get();
  TNestPart* part = dynamic_cast<TNestPart*>(Shape);
  const std::int32_t ratio = RatioOf(FCurrPlate);
  const std::int32_t np = FNestParam.NestPriority;
  auto amount = [&] { return Shape->GetAmount(); };
  auto perPlate = [&] { return Shape->GetAmount() / ratio; };
  const double fill = Shape->GetFillRatio();
  const double hull = Shape->GetHullArea();

  // 1. Entry filters.
  if (np == 0 && FCurrPlate->GetCurrPriority() >= 0 && Shape->GetNestPriority() != FCurrPlate->GetCurrPriority())
    return 6;
  if ((FNestOrderHeuristics == 4 || FNestOrderHeuristics == 7) && FTryAllParts < 2) {
    if (FSelectionHeuristics == 12 && amount() <= 2 && FParts->Count() > 100 && FParts->Count() - FRectPartNum > 50)
      return 6;
    if (FSelectionHeuristics == 12 && (part == nullptr || !CanUseRectArray12(part))) {
      FArrayCornerArea -= Shape->UnnestedHull(true);
      if (np < 0) return 6;
    }
    if (np < 0 && Shape->GetShapeFeature() == 2 &&
        FParts->UnnestedRectShapeArea() < 0.9 * FParts->UnnestedHoleArea(100.0))
      return 6;
  }
  if (FCurrIsFilled && FSelectionHeuristics != 2 && fill > 0.925 && FSmallestPartId >= 0 &&
      FSmallestPartId < FParts->Count() && (*FParts)[FSmallestPartId]->GetHullArea() > FCurrPlateMaxHole &&
      !Shape->HoldBy(CurrPlateRemWidth(), FCurrPlateHeight, 1e-6) &&
      !Shape->HoldBy(CurrPlateRemHeight(), FCurrPlateWidth, 1e-6)) {
    Placed = 0;
    return 3;
  }
  const std::int32_t outlinePoints = Shape->OutlinePoints();
  const std::int32_t onPlate = FCurrPlate->NestedParts().Count();
  if (onPlate > 8000 && outlinePoints > 8 && onPlate > 500000 / outlinePoints) return 6;

  // 2. Set-up; the guard restores what is saved on every way out.
  struct TModeGuard {
    TUtilStrategy& S;
    std::optional<std::uint8_t> Treat;
    std::optional<std::uint8_t> Rect;
    ~TModeGuard() {
      S.FStartSelection3 = false;
      if (Treat) S.FTreatMode = *Treat;
      if (Rect) S.FUseRectArray = *Rect;
    }
  } guard{*this, std::nullopt, std::nullopt};
  const bool plateWasEmpty = FCurrPlate->IsEmpty();
  const std::int32_t startCount = FCompleteCount;
  FTreatPartInitAmount = amount();
  const double R = est->PlateRemainArea();

  // 3. Huge amounts of true circles.
  if (FTreatMode != 1 && part != nullptr && outlinePoints > 50 && part->OutIsRealCircle() && perPlate() > 9999 &&
      Shape->NestedEvaluate(R, true) > 9000) {
    _int1 = OneColumnNest(FCurrPlate->BoundBox(), *Shape, false);
    if (_int1 > 1000 || (_int1 > 600 && Shape->NestedEvaluate(R, true) > 15000)) {
      if (FCurrPlate->NewNestedIn() == 0 && (perPlate() < 10000 || Shape->NestedEvaluate(R, true) < 10000)) {
        guard.Rect = FUseRectArray;
        FUseRectArray = 1;
      } else {
        guard.Treat = 0;
        FTreatMode = 1;
      }
    }
  }

  // 4. Selection-3 start.
  const double avail = FCurrPlate->AvailArea();
  if (FTreatMode == 0 && FSelectionHeuristics == 3 && !FCurrPlate->HasHoleFilled() && Shape->RotCount() > 0 &&
      (RotStep() <= 90 || RotStep() * Shape->RotCount() > 179) && amount() > 20 && 16.0 * hull < avail &&
      avail / 3.0 < R && fill < 0.85 && Shape->GetShapeFeature() != 3) {
    if (FCurrPlate->IsRect() && Shape->ShortEdgeLength() < FCurrPlateHeight / 3.1 &&
        Shape->Length() < FCurrPlateWidth / 2.5) {
      FStartSelection3 = true;
      FAlterTimes = 0;
    }
    if (FStartSelection3 && FAlterTimes == 0) {
      FStartSelection3 = CalcStartAngle(Shape);
      if (FScatterStartAngle != FInitialAngle &&
          Shape->BoundBoxOfAngle(FScatterStartAngle).Width() > FCurrPlateWidth / 3.0)
        FStartSelection3 = false;
    }
  }

  // 5.
  if (amount() > 1) ClusterResetNestStatus(Shape);

  // 6. Further adjustments.
  if ((FPlacementHeuristics == 3 || FPlacementHeuristics == 4) && FPartIdx != 0) FPlacementHeuristics = 0;
  {
    const std::int32_t loops = FirstPolygonLoops(Shape);
    if ((FTreatMode == 0 || FTreatMode == 2) && onPlate > 2000 && loops > 20 &&
        static_cast<std::int64_t>(onPlate) * loops > 80000 && hull > avail / 30.0 &&
        FCurrPlate->NestedParts().HullAreaLessCount(0.99 * Shape->GetMaxHole()) > 1000) {
      if (!guard.Treat) guard.Treat = FTreatMode;
      FTreatMode = 3;
    }
  }
  std::int32_t tries = 0;
  if (FSelectionHeuristics == 18 && !Shape->IsLock() && part != nullptr &&
      (Shape->GetShapeFeature() == 4 || Shape->GetShapeFeature() == 5)) {
    _d3 = part->CalcLArcXAngle();
    const double reg = Shape->GetRegularAngle();
    if (reg > 0.0 && reg < 360.0) _d3 = TMathUtils::NormDeg(_d3 - reg);
    tries = static_cast<std::int32_t>(std::nearbyint(_d3 / 90.0));
  }
  bool minRemUsed = false;
  std::int32_t gridCount = std::numeric_limits<std::int32_t>::max();

  // 7. Turns.
  std::int32_t code = 6;
  while (code == 6) {
    if (FGoBreak.load()) {
      code = 0;
      break;
    }
    if (amount() <= 0 || Shape->Priority() == -2) {
      code = 1;
      break;
    }
    if (perPlate() == 0) {
      code = 2;
      break;
    }
    const double empty = est->FCurrEmptyArea;
    if (!FCurrPlate->IsRect() && amount() > 2500) {
      const double occ = Shape->OccupiedArea(true);
      if (occ > 0.0 && empty / occ > 2500.0) FUseRectArray = 1;
    }
    if (FSelectionHeuristics == 2) {
      const double r = avail > 0.0 ? est->CurrNested() / avail : 0.0;
      if (r <= 0.33 || r >= 0.67 || FParts->Count() <= FPartIdx + 1 || Shape->UnnestedHull(true) >= 0.9 * empty) {
        FPlacementHeuristics = 0;
      } else if (!FStartPlacement2 && FParts->UnnestedCount(0) > 1 && FParts->UnnestedArea(0) > 0.5 * empty) {
        FPlacementHeuristics = 2;
        FStartPlacement2 = true;
      }
    } else if (FTryMinRemnant && FUseRectArray == 0 && RotStep() == 90 && FCurrPlate->IsEmpty() &&
               FCurrPlate->IsRect() && (fill > 0.9 || (fill > 0.85 && Shape->RotCount() < 2)) &&
               !ClusterHasGroup(Shape) && amount() > 2 && !TryRemBad(Shape, FCurrPlate)) {
      // Minimum-remnant column layout.
      const double g = FNestParam.CoedgeAll ? 0.0 : Shape->GetGapDist();
      const TRect2D box = Shape->BoundBox();
      const double h = box.Height() + g, w = box.Width() + g;
      const double H = FCurrPlateHeight + g, W = FCurrPlateWidth + g;
      if (h > 0.0 && w > 0.0) {
        const double a = std::floor(H / h) * std::floor(W / w);
        const double b = std::floor(H / w) * std::floor(W / h);
        gridCount = static_cast<std::int32_t>(std::min(std::max(a, b), 2147483647.0));
      }
      if (gridCount > 4 && gridCount != std::numeric_limits<std::int32_t>::max() &&
          (amount() > gridCount ||
           (amount() == gridCount && FPartIdx < FParts->Count() && FParts->HasLitPart(hull / 2.0, FPartIdx)))) {
        const double r = GetMinRemnant(FCurrPlateHeight, box.Height(), box.Width(), g, FHeightColumns, FWidthColumns);
        if (r >= 0.0 && FHeightColumns > 0 && FWidthColumns > 0) {
          FUseRectArray = 6;
          FColumn = 0;
          minRemUsed = true;
          FMinRemEffect->GetOrSet(FCurrPlate)->AddOrSetValue(Shape->GetID(), false);
        }
      }
    }
    // 7.5
    PartEnough = true;
    tries = TryPlaceOnePart(Shape, tries);
    // 7.6
    if (FCurrPlateNestedTooMuch && tries >= 0) {
      code = 4;
    } else if (FSelectionHeuristics == 9 && tries < 0) {
      code = 1;
    } else if (tries == -5) {
      code = 1;
      FToBeTreated->AddOrSetValue(Shape, 0);
    } else if (tries == -3) {
      code = 5;
    } else if (tries < 0 && tries != -4) {
      code = 3;
    } else if (est->PlateRemainArea() < Shape->GetArea()) {
      code = 4;
    } else if (FPlacementHeuristics == 15 && FPlateIdx == FStartNestPlateIdx && plateWasEmpty &&
               !FCurrPlate->IsEmpty()) {
      code = 1;
    }
    if (code != 6) break;
    // 7.7 Thin remainder under order 4.
    const std::uint8_t feature = Shape->GetShapeFeature();
    if (FNestOrderHeuristics == 4 && FTryAllParts < 2 && fill < 0.85 && amount() > 0 && feature != 2 &&
        amount() < Shape->GetTotal() / 2.0 && np < 0 &&
        amount() < 1.5 * OneColumnNest(FCurrPlateBnd, *Shape, true)) {
      FArrayCornerArea -= Shape->OccupiedArea(true) * amount();
      code = 1;
      break;
    }
    // 7.8 Rectangles that fit holes.
    if ((FNestOrderHeuristics == 4 || (FNestOrderHeuristics == 7 && FSelectionHeuristics == 12)) && FTryAllParts < 2 &&
        feature == 2 && FParts->UnnestedRectShapeArea() < 0.9 * FParts->UnnestedHoleArea(100.0)) {
      code = 1;
      break;
    }
    // 7.9 Few left in a block mode.
    {
      const TResultTree* node = NestTree()->FCurrNode;
      const std::uint8_t m = FRectArrayMode;
      if (amount() > 0 && amount() < 9 && !FTreatSkipPart && tries >= 0 &&
          (m == 16 || m == 17 || m == 18 || m == 19 || m == 30) && node->Decide() != nullptr &&
          !node->HasDecideBlock() && np < 0 && amount() < node->NestedParts().Count() &&
          amount() < Shape->YColCountMin(FCurrPlateHeight)) {
        FCurrPlateSkipParts->Add(Shape);
        code = 1;
        break;
      }
    }
    // 7.10 A bigger batch follows.
    if (!FTreatSkipPart && tries >= 0 && amount() > 0 && FPartIdx < FParts->Count() - 1 && perPlate() < 20) {
      TNestPartShape* N = (*FParts)[FPartIdx + 1];
      const double nHull = N->UnnestedHull(true), hullLeft = Shape->UnnestedHull(true);
      const double nBox = N->BoundBox().AreaAbs();
      if (N->GetAmount() > 5 * amount() && nHull > 4.5 * hullLeft && hullLeft < 10.0 * nHull && nBox > 0.0 &&
          N->GetAmount() / ratio > 2.5 * FCurrPlateHeight / std::sqrt(nBox) &&
          !(np >= 0 && N->GetNestPriority() != Shape->GetNestPriority())) {
        _int1 = Shape->YColCountMin(FCurrPlateHeight);
        if (perPlate() < 0.5 * _int1 || (FNestOrderHeuristics == 6 && perPlate() < 0.8 * _int1)) {
          FCurrPlateSkipParts->Add(Shape);
          code = 1;
          break;
        }
      }
    }
  }

  // 8. Exit.
  Placed = FCompleteCount - startCount;
  if (minRemUsed && Placed > gridCount) FMinRemEffect->GetOrSet(FCurrPlate)->AddOrSetValue(Shape->GetID(), true);
  return code;
}

// ---------------------------------------------------------------------------------------------
// Placing one part

std::int32_t TUtilStrategy::TryPlaceOnePart(TNestPartShape* Shape, std::int32_t Tries) {
  if (Shape == nullptr || FCurrPlate == nullptr) throw ENestError("Error in FUNC[TryPlaceOnePart]");
  // 1. Reset.
  FTranses->clear();
  FOtherTranses->clear();
  FTryCoedgeTrans = TPoint2D();
  FDecideShape = Shape;
  FBranchIdx = -1;
  FNestChoice = 0;
  FSchemeNfpStatus = -1;
  FArrayNestSchemeMode = 255;
  std::int32_t d = -3;
  // 2. Overfull plate.
  {
    const TNestedParts& onPlate = FCurrPlate->NestedParts();
    if (onPlate.Count() > 10000 && onPlate.TotalOutlinePoints() > 2000000) return -1;
  }
  // 3. The scheme list answers for its generated parts until registration takes them (it is
  // switched to owning when they are left over); the parts taken over from the previous layout
  // stay the tree's. From here the closing step runs on every way out.
  TNestedParts scheme(false);
  TNestedParts oldParts(false);
  TNestPlate* plate = FCurrPlate;
  std::int32_t registered = 0;
  bool coedgeTried = false;  // the common-edge record may name the scheme's parts
  bool inRegistration = false;
  auto closing = [&] {
    const std::int32_t pts = std::max(1, Shape->OutlinePoints());
    FCompleteCount += registered * RatioOf(plate);
    if (registered > 2000 && registered > 500000.0 / pts) FCurrPlateNestedTooMuch = true;
    ReleaseScheme(scheme, coedgeTried);
    WaitForNFPThreads();
    UpdateProgress(false);
  };

  auto body = [&]() -> std::int32_t {
    InitilizePartAllNFP();
    // 4. Exception treatment.
    bool decided = false;
    if (FTreatMode != 0 && FTreatMode != 2) {
      d = ExceptionTreat(Shape, *FTranses, FTreatMode, -1);
      if (d < 0) return -2;
      decided = true;
    }
    if (!decided) {
      // 5. Array-mode preset.
      if (FUseRectArray == 6 && FColumn < FHeightColumns + FWidthColumns) {
        // stays 6
      } else if (FPlacementHeuristics == 15 && FPlateIdx == FStartNestPlateIdx && plate->IsEmpty()) {
        FUseRectArray = 6;
      } else if (FSelectionHeuristics == 18) {
        if (!Shape->IsLock() && (Shape->GetShapeFeature() == 4 || Shape->GetShapeFeature() == 5)) {
          FUseRectArray = 8;
          FPlacementHeuristics = 18;
        } else {
          FUseRectArray = 0;
          FPlacementHeuristics = 0;
        }
      } else if (!plate->IsEmpty()) {
        FUseRectArray = 0;
      }
      if (FPlacementHeuristics == 4) {
        FUseRectArray = FStartSelection3 ? 7 : 0;
      } else if (FPlacementHeuristics == 6 && plate->IsEmpty()) {
        // Take over the left part of the previous layout.
        NestTree()->GetPartsLeftToLine(FAutoNestCount - 1, plate, FArrayLineRight - 0.01, oldParts);
        if (!oldParts.Empty()) {
          inRegistration = true;
          RegisterOldParts(plate, oldParts);
          registered = oldParts.Count();
        }
        FBranchIdx = -1;
        FRightFitUsed = false;
        d = 0;
        return 0;
      } else if (FPlacementHeuristics == 6 && !FRightFitUsed) {
        if (TNestPartShape* s = ChooseRightFitGroup(Shape, d)) FDecideShape = s;
        FRightFitUsed = true;
      }
      // 6. Containing shapes.
      if (FUseRectArray == 5 && FTempGroup) {
        if (TNestPartShape* s = ChooseTempGroup(FTempGroup.get(), d)) FDecideShape = s;
      } else if (FUseRectArray == 4) {
        if (TNestPartShape* s = ChooseGroupRectArray(ClusterEquivalentGroup(Shape), d)) FDecideShape = s;
      }
      if (FSelectionHeuristics == 5 && !FCurrIsFilled && FNestParam.AngleStep <= 90) {
        TNestPartShape* s = FCurrPlateStripUsed < 1 ? ChooseNestStrip(Shape, d) : ChooseBestFitStrip(d);
        if (s != nullptr) FDecideShape = s;
      }
      // 7. Choice of the part itself.
      if (d < 0 && Tries != -4) {
        if (FPlacementHeuristics == 8) FUseRectArray = (FRectArrayMode == 8 && plate->IsEmpty()) ? 8 : 7;
        FSpecDecideAngle = ChoosePartByAngle(Shape, d);
        const std::uint8_t sel = FSelectionHeuristics;
        if (sel != 9 && sel != 14 && FSpecDecideAngle < 0.0 && FUseRectArray != 2 && FUseRectArray != 3 &&
            FUseRectArray != 9)
          d = ChoosePart(Shape, Tries, true);
        if (FNestOrderHeuristics == 4 && d >= 0 && Shape->GetShapeFeature() == 2 && !FArrayAmountEnough &&
            FPartIdx < FParts->Count() - 1) {
          TNestPartShape* next = (*FParts)[FPartIdx + 1];
          if (next->GetHullArea() > Shape->GetHullArea() && next->GetShapeFeature() != 2) return -3;
        }
        ChooseOtherGroup(Shape, d);
        if (dynamic_cast<TNestPartGroup*>(FDecideShape) == nullptr && FUseRectArray != 1 && !FStartSelection3 &&
            (sel != 7 || d < 0) && (d == -3 || d == -5 || d >= 0) && sel != 10)
          ChoosePartGroup(Shape, d);
        if ((sel == 9 && d < 0) || d == -5 || (sel == 14 && d < 0)) {
          d = ChoosePart(Shape, Tries, false);
        } else if (sel == 9 && !FSchemeAmoutEnough) {
          _int3 = ChoosePart(Shape, Tries, false);
          if (_int3 >= 0) d = _int3;
        }
      }
      // 8. Outcome of the choice.
      if (d < 0) {
        LearnFromPlacePart();
        _nestdeg = TryArbitraryNest(Shape, Tries);
        if (_nestdeg < 0.0) return -1;
        d = -4;
        FDecideAngle = _nestdeg;
      } else if (FToBeTreated->Count() < 5 && ActiveExitTreat(Shape)) {
        return -5;
      }
    }
    // 9. Decided.
    if (FDecideShape == nullptr || FTranses->empty()) throw ENestError("Error in FUNC[TryPlaceOnePart]: no translation");
    FDecideTrans = FTranses->front();
    if (FUseBestGroupPart && FDecideShape == Shape && FTranses->size() == 1) {
      const double right = FDecideShape->BoundBoxOfAngle(FDecideAngle).xmax + FDecideTrans.x;
      if (right > (2.0 * FCurrPlateBnd.xmax + FCurrPlateBnd.xmin) / 3.0) FUseBestGroupPart = false;
    }
    // 10. Common-edge request (the shape's box cache takes its own lock).
    {
      const TRect2D box = Shape->BoundBoxOfAngle(0);
      FSchemeNeedCoedge = FNestParam.CanCoedge && std::max(box.Width(), box.Height()) >= FNestParam.CoedgeMinLength;
    }
    // 11. Carry out.
    FCoedgedGroups = std::make_unique<TCoedgeGroupList>();
    struct TGroupsReset {
      TUtilStrategy& S;
      ~TGroupsReset() { S.FCoedgedGroups.reset(); }
    } groupsReset{*this};
    GenerateNestScheme(FDecideShape, FDecideAngle, scheme, FCoedgedGroups.get());
    coedgeTried = true;
    TryCoedgeNest(FDecideShape, FDecideAngle, scheme);
    FCoedgedGroups.reset();
    if (scheme.Empty()) return -3;
    DealWithOtherTranses(FDecideShape, FDecideAngle, scheme);
    LearnFromCurrDecide();
    TryFillCurrHoles(FDecideShape, FDecideAngle, scheme);
    WaitForNFPThreads();
    inRegistration = true;
    RegisterResults(plate, scheme);
    // The common-edge record now names the registered parts; a repeated branch keeps its own
    // parts, and the closing step frees the copies made here.
    coedgeTried = false;
    registered = scheme.Count();
    return d;
  };

  return RunPlacement(body, closing, inRegistration, -3, [&] {
    return Format("Error in FUNC[TryPlaceOnePart], Plate[%d], PartIdx[%d]: ", FPlateIdx, FPartIdx);
  });
}

// The suite calculator's answer for the plate about to be filled (damped by the caller).
std::int32_t TUtilStrategy::CalcCurrentSuite() {
  if (FParts == nullptr || FPlates == nullptr) return 1;
  return TNestSuiteCalculater::CalcCurrentSuite(*FParts, *FPlates, FNestParam, FPlateIdx);
}
// The start turn with its attach and symmetric-rotation angles.
bool TUtilStrategy::GetSmartRotation(TNestPartShape* Shape, std::int32_t Step, std::int32_t InitialAngle,
                                     std::int32_t& Angle) {
  Angle = orientation::GetSmartRotation(Shape, Step, InitialAngle, FScatterAttachAngle, FRotateSymAngle);
  return true;
}
// ---------------------------------------------------------------------------------------------
// Cluster queries: the shape's cluster in the add strategy's dictionary (none: no group)

void TUtilStrategy::ClusterResetNestStatus(TNestPartShape* Shape) {
  if (TGroupCluster* c = ShapeCluster(Shape)) c->ResetNestStatus();
}
TNestPartGroup* TUtilStrategy::ClusterEquivalentGroup(TNestPartShape* Shape) {
  TGroupCluster* c = ShapeCluster(Shape);
  return c != nullptr ? c->EquivalentGroup() : nullptr;
}
TNestPartGroup* TUtilStrategy::ClusterBestArrayGroup(TNestPartShape* Shape) {
  TGroupCluster* c = ShapeCluster(Shape);
  return c != nullptr ? c->BestArrayGroup() : nullptr;
}
TNestPartGroup* TUtilStrategy::ClusterFirstRegularGroup(TNestPartShape* Shape) {
  TGroupCluster* c = ShapeCluster(Shape);
  return c != nullptr ? c->FirstRegularGroup() : nullptr;
}

}  // namespace quorvan
