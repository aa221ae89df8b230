// The packing core of the rectangle packers: copies of rectangle kinds on one plate rectangle.
//
// Contract of the unit.
// - RectCorePack(plate, kinds, gap, options, packing) packs copies of the kinds (each at most its
//   amount; kinds with an amount of zero or below, or a side of zero, are absent) on the plate
//   and appends one TNestedRect per placed copy to packing, never removing what it held. A placed
//   copy's NestRect is the kind with Id := the kind's index in kinds. Positions are in the plate's
//   frame with its minimum corner at (0, 0): every placed box lies in [0, W] x [0, H], boxes keep
//   the gap apart and may touch the plate's edges. A turned copy has IsRotate set (a quarter turn
//   counter-clockwise about its origin, so it covers [x - h, x] x [y, y + w]); quarter turns are
//   always allowed. Layouts grow from the bottom-left corner.
// - Objective: in value mode (UseValue) the sum of Value x area of the placed copies, then the
//   covered area; otherwise the covered area; ties go to the smaller bounding box of the layout.
//   The builders place every copy that finds room, whatever its value (a kind of value zero or
//   below still fills room nothing else takes); a caller that wants a kind left out gives it an
//   amount of 0.
// - Working: every kind is inflated by the gap on a plate inflated by the gap, so that the gap
//   holds between copies and not at the edges. Candidates are built by a shelf packing (the floor
//   every layout is held against), maximal rectangles (best short side, best long side, best area,
//   bottom-left and contact point rules, orientation chosen per placement), a skyline (bottom-left
//   and least-waste rules) and guillotine splits (best area, shorter leftover axis split), each run
//   on single copies and on homogeneous blocks of copies (columns and n x m grids) taken as
//   super-items, over the orders area, perimeter, long side, width, height and value; the strip
//   search of RectStrips.h is one more candidate. Many instances (over 400) run the skyline and
//   guillotine builders on the area and long-side orders only. A few starts after a layout placed
//   every copy the multi-start ends.
//   With a budget (Seconds > 0) late acceptance (seeded by Seed) then works on two neighbourhoods
//   in turn until the budget ends: order perturbation of the best builder run, and ruin and
//   recreate of the best layout (the copies touching a random window removed, the room refilled
//   by maximal rectangles). Budget-free calls (Seconds <= 0) are the multi-start only. A run no
//   budget cuts is repeatable.
// - Stop: RectNestTerminated and, when given, *ExtraStop are polled between candidate runs and
//   inside long runs (far below 10 ms apart); budgets read Clock(). A stopped call keeps the best
//   layout it has (at least the shelf layout, built before the first poll).
// - Errors: ENestError for an invalid or non-finite plate or kind rectangle, a kind value that is
//   not finite, a negative or non-finite gap, or Seconds that is not a number.
// - No shared state but the stop flags; the caller's lists are only read (kinds) or appended to.
//
// Below the entry point, the layout-level routines that the packers built on the core use: they
// work on plain sizes (W x H, kinds as w x h with amounts) and hand back placements.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/geometry/Rect2D.h"
#include "platform/rectpack/NestRect.h"

namespace quorvan {

struct TRectCoreOptions {
  bool UseValue = false;                        // maximise sum of Value x area
  double Seconds = 0.0;                         // improvement budget on Clock(); <= 0 none
  std::uint64_t Seed = 1;                       // seed of the improvement
  const std::atomic<bool>* ExtraStop = nullptr;  // a second stop flag (e.g. column generation)
};

struct TRectCoreResult {
  double Usage = 0.0;     // covered area / plate area
  double Value = 0.0;     // sum of Value x area of the placed copies
  std::int32_t Placed = 0;
  bool Stopped = false;   // a stop flag ended the call
};

TRectCoreResult RectCorePack(const TRect2D& plate, const TNestRectList& kinds, double gap,
                             const TRectCoreOptions& options, TNestedRects& packing);

// ---- layout level

// One kind in the core's terms: its size, how many copies may be placed and its weight per area
// (the kind's Value in value mode, 1 otherwise).
struct TCoreKind {
  double W = 0.0;
  double H = 0.0;
  std::int32_t Amount = 0;
  double Weight = 1.0;
};

// One placed copy: its kind, the minimum corner of its footprint and whether it is turned (the
// footprint is then H x W of the kind).
struct TCorePlacement {
  std::int32_t Kind = 0;
  double X = 0.0;
  double Y = 0.0;
  bool Rot = false;
};

struct TCoreLayout {
  std::vector<TCorePlacement> Items;
  double Area = 0.0;     // covered net area
  double Value = 0.0;    // sum of weight x area
  double BoxArea = 0.0;  // area of the footprints' common box
};

// Stop control of one call: the flags and an optional budget on Clock().
class TCoreStop {
 public:
  TCoreStop(double seconds, const std::atomic<bool>* extra);
  // True once a flag is set or the budget is spent (sticky).
  bool Stopped();
  // True when the flags alone are set (a budget end is not counted).
  bool Flagged() const;
  bool HasBudget() const { return FBudgetMs > 0; }

