// Choice of the rotation of one part on the current plate: the walk over its angle indexes in the
// fixed order of angle sources (tilt start, regular angle, every index, regular fallback,
// selection-7 start angle, equivalent-group angles) with the time and crowding rules that end the
// walks early, the selection-3 cache, and the repeat of a pair angle (choice of angle).
//
// Contract of this part of the driver:
// - ChoosePart's closing step (heights, selection-3 stop, the saved array mode, the new-position
//   try) runs on every way out once the walk has begun, also when an exception passes; the saved
//   array mode is the one found on entry, restored whenever the choice changed it (the first-call
//   rectangle mode and the tilt start alike).
// - ChoosePartByAngle puts FUseRegular back to 0 on every way out of its one try.
// - Times are the stopwatches' elapsed milliseconds and the document's seconds, all read through
//   the replaceable clock.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "grouping/Orientation.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/results/TaskInfo.h"
#include "platform/rectpack/RectUtils.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultManager.h"
#include "strategy/results/ShapeKinds.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

// Picks the rotation of one part and leaves its placement in shared driver fields such as
// FTranses, FDecideAngle and FLineRight. ChoosePart runs several passes over angle indexes,
// setting FUseRegular before each pass and calling ChooseLocation for each try; a later success
// replaces the answer of an earlier one. Between tries of the two main loops, the time rules,
// EnoughAngleTries and PlateCrowded may end the loop. ReplaySel3Cache can answer without a search
// from lists that earlier ChoosePart calls recorded. ChoosePartByAngle is a separate entry that
// makes a single try with the angle of a pair already decided on this plate.
constexpr double kMaxDouble = std::numeric_limits<double>::max();

// Plain membership test; ChoosePart also uses it on FNestOrderHeuristics, not just on shape
// features.
bool IsFeature(std::uint8_t f, std::initializer_list<std::uint8_t> set) {
  return std::find(set.begin(), set.end(), f) != set.end();
}

}  // namespace

// --- Stop rules ---

bool TUtilStrategy::TimeRuleA() const {
  const std::int64_t pt = FOnePlateTimer.ElapsedMilliseconds();
  const std::int64_t it = FDoAutoNestTimer.ElapsedMilliseconds();
  // The plate time must pass 1600 ms before the other limits count. At 3700 ms the rule holds with
  // OptimizeCount 4, but with OptimizeCount 5 it also needs more than 15000 ms on the whole-run
  // timer.
  return FAutoNestCount < 3 && FNodeVisited == -1 && pt > 1600 &&
         (pt > 5600 || it > 15000 || (FNestParam.OptimizeCount < 5 && pt > 3600));
}

// Counterpart of TimeRuleA for the general loop, with looser upper limits. It is asked after a
// successful try, so ending the loop here still leaves an answer.
bool TUtilStrategy::TimeRuleB() const {
  const std::int64_t pt = FOnePlateTimer.ElapsedMilliseconds();
  const std::int64_t it = FDoAutoNestTimer.ElapsedMilliseconds();
  return FAutoNestCount < 3 && FNodeVisited == -1 && pt > 1500 &&
         (pt > 8000 || it > 20000 || (FNestParam.OptimizeCount < 5 && pt > 3600));
}

