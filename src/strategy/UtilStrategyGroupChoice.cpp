// Choice of a part group for the part in hand: the groups of the part's cluster (special,
// minimal-box, sub-optimal, best-array and regular groups) are weighed at two orientations each,
// and a try commits only when its scored copies beat the decision in hand (TryGroupRotation). The
// group of another part kind, the equivalent group of the rectangle array and the temporary groups
// are placed at orientation 0 and scored here.
//
// Contract of the unit:
// - ChoosePartGroup answers nothing: after it the decision in hand (FDecideShape, FTranses) is the
//   best group found or still the part. From its mode set-up on, its closing step (the array mode
//   given back, the trim of the last translations of a group that would overfill the free corner)
//   runs on every way out; when an exception passes, the array mode is restored first and the
//   exception goes on.
// - Half ties round to even; integer divisions truncate toward zero, so a negative trim count
//   trims nothing.
// - ChooseOtherGroup and ChooseGroupRectArray answer nil when nothing committed; ChooseTempGroup
//   answers FDecideShape (nil for a nil group) and leaves the index at -1 unless it committed.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "jobmodel/JobUtils.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

// Scores below this count as real ones in ChoosePartGroup, and anything at or above it is replaced
// by ThreeSingleMax before the groups are weighed.
constexpr double SingleMax = 3.4028234663852886e38;
constexpr double ThreeSingleMax = 1.0208470399155866e39;

// The long side over the short side of the box (0 for a box without height or width).
double Aspect(const TRect2D& Box) {
  const double w = Box.Width(), h = Box.Height();
  const double lo = std::min(w, h);
  return lo > 0.0 ? std::max(w, h) / lo : 0.0;
}

// Width is compared with width and height with height, so the same box turned by 90 degrees does
// not match. A difference of exactly Tol still does.
bool SameSize(const TRect2D& A, const TRect2D& B, double Tol) {
  return std::fabs(A.Width() - B.Width()) <= Tol && std::fabs(A.Height() - B.Height()) <= Tol;
}

}  // namespace

// TryGroupRotation commits FActGroup, which may be the group's common-edge twin, so a win of the
// twin has to count as a win of the group. The null test on FDecideShape keeps a missing twin from
// matching.
bool TUtilStrategy::IsGroupDecision(TNestPartGroup* Group) {
  if (Group == nullptr || FDecideShape == nullptr) return false;
  return FDecideShape == Group || FDecideShape == Group->GetCoedgedGroup();
}

// Answers how M is to be tried: 0 not at all, 1 at the one orientation MinBoxAngle picks, 2 at
// both, 3 at both with the choice ending there if translations are in hand. The first test that
// applies decides, so their order matters.
std::int32_t TUtilStrategy::MinBoxMode(TNestPartShape* Shape, const TGroupChoiceSet& G) {
  TFreeRotGroup* M = G.M;
  TFreeRotGroup* B = G.B;
  TNestPartGroup* R0 = G.R.empty() ? nullptr : G.R.front();
  const std::int32_t ratio = std::max(1, FCurrPlate->Ratio());
  // 1. - 5.
  if (M == nullptr) return 0;
  if (FParts->Count() == 1 && R0 != nullptr && Shape->NestedEvaluate(FCurrPlate->AvailArea(), true) / ratio > 10)
    return 0;
  // Stands before the score tests, so under this heuristic even a low-scoring M gets mode 3.
  if (FPlacementHeuristics == 9) return 3;
  if (B != nullptr && SameSize(M->BoundBox(), B->BoundBox(), 0.001)) return 0;
  if (M->GetScore() < 35.0) return 0;
  if (FSpecDecideAngle > 0.0 && !FTranses->empty()) return 0;
  if (R0 == nullptr) return 2;
  // 6.
  const TRect2D mBox = M->BoundBox(), rBox = R0->BoundBox();
  // Box area of M against the first regular group: 9000 over 10000 gives 0.9. If M is then also
  // shorter and no wider, and the regular score is 62, the bar is max(63, 65), so an original
  // score of 66 gives mode 3 and 65 gives mode 2.
  _d1 = mBox.AreaAbs() / rBox.AreaAbs();
  if (_d1 < 1.65) {
    // 7.
    if (_d1 < 0.95 && M->Length() < R0->Length() && M->GetWidth() <= R0->GetWidth())
      return M->GetOriScore() > std::max(63.0, R0->GetScore() + 3.0) ? 3 : 2;
    if (_d1 < 0.94 && Aspect(mBox) < 6.0 && Aspect(mBox) < Aspect(rBox) + 0.65) return 1;
    const std::int32_t y = M->YTransRatio(*R0, 0.0, 0.0);
    // A YTransRatio of 2 is enough anywhere below an area ratio of 1.65, while a ratio of 1 counts
    // only when the box of M is more than 5 percent smaller.
    if (y >= 2 || (_d1 < 0.95 && y > 0)) return 1;
  } else if (_d1 < 2.32) {
    // 8.
    const std::int32_t y = M->YTransRatio(*R0, 0.0, 0.0);
    if (y > 2 && M->YColCount(FCurrPlateHeight, 0.0) > 9) return 1;
  }
  // 9.
  return (G.R.size() == 1 && _d1 < 0.9) ? 1 : 0;
}

