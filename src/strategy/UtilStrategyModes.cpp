// Heuristic codes, mode flags, the per-plate rectangle-array kind, the stop test, the small plate
// geometry routines, and the progress report with its test-log lines.
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "engine/NestEngine.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/Point2D.h"
#include "platform/log/TestLog.h"
#include "platform/rtl/Format.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

// --- Heuristic codes ---

void TUtilStrategy::SetSelectionStrategy(std::uint8_t Code) {
  if (Code < 30) FSelectionHeuristics = Code;
}

void TUtilStrategy::SetHeuristics(std::uint8_t First, std::uint8_t Other) {
  FNestOrderHeuristics = First;
  const std::uint8_t sel = Other < 31 ? Other : 0;
  // Compared with the selection still in force, so it has to run before the assignment below.
  // Going from 4 to 1 sets the flag; from 1 to 1, or from 1 to 4, clears it.
  FHeuristicsChanged = sel != FSelectionHeuristics && sel == 1;
  FSelectionHeuristics = sel;
  TAreaEnlighten& est = *FAddStrategy.load()->FAreaEnlighten;
  // Both estimator switches follow the new selection, so any code other than 4 and 10 turns both
  // off. UpdateUnionBound does nothing while FCalcUnion is off.
  est.FCalcBound = sel == 4;
  est.FCalcUnion = sel == 10;
}

void TUtilStrategy::SetHeuristics(std::uint8_t Order, std::uint8_t Select, std::uint8_t Place) {
  SetHeuristics(Order, Select);
  FPlacementHeuristics = Place;
}

// Setting a mark also makes the code the current selection; clearing one leaves the selection
// alone. Unlike SetHeuristics, this touches neither the estimator switches nor FHeuristicsChanged.
void TUtilStrategy::SetSelectionUsedFlag(std::uint8_t Code, bool Flag) {
  if (Code >= 31) return;
  FSelectionUsedFlag[Code] = Flag;
  if (Flag) FSelectionHeuristics = Code;
}

void TUtilStrategy::StopSelection3Nest() {
  FStartSelection3 = false;
  TResultManager* mgr = NestTree();
  if (mgr->FNodeHeaps.empty()) return;
  TTarjanNode* entry = mgr->CurrBranchEntry(mgr->FCurrNode);
  if (entry == nullptr) return;
  _tarjanNode = entry;
  const double k = entry->Key();
  // Subtracting five times the absolute value lowers the key whatever its sign: 100 becomes -400
  // and -100 becomes -600. A key of 0 stays 0.
  mgr->DecreaseNodeKey(mgr->FCurrNode, k - 5.0 * std::fabs(k));
}

// --- Rectangle-array modes ---

void TUtilStrategy::UseRectArrayMode(std::uint8_t Mode) {
  FRectArrayMode = Mode;
  // The mark outlives the mode: choosing another mode later does not clear it, and
  // SingleRectModeUsed counts these marks.
  FArrayModeUsedFlag[Mode] = true;
}

std::int32_t TUtilStrategy::SingleRectModeUsed() const {
  std::int32_t n = 0;
  for (std::uint8_t m = 16; m <= 19; ++m)
    if (FArrayModeUsedFlag[m]) ++n;
  return n;
}

bool TUtilStrategy::UsingSpecialRectArrayMode() const {
  const std::uint8_t m = FRectArrayMode;
  return m == 4 || m == 8 || m == 9 || (m >= 12 && m <= 30) || m == 32 || m == 40;
}

bool TUtilStrategy::IsRectBlockFirstMode() const {
  const std::uint8_t m = FRectArrayMode;
  // Modes 21 to 28 and 32 pass this test and UsingSpecialRectArrayMode too, so the two are not
  // alternatives. Modes 29 and 30 pass only the other one.
  return (m >= 21 && m <= 39 && m != 29 && m != 30) || m == 57 || m == 58 || m == 67 || m == 68;
}

