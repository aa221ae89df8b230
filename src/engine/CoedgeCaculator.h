// The pairwise common-edge test: can pack A, turned by one radian, stand against pack B, turned by
// another, so that an edge of A lies on an edge of B over at least a minimum length at a position
// where A does not overlap B?
//
// Contract of the unit:
// - Lines are the members' line-arc outlines as straight lines (arcs within 0.001); a line shorter
//   than the minimum length (exact comparison) takes no part; open outlines are not told apart.
// - Facing lines are anti-parallel within Min(CoedgeError / the longer length, 0.001) radians; the
//   sort orders treat lines parallel within that tolerance as equal (also across angle 0) and are
//   applied by a stable merge sort, as they are no strict weak order. With same-edge-only, pairs
//   whose lengths differ by more than 0.001 are dropped. There are no illegal lists.
// - The candidate positions are cut by the exact NFP (type 3) of A around B; the answer is true
//   when some piece remains.
// - One calculator per call, no lock of its own; engine exceptions pass through.
#pragma once

#include "engine/CoedgeLines.h"
#include "platform/nfp/CoedgeInfo.h"

namespace quorvan {

class TNestGeometricPack;

class TCoedgeCaculator {
 public:
  static bool TryGeoPackCoedge(const TNestGeometricPack& APackA, const TNestGeometricPack& APackB, double ARotA,
                               double ARotB, double AMinLength, bool AOnlySameEdge);
  bool TryCoedge(const TNestGeometricPack& APackA, const TNestGeometricPack& APackB, double ARotA, double ARotB,
                 double AMinLength, bool AOnlySameEdge);
  // The sort orders of the two sides (−1, 0, 1): the subject side by direction, the object side by
  // direction plus π; directions within the angle tolerance of each other, also across angle 0,
  // compare equal.
  static int SubCompareByAngle(const TCoedgeLine& L1, const TCoedgeLine& L2);
  static int ObjCompareByAngle(const TCoedgeLine& L1, const TCoedgeLine& L2);

 private:
  TAutoCoedgeInfoPack TreatPartsInPack(const TNestGeometricPack& Pack, double Radian) const;
  static double AngleTolerance(double Length1, double Length2);
  static int CompareAngles(double A1, double A2, double Tolerance);
  static int CheckTwoLine(const TCoedgeLine& L1, const TCoedgeLine& L2, double Offset);
  bool CheckParallel(TCoedgeLines Sub, TCoedgeLines Obj, TAutoCoedgeInfoPack& Out) const;

  double FMinLength = 0.0;
  bool FOnlySameEdge = false;
};

}  // namespace quorvan
