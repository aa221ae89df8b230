// The rectangle packers: their stop flags, their calls and the few exact routines beside them.
//
// Stop flags. RectNestTerminated and ColumnGenerationTerminated are process-wide atomics: the job
// driver clears them when a job or pass starts, the stop procedure sets them from any thread, and
// every packer and long loop polls them through RectNestStopped and ColumnGenerationStopped, which
// also answer true when the worker thread calling has its own stop request set (the rtl thread's
// stop token; the job driver's thread has none, so there only the flags count).
//
// What every packer keeps (the callers rely on it):
// - one placed rectangle (TNestedRect) per placed instance, appended to the caller's list (a
//   packing call never removes what the list held before);
// - the id of a placed rectangle is the position of its kind in the list the packer was given,
//   whatever id the kind carried (TRectangleNest::SingleNest alone keeps the given id); the rest
//   of the kind (amount, rectangle, value) is copied;
// - a turned copy has IsRotate set and rotation pi/2: a quarter turn counter-clockwise about its
//   own origin, so it covers [x - h, x] x [y, y + w]; quarter turns are always allowed;
// - positions are in the plate's frame with the plate's minimum corner at (0, 0): every placed
//   box lies in [0, W] x [0, H] of a W x H plate, placed boxes do not overlap and keep the gap
//   (no gap to the plate's edges); layouts grow from the plate's lower-left corner;
// - no kind is placed more often than its amount (amounts of zero or below place nothing; the
//   one exception is TRecursiveFiveblockNest::SingleNest without a limit, see there), and on
//   a plate space list no space carries more layouts than its ratio;
// - a packer ends early, with what it has, when RectNestTerminated is set (the column-generation
//   packer also on ColumnGenerationTerminated); time budgets are read on Clock();
// - a usage figure is the placed net area over the plate area (0 for nothing placed);
// - value mode (the last flag of TMultiRectNest and TRSKF, useValue of StartNestOut) maximises
//   the sum of Value x area of the placed copies; otherwise the covered area counts; ties go to
//   the smaller bounding box. Runs no budget cuts are repeatable (fixed seeds).
// Constructors raise ENestError for an invalid or non-finite plate or rectangle, a negative or
// non-finite gap, or a time budget that is not a number.
//
// Present state: every packer is real, built on the packing core of RectCore.h: the single-plate
// and one-kind packers and the jostler in RectPackers.cpp, RectSingleKind.cpp, RectJostler.cpp
// (the strip search in RectStrips.h), the plate-space packers (TCGRectNest, TSVCBPRGNest,
// TMultiRectMultiPlateDFS) in MultiPlateNest.cpp. Exact: BarnesUpbound, NestUsageRatio (and the
// routines of RectUtils.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rectpack/BCPSolution.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rectpack/NestRect.h"
#include "platform/rectpack/RectPattern.h"

namespace quorvan {

extern std::atomic<bool> RectNestTerminated;
extern std::atomic<bool> ColumnGenerationTerminated;

// The stop tests of the packers: the job flag, or the calling worker's stop request.
bool RectNestStopped();
bool ColumnGenerationStopped();

// Common frame of the single-plate packers: the plate, a copy of the kinds and the gap.
class TRectNestBase {
 public:
  virtual ~TRectNestBase() = default;
  TRectNestBase(const TRectNestBase&) = delete;
  TRectNestBase& operator=(const TRectNestBase&) = delete;

 protected:
  TRectNestBase(const char* owner, const TRect2D& plate, const TNestRectList& rects, double gap);

  TRect2D FPlate;
  TNestRectList FRects;
  double FGap;
};

// Column generation over plate spaces, seeded by solutions collected from other drivers.
class TCGRectNest {
 public:
  // Empties the seeds.
  static void Initialize();
  // Keeps a copy of the seed (safe from several threads).
  static void AddIntialSolution(const TBCPSolution<TRectPattern>& solution);
  static std::int32_t InitialSolutionCount();

  TCGRectNest(const TNestRectList& rects, const TNestSpaceList& spaces, double gap);
  // A solution (patterns with plate counts) within the amounts on the spaces, or none; answers
  // whether one came back. Column generation over single-plate patterns, seeded from the pool
  // (seeds over the run's amounts or plate counts are skipped, seed layouts carry the no-jostle
  // flag), then the integer master by Cbc_IntLpSolve with the time left (MultiPlateNest.cpp).
  // seconds <= 0 runs the budget-free pass.
  bool RunRectNest(double seconds, std::unique_ptr<TBCPSolution<TRectPattern>>& solution);

 private:
  // Copies of the seeds in the pool, taken under its lock.
  static std::vector<std::unique_ptr<TBCPSolution<TRectPattern>>> SeedCopies();

