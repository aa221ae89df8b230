// Strip and fit-group choice: a whole strip offered to the current plate (TryFillCurrPlate), a
// job-wide strip placed for a part (ChooseNestStrip), a best-fit pair strip beside the plate's
// first part or a strip across the remaining width (ChooseBestFitStrip), and the part's
// equivalent group placed beside what the plate holds (ChooseRightFitGroup).
//
// Contract of the unit:
// - A choice that succeeds leaves the decision ready for the scheme generation (FDecideShape,
//   FDecideAngle, FTranses and the scheme fields) and sets the caller's integer to 0; otherwise
//   the integer keeps the caller's value. Strip decisions are always at angle 0.
// - A non-empty feasible region in which the scatter placement finds no position is written to
//   the error log ("Error in FUNC[TryFillCurrPlate]" / "Error in FUNC[ChooseBestFitStrip]") and
//   decides nothing; it does not end the iteration. FFullStripNotUsed stays where it was.
// - FUseRectArray is restored on every way out of a strip try.
// - The right-fit group is placed at the angle at which it was located (the scheme and the right
//   line use the group's box at that angle).
// - Engine errors pass on.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/StripGen.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/plates/PlateRoutines.h"
#include "platform/geometry/PathNormalize.h"
#include "platform/log/ErrorLog.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

std::int32_t PlateRatio(const TNestPlate* Plate) { return std::max(1, Plate->Ratio()); }

// Restores FUseRectArray when the try ends.
struct TRectArrayKeep {
  TUtilStrategy& S;
  std::uint8_t Saved;
  explicit TRectArrayKeep(TUtilStrategy& AS) : S(AS), Saved(AS.FUseRectArray) {}
  ~TRectArrayKeep() { S.FUseRectArray = Saved; }
};

// One copy of the strip at angle 0 in its bound-box region on the current plate (FCurrNfps and
// FSchemeCoedge set for it; Count: FNestChoice counts the try). Empty when the region is empty, or
// when the scatter finds no position in it, which is written to the error log as What.
TVPoint2DList PlaceOneStrip(TUtilStrategy& S, TNestPartGroup* Strip, bool Count, const char* What) {
  const TPaths paths = CalcBoundBoxNFP(*Strip, *S.FCurrPlate, 0.0, false);
  if (paths.empty()) return {};
  if (Count) ++S.FNestChoice;
  NormalizeTPaths(paths, *S.FCurrNfps);
  S.FSchemeCoedge = 0;
  TArrayInfo info{};
  S.CalcStripArray(info, Strip, S.StripAlignX(Strip));
  TVPoint2DList trans = S.DoScatterNest(info, Strip, 0.0, 1, nullptr);
  if (trans.empty()) TCerr::W(What);
  return trans;
}

}  // namespace

// --- A whole strip for the current plate ---

bool TUtilStrategy::TryFillCurrPlate() {
  if (FCurrPlate == nullptr || FFullStrips == nullptr) return false;
  const std::int32_t ratio = PlateRatio(FCurrPlate);
  for (std::int32_t i = FFullStripNotUsed; i < FFullStrips->Count(); ++i) {
    TNestPartGroup* strip = (*FFullStrips)[i];
    // 1, 2. Leading used-up strips are passed over for good.
    FLeastShapeAmount = strip->GetAmount() / ratio;
    if (FLeastShapeAmount == 0) {
      if (i == FFullStripNotUsed) ++FFullStripNotUsed;
      continue;
    }
    // 3. Only this strip is tried.
    const TVPoint2DList trans = PlaceOneStrip(*this, strip, false, "Error in FUNC[TryFillCurrPlate]");
    if (trans.empty()) return false;
    FNodeVisited = NestTree()->IsPlaceAvoidNode(strip, FCurrPlate, trans, 0.0);
    *FTranses = trans;
    FDecideShape = strip;
    FDecideAngle = 0.0;
    FDecideTrans = trans.front();
    FLineRight = strip->BoundBox().xmax + trans.front().x;
    FSchemeCoedgeStatus = 0;
    FBranchIdx = FNodeVisited;
    return true;
  }
  return false;
}

// --- A job-wide strip for the part ---