// Asked after failed tries as well as successful ones, so the walk may end with Answer still -1. c
// counts the tries of the current loop, not those of the whole ChoosePart call.
bool TUtilStrategy::EnoughAngleTries(TNestPart* Part, std::int32_t Answer, std::int32_t c) {
  const std::int64_t pt = FOnePlateTimer.ElapsedMilliseconds();
  const std::int64_t it = FDoAutoNestTimer.ElapsedMilliseconds();
  const std::int32_t placed = FCurrPlate->NestedParts().Count();
  const std::int32_t count = FParts->Count();
  // 1.
  if (FAutoNestCount < 3 && Answer < 0 && c > 1 && placed > FCurrPlate->ContinueNested() + 3 &&
      ((c == 3 && pt > 9000) || pt > 11000))
    return true;
  // 2.
  if (FAutoNestCount < 4 && FNestParam.NestTime <= 2 && count > 30 && placed > 8) {
    // The index test comes first, so the list is not searched when the current part is the last
    // one.
    const bool laterHasAmount = FPartIdx < count - 1 && FParts->FirstAreaLessThan(FPartIdx) > FPartIdx;
    if (c > 1 && (pt > 13000 || it > 25000) && laterHasAmount) return true;
    if (c > 0 && count > 60 && FPartIdx > 0 && FPartIdx < count - 1 && (pt > 8000 || it > 20000) && laterHasAmount) {
      TResultTree* node = NestTree()->FCurrNode;
      // Without a current node or a decided part this rule does not apply, because the size
      // comparison below needs a part to measure against.
      TNestedPart* decide = node != nullptr ? node->Decide() : nullptr;
      if (decide != nullptr && Part->GetFillRatio() > 0.85 && Part->GetHullArea() > 0.8 * decide->Part()->GetHullArea() &&
          (Answer >= 0 || FCurrPlate->NestedParts().HullArea() > 0.6 * FCurrPlate->AvailArea() || it > 30000))
        return true;
    }
  }
  // 3.
  const double avgPlate = FNestingTask->FAvgPlateArea;
  // A positive average plate area is required before the division. Past this test, 3300 ms on the
  // plate ends the walk only if the run exceeds 10000 ms, 3600 ms ends it from the second plate
  // index on, and anything above 4200 ms ends it regardless.
  if (FAutoNestCount <= 10 && FNestParam.OptimizeCount > 2 && c >= 2 && pt > 3200 && FParts->RectShapeCount() > 30 &&
      avgPlate > 0.0 && FParts->RectHullTotalArea() / avgPlate > 1.5)
    return pt > 4200 || it > 10000 || (FPlateIdx >= 1 && pt > 3500);
  return false;
}

// Both loops ask this after a successful try, so true means "keep what was found" rather than
// "give up". Each numbered rule is independent, and the first that holds decides.
bool TUtilStrategy::PlateCrowded(TNestPart* Part, std::int32_t c) {
  const std::int64_t pt = FOnePlateTimer.ElapsedMilliseconds();
  const std::int64_t it = FDoAutoNestTimer.ElapsedMilliseconds();
  const std::int32_t placed = FCurrPlate->NestedParts().Count();
  const std::int32_t count = FParts->Count();
  const double avail = FCurrPlate->AvailArea();
  // 1.
  const double seconds = static_cast<double>(FNestDoc->NestSeconds());
  // With 100 parts in rectangle-block-first mode, more than 200 seconds are needed, even though
  // the next test starts at 150. Outside that mode the limit per part does not apply. The part
  // must also be small against the plate height.
  if (FNestParam.NestTime < 3 && FNodeVisited == -1 && (seconds > 2.0 * count || !IsRectBlockFirstMode()) &&
      ((seconds > 150 && placed > 10 && count - FRectPartNum < 30) || (seconds > 250 && placed > 5)) &&
      ((!Part->GetIsArc() && Part->RegularWidth() < FCurrPlateHeight / 2.0) ||
       Part->RegularLength() < FCurrPlateHeight / 2.0))
    return true;
  // 2.
  const double avgPlate = FNestingTask->FAvgPlateArea;
  // Between 3600 and 4200 ms on the plate the run timer must also exceed 20000 ms; beyond 4200 ms
  // the plate time is enough.
  if (FAutoNestCount <= 12 && pt > 3600 && FParts->RectShapeCount() > 10 && avgPlate > 0.0 &&
      FParts->RectHullTotalArea() / avgPlate > 1.2 && (pt > 4200 || it > 20000))
    return true;
  // 3.
  if (FNestParam.NestTime < 1.5 && (c == 2 || c == 3) && avail > 0.0 && FCurrPlateWidth > 0.0) {
    // Share of the plate width still free to the right of the last line: with xmax 2000, width
    // 2000 and the line at 1880 it is 0.06, which passes all three limits below. The enclosing
    // test keeps both divisors positive.
    const double gap = (FCurrPlateBnd.xmax - FLastLineRight) / FCurrPlateWidth;
    const double empty = FAddStrategy.load()->FAreaEnlighten->FCurrEmptyArea / avail;
    const bool full = FCurrPlate->NestedParts().BoundBox().AreaAbs() > 0.95 * avail;
    const double hull = Part->GetHullArea();
    if (FAutoNestCount <= 6 && placed >= 90 && hull < 0.0072 * avail && empty < 0.35 &&
        (pt > 6000 || (pt > 3800 && it > 11000)) && gap < 0.075 && full)
      return true;
    // Later rounds demand more placed parts, a smaller part and less empty area than the earlier
    // ones before they stop.
    if (FAutoNestCount > 6 && placed >= 120 && hull < 0.005 * avail && empty < 0.28 &&
        (pt > 6800 || (pt > 4200 && it > 13500)) && gap < 0.07 && full)
      return true;
    // This last case has no round limit: from 200 placed parts on it applies to early and late
    // rounds alike.
    if (placed >= 200 && hull < 0.003 * avail && empty < 0.18 && (pt > 6000 || (pt > 3600 && it > 9000)) &&
        gap < 0.09 && full)
      return true;
  }
  return false;
}

