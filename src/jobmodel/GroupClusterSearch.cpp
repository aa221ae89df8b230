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

#include "engine/EngineUtils.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/GroupCluster.h"
#include "platform/geometry/Point2D.h"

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

}  // namespace quorvan
