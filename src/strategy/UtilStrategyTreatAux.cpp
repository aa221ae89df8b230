// What treating and placing one part decide besides the placement itself: the exception
// treatment through a simplified outline and the left anchors of a region, the active exit that
// lets a following shape go first, the learning hooks of a placement and a decision, the plate's
// suite ratio, the rect-array-12 test, the new-corner search of the free-angle nest and the
// scatter start angle.
//
// Contract of the unit:
// - ExceptionTreat frees its simplified part and pack on every way out (both are locals).
// - ChooseLeftAnchors lays the anchors with the lattice routine ArrayNest of the nesting maths
//   (lines of the column step from the top down, at most n positions).
// - CalcStartAngle fills the box cache through BoundBoxOfAngle, which holds the shape's first
//   critical section and leaves it on every path; a failing smart rotation is swallowed and the
//   fallback start angle taken.
// - The suite damping rounds halves to even.
#include <algorithm>
#include <cmath>
#include <limits>

#include <polyclipping/clipper.hpp>

#include "engine/EngineIntf.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/UdfGroup.h"
#include "platform/geometry/PathNormalize.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NestAlgo.h"
#include "platform/rtl/Interface.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

constexpr double MaxDouble = std::numeric_limits<double>::max();
// Largest finite float value. LearnFromCurrDecide reads an FArrayLineRight above it as a line that
// has not been recorded yet.
constexpr double MaxSingle = 3.4028234663852886e38;
constexpr double Pi = 3.14159265358979323846;

// Never answers less than 1, even without a plate, so it can be used as a divisor without a check.
std::int32_t RatioOf(const TNestPlate* Plate) { return Plate != nullptr ? std::max(1, Plate->Ratio()) : 1; }

// a(S): copies per plate copy.
std::int32_t PerPlate(TNestPartShape* S, const TNestPlate* Plate) { return S->GetAmount() / RatioOf(Plate); }

