// The host's packers of equal circles: the most circles of one radius in a rectangle
// (TMaxCirclePacking) and in a circle (TCircleInCircleNest), the relaxation that tries to beat the
// rectangle lattice (RelaxEqualCircles), and the point order that trims circle positions to an
// amount (SortPtList).
//
// Contract of the unit (the layer's rules of CirclePacking.h hold: inside, gap, slack, degenerate
// input). A container with room for more than 2 × 10^7 circles places nothing (their positions
// would not fit in memory).
// - TMaxCirclePacking(Rect, Radius, EdgeClearance, Gap): EdgeClearance is our own meaning of the
//   constructor's third argument, the distance kept between the circles and the rectangle's edges
//   (the callers pass 0.0: circles touch the edges); a negative or non-finite one counts as 0.
//   TryMaxFill answers the count and fills Centers() with centres relative to the rectangle's
//   lower-left corner. Layouts: equal circles at pitch d = 2r + Gap, the best of the square grid,
//   hexagonal rows along x and along y (both row phases) and mixed layouts (k hexagonal rows, then
//   square rows in the height they leave), laid from the lower-left corner; most circles wins,
//   ties go to the smaller box of the circles. Centres come in the order of SortPtList (rows from
//   the top, left to right).
// - TCircleInCircleNest(BigRadius, Radius, Gap, EdgeClearance): EdgeClearance (the callers' 0.0)
//   is kept between the small circles and the big one. Nest fills the list with centres relative
//   to the big circle's centre: the best of concentric rings laid from the rim inwards (ring radii
//   d apart, ⌊π / arcsin(d / 2ρ)⌋ circles on a ring of radius ρ, one in the centre when it fits)
//   and of hexagonal and square lattices clipped to the disc, each over a 10 × 10 grid of lattice
//   offsets; most circles wins, ties to the rings, then the hexagonal lattice. Order: SortPtList.
// - RelaxEqualCircles(Rect, Radius, Gap, BudgetMs, Stop): starts from the layout of
//   TMaxCirclePacking (clearance 0) and tries one more circle at a time: the new circle starts in
//   the largest hole and the overlap penalty Σ max(0, d − |pi − pj|)² is minimised by gradient
//   steps, the centres projected back into the rectangle shrunk by the radius after each step (the
//   boundary penalty kept at zero). A relaxed layout counts only when it passes the exact layout
//   test; the largest such count is answered (never fewer circles than the lattice), centres
//   relative to the rectangle's lower-left corner, in the order of SortPtList. The search ends at the budget (ms on the rtl
//   clock, read once per gradient step; ≤ 0: the lattice alone), when Stop is set (polled once
//   per step), or at Oler's bound N ≤ 2ab / (√3 d²) + (a + b) / d + 1 for a centre region a × b.
//   Seeded: without a budget cut the same input gives the same layout.
// - SortPtList(Points, Tol): in place, rows from the top (y descending; a point within Tol of the
//   y of its row's first point belongs to that row), left to right within a row, stable for equal
//   keys. Points with a coordinate that is not a number go last. A negative Tol counts as 0.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TMaxCirclePacking {
 public:
  TMaxCirclePacking(const TRect2D& Rect, double Radius, double EdgeClearance, double Gap);

  // The number of circles placed; Centers() holds their centres.
  std::int32_t TryMaxFill();
  std::int32_t Count() const { return static_cast<std::int32_t>(FCenters.size()); }
  const TVPoint2DList& Centers() const { return FCenters; }

 private:
  TRect2D FRect;
  double FRadius, FClearance, FGap;
  TVPoint2DList FCenters;
};

class TCircleInCircleNest {
 public:
  TCircleInCircleNest(double BigRadius, double Radius, double Gap, double EdgeClearance);

  // Replaces Points with the centres of the small circles; answers their number.
  std::int32_t Nest(TVPoint2DList& Points);

 private:
  double FBigRadius, FRadius, FGap, FClearance;
};

TVPoint2DList RelaxEqualCircles(const TRect2D& Rect, double Radius, double Gap, std::int64_t BudgetMs,
                                const std::atomic<bool>& Stop);

void SortPtList(TVPoint2DList& Points, double Tol);

}  // namespace quorvan