// Picks the orientation index to try first. Mode 1 tries no other, so the pick is final there; the
// higher modes try both and simply start at 0.
std::int32_t TUtilStrategy::MinBoxAngle(std::int32_t Mode, TFreeRotGroup* M) {
  if (Mode != 1) return 0;
  _int1 = M->YColCount(FCurrPlateHeight, 0.0, _d1);
  _int2 = M->YColCount(FCurrPlateHeight, 90.0, _d2);
  // The column counts are judged before _d1 and _d2: counts of 6 at 0 degrees and 3 at 90 settle
  // on index 0, while 5 and 3 go on to the next tests.
  if ((_int2 == 1 && _int1 > 1) || (_int2 < 7 && _int1 >= 2 * _int2)) return 0;
  // Half ties go to the even number: a count of 7 gives 10.5 and a bar of 10, a count of 9 gives
  // 13.5 and a bar of 14.
  if (FCurrPlateHeight < 1.2 * FCurrPlateWidth && _int2 > 6 && _int1 >= std::nearbyint(_int2 * 1.5)) return 0;
  // The two halves cover different ranges. With _d1 at 0.5, a _d2 of 0.44 misses the 0.1 margin
  // but is below 0.45, so index 1 is still chosen.
  if ((_d2 < _d1 - 0.1 && _d2 < 0.95) || (_d2 < 0.99 && _d2 < 0.9 * _d1)) return 1;
  return 0;
}