// Radians of a whole-degree angle in single precision, as the engine takes them.
double SingleRadian(std::int32_t Angle) {
  // The product is formed in double and narrowed once, so equal whole degrees give identical
  // radians; 90 becomes the float nearest to pi/2.
  return static_cast<double>(static_cast<float>(static_cast<double>(Angle) * Pi / 180.0));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Exception treatment and left anchors

std::int32_t TUtilStrategy::ExceptionTreat(TNestPartShape* Shape, TVPoint2DList& Transes, std::int32_t Mode,
                                           std::int32_t RotIdx) {
  // The answer is a rotation index, not an angle: -2 means that no simplified outline exists for
  // this mode and shape, -1 that no rotation gave an accepted position.
  if (Shape == nullptr || FCurrPlate == nullptr) throw ENestError("Error in FUNC[ExceptionTreat]");
  std::int32_t result = -1;
  std::unique_ptr<TNeNestPart> simple;
  if (Mode == 1) {
    TNestGeometricPack* own = Shape->GetGeometricInfo();
    if (own == nullptr) throw ENestError("Error in FUNC[ExceptionTreat]");
    // Mode 1 replaces the shape by its bounding box at angle 0, grown by 0.001.
    simple = std::make_unique<TNeNestPart>(own->BoundBox(0.0).InflatedRect(0.001));
  } else if (Mode == 3 && dynamic_cast<TNestPart*>(Shape) != nullptr) {
    simple = static_cast<TNestPart*>(Shape)->CreateOutlineNePart();
  } else {
    return -2;
  }
  TNestGeometricPack pack(Shape->GetNestEngine());
  // The pack gets a non-owning handle to the outline. simple is declared before pack and therefore
  // destroyed after it, so the handle stays valid for the pack's whole life; keep that order.
  pack.Add(NoRefShared<IENestPart>(simple.get()), TPoint2D(), 0.0);

  double best = MaxDouble;
  std::int32_t first = 0, last = std::min(1, Shape->RotCount());
  std::int32_t step = RotStep();
  // A given RotIdx narrows the loop to that single rotation. For UDF groups the step is then 90
  // unless RotStep is 180, so RotIdx 1 with an initial angle of 0 tests 90 degrees.
  if (RotIdx >= 0) {
    first = last = RotIdx;
    if (RotStep() != 180 && (dynamic_cast<TUdfGroup*>(Shape) != nullptr || IsUdfGroup(Shape))) step = 90;
  }
  for (std::int32_t i = first; i <= last; ++i) {
    const std::int32_t angle = i * step + FInitialAngle;
    TNFP nfp = pack.NestEngine().CalcPartPackAllNFP(pack, SingleRadian(angle), *FCurrPlate, ntCoarse, true, true,
                                                    false);
    if (nfp.Paths.empty()) continue;
    // The decision fields change only when a position is accepted, so a call that answers -1 or -2
    // leaves the earlier decision standing. If both rotations are accepted, the later one wins and
    // its index is returned.
    if (RenewBetterResults0(nfp.Paths, Shape, angle, best, Transes)) {
      FDecideAngle = angle;
      FDecideShape = Shape;
      result = i;
    }
  }
  return result;
}

TVPoint2DList TUtilStrategy::ChooseLeftAnchors(TNestPartShape* Shape, std::int32_t Angle, const TPaths& Paths) {
  TVPoint2DList result;
  if (Shape == nullptr) return result;
  const TRect2D B = Shape->BoundBoxOfAngle(Angle);
  const double gap = Shape->GetGapDist();
  // One column step is the rotated box height plus the part gap: a height of 40 with a gap of 5
  // puts neighbours 45 apart.
  const TPoint2D column(0.0, B.Height() + gap);
  TPoint2D row(0.0, 0.0);
  const TPathsList G = NormalizePaths(Paths);
  // Only the first normalized group is used, and its first ring supplies the start points, so both
  // must exist before they are indexed.
  if (G.empty() || G[0].empty()) return result;
  const TPaths& F = G[0];
  TPaths O;
  {
    ClipperLib::ClipperOffset off(2.0, 0.25);
    off.AddPaths(F, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
    off.Execute(O, 0.005);
  }
  if (O.empty()) return result;
  const TPoint2D start = TPathUtils::CreatePoint2D(TPathUtils::LeftTopPoint(F[0]));
  // Wanted positions for one copy of the plate: 100 parts at a plate ratio of 4 ask for 25.
  const std::int32_t n = Shape->GetAmount() / RatioOf(FCurrPlate);
  // The signed ring areas are added before fabs is taken, so rings of opposite orientation, such
  // as holes, reduce the total whichever way the outer ring runs.
  double areaF = 0.0;
  for (const TPath& p : F) areaF += ClipperLib::Area(p);
  // The row step stays zero, which leaves a single column, unless both counts are very large.
  // NestedEvaluate runs only when n already exceeds 20000.
  if (n > 20000 && Shape->NestedEvaluate(std::fabs(areaF) / 1e10, true) > 18000) row = TPoint2D(B.Width() + gap, 0.0);
  result = ArrayNest(O, start, true, column, row, n);
  // A lone position although more than ten are wanted suggests a poor start corner on an outline
  // of more than six points. The search is repeated from the top-left point and replaces the first
  // result only if it finds more positions.
  if (result.size() == 1 && n > 10 && F[0].size() > 6) {
    std::int32_t idx = -1;
    const TPoint2D start2 = TPathUtils::CreatePoint2D(TPathUtils::TopLeftPoint(F[0], idx));
    TVPoint2DList second = ArrayNest(O, start2, true, column, row, n);
    if (second.size() > result.size()) result = std::move(second);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Active exit

double TUtilStrategy::AverageRight(double Offset, const TVPoint2DList& Transes) {
  // Without positions there is no average; the largest double makes such a candidate lose any
  // comparison for the smaller right edge and avoids a division by zero.
  if (Transes.empty()) return MaxDouble;
  double sum = 0.0;
  for (const TPoint2D& p : Transes) sum += p.x;
  return Offset + sum / static_cast<double>(Transes.size());
}

// True means that the current shape should give way to a following one. Rules 1 and 2 can only
// answer true, and when they don't fire control falls through to rule 3, which settles the answer.
// The members _d1 and _int1 serve as scratch and are overwritten on the way.
bool TUtilStrategy::ActiveExitTreat(TNestPartShape* Shape) {
  if (Shape == nullptr || FCurrPlate == nullptr) return false;
  TResultManager* mgr = NestTree();
  const TResultTree* node = mgr->FCurrNode;
  // Guard.
  if (RotStep() > 90 || Shape->IsLock() || FPartIdx + 1 >= FParts->Count() ||
      (node == mgr->FRoot && !FCurrPlate->IsRect()))
    return false;
  // The guard has already established that FPartIdx + 1 is a valid index.
  TNestPartShape* N = (*FParts)[FPartIdx + 1];
  const std::int32_t np = FNestParam.NestPriority;
  const std::size_t t = FTranses->size();
  const double H = FCurrPlateHeight;
  const double X = FCurrPlateBnd.xmax;
  const double E = FAddStrategy.load()->FAreaEnlighten->FCurrEmptyArea;
  // a is the number of copies due on one plate copy and c the estimate of NestedEvaluate for the
  // current empty area E; the rules compare the two to see whether a part could use up the space.
  auto a = [&](TNestPartShape* S) { return PerPlate(S, FCurrPlate); };
  auto c = [&](TNestPartShape* S) { return S->NestedEvaluate(E, true); };
  // With a negative NestPriority setting priorities are ignored, and no part counts as having
  // another one.
  const bool otherPriority = np >= 0 && N->GetNestPriority() != Shape->GetNestPriority();

  // Rule 1: thin strips of a long shape.
  if (FSelectionHeuristics == 9 && t == 1 && Shape->Length() < H / 3.0 && !otherPriority) {
    // nBox is tested before its root is used as a divisor. With H = 1000 and a box area of 400 the
    // last condition is 3 * 1000 / 20 = 150, so the next part needs more than 150 copies per
    // plate.
    const double nBox = N->BoundBox().AreaAbs();
    if (FLastLineRight + Shape->GetWidth() / 8.0 < FLineRight && N->GetHullArea() > Shape->GetHullArea() / 10.0 &&
        a(N) > 20 && nBox > 0.0 && a(N) > 3.0 * H / std::sqrt(nBox)) {
      const double own = Shape->UnnestedHull(false);
      // If the current shape has no unnested hull left, the ratio becomes the largest double and
      // the exit is taken. Otherwise a ratio of 4 with hull areas of 75 to 100 gives 3.0, which
      // passes the 2.8 limit.
      _d1 = own > 0.0 ? N->UnnestedHull(false) / own : MaxDouble;
      if (_d1 > 6.5 || (_d1 > 3.0 && _d1 * N->GetHullArea() / Shape->GetHullArea() > 2.8)) return true;
    }
  }
  // Rule 2: few copies of a poorly filling shape.
  const std::uint8_t feature = Shape->GetShapeFeature();
  if (FDecideShape == Shape && FAutoNestCount <= 2 && FSelectionHeuristics == 0 &&
      (t == 1 || (t < 5 && (feature == 4 || feature == 5) && std::hypot(Shape->MabbEdgeVec(true).x, Shape->MabbEdgeVec(true).y) < H / 7.0))) {
    const double gapLine = std::max(1.0, FNestParam.PartGapDist);
    if (Shape->GetFillRatio() < 0.35 && FLineRight > FLastLineRight + gapLine &&
        FLastLineRight + Shape->Length() + Shape->GetGapDist() < X && FLineRight + Shape->GetWidth() < X) {
      _int1 = a(Shape);
      // Five copies pass only if the estimate exceeds 50 and half a full column holds more than
      // five.
      if (_int1 < 12 && _int1 < c(Shape) / 10.0 && _int1 < Shape->YColCountMax(H) / 2) {
        // Unlike the other rules this one looks at all later parts, not just the next, and accepts
        // any of matching priority whose copies exceed both 20 and the estimate.
        for (std::int32_t j = FPartIdx + 1; j < FParts->Count(); ++j) {
          TNestPartShape* M = (*FParts)[j];
          if (np >= 0 && M->GetNestPriority() != Shape->GetNestPriority()) continue;
          if (a(M) > 20 && c(M) < a(M)) return true;
        }
      }
    }
  }
  // Rule 3: general case.
  if (FSelectionHeuristics == 10 || FSelectionHeuristics == 12) return false;
  if (FArrayNestSchemeMode != 0 && FArrayNestSchemeMode != 1) return false;
  // This check must stay ahead of the next lines, which read the copies and the box of
  // FDecideShape.
  if (FDecideShape == nullptr) return false;
  if (t != 1 && static_cast<std::int64_t>(t) != a(FDecideShape)) return false;
  const double h = FDecideShape->BoundBoxOfAngle(FDecideAngle).Height();
  const double fill = Shape->GetFillRatio();
  // The height condition demands free room above the scheme: with H = 1000, h = 100 and fill 0.5
  // the factor is 2.0 and the scheme must stay below 800. Below a fill of 0.45 the factor stays at
  // 1.8.
  if (!(FNestParam.PartGapDist < 10.0 && fill < 0.85 && feature != 2 &&
        FLineRight > FLastLineRight + std::max(1.0, FNestParam.PartGapDist) &&
        FLineRight + 3.0 * Shape->GetWidth() < X && node->DecideShape() == Shape &&
        dynamic_cast<TNestPart*>(Shape) != nullptr && static_cast<std::int64_t>(t) < node->FirstCount() - 1 &&
        !FSchemeAmoutEnough && FSchemeBnd.Height() < H - std::max(4.0 * fill, 1.8) * h))
    return false;
  if (otherPriority) return false;
  if (!(5.0 * h < H && dynamic_cast<TNestPart*>(N) != nullptr &&
        N->GetRegularRatio() > 0.65 * Shape->GetRegularRatio()))
    return false;
  _int1 = a(N);
  // The next part needs more than six times as many copies as were just placed: after 5
  // placements, at least 31.
  if (!(_int1 > 20 && 6 * static_cast<std::int64_t>(t) < _int1)) return false;
  if (_int1 > c(N)) return true;
  return _int1 >= 41 && N->GetHullArea() > Shape->GetHullArea() / 10.0 && _int1 > 6 * N->YColCountMax(H);
}

// ---------------------------------------------------------------------------------------------
// Learning from placements and decisions

void TUtilStrategy::LearnFromPlacePart() {
  TResultTree* node = NestTree()->FCurrNode;
  // The index tests make both FPartIdx and FPartIdx - 1 valid below, and the last test makes sure
  // that a first nested part exists.
  if (FNestParam.OptimizeCount < 8 || FTreatMode == 2 || FPlateIdx >= 3 || FPartIdx <= 0 ||
      FPartIdx >= FParts->Count() || node == nullptr || node->NestedParts().Empty())
    return;
  TNestPartShape* cur = (*FParts)[FPartIdx];
  TNestPartShape* prev = (*FParts)[FPartIdx - 1];
  if (node->NestedParts()[0]->Part() != prev) return;
  // The three fields describe one proposal, to swap the current part with its predecessor at this
  // node, and are therefore written together.
  auto propose = [&] {
    FNestIdx = FPartIdx;
    FSwapIdx = FPartIdx - 1;
    FNestNode = node;
  };
  const double hp = prev->GetHullArea(), hc = cur->GetHullArea();
  const double bp = prev->BoundBox().AreaAbs(), bc = cur->BoundBox().AreaAbs();
  // First case: the predecessor is used up after a single placement and the two parts are of
  // similar size. Hull areas of 100 and 75 differ by 0.25 and pass the 0.3 limit. The positive
  // area tests protect the divisions.
  if (prev->GetAmount() == 0 && node->NestedParts().Count() == 1 && hp > 0.0 && bp > 0.0 &&
      std::fabs(hp - hc) / hp < 0.3 && std::fabs(bp - bc) / bp < 0.22) {
    propose();
    return;
  }
  if (node->GetBranchId() != FAutoNestCount && FRectRatio < 3 && FPartIdx > 1 && hc > 0.55 * hp &&
      hp * 1.05 * node->NestedParts().Count() < hc * cur->GetAmount())
    propose();
}

// Four independent checks each may record a node to return to. B and D both need an empty
// FBackTraceNode, so a node set by B also keeps D from running in the same call.
void TUtilStrategy::LearnFromCurrDecide() {
  if (FNestParam.StrategyLevel == 0 || FTranses->empty() || FCurrPlate == nullptr || !FCurrPlate->IsRect()) return;
  TResultManager* mgr = NestTree();
  TResultTree* node = mgr->FCurrNode;
  TNestPartShape* shape = FDecideShape;
  if (node == nullptr || shape == nullptr) return;
  TNestPart* asPart = dynamic_cast<TNestPart*>(shape);
  TNestPartGroup* asGroup = dynamic_cast<TNestPartGroup*>(shape);
  const std::size_t t = FTranses->size();

  // A. Column point.
  if (FSelectionHeuristics == 13 && asPart != nullptr && FLineRight > FLastLineRight + 0.001 &&
      FGoodBackTraces->NodeCount(8, FAutoNestCount) < 1 && t == 1 &&
      (shape->GetShapeFeature() == 4 || shape->GetShapeFeature() == 5)) {
    // Records amounts that fill a column badly or spill well over it: with 20 to a column, fewer
    // than 10 copies or 34 and more.
    _int1 = shape->YColCountMax(FCurrPlateHeight);
    if (shape->GetAmount() < _int1 / 2.0 || shape->GetAmount() >= 1.7 * _int1)
      FGoodBackTraces->push_back(TBackTraceNode::Create(node, 8));
  }

  // B. Group point.
  if (FAutoNestCount < 5 && FNestParam.OptimizeCount > 7 && !FBackTraceNode.IsValid() && FSelectionHeuristics != 12 &&
      FParts->Count() > 1 && asGroup != nullptr && FPartIdx < FParts->Count() - 1 &&
      FGoodBackTraces->FindNode(6, FAutoNestCount) == -1 && FPartIdx >= 0) {
    TNestPartShape* cur = (*FParts)[FPartIdx];
    const bool untouched = cur->GetTotal() == cur->GetAmount();
    const TBasicNode* parent = node->Parent();
    // Accepts the node if no copy of the current part has been used yet, or if the parent decided
    // on another part. The second case also guarantees the parent that is read further down.
    const bool go = untouched || (parent != nullptr && parent->DecideShape() != cur);
    if (go && t > 3 && shape->GetAmount() / static_cast<double>(t) > 3.1 &&
        FCurrPlateBnd.xmax - 1.1 * shape->Length() > FSchemeBnd.xmax && FGoodBackTraces->NodeCount(6) < 3 &&
        AllowRot() < 90 && asGroup->GetScore() > 60.0) {
      const double s = shape->CalcArrayScore(FDecideAngle * Pi / 180.0);
      // The score at the angle turned by 90 degrees is computed only when the first score is above
      // 0.99.
      const bool arrayTest = s < 0.81 || (s > 0.99 && shape->CalcArrayScore((FDecideAngle + 90.0) * Pi / 180.0) < 0.81);
      if (arrayTest) {
        TResultTree* at = untouched ? node : dynamic_cast<TResultTree*>(node->Parent());
        FBackTraceNode = TBackTraceNode::Create(at, 6);
        if (FBackTraceNode.IsValid() &&
            std::find(FGoodBackTraces->begin(), FGoodBackTraces->end(), FBackTraceNode) == FGoodBackTraces->end()) {
          FGoodBackTraces->push_back(FBackTraceNode);
          // In the first two iterations the same entry is deliberately put in the list twice, past
          // the duplicate test above.
          if (FAutoNestCount < 2) FGoodBackTraces->push_back(FBackTraceNode);
        }
      }
    }
  }

  // C. Inside point.
  if (FAutoNestCount >= 20 && FNestParam.OptimizeCount > 8 && FNestParam.AngleStep <= 90 && mgr->ResultCount() > 10 &&
      node->Parent() != nullptr && asPart != nullptr && t == 1 && shape->RotLimit() < 2) {
    const std::int32_t onPlate = FCurrPlate->NestedParts().Count();
    const TPoint2D tr = FTranses->front();
    if (onPlate >= 3 && onPlate <= 5 && FLastLineRight - shape->GetWidth() > FLineRight &&
        !FCurrPlate->IsNestedToEdge(shape, FDecideAngle, tr) && shape->GetFillRatio() > 0.65 &&
        shape->GetFillRatio() < 0.85 && shape->GetWidth() > FCurrPlateHeight / 2.3 && FParts->Count() > 6 &&
        FParts->Count() - FParts->RectShapeCount() > 6 && FCurrPlate->NestedParts().PartCount() >= 3 &&
        !mgr->FResults.empty() && FPlateIdx + 1 >= mgr->FResults[0]->PlateCount - 1 &&
        FCurrPlate->InnerNestedTo(shape, FDecideAngle, tr) == nullptr) {
      const std::int32_t n = FGoodBackTraces->NodeCount(1);
      // Up to two such points are added freely; a third is added only if this node is not among
      // them yet.
      if (n <= 1 || (n == 2 && FGoodBackTraces->IndexOfSameNode(1, node) == -1))
        FGoodBackTraces->push_back(TBackTraceNode::Create(node, 1));
    }
  }

  // D. Array point (once in the life of the strategy).
  if (!FBackTraceNode.IsValid() && FUseRectArray == 2 && asGroup != nullptr && FArrayLineRight > MaxSingle &&
      IsYAlignArray(*FTranses) && FPartIdx >= 0 && FPartIdx < FParts->Count() &&
      FCurrPlateBnd.xmax - FLineRight < (*FParts)[FPartIdx]->Length()) {
    FBackTraceNode = TBackTraceNode::Create(node, 2);
    // Lowering FArrayLineRight to a real line position closes this branch for later calls.
    FArrayLineRight = FLineRight;
  }
}

// ---------------------------------------------------------------------------------------------
// Placement cases and start angle

std::int32_t TUtilStrategy::CalcCurrentPlateMaxRatio() {
  if (FCurrPlate == nullptr) return 1;
  // A plate that already has a ratio of 2 or more answers 1, so a second call after SetRatio below
  // does not raise the ratio again.
  if (FCurrPlate->IsUdf() || FCurrPlate->GetIsContinue() || FCurrPlate->Ratio() >= 2 || !FCurrPlate->IsEmpty() ||
      FNestParam.AngleStep > 90)
    return 1;
  if (FParts->UnnestedCount(FPartIdx) <= 1) return 1;
  std::int32_t s = CalcCurrentSuite();
  if (s <= 1) return 1;
  // Damps the suite so that one layout is not repeated too often: a suite of 2 on the first plate
  // becomes 1. In iterations 0 and 1 a suite of 6 gives 5.1 and so 5, and 14 gives 10.5 and so 10.
  // Later only suites above 10 shrink, 12 to 11.
  if (FPlateIdx == 0 && s == 2) {
    s = 1;
  } else if (FAutoNestCount / 2 == 0) {
    s = static_cast<std::int32_t>(std::nearbyint((s <= 8 ? 0.85 : 0.75) * s));
  } else if (s > 10) {
    s = static_cast<std::int32_t>(std::nearbyint(0.92 * s));
  }
  if (s <= 1) return 1;
  FCurrPlate->SetRatio(s);
  return s;
}

bool TUtilStrategy::CanUseRectArray12(TNestPart* Part) {
  if (Part == nullptr || Part->GetAmount() <= 5) return false;
  // The geometric mean of hull and box area stands for the space of one copy. A hull of 90 and a
  // box of 160 give 120, so a corner area of 1000 counts as 9 copies.
  const double cell = std::sqrt(Part->GetHullArea() * Part->BoundBox().AreaAbs());
  const double cornerD = cell > 0.0 ? std::ceil(FArrayCornerArea / cell) : 0.0;
  // The clamp comes before the cast because converting a double outside the integer range is
  // undefined.
  const std::int64_t corner = static_cast<std::int64_t>(std::clamp(cornerD, -2147483647.0, 2147483647.0));
  // Copies left for one plate copy after the corner is filled: 50 copies less 9 at a ratio of 2
  // leave 20.
  const std::int64_t rest = (Part->GetAmount() - std::max<std::int64_t>(0, corner)) / RatioOf(FCurrPlate);
  bool rowsSet = false;
  std::int64_t rows = 0;
  if (TNestPartGroup* best = ClusterBestArrayGroup(Part)) {
    rows = best->YColCount(FCurrPlateHeight, 0.0);
    rowsSet = true;
  }
  if (TNestPartGroup* reg = ClusterFirstRegularGroup(Part)) {
    if (!rowsSet) rows = 0;
    rowsSet = true;
    _int1 = reg->YColCount(FCurrPlateHeight, 0.0, _d1);
    _int2 = reg->YColCount(FCurrPlateHeight, 90.0, _d2);
    // Keeps the count of the orientation with the smaller _d value, together with that value; on a
    // tie the 90 degree one stays.
    if (_d1 < _d2) {
      _int2 = _int1;
      _d2 = _d1;
    }
    if (_d2 < 0.88 && _int2 < 5 && _int2 < rest / 2) return true;
    rows = std::max<std::int64_t>(rows, _int2);
  }
  // Group columns count double, while the part's own better column counts once. With 8 per group
  // column, 16 is below a rest of 20 and the answer is true.
  if (rowsSet)
    rows *= 2;
  else
    rows = std::max(Part->YColCount(FCurrPlateHeight, 0.0), Part->YColCount(FCurrPlateHeight, 90.0));
  return rows < rest;
}

// Tries up to four corners of the first path and stops at the first for which IsPlaceAvoidNode
// answers -1. If none does, the answer and Point belong to the fourth corner, so Point is
// overwritten either way. The last two corners also overwrite _int1.
std::int32_t TUtilStrategy::CalcNewPlaceCaseIfExist(const TPaths& Paths, TNestPartShape* Shape, double Angle,
                                                    TPoint2D& Point) {
  if (Paths.empty() || Paths[0].empty()) throw ENestError("Error in FUNC[CalcNewPlaceCaseIfExist]");
  const TPath& p = Paths[0];
  TResultManager* mgr = NestTree();
  std::int32_t answer = -1;
  for (std::int32_t k = 0; k < 4; ++k) {
    std::int32_t idx = -1;
    TIntPoint ip;
    switch (k) {
      case 0: ip = TPathUtils::LeftTopPoint(p, idx); break;
      case 1: ip = TPathUtils::TopLeftPoint(p, idx); break;
      case 2: ip = TPathUtils::BottomLeftPoint(p, _int1, 5000); break;
      default: ip = TPathUtils::RightBottomPoint(p, _int1, 5000); break;
    }
    Point = TPathUtils::CreatePoint2D(ip);
    answer = mgr->IsPlaceAvoidNode(Shape, FCurrPlate, TVPoint2DList{Point}, Angle);
    if (answer == -1) break;
  }
  return answer;
}

// Stores the angle in FScatterStartAngle in every case; false only reports that a locked shape
// would start across its allowed direction.
bool TUtilStrategy::CalcStartAngle(TNestPartShape* Shape) {
  if (Shape == nullptr) throw ENestError("Error in FUNC[CalcStartAngle]");
  bool result = true;
  const std::int32_t a = static_cast<std::int32_t>(TMathUtils::CycInc(static_cast<std::int64_t>(FInitialAngle), 0, 360));
  const TRect2D box = Shape->BoundBoxOfAngle(a);
  const std::int32_t step = Shape->IsLock() ? 180 : FNestParam.AngleStep;
  bool ok = false;
  try {
    std::int32_t angle = 0;
    ok = GetSmartRotation(Shape, step, FInitialAngle, angle);
    // The member is set only after success, so an exception halfway leaves no partial angle
    // behind.
    if (ok) FScatterStartAngle = angle;
  } catch (...) {
    ok = false;
  }
  // The fallback turns clearly wide shapes: a box of 120 by 100 starts at 90, one of 105 by 100 at
  // 0.
  if (!ok) FScatterStartAngle = (Shape->RotCount() > 2 && box.Width() > 1.1 * box.Height()) ? 90 : 0;
  if (Shape->IsLock() && RotStep() < 180) {
    // The clockwise view adds a quarter turn before the test: a start angle of 90 becomes 180 and
    // passes, while 0 becomes 90 and fails.
    const std::int32_t s = FNestParam.IsViewCw90 ? FScatterStartAngle + 90 : FScatterStartAngle;
    if (s % 180 != 0) result = false;
  }
  return result;
}

}  // namespace quorvan
