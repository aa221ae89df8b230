// Free-angle nesting of the plate remainder: a part that found no place at the grid angles is
// tried, at a free angle, in the free regions left on the current plate, after cheap refusals
// (iteration time, plate and part statistics, smaller parts still waiting).
//
// Contract of the unit:
// - TryArbitraryNest answers the angle in degrees (the first point in FTranses, the further ones
//   each in a new list of FOtherTranses), -1 nothing placed, -2 declined so that smaller parts go
//   first (the shape is then listed in FToBeTreated). With the free-angle switch off it answers
//   -1 at once.
// - Time: T is the iteration's stopwatch, t the attempt's (FTryArbTimer); both run on the
//   replaceable clock. An attempt longer than max(35, 100 − 2 × FPlateTryArbitrary) ms raises
//   FPlateTryArbitrary, which tightens the gates for later parts on the plate.
// - A failing free-region query of the engine is logged (error log and the host's "CmdLogln")
//   and answers -1; nothing is raised. Other engine errors pass on.
// - A region repeats the previous one when, besides equal box ratios and areas, its area differs
//   from the previous region's area by less than 1 %.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/NestEngine.h"
#include "grouping/Orientation.h"
#include "jobmodel/plates/HoleNFPList.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/plates/PlateRoutines.h"
#include "platform/appsys/AppSys.h"
#include "platform/geometry/PathNormalize.h"
#include "platform/geometry/SmartNestAngle.h"
#include "platform/log/ErrorLog.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

// Milliseconds, the base mark that the iteration time T is held against. The gates below use parts
// and multiples of it: L / 2 is 20 s, L / 5 is 8 s.
constexpr double L = 40000.0;

// Both ends of the remainder are tested because an angle just under a multiple of 90 leaves nearly
// 90, not nearly 0: 179.9999999 gives 89.9999999, which is 1e-7 short of 90 and so counts as a
// right angle.
bool OffRightAngle(double Deg) {
  const double r = std::fmod(std::fabs(Deg), 90.0);
  return r > 1e-6 && 90.0 - r > 1e-6;
}

}  // namespace

