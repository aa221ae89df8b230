// The searches of a group cluster that derive new candidates from its best-array group.
//
// The sub-optimal group: the best-array pair usually arrays best along two oblique vectors, while
// the rectangle nesters need rows and columns along the plate axes. The search looks for a turn
// of the pair at which an axis-aligned array cell stays close to the best cell:
// - FindPerpendicularRotation walks the turn until the second vector of the y-direction array is
//   nearly perpendicular to the first one; its deviations are measured in degrees (the first
//   one being d = 90 − θ degrees), it stops below 0.01 degrees, and after an improvement the next
//   step is half the deviation, in degrees, converted to radians;
// - FindMinCellRotation samples turns around a centre for the smallest cell of the free array.
// Every array query goes to the engine (NFP type 2, tolerance 1e-6, no extra paths, with the
// spacing); the best-array group must not change while a search runs.
//
// Normalising a second vector that points downwards adds the first vector until it points up;
// the cell area does not change by that. When the first vector does not point up (so adding it
// would never end) the second vector is reversed instead, which is the same lattice.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <cstdio>
#include <exception>
#include <string>

#include <polyclipping/clipper.hpp>

#include "engine/EngineIntf.h"
#include "engine/EngineUtils.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/Point2D.h"
#include "platform/log/ErrorLog.h"
#include "platform/nfp/NestAlgo.h"
#include "platform/rectpack/RectNest.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double DegToRad = Pi / 180.0;
constexpr double RadToDeg = 180.0 / Pi;
constexpr double MaxDouble = std::numeric_limits<double>::max();
constexpr double MaxSingle = 3.4028234663852886e38;

TArrayInfo PackArray(TNestPartGroup& Group, double Radian, bool XDir, bool YDir) {
  return Group.GetNestEngine().CalcArrayInfo(*Group.GetGeometricInfo(), Radian, XDir, YDir, false, ntFine, TPaths(),
                                             1e-6, true);
}

// ArrayTrans2 made to point upwards within the lattice (see the unit comment).
void LiftSecondVector(TArrayInfo& A) {
  if (A.ArrayTrans2.y >= 0.0) return;
  if (A.ArrayTrans1.y > 0.0) {
    const double k = std::ceil(-A.ArrayTrans2.y / A.ArrayTrans1.y);
    if (k <= 1e6) {
      A.ArrayTrans2 = A.ArrayTrans2 + A.ArrayTrans1 * k;
      // Rounding may leave it a hair below: one more step then.
      if (A.ArrayTrans2.y < 0.0) A.ArrayTrans2 = A.ArrayTrans2 + A.ArrayTrans1;
      return;
    }
  }
  A.ArrayTrans2 = TPoint2D(-A.ArrayTrans2.x, -A.ArrayTrans2.y);
}

double CellArea(const TArrayInfo& A) { return std::fabs(A.ArrayTrans2.CrossMul(A.ArrayTrans1)); }

struct TSubOptSearch {
  TFreeRotGroup& Best;
  double D;      // 90 − θ, degrees
  double C0;     // the best cell area
  double Limit;  // T

  double FindPerpendicularRotation(double Step) {
    double rho = 0.0;
    std::int32_t trials = 0;
    std::int32_t failures = 0;
    double lastArea = MaxSingle;
    double previousDev = D;
    while (true) {
      rho += Step;
      TArrayInfo A = PackArray(Best, rho, false, true);
      LiftSecondVector(A);
      lastArea = CellArea(A);
      bool done = false;
      if (lastArea < Limit) {
        const double dev = std::fabs(90.0 - A.ArrayTrans1.AngleBetween(A.ArrayTrans2) * RadToDeg);
        if (previousDev > dev) {
          Step = dev / 2.0 * DegToRad;
        } else {
          Step = -Step / 3.0;
          ++failures;
        }
        if (dev < 0.01) done = true;
        else previousDev = dev;
      } else {
        Step = -Step / 2.0;
        ++failures;
      }
      ++trials;
      if (done || trials >= 20 || failures >= 3) break;
    }
    return lastArea < Limit ? rho : 0.0;
  }

