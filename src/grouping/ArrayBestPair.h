// The array-best pair of a shape: the shape at angle 0 and a copy turned by a half turn, the copy
// placed on their no-fit polygon where the pair repeats densest as a lattice.
//
// Contract of the unit:
// - TArrayBestSearch walks the NFP path of the turned copy around the shape (integer units) and
//   scores each position it reaches by the lattice the engine computes for the pair, with the
//   spacing (ArrayCellScore, smaller is better). It skips positions whose square of half-size R
//   meets the square of a position already known to be equivalent (one lattice step from a
//   scored one), rejects positions whose pair box exceeds AreaLimit, and refines around the best
//   step of an edge that improved the best. Among equal scores the first position evaluated
//   stays best. A failing (or degenerate: cell below 1e-9) lattice is logged as
//   "CalcArrayinfo Error" and scored with the vectors (0, 1e9) and (1e9, 0); any other failure
//   while one position is evaluated rejects that position. The search owns its two pack clones
//   and its visited index; it belongs to one call on one thread.
// - ArrayCellScore: the cell area |T1 × T2|, plus a share of it that grows as the cell leaves a
//   rectangular form, weighted by 1 / K; from K = 555 on the plain cell area.
// - PairHullScore: the area of a pair hull times 1 + a penalty for a long minimum box (ratio of
//   two adjacent sides of Mabb outside [0.667, 1.5]), weighted by 1 / √K; it ranks shifts of one
//   lattice, so its quirks (the constant 0.667, a slightly negative penalty just above a ratio
//   of 5, a ratio and its inverse scoring differently) never change a density.
// - TPartGrouper::CalcArrayBestGroup (ArrayBestPair.cpp) stores the finished pair in the cluster
//   (see PartGrouper.h); every temporary object is released on every path, and a group left in
//   the best-array slot after the search set-up gets the kind code 1, also on failure. The
//   tilt alternative reads the fill ratio of an input part: for a shape that is not a TNestPart
//   it raises ENestError "Invalid class typecast" (the group already stored stays). Engine
//   errors outside the evaluation of one position pass to the caller.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include "containers/RTree.h"
#include "engine/ArrayInfo.h"
#include "engine/GeometricPack.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TNestPartShape;

// The turn (radians, (−π, π]) that brings V onto the direction of To: turning V by it
// counter-clockwise (TPoint2D::Rotated, TArrayInfo::Rotate, TNestPartGroup::Rotate) gives To's
// direction.
double TurnOnto(const TPoint2D& To, const TPoint2D& V);
// ArrayTrans2 + n × ArrayTrans1 with the least n that gives y ≥ 0, for a first vector that points
// up (otherwise nothing changes); n is counted at once, not step by step.
void FoldSecondUp(TArrayInfo& A);

// The engine's lattice of the pack turned by Radian (NFP type 2, tolerance 1e-6, with the
// spacing, no NFP given), and the area of a lattice's cell.
TArrayInfo SpacedLattice(const TNestGeometricPack& Pack, double Radian, bool XDir, bool YDir);
inline double LatticeCell(const TArrayInfo& A) { return std::fabs(A.CrossProduct()); }
// A cell below this is no lattice (the array maths answers zero vectors when nothing qualifies).
inline constexpr double MinLatticeCell = 1e-9;

double ArrayCellScore(const TArrayInfo& Info, std::int64_t K);
double PairHullScore(const TVPolyline2D& Hull, const TVPolyline2D& Mabb, std::int64_t K);

// The shift of the turned copy (Hull0 turned by π and moved by BestP) by one lattice step, out of
// 0, T1, −T1 and T2 in this order, whose pair hull scores lowest (PairHullScore); the first of
// equal scores wins.
TPoint2D ChoosePairShift(const TVPolyline2D& Hull0, const TPoint2D& BestP, const TArrayInfo& Info, std::int64_t K);

class TArrayBestSearch {
 public:
  static constexpr double NoPosition = 3.4028234663852886e38;

  // Pack0 is a clone of the shape's pack and Pack180 a clone turned by π; the boxes are the
  // shape's at 0 and 180 degrees.
  TArrayBestSearch(TNestPartShape& Part, const TPath& NFP, double Step, double VisitedHalfSize, double AreaLimit,
                   std::int64_t K);
  TArrayBestSearch(const TArrayBestSearch&) = delete;
  TArrayBestSearch& operator=(const TArrayBestSearch&) = delete;

  // 1 the position became the best, 0 scored and not better, −1 skipped as visited, −2 rejected.
  std::int32_t EvaluatePairPosition(const TPoint2D& P);
  void MarkVisitedPosition(const TPoint2D& Q);
  double Score(const TArrayInfo& Info) const { return ArrayCellScore(Info, FK); }
  // The walk over the NFP path.
  void Run();
  // The positions the walk visits on vertices and edge steps, in order (refinement left out).
  TVPoint2DList WalkPositions() const;
  // A new pack of the shape with the turned copy moved to P.
  std::unique_ptr<TNestGeometricPack> BuildPairPack(const TPoint2D& P) const;
  bool Found() const { return !(BestPosition.x > NoPosition); }

  // Switches of the timed variant.
  bool BoxTest = true;
  bool Marking = true;
  bool Refinement = true;
  // The lattice of a pair pack; the engine's by default (tests may replace it).
  std::function<TArrayInfo(const TNestGeometricPack&)> ArrayOf;

  // Results and figures.
  TArrayInfo Current;
  double LastScore = 0.0;
  double BestScore = 1.7976931348623157e308;
  TArrayInfo BestInfo;
  TPoint2D BestPosition{1.7976931348623157e308, 0.0};
  std::int32_t ArrayCalls = 0;
  std::int32_t SkippedPositions = 0;
  std::int32_t ArrayErrors = 0;

 private:
  const TPath& FNFP;
  std::unique_ptr<TNestGeometricPack> FPack0;
  std::unique_ptr<TNestGeometricPack> FPack180;
  TRect2D FBox0;
  TRect2D FBox180;
  double FStep;
  double FR;
  double FAreaLimit;
  std::int64_t FK;
  TRTree<TPoint2D> FVisited{8};
};

}  // namespace quorvan