// Vetoes come first, then the cases that accept outright, and res holds what is left to settle. A
// true answer makes ChoosePartGroup consider B and also lets it skip regular groups that B
// outscores.
bool TUtilStrategy::BestArrayWorth(TNestPartShape* Shape, const TGroupChoiceSet& G, std::int32_t Mode,
                                   bool Continuing) {
  TFreeRotGroup* B = G.B;
  TNestPartGroup* R0 = G.R.empty() ? nullptr : G.R.front();
  const std::int32_t ratio = std::max(1, FCurrPlate->Ratio());
  const std::uint8_t feature = Shape->GetShapeFeature();
  // 1. - 5.
  if (B == nullptr) return false;
  if (FParts->Count() == 1 && Shape->NestedEvaluate(FCurrPlate->AvailArea(), true) / ratio > 5) return false;
  if (FSpecDecideAngle > 0.0 && !FTranses->empty()) return false;
  if (!B->NestedParts().Empty()) {
    TNestedPart* first = B->NestedParts()[0];
    const double w = first->BoundBox().Width();
    // An overlap of 1 on a part box 100 wide is 0.01 and turns the group down; an overlap of 2
    // does not. The width test keeps the division defined.
    if (IsRegularAngle(first->GetAngle(), 0.001) && w > 0.0 && B->XBoxOverlap() / w < 0.02) return false;
  }
  if (Continuing && Mode > 0) {
    const TResultTree* curr = NestTree()->FCurrNode;
    if (curr == nullptr || curr->DecideShape() != Shape) return false;
  }
  // 6.
  const double emptyArea = FAddStrategy.load()->FAreaEnlighten->FCurrEmptyArea;
  if (FUseRectArray == 2 || Mode < 1) {
    if (FUseRectArray != 2 && B->GetScore() < 40.0 && (feature == 4 || feature == 5)) {
      _int1 = Shape->NestedEvaluate(emptyArea, true);
      if (_int1 > 8) return false;
    }
  } else {
    _int1 = Shape->NestedEvaluate(emptyArea, true);
    // With a plate height of 1000 and a group width of 300, 3.33 rounds to 3 and the limit is 18.
    // An estimate of 19 copies then rejects B if at least 20 parts per plate remain.
    if (_int1 > 12 && _int1 > 6.0 * std::nearbyint(FCurrPlateHeight / B->GetWidth()) &&
        _int1 < Shape->GetAmount() / ratio)
      return false;
  }
  // 7.
  const double ori = B->GetOriScore();
  const double fill = Shape->GetFillRatio();
  // Without a regular group to compare with, B has to qualify on its own figures. If it does not,
  // only the heuristic 12 case further down can still accept it.
  if (R0 == nullptr) {
    if (ori > 40.0) return true;
    if (((ori > 25.0 && fill > 0.85) || (ori > 20.0 && fill > 0.78 && fill <= 0.85)) &&
        B->YColCount(FCurrPlateHeight, 0.0) > 2)
      return true;
  }
  // 8.
  bool res = false;
  if (R0 != nullptr && B->GetScore() > 30.0 && B->GetFillRatio() > 0.35) {
    const double hl = FCurrPlateHeight / B->Length();
    // Beating the regular group on both scores accepts at once, except for arc type 2 when the
    // plate height is between 1.9 and 4 times the group's length.
    if (B->GetScore() > R0->GetScore() && ori > R0->GetScore() && (Shape->ArcType() != 2 || hl < 1.9 || hl > 4.0))
      return true;
    // B may trail by less than 12 points: against a regular score of 60, 49 passes and 48 does
    // not. With M in play the plate must also be more than three group widths high.
    res = B->GetScore() > R0->GetScore() - 12.0 && B->YTransRatio(*R0, 0.0, 0.0) > 0 &&
          (Mode == 0 || FCurrPlateHeight / B->GetWidth() > 3.0);
  }
  // 9., 10.
  if (!res && Mode == 0 && FSelectionHeuristics == 12 && Shape->GetAmount() > 12) return true;
  // Withdraws only the provisional answer; the outright acceptances above have already returned.
  if (res && Mode > 0 && G.M != nullptr && B->YTransRatio(*G.M, 0.0, 0.0) == 0) return false;
  return res;
}