TNestPartShape* TUtilStrategy::ChooseNestStrip(TNestPartShape* Shape, std::int32_t& Index) {
  TNestPartGroups* strips = FPartStripMap != nullptr ? FPartStripMap->GetValue(Shape) : nullptr;
  if (strips == nullptr || FCurrPlate == nullptr) return FDecideShape;
  FGroupAvgHeight = std::numeric_limits<double>::max();
  FGroupAbsHeight = std::numeric_limits<double>::max();
  const std::int32_t ratio = PlateRatio(FCurrPlate);
  for (TNestPartGroup* g : *strips) {
    auto* strip = dynamic_cast<TNestStripGroup*>(g);
    if (strip == nullptr) continue;
    FLeastShapeAmount = strip->GetAmount();
    if (FLeastShapeAmount <= 0 || strip->FIsNested) continue;
    if (FCurrPlateStripUsed == -2 && strip->FAlignX) continue;
    if (FCurrPlateStripUsed < 0 && FCurrPlateStripUsed != -2 && !strip->FAlignX) continue;
    // 3. The one strip tried.
    std::int32_t k = FLeastShapeAmount / ratio;
    if (k == 0) break;
    TNestGeometricPack* pack = strip->GetGeometricInfo();
    if (pack == nullptr) break;
    TNFP nfp = pack->NestEngine().CalcPartPackAllNFP(*pack, 0.0, *FCurrPlate, FNfpRequired, true, true, false);
    if (nfp.Paths.empty()) break;
    NormalizeTPaths(nfp.Paths, *FCurrNfps);
    FSchemeCoedge = 0;
    TArrayInfo info{};
    TVPoint2DList trans;
    {
      TRectArrayKeep keep(*this);
      if (k > 1) {
        const TRect2D box = strip->BoundBox();
        const double gap = strip->GetGapDist();
        std::int32_t m = 0;
        if (strip->FAlignX) {
          FUseRectArray = 0;
          const double h = box.Height();
          m = h <= FCurrPlateHeight && h > 0.0 ? static_cast<std::int32_t>(std::floor((FCurrPlateHeight + gap) / h)) : 0;
        } else {
          FUseRectArray = 5;
          const double w = box.Width();
          m = w <= FCurrPlateWidth && w > 0.0 ? static_cast<std::int32_t>(std::floor((FCurrPlateWidth + gap) / w)) : 0;
          const double rest = FCurrPlateWidth - m * w;
          const double avail = FCurrPlate->AvailArea();
          if (m > 1 && avail > 0.0) {
            const double c = m * strip->GetHullArea() / avail;
            TNestPartShape* first = strip->NestedParts().Empty() ? nullptr : strip->NestedParts()[0]->Part();
            const double firstWidth = first != nullptr ? first->GetWidth() : 0.0;
            if (c < 0.935 && LeastWidth() > rest) {
              if (rest > std::min(0.25 * w, 0.5 * firstWidth)) --m;
            } else if (c < 0.915 && FCurrPlate->IsEmpty() && FParts->Count() > 0) {
              if (rest > std::min((*FParts)[FParts->Count() - 1]->GetWidth(), 0.15 * w)) --m;
            }
          }
        }
        k = std::min(k, m);
        if (k > 1) CalcStripArray(info, strip, strip->FAlignX);
      }
      // 4.
      if (k >= 1) trans = DoScatterNest(info, strip, 0.0, k, nullptr);
    }
    if (trans.empty()) break;
    // On success: the scheme record and the commit.
    FNodeVisited = NestTree()->IsPlaceAvoidNode(strip, FCurrPlate, trans, 0.0);
    TSchemeInfo s;
    s.CurrAMount = FLeastShapeAmount - static_cast<std::int32_t>(trans.size()) * ratio;
    double meanX = 0.0;
    for (const TPoint2D& t : trans) meanX += t.x;
    meanX /= static_cast<double>(trans.size());
    s.AvgHeight = strip->XGravity(0.0) + meanX;
    const TRect2D bnd = TAreaEnlighten::AnglePartTransBnd(trans, FAnglePartBnd);
    s.AbsHeight = s.AvgHeight - bnd.xmin;
    s.NestAngle = 0.0;
    FNestingLineRight = bnd.xmax;
    Index = 0;
    FBranchIdx = FNodeVisited;
    RenewGroupResult(strip, trans, s);
    strip->FIsNested = true;
    break;
  }
  return FDecideShape;
}

// --- A best-fit strip ---

