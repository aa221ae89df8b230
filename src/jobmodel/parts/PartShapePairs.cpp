// Pair geometry of a part shape: the pairing with its half-turned copy of smallest MABB or box,
// and the rotation limit by the outline's rotation candidates.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <unordered_set>

#include "containers/MinHeap.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NestAlgo.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double MaxDouble = std::numeric_limits<double>::max();
constexpr double Pi = std::numbers::pi;
// Samples along one NFP edge beyond this many steps mean a step that cannot serve the search.
constexpr double MaxEdgeSteps = 1e8;

TPoint2D PathPoint(const TIntPoint& p) { return TPoint2D(FromIntCoord(p.X), FromIntCoord(p.Y)); }

bool LessXY(const TPoint2D& a, const TPoint2D& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// Monotone chain over points sorted by x, then y: the hull as a closed counter-clockwise ring
// (strict left turns only), as the hull calculator answers it.
void HullOfSorted(const TVPoint2DList& pts, TVPoint2DList& ring) {
  ring.clear();
  const std::size_t n = pts.size();
  if (n < 3) {
    ring = pts;
    return;
  }
  auto leftTurn = [](const TPoint2D& a, const TPoint2D& b, const TPoint2D& c) {
    return (b - a).CrossMul(c - a) > 0.0;
  };
  ring.resize(2 * n);
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    while (k >= 2 && !leftTurn(ring[k - 2], ring[k - 1], pts[i])) --k;
    ring[k++] = pts[i];
  }
  for (std::size_t i = n - 1, lo = k + 1; i-- > 0;) {
    while (k >= lo && !leftTurn(ring[k - 2], ring[k - 1], pts[i])) --k;
    ring[k++] = pts[i];
  }
  ring.resize(k);  // the last point repeats the first
}

// The search of the smallest pair MABB: the hull of the shape, its half-turned copy and the best
// candidate so far. The hull's points are kept sorted by x, then y; the half-turned copy's points
// in that order are the same points negated in reverse order, so the points of a pair merge in
// linear time instead of being sorted for every candidate.
class TMabbPairSearch {
 public:
  TMabbPairSearch(const TVPolyline2D& Hull, const TRect2D& BndLimit) : FBndLimit(BndLimit) {
    FSorted = Hull.Points();
    std::sort(FSorted.begin(), FSorted.end(), LessXY);
    FSorted.erase(std::unique(FSorted.begin(), FSorted.end()), FSorted.end());
    // The copy turned by π about the origin, as the engine turns the pack: the sorted order of
    // the turned points is the reverse of the hull's.
    FTurned.reserve(FSorted.size());
    for (auto it = FSorted.rbegin(); it != FSorted.rend(); ++it) FTurned.push_back(it->Rotated(Pi));
    if (!std::is_sorted(FTurned.begin(), FTurned.end(), LessXY)) std::sort(FTurned.begin(), FTurned.end(), LessXY);
    FMoved.reserve(FTurned.size());
    FPoints.reserve(FSorted.size() + FTurned.size());
  }

  // Evaluates the copy moved by P: Area receives the pair's MABB area; true when P became the best.
  bool Evaluate(const TPoint2D& P, double& Area) {
    FMoved.clear();
    for (const TPoint2D& q : FTurned) FMoved.push_back(q + P);
    FPoints.resize(FSorted.size() + FMoved.size());
    std::merge(FSorted.begin(), FSorted.end(), FMoved.begin(), FMoved.end(), FPoints.begin(), LessXY);
    FPoints.erase(std::unique(FPoints.begin(), FPoints.end()), FPoints.end());
    HullOfSorted(FPoints, FHull.Points());
    FCorners.Clear();
    Area = TPolygonBasicAlgo::ConvexMABB(FHull, FCorners);
    if (FCorners.Count() < 3) return false;
    if (FBndLimit.IsValid() && !RectCanHold(FBndLimit, CreateAABB(FCorners))) return false;
    if (!(Area < FBestArea)) return false;
    FBestArea = Area;
    FBest = P;
    FBestCorners = FCorners.Points();
    FFound = true;
    return true;
  }

  double BestArea() const { return FBestArea; }
  const TPoint2D& Best() const { return FBest; }
  bool Found() const { return FFound; }
  const TVPoint2DList& BestCorners() const { return FBestCorners; }

 private:
  TRect2D FBndLimit;
  TVPoint2DList FSorted;
  TVPoint2DList FTurned;
  TVPoint2DList FMoved;
  TVPoint2DList FPoints;
  TVPolyline2D FHull;
  TVPolyline2D FCorners;
  double FBestArea = MaxDouble;
  TPoint2D FBest{MaxDouble, MaxDouble};
  TVPoint2DList FBestCorners;
  bool FFound = false;
};

// The duplicate key of an AABB candidate: N(10 x) + N(10 y) × 10000001 (wrapping, never undefined).
std::int64_t CandidateKey(const TPoint2D& P) {
  const auto nx = static_cast<std::uint64_t>(RoundEvenInt64(10.0 * P.x));
  const auto ny = static_cast<std::uint64_t>(RoundEvenInt64(10.0 * P.y));
  return static_cast<std::int64_t>(nx + ny * 10000001ULL);
}

}  // namespace

TPoint2D TNestPartShape::PartPairMinMabb(TVPoint2DList& MinMabb) {
  return PartPairMinMabb(TPath(), MinMabb, TRect2D::Invalid(), true);
}

