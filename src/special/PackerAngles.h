// Rotations the constructive packer tries for a part: fixed sets for rotation steps of 0 (or a
// multiple of 360), 90 and 180 degrees and for locked parts, otherwise the rotations that bring
// the part's dominant edge directions onto the plate axes.
//
// Contract of the unit:
// - Angles are radians; the step is in whole degrees (the parameter record's rotation step).
// - PossibleAngles, checks in order: step mod 360 = 0 gives [0]; a locked part [0, π] (the half
//   turn stays allowed); step 90 [0, π, π/2, 3π/2]; step 180 [0, π]; otherwise AxisAlignedAngles,
//   each angle snapped to the nearest multiple of |step| (halves to even) in [0, 2π) (a snap that
//   reaches a full turn is 0), then SortUnique(0.001).
// - AxisAlignedAngles: d180 and d90 the MaxlDir of the top interval of the part's half-turn and
//   quarter-turn histograms; k·π/2 − d180 for k = 0..3, and k·π/2 − d90 as well when
//   fmod(|d180 − d90|, π/2) > 1e-6. Not normalised (may be negative).
// - MatchingExistingDirectionsAngles: the part's full-turn histogram matched into a copy of the
//   given hole-edge histogram (at most 12 rotations); both histograms are copies.
// - SortUnique sorts ascending and keeps the first value and every value more than Tolerance
//   above the last one kept.
// - Part ids index the global information's suite list; an id out of range fails an assertion.
//   No state beyond the step; nothing locks.
#pragma once

#include <cstdint>
#include <vector>

#include "special/PackerDirections.h"

namespace quorvan {

class TPackingGlobalInformation;

class TPackingAngleStrategy {
 public:
  explicit TPackingAngleStrategy(std::int32_t AnAngleStep) : FAngleStep(AnAngleStep) {}

  std::vector<double> PossibleAngles(const TPackingGlobalInformation& GI, std::int32_t PartID) const;
  static std::vector<double> AxisAlignedAngles(const TPackingGlobalInformation& GI, std::int32_t PartID);
  static std::vector<double> MatchingExistingDirectionsAngles(const TPackingGlobalInformation& GI,
                                                              std::int32_t PartID,
                                                              const TDirectionDistribution& HoleEdges);
  static void SortUnique(std::vector<double>& List, double Tolerance);

  std::int32_t AngleStep() const { return FAngleStep; }

 private:
  std::int32_t FAngleStep;
};

}  // namespace quorvan