bool TUtilStrategy::ReplaySel3Cache(TNestPart* Part) {
  // Builds the next column from two recorded lists of positions. Success fills FTranses,
  // FDecideAngle and FLineRight and raises FAlterTimes, so the caller must not search again for
  // the same column.
  TBuckleArrayInfo& cache = *FSelection3Cache;
  // 1, 2.
  if (cache.IsCoedged) return false;
  // ArrayDis.x doubles as a validity mark: ChoosePart stores -1 there when the measured column
  // step also drifts in y, and this test then refuses the replay.
  if (!(FAlterTimes >= 3 && cache.ArrayDis.x > 0.0 && !cache.TransList2.empty() && cache.Angle1 >= 0.0)) return false;
  // Copies available per physical plate: an amount of 17 on a plate with ratio 4 gives 4. Fewer
  // than 3 go back to the normal search.
  const std::int32_t n = Part->GetAmount() / std::max(1, FCurrPlate->Ratio());
  if (n < 3) return false;
  // 3.
  const double d = cache.TransXDiff();
  // The free strip must exceed both the part width plus gap and the spread of the cached lists, so
  // a column is not started where it cannot fit.
  if (!(std::max(FAnglePartBnd.Width() + Part->GetGapDist(), d) < FCurrPlateBnd.xmax - FLastLineRight)) return false;
  // 4.
  const TPoint2D shift = cache.ArrayDis * static_cast<double>(FAlterTimes / 2);
  // Even counts take the first list, odd counts the second, and the integer half gives the number
  // of column steps. FAlterTimes 4 means list 1 moved by 2 * ArrayDis, and 5 means list 2 moved by
  // the same amount.
  const bool even = FAlterTimes % 2 == 0;
  const TVPoint2DList& list = even ? cache.TransList1 : cache.TransList2;
  FDecideAngle = TMathUtils::NormDeg(even ? cache.Angle1 : cache.Angle2);
  const std::size_t k = std::min(list.size(), static_cast<std::size_t>(n));
  // The emptiness test must stay first because list[0] is read right after it. k limits the copies
  // to what the amount allows per plate.
  if (!list.empty() && FAnglePartBnd.xmax + list[0].x + shift.x <= FCurrPlateBnd.xmax)
    for (std::size_t j = 0; j < k; ++j) FTranses->push_back(list[j] + shift);
  // 5.
  if (FTranses->empty()) return false;
  ++FAlterTimes;
  FLineRight = TAreaEnlighten::AnglePartTransBnd(*FTranses, Part->BoundBoxOfAngle(FDecideAngle)).xmax;
  // Selection 3 ends here when the rest of the strip is narrower than the spread d while copies
  // are still left over.
  if (FCurrPlateBnd.xmax - FLineRight < d && static_cast<std::int64_t>(FTranses->size()) < n) StopSelection3Nest();
  return true;
}

// --- Choice of part shape ---