// Chooses FUseRectArray for the part at FPartIdx on the current plate. The mode only proposes a
// kind; amount, size and plate shape must confirm it.
void TUtilStrategy::SetCurrPlateRectArray() {
  if (FCurrPlate == nullptr || FPartIdx < 0 || FPartIdx >= FParts->Count()) return;
  TNestPartShape* part = (*FParts)[FPartIdx];
  const double ratio = std::max(1, FCurrPlate->Ratio());
  // Parts per physical plate: 60 parts on a plate of ratio 5 give 12, enough for mode 2, while 55
  // give exactly 11 and are not. The lower limit of 1 on the ratio prevents a division by zero.
  const double q = part->GetAmount() / ratio;
  const bool empty = FCurrPlate->IsEmpty();
  const std::uint8_t mode = FRectArrayMode;
  // Starting from the stored kind means that it survives when no case below applies. A 2 left from
  // an earlier call therefore goes to step 3 as well.
  std::uint8_t kind = FUseRectArray;
  // 1.
  if (empty && FCurrPlate->IsRect()) {
    if (mode == 2 && q > 11.0)
      kind = 2;
    else if (mode == 3 && q > 22.0)
      kind = 3;
    else if (mode == 4 && q > 20.0)
      kind = 4;
    else if (mode == 9 && q > 10.0 && ClusterMinMabbGroupFits(part, FCurrPlateBnd))
      kind = 9;
    else if (mode == 12 && ClusterHasSubOptGroup(part) && q > 10.0)
      kind = 12;
  }
  if (kind != 2) {
    const double emptyArea = FAddStrategy.load()->FAreaEnlighten->FCurrEmptyArea;
    const double hull = part->GetHullArea();
    if (mode == 1 && empty) {
      // 2.1
      if (q > 7.0 && hull > 0.0 && emptyArea / hull > 10.0) kind = 1;
    } else if (mode == 5 && empty) {
      // 2.2
      if (q > 30.0 && FCurrPlateHeight > 0.0 && FCurrPlateWidth / FCurrPlateHeight > 2.0 && hull > 0.0 &&
          emptyArea / hull > 35.0) {
        const double h = part->BoundBox().Height();
        const double g = part->GetGapDist();
        // Number of part pitches (height plus gap) in the plate height; 0 fails the range test
        // below.
        const double t = h + g > 0.0 ? FCurrPlateHeight / (h + g) : 0.0;
        const double k = std::floor(t);
        // The lower limit also keeps k at 2 or more, so the next division cannot meet zero.
        if (t > 2.81 && t < 5.0 && t - k > 0.33) {
          // c solves k * c + 1 = t. With t = 3.5, k is 3 and c is 2.5 / 3 = 0.833, above 0.82, so
          // a group of 4 copies is tried with an angle of about 0.586 rad. With t = 3.4, c is 0.8
          // and nothing is built.
          const double c = (t - 1.0) / k;
          if (c > 0.82 && !FTempGroup) {
            std::unique_ptr<TNestPartGroup> group = BuildPartGroup(
                part, static_cast<std::int32_t>(k) + 1, std::fabs(std::acos(std::min(1.0, c - 0.0001))));
            // A group that is not lower than the plate is freed here, and the kind stays as it
            // was.
            if (group && group->BoundBox().Height() < FCurrPlateHeight) {
              FTempGroup = std::move(group);
              kind = 5;
            }
          }
        }
      }
    } else if (mode == 6 && empty && FCurrPlate->IsRect()) {
      // 2.3
      const double g = FNestParam.CoedgeAll ? 0.0 : part->GetGapDist();
      // n parts need only n - 1 gaps, so one gap is added to the plate before dividing. Height
      // 100, part 18 and gap 2.5 give 102.5 / 20.5 = 5 rows; without the addition only 4 would be
      // counted.
      const double H = FCurrPlateHeight + g, W = FCurrPlateWidth + g;
      const TRect2D box = part->BoundBox();
      const double h = box.Height(), w = box.Width();
      if (h + g > 0.0 && w + g > 0.0) {
        const double cap = std::max(std::floor(H / (h + g)) * std::floor(W / (w + g)),
                                    std::floor(H / (w + g)) * std::floor(W / (h + g)));
        // Kind 6 is considered only when more parts are due per plate than the better of the two
        // upright grids holds; an amount equal to that capacity is not enough.
        if (q > cap) {
          bool six = false;
          if (FPlateIdx == 0) {
            six = true;
          } else {
            const double g2 = (part->GetFillRatio() > 1.0 - 1e-6 && FNestParam.CoedgeAll) ? 0.0 : part->GetGapDist();
            const double rem = GetMinRemnant(FCurrPlateBnd.Height(), h, w, g2, FHeightColumns, FWidthColumns);
            if (rem < 0.0 || FHeightColumns < 1 || FWidthColumns < 1) {
              // No usable column split: the kind stays unchanged and FColumn is -1, whereas a
              // usable split starts it at 0.
              FColumn = -1;
            } else {
              FColumn = 0;
              six = true;
            }
          }
          if (six) {
            kind = 6;
            if (FInitialAngle != 0) std::swap(FHeightColumns, FWidthColumns);
          }
        }
      }
    }
  } else {
    // 3.
    TRect2D r;
    const bool has = ClusterPairGroupBox(part, r);
    // Kind 2 survives only if a pair box exists and its shorter side is at most half the plate's
    // shorter side. On a 1000 by 2000 plate a 480 by 900 box passes, while 520 by 900 resets the
    // kind to 0.
    if (!(has && std::min(r.Height(), r.Width()) <= std::min(FCurrPlateHeight, FCurrPlateWidth) / 2.0)) kind = 0;
  }
  FUseRectArray = kind;
}