TNestPartShape* TUtilStrategy::ChooseBestFitStrip(std::int32_t& Index) {
  if (FCurrPlate == nullptr || StripCoedgeMode() == 0) return FDecideShape;
  const std::int32_t ratio = PlateRatio(FCurrPlate);
  TNestPartGroup* chosen = nullptr;
  const TNestedParts& placed = FCurrPlate->NestedParts();
  if (placed.Count() == 1) {
    TNestPartShape* first = placed[0]->Part();
    TNestPartGroupList* list = FBestFitStrips != nullptr ? FBestFitStrips->GetValue(first) : nullptr;
    if (list != nullptr && first == FKeyPart) {
      for (std::int32_t i = FKeyStripNotUsed; i < list->Count(); ++i) {
        FLeastShapeAmount = (*list)[i]->GetAmount() / ratio;
        if (FLeastShapeAmount != 0) {
          chosen = (*list)[i];
          break;
        }
        if (i == FKeyStripNotUsed) ++FKeyStripNotUsed;
      }
    } else if (list != nullptr) {
      for (TNestPartGroup* g : *list) {
        FLeastShapeAmount = g->GetAmount() / ratio;
        if (FLeastShapeAmount != 0) {
          chosen = g;
          break;
        }
      }
    }
  } else if (FYAlignStrips != nullptr && FYAlignStrips->Count() > 1) {
    const double least = LeastWidth();
    const double nested = FAddStrategy.load()->FAreaEnlighten->CurrNested();
    if (CurrPlateRemHeight() < least && CurrPlateRemWidth() > least && nested > 0.6 * FCurrPlate->AvailArea()) {
      const double gap = FParts->Count() > 0 ? (*FParts)[0]->GetGapDist() : 0.0;
      const double w = CurrPlateRemWidth() - gap;
      TNestPartGroups& ys = *FYAlignStrips;
      if (ys[0]->BoundBox().Width() < w && ys[ys.Count() - 1]->BoundBox().Width() > w) {
        const std::int32_t j = ys.FirstWidthLarger(w);
        if (j > 0) {
          TNestPartGroup* candidate = ys[j - 1];
          FLeastShapeAmount = candidate->GetAmount() / ratio;
          if (FLeastShapeAmount == 0)
            ys.Delete(j - 1);
          else
            chosen = candidate;
        }
      }
    }
  }
  if (chosen == nullptr) return FDecideShape;
  // 4. Placement.
  const TVPoint2DList trans = PlaceOneStrip(*this, chosen, true, "Error in FUNC[ChooseBestFitStrip]");
  if (trans.empty()) return FDecideShape;
  FNodeVisited = NestTree()->IsPlaceAvoidNode(chosen, FCurrPlate, trans, 0.0);
  *FTranses = trans;
  FDecideShape = chosen;
  FDecideAngle = 0.0;
  FNestingLineRight = chosen->BoundBox().xmax + trans.front().x;
  FSchemeCoedgeStatus = FSchemeCoedge;
  FBranchIdx = FNodeVisited;
  Index = 0;
  return FDecideShape;
}

// --- The equivalent group beside what the plate holds ---

TNestPartShape* TUtilStrategy::ChooseRightFitGroup(TNestPartShape* Shape, std::int32_t& Index) {
  TGroupCluster* cluster = ShapeCluster(Shape);
  if (cluster == nullptr || cluster->BestArrayGroup() == nullptr) return nullptr;
  TNestPartGroup* eq = cluster->EquivalentGroup();
  if (eq == nullptr) {
    cluster->SetEquivalent(cluster->BestArrayGroup()->CalcEquivalent(TNsParam::GetAdditionalMirror(FNestParam.NestDirection)));
    eq = cluster->EquivalentGroup();
    if (eq == nullptr) return nullptr;
  }
  TVPoint2DList list;
  if (ChooseGroupLocation(eq, 0, list) != 0 || list.empty()) return nullptr;
  FTranses->insert(FTranses->end(), list.begin(), list.end());
  // The group was located at _nestangle: its box and angle there.
  FAnglePartBnd = eq->BoundBoxOfAngle(static_cast<double>(_nestangle));
  FLineRight = TAreaEnlighten::AnglePartTransBnd(*FTranses, FAnglePartBnd).xmax;
  FDecideAngle = static_cast<double>(_nestangle);
  Index = 0;
  return eq;
}

}  // namespace quorvan
