/*
 * Holds what the rectangle nesting classes share: the stop tests, the input checks, a store of
 * initial solutions and the constructors. The single-plate classes pass their plate, rectangles
 * and gap through TRectNestBase, which checks them, while the classes that take a list of spaces
 * run the same checks themselves; bad input ends in ENestError. Initial solutions lie in one
 * process-wide store behind a mutex and go in and out as clones. Initialize empties that store, so
 * it has to run before the solutions of a new run are added. The usage ratio and the piece bound
 * at the end work from their arguments alone.
 */
#include "platform/rectpack/RectNest.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "platform/rtl/NestError.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

std::atomic<bool> RectNestTerminated{false};
std::atomic<bool> ColumnGenerationTerminated{false};

// A stop request on the current thread counts as well as the flag, so one thread can be ended
// while the others go on. Relaxed order is enough to poll a lone flag, but it publishes no other
// data to the thread that sees it set.
bool RectNestStopped() {
  return RectNestTerminated.load(std::memory_order_relaxed) || TThread::CurrentStopRequested();
}

// RectNestTerminated is not read here: setting it alone does not make this answer true.
bool ColumnGenerationStopped() {
  return ColumnGenerationTerminated.load(std::memory_order_relaxed) || TThread::CurrentStopRequested();
}

namespace {

// Relative slack that keeps a floor of a quotient from dropping a whole unit to rounding
// (0.3 x 0.3 / (0.1 x 0.1) is 8.999999999999998 in doubles).
constexpr double FloorSlack = 1e-9;

std::string Text(const char* owner, const char* what) { return std::string(owner) + ": " + what; }

void CheckPlate(const char* owner, const TRect2D& plate) {
  if (!plate.IsFinite() || !plate.IsValid()) throw ENestError(Text(owner, "invalid plate rectangle"));
}

// Value has to be finite because it weighs areas in sums, where one NaN would spoil every
// comparison of layouts. Amounts are not checked.
void CheckRects(const char* owner, const TNestRectList& rects) {
  for (const auto& r : rects)
    if (!r.Rect.IsFinite() || !r.Rect.IsValid() || !std::isfinite(r.Value))
      throw ENestError(Text(owner, "invalid rectangle"));
}

// A gap of zero passes; NaN fails the isfinite test, so it never reaches the comparison.
void CheckGap(const char* owner, double gap) {
  if (!std::isfinite(gap) || gap < 0.0) throw ENestError(Text(owner, "invalid gap"));
}

void CheckSpaces(const char* owner, const TNestSpaceList& spaces) {
  for (const auto& s : spaces)
    if (!s.Rect.IsFinite() || !s.Rect.IsValid()) throw ENestError(Text(owner, "invalid plate space"));
}

// Only NaN is refused. Zero, negative and infinite limits pass, so the code that reads the limit
// has to give them a meaning.
void CheckSeconds(const char* owner, double seconds) {
  if (std::isnan(seconds)) throw ENestError(Text(owner, "invalid time limit"));
}

// floor(q) that never falls below the true quotient by rounding; q >= 0.
double SafeFloor(double q) { return std::floor(q + FloorSlack * std::max(1.0, q)); }

// Lock guards Seeds, and the list owns its solutions. Code that touches Seeds holds Lock for the
// whole access.
struct TSeedStore {
  std::mutex Lock;
  std::vector<std::unique_ptr<TBCPSolution<TRectPattern>>> Seeds;
};

// The static is built on the first call, which C++ makes safe between threads and which avoids any
// dependence on the order of static initialisation across units.
TSeedStore& Seeds() {
  static TSeedStore store;
  return store;
}

}  // namespace

// A failed check throws out of the constructor, so no object with a bad plate, rectangle or gap
// comes into being. Derived constructors run their own checks after this one, and owner puts their
// class name in the message.
TRectNestBase::TRectNestBase(const char* owner, const TRect2D& plate, const TNestRectList& rects, double gap)
    : FPlate(plate), FRects(rects), FGap(gap) {
  CheckPlate(owner, plate);
  CheckRects(owner, rects);
  CheckGap(owner, gap);
}

// ---- TCGRectNest

void TCGRectNest::Initialize() {
  std::lock_guard<std::mutex> guard(Seeds().Lock);
  Seeds().Seeds.clear();
}

