// The host's circle packers for the circle nesters, the hole fills and the multi-circle threads:
// circles of several sizes in a rectangle (TCirclePacking, here), equal circles in a rectangle
// and in a circle, the lattice-beating relaxation and the point order (EqualCircles.h).
//
// Contract of the layer:
// - Inside and apart. A circle of radius r lies inside its container: its centre lies in the
//   container shrunk by r (no gap to the edge). Any two circles keep a centre distance of at
//   least r1 + r2 + gap. Both are checked exactly; computations may use a slack of 1e-9 and an
//   answer never breaks a bound by more. Never more circles of a kind than its count. Counts ≤ 0,
//   radii ≤ 0 (or not finite) and a container too small place nothing; a negative or non-finite
//   gap counts as 0; degenerate input raises nothing.
// - Frames. TMaxCirclePacking: centres relative to the rectangle's lower-left corner.
//   TCircleInCircleNest: centres relative to the big circle's centre. ResultTranslation of
//   TCirclePacking: TCornerPlacement records (kind index into the radii, x, y) with x measured
//   from the rectangle's left edge and y measured downwards from its top edge.
// - Stop and time. FClassStop is process-wide and atomic: a driver sets it to make every running
//   packing return early with what it has, and clears it before it starts new ones; packers poll
//   it (through Stopped) between placements (no lock). Budgets are milliseconds on the rtl clock (Clock()), read
//   once per placement step, so a run ends within its budget plus one step; a budget ≤ 0 runs one
//   greedy pass without reading the clock. Searches are seeded: without a budget cut the same
//   input gives the same layout. No shared mutable state but FClassStop; an object is used by one
//   thread at a time.
//
// TCirclePacking(Rect, Gap, Radii, Counts): kind i has radius Radii[i] and Counts[i] copies
// (lists of different lengths: the shorter one counts). One corner-placement core serves the
// three methods (after the quasi-human corner-occupying heuristics for circle packing, Huang et
// al., "Greedy algorithms for packing unequal circles into a rectangular container", 2005):
// - Candidates of a kind are centres that touch two objects among the four edges and the placed
//   circles (edge–edge, edge–circle, circle–circle) and overlap nothing; they are kept up to date
//   as circles are placed, feasibility through a uniform grid of the placed circles.
// - A step places the candidate with the greatest hole degree 1 − dmin / r (dmin: the distance to
//   the nearest object other than the two it touches, looked for within one diameter); ties go
//   to the larger circle, then to the top, then to the left.
// - Window (the callers' 3): a step chooses among the first Window kinds of the run's order that
//   have copies left and still a candidate. Window < 1 counts as 1.
// - Restarts: after the first greedy pass in the plain order (kinds by decreasing radius, ties by
//   index), further passes use seeded perturbed orders (random swaps of neighbouring kinds) and
//   a small seeded jitter of the hole degree, until the budget is spent, the stop flag is set or a
//   pass places every circle. The layout with the most circle area is kept (the earlier on ties).
// - Packing(Window, BudgetMs): the core from an empty rectangle.
// - PackingWithSingleCircle(Window, BudgetMs): the largest kind first on the lattice of
//   TMaxCirclePacking (its rows from the top, up to the kind's count), then the core fills the
//   rest with all kinds that have copies left.
// - CircleNestSpecial(BudgetMs): bands from the top, each of hexagonal rows of one kind (largest
//   first, rows left to right, as many as its count needs and the height allows, one gap below the
//   band before the next), then the core in the leftovers.
// - ResultTranslation: the layout of the last run, in placement order (empty before any run).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/geometry/Rect2D.h"

namespace quorvan {

struct TCornerPlacement {
  std::int32_t Kind = 0;  // index into the radii
  double x = 0.0;         // from the left edge
  double y = 0.0;         // downwards from the top edge
};

class TCirclePacking {
 public:
  static std::atomic<bool> FClassStop;
  // The stop test of the packers: FClassStop, or the calling worker's stop request (the rtl
  // thread's stop token; none on the job driver's thread).
  static bool Stopped();

  TCirclePacking(const TRect2D& Rect, double Gap, std::vector<double> Radii, std::vector<std::int32_t> Counts);

  void Packing(std::int32_t Window, std::int32_t BudgetMs);
  void PackingWithSingleCircle(std::int32_t Window, std::int32_t BudgetMs);
  void CircleNestSpecial(std::int32_t BudgetMs);

  const std::vector<TCornerPlacement>& ResultTranslation() const { return FResult; }
  // Total circle area of ResultTranslation.
  double ResultArea() const;

 private:
  // The restarted core from the given first placements (top-down frame).
  void RunCore(const std::vector<TCornerPlacement>& Prefix, std::int32_t Window, std::int32_t BudgetMs);
  // The kinds that can take part, by decreasing radius (ties by index).
  std::vector<std::int32_t> KindOrder() const;

  double FWidth = 0.0, FHeight = 0.0, FGap = 0.0;
  std::vector<double> FRadii;
  std::vector<std::int32_t> FCounts;
  std::vector<TCornerPlacement> FResult;
};

}  // namespace quorvan
