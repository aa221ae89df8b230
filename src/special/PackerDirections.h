// Edge-direction histograms of the constructive packer: edge lengths summed over 1024 direction
// bins of one period (a full, half or quarter turn), a compact selection of strong bins and the
// rotations that bring one histogram's strong directions onto another's.
//
// Contract of the unit:
// - Angles are radians. A direction's angle is TPoint2D::DirectionAngle, in [0, 2π).
// - TDirectionSpace::ToIndex(a) = nearbyint(a / period × N) (halves to even) mod N, plus N when
//   negative; one full period maps to bin 0. Dist(i, j) is the circular bin distance over N / 2:
//   0 for the same bin, 1 for opposite bins. It is computed on the spot (no table).
// - TDirectionDistribution is a value (N bins and the sparse selection); copying copies all.
//   AddEdge with a negative length takes an edge away; a bin left at 0 or less is reset, and
//   TotalLength follows each bin's change. Every AddEdge and Reset empties SparseData.
// - UpdateSparseData(MaxNum) keeps SparseData while it is filled; otherwise it raises ENestError
//   "Empty Distribution" when TotalLength < 0.001, then selects the bins whose value is at least
//   TotalLength / MaxNum (bin order), or, when none qualifies, MaxNum bins by farthest-point
//   sampling (sorted by bin).
// - GetTopIntervals and FindMatchIn sort stably: equal values keep bin order, equal costs keep
//   the order in which their offsets were first seen. FindMatchIn's CostOffset is not used.
// - GetCenter outside 0 .. N − 1 fails an assertion. Nothing here locks; no shared state.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/geometry/Point2D.h"

namespace quorvan {

inline constexpr std::int32_t DirectionBinCount = 1024;

struct TDirectionInterval {
  std::int32_t Index = 0;
  double Value = 0.0;    // summed length of the bin's edges
  double Maxl = 0.0;     // length of the longest edge added
  double MaxlDir = 0.0;  // that edge's direction reduced by the period (fmod)
};

struct TDirectionSpace {
  double period = 0.0;

  std::int32_t ToIndex(double aRad) const;
  double GetCenter(std::int32_t I) const;
  void SetDefaultInterval(TDirectionInterval& AnInterval, std::int32_t Index) const;
  static double Dist(std::int32_t I, std::int32_t J);
};

struct TMatchItem {
  TDirectionInterval Item1;
  TDirectionInterval Item2;
  std::int32_t RotationOffset = 0;
};

struct TDirectionDistribution {
  TDirectionSpace Space;
  std::array<TDirectionInterval, DirectionBinCount> RawData{};
  double TotalLength = 0.0;
  std::vector<TDirectionInterval> SparseData;

  TDirectionDistribution() { Reset(); }
  explicit TDirectionDistribution(double APeriod) {
    Space.period = APeriod;
    Reset();
  }

  void Reset();
  void AddEdge(const TPoint2D& Dir, double Len);
  void AddEdge(const TPoint2D& Vec) { AddEdge(Vec, Vec.Length()); }
  void AddEdge(const TPoint2D& P1, const TPoint2D& P2) { AddEdge(P2 - P1); }

  void UpdateSparseData(std::int32_t MaxNum);
  void UpdateSparseDataFarthestSampling(std::int32_t MaxNum);
  // SparseData by value, largest first, cut to MaxNum; does not refresh SparseData.
  void GetTopIntervals(std::vector<TDirectionInterval>& Result, std::int32_t MaxNum) const;
  // Rotations (radians, in [0, period)) bringing this distribution's top directions onto those of
  // the other, cheapest offset first, at most MaxNum. Refreshes the sparse data of both.
  std::vector<double> FindMatchIn(TDirectionDistribution& AnotherDistribution, std::int32_t MaxNum,
                                  std::int32_t CostOffset);
};

}  // namespace quorvan