// --- Stop test, replay and accessors ---

bool TUtilStrategy::NeedGoBreak() {
  if (FAutoNestCount + FIteratedCount.load() == FNestParam.IterationLimit) return true;
  // With a negative NestTime and case type 1, count 9 stops after more than 6 seconds and count 10
  // after more than 7.
  if (FNestParam.NestTime < 0 && (FAutoNestCount == 9 || FAutoNestCount == 10) && FCaseType == 1 &&
      FNestDoc->Seconds() > FAutoNestCount - 3)
    return true;
  return false;
}

// Returns the option's parent node and records its index in FUseOption, which NestUseOption later
// uses to remove the entry. An invalid index or a placement on the avoid list gives null and
// leaves FUseOption alone.
TResultTree* TUtilStrategy::UseGoodNode(std::int32_t i) {
  if (i < 0 || i >= FGoodNodes->Count()) return nullptr;
  TNestedOption* opt = (*FGoodNodes)[i];
  if (NestTree()->IsPlaceAvoidNode(opt->FShape, opt->FPlate, opt->FTranses, std::nearbyint(opt->FAngle)) >= 0)
    return nullptr;
  FUseOption = i;
  return opt->FParent;
}

// Turns a rotation step into degrees without wrapping. With RotStep 90 and an initial angle of 15,
// step 3 gives 285 for a single part, but 270 for a strip group or when no shape is decided.
std::int32_t TUtilStrategy::Rot2Angle(std::int32_t i) {
  const std::int32_t a = i * FNestParam.RotStep;
  if (FDecideShape == nullptr || IsStripGroup(FDecideShape)) return a;
  if (dynamic_cast<TNestPart*>(FDecideShape) != nullptr) return a + FInitialAngle;
  // Other shapes get the initial angle only when the angle step exceeds 90 or they are locked.
  if (FNestParam.AngleStep > 90 || FDecideShape->IsLock()) return a + FInitialAngle;
  return a;
}

double TUtilStrategy::LeastWidth() const {
  if (FLeastWidthId < 0 || FLeastWidthId >= FWidthSortList->Count()) return 0.0;
  return (*FWidthSortList)[FLeastWidthId]->Width;
}

// --- Plate geometry and bookkeeping ---

void TUtilStrategy::UpdateCurrentPlateSize() {
  FCurrPlateBnd = FCurrPlate->BoundBox();
  FCurrPlateHeight = FCurrPlateBnd.Height();
  FCurrPlateWidth = FCurrPlateBnd.Width();
  FLineLeft = FCurrPlateBnd.xmin;
  FCurrPlateMaxHole = FCurrPlate->NestedPartMaxHole();
  // These limits are derived from the sizes above, so they must be renewed together. A height of
  // 1000 gives 999.999 and 1000.0001.
  FCurrPlateHeightLess = FCurrPlateHeight - 0.001;
  FCurrPlateHeightMore = FCurrPlateHeight + 0.0001;
  FCurrPlateWidthLess = FCurrPlateWidth - 0.001;
  FCurrPlateWidthMore = FCurrPlateWidth + 0.0001;
  FCurrPlateNestedTooMuch = false;
}