  void FindMinCellRotation(double Centre, double Range, bool EarlyStop, double& Rotation, double& Area) {
    const double h = Range / 10.0;
    const double goal = 1.02 * C0;
    double bestArea = MaxDouble;
    double bestRot = Centre;
    std::int32_t bestIndex = 0;
    auto tryRotation = [&](double rot, std::int32_t index) {
      TArrayInfo A = PackArray(Best, rot, true, true);
      LiftSecondVector(A);
      const double area = CellArea(A);
      if (area < bestArea) {
        bestArea = area;
        bestRot = rot;
        bestIndex = index;
      }
    };
    std::vector<std::int32_t> offsets{0, -1};
    for (std::int32_t k = 2; k <= 10; ++k) {
      offsets.push_back(k);
      offsets.push_back(-k);
    }
    for (const std::int32_t k : offsets) {
      tryRotation(Centre + k * h, k);
      if (EarlyStop && bestArea < goal) break;
    }
    if (EarlyStop && (bestIndex == 10 || bestIndex == -10)) {
      const double base = bestRot;
      const double sign = bestIndex > 0 ? 1.0 : -1.0;
      for (std::int32_t j = 1; j <= 3; ++j) tryRotation(base + sign * j * h, bestIndex);
    }
    Rotation = bestRot;
    Area = bestArea;
  }
};

}  // namespace

double TGroupCluster::SubOptCellLimit(double Theta, double C0) {
  const double d = 90.0 - Theta;
  return (std::min(0.13, (d + 0.5 * d * std::sqrt(d)) / 90.0) + 1.02) * C0;
}

bool TGroupCluster::CalcSubOptGroup() {
  if (GetSubOptGroup() != nullptr || !FBestArrayGroup) return false;
  TFreeRotGroup& best = *FBestArrayGroup;
  const TArrayInfo A0 = best.GetBestArray();
  const double theta = A0.ArrayTrans1.AngleBetween(A0.ArrayTrans2) * RadToDeg;
  if (!(theta < 90.0)) return false;

  if (theta > 89.5) {
    const double r = (90.0 - theta) * DegToRad / 2.0;
    std::unique_ptr<TFreeRotGroup> clone = best.Clone();
    clone->Rotate(r);
    clone->SetBestArray(PackArray(*clone, 0.0, true, true));
    clone->SetBestArrayAngle(best.GetBestArrayAngle() + RadianToLocalDeg(r));
    return PublishSubOptGroup(std::move(clone));
  }
  if (theta <= 45.0) return false;

  const double d = 90.0 - theta;
  const double c0 = std::fabs(A0.CrossProduct());
  TSubOptSearch search{best, d, c0, SubOptCellLimit(theta, c0)};

  double r1 = 0.0;
  double a1 = MaxDouble;
  if (theta > 75.0) r1 = search.FindPerpendicularRotation(0.67 * d * DegToRad);
  if (std::fabs(r1) > 1e-6) a1 = PackArray(best, r1, true, true).CrossProduct();

  double r2 = 0.0;
  double a2 = MaxDouble;
  if (a1 > 1.03 * c0) {
    TPoint2D e = best.MabbEdgeVec(false);
    if (e.x < 0.0) e = TPoint2D(-e.x, -e.y);
    double alpha = e.AngleBetween(TPoint2D(1.0, 0.0));
    if (e.y > 0.0) alpha = -alpha;
    const double s = std::max(std::min(10.0 * DegToRad, 0.85 * std::fabs(alpha)), 3.0 * DegToRad);
    search.FindMinCellRotation(alpha, s, true, r2, a2);
    if (a2 < search.Limit) search.FindMinCellRotation(r2, s / 12.0, false, r2, a2);
  }
  if (a1 > MaxSingle && a2 > MaxSingle) return false;

  const double r = a2 > a1 ? r1 : r2;
  std::unique_ptr<TFreeRotGroup> clone = best.Clone();
  clone->SetBestArray(PackArray(*clone, 0.0, true, true));  // taken before the turn
  clone->Rotate(r);
  return PublishSubOptGroup(std::move(clone));
}

