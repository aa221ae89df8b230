// Best-box pairs of two different shapes: the second part slides along its NFP around the first
// one, and the position of the smallest pair box (axis-aligned) or pair MABB wins.
//
// Contract of the unit:
// - Class functions of TPartGrouper without state; a group returned belongs to the caller. Shapes
//   are borrowed; both must be part shapes of one document (the first one's engine, spacing and
//   parameters are used). A null shape raises ENestError; a shape without pack, or an NFP without
//   path, gives no group.
// - Angles: arguments in radians, box lookups in degrees (the shapes' per-angle caches, which
//   take the shapes' own locks). Nothing else is shared: NFPs, candidates and hulls are private
//   to the call and released on every path, exceptions of the engine included.
// - The AABB search offers the crossings of the NFP with the line of aligned left edges, then
//   with the line of aligned top edges (each position once by its point key, GetPointCode), then
//   the NFP's vertices (every second one beyond 10000) whose key no crossing had; accepted
//   positions are sorted by pair box area, stably, so the first offered of equal areas wins.
// - The MABB search evaluates the NFP's vertices and samples every √(first hull area) / 11
//   (/ 55 with a valid plate rectangle) along each edge, refined in thirds of a step around an
//   edge's best sample; only a strictly smaller area that fits the plate rectangle wins, and a
//   group is made only when the best area stays below 0.9 × the two boxes' areas.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <unordered_set>

#include "engine/GeometricPack.h"
#include "engine/EngineUtils.h"
#include "engine/NestEngine.h"
#include "grouping/PairRules.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/groups/PartGroupList.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double RadToDeg = 180.0 / Pi;
constexpr double DegToRad = Pi / 180.0;
constexpr double MaxDouble = std::numeric_limits<double>::max();

void CheckShapes(const TNestPartShape* Part1, const TNestPartShape* Part2, const char* Func) {
  if (Part1 == nullptr || Part2 == nullptr)
    throw ENestError(std::string("[Error] TPartGrouper.") + Func + ": two shapes are needed");
}

// The spacing is kept unless every edge is shared without the safety-gap check.
bool PairWithGap(TNestPartShape* Part1) { return GetCoedgeType(Part1->NestDocument()->FNestParam) != 2; }

// The first path of the NFP of Part2 (at Rot2) around Part1 (at Rot1); empty without packs.
TPath PairPath(TNestPartShape* Part1, TNestPartShape* Part2, double Rot1, double Rot2, bool WithGap) {
  TNestGeometricPack* pack1 = Part1->GetGeometricInfo();
  TNestGeometricPack* pack2 = Part2->GetGeometricInfo();
  if (pack1 == nullptr || pack2 == nullptr) return TPath();
  TNFP nfp = Part1->GetNestEngine().CalcPartPacksNFP(*pack2, Rot2, *pack1, Rot1, ntFine, WithGap);
  if (nfp.Paths.empty()) return TPath();
  return std::move(nfp.Paths.front());
}