std::int32_t TUtilStrategy::ChoosePart(TNestPartShape* Shape, std::int32_t Start, bool First) {
  // The answer is an angle index from 0 up, -1 for no placement, -2 for a part whose hull exceeds
  // the available area, or -5 for a refusal on the first call. The cast fails before any driver
  // field is changed.
  TNestPart* part = dynamic_cast<TNestPart*>(Shape);
  if (part == nullptr) throw ENestError("Invalid class typecast");
  // 1. Refusals.
  if (FTreatMode == 2) return -1;
  if (FUseRectArray == 8 && FSelectionHeuristics != 18) return -1;
  // 2. Reset.
  const std::int32_t amount = part->GetAmount();
  FAvoidCount = 0;
  FBreakSignal = false;
  FArrayNestMode = 0;
  FIsLastRot = false;
  FUseRegular = 0;
  FLeastShapeAmount = amount;
  // If no try writes a height, the closing step publishes these largest values in FPartAvgHeight
  // and FPartAbsHeight.
  FGravAvgHeight = kMaxDouble;
  FGravAbsHeight = kMaxDouble;
  bool regularTried = false;
  bool allSel7 = true;
  bool saved = false;
  // Kept so the closing step can undo the temporary array modes 1 and 6 set below; "saved" records
  // whether there is anything to undo.
  const std::uint8_t entryArrayMode = FUseRectArray;
  std::int32_t answer = -1;
  const std::int32_t ratio = std::max(1, FCurrPlate->Ratio());
  const std::uint8_t feature = part->GetShapeFeature();
  const double emptyArea = FAddStrategy.load()->FAreaEnlighten->FCurrEmptyArea;
  // 3. First-call refusals.
  if (First && FLeastShapeAmount / ratio > 1) {
    if (FCurrPlate->IsEmpty() && ClusterHasGoodRegGroup(part) && FCurrPlateBnd.xmax - part->GetWidth() > FLastLineRight &&
        FCurrPlate->GetWidth() > 4.0 * part->GetWidth() && FCurrPlate->GetLength() > 4.0 * part->Length())
      return -5;
    if (FSelectionHeuristics == 12 && part->NestedEvaluate(emptyArea, true) > 10 &&
        (part->GetTotal() == amount || !FCurrPlate->IsPartNested(part) || FUseTraceNode == 12)) {
      if (ClusterHasOneGroup(part) && part->YColCountMin(FCurrPlateHeight) < amount &&
          !(FNestOrderHeuristics == 6 && IsFeature(feature, {4, 5})))
        return -5;
      // When the refusal above does not apply, rectangle mode 1 holds for this call only.
      if (IsFeature(FNestOrderHeuristics, {4, 6, 7}) && FTryAllParts < 2 && IsFeature(feature, {2, 4, 5})) {
        saved = true;
        FUseRectArray = 1;
      }
    }
  }
  const std::int32_t limit = part->RotLimit();
  // The range is limit + 1 because both 0 and limit are valid indexes, so the walk is cyclic and
  // may start at any of them.
  auto next = [limit](std::int32_t i) {
    return static_cast<std::int32_t>(TMathUtils::CycInc(static_cast<std::int64_t>(i) + 1, 0, limit + 1));
  };
  auto loc = [&](std::int32_t i, bool flag, std::int32_t n) { return ChooseLocation(part, i, *FTranses, flag, n); };
  // Used as a divisor below, so a zero or negative step becomes 1.
  const std::int32_t rot = FNestParam.RotStep > 0 ? FNestParam.RotStep : 1;
  // Stays false when the walk returns early, which keeps replayed columns and early results from
  // being recorded in the selection-3 cache.
  bool reached13 = false;

  // Steps 4 to 13; answers true when the walk finished early.
  auto walk = [&]() {
    // 4. Start index.
    std::int32_t s = Start;
    // The first selection-3 column starts from the scatter angle: 90 degrees at a step of 45 gives
    // index 2. Later columns start half a turn from Start: at a step of 90, Start 1 moves to 3.
    if (FStartSelection3) {
      if (FAlterTimes == 0)
        s = RoundEvenInt32(static_cast<double>(FScatterStartAngle) / rot);
      else
        s = static_cast<std::int32_t>(
            TMathUtils::CycInc(static_cast<std::int64_t>(Start) + RoundEvenInt64(180.0 / rot), 0, limit + 1));
      if (FSelectionHeuristics == 3 && ReplaySel3Cache(part)) {
        answer = s;
        return;
      }
    } else if (s > limit) {
      s = 0;
    }
    // 5. Tilt start.
    if (FPlacementHeuristics == 14 && FCurrPlate->IsEmpty() && amount > 1 && FCurrPlate->ShortEdgeAlongY() &&
        FShapeNestTypes->HasCase(part, FCurrPlate->SizeCode(), 1)) {
      const TVHPolygonList* polys = part->GetPolygons();
      TVPolyline2D outline;
      // A part without a usable polygon passes an empty outline on to the tilt calculation.
      if (polys != nullptr && !polys->Empty() && !(*polys)[0].Empty()) outline = (*polys)[0].Outer();
      FPlaceStartAngle = CalcTiltAngle(outline, FCurrPlate->BoundBox());
      if (FPlaceStartAngle > 0.0) {
        if (FInitialAngle != 0) FPlaceStartAngle = TMathUtils::NormDeg(FPlaceStartAngle - FInitialAngle);
        FUseRegular = 4;
        saved = true;
        FUseRectArray = 6;
        if (loc(0, false, 0) >= 0) {
          answer = 0;
          // On a plate 2000 wide the walk ends when less than 700 remains to the right. Otherwise
          // answer 0 is kept and the further passes run, still in array mode 6.
          if (FCurrPlateBnd.xmax - FLineRight < 0.35 * FCurrPlateWidth) return;
        }
      }
    }
    // 6. Strength of the regular angle.
    const double fill = part->GetFillRatio();
    const double rr = part->GetRegularRatio();
    // Compares the regular ratio with the fill ratio: 0.8 against 0.5 gives 1.6. A zero fill gives
    // 0 instead of a division by zero.
    double q = fill > 0.0 ? rr / fill : 0.0;
    // A regular shape whose box does not fit the plate loses its weight q, but rr is untouched, so
    // a ratio above 0.9 still counts as strong.
    if (q > 0.01 && Rect2DHolds90(FCurrPlateBnd, part->BoundBoxOfAngle(part->GetRegularAngle())) != 3) q = 0.0;
    const double avail = FCurrPlate->AvailArea();
    bool strong = rr > 0.9 || q > 2.0 || q * rr > 1.45 || (q > 1.5 && avail > 0.0 && emptyArea / avail > 0.15);
    const bool regularGeom = part->RegularGeom() != nullptr;
    if (!strong && regularGeom && q > 0.0 && part->GetTotal() != amount && IsFeature(feature, {4, 5})) strong = true;
    FRegularAngleFirst = !FStartSelection3 && !strong && regularGeom && q > 0.85 && FSelectionHeuristics != 16;
    if (FRegularAngleFirst) {
      TResultTree* node = NestTree()->FCurrNode;
      const double rw = part->RegularWidth();
      // A q of at most 1.15 needs a further reason to go first: an arc, a nearly square regular
      // box with q above 1.06, nothing newly nested on the plate, or the regular angle already
      // nested in the tree node.
      FRegularAngleFirst = q > 1.15 || part->GetIsArc() || (q > 1.06 && rw > 0.0 && part->RegularLength() / rw < 1.3) ||
                           FCurrPlate->NewNestedIn() == 0 ||
                           (node != nullptr && node->IsPartAngleNested(part, part->GetRegularAngle()));
    }
    // 7. Regular angle first: at most 4 calls.
    if (FRegularAngleFirst) {
      FUseRegular = 1;
      regularTried = true;
      std::int32_t i = s;
      std::int32_t c = 0;
      _int3 = -1;
      do {
        const std::int32_t r = loc(i, false, _int3);
        ++c;
        if (r >= 0) {
          answer = i;
          if (FBreakSignal || TimeRuleA() || PlateCrowded(part, c)) break;
        }
        // The full-circle test ends the pass before four calls when there are fewer indexes; with
        // limit 1 it makes two.
        if (next(i) == s || EnoughAngleTries(part, answer, c)) break;
        i = next(i);
      } while (c != 4);
      // Success skips every later pass. After a failure FRegularAngleFirst stays true, which makes
      // the general loop stop at its first success.
      if (answer >= 0) return;
    }
    // 8. Preparation of the general loop.
    FUseRegular = 0;
    // Strong regular geometry goes straight into the general loop. Setting regularTried keeps the
    // fallback in step 10 from repeating the same angle mode.
    if (regularGeom && !FStartSelection3 && strong && FSelectionHeuristics != 16) {
      FUseRegular = 1;
      regularTried = true;
    }
    if (FUseRectArray == 6) {
      if (FColumn == 0) s = 0;
      if (FColumn == FHeightColumns) s = 1;
    }
    // The selection-3 start index was not limited above, and index 1 may exceed a limit of 0; both
    // are brought back into range here.
    if (s > limit) s = 0;
    // 9. General loop.
    if (!(FSelectionHeuristics == 7 && FSel7StartAngle != -1.0) && !(FRegularAngleFirst && answer >= 0)) {
      std::int32_t i = s;
      std::int32_t c = 0;
      _int3 = -1;
      do {
        // Must be set before the call, since the try receives it as a flag. With a single index
        // the first try is already the last.
        if (next(i) == s) FIsLastRot = true;
        const std::int32_t r = loc(i, FIsLastRot, _int3);
        ++c;
        if (r >= 0) {
          answer = i;
          if (FBreakSignal || FRegularAngleFirst || TimeRuleB() || PlateCrowded(part, c)) break;
          // Failed tries leave the flag unchanged, so a walk without any success can still fetch a
          // start angle in step 11.
          allSel7 = allSel7 && FSelectionHeuristics == 7 && FSel7StartAngle == -1.0 && FCurrNfps->size() == 1 &&
                    FLastLineRight > (FCurrPlateBnd.xmin + FCurrPlateBnd.xmax) / 2.0 && !FTranses->empty() &&
                    (*FTranses)[0].x + FAnglePartBnd.xmax > FLastLineRight;
        } else if (r == -2 && part->GetHullArea() > FCurrPlate->AvailTolArea(1e-6)) {
          // Ends the walk, as turning cannot shrink the hull. Since -2 differs from -1, the
          // regular fallback is skipped too.
          answer = -2;
          break;
        }
        if (EnoughAngleTries(part, answer, c)) break;
        if (FRegularAngleFirst && FNestParam.NestTime < 2 && c > 1 && part->GetTotal() != amount) break;
        i = next(i);
      } while (i != s);
      FIsLastRot = false;
    }
    // 10. Regular fallback.
    const std::int64_t pt = FOnePlateTimer.ElapsedMilliseconds();
    const std::int64_t it = FDoAutoNestTimer.ElapsedMilliseconds();
    // The timers are read anew because the loops above take time. The outline-point limit matters
    // only in the first three rounds; later rounds run the fallback on dense plates as well.
    if (answer == -1 && regularGeom && !regularTried && pt < 6000 && it < 15000 &&
        (FAutoNestCount > 3 || FCurrPlate->NestedParts().TotalOutlinePoints() < 20000)) {
      FUseRegular = 1;
      for (std::int32_t i = 0; i <= 1; ++i)
        if (loc(i, false, 0) >= 0) answer = i;
    }
    // 11. Selection-7 start angle from the equivalent group.
    if (allSel7 && FSelectionHeuristics == 7 && FSel7StartAngle == -1.0 && FPartIdx >= 0 && FPartIdx < FParts->Count()) {
      double radian = 0.0;
      // Converts to degrees relative to the initial angle: pi radians with FInitialAngle 90 gives
      // 90. The value -1.0 is reserved for "no start angle".
      if (ClusterEqtGroupSecondRadian((*FParts)[FPartIdx], radian))
        FSel7StartAngle = radian * 180.0 / std::numbers::pi - FInitialAngle;
    }
    // 12. Selection 7 with a start angle.
    if (FSelectionHeuristics == 7 && FSel7StartAngle != -1.0) {
      FUseRegular = 3;
      if (loc(0, false, 0) >= 0) {
        answer = 0;
        FSel7TopRight = !FSel7TopRight;
        // The next call continues half a turn further, so successive columns alternate: 270
        // becomes 450, taken modulo 360 as 90. FSel7TopRight flips along with it.
        FSel7StartAngle = std::fmod(FSel7StartAngle + 180.0, 360.0);
        return;
      }
      // The start angle failed, so the mark is cleared and all indexes are tried in the plain
      // mode; a start angle present on entry had kept the general loop from running.
      FSel7StartAngle = -1.0;
      FUseRegular = 0;
      for (std::int32_t i = 0; i <= limit; ++i)
        if (loc(i, false, 0) >= 0) answer = i;
    }
    // 13. Equivalent-group angles.
    reached13 = true;
    if (!regularGeom && FOnePlateTimer.ElapsedMilliseconds() < 6800 && FDoAutoNestTimer.ElapsedMilliseconds() < 20000 &&
        ((FUseBestGroupPart && answer != -1) || (FPlacementHeuristics == 6 && answer == -1))) {
      // Entered either to add group angles to an existing result or, with placement heuristic 6,
      // to find a first one. A failed try leaves the answer as it was.
      FUseRegular = 2;
      for (std::int32_t i = 0; i < limit; ++i)
        if (loc(i, false, 0) >= 0) answer = i;
    }
  };

  // 14. Closing, on every way out from here on.
  auto closing = [&]() {
    FPartAvgHeight = FGravAvgHeight;
    FPartAbsHeight = FGravAbsHeight;
    if (FStartSelection3 && FTranses->empty()) StopSelection3Nest();
    // The array mode is put back before TryNewPosition runs, so that step works under the mode
    // found on entry.
    if (saved) FUseRectArray = entryArrayMode;
    if (!FTranses->empty() && FBranchIdx >= 0 && !FStartSelection3) TryNewPosition(part, FDecideAngle, *FTranses);
  };
  try {
    walk();
  } catch (...) {
    // A second exception from the closing step is swallowed here so that the original one reaches
    // the caller.
    try {
      closing();
    } catch (...) {
    }
    throw;
  }
  closing();
  // 15. Recording of the selection-3 cache.
  if (reached13 && FSelectionHeuristics == 3 && FStartSelection3 && FBreakSignal) {
    TBuckleArrayInfo& cache = *FSelection3Cache;
    const auto count = [](const TVPoint2DList& l) { return static_cast<std::int32_t>(l.size()); };
    if (FAlterTimes <= 2 && FCurrPlate->IsRect()) {
      if (cache.TransList1.empty()) {
        cache.Angle1 = FDecideAngle;
        cache.TransList1 = *FTranses;
        cache.MinAmount = std::max(count(cache.TransList1) - 5, cache.MinAmount);
      } else if (cache.TransList2.empty()) {
        cache.Angle2 = FDecideAngle;
        cache.TransList2 = *FTranses;
        // The second list fixes the final minimum: lists of 12 and 11 positions give 10, and
        // because that is above 9 it drops to 9.
        cache.MinAmount = std::min(count(cache.TransList1), count(cache.TransList2)) - 1;
        if (cache.MinAmount > 9) --cache.MinAmount;
      }
    } else if (FAlterTimes == 3 && FCurrNfps->size() == 1 && !FTranses->empty() &&
               FTranses->size() == cache.TransList1.size() && !cache.TransList2.empty()) {
      // The step is the move of the first position against list 1: from (10, 5) to (210, 5) gives
      // (200, 0). Equal list sizes are required so that like columns are compared.
      cache.ArrayDis = (*FTranses)[0] - cache.TransList1[0];
      if (std::fabs(cache.ArrayDis.y) > 1e-6) cache.ArrayDis.x = -1.0;
    }
  }
  return answer;
}