 private:
  const std::atomic<bool>* FExtra;
  std::int64_t FStartMs;
  std::int64_t FBudgetMs;
  bool FStopped = false;
};

// Strictly better layout by the objective above.
bool CoreBetter(const TCoreLayout& a, const TCoreLayout& b, bool useValue);

// Recomputes Area, Value and BoxArea of a layout from its items.
void CoreMeasure(TCoreLayout& layout, const std::vector<TCoreKind>& kinds);

// The core search on a W x H plate (see the contract above); seconds <= 0: multi-start only.
TCoreLayout CorePack(double W, double H, const std::vector<TCoreKind>& kinds, double gap, bool useValue,
                     double seconds, std::uint64_t seed, TCoreStop& stop);

// What a packer built on the core asks of one search beyond the defaults.
struct TCoreGoal {
  double StopAtArea = INFINITY;  // the multi-start ends once a layout covers this much net area
  bool Quick = false;            // a short multi-start (two or three orders, three builders)
  std::int64_t Iterations = 0;   // improvement steps without a budget (repeatable); 0 none
  bool Probe = false;            // one skyline run only (a cheap estimate)
  std::int32_t First = -1;       // a kind whose copies lead every order (placed from the corner)
};
TCoreLayout CorePack(double W, double H, const std::vector<TCoreKind>& kinds, double gap, bool useValue,
                     double seconds, std::uint64_t seed, TCoreStop& stop, const TCoreGoal& goal);

// True when a copy of some kind with left[k] > 0 fits (either way round, the gap kept) into the
// room the layout leaves on the W x H plate.
bool CoreAnyFits(double W, double H, const std::vector<TCoreKind>& kinds, const std::vector<std::int32_t>& left,
                 double gap, const TCoreLayout& layout);

// The shelf packing alone: copies turned to lie flat, tallest first (the copies of kind first
// before all others when it is given), first-fit shelves from the bottom. The floor of the other
// builders.
TCoreLayout CoreShelfPack(double W, double H, const std::vector<TCoreKind>& kinds, double gap, bool useValue,
                          std::int32_t first = -1);

// The guillotine builder alone on a W x H room: each footprint in turn (W x H of the kind, its
// amount not read) goes into the free rectangle it fits best, either way round: the least area
// left, then the shorter leftover side the least. That rectangle is then split along the shorter
// leftover axis: when less is left across x than up y, the piece above the footprint keeps the
// rectangle's whole width and the piece beside it the footprint's height; otherwise the piece
// beside keeps the whole height and the piece above the footprint's width. Pieces with a side
// below minSide are dropped. One placement per footprint that found room (Kind: its index).
std::vector<TCorePlacement> CoreGuillotinePlace(double W, double H, const std::vector<TCoreKind>& footprints,
                                                double minSide);

// How many lengths of size fit into room (floor(room / size) with the slack eps on room); 0 for
// room or size of zero or below, at most 10^9.
std::int32_t CoreFit(double room, double size, double eps);

// The kinds of a TNestRectList in the core's terms.
std::vector<TCoreKind> CoreKinds(const TNestRectList& kinds, bool useValue);

// Appends the placements as TNestedRect (ids the kind indices, moved by (dx, dy)) to packing.
void CoreAppend(const TCoreLayout& layout, const TNestRectList& kinds, double dx, double dy, TNestedRects& packing);

}  // namespace quorvan