// Weighs the groups in a fixed order of steps. Each try may replace the decision in hand, and an
// early return from body only spares the later groups: the closing step still follows. Decided is
// also an input, since step 10 tests the value the caller left in it.
void TUtilStrategy::ChoosePartGroup(TNestPartShape* Shape, std::int32_t& Decided) {
  // 1., 2.
  FDecideShape = Shape;
  FLastVisited = 2147483647;
  if (Shape == nullptr || FCurrPlate == nullptr) return;
  const std::int32_t ratio = std::max(1, FCurrPlate->Ratio());
  const std::uint8_t feature = Shape->GetShapeFeature();
  // The division truncates: 3 parts at a plate ratio of 2 make 1 per plate, too few for a group.
  // Returning here leaves the part as the decision and skips the closing step.
  if (FTreatMode == 2 || Shape->GetAmount() / ratio < 2 || (FSelectionHeuristics == 18 && (feature == 4 || feature == 5)))
    return;
  // 3.
  const std::uint8_t saved = FUseRectArray;
  // Set only by the switch in step 10. Step 9 takes its own switch back, so on a normal return
  // this flag alone tells whether the mode must be restored.
  bool temporary = false;
  // Holds the last orientation at which M or B found a location, even if its score did not win; -1
  // means neither did. Step 16 reads it before skipping regular groups.
  FNestStatus = -1;

  // C. The closing step.
  auto closing = [&] {
    if (temporary) FUseRectArray = saved;
    auto* group = dynamic_cast<TNestPartGroup*>(FDecideShape);
    // Signed 64-bit, because the differences below can go under zero.
    const std::int64_t t = static_cast<std::int64_t>(FTranses->size());
    const double occ = Shape->OccupiedArea(true);
    // Each translation is counted as two parts. The test on occ also protects the division further
    // down.
    if (group == nullptr || FPartIdx != FParts->Count() - 1 || t <= 5 || occ <= 0.0 ||
        !(FArrayCornerArea > static_cast<double>(Shape->GetAmount() - 2 * t + 4) * occ))
      return;
    // Example: 40 parts, 16 translations, a corner worth 20 parts and a column count of 9. The
    // limits are 5, then 9 / 3 + 1 = 4, then (19 - 40 + 32) / 2 = 5, so 4 translations go and 12
    // stay.
    std::int64_t n = std::min<std::int64_t>(t / 4 + 1, 9);
    n = std::min<std::int64_t>(n, group->YColCount(FCurrPlateHeight, FDecideAngle) / 3 + 1);
    const std::int64_t m = static_cast<std::int64_t>(std::floor(0.99 * FArrayCornerArea / occ));
    n = std::min<std::int64_t>(n, (m - Shape->GetAmount() + 2 * t) / 2);
    _int1 = static_cast<std::int32_t>(n);
    // Cuts from the back. With more than 5 translations and at most a quarter plus one removed, at
    // least four remain, so the decision never loses its last translation here.
    if (n > 0) FTranses->resize(static_cast<std::size_t>(t - n));
  };

  auto body = [&] {
    TResultManager* mgr = NestTree();
    TResultTree* curr = mgr->FCurrNode;
    // Because continuing requires this and a non-null part, the later steps use curr and part
    // without testing them again.
    const bool currDecided = curr != nullptr && curr->Decide() != nullptr;
    auto* part = dynamic_cast<TNestPart*>(Shape);
    auto tryG = [&](TNestPartGroup* g, std::int32_t i) { return TryGroupRotation(g, i, Decided); };
    // 4., 5.
    const bool continuing = !FTranses->empty() && part != nullptr && FLastLineRight > FLineRight && currDecided;
    TGroupChoiceSet G;
    TGroupCluster* cluster = ShapeCluster(Shape);
    if (cluster != nullptr) {
      G.R.assign(cluster->RegularGroups().begin(), cluster->RegularGroups().end());
      G.B = cluster->BestArrayGroup();
      G.M = cluster->MinMabbGroup();
    }
    TFreeRotGroup* B = G.B;
    TFreeRotGroup* M = G.M;
    TNestPartGroup* R0 = G.R.empty() ? nullptr : G.R.front();
    // 6.
    FLeastPartAmount = Shape->GetAmount() - ratio * static_cast<std::int32_t>(FTranses->size());
    // The part's own scores are the starting reference for the groups; one that was never really
    // set becomes a value three times the threshold.
    FGroupAvgHeight = FPartAvgHeight < SingleMax ? FPartAvgHeight : ThreeSingleMax;
    FGroupAbsHeight = FPartAbsHeight < SingleMax ? FPartAbsHeight : ThreeSingleMax;
    // 7.
    if (FSelectionHeuristics == 8) {
      if (currDecided && curr != mgr->CurrPlateNode() && dynamic_cast<TSpecialGroup*>(curr->DecideShape()) != nullptr &&
          FTranses->size() == 1 && FLastLineRight + 1e-6 > FLineRight)
        return;
      if (cluster != nullptr)
        for (TNestPartGroup* g : cluster->SpecialGroups()) tryG(g, 0);
      // Translations the part already had end the choice too, not only those of a special group.
      if (!FTranses->empty()) return;
    }
    // 8.
    if (FCurrPlate->IsEmpty()) {
      // On an empty plate the preferred group gets the first chance. If neither it nor its twin
      // holds the decision afterwards, the remaining steps run as usual.
      if (FUseRectArray == 9 && M != nullptr) {
        tryG(M, 0);
        tryG(M, 1);
        if (IsGroupDecision(M)) return;
      } else if (FUseRectArray == 12 && cluster != nullptr) {
        if (TFreeRotGroup* sub = cluster->GetSubOptGroup()) {
          tryG(sub, 0);
          tryG(sub, 1);
          if (IsGroupDecision(sub)) return;
        }
      }
    }
    // 9.
    if (B != nullptr) {
      const double ori = B->GetOriScore();
      if (FUseRectArray == 2) {
        tryG(B, 0);
        if (B->ArrayAngleDiff() > 10.0 && (FNestParam.SmartDirection || FCurrPlate->NestRatio(B) > 1.05)) {
          // ChooseGroupLocation uses the stored best array only at index 0 under mode 2, so index
          // 1 is tried under mode 8. TryGroupRotation gives back the mode it found, hence the
          // explicit return to 2.
          FUseRectArray = 8;
          tryG(B, 1);
          FUseRectArray = 2;
        }
        // Returns on the scores alone, whether or not B holds the decision; the branch for the
        // other array modes asks IsGroupDecision first.
        if (B->GetScore() > 65.0 && ori > 180.0) return;
      } else if (FUseRectArray == 8 && FSelectionHeuristics != 18) {
        tryG(B, 1);
        return;
      } else if (!(R0 != nullptr && ori <= 1.2 * R0->GetScore())) {
        if ((B->GetScore() > 65.0 && ori > 150.0) || (B->GetScore() > 75.0 && ori > 100.0)) {
          tryG(B, 0);
          tryG(B, 1);
          if (IsGroupDecision(B)) return;
        }
      }
    }
    // 10.
    temporary = FSelectionHeuristics == 12 && Decided == -5 &&
                (Shape->GetTotal() == Shape->GetAmount() || part == nullptr || !FCurrPlate->IsPartNested(part));
    // From here on BestArrayWorth, the tries and the tests on the regular groups all see mode 2,
    // until the closing step gives the saved mode back.
    if (temporary) FUseRectArray = 2;
    // 11.
    std::int32_t mode = 0;
    if (!continuing || (FTranses->size() < 2 && FTryAllParts < 2)) mode = MinBoxMode(Shape, G);
    if (mode != 0) {
      const std::int32_t a = MinBoxAngle(mode, M);
      std::int32_t r = tryG(M, a);
      // A negative answer means no scored location and must not wipe out an index found earlier.
      if (r >= 0) FNestStatus = r;
      if (mode > 1) {
        r = tryG(M, 1 - a);
        if (r >= 0) FNestStatus = r;
      }
      if (mode == 3 && !FTranses->empty()) return;
    }
    // 12.
    const bool worth = !continuing && BestArrayWorth(Shape, G, mode, continuing);
    if (worth && (FPlacementHeuristics != 9 || M == nullptr)) {
      const std::int32_t r = tryG(B, 0);
      if (r >= 0) FNestStatus = r;
      if (FSelectionHeuristics == 9) {
        const TRect2D box = B->BoundBox();
        if (r < 0 || (IsGroupDecision(B) && FTranses->size() == 1 && FLastLineRight > FLineRight &&
                      box.Width() >= box.Height())) {
          const std::int32_t r1 = tryG(B, 1);
          if (r1 >= 0) FNestStatus = r1;
        }
      }
    }
    // 13.
    if (continuing && FSelectionHeuristics != 9 && curr->DecideShape() == Shape) {
      if (FNestParam.OptimizeCount < 3) return;
      // The integer division makes this hold from count 2 on. A scheme 200 wide asks for an
      // advance of at least 50, a very wide one for 80.
      if (FAutoNestCount / 2 != 0 && FLastLineRight - FLineRight < std::min(80.0, FSchemeBnd.Width() / 4.0)) return;
    }
    // 14., 15.
    if (continuing && FAutoNestCount < 9 && part->RegularGeom() != nullptr) {
      const double a = part->GetRegularAngle();
      if (!IsRegularAngle(a, 1e-6) && curr->IsPartAngleNested(Shape, a)) return;
    }
    if (FPlacementHeuristics == 9 && M != nullptr && !FTranses->empty()) return;
    // 16. The regular groups.
    const double plateW = FCurrPlate->GetWidth(), plateL = FCurrPlate->GetLength();
    for (std::size_t k = 0; k < G.R.size(); ++k) {
      TNestPartGroup* g = G.R[k];
      const double score = g->GetScore();
      if (continuing && FTranses->size() == 1 && FTryAllParts == 2) break;
      // worth implies that B exists, so its scores can be read here.
      if (worth && FNestStatus >= 0 && FSelectionHeuristics != 8 && FSelectionHeuristics != 14 &&
          B->GetScore() > score && B->GetOriScore() > score)
        continue;
      // A nonzero mode implies that M exists. For a regular score of 53 the original score of M
      // must exceed 56; below 50 the group's own score is the stricter bar.
      if (mode != 0 && !FTranses->empty() && score < 53.5 && M->GetScore() > 60.0 && M->GetOriScore() > score &&
          M->GetOriScore() > 2.0 * score - 50.0 && g->Length() / g->GetWidth() > 3.6 &&
          FCurrPlateHeight / g->GetWidth() > 2.5)
        continue;
      if (G.R.size() == 1 && score < 56.5 && feature == 4 && plateW > 2.0 * g->GetWidth() &&
          plateL > 1.55 * g->Length() && g->GetWidth() > 1.2 * Shape->GetWidth() &&
          score * Shape->CalcArrayMinScore() < 22.0)
        continue;
      if (FSelectionHeuristics == 12 && FTryAllParts < 2 && (feature == 4 || feature == 5) && !FTranses->empty() &&
          score * Shape->CalcArrayMinScore() < 36.0)
        continue;
      if (Shape->ArcType() == 2 && g->GetWidth() < plateW / 2.5) continue;
      bool both = false;
      if (RotStep() <= 90) {
        if (k == 0) both = score > 56.7 || g->IsGoodGroup() || (g->IsAligned() && score > 52.0);
        // A score of 60 with a fill of 0.5 gives 30 and stays at one orientation; a fill of 0.6
        // gives 36 and earns both.
        if (!both) both = FUseRectArray == 2 && score > 56.0 && score * g->GetFillRatio() > 33.0;
      }
      if (FUseRectArray == 2 && k == 1 && both) {
        const TRect2D box = g->BoundBox();
        tryG(g, box.Width() > box.Height() ? 0 : 1);
        break;
      }
      if (FUseRectArray == 3 && k == 0) {
        tryG(g, 0);
        tryG(g, 1);
        break;
      }
      const std::int32_t r = tryG(g, 0);
      // Index 1 also gets its turn when index 0 had no room, or when the group is small against
      // FWasteToBottom, which TryGroupRotation resets at the start of a try.
      if (both || r == -2 || std::min(g->GetWidth(), 0.6 * g->Length()) < FWasteToBottom) tryG(g, 1);
      if (FAutoNestCount == 0 && Decided >= 0) break;
      if ((worth || mode != 0 || continuing) &&
          (k > 0 || (!temporary && FLineRight > FLastLineRight + g->GetWidth())))
        break;
    }
    // 17.
    if (cluster != nullptr && FCurrPlate->IsEmpty() && (R0 == nullptr || R0->NestStatus() == 2))
      if (TSpecialGroup* special = cluster->GetSpecialGroup(3, plateW)) tryG(special, 0);
  };

  try {
    body();
  } catch (...) {
    // An exception may leave mode 8 from step 9 or mode 2 from step 10, so the saved value goes
    // back without asking temporary.
    FUseRectArray = saved;
    throw;
  }
  closing();
}

