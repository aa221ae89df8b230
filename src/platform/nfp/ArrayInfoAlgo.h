// Array-pattern maths: lattices of copies of one pack from the pack's NFP with itself.
//
// Contract:
// - paths are integer paths (model × 100000) of the region R of overlapping translations (the NFP
//   of a pack around itself: outer rings positive, holes negative; winding > 0 is inside);
//   vectors are in model units.
// - A lattice (a, b) is valid when no lattice point i·a + j·b other than the origin lies strictly
//   inside R; points on the boundary touch. Contact is decided within max(tol, 2e-5) model units
//   (the NFP itself is rounded to integer units); CalcArrayTrans uses 2e-5.
// - Every search is bounded by the region's extent; when nothing qualifies, or for empty paths, a
//   zero first vector or a direction parallel to the first, the answer is the zero vector.
// - isSeparate: the maths honours every path (all components and holes of the region), so the
//   flag selects nothing; it is kept for the callers' signature.
// - Signs beyond those stated are ours: a free vector is answered in the upper half-plane (y > 0,
//   or y = 0 and x > 0); callers normalise as they need.
#pragma once

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"

namespace quorvan {

// The two vectors of a lattice.
struct TArrayTransPair {
  TPoint2D First;
  TPoint2D Second;
};

struct TArrayInfoAlgo {
  // The shortest t whose multiples k·t (k ≠ 0) all lie outside the interior of R, for type 0 any
  // direction (a free axis vector at most 1e-4 longer is preferred), 1 along +x,
  // 2 along +y (the other coordinate exactly 0); type 3 the best second vector
  // (CalcBest2ndArrayTrans, tolerance 1e-4) for the type-0 vector. Other types: zero.
  static TPoint2D CalcArrayTrans(const TPaths& paths, int type, bool isSeparate);

  // The lattice (first, second). Neither flag: the valid lattice of smallest cell |a × b| among
  // the two axis vectors and the shortest free vector as first, each with its best second vector
  // (a tie within tol·|a| keeps the earlier, so an axis first wins a tie); xDir alone: the first along +x; yDir alone: the first
  // along +y, each with its best second; both: the first along +x and the second the shortest
  // along +y (Calc2ndArrayTrans with (0, 1)).
  static TArrayTransPair CalcArrayInfo(const TPaths& paths, bool xDir, bool yDir, bool isSeparate, double tol);

  // The valid second vector w of smallest cell area |first × w| for the given first vector,
  // answered as the representative left of the first (first × w > 0) whose projection on the
  // first lies in (−|first|/2, |first|/2] (a projection within tol of −|first|/2 counts as
  // +|first|/2); areas within tol·|first| tie and the shorter wins.
  // Zero when the first vector itself is not free.
  static TPoint2D CalcBest2ndArrayTrans(const TPaths& paths, const TPoint2D& first, double tol);

  // The shortest w = s·dir/|dir|, s > 0, that makes the lattice (first, w) valid.
  static TPoint2D Calc2ndArrayTrans(const TPaths& paths, const TPoint2D& first, const TPoint2D& dir);

  // Whether the lattice (a, b) is valid (contact within max(tol, 2e-5) model units); false for
  // empty paths, a zero vector or parallel vectors.
  static bool IsValidLattice(const TPaths& paths, const TPoint2D& a, const TPoint2D& b, double tol);
};

}  // namespace quorvan