// --- Small-plate best block ---
//
// The pair is the shape and a copy turned by a half turn; the copy's second position walks along
// the no-fit polygon of the shape around the turned copy, and at each trial the array routine
// fills the plate with copies of the pair. The best list counts the positions of one array (the
// translations of the pair). ArrayNest's line count is the number of positions of one lattice
// line; the bottom-up retry runs when the best list is not a whole number of such lines.
namespace {

double PositionsBoxArea(const TVPoint2DList& Positions) {
  if (Positions.empty()) return 0.0;
  TRect2D box(Positions[0].x, Positions[0].y, Positions[0].x, Positions[0].y);
  for (const TPoint2D& p : Positions) {
    box.xmin = std::min(box.xmin, p.x);
    box.ymin = std::min(box.ymin, p.y);
    box.xmax = std::max(box.xmax, p.x);
    box.ymax = std::max(box.ymax, p.y);
  }
  return box.AreaAbs();
}

// More positions, or as many within a smaller box.
bool IsBetter(const TVPoint2DList& L, const TVPoint2DList& B) {
  if (L.size() != B.size()) return L.size() > B.size();
  return PositionsBoxArea(L) < PositionsBoxArea(B);
}

struct TSmallPlateSearch {
  TNestEngine& Engine;
  TNestPlate& Plate;
  TNestPartShape& Shape;
  TNestGeometricPack& P;  // the pair
  TPoint2D T;             // member 1's translation in P
  bool WithGap;
  TPoint2D Offset;        // best offset o
  double Angle = 0.0;     // best angle β
  TVPoint2DList Best;     // B

  TArrayInfo Array(const TNestGeometricPack& Pack, double Radian, bool XDir, bool YDir) {
    return Engine.CalcArrayInfo(Pack, Radian, XDir, YDir, false, ntFine, TPaths(), 1e-6, WithGap);
  }

  TVPoint2DList Nest(const TPaths& Paths, const TPoint2D& Start, bool FromTop, const TArrayInfo& A,
                     std::int32_t& LineCount) {
    LineCount = 0;
    return ArrayNest(Paths, Start, FromTop, A.ArrayTrans1, A.ArrayTrans2, 2147483647, &LineCount);
  }

