// Placement verdicts of the scatter placement: the figures of a candidate, the avoid test, the
// rule ladder (early rules, selection-code rules, general rules, then the room-left or the
// nearly-full regime), the next-rotation test, the two column measures and the recording of close
// losers as options for later branches; then the same for a part group: its figures, avoid test,
// early rules, rule ladder with its two regimes, and the recording of rejected candidates, first
// rows and turned arrays.
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <string>

#include <polyclipping/clipper.hpp>

#include "engine/NestEngine.h"
#include "grouping/IterationBudget.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/groups/UdfGroup.h"
#include "platform/geometry/PathUtils.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"
#include "scatter/ScatterStrategy.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/results/ResultManager.h"

namespace quorvan {

namespace {

double Rad(double Degrees) { return Degrees * std::numbers::pi / 180.0; }

// std::fmod keeps the sign of its first argument, so a negative remainder gets one turn added: -90
// becomes 270 and 450 becomes 90. A remainder just below zero can round to exactly 360 in that
// addition, and the last test folds it back to 0, which keeps the result in [0, 360).
double NormDeg(double Degrees) {
  double r = std::fmod(Degrees, 360.0);
  if (r < 0.0) r += 360.0;
  if (r >= 360.0) r -= 360.0;
  return r;
}

// Distance between the first two translations; 0 for a shorter list.
double FirstStep(const TVPoint2DList& Trans) { return Trans.size() < 2 ? 0.0 : Trans[1].DistanceTo(Trans[0]); }

// Net area of an integer path list in model units squared.
double PathsArea(const TPaths& Paths) { return TPathUtils::Area(Paths, 0) / (IntScale * IntScale); }

// Area (model units squared) of the union of the path list with the rectangle, without building
// the whole union: the list's own net area plus the part of the rectangle it does not cover. Only
// the paths whose bound box meets the rectangle can cover any of it.
double UnionAreaWithRect(const TPaths& Union, const TRect2D& Rect) {
  // The box is handled in integer units like the paths, so clipping and the bound tests below
  // share one scale. An empty box covers nothing, and the answer is then the area of the list
  // alone.
  const TPath box = TAreaEnlighten::BoundBoxToPath(Rect, true);
  if (box.empty()) return PathsArea(Union);
  ClipperLib::cInt x0 = box[0].X, x1 = box[0].X, y0 = box[0].Y, y1 = box[0].Y;
  for (const TIntPoint& q : box) {
    x0 = std::min(x0, q.X);
    x1 = std::max(x1, q.X);
    y0 = std::min(y0, q.Y);
    y1 = std::max(y1, q.Y);
  }
  // The box is the subject and the paths are the clip, so the difference is the part of the box
  // outside the union. With a union of 100, a box of 20 and 5 of it already covered, the answer is
  // 100 + 15 = 115.
  ClipperLib::Clipper clipper;
  clipper.AddPath(box, ClipperLib::ptSubject, true);
  for (const TPath& p : Union) {
    if (p.empty()) continue;
    ClipperLib::cInt px0 = p[0].X, px1 = p[0].X, py0 = p[0].Y, py1 = p[0].Y;
    for (const TIntPoint& q : p) {
      px0 = std::min(px0, q.X);
      px1 = std::max(px1, q.X);
      py0 = std::min(py0, q.Y);
      py1 = std::max(py1, q.Y);
    }
    // A path is skipped only when its bounds lie strictly apart from the box, so touching paths
    // stay in. A hole path that is kept has an outer path whose bounds enclose it and which is
    // therefore kept too; the non-zero fill needs both, or the hole would count as covered area.
    if (px1 < x0 || px0 > x1 || py1 < y0 || py0 > y1) continue;
    clipper.AddPath(p, ClipperLib::ptClip, true);
  }
  TPaths uncovered;
  clipper.Execute(ClipperLib::ctDifference, uncovered, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return PathsArea(Union) + PathsArea(uncovered);
}

// dynamic_cast of a null pointer gives null, so a missing shape is neither a group nor a part. The
// rules that pass FDecideShape here rely on that and make no separate null test.
bool IsGroup(const TNestPartShape* Shape) { return dynamic_cast<const TNestPartGroup*>(Shape) != nullptr; }
bool IsPart(const TNestPartShape* Shape) { return dynamic_cast<const TNestPart*>(Shape) != nullptr; }

}  // namespace

// Judges one candidate against the incumbent kept in FTranses, FDecideShape and FDecideAngle.
// BeginVerdict has to run first because it sets n, m and FNodeVisited; CandidateFigures divides by
// n, and the ladder reads all of these. The option recording comes last, since it needs both the
// verdict and the mark a rule may leave in _falseFlag.
bool TScatterStrategy::SchemeEvaluate(TNestPartShape* Shape, double Angle, const TVPoint2DList& Transes,
                                      TSchemeInfo& Info) {
  // These two fields are written before the empty-list return, so the caller finds angle and hole
  // flag filled in even for a candidate that is refused at once.
  Info.NestAngle = Angle;
  Info.FillHoleNest = FNestingFillHole;
  if (Transes.empty()) return false;
  if (Shape == nullptr || FCurrPlate == nullptr) throw ENestError("Error in FUNC[SchemeEvaluate]");
  // The mark belongs to one candidate. A value of 15 or -16 left from the previous call would make
  // AddGoodOptions record an option that no rule of this call asked for.
  _falseFlag = 0;

  TVerdictCall c;
  BeginVerdict(c, Shape, Angle, Transes, Info);

  // The avoid flag of a repeat of an explored child of the current node.
  if (FNodeVisited >= 0) {
    // With a rotation limit of 4, repeats 1 to 4 satisfy the last branch and are avoided. Two
    // cases lift that while there is no incumbent: the last rotation, and the fourth repeat when
    // the shape would not fit a quarter turn further on. The test k > 999 stands before
    // NextAngleCanNest so that the engine is not asked on a crowded plate.
    ++FAvoidCount;
    const std::int32_t limit = Shape->RotLimit();
    if (FIsLastRot && c.m == 0.0) {
      c.Avoid = false;
    } else if (c.m == 0.0 && FAvoidCount == limit && limit > 0 && (c.k > 999 || !NextAngleCanNest(Shape, Angle))) {
      c.Avoid = false;
    } else if (FAvoidCount < limit + 1) {
      c.Avoid = true;
    }
  }

  // Each translation uses up Ratio() copies of the amount. An amount of 10 with 3 translations at
  // a ratio of 2 leaves 4. A smaller value therefore means a candidate that places more, which is
  // how the ladder compares it with FLeastShapeAmount.
  Info.CurrAMount = Shape->GetAmount() - static_cast<std::int32_t>(Transes.size()) * FCurrPlate->Ratio();
  CandidateFigures(c, FGravAvgHeight);
  c.W = Shape->GetWidth();
  c.G = Shape->GetGapDist();
  c.L = Shape->Length();
  c.FR = Shape->GetFillRatio();

  const bool verdict = VerdictLadder(c);
  AddGoodOptions(verdict, c);
  return verdict;
}

// Fills what both kinds of verdict need before any figure is computed. A missing or an empty
// incumbent list both give m = 0, and that is the ladder's sign for "no incumbent", to be tested
// before any division by m. Without a result manager FNodeVisited is -1, so no candidate counts as
// a repeat.
void TScatterStrategy::BeginVerdict(TVerdictCall& C, TNestPartShape* Shape, double Angle,
                                    const TVPoint2DList& Transes, TSchemeInfo& Info) {
  C.Shape = Shape;
  C.Angle = Angle;
  C.RoundAngle = static_cast<std::int32_t>(std::nearbyint(Angle));
  C.Trans = &Transes;
  C.Info = &Info;
  C.n = static_cast<double>(Transes.size());
  C.m = FTranses != nullptr ? static_cast<double>(FTranses->size()) : 0.0;
  C.k = FCurrPlate->NestedParts().Count();
  TAddStrategy* add = FAddStrategy.load();
  TResultManager* mgr = add != nullptr ? add->FResultManager.get() : nullptr;
  FNodeVisited = mgr != nullptr ? mgr->IsPlaceAvoidNode(Shape, FCurrPlate, Transes, Angle) : -1;
}

// Relies on Shape, Trans, n and RoundAngle from BeginVerdict and on a list that is not empty.
// Besides the call record it updates FSchemeNestingBnd and FNestingLineRight, which later steps
// such as ColumnStripEmpty read, so it has to run before the rules. The caller chooses the average
// height to compare with: parts and groups pass different fields.
void TScatterStrategy::CandidateFigures(TVerdictCall& C, double IncumbentAvgHeight) {
  TSchemeInfo& info = *C.Info;
  C.AB = FAnglePartBnd;
  C.CB = TAreaEnlighten::AnglePartTransBnd(*C.Trans, C.AB);
  FSchemeNestingBnd = C.CB;
  FNestingLineRight = C.CB.xmax;
  info.NFPHasHole = FCurrNfps != nullptr && NFPHasHole(*FCurrNfps);
  double sumX = 0.0;
  for (const TPoint2D& t : *C.Trans) sumX += t.x;
  // The mean centre of the copies is the shape's own X centre plus the mean X translation. With a
  // centre at 10 and translations at 0, 20 and 40 the average height is 10 + 60 / 3 = 30.
  // AbsHeight is the same measured from the left side of the candidate's box.
  info.AvgHeight = C.Shape->XGravity(C.RoundAngle) + sumX / C.n;
  info.AbsHeight = info.AvgHeight - C.CB.xmin;
  C.PB = FCurrPlateBnd;
  C.H = FCurrPlateHeight;
  C.IB = FSchemeBnd;
  C.cR = FNestingLineRight;
  C.iR = FLineRight;
  C.lR = FLastLineRight;
  // A negative d means that the candidate lies further left on average than the incumbent, and
  // most ladders end on that sign. When the incumbent's average still stands at the largest
  // double, d falls below -MaxSingle, which rule R1 recognises.
  C.d = info.AvgHeight - IncumbentAvgHeight;
  C.rem = C.PB.xmax - C.cR;
}

// Each stage either decides or answers nullopt to hand the candidate on, and the first decision
// stands. The order carries meaning: the regimes at the end assume that repeats with an incumbent
// and first candidates that are no repeat have been settled by the general rules, apart from the
// cases the selection rules decided earlier.
bool TScatterStrategy::VerdictLadder(TVerdictCall& C) {
  if (std::optional<bool> v = EarlyRules(C)) return *v;
  if (std::optional<bool> v = SelectionRules(C)) return *v;
  if (std::optional<bool> v = GeneralRules(C)) return *v;
  TAddStrategy* add = FAddStrategy.load();
  // A value above 1 selects the room-left regime. Without an estimator MaxSingle stands in, so the
  // choice falls on that regime as well.
  const double enough = add != nullptr && add->FAreaEnlighten != nullptr
                            ? add->FAreaEnlighten->RemainEnough(C.cR, C.PB)
                            : MaxSingle;
  return enough > 1.0 ? RoomLeftRules(C) : NearlyFullRules(C);
}

// Rules that outrank all comparison of positions. With FStartSelection3 set, the candidate is
// accepted and the break signal raised without looking at the incumbent. With ScrapFirst, a
// placement in a hole beats one outside; when both are of the same kind the rule stays silent and
// the ladder goes on.
std::optional<bool> TScatterStrategy::EarlyRules(TVerdictCall& C) {
  const TSchemeInfo& info = *C.Info;
  if (FStartSelection3) {
    FBreakSignal = true;
    ++FAlterTimes;
    return true;
  }
  if (FNestParam.ScrapFirst) {
    if (FNestingFillHole && C.m == 0.0) return true;
    if (C.m > 0.0 && FNestingFillHole != FSchemeFillHole) return FNestingFillHole;
  }
  // Compares average height per copy, not the heights themselves. An incumbent at 300 with 3
  // copies gives 100 and a candidate at 400 with 5 copies gives 80, so the candidate wins although
  // its d is +100.
  if (C.m > 0.0 && FPlacementHeuristics == 5) return FGravAvgHeight / C.m > info.AvgHeight / C.n;
  if (FSelectionHeuristics == 7) {
    if (FUseRegular == 3) return true;
    if (FUseBestGroupPart && FUseRegular == 2) return C.d < 0.0;
  }
  return std::nullopt;
}

// One case per selection code. Codes without a case, and cases whose conditions do not apply,
// answer nullopt and leave the decision to the general rules. Cases that divide by m or read the
// first incumbent translation deal with m = 0 beforehand.
std::optional<bool> TScatterStrategy::SelectionRules(TVerdictCall& C) {
  TNestPartShape* shape = C.Shape;
  const TSchemeInfo& info = *C.Info;
  const double n = C.n, m = C.m, d = C.d, cR = C.cR, iR = C.iR, lR = C.lR;
  const TRect2D& PB = C.PB;
  switch (FSelectionHeuristics) {
    case 6:
      if (FIsLastRot && m == 0.0) return true;
      // This refusal applies even without an incumbent: the candidate would push the line on while
      // half the plate height above it is free and the next quarter turn still fits. The line
      // before it accepts the last rotation when nothing has been kept, otherwise each angle could
      // be refused in favour of the next. NextAngleCanNest stands last because it may run the
      // engine.
      if (cR > lR + 1e-6 && FNestParam.RotStep <= 90 && PB.ymax - C.CB.ymax > 0.5 * PB.Height() &&
          C.L > C.CB.ymin - PB.ymin && PB.xmax - cR > C.W + C.G && NextAngleCanNest(shape, C.RoundAngle))
        return false;
      if (m == 0.0) return true;
      // Lines closer together than one shape width plus the gap count as equal, and then the
      // standing box wins, whatever the incumbent looks like. Only beyond that distance does the
      // line further left decide.
      if (std::fabs(cR - iR) < C.G + C.W) return C.AB.Height() > C.AB.Width();
      return iR > cR;
    case 8: {
      TNestedPart* decided = DecidedPart();
      if (C.k > 0 && decided != nullptr && IsGroup(decided->Part())) {
        if (n == 1.0 && std::fabs(cR - lR) < 0.0001) return true;
        if (m == 1.0 && std::fabs(iR - lR) < 0.0001) return false;
      }
      return std::nullopt;
    }
    case 9:
      // A candidate that stays behind the last line beats a group incumbent outright. Against
      // other incumbents an equal count is decided by the average height and an unequal one by the
      // larger count.
      if (lR >= cR) {
        if (IsGroup(FDecideShape)) return true;
        return m == n ? d < 0.0 : m < n;
      }
      if (m > 0.0 && IsGroup(FDecideShape)) return false;
      return std::nullopt;
    case 10: {
      if (m == 0.0) return true;
      if (C.k == FIterPlateInitCount) return d < 0.0;
      TAddStrategy* add = FAddStrategy.load();
      if (add == nullptr || add->FAreaEnlighten == nullptr) return d < 0.0;
      // The growth of the estimator's union by the candidate's box against the union kept with
      // the incumbent's box.
      const double a = UnionAreaWithRect(add->FAreaEnlighten->FUnionBound, C.CB) - PathsArea(FUnionBoundUpdated);
      // A difference below one hundredth of the hull area counts as a tie, decided by the average
      // height. For a hull area of 5000 that threshold is 50. Beyond it, the candidate wins when
      // it enlarges the union less than the incumbent does.
      if (std::fabs(a) < 0.01 * shape->GetHullArea()) return d < 0.0;
      return a < 0.0;
    }
    case 13: {
      if (m == 0.0) return true;
      // The tolerance of 0.001 lets a line that equals the last one up to rounding count as not
      // passing it. If just one of the two placements stays behind, that one wins before any array
      // score is computed.
      const bool candBehind = lR + 0.001 > cR;
      const bool incBehind = lR + 0.001 > iR;
      if (candBehind != incBehind) return lR > cR;
      const double s1 = shape->CalcArrayScore(Rad(C.Angle));
      const double s2 = shape->CalcArrayScore(Rad(FDecideAngle));
      if (s1 > 0.99 && s2 > 0.99) return d < 0.0;
      if ((s1 <= 0.99) != (s2 <= 0.99)) return s1 <= 0.99;
      if ((n == 1.0) != (m == 1.0)) return n != 1.0;
      // Reached with scores of at most 0.99 on both sides and either two single copies or two
      // arrays. It ranks the distance from the plate's left edge per copy: 600 over 3 copies is
      // 200, 700 over 4 is 175, so the candidate with 4 copies wins.
      return (FGravAvgHeight - PB.xmin) / m > (info.AvgHeight - PB.xmin) / n;
    }
    case 16: {
      if (m == 0.0) return std::nullopt;
      // Only the first translation of each list is compared. The return for m = 0 above is what
      // makes reading the incumbent's first entry valid.
      const TPoint2D& t0 = (*C.Trans)[0];
      const TPoint2D& i0 = (*FTranses)[0];
      const double c1 = shape->ContactRatio(Rad(C.Angle), t0, PB);
      const double c2 = shape->ContactRatio(Rad(FDecideAngle), i0, PB);
      if (C.k >= 4 && std::max(c1, c2) < 0.99) {
        const double o1 = shape->OverlapRatio(FCurrPlate, Rad(C.Angle), t0);
        const double o2 = shape->OverlapRatio(FCurrPlate, Rad(FDecideAngle), i0);
        if (std::fabs(o1 - o2) >= 0.001) return o1 > o2;
        return std::nullopt;
      }
      if (std::fabs(c1 - 2.0) < 0.001 && std::fabs(c2 - 2.0) < 0.001) {
        // Both contact ratios are equal here, so a placement that is no repeat beats a repeat
        // first. Otherwise the distance of the centres from the top-left plate corner decides: the
        // nearer one wins, except with two parts on the plate, where the farther one does.
        if ((FNodeVisited < 0) != (FBranchIdx < 0)) return FNodeVisited < 0;
        const TPoint2D corner(PB.xmin, PB.ymax);
        const double g1 = (shape->Gravity(C.Angle) + t0).DistanceTo(corner);
        const double g2 = (shape->Gravity(FDecideAngle) + i0).DistanceTo(corner);
        if (C.k == 1 && std::max(g1, g2) < C.H && IsPart(FDecideShape)) _falseFlag = -16;
        return C.k == 2 ? g1 > g2 : g2 > g1;
      }
      if (std::fabs(c1 - c2) >= 0.001) return c1 > c2;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// Rules shared by the selection codes. They settle repeats of explored branches, first candidates
// and clear differences in the total number of copies, so that the two regimes behind them compare
// position and fill only. The additional lists in FCurrOtherTranses and FOtherTranses count
// towards those totals, and a missing list counts as 0.
std::optional<bool> TScatterStrategy::GeneralRules(TVerdictCall& C) {
  TNestPartShape* shape = C.Shape;
  const double n = C.n, m = C.m, d = C.d, cR = C.cR, iR = C.iR, lR = C.lR;
  const TRect2D& PB = C.PB;
  const TRect2D& CB = C.CB;
  TAddStrategy* add = FAddStrategy.load();
  TResultManager* mgr = add != nullptr ? add->FResultManager.get() : nullptr;
  TAreaEnlighten* est = add != nullptr ? add->FAreaEnlighten.get() : nullptr;
  const double candOther = FCurrOtherTranses != nullptr ? static_cast<double>(FCurrOtherTranses->size()) : 0.0;
  const double incOther = FOtherTranses != nullptr ? static_cast<double>(FOtherTranses->size()) : 0.0;

  // G1, G2: rect-array modes 6 and 1.
  if (FUseRectArray == 6) {
    FBreakSignal = true;
    ++FColumn;
    return true;
  }
  if (FUseRectArray == 1 && m > 0.0) {
    if (C.Avoid) return false;
    // Ranks the advance of the line per copy. An incumbent that advances by 300 with 3 copies
    // costs 100 each, a candidate that advances by 360 with 4 costs 90, so the candidate wins.
    return (iR - lR) / m > (cR - lR) / n;
  }
  // G3.
  if (FSelectionHeuristics == 2) {
    // Placement heuristic 2 reverses the direction: the placement further right wins. The test
    // against MaxSingle keeps the reversed rule from applying while no average height has been
    // set, when d would be hugely negative and refuse the first candidate.
    if (FPlacementHeuristics == 2 && FGravAvgHeight < MaxSingle) return d > 0.0;
    return d < 0.0;
  }
  // G4: a repeat of an explored branch loses unless its additional lists carry far more copies.
  if (FNodeVisited >= 0 && m > 0.0) {
    // Both the ratio and the absolute lead have to be large. Totals of 24 against 16 give 1.5 × 8
    // = 12 and win; 20 against 15 give 1.33 × 5 = 6.7 and lose although the ratio is above 1.25.
    if (candOther > 2.0 && incOther > 2.0) {
      const double a = n + candOther, b = m + incOther;
      if (a / b > 1.25 && (a / b) * (a - b) > 9.0) return true;
    }
    return false;
  }
  // G5, G6.
  if (C.Avoid && !(shape->IsLock() && FAvoidCount == shape->RotLimit())) return false;
  // Behind this line m is 0 only for a repeat that was let through above. The regimes can
  // therefore still meet a missing incumbent and have to keep their own tests of m before they
  // divide.
  if (FNodeVisited < 0 && m == 0.0) return true;
  // G7.
  if (incOther > 0.0 && candOther > 0.0) {
    // The same measure as for repeats with lower thresholds, applied in both directions. Totals of
    // 18 against 12 give 1.5 × 6 = 9 and decide; 13 against 10 give 1.3 × 3 = 3.9 and leave the
    // question to the later rules.
    const double a = n + candOther, b = m + incOther;
    if (a / b > 1.2 && (a / b) * (a - b) > 6.0) return true;
    if (b / a > 1.2 && (b / a) * (b - a) > 6.0) return false;
  }
  // G8: a turned twin of this placement was explored.
  if (FAutoNestCount > 0 && FAutoNestCount < 6 && FBranchIdx < 0 && m > 0.0 && FNodeVisited < 0 && mgr != nullptr &&
      mgr->IsPlaceSimilarNode(shape, FCurrPlate, *C.Trans, C.Angle) >= 0)
    return false;
  // G9: a loose row of a part at selection code 1.
  if (FSelectionHeuristics == 1 && n > 1.0) {
    if (auto* part = dynamic_cast<TNestPart*>(shape)) {
      // r is the array's area per copy as a share of the turned shape's box. Lists of fewer than 5
      // copies get the wider limit: r = 0.6 passes with 4 copies and fails with 6.
      const double r = TAreaEnlighten::AnglePartScatter(*C.Trans, CB).AreaAbs() / n / C.AB.AreaAbs();
      if (r < 0.55 || (r < 0.72 && n < 5.0)) {
        FBreakSignal = true;
        // The recommendation is written only while it still reads -1, so an angle stored earlier
        // for this part is not replaced.
        if (part->RecommendAngle().BetterAngle == -1)
          part->RecommendAngle() = TPartBetterAngle::Create(C.RoundAngle, est != nullptr ? est->FCurrPlate : nullptr);
        return true;
      }
    }
  }
  // G10.
  if (FUseRectArray == 7 && FPlacementHeuristics == 8 && C.k > 1 && lR >= cR && m > 0.0 && lR >= iR &&
      CB.ymin > PB.ymin + CB.Height()) {
    const double b = GetUpdatedBottom(C.RoundAngle);
    if (b < PB.ymax - 1e-6) return CB.ymin > b;
  }
  // G11: a single arc part turned half round against the arc part of the current node.
  if (FNestParam.StrategyLevel > 0 && FSelectionHeuristics != 13 && FSelectionHeuristics != 16 &&
      FSelectionHeuristics != 18) {
    TNestedPart* decided = DecidedPart();
    if (decided != nullptr && m > 0.0 && shape->GetIsArc() &&
        (FAutoNestCount == 0 || FAutoNestCount == 1 ||
         shape->RegularLength() > std::max(PB.Height(), 3.0 * shape->RegularWidth())) &&
        std::fabs(NormDeg(C.Angle - FDecideAngle) - 180.0) <= 0.0001 && decided->Plate() == FCurrPlate &&
        IsPart(decided->Part()) && decided->Part()->GetIsArc() && iR + 0.1 > cR && CB.Width() > CB.Height()) {
      // e1 and e2 are the growth per copy of the box around all placed parts. From 1000 to 1600
      // with one copy is 600, to 1300 is 300. With a regular box of 500 the difference of 300
      // exceeds 0.45 × 500 = 225, and the smaller growth wins; smaller differences leave the
      // choice to the regimes.
      const double u = FNestedUnionBnd.AreaAbs();
      const double e1 = (FNestedUnionBnd.ExtendedRect(C.IB).AreaAbs() - u) / m;
      const double e2 = (FNestedUnionBnd.ExtendedRect(CB).AreaAbs() - u) / n;
      if (std::min(e1, e2) > 0.1 &&
          std::fabs(e1 - e2) > 0.45 * shape->RegularBoundBox().AreaAbs() / std::max(m, n))
        return e1 > e2;
    }
  }
  return std::nullopt;
}

// The order matters here. The test for an incumbent average that was never set comes first,
// because the rules below read the size of d, and the hugely negative value of that state would
// pass for a real distance.
bool TScatterStrategy::RoomLeftRules(TVerdictCall& C) {
  const TSchemeInfo& info = *C.Info;
  const double n = C.n, m = C.m, d = C.d, cR = C.cR, iR = C.iR, lR = C.lR, W = C.W, H = C.H;
  // R1: the chooser's reset still stands.
  if (d < -MaxSingle) return true;
  // R2.
  if (m > 0.0 && FBranchIdx >= 0 && FNodeVisited < 0) return true;
  // R3: array mode 1 ranks by line right per copy; nothing to keep without an incumbent.
  if (FArrayMode == 1) {
    if (std::fabs(lR - iR) < 1e-6 || m == 0.0) return true;
    return iR / m > cR / n;
  }
  // R4.
  if (FArrayMode == 0 && m > 0.0 && std::fabs(d) > 2.0 * W) {
    // Only for shapes whose length is between half and three quarters of the plate height, where
    // one column cannot hold two of them end to end. A single copy then meets a column of several,
    // and the column needs a 25 percent lower height per copy: with an incumbent at 400, 0.75 ×
    // 400 = 300 beats a column of four at 1000 / 4 = 250.
    const double lh = C.L / H;
    if (0.5 < lh && lh < 0.75) {
      if (m == 1.0 && n > 3.0 && C.CB.Height() > H - W && iR > lR && 0.75 * FPartAbsHeight / m > info.AbsHeight / n)
        return true;
      if (m > 3.0 && n == 1.0 && cR > lR && C.IB.Height() > H - W && 0.75 * info.AbsHeight / n > FPartAbsHeight / m)
        return false;
    }
    // In odd iterations this return ends the ladder either way. A candidate further left still
    // loses when its line lies two shape widths or more beyond the incumbent's.
    if (FAutoNestCount > 0 && FAutoNestCount % 2 == 1) return d < 0.0 && iR + 2.0 * W > cR;
  }
  // R5 to R7 by the amount left.
  if (info.CurrAMount == FLeastShapeAmount) return SameAmountRules(C);
  // Fewer pieces left means that the candidate places more. The two rule sets are not mirror
  // images, since each measures the longer of the two lists where a full column matters.
  if (info.CurrAMount < FLeastShapeAmount) return MoreCopiesRules(C);
  return FewerCopiesRules(C);
}

bool TScatterStrategy::SameAmountRules(TVerdictCall& C) {
  TNestPartShape* shape = C.Shape;
  const double n = C.n, m = C.m, d = C.d, cR = C.cR, iR = C.iR, lR = C.lR, W = C.W, FR = C.FR;
  const TRect2D& AB = C.AB;
  if (m == 0.0) return true;
  TAddStrategy* add = FAddStrategy.load();
  TResultManager* mgr = add != nullptr ? add->FResultManager.get() : nullptr;
  // R5.3.
  if (FNestOrderHeuristics == 1 && C.k == 0 && mgr != nullptr) {
    TShuffleNode* shuffle = mgr->GetCurrShuffle();
    if (shuffle != nullptr && shuffle->SwapId == -2) return iR > cR;
  }
  // R5.4: the narrowest shape no longer fits beside the candidate.
  if (FRectRatio < 2 && FWidthSortList != nullptr && FLeastWidthId >= 0 && FLeastWidthId < FWidthSortList->Count() &&
      (*FWidthSortList)[FLeastWidthId]->Width > C.rem && AB.Width() > AB.Height()) {
    FBreakSignal = true;
    return true;
  }
  // R5.5.
  if (n == 1.0 && FRectRatio < 3 && iR > lR && cR > lR && FAutoNestCount < 4 && std::fabs(d) < W / 8.0 &&
      std::max(AB.Height(), AB.Width()) > 0.55 * C.H) {
    // B lies one shape width and one and a half gaps beyond the last line. With a last line at
    // 1000, W = 100 and G = 10 it is 1115: a candidate at 1130 loses to an incumbent at 1090. When
    // both lie on the same side, the average height decides.
    const double B = lR + W + 1.5 * C.G;
    if (cR > B && B > iR) return false;
    if (iR > B && B > cR) return true;
    return d < 0.0;
  }
  // R5.6.
  TGroupClusterDict* groups = add != nullptr ? add->FPartGroupDict : nullptr;
  // Lets a candidate win although it lies slightly further right on average, provided its line is
  // left of the incumbent's by more than the shift summed over the copies. With d = 1, m = 5 and a
  // fill ratio of 0.8 the line has to gain more than 0.9 × 1 × 5 = 4.5.
  if (IsPart(FDecideShape) && FNodeVisited < 0 && n / m > 0.85 && 0.0 < d && d < AB.Width() / 50.0 && FR > 0.65 &&
      !(groups != nullptr && groups->HasNotBadRegGroup(shape)) && iR - std::max(FR, 0.9) * d * m > cR)
    return true;
  // R5.7.
  const double q = std::fabs(cR - iR) / W;
  // q is the distance of the two lines in shape widths. Beyond two widths, or beyond one after
  // iteration 5, the line right overrules the average height.
  if (FGravAvgHeight < MaxSingle && q > 1.0 && (FAutoNestCount > 5 || q > 2.0)) return iR > cR;
  // R5.8.
  if (std::fabs(n / m - 1.0) < 0.12) {
    // For nearly equal counts the gain in line per copy is weighed against d. Lines at 1200 and
    // 1160 with 8 copies each gain 5; divided by a fill ratio of 0.8 that is 6.25, so the
    // candidate wins with d = 4. The floor of 0.5 keeps a poorly filled shape from inflating the
    // gain further.
    const bool v = (iR / m - cR / n) / std::max(FR, 0.5) > d;
    // The candidate wins here although it lies clearly further right. The mark 15 makes
    // AddGoodOptions keep the beaten incumbent as an option.
    if (v && FAutoNestCount < 18 && FR < 0.8 && FDecideShape == shape &&
        lR + std::max(150.0, W / 20.0) > FGravAvgHeight && d > FNestParam.PartGapDist + 5.0 && d > W / 6.0)
      _falseFlag = 15;
    return v;
  }
  return d < 0.0;
}

bool TScatterStrategy::MoreCopiesRules(TVerdictCall& C) {
  TNestPartShape* shape = C.Shape;
  const TSchemeInfo& info = *C.Info;
  const double n = C.n, m = C.m, d = C.d, cR = C.cR, iR = C.iR, lR = C.lR, W = C.W, L = C.L;
  const TRect2D& AB = C.AB;
  if (FNodeVisited < 0 && FBranchIdx >= 0 && m > 0.0) return true;
  // For near rectangles on an empty plate, a column that leaves less than a fifth of the width
  // free is judged by line advance per copy alone. ColumnRestHeight answers MaxSingle for lists it
  // does not measure, so the rule does not apply to them. FewerCopiesRules measures the
  // incumbent's list instead.
  if (shape->SimilarToRect(true) && C.k == 0 && ColumnRestHeight(*C.Trans) < 0.2 * W) {
    if (m == 0.0) return true;
    return (iR - FLineLeft) / m > (cR - FLineLeft) / n;
  }
  if (m > 0.0 && n / m > 2.0 && std::fabs(d) > 0.1 * std::max(AB.Width(), AB.Height()) && d < 0.0) return true;
  if (cR > lR && lR >= iR && d > 0.35 * W) return false;
  if (lR >= cR && iR > lR && (d < 0.0 || n > m)) return true;
  if (L > d && (std::min(25.0, W / 2.0) > C.rem || 0.5 * FGravAbsHeight > info.AbsHeight) && (iR > lR || lR >= cR))
    return true;
  if (m > 0.0 && FBranchIdx < 0) {
    // K is how many times more copies the candidate needs, at least 4. Box areas of 6000 and 1000
    // with a fill ratio of 0.5 give floor(6 - 1.5) = 4. The height per box area then has to be
    // lower as well.
    const double areaCB = C.CB.AreaAbs(), areaIB = C.IB.AreaAbs();
    const double K = std::max(4.0, std::floor(areaCB / areaIB - 3.0 * C.FR));
    if (n / m > K && FGravAbsHeight / areaIB > info.AbsHeight / areaCB) return true;
  }
  if (m == 0.0) return true;
  return L > d && FGravAbsHeight / m > info.AbsHeight / n;
}

bool TScatterStrategy::FewerCopiesRules(TVerdictCall& C) {
  TNestPartShape* shape = C.Shape;
  const TSchemeInfo& info = *C.Info;
  const double n = C.n, m = C.m, d = C.d, cR = C.cR, iR = C.iR, lR = C.lR, W = C.W, FR = C.FR;
  const TRect2D& AB = C.AB;
  if (FNodeVisited < 0 && FBranchIdx >= 0 && m > 0.0) return true;
  if (shape->SimilarToRect(true) && C.k == 0 && FTranses != nullptr && ColumnRestHeight(*FTranses) < 0.2 * W &&
      m > 0.0)
    return (iR - FLineLeft) / m > (cR - FLineLeft) / n;
  const double areaCB = C.CB.AreaAbs(), areaIB = C.IB.AreaAbs();
  if (m > 0.0 && FBranchIdx < 0) {
    // The counterpart of the K rule in MoreCopiesRules: a candidate with less than a quarter of
    // the copies loses when the incumbent's lead in copies exceeds its lead in box area and the
    // candidate is also deeper for its area.
    const double r = n / m;
    if (r < 0.25 && 1.0 / r > std::floor(areaIB / areaCB - 3.0 * FR) &&
        info.AbsHeight / areaCB > FGravAbsHeight / areaIB)
      return false;
  }
  // R7.4: nothing to keep without an incumbent.
  if (m == 0.0) return true;
  if (n / m < 0.5 && std::fabs(d) > 0.1 * std::max(AB.Width(), AB.Height()) && d > 0.0) return false;
  if (info.AbsHeight > 2.0 * FGravAbsHeight) return false;
  const double amount = static_cast<double>(shape->GetAmount());
  if (amount > std::max(m, n) && iR > lR + 0.5 * W && lR >= cR && d < -W) return true;
  if (amount > std::max(m, n) && cR > lR + 0.5 * W && lR >= iR && d > W) return false;
  // e is the extra depth per copy of the candidate. From a thirtieth of its box width upwards it
  // loses. Below that, its line advance per copy has to be better by more than e: 300 / 3 - 160 /
  // 2 = 20 wins against e = 5 at a fill ratio of 0.6.
  const double e = info.AbsHeight / n - FGravAbsHeight / m;
  if (e < C.CB.Width() / 30.0) {
    TAddStrategy* add = FAddStrategy.load();
    TGroupClusterDict* groups = add != nullptr ? add->FPartGroupDict : nullptr;
    if (std::fabs(n - m) < 2.0 && FR > 0.65 && !(groups != nullptr && groups->HasNotBadRegGroup(shape))) {
      const double bound = std::max(2.0, m / 3.0);
      if (e > 0.0 && (iR - cR) / e > bound) return true;
      if (e < 0.0 && (cR - iR) / std::fabs(e) > bound) return false;
    }
    return (iR - lR) / m - (cR - lR) / n > e;
  }
  return false;
}

bool TScatterStrategy::NearlyFullRules(TVerdictCall& C) {
  TNestPartShape* shape = C.Shape;
  const TSchemeInfo& info = *C.Info;
  const double n = C.n, m = C.m, d = C.d, cR = C.cR, iR = C.iR, lR = C.lR, W = C.W, G = C.G, L = C.L, FR = C.FR,
               H = C.H;
  const TRect2D& AB = C.AB;
  const TRect2D& CB = C.CB;
  const TRect2D& IB = C.IB;
  const TRect2D& PB = C.PB;
  const TVPoint2DList& trans = *C.Trans;
  // The column and step helpers take a reference. For this empty list they answer MaxSingle and 0,
  // so the rules need no null test for a missing incumbent.
  static const TVPoint2DList NoTranses;
  const TVPoint2DList& incTrans = FTranses != nullptr ? *FTranses : NoTranses;
  const double r = m > 0.0 ? n / m : 0.0;
  const double amount = static_cast<double>(shape->GetAmount());

  // T1.
  if (FNodeVisited < 0 && FBranchIdx >= 0 && m > 0.0) return true;
  // T2.
  if (m > 0.0 && FR > 0.92 && FUseRectArray == 0 &&
      ((n > m && ColumnRestHeight(trans) < 0.15 * W) || (n < m && ColumnRestHeight(incTrans) < 0.15 * W)))
    return (iR - lR) / m > (cR - lR) / n;
  // T3.
  const double q = std::fabs(cR - iR) / W;
  double w = q;
  if (FGravAvgHeight < MaxSingle && m > 0.0 && q > 1.0 && q / std::max(std::fabs(m - n), 1.0) > 0.33 &&
      ((q > 1.5 && FAutoNestCount > 6) || q > 2.0)) {
    if (n == 1.0 && amount > 2.0 && m >= std::min(amount, 5.0) && AB.Height() / AB.Width() > 8.0 && ColumnStripEmpty())
      return false;
    // Compares the height left free relative to the width used. On a plate of 1000, an incumbent
    // box 600 high and 400 wide gives 1.0, a candidate box 900 high and 500 wide gives 0.2, and
    // the candidate wins if its line is also more than a shape width further left.
    if (iR - W > cR && CB.Height() / H > 0.85 && (H - IB.Height()) / IB.Width() > (H - CB.Height()) / CB.Width())
      return true;
  }
  // T4: B replaces w even when it does not decide.
  if (n == 1.0 && lR < 0.75 * PB.xmax && iR > lR && cR > lR && std::fabs(d) < W / 8.0 &&
      std::max(AB.Height(), AB.Width()) > 0.55 * H) {
    const double B = lR + W + 1.5 * G;
    w = B;
    if (cR > B && B > iR) return false;
    if (iR > B && B > cR) return true;
  }
  // T5.
  TAddStrategy* add = FAddStrategy.load();
  const double emptyArea =
      add != nullptr && add->FAreaEnlighten != nullptr ? add->FAreaEnlighten->FCurrEmptyArea : 0.0;
  if (w < 1.4 && !FCurrPlate->IsEmpty() && FAutoNestCount < 11 && cR > lR && iR > lR && m > 0.0 &&
      PB.Height() * (cR - lR) < emptyArea) {
    // a and b are the line advance per copy. A much cheaper array wins only when its first step is
    // also shorter than the box height, that is, when the boxes of neighbouring copies overlap
    // along a column. With a = 20 and b = 100, 12 copies against 2 pass the first test.
    const double a = (cR - lR) / n, b = (iR - lR) / m;
    const double step = FirstStep(trans);
    if (n > 5.0 && r > 5.0 && a < 0.25 * b && step < 0.88 * AB.Height()) return true;
    if (r > 3.33 && a < 0.625 * b && n > 2.0 && step < 0.6 * AB.Height() &&
        info.AbsHeight / n < 0.8 * FGravAbsHeight / m)
      return true;
    if (r < 0.2 && a > 4.0 * b) return false;
    if (r < 0.3 && a > 1.6 * b && n > 2.0 && step > 0.9 * AB.Height() &&
        info.AbsHeight / n > 1.25 * FGravAbsHeight / m)
      return false;
  }
  // T6 and T6b.
  const std::int32_t mi = static_cast<std::int32_t>(m), ni = static_cast<std::int32_t>(n);
  // Nearly equal average heights and counts: whoever stays behind the last line wins. The allowed
  // difference in count is m / 3 + 1 in integer division, capped at 9, so 3 for m = 6 and 9 for m
  // = 30.
  if ((std::fabs(d) < 0.06 * W || std::fabs(d) < std::min(10.0, FNestParam.PartGapDist)) &&
      std::abs(ni - mi) <= std::min(9, mi / 3 + 1)) {
    if (lR > cR && iR > lR) return true;
    if (cR > lR && lR > iR) return false;
  } else if (0.0 < d && d < W / 4.0 && n == m && m < 3.0 && lR > cR && iR > lR) {
    return true;
  }
  // T7.
  if (m > 0.0 && cR > lR && iR > lR && PB.xmax - lR > W) {
    // Average distance beyond the last line per copy; a factor of two decides. With 50 for the
    // incumbent and 20 for the candidate, 50 > 40 and the candidate wins. A candidate value of 0.1
    // or less leaves the question open.
    const double s1 = (FGravAvgHeight - lR) / m, s2 = (info.AvgHeight - lR) / n;
    if (s2 > 0.1) {
      if (s1 > 2.0 * s2) return true;
      if (s2 / 2.0 > s1) return false;
    }
  }
  // T8.
  if (m > 0.0 && FSelectionHeuristics != 2 && iR > lR && cR > lR && std::abs(ni - mi) <= (mi + ni) / 3 &&
      d * (cR - iR) < -0.1 &&
      (std::fabs(d) < std::min(W / 8.0, 50.0) ||
       (FR > 0.8 && H / L < 2.0 && std::fabs(d) < W && std::fabs(iR - cR) > 2.0 * W)))
    return (iR - cR) / std::max(m, n) > d;
  // T9: plate area per copy against the minimum-area box (signed area).
  if (m > 0.0 && FR < 0.4) {
    const double M = shape->GetMabb().Area();
    // Plate area used per copy, as a strip of full plate height. An advance of 300 on a plate 1000
    // high with 5 copies costs 60000 per copy, to be compared with the area M of the shape's own
    // box.
    const double pi = (iR - lR) * H / m, pc = (cR - lR) * H / n;
    const std::int32_t ratio = std::max(FCurrPlate->Ratio(), 1);
    auto slender = [&] {
      const std::uint8_t f = shape->GetShapeFeature();
      return f == 4 || f == 5;
    };
    // A lambda, so the parts list is consulted only after the cheaper area and amount tests of the
    // same condition have held. Without a parts list it answers false and the rule does not apply.
    auto othersDone = [&] { return FParts != nullptr && FParts->NestedOver(shape); };
    if (d < -0.1 && r < 0.3) {
      if (pi < 0.55 * M && pc > 0.95 * M && pc / pi > 2.0) return false;
      if (pc > M && pi < 0.9 * M && shape->GetAmount() / ratio == mi && othersDone() && slender() && m > 4.0 &&
          FirstStep(incTrans) < 0.6 * shape->MabbEdgeVec(true).Length() && IB.Height() > H / 4.0)
        return false;
    } else if (d > 0.1 && r > 3.0) {
      if (pc < 0.55 * M && pi > 0.95 * M && pi / pc > 2.0) return true;
      if (pi > M && pc < 0.9 * M && shape->GetAmount() / ratio == ni && othersDone() && slender() && n > 4.0 &&
          FirstStep(trans) < 0.6 * shape->MabbEdgeVec(true).Length() && CB.Height() > H / 4.0)
        return true;
    }
  }
  // T10.
  return (std::fabs(d) < 0.05 * W && info.CurrAMount < FLeastShapeAmount) || d < 0.0;
}

void TScatterStrategy::AddGoodOptions(bool Verdict, const TVerdictCall& C) {
  TNestPartShape* shape = C.Shape;
  const double n = C.n, m = C.m, d = C.d, cR = C.cR, iR = C.iR, W = C.W, H = C.H;
  const TRect2D& PB = C.PB;
  const double R = FParts != nullptr ? FParts->MinWidthOfResidue() : 0.1;
  _d1 = R;
  if (FGoodNodes == nullptr) return;
  TResultTree* parent = CurrentNode();
  auto record = [&](TNestPartShape* s, const TVPoint2DList* t, double angle, std::uint8_t type, std::uint8_t prio) {
    FGoodNodes->Add(std::make_unique<TNestedOption>(s, FCurrPlate, parent, t, angle, type, prio, 0), true);
  };
  auto recordCandidate = [&](std::uint8_t type, std::uint8_t prio) { record(shape, C.Trans, C.Angle, type, prio); };
  // Passes on the incumbent's list and therefore needs one. The callers see to that: step 1 asks
  // for m = 1, and the rules that set 15 and -16 lie behind their returns for m = 0.
  auto recordIncumbent = [&](std::uint8_t type, std::uint8_t prio) {
    record(FDecideShape, FTranses.get(), FDecideAngle, type, prio);
  };

  // Step 1: a single copy turned half round against a single-copy incumbent of the same shape.
  if (FNestParam.StrategyLevel != 0 && m == 1.0 && n == 1.0 && FDecideShape == shape && FCurrPlate->IsRect() &&
      C.FR > 0.5 && std::fabs(C.CB.ymax - C.IB.ymax) > std::max(W, H / 4.0) && C.k > 5 &&
      shape->OccupiedArea(true) > PB.AreaAbs() / 50.0 && std::fabs(NormDeg(FDecideAngle - C.Angle) - 180.0) <= 0.01) {
    // b1 is a loser clearly to the right, b2 a winner clearly to the left. In both cases the
    // placement further right is the one recorded, and only when it nearly reaches the plate end
    // and the other also leaves less than R there.
    const bool b1 = !Verdict && d > 0.3 * W;
    const bool b2 = Verdict && d < -0.3 * W;
    _nestb1 = b1;
    _nestb2 = b2;
    if (b1 && FNodeVisited < 0) {
      if (PB.xmax - cR < std::min(R, W / 5.0) && cR > iR + 0.5 * W && PB.xmax - iR < R) recordCandidate(1, 2);
    } else if (b2 && FBranchIdx < 0) {
      if (PB.xmax - iR < std::min(R, W / 5.0) && PB.xmax - cR < R) recordIncumbent(1, 2);
    }
  }
  // Steps 2 and 3 exclude each other.
  if (FNestParam.StrategyLevel != 0 && _falseFlag == 15) {
    recordIncumbent(1, 3);
  } else if (_falseFlag == -16 && FGoodNodes->HistoryCount(6) < 2) {
    // With the mark -16 the loser is recorded, whichever side it is. The history test lets this
    // happen only while fewer than two options of type 6 have been counted.
    if (Verdict) {
      recordIncumbent(6, 4);
    } else {
      recordCandidate(6, 4);
    }
  }
}

bool TScatterStrategy::NextAngleCanNest(TNestPartShape* Shape, double Angle) {
  if (Shape == nullptr || Shape->RotLimit() == 0) return false;
  if (FCurrPlate == nullptr) return false;
  const double a = Angle + 90.0;
  TAddStrategy* add = FAddStrategy.load();
  const double emptyArea =
      add != nullptr && add->FAreaEnlighten != nullptr ? add->FAreaEnlighten->FCurrEmptyArea : 0.0;
  const double hull = Shape->GetHullArea();
  const TRect2D box = Shape->BoundBoxOfAngle(a);
  // The cheap test. A plate of 1000 by 2000 and a shape of 100 by 200 give (10 + 10) × 1.1 = 22,
  // so the empty area has to exceed 22 hull areas, and at least 6 in any case. The turned box has
  // to be smaller than the plate in both directions.
  if ((FCurrPlate->GetWidth() / Shape->GetWidth() + FCurrPlate->GetLength() / Shape->Length()) * 1.1 * hull <
          emptyArea &&
      6.0 * hull < emptyArea && box.Height() < FCurrPlateBnd.Height() && box.Width() < FCurrPlateBnd.Width())
    return true;
  TNestGeometricPack* pack = Shape->GetGeometricInfo();
  if (pack == nullptr) return false;
  // The exact test, reached when the estimate shows too little room. One path in the region is
  // enough, as it holds at least one allowed position.
  const TNFP region = Shape->GetNestEngine().CalcPartPackAllNFP(*pack, Rad(a), *FCurrPlate, FNfpRequired, true,
                                                                  true, false);
  return !region.Paths.empty();
}

double TScatterStrategy::ColumnRestHeight(const TVPoint2DList& Trans) const {
  if (FUseRectArray != 0 || Trans.size() < 2) return MaxSingle;
  // Takes the first and last translation for the ends of the column. With Y values of 0 and 600, a
  // box 100 high and a plate of 1000, 300 stay free. A negative value is possible when the list
  // spans more than the plate height.
  return FCurrPlateHeight - (std::fabs(Trans.back().y - Trans.front().y) + FAnglePartBnd.Height());
}

bool TScatterStrategy::ColumnStripEmpty() {
  // Reads the box that CandidateFigures stored for the current candidate, so it is valid only
  // after that call.
  const TRect2D& CB = FSchemeNestingBnd;
  const double H = FCurrPlateHeight;
  const double q = CB.Height() / H;
  if (!(0.5 < q && q < 0.66 && H - CB.Height() > 2.0 * CB.Width())) return false;
  if (FCurrPlate == nullptr || FNestDoc == nullptr || FNestDoc->FNestEngine == nullptr) return false;
  // The strip is drawn in by 0.1 on each side, so parts that merely touch its border or the plate
  // edge do not make it count as occupied.
  const TRect2D strip(CB.xmin + 0.1, FCurrPlateBnd.ymin + 0.1, CB.xmax - 0.1, FCurrPlateBnd.ymax - 0.1);
  return FNestDoc->FNestEngine->GetNestedPartByBoundbox(*FCurrPlate, strip).empty();
}

// ---------------------------------------------------------------------------------------------
// Group verdicts

namespace {

const char* const GroupVerdictError = "Error in FUNC[GroupSchemeEvaluate]";
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

bool IsFreeRot(const TNestPartShape* Shape) { return dynamic_cast<const TFreeRotGroup*>(Shape) != nullptr; }
bool IsUdf(const TNestPartShape* Shape) { return dynamic_cast<const TUdfGroup*>(Shape) != nullptr; }
bool IsSpecial(const TNestPartShape* Shape) { return dynamic_cast<const TSpecialGroup*>(Shape) != nullptr; }

// |Y| and |X| of the step between the first two translations; 0 for a shorter list.
double StepY(const TVPoint2DList& Trans) { return Trans.size() < 2 ? 0.0 : std::fabs(Trans[0].y - Trans[1].y); }
double StepX(const TVPoint2DList& Trans) { return Trans.size() < 2 ? 0.0 : std::fabs(Trans[0].x - Trans[1].x); }

}  // namespace

bool TScatterStrategy::GroupSchemeEvaluate(TNestPartGroup* Group, double Angle, const TVPoint2DList& Transes,
                                           TSchemeInfo& Info) {
  Info.NestAngle = Angle;
  Info.FillHoleNest = FNestingFillHole;
  if (Transes.empty()) return false;
  if (Group == nullptr || FCurrPlate == nullptr || Group->NestedParts().Empty())
    throw ENestError(GroupVerdictError);

  TGroupVerdictCall c;
  // The avoid test behind this call needs only FNodeVisited and m, so it stands before the
  // figures. A candidate refused there leaves FSchemeNestingBnd, FNestingLineRight and
  // Info.CurrAMount as they were.
  BeginVerdict(c, Group, Angle, Transes, Info);
  // The avoid test: a repeat of an explored child loses at once against an incumbent.
  if (FNodeVisited >= 0 && c.m > 0.0 && FSelectionHeuristics != 9) return false;

  c.Group = Group;
  c.FirstShape = Group->NestedParts().First()->Part();
  // Counts parts, not groups: a ratio of 2, 3 translations and 4 parts per group use up 24. The
  // product is formed in 64 bits so that it cannot overflow before the subtraction. The amount of
  // the first member's shape stands for the whole group.
  const std::int64_t used = static_cast<std::int64_t>(FCurrPlate->Ratio()) *
                            static_cast<std::int64_t>(Transes.size()) * Group->PartCount();
  Info.CurrAMount = static_cast<std::int32_t>(c.FirstShape->GetAmount() - used);
  // The comparison is with FGroupAvgHeight here, so d in the group rules means the distance to
  // that value and not to FGravAvgHeight.
  CandidateFigures(c, FGroupAvgHeight);
  c.W = Group->GetWidth();
  c.L = Group->Length();
  c.w0 = c.FirstShape->GetWidth();
  c.Score = Group->GetScore();
  // Both pointers are null when there is no incumbent shape, and the rules that test them then do
  // not apply.
  c.IncPart = dynamic_cast<TNestPart*>(FDecideShape);
  c.IncGroup = dynamic_cast<TNestPartGroup*>(FDecideShape);

  if (std::optional<bool> v = GroupEarlyRules(c)) return *v;

  // The rule ladder; the option recording sees its verdict once, also when it raises.
  _falseFlag = 0;
  try {
    c.Verdict = GroupVerdictLadder(c);
  } catch (...) {
    try {
      AddGroupOptions(c.Verdict, c);
    } catch (const std::exception& e) {
      TCerr::W(std::string(GroupVerdictError) + ": " + e.what());
    } catch (...) {
      TCerr::W(GroupVerdictError);
    }
    // Rethrows the exception of the ladder. A failure of the recording was caught and finished in
    // the inner handlers, so it cannot take the place of the original one.
    throw;
  }
  AddGroupOptions(c.Verdict, c);
  return c.Verdict;
}

std::optional<bool> TScatterStrategy::GroupEarlyRules(TGroupVerdictCall& C) {
  const TSchemeInfo& info = *C.Info;
  const double n = C.n, m = C.m, d = C.d, cR = C.cR, iR = C.iR, lR = C.lR, H = C.H;
  const TRect2D& PB = C.PB;
  const TRect2D& AB = C.AB;
  const TRect2D& CB = C.CB;
  // E1, E2.
  if (FNodeVisited < 0 && m == 0.0) return true;
  if (m > 0.0 && FBranchIdx >= 0 && (FSelectionHeuristics != 9 || FPlacementHeuristics != 9)) return true;
  // E3: the waste below a vertical array.
  if (FArrayAmountEnough && FArrayInfo.ArrayTrans1.IsParallelTo(TPoint2D(0.0, 1.0), 1e-6))
    FWasteToBottom = std::fabs(CB.ymin - PB.ymin);
  // E4.
  if (FSelectionHeuristics == 9) {
    const double b = CB.ymin - PB.ymin;
    if (m == 0.0 && n > 6.0 && b < 0.2 * H) return true;
    // The space below the array has to be both high enough and empty. With H = 1000 and a box 150
    // high it has to exceed 200, and 300 once the array has 8 copies. Tested is a strip half a box
    // wide, ending at the candidate's right line.
    if (b > std::max(AB.Height(), 0.2 * H) && (n < 8.0 || b > 0.3 * H) &&
        EmptySpace(TRect2D(cR - 0.5 * AB.Width(), PB.ymin, cR, CB.ymin)))
      return false;
    if (FPlacementHeuristics == 9 && m > 0.0 && n > 0.0) return (iR - PB.xmin) / m > (cR - PB.xmin) / n;
  }
  // E5.
  if ((FSelectionHeuristics == 12 || (FNestOrderHeuristics == 4 && FTryAllParts == 2)) && IsFreeRot(C.Group) &&
      n == 1.0 && m > 0.0 && (cR > iR || lR > iR)) {
    TNestedPart* decided = DecidedPart();
    if (decided != nullptr && decided->Part() != C.Group) return false;
  }
  // E6, E7.
  if ((FUseRectArray == 12 || FUseRectArray == 13 || FUseRectArray == 9) && C.IncPart != nullptr && m > 0.0)
    return true;
  if (C.IncPart != nullptr && m > 0.0 && info.CurrAMount > FLeastPartAmount && cR > iR + 0.001 && !IsUdf(C.Group))
    return false;
  // E8: the location search left FGravAvgHeight at the largest double.
  if (m > 0.0 && FPlacementHeuristics == 5) return FGravAvgHeight / m > info.AvgHeight / n;
  // E9, E10.
  if (FNestOrderHeuristics == 4 && FTryAllParts == 2 && m > 0.0 && (d > AB.Width() / 2.0 || (lR >= iR && cR > lR)))
    return false;
  if (FNestParam.ScrapFirst && m > 0.0 && n > 0.0 && FNestingFillHole != FSchemeFillHole) return FNestingFillHole;
  // E11: special groups under selection code 8.
  if (FSelectionHeuristics == 8 && IsSpecial(C.Group)) {
    TAddStrategy* add = FAddStrategy.load();
    TResultManager* mgr = add != nullptr ? add->FResultManager.get() : nullptr;
    TResultTree* node = CurrentNode();
    TResultTree* plateNode = mgr != nullptr ? mgr->CurrPlateNode() : nullptr;
    // Also taken when there is no incumbent shape. A special group then wins with two or more
    // copies, unless a single part that did not move the last line is the incumbent and the
    // condition on the decided group and the plate node holds.
    if (!IsSpecial(FDecideShape)) {
      TNestedPart* decided = DecidedPart();
      if (C.IncPart != nullptr && decided != nullptr && !IsPart(decided->Part()) && m == 1.0 &&
          std::fabs(iR - lR) < 0.0001 && plateNode != node)
        return false;
      return n > 1.0;
    }
    const double close = std::fabs(d) / AB.Width();
    if (n == 1.0) return false;
    if (plateNode != nullptr && n < plateNode->NestShapeCount() - 1.0) return false;
    if (n > 2.0 && m / n < 0.2 && close < 0.15) return true;
    // c is the shape count of the current node. With c = 6, a candidate of fewer than 5 copies
    // loses to an incumbent of 5 or more when the two lie within 0.15 box widths of each other.
    const double c = node != nullptr ? static_cast<double>(node->NestShapeCount()) : 0.0;
    if (n < std::min(c - 1.0, 5.0) && m >= c - 1.0 && close < 0.15) return false;
    return d < 0.0;
  }
  // E12.
  if (FSelectionHeuristics == 9 && m > 0.0 && !FArrayAmountEnough) return false;
  return std::nullopt;
}

bool TScatterStrategy::GroupVerdictLadder(TGroupVerdictCall& C) {
  if (std::optional<bool> v = GroupLadderRules(C)) return *v;
  // L14: the regime.
  TAddStrategy* add = FAddStrategy.load();
  TAreaEnlighten* est = add != nullptr ? add->FAreaEnlighten.get() : nullptr;
  // The gap class is set inside GroupLadderRules, so the regime can be chosen only after those
  // rules. Class 1 selects the room-left regime directly; otherwise the estimate, the remaining
  // width and the empty area all have to agree.
  bool roomLeft = C.g == 1;
  if (!roomLeft) {
    const double r = TAreaEnlighten::AnglePartRight(*C.Trans, C.AB);
    const double enough = est != nullptr ? est->RemainEnough(r, C.PB) : MaxSingle;
    const double emptyArea = est != nullptr ? est->FCurrEmptyArea : 0.0;
    roomLeft = enough > 1.0 && CurrRemnantWidth() > C.PB.Width() / 4.0 &&
               emptyArea > FCurrPlate->AvailArea() / 3.5;
  }
  if (!roomLeft) return GroupNearlyFullRules(C);
  // Remaining amounts that differ by at most 1 count as equal: against 5 both 4 and 6 go to
  // GroupSameAmountRules. The subtraction runs in 64 bits so that extreme amounts cannot overflow.
  const std::int64_t gap = static_cast<std::int64_t>(FLeastPartAmount) - C.Info->CurrAMount;
  return (gap < 0 ? -gap : gap) < 2 ? GroupSameAmountRules(C) : GroupDifferentAmountRules(C);
}

std::optional<bool> TScatterStrategy::GroupLadderRules(TGroupVerdictCall& C) {
  TNestPartGroup* group = C.Group;
  const TSchemeInfo& info = *C.Info;
  const double n = C.n, m = C.m, d = C.d, cR = C.cR, iR = C.iR, lR = C.lR, W = C.W, H = C.H, score = C.Score;
  const TRect2D& PB = C.PB;
  const TRect2D& AB = C.AB;
  TAddStrategy* add = FAddStrategy.load();
  TAreaEnlighten* est = add != nullptr ? add->FAreaEnlighten.get() : nullptr;
  const double emptyArea = est != nullptr ? est->FCurrEmptyArea : 0.0;
  const double incScore = C.IncGroup != nullptr ? C.IncGroup->GetScore() : NaN;
  auto incWidth = [&] { return FDecideShape != nullptr ? FDecideShape->BoundBox().Width() : NaN; };
  const bool sameMode = FArrayNestMode == FArrayNestSchemeMode;

  // L1: a small last group that would leave an unusable strip.
  if (C.IncPart != nullptr && m > 0.0 && info.CurrAMount < 2 && group->GetHullArea() < FCurrPlate->AvailArea() / 5.0 &&
      AB.Height() < H / 2.0 && C.rem > 0.5 * std::min(AB.Width(), AB.Height()) && 1.1 * C.L > C.rem &&
      cR - iR > AB.Width() / 8.0)
    return false;
  // L2: rect-array mode 2 ranks by line right per copy.
  if (FUseRectArray == 2) {
    // Accepting here without an incumbent, or with a line still at the plate's left edge, keeps
    // the ranking below from dividing by zero or comparing with an advance of 0.
    if (m == 0.0 || std::fabs(PB.xmin - iR) < 1e-6) return true;
    return (iR - PB.xmin) / m > (cR - PB.xmin) / n;
  }
  // L3: a loser worth recording.
  if (m > 0.0 && !FArrayAmountEnough && group->NestedParts().First()->BoundBox().Width() + 0.01 < AB.Width() &&
      score < 90.0 && cR > iR && W / 4.0 > iR - lR && C.rem > std::max(0.1 * PB.Width(), W / 4.0)) {
    // The mark 2 tells AddGroupOptions that this loser may be worth keeping; whether it is
    // recorded depends on further conditions there.
    _falseFlag = 2;
    return false;
  }
  // L4.
  if (n < 3.0 && AB.AreaAbs() < emptyArea && PB.xmax - AB.Width() > cR && info.AbsHeight > 1.75 * FPartAbsHeight &&
      info.AvgHeight - FPartAvgHeight > 0.9 * FPartAbsHeight && cR > 0.67 * PB.xmax)
    return false;
  // L5, L6, L7.
  if (C.IncGroup != nullptr && incScore > score + 5.0 && cR > iR) return false;
  if (C.IncPart != nullptr && std::fabs(iR - cR) < 0.001 && m > 0.0 && n > 1.0 && n >= m) return true;
  // A high-scoring group wins on near equality: within a third of the first member's width and
  // with more than 0.8 times the incumbent's copies. Five copies against six pass, since 1.25 × 5
  // = 6.25.
  if (score > 85.0 && std::max(std::fabs(iR - cR), d) < C.w0 / 3.0 &&
      (1.25 * n > m || (info.CurrAMount < 2 && 2.0 * n + info.CurrAMount == m)))
    return true;
  // L8: the far-side sign, in the iterations -1, 0 and 1 only.
  if (FArrayMode == 0 && FAutoNestCount / 2 == 0 && m > 0.0 && std::fabs(d) > incWidth()) C.s = d < 0.0 ? -1 : 1;
  if (C.s > 0 && C.IncPart != nullptr && sameMode && std::fabs(d) > 2.0 * incWidth()) return false;
  // L9: a pair against an incumbent of the other array mode.
  if (m > 0.0 && !sameMode && group->PartCount() == 2 && (cR <= lR || lR < iR)) {
    const double incFill = FDecideShape != nullptr ? FDecideShape->GetFillRatio() : NaN;
    // The candidate's depth per part, two parts to a copy, scaled by the two fill ratios. A depth
    // of 400 with 2 copies is 100 per part; fill ratios of 0.6 and 0.75 make it 80. A part
    // incumbent at 300 / 3 = 100 is worse, so the candidate wins.
    const double q = (incFill / group->GetFillRatio()) * info.AbsHeight / (n * 2.0);
    if (FArrayNestMode % 2 == 1) {
      if (C.IncPart != nullptr && FPartAbsHeight / m > q) return true;
      if (C.IncGroup != nullptr && FGroupAbsHeight / (2.0 * m) > q) return true;
    } else {
      if (FDecideShape == group) return false;
      if (C.IncGroup != nullptr && incScore > 0.98 * score) return false;
      if (cR > lR && n <= 2.0 && FBranchIdx < 0 && m > 6.0 * n) return false;
    }
  }
  // L10: the location search left FGravAbsHeight at MaxSingle.
  if (m > 0.0 && FBranchIdx < 0 && C.IncPart != nullptr && sameMode && FArrayNestMode % 2 == 0 &&
      FGravAbsHeight / C.IB.AreaAbs() > info.AbsHeight / C.CB.AreaAbs())
    return true;
  // L11: the gap class of the plate end.
  if (C.rem > 0.95 * AB.Width()) {
    C.g = 1;
  } else if (FWidthSortList != nullptr && FLeastWidthId >= 0 && FLeastWidthId < FWidthSortList->Count() &&
             std::min(0.35 * C.w0, (*FWidthSortList)[FLeastWidthId]->Width) > C.rem) {
    // The strip left at the plate end is narrower than both the narrowest shape and 0.35 of the
    // first member's width. The next rule uses this class to accept a candidate behind which
    // nothing more fits.
    C.g = -1;
  }
  // L12: nothing fits behind the candidate any more.
  if (C.g == -1 && FAutoNestCount / 2 == 0 && FParts != nullptr && FBigestPartId >= 0 &&
      FBigestPartId < FParts->Count() && (*FParts)[FBigestPartId]->GetHullArea() >= C.FirstShape->GetHullArea() &&
      (m == 0.0 || PB.xmax - iR - 0.01 > C.rem)) {
    return !(C.IncGroup != nullptr && C.IncGroup->IsCommoned() && !group->IsCommoned() &&
             C.IncGroup->GetFillRatio() > group->GetFillRatio());
  }
  // L13.
  if (C.s < 0 && cR > 0.67 * PB.xmax && (n >= static_cast<double>(static_cast<std::int64_t>(m) / 5) || cR <= iR))
    return true;
  return std::nullopt;
}

bool TScatterStrategy::GroupSameAmountRules(TGroupVerdictCall& C) {
  TNestPartGroup* group = C.Group;
  const TSchemeInfo& info = *C.Info;
  const double n = C.n, m = C.m, d = C.d, cR = C.cR, iR = C.iR, lR = C.lR, W = C.W, w0 = C.w0, score = C.Score;
  const TRect2D& AB = C.AB;
  const bool incPart = C.IncPart != nullptr;
  // 1, 2.
  if (incPart && n == 1.0 && FSelectionHeuristics != 7 && std::max(AB.Width(), 2.0 * w0) > d && FAutoNestCount > 5 &&
      FGroupAbsHeight > info.AbsHeight / 2.0 && lR > info.AvgHeight && lR + std::min(AB.Width() / 6.0, W / 2.0) > cR)
    return true;
  // Accepts a group slightly further right when it practically finishes the plate. For a box of
  // 200 by 300 the strip left has to be below min(25, 20, 30) = 20, and the group needs more than
  // two thirds of the incumbent's copies.
  if (incPart && d > 1e-6 && score > 53.0 && 1.5 * n > m &&
      C.rem < std::min({25.0, AB.Width() / 10.0, AB.Height() / 10.0}) && d / n < AB.Width() / 20.0)
    return true;
  // 3.
  if (m > 0.0 && cR > lR + 0.5 * W && FBranchIdx == -1 && d > W) {
    if (lR >= iR) return false;
    if (m == 1.0 && n == 1.0 && incPart && score < 70.0 && d > 1.2 * W && cR - iR > 0.9 * AB.Width() &&
        lR + 0.5 * FNestParam.PartGapDist >= iR)
      return false;
  }
  // 4: the verdict so far.
  C.Verdict = incPart ? FGroupAvgHeight > info.AvgHeight / 2.0 : FGroupAvgHeight > info.AvgHeight;
  // 5: mark a loser behind a group decided at this very angle.
  if (!C.Verdict && incPart && FNestParam.OptimizeCount > 7 && 0.9 * FGroupAvgHeight > info.AvgHeight / (2.0 * n) &&
      C.k > 0) {
    TNestedPart* decided = DecidedPart();
    // The mark counts only if the candidate still loses in the end. The returns below can turn the
    // verdict to true, and AddGroupOptions ignores 11 for a winner.
    if (decided != nullptr && IsGroup(decided->Part()) && decided->GetAngle() == C.RoundAngle) _falseFlag = 11;
  }
  // 6, 7.
  if (m == 0.0) return true;
  if (lR > iR && cR > lR) return C.Verdict;
  if (score < 60.0 && lR + 0.2 * w0 > iR && cR > lR + w0) return C.Verdict;
  // A good group beats a part incumbent even with the worse average height. The two returns above
  // withhold that bonus when the candidate pushes the line on while the incumbent stayed behind it
  // or nearly so.
  return C.Verdict || (incPart && group->IsGoodGroup());
}

bool TScatterStrategy::GroupDifferentAmountRules(TGroupVerdictCall& C) {
  TNestPartGroup* group = C.Group;
  const TSchemeInfo& info = *C.Info;
  const double n = C.n, m = C.m, d = C.d, cR = C.cR, iR = C.iR, lR = C.lR, W = C.W, L = C.L, H = C.H,
               score = C.Score;
  const TRect2D& AB = C.AB;
  const TRect2D& CB = C.CB;
  const bool incPart = C.IncPart != nullptr;
  // 1.
  if (d > AB.Width() / 6.0 && FAutoNestCount < 9 && incPart && FBranchIdx == -1 && score < 75.0 && 0.85 * m > n &&
      cR > iR && (cR - lR) / n > (iR - lR) / m)
    return false;
  // 2: both placements fill their amount.
  if (FArrayAmountEnough && FSchemeAmoutEnough) {
    if (TNestPartGroup* D = C.IncGroup) {
      const double dScore = D->GetScore();
      if (dScore > score + 5.0 && D->YTransRatio(*group, FDecideAngle, C.RoundAngle) > 0) return false;
      if (score > dScore + 5.0 && D->YTransRatio(*D, C.RoundAngle, FDecideAngle) > 0) return true;
    }
    if (FNodeVisited < 0 && C.g == 1 && FDecideShape == group && FCurrPlate->IsRect() && m >= 3.0 && n >= 3.0 &&
        std::fabs(d) > W / 4.0) {
      const TVPoint2DList& trans = *C.Trans;
      const TVPoint2DList& inc = *FTranses;
      const double BH = group->BoundBoxOfAngle(FDecideAngle).Height();
      // The candidate stacks copies at almost full box height while the incumbent's straight
      // column steps less than 0.8 of its own box height. The incumbent, with its overlapping
      // boxes, is kept if the candidate's line is also clearly worse.
      if (d > 0.0 && cR > lR + 0.9 * AB.Width() && n / m < 2.5 && cR - iR > 0.9 * (L - W) &&
          StepY(trans) > 0.9 * AB.Height() && StepY(inc) < 0.8 * BH && StepX(inc) < 1e-6)
        return false;
      if (d < 0.0 && iR > lR + 0.9 * AB.Width() && m / n < 2.5 && iR - cR > 0.9 * (L - W) &&
          StepY(trans) < 0.8 * AB.Height() && StepY(inc) > 0.9 * BH && StepX(inc) < 1e-6)
        return true;
    }
  }
  // 3, 4, 5, 6.
  if ((m == 1.0 || m == 2.0) && lR > iR && cR > lR + AB.Width() / 2.0) return false;
  if (incPart && d > AB.Width() / 2.0 && score < 65.0 && m > 4.0 && m - 2.0 * n < 6.0 && 0.9 * AB.Width() > iR - lR &&
      cR > iR + (n - m / 2.0) * group->GetHullArea() / H)
    return false;
  // Refuses an array that leaves more area unused above and below it than its own box covers. An
  // advance of 400 with 600 of the height free is 240000, against a box of 400 by 400 = 160000.
  if (d > 0.8 * W && m > 0.0 && FBranchIdx < 0 && cR > lR && (cR - lR) * (H - CB.Height()) > CB.AreaAbs())
    return false;
  if (IsUdf(group) && m == 0.0) return true;
  // 7.
  C.Verdict = info.CurrAMount < FLeastPartAmount;
  if (!C.Verdict && C.IncGroup != nullptr && group->IsGoodGroup() && n > m && score > C.IncGroup->GetScore() + 1.0)
    C.Verdict = true;
  return C.Verdict;
}

bool TScatterStrategy::GroupNearlyFullRules(TGroupVerdictCall& C) {
  TNestPartGroup* group = C.Group;
  const TSchemeInfo& info = *C.Info;
  const double n = C.n, m = C.m, d = C.d, cR = C.cR, iR = C.iR, w0 = C.w0, score = C.Score;
  const TRect2D& AB = C.AB;
  const TRect2D& PB = C.PB;
  // 1: further left with no more copies, or not further left with more.
  if ((d < 0.0) == (n <= m)) return std::fabs(d) > 0.1 * AB.Width();
  // 2: against a part incumbent that lies further left.
  if (C.IncPart != nullptr && d > 1e-6) {
    if (group->IsGoodGroup() && d < std::min(AB.Width() / 10.0, 50.0) && 2.0 * n > m && cR < iR + 0.001 * m)
      return true;
    if (score > 52.0 && d / n < AB.Width() / 20.0) {
      if (C.rem < std::min({30.0, AB.Width() / 10.0, AB.Height() / 10.0})) {
        // How much the incumbent leaves at the plate end sets the count needed. Against m = 5, n =
        // 4 passes here because 1.5 × 4 = 6; n = 3 passes only the next test, where the incumbent
        // has to leave less than an eighth of the member width.
        if (1.5 * n > m && PB.xmax - iR > w0 / 4.0) return true;
        if (2.0 * n > m && PB.xmax - iR < w0 / 8.0) return true;
      }
      if (FAutoNestCount > 1 && C.k > 10 && C.rem < AB.Width() / 4.0 && 2.0 * n > m) {
        TAddStrategy* add = FAddStrategy.load();
        TResultManager* mgr = add != nullptr ? add->FResultManager.get() : nullptr;
        TResultTree* node = CurrentNode();
        if (mgr != nullptr && node != nullptr && node != mgr->FRoot && mgr->MaxNestedCountAfter(node, false) < 2.0 * n)
          return true;
      }
    }
  }
  // 3, 4.
  if (IsUdf(group) && m == 0.0) return true;
  return (std::fabs(d) < 1e-6 && info.CurrAMount <= FLeastPartAmount) || d < 0.0;
}

// Receives the final verdict, or the provisional one after an exception in the ladder. The three
// parts are independent, so one candidate can be recorded more than once. Part 3 needs an
// incumbent and is left early otherwise.
void TScatterStrategy::AddGroupOptions(bool Verdict, const TGroupVerdictCall& C) {
  TNestPartGroup* group = C.Group;
  const double n = C.n, m = C.m;
  const TRect2D& PB = C.PB;
  const TRect2D& AB = C.AB;
  TResultTree* parent = CurrentNode();
  auto add = [&](std::unique_ptr<TNestedOption> option, bool byPriority) {
    if (FGoodNodes != nullptr) FGoodNodes->Add(std::move(option), byPriority);
  };
  const bool optimize = FNestParam.OptimizeCount > 7;

  // 1. A rejected candidate marked by the ladder.
  if (!Verdict && optimize && FNodeVisited < 0 &&
      (_falseFlag == 11 || (_falseFlag == 2 && C.cR < C.iR + 1e-6 && n / 2.5 > C.Info->CurrAMount)))
    add(std::make_unique<TNestedOption>(group, FCurrPlate, parent, C.Trans, C.RoundAngle, FSchemeCoedge),
        FAutoNestCount < 9);
  // 2. The first row of a winning array, to be replayed as a block.
  if (Verdict && optimize && IsFreeRot(group) && FNodeVisited < 0 && n > 9.0 && n < 80.0 &&
      FCurrPlate->ShortEdgeAlongY()) {
    const std::int32_t j = ArrayNestLayout0(*C.Trans);
    if (j >= 3) {
      const TVPoint2DList row = Snip(*C.Trans, 0, j + 1);
      add(std::make_unique<TNestedOption>(group, FCurrPlate, parent, &row, C.RoundAngle, 5, 2, FSchemeCoedge), true);
    }
  }
  // 3. An array turned by a quarter against one of few rows.
  if (!(m > 0.0 && FLastVisited == -1)) return;
  if (!((IsFreeRot(FDecideShape) && IsFreeRot(group)) || (FUseRectArray == 3 && C.IncGroup != nullptr))) return;
  // The difference is rounded first, so the comparison with 90 is exact. It is directed: a
  // candidate at 90 against an incumbent at 0 qualifies, while the reverse gives 270 and does not.
  if (TMathUtils::NormDeg(std::nearbyint(C.RoundAngle - FDecideAngle)) != 90.0 || !FCurrPlate->ShortEdgeAlongY())
    return;
  _temp1 = ArrayRowCount(*FTranses);
  _temp2 = ArrayRowCount(*C.Trans);
  // The counts are taken over as doubles so that the quotients below are not cut to integers: 5
  // rows against 2 give 2.5 and exceed 2.1, while 4 against 2 do not.
  const double rowsInc = _temp1, rowsCand = _temp2;
  if (Verdict) {
    // The winner has many rows, so the beaten incumbent with few rows is kept as an option. The
    // plate has to be higher than the winner's rows plus a quarter of a box.
    if (FBranchIdx < 0 && PB.Height() > (rowsCand + 0.25) * AB.Height() &&
        TMathUtils::IsInRange(rowsInc, 1, 3, true, false) && rowsCand / rowsInc > 2.1 && rowsCand <= 5.0)
      add(std::make_unique<TNestedOption>(FDecideShape, FCurrPlate, parent, FTranses.get(), FDecideAngle, 2, 3, 0),
          true);
    return;
  }
  // The reverse case: the losing candidate has few rows and is kept itself. Here the free height
  // below it has to exceed 0.9 of the first member's width.
  if (FNodeVisited < 0 && C.CB.ymin - PB.ymin > 0.9 * C.w0 && TMathUtils::IsInRange(rowsCand, 1, 3, true, false) &&
      rowsInc / rowsCand > 2.1 && rowsInc <= 5.0)
    add(std::make_unique<TNestedOption>(group, FCurrPlate, parent, C.Trans, C.Angle, 2, 3, 0), true);
}

}  // namespace quorvan
