// Rotations the constructive packer tries for a part (see the header's contract).
#include "special/PackerAngles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/Point2D.h"
#include "platform/rtl/NestError.h"
#include "special/PackerGlobalInfo.h"

namespace quorvan {

namespace {

// Builds the list of rotations to try for a part from the rotation step, the part's lock and its
// edge directions. PossibleAngles settles the fixed cases first and otherwise takes the angles
// from AxisAlignedAngles, snaps them to the step and merges the equal ones.
// MatchingExistingDirectionsAngles is a separate route that compares the part's edges with those
// of a hole. The histograms are read from the global information, which has to be filled in for
// the part beforehand.
constexpr double Pi = std::numbers::pi;

void CheckPartID(const TPackingGlobalInformation& GI, std::int32_t PartID) {
  QV_ASSERT(PartID >= 0 && PartID < GI.PartCount(), "TPackingAngleStrategy: part id out of range");
}

double TopDirection(const TDirectionDistribution& d) {
  std::vector<TDirectionInterval> top;
  d.GetTopIntervals(top, 1);
  QV_ASSERT(!top.empty(), "TPackingAngleStrategy: empty direction histogram");
  return top[0].MaxlDir;
}

// The multiple of stepDeg degrees nearest to the angle, in [0, 2π).
double SnapToStep(double angle, std::int32_t stepDeg) {
  double turn = std::fmod(angle, 2 * Pi);
  if (turn < 0.0) turn += 2 * Pi;
  const double k = std::nearbyint(turn * 180.0 / Pi / stepDeg);
  const double deg = k * stepDeg;
  // A full turn becomes 0 because SortUnique compares plain values and would keep 0 and 2π as two
  // angles. With a step of 45, -0.1 radian is 354.3 degrees, snaps to 360 and gives 0.
  return deg >= 360.0 ? 0.0 : deg * Pi / 180.0;
}

}  // namespace

std::vector<double> TPackingAngleStrategy::PossibleAngles(const TPackingGlobalInformation& GI,
                                                          std::int32_t PartID) const {
  CheckPartID(GI, PartID);
  // Being first, this check also keeps a step of 0 away from the division in SnapToStep.
  if (FAngleStep % 360 == 0) return {0.0};
  if (GI.NestParts()[static_cast<std::size_t>(PartID)].Part->IsLock()) return {0.0, Pi};
  if (FAngleStep == 90) return {0.0, Pi, Pi / 2, 3 * Pi / 2};
  if (FAngleStep == 180) return {0.0, Pi};
  std::vector<double> angles = AxisAlignedAngles(GI, PartID);
  const std::int32_t step = std::abs(FAngleStep);
  for (double& a : angles) a = SnapToStep(a, step);
  SortUnique(angles, 0.001);
  return angles;
}

std::vector<double> TPackingAngleStrategy::AxisAlignedAngles(const TPackingGlobalInformation& GI,
                                                             std::int32_t PartID) {
  CheckPartID(GI, PartID);
  const auto id = static_cast<std::size_t>(PartID);
  const double d180 = TopDirection(GI.FPartEdgeDirectionDistribution180[id]);
  const double d90 = TopDirection(GI.FPartEdgeDirectionDistribution90[id]);
  std::vector<double> angles;
  for (int k = 0; k < 4; ++k) angles.push_back(k * Pi / 2 - d180);
  // Equal peaks, such as 0.2 and 0.2, would give the same four rotations twice; 0.2 and 0.5 give
  // eight.
  if (std::fmod(std::fabs(d180 - d90), Pi / 2) > 1e-6)
    for (int k = 0; k < 4; ++k) angles.push_back(k * Pi / 2 - d90);
  return angles;
}

std::vector<double> TPackingAngleStrategy::MatchingExistingDirectionsAngles(
    const TPackingGlobalInformation& GI, std::int32_t PartID, const TDirectionDistribution& HoleEdges) {
  CheckPartID(GI, PartID);
  TDirectionDistribution part = GI.FPartEdgeDirectionDistribution[static_cast<std::size_t>(PartID)];
  TDirectionDistribution holes = HoleEdges;
  return part.FindMatchIn(holes, 12, 512);
}

void TPackingAngleStrategy::SortUnique(std::vector<double>& List, double Tolerance) {
  std::sort(List.begin(), List.end());
  std::vector<double> kept;
  for (double v : List)
    if (kept.empty() || !TMathUtils::SameValue(v, kept.back(), Tolerance)) kept.push_back(v);
  List = std::move(kept);
}

}  // namespace quorvan
