// Copies added at no-fit-polygon positions (TRegular90::AddByNfp, TRegular90::AddNfpByConstAng)
// and the position routines of NfpAdditions.h.
//
// AddByNfp runs up to 16 passes. Each pass puts clones of the given parts on a scratch plate over
// the working rectangle R (grown by 0.0005) and adds one copy at a time at a corner point of the
// shape's feasible region, alternating the copy's half turn; passes differ by the corner R is
// anchored at on the parts' box (4, 8 and 12 move it by the free strips VX and VY), by the half
// turn they start with (odd passes turned) and by the row-first flag (inverted at r mod 4 = 2 and
// kept). The budget is tested only before a pass: a pass starts while the call's elapsed time is
// at most TimeLim − 55 × (r div 4). A pass ends at its fourth miss (an empty region or a
// colliding point; the second miss adds a quarter turn for the rest of the pass, each miss
// inverts the half turn), on RectNestTerminated, when outline points × parts on the plate exceed
// 300000, beyond 9999 parts or after 10000 ms. The pass with most parts wins (the earlier on a
// tie) and its new copies are appended as clones.
//
// Points are nudged 7 integer units away from the second-named side of their corner routine,
// except in the one-copy case (the estimate E = nearbyint(area(R) / hull × √MabbRatio) exceeds
// the given count by exactly one), where each pass takes the plain corner of its anchor. A copy
// whose generation appends several parts (a group) has all of them put on the scratch plate, so
// later regions see the whole copy.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/CornerPos.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"
#include "regular/NfpAdditions.h"
#include "regular/Regular90.h"
#include "blocknest/ScratchPlate.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double RadToDeg = 180.0 / std::numbers::pi;
constexpr TCInt Nudge = 7;

// Appends a new part: an owning list takes it over, one that does not own its items gets a plain
// reference (its caller owns the part as it owns the other items).
void AppendPart(TNestedParts& List, std::unique_ptr<TNestedPart> Part) {
  if (List.OwnsObjects())
    List.Add(std::move(Part));
  else
    List.Add(Part.release());
}

// The shape's placed parts at the point and radian (no plate), appended to the list.
void GenerateInto(TNestPartShape& Shape, const TPoint2D& Trans, double Radian, TNestedParts& List) {
  if (List.OwnsObjects()) {
    Shape.GenerateNestedParts(nullptr, Trans, Radian, List);
    return;
  }
  TNestedParts generated(true);
  Shape.GenerateNestedParts(nullptr, Trans, Radian, generated);
  while (!generated.Empty()) List.Add(generated.Extract(0).release());
}

