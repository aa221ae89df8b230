// The lines of the array along the second vector: after the first line has been walked and
// refined, further lines are seeded by moving a position of the line before by the row step,
// slid to the far end of the new line along the first vector and filled back towards the seed.
// The second vector may be computed from the shape for large amounts; a last line that came out
// short may be dropped, a line one short replaced by a plain translate of the line before, and
// the host's lattice is the last fallback.
//
// Contract of the unit:
// - The stage works on the call's local copy of the second vector; the caller's array
//   information is never changed. It answers false when the call is to return the result as it
//   stands without a new array mode: the early ends, the first line shorter than the plate's
//   capacity asks, and a line that runs into a hole (path 1) or the end of a region of several
//   paths.
// - Guarded arithmetic. The row step is lifted to a non-negative coordinate in one closed-form
//   step; when the increment that would lift it is not positive, or the row step is shorter than
//   10 integer units in both coordinates (lines on top of each other), the stage ends with the
//   first line; so it does for such a step along the line, which the row walk does not take.
// - The result never exceeds N entries; positions come from the grown test region of the call.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "grouping/StripGen.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/groups/UdfGroup.h"
#include "platform/geometry/PathPosition.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NestAlgo.h"
#include "platform/rtl/NestError.h"
#include "scatter/ScatterStrategy.h"
#include "strategy/results/AddStrategy.h"