  TVPoint2DList ArrayPositions(const TNestGeometricPack& Pack, double Radian) {
    const TNFP fit = Engine.CalcPartPackPlateNFP(Pack, Radian, Plate, true, false);
    if (fit.Paths.size() != 1) return {};
    const TPath& path = fit.Paths[0];
    const TPoint2D s0 = TPathUtils::CreatePoint2D(TPathUtils::LeftTopPoint(path));
    TPaths grown;
    {
      ClipperLib::ClipperOffset offset(2.0, 0.25);
      offset.AddPath(path, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
      offset.Execute(grown, 50.0);
    }
    const TRect2D box = Pack.BoundBox(Radian);
    TVPoint2DList R;
    std::int32_t k = -1;
    TArrayInfo bestArray;
    bool usedBoth = false;
    auto tryDirection = [&](bool XDir, bool allowBoth) {
      const TArrayInfo A = Array(Pack, Radian, XDir, !XDir);
      std::int32_t count = 0;
      TVPoint2DList L = Nest(grown, s0, true, A, count);
      if (L.size() > R.size()) {
        R = std::move(L);
        k = count;
        bestArray = A;
        const double h = box.Height() + Shape.GetGapDist() - A.ArrayTrans2.y;
        if (allowBoth && h > 0.0001 && h < 10.0 && 0.13 / static_cast<double>(R.size()) + 0.02 > h / box.Height()) {
          const TArrayInfo both = Array(Pack, Radian, true, true);
          std::int32_t countBoth = 0;
          TVPoint2DList LB = Nest(grown, s0, true, both, countBoth);
          if (LB.size() > R.size()) {
            R = std::move(LB);
            k = countBoth;
            bestArray = both;
            usedBoth = true;
          }
        }
      }
      return A;
    };
    const TArrayInfo ax = tryDirection(true, true);
    if (AlongAxis(ax.ArrayTrans2) == 0) tryDirection(false, !usedBoth);
    if (k > 0 && R.size() % static_cast<std::size_t>(k) != 0) {
      std::int32_t corner = -1;
      const TPoint2D start =
          TPathUtils::CreatePoint2D(TPathUtils::LeftBottomPoint(grown.empty() ? path : grown[0], corner, 100));
      std::int32_t count = 0;
      TVPoint2DList L = Nest(grown, start, false, bestArray, count);
      if (L.size() > R.size()) R = std::move(L);
    }
    return R;
  }

  // The trial index that improved last (positive: first angle, negative: second), 0 when none.
  std::int32_t TryEdgePositions(const TPoint2D& A, const TPoint2D& B, double Step, std::int32_t Mode,
                                std::int32_t& Count, TPoint2D& StepVector) {
    const TPoint2D d = B - A;
    const double len = d.Length() / Step;
    StepVector = d.Length() > 0.0 ? d * (Step / d.Length()) : TPoint2D();
    Count = std::max(1, static_cast<std::int32_t>(std::floor(len)));
    std::int32_t result = 0;
    TPoint2D cur = A - T;
    const std::int32_t last = std::min(Count, 25);
    for (std::int32_t i = 1; i <= last; ++i) {
      cur = i > len ? B - T : cur + StepVector;
      std::unique_ptr<TNestGeometricPack> Q = P.Clone();
      Q->SetTrans(1, Q->GetTrans(1) + cur);
      TVPoint2DList points;
      for (std::int32_t m = 0; m < Q->Count(); ++m) {
        const TVHPolygonList* shape = Q->GetNestPart(m)->GetShape();
        if (shape == nullptr || shape->Count() == 0 || (*shape)[0].Empty()) continue;
        const TVPolyline2D& outer = (*shape)[0].Outer();
        for (std::size_t j = 0; j < outer.Count(); ++j)
          points.push_back(outer[j].Rotated(Q->GetRadian(m)) + Q->GetTrans(m));
      }
      TVPolyline2D corners;
      TPolygonBasicAlgo::PointSetMABB(points, corners);
      TVPoint2DList cornerPoints;
      for (std::size_t j = 0; j < corners.Count(); ++j) cornerPoints.push_back(corners[j]);
      const double r = CalcRot2X(cornerPoints);
      if (Mode != 1) {
        TVPoint2DList L = ArrayPositions(*Q, r);
        if (IsBetter(L, Best)) {
          Offset = cur;
          Angle = r;
          Best = std::move(L);
          result = i;
        }
      }
      if (Mode != 0) {
        TVPoint2DList L = ArrayPositions(*Q, r + Pi / 2.0);
        if (IsBetter(L, Best)) {
          Offset = cur;
          Angle = r + Pi / 2.0;
          Best = std::move(L);
          result = -i;
        }
      }
    }
    return result;
  }

  void Walk(const TVPoint2DList& N, std::int32_t I0, bool Forward, double Step, double Reach, std::int32_t MaxEdges) {
    const std::int32_t n = static_cast<std::int32_t>(N.size());
    std::int32_t cur = I0;
    std::int32_t walked = 0;
    while (walked < MaxEdges) {
      if (RectNestStopped()) return;
      const std::int32_t next = Forward ? (cur + 1) % n : (cur - 1 + n) % n;
      std::int32_t count = 0;
      TPoint2D stepVector;
      const std::int32_t res = TryEdgePositions(N[cur], N[next], Step, 2, count, stepVector);
      if (res != 0 && count > 2 && std::abs(res) < count) {
        const TPoint2D p = Offset + T;
        std::int32_t refineCount = 0;
        TPoint2D refineVector;
        TryEdgePositions(p - stepVector * 0.75, p + stepVector * 0.75, 0.75 / 4.0, res > 0 ? 0 : 1, refineCount,
                         refineVector);
      }
      cur = next;
      ++walked;
      if (N[cur].DistanceTo(N[I0]) > Reach) return;
    }
  }
};

}  // namespace

std::unique_ptr<TNestPartBlock> TGroupCluster::CalcSmallPlateBestBlock(TNestPlate& Plate, double Gap) {
  if (!Plate.IsRect()) return nullptr;
  TNestPartShape* shape = GetPart();
  if (shape == nullptr || shape->GetFillRatio() > 0.78) return nullptr;
  const double mabbRatio = shape->MabbRatio();
  if (mabbRatio < 0.1 || mabbRatio > 0.76) return nullptr;
  const std::int32_t n = shape->NestedEvaluate(Plate.AvailArea(), true);
  if (n < 6 || n > 450 || shape->GetTotal() < 0.85 * n) return nullptr;
  const bool withGap = Gap > 1e-6;

  TVPoint2DList mabb;
  TPoint2D t = shape->PartPairMinMabb(mabb);
  if (t.x > 1e300 || mabb.size() < 3) return nullptr;
  const double rho = CalcRot2X(mabb);
  TNestEngine& engine = shape->GetNestEngine();
  const TNestGeometricPack& own = *shape->GetGeometricInfo();
  auto P = own.Clone();
  {
    auto turned = own.Clone();
    turned->Rotate(Pi);
    turned->Translate(t);
    P->AddRange(*turned);
  }
  P->Rotate(rho);
  if (P->Count() < 2) return nullptr;
  t = P->GetTrans(1);
  const double pairBox = P->BoundBox(0.0).AreaAbs();
  if (!(pairBox > 0.0) || 2.0 * shape->GetHullArea() / pairBox < 0.15) return nullptr;

  const TNFP nfp = engine.CalcPartPacksNFP(own, Pi, own, 0.0, ntFine, true);
  if (nfp.Paths.empty() || nfp.Paths[0].size() < 3) return nullptr;
  TVPoint2DList N;
  for (const TIntPoint& q : nfp.Paths[0]) N.push_back(TPathUtils::CreatePoint2D(q).Rotated(rho));
  std::int32_t i0 = 0;
  for (std::int32_t i = 1; i < static_cast<std::int32_t>(N.size()); ++i)
    if (N[i].DistanceTo(t) < N[i0].DistanceTo(t)) i0 = i;
  if (N[i0].DistanceTo(t) > 0.0001) return nullptr;

  TSmallPlateSearch search{engine, Plate, *shape, *P, t, withGap, TPoint2D(), 0.0, {}};
  search.Best = search.ArrayPositions(*P, 0.0);
  {
    TVPoint2DList L = search.ArrayPositions(*P, Pi / 2.0);
    if (IsBetter(L, search.Best)) {
      search.Angle = Pi / 2.0;
      search.Best = std::move(L);
    }
  }
  const double hull = shape->GetHullArea();
  const double step = std::sqrt(hull) / 25.0;
  const double reach = std::sqrt(hull) / 5.0;
  const std::int32_t maxEdges = std::min<std::int32_t>(20, static_cast<std::int32_t>(N.size()) / 2 - 1);
  try {
    search.Walk(N, i0, true, step, reach, maxEdges);
    search.Walk(N, i0, false, step, reach, maxEdges);
  } catch (const std::exception& e) {
    search.Best.clear();
    TCerr::W(std::string("TGroupCluster.CalcSmallPlateBestBlock: ") + e.what());
  }

  std::unique_ptr<TNestPartBlock> block;
  if (search.Best.size() >= 2) {
    const TRect2D plateBox = Plate.BoundBox();
    block = std::make_unique<TNestPartBlock>(shape->NestDocument(), shape->GetGapDist(), plateBox.Width(),
                                             plateBox.Height());
    TNestPartGroup G(shape, shape, P->GetRadian(0), P->GetRadian(1), P->GetTrans(0), P->GetTrans(1) + search.Offset,
                     false);
    G.Rotate(search.Angle);
    const std::size_t pairs = std::min<std::size_t>(search.Best.size(), static_cast<std::size_t>(shape->GetTotal() / 2));
    for (std::size_t i = 0; i < pairs; ++i) G.GenerateNestedParts(nullptr, search.Best[i], 0.0, block->NestedParts());
    block->FIsFull = true;
    block->GetPolygons();
    block->SetRotCount(1);
    block->FBlockType = 6;
    if (!withGap) block->SetIsCommoned(true);
  }
  char line[96];
  std::snprintf(line, sizeof line, "Best: %f, %d", search.Angle, static_cast<int>(search.Best.size()));
  TCerr::W(line);
  return block;
}

}  // namespace quorvan