TPoint2D TNestPartShape::PartPairMinMabb(const TPath& NFP, TVPoint2DList& MinMabb, const TRect2D& BndLimit,
                                         bool CheckEdgeMiddle) {
  TCSGuard guard(FCriticalSection);
  TPath computed;
  const TPath* path = &NFP;
  if (NFP.empty()) {
    const TNsParam& param = FNestDocument->FNestParam;
    const bool withOffset = !(param.CoedgeAll && !param.CheckSafeGap);
    TNestGeometricPack& pack = *GetGeometricInfo();
    const TNFP nfp = GetNestEngine().CalcPartPacksNFP(pack, Pi, pack, 0.0, ntFine, withOffset);
    if (nfp.Paths.empty() || nfp.Paths.front().empty())
      throw ENestError("Empty NFP while calling FUNC[PartPairMinMabb]");
    computed = nfp.Paths.front();
    path = &computed;
  }

  const double hullArea = GetHullArea();
  double step = std::sqrt(hullArea) / (BndLimit.IsValid() ? 55.0 : 11.0);
  if (!(step > 0.0) || !std::isfinite(step)) step = 0.0;  // vertices only

  TVPolyline2D hull;
  if (PartCount() > 1) {
    hull = CalcConvex();
  } else {
    const TVHPolygonList* polygons = GetPolygons();
    if (polygons != nullptr && !polygons->Empty() && !(*polygons)[0].Empty())
      hull = TConvexHullCalculator::CalcConvexHull((*polygons)[0].Outer());
  }
  TMabbPairSearch search(hull, BndLimit);

  const std::size_t n = path->size();
  double area = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const TPoint2D vertex = PathPoint((*path)[i]);
    const TPoint2D next = PathPoint((*path)[(i + 1) % n]);
    search.Evaluate(vertex, area);
    if (step <= 0.0) continue;
    const double r = (next - vertex).Length() / step;
    const double k = std::floor(r);
    if (!(k >= 2.0)) continue;
    if (k > MaxEdgeSteps) throw ENestError("Error in FUNC[PartPairMinMabb]");
    const TPoint2D d = (next - vertex).Stretch(step);
    double b = 0.0;
    for (double m = 1.0; m <= k; m += 1.0) {
      if (search.Evaluate(vertex + d * m, area)) b = m;
    }
    if (!CheckEdgeMiddle || k < 5.0 || b < 1.0) continue;
    // Thirds of a step on both sides of the best sample of the edge.
    for (const int t : {1, 2, 4, 5}) {
      const double position = (b - 1.0) + t / 3.0;
      if (!(position < r)) continue;
      search.Evaluate(vertex + d * position, area);
      if (t >= 4 && area > 1.005 * search.BestArea()) break;
    }
  }

  if (search.Found()) MinMabb = search.BestCorners();
  return search.Best();
}

TPoint2D TNestPartShape::PartPairMinAABB(const TPath& NFP, TRect2D& Aabb) {
  if (NFP.empty()) throw ENestError("Empty NFP while calling FUNC[PartPairMinAABB]");
  TCSGuard guard(FCriticalSection);
  const TRect2D r0 = BoundBoxOfAngle(static_cast<std::int32_t>(0));
  const TRect2D r180 = BoundBoxOfAngle(static_cast<std::int32_t>(180));
  auto pairBox = [&](const TPoint2D& P) { return r180.Offset(P).ExtendedRect(r0); };

  TMinHeap<TPoint2D> heap;
  std::unordered_set<std::int64_t> seen;
  auto evaluate = [&](const TPoint2D& P) { heap.Add(P, pairBox(P).AreaAbs()); };
  auto evaluateNew = [&](const TPoint2D& P) {
    if (seen.insert(CandidateKey(P)).second) evaluate(P);
  };

  // Left edges aligned.
  const double x0 = r0.xmin - r180.xmin;
  for (const std::int64_t y : TPathUtils::CalcYByX(NFP, RoundEvenInt64(x0 * IntScale), 0, true))
    evaluateNew(TPoint2D(x0, FromIntCoord(y)));
  // Top edges aligned.
  const double y0 = r0.ymax - r180.ymax;
  for (const std::int64_t x : TPathUtils::CalcXByY(NFP, RoundEvenInt64(y0 * IntScale), 0, true))
    evaluateNew(TPoint2D(FromIntCoord(x), y0));
  // The path's vertices, every second one on long paths.
  const std::size_t stride = NFP.size() > 550 ? 2 : 1;
  for (std::size_t i = 0; i < NFP.size(); i += stride) {
    const TPoint2D P = PathPoint(NFP[i]);
    if (seen.count(CandidateKey(P)) == 0) evaluate(P);
  }

  const TPoint2D best = heap.Top();
  Aabb = pairBox(best);
  return best;
}

std::int32_t TNestPartShape::RotLimitOfCandidates(std::int32_t Limit, const std::set<int>& Candidates,
                                                  std::int32_t AngleStep) {
  if (AngleStep == 90) {
    if (Candidates.count(6) != 0) return Limit;
    if (Candidates.count(4) != 0) return 2;
    if (Candidates.count(2) != 0) return 1;
    return 0;
  }
  if (Candidates.empty()) return 0;
  return std::min(Limit, *Candidates.rbegin() + 1);
}

void TNestPartShape::SetRotLimit(std::int32_t AngleStep) {
  FRotLimit = std::min(FRotCount, 3);
  if (FRotLimit < 2) return;
  const TVHPolygonList* polygons = GetPolygons();
  if (polygons == nullptr || polygons->Empty() || (*polygons)[0].Empty()) return;
  const TVPolyline2D& outer = (*polygons)[0].Outer();
  if (outer.Count() <= 555) return;
  const std::set<int> candidates = CalcRotationCandidates(outer, AngleStep == 90 ? 2 : 1);
  FRotLimit = RotLimitOfCandidates(FRotLimit, candidates, AngleStep);
}

}  // namespace quorvan