void TCGRectNest::AddIntialSolution(const TBCPSolution<TRectPattern>& solution) {
  // Cloned before the lock is taken: a slow clone holds up nobody, and one that throws leaves the
  // store as it was. The caller keeps its own solution.
  auto copy = solution.Clone();
  std::lock_guard<std::mutex> guard(Seeds().Lock);
  Seeds().Seeds.push_back(std::move(copy));
}

std::int32_t TCGRectNest::InitialSolutionCount() {
  std::lock_guard<std::mutex> guard(Seeds().Lock);
  return static_cast<std::int32_t>(Seeds().Seeds.size());
}

TCGRectNest::TCGRectNest(const TNestRectList& rects, const TNestSpaceList& spaces, double gap)
    : FRects(rects), FSpaces(spaces), FGap(gap) {
  CheckRects("TCGRectNest", rects);
  CheckSpaces("TCGRectNest", spaces);
  CheckGap("TCGRectNest", gap);
}

// The clones are made under the lock, since a concurrent Initialize could otherwise destroy a seed
// while it is being copied. The caller owns the result, and later changes to the store do not
// reach it.
std::vector<std::unique_ptr<TBCPSolution<TRectPattern>>> TCGRectNest::SeedCopies() {
  std::lock_guard<std::mutex> guard(Seeds().Lock);
  std::vector<std::unique_ptr<TBCPSolution<TRectPattern>>> copies;
  copies.reserve(Seeds().Seeds.size());
  for (const auto& seed : Seeds().Seeds) copies.push_back(seed->Clone());
  return copies;
}

// ---- TSVCBPRGNest

TSVCBPRGNest::TSVCBPRGNest(const TNestSpaceList& spaces, const TNestRectList& rects, double gap, double seconds,
                           bool flag, std::int32_t mode)
    : FSpaces(spaces), FRects(rects), FGap(gap), FSeconds(seconds), FFlag(flag), FMode(mode) {
  CheckSpaces("TSVCBPRGNest", spaces);
  CheckRects("TSVCBPRGNest", rects);
  CheckGap("TSVCBPRGNest", gap);
  CheckSeconds("TSVCBPRGNest", seconds);
}

// ---- TMultiRectMultiPlateDFS

TMultiRectMultiPlateDFS::TMultiRectMultiPlateDFS(const TNestRectList& rects, const TNestSpaceList& spaces,
                                                 double gap, std::int32_t mode, bool flag, std::int32_t option)
    : FRects(rects), FSpaces(spaces), FGap(gap), FMode(mode), FFlag(flag), FOption(option) {
  CheckRects("TMultiRectMultiPlateDFS", rects);
  CheckSpaces("TMultiRectMultiPlateDFS", spaces);
  CheckGap("TMultiRectMultiPlateDFS", gap);
}

// ---- single-plate packers (their packing runs are in RectPackers.cpp)

TRectPacking::TRectPacking(const TRect2D& plate, const TNestRectList& rects, double gap, bool largeFirst)
    : TRectNestBase("TRectPacking", plate, rects, gap), FLargeFirst(largeFirst) {}

TRectNestSmart::TRectNestSmart(const TRect2D& plate, const TNestRectList& rects, double gap, double targetUsage)
    : TRectNestBase("TRectNestSmart", plate, rects, gap), FTargetUsage(targetUsage) {}

TMultiRectNest::TMultiRectNest(const TRect2D& plate, const TNestRectList& rects, double gap, double targetUsage,
                               bool flag)
    : TRectNestBase("TMultiRectNest", plate, rects, gap), FTargetUsage(targetUsage), FFlag(flag) {}

TRSKF::TRSKF(const TRect2D& plate, const TNestRectList& rects, double gap, double seconds, std::int32_t mode,
             bool flag)
    : TRectNestBase("TRSKF", plate, rects, gap), FSeconds(seconds), FMode(mode), FFlag(flag) {
  CheckSeconds("TRSKF", seconds);
}

TFiveDivStripNest::TFiveDivStripNest(const TRect2D& plate, const TNestRectList& rects, double gap, bool full,
                                     bool flag)
    : TRectNestBase("TFiveDivStripNest", plate, rects, gap), FFull(full), FFlag(flag) {}