double TUtilStrategy::CurrPlateRemHeight() const {
  if (FPlateIdx < 0 || FPlateIdx >= static_cast<std::int32_t>(FMinYHeight.size())) return FCurrPlateHeight;
  const double m = FMinYHeight[static_cast<std::size_t>(FPlateIdx)];
  // A plate of 1000 with a recorded minimum of 200 leaves 800. A minimum that reaches the plate
  // height yields the full height, never zero or a negative value.
  return FCurrPlateHeight > m ? FCurrPlateHeight - m : FCurrPlateHeight;
}

void TUtilStrategy::RenewYHeight() {
  // Only shapes filling more than 90 percent of their box may lower the minimum that
  // CurrPlateRemHeight subtracts.
  if (FDecideShape == nullptr || FRectRatio >= 2 || FDecideShape->GetFillRatio() <= 0.9) return;
  if (FPlateIdx < 0 || FPlateIdx >= static_cast<std::int32_t>(FMinYHeight.size())) return;
  const double h = FDecideShape->BoundBoxOfAngle(FDecideAngle).Height();
  double& m = FMinYHeight[static_cast<std::size_t>(FPlateIdx)];
  if (h < m) m = h;
}

double TUtilStrategy::GetUpdatedBottom(std::int32_t Angle) {
  if (FTranses->empty() || FDecideShape == nullptr) return FCurrPlateBnd.ymax;
  const std::int32_t a = static_cast<std::int32_t>(TMathUtils::CycInc(static_cast<std::int64_t>(Angle), 0, 360));
  TRect2D box;
  {
    // The box cache is shared with the workers: its first critical section guards it.
    TCSGuard lock(FDecideShape->FCriticalSection);
    box = FDecideShape->BoundBoxOfAngle(a);
  }
  // The box is a local copy by now, so this work needs no lock.
  return TAreaEnlighten::AnglePartTransBnd(*FTranses, box).ymin;
}

bool TUtilStrategy::EmptySpace(const TRect2D& Rect) {
  const std::vector<std::int64_t> ids = FNestDoc->FNestEngine->GetNestedPartByBoundbox(*FCurrPlate, Rect);
  return ids.empty();
}

void TUtilStrategy::UpdateUnionBound(TNestPartShape* Shape, double Angle, const TVPoint2DList& Trans) {
  TAreaEnlighten& est = *FAddStrategy.load()->FAreaEnlighten;
  // On this early return FUnionBoundUpdated keeps its previous value.
  if (!est.FCalcUnion || Trans.empty()) return;
  const TRect2D b = TAreaEnlighten::AnglePartTransBnd(Trans, Shape->BoundBoxOfAngle(Angle));
  FUnionBoundUpdated = est.UnionWithRect(b);
}

// Measures only the first run of equal x values and compares it with the whole. Of 100 points, a
// first run of 40 gives 2.5 and passes; a run of 50 gives exactly 2 and fails, as does a single
// column.
bool TUtilStrategy::IsYAlignArray(const TVPoint2DList& Trans) {
  const std::size_t count = Trans.size();
  if (count < 61 || std::fabs(Trans[0].x - Trans[1].x) >= 1e-6) return false;
  std::size_t run = 1;
  while (run < count && std::fabs(Trans[run].x - Trans[run - 1].x) <= 1e-6) ++run;
  if (run == count) return false;
  return static_cast<double>(count) / static_cast<double>(run) > 2.0;
}

void TUtilStrategy::ResetPlateRatio() {
  // Must be read before SetRatio overwrites the ratio. Going from 5 back to 2 gives d = 3, so a
  // shape placed 4 times on the plate gets 12 pieces returned.
  const std::int32_t d = FCurrPlate->Ratio() - FCurrPlate->InitialRatio();
  FCurrPlate->SetRatio(FCurrPlate->InitialRatio());
  const TShapeCountDict counts = FCurrPlate->NestedParts().CollectPartsAmount();
  for (const auto& e : counts) e.first->AddAmountWithMirror(d * e.second);
}

void TUtilStrategy::UpdateOnePlateRate(std::int32_t Idx, double Rate) {
  double* old = FUtilizationRate->Find(Idx);
  if (old == nullptr)
    FUtilizationRate->Add(Idx, Rate);
  else if (Rate > *old)
    *old = Rate;
}