TPoint2D PathPoint(const TIntPoint& p) { return TPoint2D(FromIntCoord(p.X), FromIntCoord(p.Y)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Axis-aligned boxes

std::unique_ptr<TFreeTypeGroup> TPartGrouper::TryCalcBestAABBGroup(TNestPartShape* Part1, TNestPartShape* Part2,
                                                                   const TRect2D& PlateRect) {
  CheckShapes(Part1, Part2, "TryCalcBestAABBGroup");
  // The second part cannot fill the first one's waste.
  const double box1Area = Part1->BoundBox().AreaAbs();
  if (box1Area - Part1->GetHullArea() > Part2->GetHullArea()) return nullptr;
  const bool withGap = PairWithGap(Part1);
  const double boxSum = Part2->BoundBox().AreaAbs() + box1Area;
  const std::int32_t turns = std::min(2, Part2->RotLimit());
  for (std::int32_t k = 0; k <= turns; ++k) {
    const std::int32_t d = 90 * k;
    const TRect2D b = Part2->BoundBoxOfAngle(d);
    const double w = std::max(b.Width(), Part1->GetWidth());
    const double h = std::max(b.Height(), Part1->Length());
    if (w * h > boxSum) continue;
    std::unique_ptr<TFreeTypeGroup> group =
        CalcTwinMinAABBGroup(Part1, Part2, 0.0, d * DegToRad, PlateRect, withGap);
    if (group) {
      TryCoedgeGroupInPlace(group.get(), Part1->NestDocument()->FNestParam);
      return group;
    }
  }
  return nullptr;
}

std::unique_ptr<TFreeTypeGroup> TPartGrouper::CalcTwinMinAABBGroup(TNestPartShape* Part1, TNestPartShape* Part2,
                                                                   double Rot1, double Rot2, const TRect2D&,
                                                                   bool WithGap) {
  CheckShapes(Part1, Part2, "CalcTwinMinAABBGroup");
  const TPath path = PairPath(Part1, Part2, Rot1, Rot2, WithGap);
  if (path.empty()) return nullptr;

  const double deg1 = RadianToLocalDeg(Rot1), deg2 = RadianToLocalDeg(Rot2);
  const TRect2D box1 = Part1->BoundBoxOfAngle(deg1);
  const TRect2D box2 = Part2->BoundBoxOfAngle(deg2);
  const double hullSum = Part1->GetHullArea() + Part2->GetHullArea();
  const double meanFill = (Part1->GetFillRatio() + Part2->GetFillRatio()) / 2.0;
  const double boxSum = box1.AreaAbs() + box2.AreaAbs();
  if (!(boxSum > 0.0)) return nullptr;

  std::unordered_set<std::int64_t> seen;
  TGroupCandidates candidates;
  auto offer = [&](const TPoint2D& P) {
    const TRect2D pair = box2.Offset(P).ExtendedRect(box1);
    const double area = pair.AreaAbs();
    if (!(area > 0.0)) return;
    if (!AcceptBoxPair(area / boxSum, meanFill, hullSum / area)) return;
    candidates.Add(std::make_unique<TGroupCandidate>(Part1, Part2, deg1, deg2, TPoint2D(0.0, 0.0), P, pair.Width(),
                                                     area, false));
  };
  auto offerNew = [&](const TPoint2D& P) {
    if (seen.insert(GetPointCode(P)).second) offer(P);
  };

  // Left edges aligned, then top edges aligned.
  const double x = box1.xmin - box2.xmin;
  for (const std::int64_t y : TPathUtils::CalcYByX(path, RoundEvenInt64(x * IntScale), 0, true))
    offerNew(TPoint2D(x, FromIntCoord(y)));
  const double y = box1.ymax - box2.ymax;
  for (const std::int64_t xi : TPathUtils::CalcXByY(path, RoundEvenInt64(y * IntScale), 0, true))
    offerNew(TPoint2D(FromIntCoord(xi), y));
  // The vertices; their keys are not recorded.
  const std::size_t step = path.size() > 10000 ? 2 : 1;
  for (std::size_t i = 0; i < path.size(); i += step) {
    const TPoint2D P = PathPoint(path[i]);
    if (seen.count(GetPointCode(P)) == 0) offer(P);
  }
  if (candidates.Count() == 0) return nullptr;

  candidates.SortByArea();
  std::unique_ptr<TFreeTypeGroup> group =
      std::make_unique<TFreeTypeGroup>(Part1->NestDocument(), Part1->GetGapDist());
  GeneratePartGroup(Part1->NestDocument(), Part1->GetGapDist(), *candidates[0], group);
  if (!WithGap) group->SetIsCommoned(true);
  return group;
}

// ---------------------------------------------------------------------------------------------
// Minimum-area boxes

std::unique_ptr<TFreeTypeGroup> TPartGrouper::TryCalcBestMabbGroup(TNestPartShape* Part1, TNestPartShape* Part2,
                                                                   double IniRot1, double IniRot2,
                                                                   const TRect2D& PlateRect) {
  CheckShapes(Part1, Part2, "TryCalcBestMabbGroup");
  const double mabb1 = std::fabs(Part1->GetMabb().Area());
  if ((mabb1 - Part1->GetHullArea()) * 0.75 > Part2->GetHullArea()) return nullptr;
  const double mabbSum = std::fabs(Part2->GetMabb().Area()) + mabb1;
  const bool withGap = PairWithGap(Part1);
  const double d1 = IniRot1 * RadToDeg;
  const TRect2D b1 = Part1->BoundBoxOfAngle(d1);
  const std::int32_t turns = std::min(2, Part2->RotLimit());
  for (std::int32_t k = 0; k <= turns; ++k) {
    const double d2 = IniRot2 * RadToDeg + 90.0 * k;
    const TRect2D b2 = Part2->BoundBoxOfAngle(d2);
    const double w = std::max(b2.Width(), b1.Width());
    const double h = std::max(b2.Height(), b1.Height());
    if (w * h > mabbSum) continue;
    std::unique_ptr<TFreeTypeGroup> group =
        CalcTwinMinMabbGroup(Part1, Part2, IniRot1, d2 * DegToRad, PlateRect, withGap);
    if (group) {
      TryCoedgeGroupInPlace(group.get(), Part1->NestDocument()->FNestParam);
      return group;
    }
  }
  return nullptr;
}

namespace {

// The smallest pair MABB so far: the first hull fixed, the second one moved by each position.
class TPairMabbSearch {
 public:
  TPairMabbSearch(TVPolyline2D Hull1, TVPolyline2D Hull2, const TRect2D& PlateRect)
      : FHull1(std::move(Hull1)), FHull2(std::move(Hull2)), FPlateRect(PlateRect) {
    FPoints.reserve(FHull1.Count() + FHull2.Count());
  }

  // Current receives the pair's MABB area; true when the position fits and improved the best.
  bool Evaluate(const TPoint2D& P, double& Current) {
    FPoints.clear();
    for (const TPoint2D& q : FHull2.Points()) FPoints.push_back(q + P);
    FPoints.insert(FPoints.end(), FHull1.Points().begin(), FHull1.Points().end());
    const TVPolyline2D hull = TConvexHullCalculator::CalcConvexHull(FPoints);
    FCorners.Clear();
    Current = std::fabs(TPolygonBasicAlgo::ConvexMABB(hull, FCorners));
    if (FCorners.Count() < 3 || !MabbFitsPlate(FPlateRect, FCorners)) return false;
    if (!(Current < FBestArea)) return false;
    FBestArea = Current;
    FBest = P;
    FBestCorners = FCorners;
    return true;
  }

  double BestArea() const { return FBestArea; }
  const TPoint2D& Best() const { return FBest; }
  const TVPolyline2D& BestCorners() const { return FBestCorners; }

 private:
  TVPolyline2D FHull1;
  TVPolyline2D FHull2;
  TRect2D FPlateRect;
  TVPoint2DList FPoints;
  TVPolyline2D FCorners;
  double FBestArea = MaxDouble;
  TPoint2D FBest;
  TVPolyline2D FBestCorners;
};

}  // namespace

std::unique_ptr<TFreeTypeGroup> TPartGrouper::CalcTwinMinMabbGroup(TNestPartShape* Part1, TNestPartShape* Part2,
                                                                   double Rot1, double Rot2,
                                                                   const TRect2D& PlateRect, bool WithGap) {
  CheckShapes(Part1, Part2, "CalcTwinMinMabbGroup");
  const TPath path = PairPath(Part1, Part2, Rot1, Rot2, WithGap);
  if (path.empty()) return nullptr;

  double s = std::sqrt(Part1->GetHullArea()) / 11.0;
  if (PlateRect.IsValid()) s /= 5.0;
  TVPolyline2D h1 = Part1->CalcConvex();
  h1.Rotate(Rot1);
  TVPolyline2D h2 = Part2->CalcConvex();
  h2.Rotate(Rot2);
  TPairMabbSearch search(std::move(h1), std::move(h2), PlateRect);

  const std::size_t n = path.size();
  double current = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    TPoint2D P = PathPoint(path[i]);
    search.Evaluate(P, current);
    const TPoint2D Q = PathPoint(path[(i + 1) % n]);
    const double L = (Q - P).Length();
    if (!(s > 0.0)) continue;
    const double steps = std::floor(L / s);
    if (!(steps > 1.0)) continue;
    const auto c = static_cast<std::int64_t>(steps);
    const TPoint2D delta = (Q - P).Normalized() * s;
    double local = MaxDouble;
    TPoint2D R;
    std::int64_t j = -1;
    for (std::int64_t t = 1; t <= c; ++t) {
      P = P + delta;
      if (search.Evaluate(P, current) && current < local) {
        local = current;
        R = P;
        j = t;
      }
    }
    // Probes at −2/3, −1/3, +1/3 and +2/3 of a step around the edge's best sample.
    if (c > 4 && j > 0 && local < 1.025 * search.BestArea()) {
      P = R - delta;
      for (int u = 1; u <= 5 && static_cast<double>(j - 1) + u / 3.0 < L / s; ++u) {
        P = P + delta / 3.0;
        if (u == 3) continue;
        search.Evaluate(P, current);
        if (u > 3 && current > 1.005 * search.BestArea()) break;
      }
    }
  }

  const double boxes =
      Part1->BoundBoxOfAngle(Rot1 * RadToDeg).AreaAbs() + Part2->BoundBoxOfAngle(Rot2 * RadToDeg).AreaAbs();
  if (!(boxes * 0.9 > search.BestArea())) return nullptr;

  auto group = std::make_unique<TFreeTypeGroup>(Part1, Part2, Rot1, Rot2, TPoint2D(0.0, 0.0), search.Best(),
                                                !WithGap);
  // Turn the long MABB edge onto +x.
  const TVPolyline2D& m = search.BestCorners();
  TPoint2D e = m[1] - m[0];
  if ((m[2] - m[1]).Length() > e.Length()) e = m[2] - m[1];
  if (e.x < 0.0) e = -e;
  const double a = -std::atan2(e.y, e.x);
  if (std::fabs(a) > 1e-6) group->Rotate(a);
  group->FGroupType = PlateRect.IsValid() ? 3 : 0;
  return group;
}

}  // namespace quorvan