  TNestRectList FRects;
  TNestSpaceList FSpaces;
  double FGap;
};

// Sequential value correction over plate spaces.
class TSVCBPRGNest {
 public:
  TSVCBPRGNest(const TNestSpaceList& spaces, const TNestRectList& rects, double gap, double seconds, bool flag,
               std::int32_t mode);
  // Appends patterns with their plate counts to the caller's solution; answers whether it added
  // any. Plate-by-plate value-mode passes, each kind's value corrected by the plate area its copies
  // took; the best pass (more area, fewer plates, fuller last plate) is kept. flag and mode are
  // kept and not read; seconds <= 0 runs the budget-free pass.
  bool Nest(TBCPSolution<TRectPattern>& solution);

 private:
  TNestSpaceList FSpaces;
  TNestRectList FRects;
  double FGap;
  double FSeconds;
  bool FFlag;
  std::int32_t FMode;
};

// Tree search over plate spaces by depth-first packing.
class TMultiRectMultiPlateDFS {
 public:
  // One plate layout: the plate rectangle, the number of plates that carry it and the result, a
  // list of strips (kind 0) or one packing (kind 1).
  struct TPlatePacking {
    TRect2D Plate;
    std::int32_t PlateCount = 0;
    TNestedRectsDFSList Strips;
    TNestedRects Rects;
  };

  TMultiRectMultiPlateDFS(const TNestRectList& rects, const TNestSpaceList& spaces, double gap, std::int32_t mode,
                          bool flag, std::int32_t option);
  // One record per packed plate layout; kinds is replaced by one kind per record. Plates in space
  // order, each packed on the amounts left by the strip search (TRectPacking, kind 0) and by the
  // core (kind 1), the larger covered area kept (the smaller bounding box on a tie), and repeated
  // on identical plates while the amounts allow (its plate count). mode, flag and option are kept
  // and not read.
  std::vector<TPlatePacking> Packing(std::vector<std::int32_t>& kinds);

 private:
  TNestRectList FRects;
  TNestSpaceList FSpaces;
  double FGap;
  std::int32_t FMode;
  bool FFlag;
  std::int32_t FOption;
};

// Depth-first packer: a bounded depth-first search over one-kind strips (RectStrips.h), never
// below the shelf layout; largeFirst prefers larger kinds among equally good strips.
class TRectPacking : public TRectNestBase {
 public:
  TRectPacking(const TRect2D& plate, const TNestRectList& rects, double gap, bool largeFirst);
  // Appends the strips to the list, in the order they rebuild (link codes as RectStrips.h says:
  // a column runs up along y, a row along x, in this frame; a caller that mirrors them about the
  // plate's mid-line reads them top-down); answers the usage.
  double Packing(TNestedRectsDFSList& packings);
  // The same layout as one flat packing; answers the usage.
  double NormalizeNest(TNestedRects& packing);

 private:
  bool FLargeFirst;
};

// Core multi-start until the target usage.
class TRectNestSmart : public TRectNestBase {
 public:
  TRectNestSmart(const TRect2D& plate, const TNestRectList& rects, double gap, double targetUsage);
  // Answers the usage. prefer in: favour compactness (every start runs, ties go to the smaller
  // box); otherwise the first layout at the target ends the search. prefer out: target reached.
  double OutNest(TNestedRects& packing, bool& prefer);

 private:
  double FTargetUsage;
};

// Multi-rectangle (three-division) packer: a homogeneous corner block of one kind and two
// guillotine cuts, the two rest regions by the core; the core on the whole plate is a candidate.
// flag: value mode.
class TMultiRectNest : public TRectNestBase {
 public:
  TMultiRectNest(const TRect2D& plate, const TNestRectList& rects, double gap, double targetUsage, bool flag);
  // Answers the usage and writes the level: 0 when no copy left over fits the room the layout
  // leaves, 1 when less than 5 % of the plate is free, 2 otherwise.
  double ShapeRectNestWithAmt(TNestedRects& packing, std::uint8_t& level);
  // Answers the usage and writes whether the level is 0 or 1.
  double ShapeRectNest(TNestedRects& packing, bool& flag);

 private:
  double FTargetUsage;
  bool FFlag;
};

// Budgeted core search: seconds > 0 adds the seeded improvement on Clock() (seconds <= 0: the
// multi-start alone). flag: value mode; mode and the run flags are not read.
class TRSKF : public TRectNestBase {
 public:
  TRSKF(const TRect2D& plate, const TNestRectList& rects, double gap, double seconds, std::int32_t mode, bool flag);
  double RunMultiRectNest(TNestedRects& packing, bool flag1, bool flag2);
  // Packs kind useBigRect first, from the plate's corner (its first placed copy lies there): the
  // core with the kind leading every order, or its homogeneous corner block with the rest divided.
  // ENestError for an index outside the list.
  double RunBigFirstNest(TNestedRects& packing, std::int32_t useBigRect, bool flag1, bool flag2);