// --- Choice of angle: the repeat of a pair angle ---

double TUtilStrategy::ChoosePartByAngle(TNestPartShape* Shape, std::int32_t& Index) {
  // Answers the angle in degrees, or -1 when no placement was made; Index is written on success
  // alone.
  double answer = -1.0;
  // 1.
  TNestPart* part = dynamic_cast<TNestPart*>(Shape);
  if (FTreatMode == 2 || FSelectionHeuristics == 12 || FNestParam.AngleStep >= 90 || Shape->IsLock() ||
      part == nullptr || FCurrPlate->IsEmpty() || FCurrPlate->ContinueNested() > 1 || !FCurrPlate->IsRect())
    return answer;
  // 2.
  TResultTree* node = NestTree()->FCurrNode;
  if (node == nullptr || FAutoNestCount <= 6) return answer;
  TNestedPart* decide = node->Decide();
  auto* group = decide != nullptr ? dynamic_cast<TNestPartGroup*>(decide->Part()) : nullptr;
  // The node's decided shape: the member shape of a pair of one part kind, else the decided one.
  const bool samePart = group != nullptr && PairGroupIsSamePart(group);
  // A pair of one part kind stands for its member shape, so the comparison below matches the
  // single part rather than the group.
  TNestPartShape* decided = samePart ? PairGroupFirstMember(group) : node->DecideShape();
  if (decided != Shape) return answer;
  if (group == nullptr || FStartSelection3) return answer;
  if (!(samePart && decide->Plate() == FCurrPlate)) return answer;
  if (!(Shape->GetFillRatio() < 0.75)) return answer;
  const double decidedAngle = decide->GetAngle();
  if (!(Shape->BoundBoxOfAngle(decidedAngle).Width() < FCurrPlateBnd.xmax - FLastLineRight)) return answer;
  const std::int32_t n = node->NestShapeCount();
  const std::int32_t amount = Shape->GetAmount();
  // The amount left must be close to the number already nested. For n = 8 it must lie from 6
  // (floor of 6.88) to 10; for n = 20 the upper margin is capped at 3, giving 17 to 23.
  if (!(n > 4 && amount <= n + std::min(3.0, n / 4.0) && amount > 4 && amount >= std::floor(0.86 * n))) return answer;
  // 3.
  FSpecNestAngle = PairGroupLeftPartAngle(group);
  if (!(FSpecNestAngle > 0.0 && !IsRegularAngle(FSpecNestAngle, 1e-6) && PairGroupIsLROverlap(group, decidedAngle) &&
        !ClusterHasNiceRegGroup(Shape)))
    return answer;
  // 4.
  _d3 = PairGroupArrayScore(group, decide->Radian());
  // A middling array score needs a pair score above 50 to go on; with more than nine nested shapes
  // an array score under 0.5 is enough by itself.
  if (!((_d3 < 0.75 && PairGroupScore(group) > 50.0) || (n > 9 && _d3 < 0.5))) return answer;
  // 5, 6. The one try, with the angle mode put back on every way out.
  struct TModeReset {
    std::uint8_t& Mode;
    ~TModeReset() { Mode = 0; }
  };
  {
    FUseRegular = 6;
    TModeReset reset{FUseRegular};
    // Index 0 is the one tried, so 0 is the success value. The angle returned is the one stored in
    // FSpecNestAngle before the try.
    if (ChooseLocation(part, 0, *FTranses, false, 0) == 0) answer = FSpecNestAngle;
  }
  if (answer >= 0.0) Index = 0;
  return answer;
}