// The tries report into local, so Decided keeps the caller's value unless one of them commits.
TNestPartShape* TUtilStrategy::ChooseOtherGroup(TNestPartShape* Shape, std::int32_t& Decided) {
  std::int32_t local = -1;
  TGroupCluster* cluster = ShapeCluster(Shape);
  TNestPartGroup* other = cluster != nullptr ? cluster->OtherPartGroup() : nullptr;
  const std::int32_t spec4 = cluster != nullptr ? cluster->SpecIndex(4) : -1;
  if (FSelectionHeuristics == 14 && spec4 >= 0) {
    TryGroupRotation(cluster->SpecialGroups()[spec4], 0, local);
  } else if ((FSelectionHeuristics == 11 || FSelectionHeuristics == 25) && other != nullptr) {
    TryGroupRotation(other, 0, local);
    TryGroupRotation(other, 1, local);
  } else if (other != nullptr && FCurrPlate->IsEmpty()) {
    const std::int32_t amount = Shape->GetAmount();
    auto* freeType = dynamic_cast<TFreeTypeGroup*>(other);
    const double plateArea = FCurrPlateBnd.AreaAbs();
    // Apart from a single part, an amount still equal to the total is excluded. For example, 5
    // left of 7 qualifies on an even count below 9, if a type 3 group covers over three quarters
    // of the plate box.
    if (!(amount != 1 && amount == Shape->GetTotal()) && amount % 2 != 0 && FAutoNestCount % 2 == 0 &&
        FAutoNestCount < 9 && freeType != nullptr && freeType->FGroupType == 3 && plateArea > 0.0 &&
        other->BoundBox().AreaAbs() / plateArea > 0.75)
      TryGroupRotation(other, 0, local);
  }
  if (FSelectionHeuristics == 25 && local == -1) {
    TGroupClusterDict* dict = GroupDict();
    if (TFreeTypeGroup* biggest = dict != nullptr ? dict->FindBiggestFreeTypeGroup() : nullptr) {
      TryGroupRotation(biggest, 0, local);
      TryGroupRotation(biggest, 1, local);
    }
  }
  if (local < 0) return nullptr;
  Decided = local;
  return FDecideShape;
}

