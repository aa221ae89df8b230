// The convolution of polygon boundaries: the exact core of the NFP calculator.
//
// For two cleaned rings A and B (each oriented as the boundary of its region: outer rings
// counter-clockwise, holes clockwise), the convolution A * B is the closed chain of segments
//   - edge e of A moved by vertex v of B, where the direction of e lies in the turning cone of v,
//   - vertex v of A plus edge e of B, where the direction of e lies in the turning cone of v,
// each run forwards when the vertex turns left and backwards when it turns right. Directions equal
// to a cone's end are decided by turning the directions of A by an infinitesimal angle, so every
// pair is counted once and the segments always close into loops.
//
// The winding number of A * B at a point x (off the chain) is the Euler characteristic of
// A ∩ (x − B). Hence, for simple regions P and Q, {x : w(P * Q) > 0} is exactly the interior of
// P ⊕ Q (closed pockets have w = 0 and come out as holes), and for a region H and a clockwise
// ring C of a region G, {x : w(C * H) < 0} is the set of translations with H + x inside G (when H
// has less area than G; the remaining case, G inside H + x, needs H larger than G).
//
// The chain is resolved exactly on integers by a Clipper union with the positive (or negative)
// fill rule; new vertices are Clipper's intersection points, rounded to integers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/nfp/NFPGeometry.h"

namespace quorvan {

// A ring with its edge vectors and the turn sign of each vertex, built once and reused in pairs.
struct TNfpRing {
  explicit TNfpRing(const TPath& ring);
  const TPath* Points;
  std::vector<TIntPoint> Edges;  // Edges[i] = P[i+1] - P[i]
  std::vector<std::int8_t> Turn; // Turn[i] = sign of the turn at P[i] (+1 left, -1 right)
  std::vector<std::uint32_t> ByAngle;  // edge indexes sorted by direction angle
  std::vector<double> Rise;            // Rise[k]: the summed |dy| of the first k edges of ByAngle
};

// The size of a convolution before it is made: its segments and their summed heights (over the
// height of the sum, the mean number of segments a scan line meets).
struct TNfpConvolutionSize {
  std::size_t Segments = 0;
  double Rise = 0;
};

class TNfpConvolution {
 public:
  // Adds the segments of A * B.
  void Add(const TNfpRing& a, const TNfpRing& b);
  std::size_t SegmentCount() const { return FFrom.size(); }
  // The size of what Add(a, b) would add, without making it; O((|a| + |b|) log).
  static TNfpConvolutionSize Measure(const TNfpRing& a, const TNfpRing& b);
  bool Empty() const { return FFrom.empty(); }
  // Chains all segments into closed loops (appended to loops). False when the segments do not
  // close, which would break an invariant of the construction.
  bool Loops(TPaths& loops) const;

 private:
  void AddSeg(const TIntPoint& from, const TIntPoint& to) {
    FFrom.push_back(from);
    FTo.push_back(to);
  }
  // Segments of the edges of a moved by the vertices of b (only counted without emit).
  template <class TEmit>
  static void EdgesAtVertices(const TNfpRing& e, const TNfpRing& v, bool edgesOfFirst, TEmit&& emit);
  std::vector<TIntPoint> FFrom, FTo;
};

// The boundary of the Minkowski sum of two convex counter-clockwise rings by the merge of their
// edges in angle order (linear time); cleaned, counter-clockwise.
TPath NfpConvexSum(const TPath& a, const TPath& b);

}  // namespace quorvan