TMultiFourBlockNest::TMultiFourBlockNest(const TRect2D& plate, const TNestRectList& rects, double gap,
                                         double tolerance, std::int32_t mode)
    : TRectNestBase("TMultiFourBlockNest", plate, rects, gap), FTolerance(tolerance), FMode(mode) {}

TBlockRectWithItera::TBlockRectWithItera(const TRect2D& plate, const TNestRectList& rects, double gap,
                                         double targetUsage)
    : TRectNestBase("TBlockRectWithItera", plate, rects, gap), FTargetUsage(targetUsage) {}

// ---- one-kind packers

TRectangleNest::TRectangleNest(const TRect2D& plate, const TNestRect& rect, double gap)
    : TRectNestBase("TRectangleNest", plate, TNestRectList{rect}, gap) {}

// Takes the better of two plain grids, all copies upright or all turned, never a mix. Plate 100 x
// 50, rectangle 30 x 20, gap 2: upright gives floor(52/22) x floor(102/32) = 2 x 3 = 6, turned
// gives floor(52/32) x floor(102/22) = 1 x 4 = 4, so the ratio is 6 x 600 / 5000 = 0.72.
double TRectangleNest::NestUsageRatio(const TRect2D& plate, const TRect2D& rect, double gap) {
  if (!plate.IsFinite() || !rect.IsFinite() || !std::isfinite(gap))
    throw ENestError("TRectangleNest.NestUsageRatio: invalid input");
  const double W = plate.Width();
  const double H = plate.Height();
  const double w = rect.Width();
  const double h = rect.Height();
  // A negative gap is accepted here as long as both sides plus the gap stay above zero, which
  // keeps the divisors below positive.
  if (w + gap <= 0.0 || h + gap <= 0.0 || w <= 0.0 || h <= 0.0)
    throw ENestError("TRectangleNest.NestUsageRatio: invalid rectangle");
  if (W <= 0.0 || H <= 0.0) return 0.0;
  // n copies need n x size + (n - 1) x gap <= room, which is n x (size + gap) <= room + gap; hence
  // the gap is added to both. With a negative gap the room can drop below zero, and SafeFloor
  // expects a quotient of at least 0.
  const auto fit = [](double room, double size) { return room < 0.0 ? 0.0 : SafeFloor(room / size); };
  const double straight = fit(H + gap, h + gap) * fit(W + gap, w + gap);
  const double turned = fit(H + gap, w + gap) * fit(W + gap, h + gap);
  return std::max(straight, turned) * w * h / (W * H);
}

// Only the rectangle's shape counts; its amount and value have no effect.
double TRectangleNest::NestUsageRatio(const TRect2D& plate, const TNestRect& rect, double gap) {
  return NestUsageRatio(plate, rect.Rect, gap);
}

TRecursiveFiveblockNest::TRecursiveFiveblockNest(const TRect2D& plate, const TNestRect& rect, double gap,
                                                 std::int32_t level)
    : TRectNestBase("TRecursiveFiveblockNest", plate, TNestRectList{rect}, gap), FLevel(level) {}

// The bound is the area quotient alone, with no gap and no regard to shape: a 10 x 10 plate and 3
// x 3 pieces give floor(100 / 9) = 11, though a grid holds 9.
std::int32_t TRecursiveFiveblockNest::BarnesUpbound(double W, double H, double w, double h) {
  if (!std::isfinite(W) || !std::isfinite(H) || !std::isfinite(w) || !std::isfinite(h))
    throw ENestError("TRecursiveFiveblockNest.BarnesUpbound: invalid input");
  if (w <= 0.0 || h <= 0.0) throw ENestError("TRecursiveFiveblockNest.BarnesUpbound: invalid rectangle");
  if (W <= 0.0 || H <= 0.0) return 0;
  const double q = SafeFloor(W * H / (w * h));
  // Written as a negated "less than" so that NaN, which arises when both products overflow, takes
  // this branch too. Casting a double outside the int32 range would be undefined, so such
  // quotients are capped at the maximum.
  if (!(q < static_cast<double>(std::numeric_limits<std::int32_t>::max())))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(q);
}

}  // namespace quorvan