 private:
  double FSeconds;
  std::int32_t FMode;
  bool FFlag;
};

// Five-block partitions of the plate (cut points at thirds and halves), each block filled with
// strips; the whole plate filled with strips is partition 0. full false: the layout is pushed to
// the plate's left side. The second flag is not read.
class TFiveDivStripNest : public TRectNestBase {
 public:
  TFiveDivStripNest(const TRect2D& plate, const TNestRectList& rects, double gap, bool full, bool flag);
  // Answers the usage of the strip layout; partitions after the target is reached are not tried.
  double StripNest(TNestedRects& packing, double targetUsage);
  // The winning partition of the last run: 0 the whole plate, 1 to 9 the five-block partitions.
  std::int32_t GetFlag() const { return FReport; }

 private:
  bool FFull;
  bool FFlag;
  std::int32_t FReport = 0;
};

// Four-block division: a homogeneous corner block and the three blocks of the cross cut at its
// corner, each divided again down to the level; a region stops dividing once less than the
// tolerance of it is free. The core on the whole plate is a candidate. mode is not read.
class TMultiFourBlockNest : public TRectNestBase {
 public:
  TMultiFourBlockNest(const TRect2D& plate, const TNestRectList& rects, double gap, double tolerance,
                      std::int32_t mode);
  // level: division depth (below 1 counts as 1); useValue: value mode. Answers the usage.
  double StartNestOut(TNestedRects& packing, std::int32_t level, bool useValue);

 private:
  double FTolerance;
  std::int32_t FMode;
};

// Iterated three-division: the worst rest region is re-packed (with the copies left over) by
// seeded, step-bounded improvement while it gains and the target is not reached.
class TBlockRectWithItera : public TRectNestBase {
 public:
  TBlockRectWithItera(const TRect2D& plate, const TNestRectList& rects, double gap, double targetUsage);
  // Answers the usage and writes whether the target was reached.
  double BeginNest(TNestedRects& packing, bool& flag);

 private:
  double FTargetUsage;
};

// Copies of one rectangle kind: the best guillotine pattern of the copies straight and turned
// (RectSingleKind.cpp), never fewer than the plain grid.
class TRectangleNest : public TRectNestBase {
 public:
  TRectangleNest(const TRect2D& plate, const TNestRect& rect, double gap);
  // Places up to the amount (the bottom rows of the pattern when it holds more) with the given id;
  // answers the number placed; full tells that not every copy of the amount fitted (false for an
  // amount of zero or below, which places nothing).
  std::int32_t SingleNest(TNestedRects& packing, bool& full);

  // Usage of the better plain grid of the rectangle on the plate with the gap (the amount is not
  // read): n x w x h / (W x H) with n = max(floor((H+g)/(h+g)) floor((W+g)/(w+g)),
  // floor((H+g)/(w+g)) floor((W+g)/(h+g))). 0 for an empty plate; ENestError for a rectangle with
  // a side of zero or less with the gap, or values that are not finite.
  static double NestUsageRatio(const TRect2D& plate, const TRect2D& rect, double gap);
  static double NestUsageRatio(const TRect2D& plate, const TNestRect& rect, double gap);
};

// Copies of one rectangle kind by recursive five-block (first-order non-guillotine) division over
// the raster points, blocks by memoised guillotine patterns (at level 2 and small rasters by
// five-block division again); never fewer copies than TRectangleNest's pattern.
class TRecursiveFiveblockNest : public TRectNestBase {
 public:
  TRecursiveFiveblockNest(const TRect2D& plate, const TNestRect& rect, double gap, std::int32_t level);
  // Answers the number placed. limit below 0: no amount limit (the pattern fills the plate; the
  // caller cuts it to its amount); else at most the smaller of limit and the amount, the bottom
  // rows first. option is not read.
  std::int32_t SingleNest(TNestedRects& packing, std::int32_t limit, std::int32_t option);

  // An upper bound of the copies of a w x h rectangle on a W x H plate: floor(W H / (w h)), taken
  // so that rounding never cuts it below the true quotient, at most the 32-bit maximum. 0 for a
  // plate with a side of zero or less; ENestError for w or h of zero or less or values that are
  // not finite.
  static std::int32_t BarnesUpbound(double W, double H, double w, double h);

 private:
  std::int32_t FLevel;
};

// Compaction of a packing (RectJostler.cpp).
class TRectJostler {
 public:
  // Pushes the rectangles toward x = 0 (flag1 alone), toward y = 0 (flag2 alone) or both in turn
  // (neither or both) until nothing moves, keeping order, ids, turns, the gap and the plate.
  // When some rectangle moved more than the tolerance, replaces dst by the compacted copy and
  // answers true; otherwise answers false and leaves dst alone.
  static bool TryJostle(const TNestedRects& src, TNestedRects& dst, const TRect2D& plate, double gap, bool flag1,
                        bool flag2, double tolerance);
};

}  // namespace quorvan