// True only when a false entry is recorded for this plate and shape; a missing entry does not
// count as bad.
bool TUtilStrategy::TryRemBad(TNestPartShape* Shape, TNestPlate* Plate) const {
  TIntMap<bool>* perShape = FMinRemEffect->GetValue(Plate);
  if (perShape == nullptr) return false;
  bool value = true;
  if (!perShape->TryGetValue(Shape->GetID(), value)) return false;
  return !value;
}

// The score is the shape's x gravity plus the mean x of its anchors, and lower wins: gravity 10
// with anchors at 0 and 20 scores 20. Best and Trans change only on a strict improvement, so a tie
// keeps the earlier result.
bool TUtilStrategy::RenewBetterResults0(const TPaths& Paths, TNestPartShape* Shape, std::int32_t Angle, double& Best,
                                        TVPoint2DList& Trans) {
  TVPoint2DList pts = ChooseLeftAnchors(Shape, Angle, Paths);
  if (pts.empty()) return false;
  double sum = 0.0;
  for (const TPoint2D& p : pts) sum += p.x;
  const double v = Shape->XGravity(Angle) + sum / static_cast<double>(pts.size());
  if (v >= Best) return false;
  Best = v;
  Trans = std::move(pts);
  return true;
}

// --- Progress and test log ---

void TUtilStrategy::UpdateProgress(bool Force) {
  const std::int64_t elapsed = FDoAutoNestTimer.ElapsedMilliseconds();
  // An unforced call takes the quiet path only after a first report, within the part interval, in
  // the same nest and within 2500 ms.
  if (!Force && FLastRefresh != 0 && FCompleteCount - FLastRefresh <= FRefreshInterval &&
      FLastNestCount == FAutoNestCount && elapsed - FLastRefreshTime <= 2500) {
    std::int32_t placed = 0, continued = 0;
    if (FCurrPlate != nullptr) {
      placed = FCurrPlate->NestedParts().Count();
      continued = std::max(0, FCurrPlate->ContinueNested());
    }
    const std::int32_t nodeParts = NestTree()->FCurrNode->NestedParts().Count();
    // Even on the quiet path a report goes out when the current node's parts are the only new ones
    // on the plate. With 3 continued parts and a node of 5, a count of 8 reports and 12 returns.
    if (placed != continued + nodeParts) return;
  }
  std::string text;
  if (FAutoNestCount > 0 || FIteratedCount.load() != 0)
    text = FillFirstInt(FNestParam.SOptimize, FIteratedCount.load() + FAutoNestCount);
  text += FillFirstInt(FNestParam.SPlaced, FCompleteCount);
  FNestDoc->SetProgress(text, FTotalAmount, FCompleteCount);
  // Recorded only after a real report, so skipped calls keep adding up towards the limits above.
  FLastRefresh = FCompleteCount;
  FLastNestCount = FAutoNestCount;
  FLastRefreshTime = elapsed;
}

void TUtilStrategy::CodeSiteNestEnter(std::int32_t PlateIdx) {
  TTestLogger* log = FNestParam.TestLog;
  if (log == nullptr || !FNestParam.IsAutoTest) return;
  if (FIteratedCount.load() != 0 && FAutoNestCount < 2) log->Send("$$$$$$Try Nest in Another Direction$$$$$$");
  log->Send(Format("*********Nest Iteration %d********", FAutoNestCount));
  TResultManager* mgr = NestTree();
  if (mgr->FCurrNode == mgr->FRoot) {
    log->Send("Trace From Root");
  } else {
    std::int32_t nested = 0;
    // An index outside the plate list is logged with a count of 0.
    if (PlateIdx >= 0 && PlateIdx < FPlates->Count()) nested = (*FPlates)[PlateIdx]->NestedParts().Count();
    log->Send(Format("Trace From Branch[%d], Plate[%d], Nested: %d.", mgr->FCurrNode->GetBranchId(), PlateIdx, nested));
  }
  log->Send(Format("##NestOrder: %d, Selection: %d, Placement: %d, RectArrayMode: %d.##", FNestOrderHeuristics,
                   FSelectionHeuristics, FPlacementHeuristics, FRectArrayMode));
}

}  // namespace quorvan
