// A convex core of a Minkowski sum, to spare the resolution of the convolution its inner work.
//
// For a ring P, its convex hull cut behind the deepest point of every pocket (the chain of P
// between two consecutive hull vertices) is a convex polygon inside P: every point of a pocket
// is at most as far from the pocket's bridge as the pocket's deepest vertex. The sum K of the
// cores of two rings lies inside the sum of the rings, so inside K the winding number of the
// convolution need not be resolved: a run of convolution segments inside K may be replaced by
// the chord between its ends (the change of winding lies inside K) and K itself is united with
// the result. K is shrunk by a few integer units so that the rounding of its vertices keeps it
// inside.
#pragma once

#include <vector>

#include "platform/geometry/IntPath.h"

namespace quorvan {

class TNfpCore {
 public:
  // Builds the core of the sum of two cleaned counter-clockwise rings; false when it is too small
  // to be worth it.
  bool Build(const TPath& a, const TPath& b);
  // Strictly inside the (shrunk) core.
  bool Inside(const TIntPoint& p) const;
  // The core as an integer ring (counter-clockwise).
  const TPath& Ring() const { return FRing; }
  double Area() const { return FArea; }
  // Replaces every run of loop points inside the core by its end points; loops wholly inside are
  // dropped.
  void ReduceLoops(TPaths& loops) const;

 private:
  struct TPt {
    double x, y;
  };
  std::vector<TPt> FPoly;  // counter-clockwise, convex
  TPath FRing;
  double FArea = 0;
};

}  // namespace quorvan
