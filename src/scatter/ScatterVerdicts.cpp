// Placement verdicts of the scatter placement: the figures of a candidate, the avoid test, the
// rule ladder (early rules, selection-code rules, general rules, then the room-left or the
// nearly-full regime), the next-rotation test, the two column measures and the recording of close
// losers as options for later branches.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <polyclipping/clipper.hpp>

#include "engine/NestEngine.h"
#include "jobmodel/GroupCluster.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/NestPart.h"
#include "jobmodel/NestPlate.h"
#include "jobmodel/PartGroup.h"
#include "jobmodel/PartShapes.h"
#include "platform/geometry/PathUtils.h"
#include "scatter/ScatterStrategy.h"
#include "strategy/AddStrategy.h"
#include "strategy/AreaEnlighten.h"
#include "strategy/ResultManager.h"

namespace quorvan {

namespace {

double Rad(double Degrees) { return Degrees * std::numbers::pi / 180.0; }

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
  const TPath box = TAreaEnlighten::BoundBoxToPath(Rect, true);
  if (box.empty()) return PathsArea(Union);
  ClipperLib::cInt x0 = box[0].X, x1 = box[0].X, y0 = box[0].Y, y1 = box[0].Y;
  for (const TIntPoint& q : box) {
    x0 = std::min(x0, q.X);
    x1 = std::max(x1, q.X);
    y0 = std::min(y0, q.Y);
    y1 = std::max(y1, q.Y);
  }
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
    if (px1 < x0 || px0 > x1 || py1 < y0 || py0 > y1) continue;
    clipper.AddPath(p, ClipperLib::ptClip, true);
  }
  TPaths uncovered;
  clipper.Execute(ClipperLib::ctDifference, uncovered, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return PathsArea(Union) + PathsArea(uncovered);
}

bool IsGroup(const TNestPartShape* Shape) { return dynamic_cast<const TNestPartGroup*>(Shape) != nullptr; }
bool IsPart(const TNestPartShape* Shape) { return dynamic_cast<const TNestPart*>(Shape) != nullptr; }

}  // namespace

bool TScatterStrategy::SchemeEvaluate(TNestPartShape* Shape, double Angle, const TVPoint2DList& Transes,
                                      TSchemeInfo& Info) {
  Info.NestAngle = Angle;
  Info.FillHoleNest = FNestingFillHole;
  if (Transes.empty()) return false;
  if (Shape == nullptr || FCurrPlate == nullptr) throw ENestError("Error in FUNC[SchemeEvaluate]");
  _falseFlag = 0;

  TVerdictCall c;
  c.Shape = Shape;
  c.Angle = Angle;
  c.RoundAngle = static_cast<std::int32_t>(std::nearbyint(Angle));
  c.Trans = &Transes;
  c.Info = &Info;
  c.n = static_cast<double>(Transes.size());
  c.m = FTranses != nullptr ? static_cast<double>(FTranses->size()) : 0.0;
  c.k = FCurrPlate->NestedParts().Count();

  TAddStrategy* add = FAddStrategy.load();
  TResultManager* mgr = add != nullptr ? add->FResultManager.get() : nullptr;

  // The avoid test: a repeat of an explored child of the current node.
  FNodeVisited = mgr != nullptr ? mgr->IsPlaceAvoidNode(Shape, FCurrPlate, Transes, Angle) : -1;
  if (FNodeVisited >= 0) {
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

  c.AB = FAnglePartBnd;
  c.CB = TAreaEnlighten::AnglePartTransBnd(Transes, c.AB);
  FSchemeNestingBnd = c.CB;
  FNestingLineRight = c.CB.xmax;

  Info.NFPHasHole = FCurrNfps != nullptr && NFPHasHole(*FCurrNfps);
  Info.CurrAMount = Shape->GetAmount() - static_cast<std::int32_t>(Transes.size()) * FCurrPlate->Ratio();
  double sumX = 0.0;
  for (const TPoint2D& t : Transes) sumX += t.x;
  Info.AvgHeight = Shape->XGravity(c.RoundAngle) + sumX / c.n;
  Info.AbsHeight = Info.AvgHeight - c.CB.xmin;

  c.W = Shape->GetWidth();
  c.G = Shape->GetGapDist();
  c.L = Shape->Length();
  c.FR = Shape->GetFillRatio();
  c.PB = FCurrPlateBnd;
  c.H = FCurrPlateHeight;
  c.IB = FSchemeBnd;
  c.cR = FNestingLineRight;
  c.iR = FLineRight;
  c.lR = FLastLineRight;
  c.d = Info.AvgHeight - FGravAvgHeight;
  c.rem = c.PB.xmax - c.cR;

  const bool verdict = VerdictLadder(c);
  AddGoodOptions(verdict, c);
  return verdict;
}

bool TScatterStrategy::VerdictLadder(TVerdictCall& C) {
  if (std::optional<bool> v = EarlyRules(C)) return *v;
  if (std::optional<bool> v = SelectionRules(C)) return *v;
  if (std::optional<bool> v = GeneralRules(C)) return *v;
  TAddStrategy* add = FAddStrategy.load();
  const double enough = add != nullptr && add->FAreaEnlighten != nullptr
                            ? add->FAreaEnlighten->RemainEnough(C.cR, C.PB)
                            : MaxSingle;
  return enough > 1.0 ? RoomLeftRules(C) : NearlyFullRules(C);
}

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
  if (C.m > 0.0 && FPlacementHeuristics == 5) return FGravAvgHeight / C.m > info.AvgHeight / C.n;
  if (FSelectionHeuristics == 7) {
    if (FUseRegular == 3) return true;
    if (FUseBestGroupPart && FUseRegular == 2) return C.d < 0.0;
  }
  return std::nullopt;
}