// --- Seams until the tilt search and the group clusters land ---
double TUtilStrategy::CalcTiltAngle(const TVPolyline2D& Outline, const TRect2D& PlateBox) {
  return orientation::CalcTiltAngle(Outline, PlateBox);
}
bool TUtilStrategy::ClusterHasGoodRegGroup(TNestPartShape* Shape) {
  TGroupClusterDict* d = GroupDict();
  // A missing dictionary counts as "no group", here and in the similar questions below, so callers
  // need no null test.
  return d != nullptr && d->HasGoodRegGroup(Shape);
}
bool TUtilStrategy::ClusterHasNiceRegGroup(TNestPartShape* Shape) {
  TGroupClusterDict* d = GroupDict();
  return d != nullptr && d->HasNiceRegGroup(Shape);
}
bool TUtilStrategy::ClusterHasOneGroup(TNestPartShape* Shape) {
  TGroupClusterDict* d = GroupDict();
  return d != nullptr && d->HasOneGroup(Shape);
}
bool TUtilStrategy::ClusterHasGroup(TNestPartShape* Shape) {
  TGroupClusterDict* d = GroupDict();
  return d != nullptr && d->HasGroup(Shape);
}
double TUtilStrategy::ClusterEqtAngle(TNestPartShape* Shape) {
  TGroupClusterDict* d = GroupDict();
  // Angles from 0 up are real answers, so -1.0 marks the missing dictionary.
  return d != nullptr ? d->EqtAngle(Shape) : -1.0;
}
bool TUtilStrategy::ClusterEqtGroupSecondRadian(TNestPartShape* Shape, double& Radian) {
  TGroupCluster* c = ShapeCluster(Shape);
  TNestPartGroup* eqt = c != nullptr ? c->EquivalentGroup() : nullptr;
  // The second member is read next, so at least two are needed. On false, Radian keeps the
  // caller's value.
  if (eqt == nullptr || eqt->NestedParts().Count() < 2) return false;
  Radian = eqt->NestedParts()[1]->Radian();
  return true;
}
// The pair questions go to the group itself; a subclass may answer them otherwise.
bool TUtilStrategy::PairGroupIsSamePart(TNestPartGroup* Group) { return GroupIsSamePart(Group); }
TNestPartShape* TUtilStrategy::PairGroupFirstMember(TNestPartGroup* Group) { return GroupFirstMemberShape(Group); }
double TUtilStrategy::PairGroupLeftPartAngle(TNestPartGroup* Group) { return Group->LeftPartAngle(); }
bool TUtilStrategy::PairGroupIsLROverlap(TNestPartGroup* Group, double Angle) { return Group->IsLROverlap(Angle); }
double TUtilStrategy::PairGroupScore(TNestPartGroup* Group) { return Group->GetScore(); }
double TUtilStrategy::PairGroupArrayScore(TNestPartGroup* Group, double Radian) { return Group->CalcArrayScore(Radian); }

}  // namespace quorvan