// FTranses is cleared only when the region walk is about to start, so after an earlier refusal it
// still holds what it held before the call. The members _d1, _d2, _d3, _int1 and _nestb1 are
// scratch values that change meaning from gate to gate; read them only right after they are set.
double TUtilStrategy::TryArbitraryNest(TNestPartShape* Shape, std::int32_t Tries) {
  if (!FreeAngleFillEnabled() || Shape == nullptr || FCurrPlate == nullptr) return -1.0;
  const double T = static_cast<double>(FDoAutoNestTimer.ElapsedMilliseconds());
  const double E = FAddStrategy.load()->FAreaEnlighten->FCurrEmptyArea;
  const double fill = Shape->GetFillRatio();
  const double hull = Shape->GetHullArea();
  const TRect2D box = Shape->BoundBox();
  const double boxArea = box.AreaAbs();
  const double w = Shape->GetWidth();
  const double len = Shape->Length();
  const double g = Shape->GetGapDist();
  const double pts = Shape->OutlinePoints();
  const TNestedParts& P = FCurrPlate->NestedParts();
  const std::int32_t n = P.Count();
  const bool rectPlate = FCurrPlate->IsRect();
  const double avail = FCurrPlate->AvailArea();
  const std::int32_t iter = FAutoNestCount;
  const bool circleLike = Shape->RotLimit() < 1 && Shape->SimilarToCircle(false);
  // 1. A late attempt only past the time mark on a plate of slow attempts.
  bool late = false;
  // Past 40 s on a plate with more than four slow attempts, only iterations 9 to 13 with Tries at
  // -4 go on. A late attempt may reuse the previous part's angle but never computes a smart one.
  // The 60000 ms limit further down holds for it too.
  if (FPlateTryArbitrary > 4 && T > L) {
    const bool window = iter <= 11 ? T < 1.8 * L : T < 2.2 * L;
    if (!(iter >= 9 && iter <= 13 && Tries == -4 && window)) return -1.0;
    late = true;
  }
  // 2.
  if (FNestParam.AngleStep > 50 || Shape->IsLock() || FNestParam.OptimizeCount < 8 || circleLike) return -1.0;
  // 3. Beside a multi-rectangle block.
  const TResultTree* node = NestTree() != nullptr ? NestTree()->FCurrNode : nullptr;
  // The part decided at the current tree node, or null. It serves twice: here as the possible
  // neighbouring block, and in the walk as the source of the previous angle.
  const TNestedPart* decided = node != nullptr ? node->Decide() : nullptr;
  if (decided != nullptr && decided->Plate() == FCurrPlate) {
    if (auto* block = dynamic_cast<TNestPartBlock*>(decided->Part());
        block != nullptr && block->FBlockType >= 1 && block->FBlockType <= 3 && fill > 0.92 && boxArea > E / 3.0)
      return -1.0;
  }
  // Both bounds must be passed: many points on the plate, and a product that grows with the
  // shape's own points. With 45000 placed points and a 20-point shape, 45000 × 20^0.7 is about
  // 366000, under 400000, so the shape is not refused. The call also overwrites _int1.
  auto pointsHeavy = [&](double Count, double Power, double Bound) {
    _int1 = static_cast<std::int32_t>(P.TotalOutlinePoints());
    return _int1 > Count && _int1 * std::pow(pts, Power) > Bound;
  };
  // 4, 5, 6.
  if (iter <= 8) {
    // Since iterations up to 8 end here after 20 s, the later gates that ask for T above 25000 or
    // 30000 can only act from iteration 9 on.
    if (T > L / 2) return -1.0;
    if (FPlateTryArbitrary > 3 && 10.0 * Shape->OccupiedArea(true) > E) return -1.0;
    if (FNestParam.NestTime < 2 && T > 16000 && n > 150 && pointsHeavy(40000, 0.7, 400000)) return -1.0;
  } else if (T > 60000) {
    return -1.0;
  }
  if (FNestParam.NestTime < 3 && T > 30000 && n > 150 && pointsHeavy(50000, 0.65, 420000)) return -1.0;
  // 7.
  if (rectPlate && fill > 0.9) {
    // A shape that is not a TNestPart gives null here and is treated like a part without regular
    // geometry.
    auto* part = dynamic_cast<TNestPart*>(Shape);
    if ((part == nullptr || part->RegularGeom() == nullptr) && T > 25000) {
      // Shapes under 80 points are refused sooner than detailed ones. With two slow attempts and
      // 50 placed parts, a 60-point shape stops here while a 100-point shape goes on.
      if (pts < 80 && (FPlateTryArbitrary > 1 || n > 100)) return -1.0;
      if (pts >= 80 && (FPlateTryArbitrary > 2 || n > 300)) return -1.0;
    }
    // The box grown by the gap needs 25 % spare area. A 100 × 80 box with gap 5 needs 105 × 1.25 ×
    // 85 = 11156.25 of empty area.
    if ((box.Width() + g) * 1.25 * (box.Height() + g) > E) return -1.0;
  }
  // 8.
  if (!FCurrPlate->IsEmpty()) {
    // A shape that takes more than the empty area is refused on a plate already in use. The one
    // exception is the last shape of the order under heuristic 16, which is measured by its hull
    // area instead.
    const double occupied = Shape->OccupiedArea(true);
    const bool last = FParts->Count() > 0 && (*FParts)[FParts->Count() - 1] == Shape;
    if (FPlacementHeuristics == 16 && last && occupied > E) {
      if (hull > E) return -1.0;
    } else if (occupied > E) {
      return -1.0;
    }
  }
  // 9. Fixed parts and outline size.
  const std::int32_t cont = std::max(0, FCurrPlate->ContinueNested());
  const bool slow = FNestParam.OptimizeCount < 9;
  // The limits are tighter at the lower OptimizeCount; values under 8 were refused above. In the
  // slow case 300 continued parts are too many for a plate that is not a rectangle (over 250) but
  // not for a rectangular one (under 350), unless that plate's outline has more than 250 points.
  const std::int32_t plateLimit = slow ? 350 : 600, freeLimit = slow ? 250 : 350, pointsFrom = slow ? 30 : 60;
  if (cont > plateLimit || (cont > freeLimit && !rectPlate) || (cont > pointsFrom && FCurrPlate->OutlinePoints() > 250))
    return -1.0;
  const double allPoints = P.TotalOutlinePoints();
  // The product catches plates that pass both single limits: 400 parts with 170000 points give 68
  // million and are refused.
  if ((n > 450 && allPoints > 200000) || n > 1000 || allPoints * n > 65000000.0) return -1.0;
  // 10.
  const double plateBndArea = FCurrPlateBnd.AreaAbs();
  // Marks a long, well filled shape on a plate still less than half covered. It switches off the
  // count of smaller parts below, so c and good stay 0 and neither the -2 answer nor the later
  // gates that need c or good can apply. The area test must stand before the division.
  _nestb1 = FPlateTryArbitrary <= 3 && n <= 24 && fill > 0.85 && len > FCurrPlateHeight &&
            FParts->UnnestedArea(0) < 0.85 * E && plateBndArea > 0.0 && P.HullArea() / plateBndArea < 0.5;
  // 11. Smaller parts first.
  const double f = P.FillRatio();
  std::int32_t c = 0, good = 0;
  double countedHull = 0.0;
  // Counts the shapes after the current one that still have copies and a clearly smaller hull. The
  // factor 0.999 keeps shapes of equal size out. The test j >= 1 skips the loop when FPartIdx is
  // negative.
  for (std::int32_t j = FPartIdx + 1; j >= 1 && j < FParts->Count(); ++j) {
    TNestPartShape* s = (*FParts)[j];
    if (s->GetAmount() <= 0 || s->GetHullArea() >= 0.999 * hull) continue;
    // A shape already put off once in treat mode 2 is not held back again: the loop ends at the
    // first smaller part, before it is counted.
    if ((FTreatMode == 2 && FToBeTreated->ContainsKey(Shape)) || _nestb1) break;
    ++c;
    // Keeps the hull of the last counted part only. The decision below reads it when c is 2, where
    // it belongs to the second smaller part.
    countedHull = s->GetHullArea();
    if (f > 0.88) ++good;
  }
  // On a loosely filled plate early in the iteration, more than seven smaller parts must wait
  // before the shape gives way. Otherwise three are enough, or two when the second is under half
  // the hull: a waiting hull of 400 against 1000 declines.
  bool decline;
  if (c >= 2 && FPlateTryArbitrary <= 3 && Shape->GetAmount() < FTreatPartInitAmount && f < 0.76 && T < 20000)
    decline = c > 7 || good > 4;
  else
    decline = (c > 1 && T > 20000) || c > 2 || (c == 2 && countedHull < 0.5 * hull);
  if (decline) {
    // The listing has its own conditions, so -2 is answered whether or not the shape is added. The
    // ContainsKey test keeps it from being added twice.
    if (FPlateTryArbitrary < 5 && FParts->UnnestedAreaOccupied(FPartIdx + 1, 0) < 0.9 * E &&
        !FToBeTreated->ContainsKey(Shape))
      FToBeTreated->Add(Shape, 1);
    return -2.0;
  }
  // 12.
  if (good > 2 && fill > 0.85) return -1.0;
  // 13. A nearly full rectangular plate.
  if (rectPlate && n > 0 && fill > 0.8) {
    const TRect2D B = P.BoundBox();
    _d2 = B.AreaAbs();
    // A true value here overrides the next two refusals, but not the third, which looks at the
    // shape's proportions alone.
    const bool mayNest = MayNestIn(box, B, FCurrPlateBnd);
    // Weighs the free area inside the box of the placed parts against the hull.
    if (fill > 0.84 && avail > 0.0 && _d2 / avail > 0.65 && _d2 > 0.0) {
      _d1 = P.ActualArea(Shape);
      _d3 = _d1 / _d2;
      if ((_d2 - _d1) * 0.2 < hull) {
        const double k = std::min(20, n);
        // The share of that free area one gap may offer shrinks as more parts are placed. At a
        // density of 0.85, five parts give 2 / 0.85 / 5 = 0.47, twenty or more give 0.118. With
        // 150000 free, the hull must then stay at or under 70588 for five parts to avoid refusal.
        const double q = _d3 > 0.0 ? std::min(0.8, (2.0 / _d3) / k) : 0.8;
        const bool dense = _d3 > 0.84 || (_d3 > 0.8 && n < 20 && P.IsAllRect()) || (_d3 > 0.83 && fill > 0.86) ||
                           (_d3 > 0.8 && fill > 0.85 && iter <= 7);
        if ((_d2 - _d1) * q < hull && dense && !mayNest) return -1.0;
      }
    }
    // Slim strips are exempt: at least four times as long as wide and no wider than a ninth of the
    // plate's width.
    if (avail > 0.0 && _d2 / avail > 0.64 && _d2 > 0.0 && !(w > 0.0 && len / w >= 4.0 && w <= FCurrPlate->GetWidth() / 9.0)) {
      // _d3 changes here from a density to an area; the tests below compare it with the hull.
      _d3 = P.MaxEncircleArea();
      if (_d3 <= hull && FCurrPlateMaxHole <= hull && P.MinFillRatio() > 0.65 && P.ActualArea(Shape) / _d2 > 0.75 &&
          !mayNest)
        return -1.0;
    }
    if (fill > 0.88 && w > 0.0 && len / w < 1.35 && boxArea > E / 5.0) return -1.0;
  }
  // 14.
  if (FIteratedCount.load() >= 2 && len > 1.5 * FCurrPlateHeight) return -1.0;
  // 15. Long parts along the free strip's diagonal.
  const TRect2D PB = n > 0 ? P.BoundBox() : TRect2D();
  const double pbArea = n > 0 ? PB.AreaAbs() : 0.0;
  const double shortSide = FCurrPlate->GetWidth();
  if (n > 0 && len > shortSide && w > shortSide - std::min(FNestedUnionBnd.Height(), FNestedUnionBnd.Width()) &&
      P.Area() > 0.8 * pbArea) {
    // The free area outside the placed box is seen as a strip along the plate's shorter side. With
    // F = 500000 and m = 1000 the strip is 500 × 1000 and its diagonal 1118. A part 1050 long and
    // 300 wide needs 1050 + 90 = 1140 and is refused.
    const double F = plateBndArea - pbArea;
    const double m = std::min(FCurrPlateHeight, FCurrPlateWidth);
    if (m > 0.0 && len + 0.3 * w > std::hypot(F / m, m)) return -1.0;
  }
  // 16.
  if (c > 0 && boxArea * 4.8 < E && fill > 0.6) {
    // Applies only while smaller parts are waiting. The sum of the single boxes, not their common
    // box, is taken from the available area, so room between placed parts counts as free.
    _d1 = P.BoundBoxSumArea();
    if (2.9 * boxArea < avail - _d1 && avail > 0.0 && pbArea / avail < 0.6) return -1.0;
    if (c > 1 && fill > 0.88 && Shape->MabbEdgeRatio() < 3.0 && 2.0 * boxArea < avail - _d1) return -1.0;
  }

  // 17. The region walk.
  FTryArbTimer.Restart();
  TVHPolygonList regions;
  try {
    regions = FNestDoc->FNestEngine->GetPlateRemainShape(*FCurrPlate);
  } catch (...) {
    TCerr::W("@@@@@Error in FUNC[GetPlateRemainShape]!!!!!");
    AppSys().CallProc("CmdLogln", "0 3 TUtilStrategy.TryArbitraryNest:GetPlateRemainShape ");
    return -1.0;
  }
  // Largest region first, by absolute area so that the ring's direction does not matter. The walk
  // depends on this order: it breaks, rather than skips, at the first region too small for the
  // hull.
  std::stable_sort(regions.Items().begin(), regions.Items().end(),
                   [](const TVHPolygon& a, const TVHPolygon& b) { return std::fabs(a.Area()) > std::fabs(b.Area()); });
  if (FPartsHoleBanned || cont > 0) DeletePartHoleBanned(regions, *FCurrPlate);
  const TVHPolygonList* polys = Shape->GetPolygons();
  if (polys == nullptr || polys->Empty() || (*polys)[0].Empty()) return -1.0;
  const TVPolyline2D& outline = (*polys)[0].Outer();
  const double a0 = decided != nullptr ? decided->Radian() * 180.0 / std::numbers::pi : 0.0;
  // The previous part's angle is worth a try only when it is off the right angles and Tries is -4.
  const bool prevUsable = Tries == -4 && decided != nullptr && OffRightAngle(a0);
  const bool nodeIsShape = decided != nullptr && decided->Part() == Shape;
  FTranses->clear();
  if (FOtherTranses) FOtherTranses->clear();
  bool found = false;
  double a = 0.0, result = -1.0;
  std::int32_t placed = 0;
  // Whole division: five copies on a plate with ratio 2 allow two placements. A result of 0 still
  // lets one placement through, because the limit is tested after placing.
  const std::int32_t perPlate = Shape->GetAmount() / std::max(1, FCurrPlate->Ratio());
  TRect2D prevBox;
  bool prevValid = false;
  double prevArea = 0.0;
  const auto count = static_cast<std::int32_t>(regions.Count());
  for (std::int32_t i = 0; i < count; ++i) {
    if (FGoBreak.load()) break;
    const TVHPolygon& region = regions[static_cast<std::size_t>(i)];
    if (region.Count() != 1) continue;
    TVPolyline2D outer = region.Outer();
    // a.
    _d2 = std::fabs(outer.Area());
    if (_d2 <= 1.0005 * hull) break;
    const TRect2D rb = outer.BoundBox();
    const double rbArea = rb.AreaAbs();
    // b.
    const double need = fill < 0.85 ? 0.86 * hull * hull / boxArea : fill < 0.93 ? 0.93 * hull * hull / boxArea : 1.05 * boxArea;
    const double regionPts = static_cast<double>(outer.Count());
    bool tried = 10.0 * hull <= _d2 || (rbArea > 0.0 && need <= _d2 * _d2 / rbArea) || (a <= 0.01 && 5.0 * hull <= _d2);
    // Second chance for plain outlines: few points on both sides, a region that fills a third of
    // its box and has 1.65 times the hull's area.
    if (!tried)
      tried = pts <= 8 && pts * regionPts <= 200 && rbArea > 0.0 && _d2 / rbArea >= 0.33 && _d2 >= 1.65 * hull;
    if (!tried) continue;
    // c.
    if (fill > 0.8 && Shape->MabbRatio() > 0.9 && w >= std::min(rb.Height(), rb.Width())) continue;
    _d3 = _d2 / hull;
    if (_d3 < 1.001 || (_d3 < 1.002 && a > 10.0)) break;
    // The comparison is with the last region that was really tried, since skipped ones do not
    // update prevBox. After a very cheap first attempt a stays under 0.1, so its twin is tried as
    // well.
    if (a > 0.1 && prevValid && _d3 > 1.0 && prevBox.Height() > 0.0 && rb.Height() > 0.0 && prevArea > 0.0 &&
        std::fabs(rb.Width() / rb.Height() - prevBox.Width() / prevBox.Height()) < 0.01 &&
        std::fabs(rbArea - prevBox.AreaAbs()) < 0.01 * rbArea && std::fabs(_d2 - prevArea) / prevArea < 0.01)
      continue;
    // d. The angle.
    double ang = -2.0;
    bool smart = false, prevTried = false;
    TPaths paths;
    if (i == 0 && result < 0.0 && FPlateTryArbitrary == 0 && rectPlate && n > 0 &&
        (P.IsFromPart(Shape) || cont >= n) && fill > 0.8 && Shape->MabbRatio() > 0.9 &&
        Shape->GetShapeFeature() == 2 && len * len * 0.45 < E)
      ang = orientation::CalcRectTiltAngle(outline, FCurrPlateBnd, outer, paths);
    if (result < 0.0 && ang < 0.0 && prevUsable) {
      // The more slow attempts the plate has had, the earlier in the iteration this branch takes
      // over: above 7 after 20 s, from 24 after 8 s. prevTried stops the same angle from being
      // tested again below.
      if (late || (FPlateTryArbitrary > 7 && T > L / 2) || (FPlateTryArbitrary >= 16 && T > L / 3) ||
          (FPlateTryArbitrary > 19 && T > L / 4) || (FPlateTryArbitrary >= 24 && T > L / 5)) {
        if (orientation::TryNestAngle(outline, outer, a0, paths)) ang = a0;
        prevTried = true;
      }
    }
    // Iterations 0 to 2 pass whatever FPlateTryArbitrary is, because the 20 s gate has already
    // kept T well under L.
    if (result < 0.0 && ang < 0.0 && !late &&
        (FPlateTryArbitrary < 5 || (iter == 0 && T < L) || ((iter == 1 || iter == 2) && T < L + 3.0 * iter))) {
      ang = CalcSmartNestAng(outline, outer, paths);
      smart = true;
    }
    const double t = static_cast<double>(FTryArbTimer.ElapsedMilliseconds());
    if (result < 0.0 && !prevTried && ang < 0.0 && prevUsable &&
        ((a < 2.1 && t < 1500 && FPlateTryArbitrary < 3) || (a < 4.1 && !smart && nodeIsShape))) {
      if (orientation::TryNestAngle(outline, outer, a0, paths)) ang = a0;
    }
    // After the first placement the other regions are tested at that same angle only, since the
    // method answers one angle for all points.
    if (found && result > 0.0) {
      paths.clear();
      ang = orientation::TryNestAngle(outline, outer, result, paths) ? result : -2.0;
    }
    // e. Effort.
    double s = 1.0;
    if (regionPts < 12)
      s = regionPts * 0.2 / 12.0;
    else if (pts < 12)
      s = pts * 0.2 / 12.0;
    else if (pts + regionPts < 50)
      s = (pts + regionPts) * 0.35 / 50.0;
    if (found) s *= 0.1;
    a += s;
    prevArea = _d2;
    prevBox = rb;
    prevValid = true;
    // f.
    if (result < 0.0 && ang >= 0.0) result = ang;
    if (found && ang < 0.0) break;
    if (ang >= 0.0 && !paths.empty()) {
      // h. The placement point.
      NormalizeTPaths(paths, *FCurrNfps);
      TPoint2D point;
      // The call supplies both the branch index and the point, so the part's box can only be
      // computed after it. The box is drawn in by 0.002 to let a part that touches the plate edge
      // pass the relation test.
      FBranchIdx = CalcNewPlaceCaseIfExist(TPaths{paths.front()}, Shape, ang, point);
      FAnglePartBnd = Shape->BoundBoxOfAngle(ang).Offset(point).InflatedRect(-0.002);
      if (rectPlate) {
        const int rel = FCurrPlateBnd.RelationWithRect(FAnglePartBnd, 1e-10);
        if (rel != 1 && rel != 3) {
          result = -1.0;
          break;
        }
      }
      FDecideShape = Shape;
      ++placed;
      if (FTranses->empty()) {
        FTranses->push_back(point);
      } else {
        if (!FOtherTranses) FOtherTranses = std::make_unique<std::vector<TVPoint2DList>>();
        FOtherTranses->push_back(TVPoint2DList{point});
      }
      // Only a place in one of the first two regions, with at least two more regions to come,
      // keeps the walk going for further copies. Any other first placement ends it.
      if (i < 2 && i + 2 < count) found = true;
      if (placed >= perPlate || !found) break;
    } else if (circleLike && a > 2.0) {
      // g.
      break;
    }
    // i. Effort limits.
    const double tn = static_cast<double>(FTryArbTimer.ElapsedMilliseconds());
    if (FPlateTryArbitrary > 2 && tn > 2000) break;
    // These effort limits bite only after about two seconds; a faster walk is bounded by the
    // regions alone. A shape partly used up on a loose plate with no slow attempt yet may go on to
    // effort 4 instead of 3.01.
    if (FPlateTryArbitrary <= 1 && Shape->GetAmount() < FTreatPartInitAmount && f < 0.75 && tn >= 2201) {
      if ((FPlateTryArbitrary == 0 && a > 4.0) || (FPlateTryArbitrary == 1 && a > 3.0)) break;
    } else if (a >= 3.01 && tn > 2000) {
      break;
    }
  }
  // 4.
  FTryArbTimer.Stop();
  // The bar falls from 100 ms by 2 ms per slow attempt and rests at 35 ms from the 33rd on: at 10
  // it is 80 ms.
  if (static_cast<double>(FTryArbTimer.ElapsedMilliseconds()) > std::max(35.0, 100.0 - 2.0 * FPlateTryArbitrary))
    ++FPlateTryArbitrary;
  return result;
}

}  // namespace quorvan