namespace quorvan {

namespace {

TIntPoint Plus(const TIntPoint& a, const TIntPoint& b) { return TIntPoint(a.X + b.X, a.Y + b.Y); }
TIntPoint Minus(const TIntPoint& a, const TIntPoint& b) { return TIntPoint(a.X - b.X, a.Y - b.Y); }

// The least k >= 0 with v + k × inc >= 0 for a positive increment; -1 when there is none.
double LiftCount(double v, double inc) {
  if (v >= 0) return 0.0;
  if (!(inc > 0)) return -1.0;
  double k = std::ceil(-v / inc);
  while (v + k * inc < 0) k += 1.0;
  return k;
}

}  // namespace

bool TScatterStrategy::WantsSecondVector(const TArrayWalk& Walk, const TVPoint2DList& Result, const TPoint2D& T1,
                                         std::uint8_t CornerMode, bool Refine) {
  TNestPartShape* shape = Walk.Shape;
  const std::int32_t count = static_cast<std::int32_t>(Result.size());
  const std::int32_t n = Walk.N;
  if (CornerMode == 2 || FStartSelection3 || !FCurrPlate->IsRect() || count <= 2 || !Refine) return false;
  if (dynamic_cast<TNestPartBlock*>(shape) != nullptr || dynamic_cast<TNestStripGroup*>(shape) != nullptr) {
    return false;
  }
  auto* part = dynamic_cast<TNestPart*>(shape);
  if (FSchemeCoedge != 0 && FMaxCoedgeAmount < static_cast<std::int64_t>(shape->PartCount()) * count &&
      (part == nullptr || FMaxCoedgeAmount < count)) {
    return false;
  }
  const double w = FAnglePartBnd.Width();
  const double h = FAnglePartBnd.Height();
  const double fill = shape->GetFillRatio();
  const double empty = CurrEmptyArea();
  const double occ = shape->OccupiedArea(true);
  const std::int32_t opt = FNestParam.OptimizeCount;
  const bool plateEmpty = FCurrPlate->IsEmpty();
  const double t1 = T1.Length();
  const bool room = 5 * w < FCurrPlateBnd.xmax - FLastLineRight &&
                    (FTranses == nullptr || FTranses->empty() || FLastLineRight < FLineRight) &&
                    ((opt < 4 && 4 * count < n && (n > 30 || (n > 20 && plateEmpty))) ||
                     (5 * count < n && (n > 35 || (n > 28 && plateEmpty))));
  const bool area = opt < 4 ? empty > 50 * occ : empty > 60 * occ;
  bool second = false;
  if (room && area) {
    if (part != nullptr) {
      const std::int32_t points = shape->OutlinePoints();
      if (fill < 0.7 && t1 / shape->MabbWidth() < 0.75) {
        second = true;
      } else if (fill < 0.4 && (count > 3 || opt < 5) && points > 150 && T1.y > 0.1 && t1 < 0.99 * h &&
                 6.5 * count * occ < empty) {
        second = true;
      } else if (((count > 8 && n > 80) || (count > 3 && opt < 3)) && (fill > 0.8 || shape->GetShapeFeature() == 3)) {
        second = !(points < 26 && empty <= 250 * occ) &&
                 !(opt > 4 && empty <= std::max(80.0, 4.0 * count) * occ);
      }
    } else if (auto* group = dynamic_cast<TNestPartGroup*>(shape);
               group != nullptr && group->IsSamePart() && dynamic_cast<TUdfGroup*>(shape) == nullptr) {
      const double s = group->GetScore();
      if (s > 60 || t1 / h < 0.8) {
        second = true;
      } else {
        second = s > 56 && s * h / t1 > 65;
      }
    }
  }
  // Large amounts, whether or not the gates passed.
  if (!second && n > 600 && 50 * count < n && 500 * occ < empty) {
    const double hull = shape->GetHullArea();
    const double points = std::max(1, shape->OutlinePoints());
    if (hull > 0 && std::max(900.0, 1500.0 * std::sqrt(60.0 / points)) < FCurrPlate->AvailArea() / hull) {
      std::int64_t a = std::max<std::int64_t>(600, RoundEvenInt64(12000.0 / std::sqrt(points)));
      if (dynamic_cast<TNestPartGroup*>(shape) != nullptr) a = std::max<std::int64_t>(400, a / 2);
      std::int64_t b = a;
      if (n > 2000 && 120 * count < n) {
        if (count >= 19) {
          b = std::min<std::int64_t>(150 * count, a);
        } else if (count > 15) {
          b = std::min<std::int64_t>(165 * count, a);
        }
      }
      const double regionArea = TPathUtils::Area(*Walk.Paths, 0) / 10000000000.0;
      second = (n > 20000 || a / 2 < n) && b * occ < empty && b * 0.98 * occ < regionArea;
    }
  }
  return second;
}

TVPoint2DList TScatterStrategy::BuildAdjacentRow(const TArrayWalk& Walk, const TVPoint2DList& List, std::int32_t I,
                                                 const TIntPoint& RowStep, std::int32_t Longest) const {
  TVPoint2DList adj;
  if (I < 0 || I > static_cast<std::int32_t>(List.size()) - 2 || Walk.Axis == 0) return adj;
  const double gap = Walk.Shape->GetGapDist();
  TPoint2D v = Walk.Axis == 1 ? TPoint2D(FAnglePartBnd.Width() + gap, 0.0) : TPoint2D(0.0, FAnglePartBnd.Height() + gap);
  const double angle = std::fabs(std::atan2(v.x * static_cast<double>(RowStep.Y) - v.y * static_cast<double>(RowStep.X),
                                            v.x * static_cast<double>(RowStep.X) + v.y * static_cast<double>(RowStep.Y)));
  if (angle > 1.5707963267948966) v = -v;
  const TIntPoint a = TPathUtils::CreateIntPoint(List[static_cast<std::size_t>(I)]);
  const TIntPoint b = TPathUtils::CreateIntPoint(List[static_cast<std::size_t>(I) + 1]);
  const TIntPoint pitch = Minus(b, a);
  TIntPoint p = Plus(a, TPathUtils::CreateIntPoint(v));
  while (static_cast<std::int32_t>(adj.size()) <= Longest && InRegion(Walk, p)) {
    adj.push_back(TPathUtils::CreatePoint2D(p));
    if (pitch.X == 0 && pitch.Y == 0) break;
    p = Plus(p, pitch);
  }
  return adj;
}

bool TScatterStrategy::DropLastLine(const TVPoint2DList& Result, const TPoint2D& T1, TNestPartShape* Shape,
                                    std::int32_t Len, std::int32_t Shortest, std::int32_t Longest) {
  const double h = FAnglePartBnd.Height();
  const double t1 = T1.Length();
  const std::int32_t count = static_cast<std::int32_t>(Result.size());
  if (FSelectionHeuristics == 12 && FParts != nullptr && FParts->NotRectShapeCount(FPartIdx, 5) > 1) {
    if (Len < std::max<std::int64_t>(Shortest - 5, RoundEvenInt64(0.72 * Shortest))) {
      bool keep = false;
      if (Len > 6 && Len >= static_cast<std::int32_t>(std::floor(0.65 * Shortest))) {
        const std::int32_t order = FNestOrderHeuristics;
        const bool lastButOne = FPartIdx == FParts->Count() - 2 && FParts->Count() >= 2;
        if (order == 4 && lastButOne && dynamic_cast<TNestPartGroup*>(Shape) != nullptr && t1 / h < 0.85 &&
            (*FParts)[FParts->Count() - 1]->UnnestedHull(true) / 2 < (Shortest - Len) * Shape->OccupiedArea(true)) {
          keep = true;
        } else if ((order == 7 || order == 6) && t1 / h < 0.75) {
          keep = true;
        }
      }
      return !keep;
    }
    return Shortest < 7 && 0.24 * FCurrPlateHeight < t1 * (Shortest - Len);
  }
  if (count < 12000 || Shape->OutlinePoints() < 10) {
    if (FUseTraceNode == 12 && FIterPlateInitCount == FCurrPlate->NestedParts().Count()) {
      return Len < RoundEvenInt64(0.6 * Shortest) || Len < std::max(5, Shortest - 10);
    }
    return Len < std::max<std::int64_t>(Shortest - 2, RoundEvenInt64(0.9 * Shortest));
  }
  return Len < Longest - 2 && Len < (count / std::max(Longest, 1)) / 2;
}

bool TScatterStrategy::FillAlongSecondVector(TArrayWalk& Walk, TVPoint2DList& Result, const TPoint2D& T1, TPoint2D& T2,
                                             std::uint8_t CornerMode, std::uint8_t ArrayMode, bool Refine) {
  TNestPartShape* shape = Walk.Shape;
  const std::int32_t n = Walk.N;
  const std::int32_t lineCount = static_cast<std::int32_t>(Result.size());
  const double w = FAnglePartBnd.Width();
  const double h = FAnglePartBnd.Height();
  const bool rect = FCurrPlate->IsRect();
  if (lineCount == 0 || (lineCount == 1 && rect && h > FCurrPlateHeight / 3)) return false;
  const bool cont = ArrayMode == 1 && n > lineCount && T2.Length() > 1e-6;
  bool second = false;
  if (!cont && ArrayMode != 2) second = WantsSecondVector(Walk, Result, T1, CornerMode, Refine);
  if (second) {
    bool spacing = true;
    const double fill = shape->GetFillRatio();
    if (FSchemeCoedge != 0 && (fill > 0.99 || (fill > 0.9 && FNestParam.CheckSafeGap))) {
      const double hull = shape->GetHullArea();
      const double fit = hull > 0 ? std::floor(CurrEmptyArea() / hull) : 0.0;
      if (fit < FMaxCoedgeAmount || n < FMaxCoedgeAmount) spacing = false;
    }
    T2 = shape->CalcSecondArrayTrans(T1, _ArrayNestAngle * std::numbers::pi / 180.0, FCurrPlateBnd, true, spacing);
  }
  if (!cont && !second) return true;
  if (rect) {
    const double t1 = T1.Length();
    const double cap = T1.y <= 1e-6 ? std::floor((FCurrPlateWidth - w) / t1) : std::floor((FCurrPlateHeight - h) / t1);
    if (cont && lineCount < std::min(cap - 2, 0.88 * cap)) return false;
  }

  // The row step from a position of one line to the seed of the next.
  TIntPoint rowStep;
  if (std::fabs(T1.x) >= 1e-6) {
    rowStep = TIntPoint(RoundEvenInt64(T2.x * IntScale), RoundEvenInt64(T2.y * IntScale));
    if (T2.y > 0) rowStep = TIntPoint(-rowStep.X, -rowStep.Y);
    if (Walk.Step.Y == 0 && rect && rowStep.X < 0) {
      const double k = LiftCount(static_cast<double>(rowStep.X), static_cast<double>(Walk.Step.X));
      if (k < 0) return true;
      rowStep.X += static_cast<TCInt>(k) * Walk.Step.X;
    }
  } else {
    double y = T2.y;
    const double k = LiftCount(y, T1.y);
    if (k < 0) return true;
    y += k * T1.y;
    rowStep = TIntPoint(RoundEvenInt64(T2.x * IntScale), RoundEvenInt64(y * IntScale));
  }
  auto tiny = [](const TIntPoint& v) { return std::llabs(static_cast<long long>(v.X)) < 10 && std::llabs(static_cast<long long>(v.Y)) < 10; };
  if (tiny(rowStep) || tiny(Walk.Step)) return true;

  std::int32_t longest = lineCount;
  std::int32_t shortest = lineCount;
  bool dropped = false;
  const double gap = shape->GetGapDist();
  std::int32_t index = -1;
  TIntPoint seed;
  for (std::int32_t k = lineCount - 1; k >= 0; --k) {
    seed = Plus(TPathUtils::CreateIntPoint(Result[static_cast<std::size_t>(k)]), rowStep);
    if (InRegion(Walk, seed, index, true)) break;
  }
  auto count = [&Result]() { return static_cast<std::int32_t>(Result.size()); };
  while (count() < n && InRegion(Walk, seed)) {
    const std::int32_t rowStart = count();
    Walk.Cursor = seed;
    for (TIntPoint next = Plus(Walk.Cursor, Walk.Step); InRegion(Walk, next); next = Plus(next, Walk.Step)) {
      Walk.Cursor = next;
    }
    seed = Walk.Cursor;
    Result.push_back(TPathUtils::CreatePoint2D(Walk.Cursor));
    while (count() < n) {
      Walk.Cursor = Minus(Walk.Cursor, Walk.Step);
      if (!InRegion(Walk, Walk.Cursor, index)) {
        if (index == 1 || Walk.PathCount > 1) return false;
        break;
      }
      Result.push_back(TPathUtils::CreatePoint2D(Walk.Cursor));
    }
    std::int32_t len = count() - rowStart;
    // A line one short of the others on an aligned rectangular region: the line before, moved.
    if (longest == shortest && len > 0 && len == shortest - 1 && count() < n &&
        AutoNestAlgo::IsRectangle(Walk.Paths->front()) &&
        IsNearlyXYAlign(TArrayInfo::Create(T1, T2), FAnglePartBnd, gap)) {
      TVPoint2DList adj = BuildAdjacentRow(Walk, Result, rowStart - longest, rowStep, longest);
      if (static_cast<std::int32_t>(adj.size()) == longest) {
        Result.resize(static_cast<std::size_t>(rowStart));
        adj.resize(std::min(adj.size(), static_cast<std::size_t>(n - rowStart)));
        Result.insert(Result.end(), adj.begin(), adj.end());
        len = static_cast<std::int32_t>(adj.size());
        seed = TPathUtils::CreateIntPoint(adj.front());
      }
    }
    if (len < shortest) {
      if (count() == n) {
        if (DropLastLine(Result, T1, shape, len, shortest, longest)) {
          Result.resize(static_cast<std::size_t>(rowStart));
          dropped = true;
        }
        break;
      }
      shortest = len;
    }
    if (len >= shortest && len > longest) longest = len;
    // A remnant too narrow for another line.
    if (second && FNestParam.OptimizeCount > 4 && Walk.Axis == 1) {
      auto* part = dynamic_cast<TNestPart*>(shape);
      bool narrow = dynamic_cast<TNestPartGroup*>(shape) != nullptr;
      if (!narrow && part != nullptr) {
        TAddStrategy* add = FAddStrategy.load();
        narrow = (add != nullptr && add->FPartGroupDict != nullptr && add->FPartGroupDict->HasOneGroup(shape)) ||
                 shape->GetHullArea() > FCurrPlate->AvailArea() / 1200;
      }
      if (narrow) {
        const double e = FCurrPlateBnd.xmax - (Result.back().x + FAnglePartBnd.xmax);
        const double m = std::min(w, h);
        if (e < 2 * std::fabs(T2.x) && std::min(T2.Length(), T1.Length()) * 0.5 < e && e < 2 * m + gap &&
            m / 6 < e && gap + 0.1 < m) {
          break;
        }
      }
    }
    seed = Plus(seed, rowStep);
  }

  // The host's lattice when the lines did not come out well.
  const std::int32_t last = count();
  if (!dropped && !second && 5 < last && last < n && (last == lineCount || longest == shortest + 1) &&
      Walk.PathCount == 1 && AlongAxis(T2) == 0) {
    std::int32_t i = -1;
    const TPoint2D p = TPathUtils::CreatePoint2D(TPathUtils::LeftBottomPoint(Walk.Paths->front(), i, 100));
    if ((p - Result.front()).Length() > 10.0 && Result.front().x - w / 50 < p.x) {
      TVPoint2DList lattice;
      try {
        lattice = quorvan::ArrayNest(TPaths{Walk.Region.front()}, p, false, T1, T2, n);
      } catch (const ENestError&) {
        lattice.clear();  // a lattice too fine to lay: the lines stay
      }
      if (lattice.size() > Result.size()) {
        if (lattice.size() > static_cast<std::size_t>(n)) lattice.resize(static_cast<std::size_t>(n));
        Result = std::move(lattice);
      }
    }
  }
  return true;
}

}  // namespace quorvan