// The point of a pass: the corner routine with its nudge, or the plain corner of the one-copy case.
TIntPoint PassPoint(const TPaths& Paths, std::int32_t Pass, bool RowFirst, bool Turned, bool OneCopy) {
  if (OneCopy) {
    switch (Pass / 4) {
      case 0: return CornerPos::BottomLeftPos(Paths);
      case 1: return CornerPos::BottomRightPos(Paths);
      case 2: return CornerPos::TopRightPos(Paths);
      default: return CornerPos::TopLeftPos(Paths);
    }
  }
  const bool first = Turned == (Pass % 2 == 1);
  TIntPoint p;
  if (RowFirst) {
    p = first ? CornerPos::BottomRightPos(Paths) : CornerPos::BottomLeftPos(Paths);
    p.X += first ? -Nudge : Nudge;
  } else {
    p = first ? CornerPos::LeftBottomPos(Paths) : CornerPos::LeftTopPos(Paths);
    p.Y += first ? Nudge : -Nudge;
  }
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Top-ups

void TRegular90::AddByNfp(TNestedParts& Nested, TNestPartShape* Shape, const TRect2D& PlateRect, bool OffSet,
                          double InitRad, std::int32_t TimeLim, bool ModPlate, std::int32_t* PassesRun) {
  if (PassesRun != nullptr) *PassesRun = 0;
  if (Shape == nullptr) throw ENestError("Wrong Input");
  TNestGeometricPack* pack = Shape->GetGeometricInfo();
  if (pack == nullptr) return;
  TNestEngine& engine = Shape->GetNestEngine();
  std::int64_t budget = TimeLim;

  // Anchoring at the parts' box.
  TRect2D r = PlateRect;
  TPoint2D vx(-1.0, 0.0), vy(0.0, -1.0);
  bool rowFirst = false, centred = false;
  if (ModPlate && !Nested.Empty()) {
    const TRect2D p = Nested.BoundBox();
    if (budget < 0) {
      r = r.Offset(p.CenterPoint() - r.CenterPoint());
      budget = -budget;
      centred = true;
    } else {
      r = r.Offset(p.MinPoint() - r.MinPoint());
    }
    const TRect2D shapeBox = Shape->BoundBoxOfAngle(InitRad * RadToDeg);
    const double m = std::min(shapeBox.Width(), shapeBox.Height());
    if (r.Width() > p.Width() + 0.5 * m) rowFirst = true;
    vx = TPoint2D(r.xmax - p.xmax, 0.0);
    vy = TPoint2D(0.0, r.ymax - p.ymax);
  }

  const double estimate = std::nearbyint(r.AreaAbs() / Shape->GetHullArea() * std::sqrt(Shape->MabbRatio()));
  const bool oneCopy = std::isfinite(estimate) && estimate - static_cast<double>(Nested.Count()) == 1.0;
  const std::int32_t outlinePoints = Shape->OutlinePoints();

  std::unique_ptr<TNestedParts> best;
  const TStopwatch call;
  for (std::int32_t pass = 0; pass < 16; ++pass) {
    if (call.ElapsedMilliseconds() > budget - 55 * (pass / 4)) break;
    if (pass >= 4 && (centred || vx.x <= 0.0 || vy.y <= 0.0 || !ModPlate)) break;
    auto list = std::make_unique<TNestedParts>(true);
    for (const TNestedPart* part : Nested) list->Add(part->Clone());
    bool turned = pass % 2 == 1;
    if (pass % 4 == 2) rowFirst = !rowFirst;
    if (pass == 4) r = r.Offset(-vx);
    if (pass == 8) r = r.Offset(-vy);
    if (pass == 12) r = r.Offset(vx);
    {
      TScratchPlate scratch(Shape->NestDocument(), r.InflatedRect(0.0005));
      scratch.Place(*list);
      std::int32_t misses = 0;
      double extra = 0.0;
      const TStopwatch passWatch;
      while (true) {
        if (RectNestStopped()) break;
        if (static_cast<std::int64_t>(outlinePoints) * scratch.Count() > 300000) break;
        const double angle = InitRad + extra + (turned ? Pi : 0.0);
        const TNFP nfp =
            engine.CalcPartPackAllNFP(*pack, angle, scratch.Plate(), ntFine, OffSet, true, false);
        bool miss = true;
        if (!nfp.Paths.empty()) {
          const TPoint2D at = TPathUtils::CreatePoint2D(PassPoint(nfp.Paths, pass, rowFirst, turned, oneCopy));
          if (!engine.DetectCollisionWithNestedPartsPlate(*pack, angle, at, scratch.Plate(), false, false, false,
                                                          false)) {
            const std::int32_t from = list->Count();
            Shape->GenerateNestedParts(nullptr, at, angle, *list);
            for (std::int32_t i = from; i < list->Count(); ++i) scratch.Add((*list)[i]);
            if (misses % 2 == 0) turned = !turned;
            miss = false;
          }
        }
        if (miss) {
          ++misses;
          if (misses == 4) break;
          if (misses == 2) extra = Pi / 2.0;
          turned = !turned;
        }
        if (scratch.Count() > 9999 || passWatch.ElapsedMilliseconds() > 10000) break;
      }
    }
    KeepMorePartsList(best, list);
    if (PassesRun != nullptr) ++*PassesRun;
  }
  if (!best) return;
  for (std::int32_t i = Nested.Count(); i < best->Count(); ++i) AppendPart(Nested, (*best)[i]->Clone());
}

void TRegular90::AddNfpByConstAng(TNestedParts& Nested, TNestPartShape* Shape, const TRect2D& PlateRect, bool OffSet,
                                  double InitAng, std::int32_t MaxNum) {
  if (Shape == nullptr) throw ENestError("Wrong Input");
  TNestGeometricPack* pack = Shape->GetGeometricInfo();
  if (pack == nullptr) return;
  TNestEngine& engine = Shape->GetNestEngine();
  TScratchPlate scratch(Shape->NestDocument(), PlateRect);
  scratch.Place(Nested);
  do {
    if (RectNestStopped()) break;
    const TNFP nfp = engine.CalcPartPackAllNFP(*pack, InitAng, scratch.Plate(), ntFine, OffSet, true, false);
    if (nfp.Paths.empty()) break;
    TIntPoint corner = CornerPos::LeftTopPos(nfp.Paths);
    corner.Y -= Nudge;
    const TPoint2D at = TPathUtils::CreatePoint2D(corner);
    if (engine.DetectCollisionWithNestedPartsPlate(*pack, InitAng, at, scratch.Plate(), false, false, false, false))
      break;
    const std::int32_t from = Nested.Count();
    GenerateInto(*Shape, at, InitAng, Nested);
    for (std::int32_t i = from; i < Nested.Count(); ++i) scratch.Add(Nested[i]);
  } while (scratch.Count() < MaxNum);
}

// ---------------------------------------------------------------------------------------------
// Position routines

TPoint2D FindNfpValleyPos(const TPath& Path, double Width, const TRect2D& Target, const TRect2D& PartBox) {
  TPoint2D result(0.0, 99999.0);
  const double xmin = Target.xmin - PartBox.xmin;
  const double xmax = std::max(Target.xmin + Width, Target.xmax) - PartBox.xmax;
  const double floor = Target.ymin - PartBox.ymin;
  // The ring's vertices without the repeated closing point, so that (i + 1) mod count is the true
  // neighbour of the last one.
  TVPolyline2D line = TPathUtils::CreatePolyline(Path);
  line.Prepare();
  if (line.Count() > 1 && line.First() == line.Last()) line.Points().pop_back();
  const std::size_t count = line.Count();
  bool found = false;
  for (std::size_t i = 1; i < count; ++i) {
    const TPoint2D& v = line[i];
    if (v.x < xmin || v.x > xmax || v.y <= floor || v.y >= result.y) continue;
    if (line[i - 1].y >= v.y && line[(i + 1) % count].y >= v.y) {
      result = v;
      found = true;
    }
  }
  if (found) return result;
  const double x = Target.xmin + Width / 2.0 - PartBox.xmin;
  std::vector<std::int64_t> ys = TPathUtils::CalcYByX(Path, static_cast<std::int64_t>(std::nearbyint(x * IntScale)));
  if (ys.empty()) return result;
  std::sort(ys.begin(), ys.end());
  return TPoint2D(x, static_cast<double>(ys.back()) / IntScale);
}

TPoint2D CalcTwoMinAreaPos(const TPath& Path, const TRect2D& FixedBox, const TRect2D& PartBox, TPoint2D& Second) {
  double bestArea = 3.4028234663852886e38, secondArea = 3.4028234663852886e38;
  TPoint2D best;
  Second = TPoint2D();
  for (const TIntPoint& v : Path) {
    const TPoint2D p = TPathUtils::CreatePoint2D(v);
    const double a = FixedBox.ExtendedRect(PartBox.Offset(p)).AreaAbs();
    if (a < bestArea) {
      if (a * 1.001 < bestArea) {
        secondArea = bestArea;
        Second = best;
      }
      bestArea = a;
      best = p;
    } else if (a < secondArea && a >= bestArea * 1.001) {
      secondArea = a;
      Second = p;
    }
  }
  return best;
}

bool AddGroupWithinLimit(TNestPartShape* Group, const TPoint2D& Position, double Limit, TNestedParts& Parts,
                         bool ByRight) {
  if (Group == nullptr) throw ENestError("Wrong Input");
  const std::int32_t k = Parts.Count();
  GenerateInto(*Group, Position, 0.0, Parts);
  bool kept = false;
  for (std::int32_t i = Parts.Count() - 1; i >= k; --i) {
    const TRect2D box = Parts[i]->BoundBox();
    if ((ByRight ? box.xmax : box.ymax) > Limit + 0.001) {
      TNestedPart* part = Parts[i];
      Parts.Delete(i);
      if (!Parts.OwnsObjects()) delete part;
    } else {
      kept = true;
    }
  }
  return kept;
}

}  // namespace quorvan