TNestPartShape* TUtilStrategy::ChooseGroupRectArray(TNestPartGroup* Group, std::int32_t& Decided) {
  if (Group == nullptr || Group->NestedParts().Empty()) return nullptr;
  FLeastPartAmount = Group->NestedParts()[0]->Part()->GetAmount();
  if (!CommitGroupAtZero(Group)) return nullptr;
  Decided = 0;
  return Group;
}

TNestPartShape* TUtilStrategy::ChooseTempGroup(TNestPartGroup* Group, std::int32_t& Decided) {
  Decided = -1;
  if (Group == nullptr) return nullptr;
  // Clears the scores of earlier groups, so the temporary group is not measured against them.
  // ChooseGroupRectArray leaves those scores standing.
  FGroupAvgHeight = std::numeric_limits<double>::max();
  FGroupAbsHeight = std::numeric_limits<double>::max();
  if (FPartIdx >= 0 && FPartIdx < FParts->Count()) FLeastPartAmount = (*FParts)[FPartIdx]->GetAmount();
  if (CommitGroupAtZero(Group)) Decided = 0;
  return FDecideShape;
}

// Bypasses TryGroupRotation, so the nest status is neither consulted nor changed and the array
// mode stays as the caller set it.
bool TUtilStrategy::CommitGroupAtZero(TNestPartGroup* Group) {
  TVPoint2DList list;
  TSchemeInfo info;
  // The location must come first, since it sets the _nestangle that the evaluation reads. Nothing
  // is committed when either step fails.
  if (ChooseGroupLocation(Group, 0, list) < 0 || !GroupSchemeEvaluate(Group, _nestangle, list, info)) return false;
  RenewGroupResult(Group, list, info);
  return true;
}

}  // namespace quorvan