std::optional<bool> TScatterStrategy::SelectionRules(TVerdictCall& C) {
  TNestPartShape* shape = C.Shape;
  const TSchemeInfo& info = *C.Info;
  const double n = C.n, m = C.m, d = C.d, cR = C.cR, iR = C.iR, lR = C.lR;
  const TRect2D& PB = C.PB;
  switch (FSelectionHeuristics) {
    case 6:
      if (FIsLastRot && m == 0.0) return true;
      if (cR > lR + 1e-6 && FNestParam.RotStep <= 90 && PB.ymax - C.CB.ymax > 0.5 * PB.Height() &&
          C.L > C.CB.ymin - PB.ymin && PB.xmax - cR > C.W + C.G && NextAngleCanNest(shape, C.RoundAngle))
        return false;
      if (m == 0.0) return true;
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
      if (std::fabs(a) < 0.01 * shape->GetHullArea()) return d < 0.0;
      return a < 0.0;
    }
    case 13: {
      if (m == 0.0) return true;
      const bool candBehind = lR + 0.001 > cR;
      const bool incBehind = lR + 0.001 > iR;
      if (candBehind != incBehind) return lR > cR;
      const double s1 = shape->CalcArrayScore(Rad(C.Angle));
      const double s2 = shape->CalcArrayScore(Rad(FDecideAngle));
      if (s1 > 0.99 && s2 > 0.99) return d < 0.0;
      if ((s1 <= 0.99) != (s2 <= 0.99)) return s1 <= 0.99;
      if ((n == 1.0) != (m == 1.0)) return n != 1.0;
      return (FGravAvgHeight - PB.xmin) / m > (info.AvgHeight - PB.xmin) / n;
    }
    case 16: {
      if (m == 0.0) return std::nullopt;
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
    return (iR - lR) / m > (cR - lR) / n;
  }
  // G3.
  if (FSelectionHeuristics == 2) {
    if (FPlacementHeuristics == 2 && FGravAvgHeight < MaxSingle) return d > 0.0;
    return d < 0.0;
  }
  // G4: a repeat of an explored branch loses unless its additional lists carry far more copies.
  if (FNodeVisited >= 0 && m > 0.0) {
    if (candOther > 2.0 && incOther > 2.0) {
      const double a = n + candOther, b = m + incOther;
      if (a / b > 1.25 && (a / b) * (a - b) > 9.0) return true;
    }
    return false;
  }
  // G5, G6.
  if (C.Avoid && !(shape->IsLock() && FAvoidCount == shape->RotLimit())) return false;
  if (FNodeVisited < 0 && m == 0.0) return true;
  // G7.
  if (incOther > 0.0 && candOther > 0.0) {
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
      const double r = TAreaEnlighten::AnglePartScatter(*C.Trans, CB).AreaAbs() / n / C.AB.AreaAbs();
      if (r < 0.55 || (r < 0.72 && n < 5.0)) {
        FBreakSignal = true;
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
    const double lh = C.L / H;
    if (0.5 < lh && lh < 0.75) {
      if (m == 1.0 && n > 3.0 && C.CB.Height() > H - W && iR > lR && 0.75 * FPartAbsHeight / m > info.AbsHeight / n)
        return true;
      if (m > 3.0 && n == 1.0 && cR > lR && C.IB.Height() > H - W && 0.75 * info.AbsHeight / n > FPartAbsHeight / m)
        return false;
    }
    if (FAutoNestCount > 0 && FAutoNestCount % 2 == 1) return d < 0.0 && iR + 2.0 * W > cR;
  }
  // R5 to R7 by the amount left.
  if (info.CurrAMount == FLeastShapeAmount) return SameAmountRules(C);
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
    const double B = lR + W + 1.5 * C.G;
    if (cR > B && B > iR) return false;
    if (iR > B && B > cR) return true;
    return d < 0.0;
  }
  // R5.6.
  TGroupClusterDict* groups = add != nullptr ? add->FPartGroupDict : nullptr;
  if (IsPart(FDecideShape) && FNodeVisited < 0 && n / m > 0.85 && 0.0 < d && d < AB.Width() / 50.0 && FR > 0.65 &&
      !(groups != nullptr && groups->HasNotBadRegGroup(shape)) && iR - std::max(FR, 0.9) * d * m > cR)
    return true;
  // R5.7.
  const double q = std::fabs(cR - iR) / W;
  if (FGravAvgHeight < MaxSingle && q > 1.0 && (FAutoNestCount > 5 || q > 2.0)) return iR > cR;
  // R5.8.
  if (std::fabs(n / m - 1.0) < 0.12) {
    const bool v = (iR / m - cR / n) / std::max(FR, 0.5) > d;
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
  if ((std::fabs(d) < 0.06 * W || std::fabs(d) < std::min(10.0, FNestParam.PartGapDist)) &&
      std::abs(ni - mi) <= std::min(9, mi / 3 + 1)) {
    if (lR > cR && iR > lR) return true;
    if (cR > lR && lR > iR) return false;
  } else if (0.0 < d && d < W / 4.0 && n == m && m < 3.0 && lR > cR && iR > lR) {
    return true;
  }
  // T7.
  if (m > 0.0 && cR > lR && iR > lR && PB.xmax - lR > W) {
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
    const double pi = (iR - lR) * H / m, pc = (cR - lR) * H / n;
    const std::int32_t ratio = std::max(FCurrPlate->Ratio(), 1);
    auto slender = [&] {
      const std::uint8_t f = shape->GetShapeFeature();
      return f == 4 || f == 5;
    };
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
  auto recordIncumbent = [&](std::uint8_t type, std::uint8_t prio) {
    record(FDecideShape, FTranses.get(), FDecideAngle, type, prio);
  };

  // Step 1: a single copy turned half round against a single-copy incumbent of the same shape.
  if (FNestParam.StrategyLevel != 0 && m == 1.0 && n == 1.0 && FDecideShape == shape && FCurrPlate->IsRect() &&
      C.FR > 0.5 && std::fabs(C.CB.ymax - C.IB.ymax) > std::max(W, H / 4.0) && C.k > 5 &&
      shape->OccupiedArea(true) > PB.AreaAbs() / 50.0 && std::fabs(NormDeg(FDecideAngle - C.Angle) - 180.0) <= 0.01) {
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
  if ((FCurrPlate->GetWidth() / Shape->GetWidth() + FCurrPlate->GetLength() / Shape->Length()) * 1.1 * hull <
          emptyArea &&
      6.0 * hull < emptyArea && box.Height() < FCurrPlateBnd.Height() && box.Width() < FCurrPlateBnd.Width())
    return true;
  TNestGeometricPack* pack = Shape->GetGeometricInfo();
  if (pack == nullptr) return false;
  const TNFP region = Shape->GetNestEngine().CalcPartPackAllNFP(*pack, Rad(a), *FCurrPlate, FNfpRequired, true,
                                                                  true, false);
  return !region.Paths.empty();
}

double TScatterStrategy::ColumnRestHeight(const TVPoint2DList& Trans) const {
  if (FUseRectArray != 0 || Trans.size() < 2) return MaxSingle;
  return FCurrPlateHeight - (std::fabs(Trans.back().y - Trans.front().y) + FAnglePartBnd.Height());
}

bool TScatterStrategy::ColumnStripEmpty() {
  const TRect2D& CB = FSchemeNestingBnd;
  const double H = FCurrPlateHeight;
  const double q = CB.Height() / H;
  if (!(0.5 < q && q < 0.66 && H - CB.Height() > 2.0 * CB.Width())) return false;
  if (FCurrPlate == nullptr || FNestDoc == nullptr || FNestDoc->FNestEngine == nullptr) return false;
  const TRect2D strip(CB.xmin + 0.1, FCurrPlateBnd.ymin + 0.1, CB.xmax - 0.1, FCurrPlateBnd.ymax - 0.1);
  return FNestDoc->FNestEngine->GetNestedPartByBoundbox(*FCurrPlate, strip).empty();
}

}  // namespace quorvan
