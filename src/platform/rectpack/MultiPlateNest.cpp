// The multi-plate packers: column generation (TCGRectNest), sequential value correction
// (TSVCBPRGNest) and the plate-by-plate tree search (TMultiRectMultiPlateDFS). Every plate they
// lay out comes from the packing core (RectCorePack, budget-free) or, for the strip kind of the
// tree search, from TRectPacking.
//
// Column generation (Gilmore and Gomory's cutting-stock scheme over two-dimensional patterns):
// - master LP over patterns p on spaces s(p): minimise sum area(s(p)) x_p + sum Penalty area_i u_i
//   with sum_p copies_ip x_p + u_i >= amount_i for every kind i that some space holds, and
//   sum_{s(p) = s} x_p <= ratio_s for every space; u_i counts unplaced copies;
// - the first columns are the seeds of the pool that fit the run (see below), three greedy plate-
//   by-plate solutions (core, shelves, the tree search's) and one single-kind plate per kind and
//   space;
// - pricing per space: the core in value mode with the duals of the kind rows as values (per unit
//   of area), amounts the run's; a pattern enters when its dual value plus the space row's dual
//   exceeds the plate's area;
// - it ends when no pattern enters, at the budget, after MaxRounds rounds or on a stop flag; with a
//   budget, value-correction passes then run on a share of the time left and their best solution
//   joins as columns and a start; the integer master (CBC, the time left up to a share of the
//   budget, see IntegerShare) and the best start are trimmed to the amounts (surplus copies come
//   off the last layouts) and the cheaper one is the answer. A start on the area bound (one plate
//   size) ends the run at once.
// - Seeds: a seed is skipped when one of its layouts lies on no space of the run's size, holds an
//   id outside the kinds or a rectangle of another size, leaves its plate or breaks the gap, or
//   when the seed together places more copies of a kind than its amount or more layouts of a size
//   than the spaces of that size hold. Seed layouts carry the no-jostle flag.
//
// Budgets: seconds > 0 runs until the budget on Clock() (an infinite one counts as 1e9 s); seconds
// <= 0 runs the budget-free pass (a fixed number of rounds or passes, the integer master on
// FreeIntegerSeconds). The stop flags are polled between plates, inside the core and in the
// integer master.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "platform/rectpack/RectCore.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"
#include "platform/rtl/Thread.h"
#include "platform/solver/IntLpSolve.h"

namespace quorvan {

namespace {

// Cost of one unplaced copy per unit of its area, against 1 per unit of plate area: any plate that
// places more than 1 % of its area is worth taking.
constexpr double Penalty = 100.0;
// Rounds of the budget-free column generation and passes of the budget-free value correction.
constexpr std::int32_t FreeRounds = 12;
constexpr std::int32_t FreePasses = 6;
// Caps of a budgeted run (the budget normally ends it first).
constexpr std::int32_t MaxRounds = 400;
constexpr std::int32_t MaxPasses = 400;
// Integer master time when no budget is given (seconds).
constexpr double FreeIntegerSeconds = 0.5;
// Share of the time left after pricing that a budgeted column generation gives to value-correction
// passes (the integer master gets the rest).
constexpr double CorrectionShare = 0.4;
// The integer master's time on a budget: the time left, at most this share of the budget plus
// FreeIntegerSeconds (CBC finds its good solutions early and spends the rest proving them).
constexpr double IntegerShare = 0.25;
// Improvement budget of one pricing fill once the plain fills price nothing out (seconds).
constexpr double PricingSeconds = 0.05;
constexpr double SizeTolerance = 1e-3;
// Slack of the seed checks, relative to the plate's larger side.
constexpr double GapTolerance = 1e-7;

std::uint32_t SeedOf(std::uint32_t a, std::uint32_t b) { return a * 2654435761u ^ (b + 0x9E3779B9u); }

// A deadline on Clock(): none for a budget-free run.
class TDeadline {
 public:
  explicit TDeadline(double seconds)
      : FBudgeted(seconds > 0.0),
        FEnd(FBudgeted ? Clock().NowMs() + static_cast<std::int64_t>(std::min(seconds, 1e9) * 1000.0) : 0) {}
  bool Budgeted() const { return FBudgeted; }
  bool Passed() const { return FBudgeted && Clock().NowMs() >= FEnd; }
  double SecondsLeft() const { return FBudgeted ? static_cast<double>(FEnd - Clock().NowMs()) / 1000.0 : 0.0; }

 private:
  bool FBudgeted;
  std::int64_t FEnd;
};

bool Packable(const TNestRect& kind) { return kind.Amount > 0 && kind.Width() > 0.0 && kind.Height() > 0.0; }

bool Holds(const TRect2D& plate, const TNestRect& kind) {
  const double W = plate.Width(), H = plate.Height(), w = kind.Width(), h = kind.Height();
  return (w <= W && h <= H) || (h <= W && w <= H);
}

bool SameSize(const TRect2D& a, const TRect2D& b, double tol) {
  return std::fabs(a.Width() - b.Width()) <= tol && std::fabs(a.Height() - b.Height()) <= tol;
}

// Copies per kind of a layout (ids outside the kinds are not counted).
std::vector<std::int32_t> CountsOf(const TNestedRects& rects, std::size_t kinds) {
  std::vector<std::int32_t> n(kinds, 0);
  for (const TNestedRect& r : rects)
    if (r.NestRect.Id >= 0 && static_cast<std::size_t>(r.NestRect.Id) < kinds) ++n[static_cast<std::size_t>(r.NestRect.Id)];
  return n;
}

double AreaOf(const TNestedRects& rects) {
  double a = 0.0;
  for (const TNestedRect& r : rects) a += r.NestRect.Area();
  return a;
}

// The amounts of the packable kinds (0 for the others).
std::vector<std::int32_t> AmountsOf(const TNestRectList& kinds) {
  std::vector<std::int32_t> a(kinds.size(), 0);
  for (std::size_t i = 0; i < kinds.size(); ++i) a[i] = Packable(kinds[i]) ? kinds[i].Amount : 0;
  return a;
}

// The kinds with the amounts left.
TNestRectList WithAmounts(const TNestRectList& kinds, const std::vector<std::int32_t>& left) {
  TNestRectList r = kinds;
  for (std::size_t i = 0; i < r.size(); ++i) r[i].Amount = left[i];
  return r;
}

// Fills the plate by the core (budget-free unless seconds > 0) and gives every placed copy its
// given kind back (the core saw changed amounts or values), with the id its position. The column
// generation also stops on its own flag.
void Fill(const TRect2D& plate, const TNestRectList& given, const TNestRectList& kinds, double gap, bool useValue,
          std::uint32_t seed, TNestedRects& rects, bool columnGeneration = false, double seconds = 0.0) {
  TRectCoreOptions options;
  options.UseValue = useValue;
  options.Seconds = seconds;
  options.Seed = seed;
  options.ExtraStop = columnGeneration ? &ColumnGenerationTerminated : nullptr;
  const std::int32_t from = rects.Count();
  RectCorePack(plate, kinds, gap, options, rects);
  for (std::int32_t j = from; j < rects.Count(); ++j) {
    TNestedRect& r = rects[j];
    const std::int32_t id = r.NestRect.Id;
    r.NestRect = given[static_cast<std::size_t>(id)];
    r.NestRect.Id = id;
  }
}

// The shelf packing of the core alone (the floor of the sequential starts).
void ShelfFill(const TRect2D& plate, const TNestRectList& given, const TNestRectList& kinds, double gap,
               TNestedRects& rects) {
  CoreAppend(CoreShelfPack(plate.Width(), plate.Height(), CoreKinds(kinds, false), gap, false), given, 0.0, 0.0, rects);
}

// How many plates of a layout the amounts left allow (at most cap).
std::int32_t Repeats(const std::vector<std::int32_t>& counts, const std::vector<std::int32_t>& left, std::int32_t cap) {
  std::int32_t k = cap;
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (counts[i] > 0) k = std::min(k, left[i] / counts[i]);
  return std::max(k, 0);
}

// A layout from outside: ids within the kinds, each rectangle of its kind's size, every box in the
// plate and the boxes at least gap apart.
bool ValidLayout(const TNestedRects& rects, const TRect2D& plate, const TNestRectList& kinds, double gap) {
  std::vector<TRect2D> boxes;
  boxes.reserve(static_cast<std::size_t>(rects.Count()));
  const double W = plate.Width(), H = plate.Height(), tol = GapTolerance * std::max({1.0, W, H});
  for (const TNestedRect& r : rects) {
    const std::int32_t id = r.NestRect.Id;
    if (id < 0 || static_cast<std::size_t>(id) >= kinds.size()) return false;
    if (!SameSize(r.NestRect.Rect, kinds[static_cast<std::size_t>(id)].Rect, 1e-6)) return false;
    const TRect2D b = r.BoundBox();
    if (!std::isfinite(b.xmin) || !std::isfinite(b.ymin) || !std::isfinite(b.xmax) || !std::isfinite(b.ymax))
      return false;
    if (b.xmin < -tol || b.ymin < -tol || b.xmax > W + tol || b.ymax > H + tol) return false;
    boxes.push_back(b);
  }
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const TRect2D& a = boxes[i];
      const TRect2D& b = boxes[j];
      const bool apart = a.xmax + gap <= b.xmin + tol || b.xmax + gap <= a.xmin + tol || a.ymax + gap <= b.ymin + tol ||
                         b.ymax + gap <= a.ymin + tol;
      if (!apart) return false;
    }
  return true;
}

// Takes up to surplus[i] copies of every kind off the layout, the last placed first.
TNestedRects Trimmed(const TNestedRects& rects, std::vector<std::int32_t>& surplus) {
  std::vector<bool> drop(static_cast<std::size_t>(rects.Count()), false);
  for (std::int32_t j = rects.Count() - 1; j >= 0; --j) {
    const auto id = static_cast<std::size_t>(rects[j].NestRect.Id);
    if (id < surplus.size() && surplus[id] > 0) {
      drop[static_cast<std::size_t>(j)] = true;
      --surplus[id];
    }
  }
  TNestedRects r;
  for (std::int32_t j = 0; j < rects.Count(); ++j)
    if (!drop[static_cast<std::size_t>(j)]) r.Add(rects[j]);
  return r;
}

// When every space with plates has one size: (ceil(area of the copies / plate area), plate area),
// if the spaces hold that many plates; (0, 0) otherwise (no bound known).
std::pair<std::int32_t, double> AreaBound(const TNestRectList& kinds, const std::vector<std::int32_t>& amounts,
                                          const TNestSpaceList& spaces) {
  double area = 0.0;
  std::int32_t plates = 0;
  const TNestSpace* first = nullptr;
  for (std::size_t i = 0; i < kinds.size(); ++i) area += std::max(0, amounts[i]) * kinds[i].Area();
  for (const TNestSpace& s : spaces) {
    if (s.Ratio <= 0) continue;
    if (first == nullptr) first = &s;
    if (!SameSize(s.Rect, first->Rect, SizeTolerance)) return {0, 0.0};
    plates += s.Ratio;
  }
  if (first == nullptr || !(first->Area() > 0.0)) return {0, 0.0};
  const double n = std::ceil(area / first->Area() - 1e-9);
  if (n > plates) return {0, 0.0};
  return {static_cast<std::int32_t>(n), first->Area()};
}

// One plate layout of a plate-by-plate run and the plates that carry it.
struct TPlateRun {
  std::int32_t Space = 0;
  TNestedRects Rects;
  std::int32_t Count = 0;
};

// Fills a plate of the space from the kinds with the amounts left.
using TPlateFiller = std::function<void(std::int32_t space, const TNestRectList& rest, TNestedRects& rects)>;

// Plates in space order, each filled on what is left and repeated while the amounts and the
// space's plates allow; ends on a stop.
std::vector<TPlateRun> PlateByPlate(const TNestRectList& kinds, const TNestSpaceList& spaces,
                                    std::vector<std::int32_t> left, const TPlateFiller& fill,
                                    const std::function<bool()>& stopped) {
  std::vector<TPlateRun> runs;
  for (std::int32_t s = 0; s < spaces.Count() && !stopped(); ++s) {
    std::int32_t plates = spaces[s].Ratio;
    while (plates > 0 && !stopped()) {
      TPlateRun run{s, {}, 0};
      fill(s, WithAmounts(kinds, left), run.Rects);
      if (run.Rects.Empty()) break;
      const std::vector<std::int32_t> counts = CountsOf(run.Rects, kinds.size());
      run.Count = std::max(1, Repeats(counts, left, plates));
      for (std::size_t i = 0; i < left.size(); ++i) left[i] -= run.Count * counts[i];
      plates -= run.Count;
      runs.push_back(std::move(run));
    }
  }
  return runs;
}

// Placed area of a run.
double AreaOf(const std::vector<TPlateRun>& runs) {
  double a = 0.0;
  for (const TPlateRun& r : runs) a += r.Count * AreaOf(r.Rects);
  return a;
}

std::int32_t PlatesOf(const std::vector<TPlateRun>& runs) {
  std::int32_t n = 0;
  for (const TPlateRun& r : runs) n += r.Count;
  return n;
}

// The shelf run beats the other one: more area, or as much on fewer plates.
bool ShelfWins(const std::vector<TPlateRun>& shelf, const std::vector<TPlateRun>& other) {
  const double a = AreaOf(shelf), b = AreaOf(other), tol = 1e-9 * std::max(1.0, std::max(a, b));
  return a > b + tol || (a >= b - tol && PlatesOf(shelf) < PlatesOf(other));
}

// One plate-by-plate solution of the value correction.
struct TPass {
  std::vector<std::pair<TNestedRects, std::int32_t>> Layouts;  // layout and its plates
  std::vector<std::int32_t> Spaces;                            // space of each layout
  double Area = 0.0;                                           // placed area
  std::int32_t Plates = 0;
  double LastUsage = 0.0;  // usage of the last plate
};

// More placed area, then fewer plates, then a fuller last plate.
bool Better(const TPass& a, const TPass& b) {
  const double tol = 1e-9 * std::max(1.0, std::max(a.Area, b.Area));
  if (std::fabs(a.Area - b.Area) > tol) return a.Area > b.Area;
  if (a.Plates != b.Plates) return a.Plates < b.Plates;
  return a.LastUsage > b.LastUsage + 1e-12;
}

// The plate run of the tree search: every plate packed by the strip search (TRectPacking) and by
// the core, the larger covered area kept (the smaller bounding box on a tie, the strips on a full
// tie). strips (when given) gets each run's strips, empty where the core's layout won.
std::vector<TPlateRun> StripOrCoreRun(const TNestRectList& kinds, const TNestSpaceList& spaces, double gap,
                                      const std::function<bool()>& stopped, std::vector<TNestedRectsDFSList>* strips) {
  std::vector<TNestedRectsDFSList> found;
  const TPlateFiller fill = [&](std::int32_t s, const TNestRectList& rest, TNestedRects& rects) {
    const TRect2D& plate = spaces[s].Rect;
    TNestedRectsDFSList list;
    TRectPacking(plate, rest, gap, true).Packing(list);
    TNestedRects stripRects;
    for (TNestedRectsDFS& strip : list)
      for (TNestedRect& r : strip) {
        const std::int32_t id = r.NestRect.Id;
        r.NestRect = kinds[static_cast<std::size_t>(id)];
        r.NestRect.Id = id;
        stripRects.Add(r);
      }
    TNestedRects coreRects;
    Fill(plate, kinds, rest, gap, false, SeedOf(7, static_cast<std::uint32_t>(s)), coreRects);
    const double stripArea = AreaOf(stripRects), coreArea = AreaOf(coreRects);
    const double tol = 1e-9 * std::max(1.0, plate.AreaAbs());
    const bool useStrips =
        !stripRects.Empty() &&
        (stripArea > coreArea + tol ||
         (stripArea >= coreArea - tol && stripRects.BoundBox().AreaAbs() <= coreRects.BoundBox().AreaAbs()));
    rects = useStrips ? std::move(stripRects) : std::move(coreRects);
    // A filled plate becomes a run (PlateByPlate keeps every non-empty fill), so the strips line up.
    if (!rects.Empty()) found.push_back(useStrips ? std::move(list) : TNestedRectsDFSList());
  };
  std::vector<TPlateRun> runs = PlateByPlate(kinds, spaces, AmountsOf(kinds), fill, stopped);
  if (strips != nullptr) *strips = std::move(found);
  return runs;
}

// ---- column generation

struct TColumn {
  std::int32_t Space = 0;
  TNestedRects Rects;
  std::vector<std::int32_t> Counts;
  bool NoJostle = false;
};

// A solution as uses of columns.
using TUses = std::vector<std::pair<std::size_t, std::int32_t>>;

class TColumnGeneration {
 public:
  TColumnGeneration(const TNestRectList& kinds, const TNestSpaceList& spaces, double gap)
      : FKinds(kinds), FSpaces(spaces), FGap(gap), FLeft(kinds.size(), 0) {
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      bool held = false;
      for (const TNestSpace& s : spaces) held = held || (s.Ratio > 0 && Holds(s.Rect, kinds[i]));
      if (Packable(kinds[i]) && held) {
        FRows.push_back(i);
        FLeft[i] = kinds[i].Amount;
      }
    }
  }

  bool Empty() const { return FRows.empty(); }

  // Adds the column unless an equal one (same space, same counts) is there; answers its index.
  std::size_t AddColumn(std::int32_t space, TNestedRects rects, bool noJostle) {
    std::vector<std::int32_t> counts = CountsOf(rects, FKinds.size());
    for (std::size_t c = 0; c < FColumns.size(); ++c)
      if (FColumns[c].Space == space && FColumns[c].Counts == counts) return c;
    FColumns.push_back(TColumn{space, std::move(rects), std::move(counts), noJostle});
    return FColumns.size() - 1;
  }

  // The seeds that fit the run become columns and start solutions.
  void AddSeeds(const std::vector<std::unique_ptr<TBCPSolution<TRectPattern>>>& seeds) {
    for (const auto& seed : seeds) {
      if (Stopped()) return;
      std::vector<std::int32_t> used(FKinds.size(), 0);
      std::vector<std::int32_t> plates(static_cast<std::size_t>(FSpaces.Count()), 0);
      std::vector<std::pair<std::int32_t, std::int32_t>> where;  // (pattern, space) per plate group
      TUses uses;
      bool fits = seed->GetCount() > 0;
      for (std::int32_t p = 0; fits && p < seed->GetCount(); ++p) {
        const auto& sub = seed->GetSubSolution(p);
        const TRectPattern& pattern = *sub.Key;
        if (sub.Value <= 0) continue;
        fits = ValidLayout(pattern.Rects(), pattern.PlateRect(), FKinds, FGap);
        const std::vector<std::int32_t> counts = CountsOf(pattern.Rects(), FKinds.size());
        for (std::size_t i = 0; fits && i < counts.size(); ++i) {
          used[i] += counts[i] * sub.Value;
          fits = counts[i] == 0 || (used[i] <= FLeft[i] && FLeft[i] > 0);
        }
        // The plates go to the spaces of the layout's size, in space order.
        std::int32_t need = sub.Value;
        for (std::int32_t s = 0; fits && need > 0 && s < FSpaces.Count(); ++s) {
          const TNestSpace& space = FSpaces[s];
          if (!SameSize(space.Rect, pattern.PlateRect(), SizeTolerance)) continue;
          const std::int32_t take = std::min(need, space.Ratio - plates[static_cast<std::size_t>(s)]);
          if (take <= 0) continue;
          plates[static_cast<std::size_t>(s)] += take;
          need -= take;
          where.emplace_back(p, s);
          uses.emplace_back(0, take);
        }
        fits = fits && need == 0;
      }
      if (!fits) continue;
      for (std::size_t u = 0; u < uses.size(); ++u) {
        const TRectPattern& pattern = *seed->GetSubSolution(where[u].first).Key;
        uses[u].first = AddColumn(where[u].second, pattern.Rects(), true);
      }
      FStarts.push_back(std::move(uses));
    }
  }

  // Three greedy solutions, by the core, by shelves and by the tree search's choice of strips or
  // core: plates in space order, each filled on what is left and repeated while the amounts and
  // the space's plates allow.
  void AddGreedy() {
    AddSequential(false);
    AddSequential(true);
    AddRuns(StripOrCoreRun(FKinds, FSpaces, FGap, Stopped, nullptr));
  }

  void AddRuns(std::vector<TPlateRun> runs) {
    TUses uses;
    for (TPlateRun& run : runs) uses.emplace_back(AddColumn(run.Space, std::move(run.Rects), false), run.Count);
    if (!uses.empty()) FStarts.push_back(std::move(uses));
  }

  // One single-kind plate per kind and space.
  void AddSingleKinds() {
    for (const std::size_t i : FRows)
      for (std::int32_t s = 0; s < FSpaces.Count() && !Stopped(); ++s) {
        if (FSpaces[s].Ratio <= 0 || !Holds(FSpaces[s].Rect, FKinds[i])) continue;
        std::vector<std::int32_t> only(FKinds.size(), 0);
        only[i] = FLeft[i];
        TNestedRects rects;
        Fill(FSpaces[s].Rect, FKinds, WithAmounts(FKinds, only), FGap, false, SeedOf(2, static_cast<std::uint32_t>(s)),
             rects, true);
        if (!rects.Empty()) AddColumn(s, std::move(rects), false);
      }
  }

  void AddSequential(bool shelf) {
    const TPlateFiller fill = [&](std::int32_t s, const TNestRectList& rest, TNestedRects& rects) {
      if (shelf)
        ShelfFill(FSpaces[s].Rect, FKinds, rest, FGap, rects);
      else
        Fill(FSpaces[s].Rect, FKinds, rest, FGap, false, SeedOf(1, static_cast<std::uint32_t>(s)), rects, true);
    };
    AddRuns(PlateByPlate(FKinds, FSpaces, FLeft, fill, Stopped));
  }

  // A solution of the value correction becomes columns and a start.
  void AddPass(const TPass& pass) {
    TUses uses;
    for (std::size_t l = 0; l < pass.Layouts.size(); ++l)
      uses.emplace_back(AddColumn(pass.Spaces[l], pass.Layouts[l].first, false), pass.Layouts[l].second);
    if (!uses.empty()) FStarts.push_back(std::move(uses));
  }

  // Master LP and pricing until no column enters; answers the rounds run.
  std::int32_t Generate(const TDeadline& deadline) {
    const std::int32_t rounds = deadline.Budgeted() ? MaxRounds : FreeRounds;
    // With a budget, a round in which no pattern enters is tried once more with the core's
    // improvement on (PricingSeconds per space) before the generation ends.
    bool improving = false;
    std::int32_t r = 0;
    for (; r < rounds && !Stopped() && !deadline.Passed(); ++r) {
      std::vector<double> x, duals;
      const double limit = deadline.Budgeted() ? std::max(0.01, deadline.SecondsLeft()) : 60.0;
      if (SolveMaster(x, duals, false, limit) >= NoIntLpSolution) break;
      bool entered = false;
      for (std::int32_t s = 0; s < FSpaces.Count() && !Stopped() && !deadline.Passed(); ++s) {
        if (FSpaces[s].Ratio <= 0) continue;
        TNestRectList priced = FKinds;
        for (TNestRect& k : priced) k.Amount = 0;
        for (std::size_t row = 0; row < FRows.size(); ++row) {
          const std::size_t i = FRows[row];
          if (duals[row] > 1e-9) {
            priced[i].Amount = FLeft[i];
            priced[i].Value = duals[row] / FKinds[i].Area();
          }
        }
        TNestedRects rects;
        const double seconds = improving ? std::min(PricingSeconds, deadline.SecondsLeft()) : 0.0;
        Fill(FSpaces[s].Rect, FKinds, priced, FGap, true,
             SeedOf(3 + static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(s)), rects, true, seconds);
        if (rects.Empty()) continue;
        double price = duals[FRows.size() + static_cast<std::size_t>(s)];
        const std::vector<std::int32_t> counts = CountsOf(rects, FKinds.size());
        for (std::size_t row = 0; row < FRows.size(); ++row) price += duals[row] * counts[FRows[row]];
        // A pattern that does not price out still joins the integer master.
        const bool prices = price > FSpaces[s].Area() * (1.0 + 1e-7);
        const std::size_t before = FColumns.size();
        if (AddColumn(s, std::move(rects), false) == before && prices) entered = true;
      }
      if (!entered) {
        if (!deadline.Budgeted() || improving) break;
        improving = true;
      }
    }
    return r;
  }

  // The integer master within the time; answers its uses, empty when CBC found none.
  TUses SolveInteger(double seconds) {
    std::vector<double> x, duals;
    if (!(seconds > 0.0) || SolveMaster(x, duals, true, seconds) >= NoIntLpSolution) return {};
    TUses uses;
    for (std::size_t c = 0; c < FColumns.size(); ++c) {
      const auto k = static_cast<std::int32_t>(std::nearbyint(x[c]));
      if (k > 0) uses.emplace_back(c, k);
    }
    return uses;
  }

  const std::vector<TUses>& Starts() const { return FStarts; }

  // The cost of the area bound (AreaBound), 0 when none is known.
  double AreaBoundCost() const {
    const auto [plates, plateArea] = AreaBound(FKinds, FLeft, FSpaces);
    return plates > 0 ? plates * plateArea : 0.0;
  }

  // Cost of a solution after trimming: its plate area plus the penalty of the copies it leaves.
  double Cost(const TBCPSolution<TRectPattern>& solution) const {
    double cost = 0.0;
    std::vector<std::int32_t> placed(FKinds.size(), 0);
    for (std::int32_t p = 0; p < solution.GetCount(); ++p) {
      const auto& sub = solution.GetSubSolution(p);
      cost += sub.Key->Cost() * sub.Value;
      const std::vector<std::int32_t> n = CountsOf(sub.Key->Rects(), FKinds.size());
      for (std::size_t i = 0; i < n.size(); ++i) placed[i] += n[i] * sub.Value;
    }
    for (const std::size_t i : FRows) cost += Penalty * FKinds[i].Area() * std::max(0, FLeft[i] - placed[i]);
    return cost;
  }

  // The uses as a solution within the amounts: surplus copies come off the last layouts, one plate
  // at a time (a layout used k times keeps k - 1 plates as they are and one trimmed).
  std::unique_ptr<TBCPSolution<TRectPattern>> ToSolution(const TUses& uses) const {
    std::vector<std::int32_t> surplus(FKinds.size(), 0);
    for (const auto& [c, k] : uses)
      for (std::size_t i = 0; i < surplus.size(); ++i) surplus[i] += k * FColumns[c].Counts[i];
    for (std::size_t i = 0; i < surplus.size(); ++i) surplus[i] = std::max(0, surplus[i] - FLeft[i]);
    std::vector<std::pair<TNestedRects, std::int32_t>> layouts;
    std::vector<std::int32_t> spaceOf;
    std::vector<bool> noJostle;
    for (auto u = uses.rbegin(); u != uses.rend(); ++u) {
      const TColumn& col = FColumns[u->first];
      std::int32_t k = u->second;
      while (k > 0 && std::any_of(surplus.begin(), surplus.end(), [&](std::int32_t v) { return v > 0; })) {
        bool touches = false;
        for (std::size_t i = 0; i < surplus.size(); ++i) touches = touches || (surplus[i] > 0 && col.Counts[i] > 0);
        if (!touches) break;
        TNestedRects cut = Trimmed(col.Rects, surplus);
        --k;
        if (!cut.Empty()) {
          layouts.emplace_back(std::move(cut), 1);
          spaceOf.push_back(col.Space);
          noJostle.push_back(col.NoJostle);
        }
      }
      if (k > 0) {
        layouts.emplace_back(col.Rects, k);
        spaceOf.push_back(col.Space);
        noJostle.push_back(col.NoJostle);
      }
    }
    auto solution = std::make_unique<TBCPSolution<TRectPattern>>();
    for (std::size_t l = layouts.size(); l-- > 0;) {
      auto pattern = std::make_unique<TRectPattern>(std::move(layouts[l].first), FSpaces[spaceOf[l]].Rect);
      pattern->SetNoJostle(noJostle[l]);
      solution->AddSubSolution(std::move(pattern), layouts[l].second);
    }
    return solution;
  }

 private:
  // The job flags and the calling worker's own stop request, for the solver's polling.
  static std::vector<const std::atomic<bool>*> StopFlags() {
    std::vector<const std::atomic<bool>*> flags{&RectNestTerminated, &ColumnGenerationTerminated};
    if (const std::atomic<bool>* own = TThread::CurrentStopToken(); own != nullptr) flags.push_back(own);
    return flags;
  }

  static bool Stopped() {
    return RectNestStopped() ||
           ColumnGenerationStopped();
  }

  // Master over the columns and the unplaced counts; integer columns in the integer master.
  double SolveMaster(std::vector<double>& x, std::vector<double>& duals, bool integer, double seconds) const {
    const std::size_t nc = FColumns.size(), nk = FRows.size(), ns = static_cast<std::size_t>(FSpaces.Count());
    std::vector<std::vector<double>> a(nk + ns, std::vector<double>(nc + nk, 0.0));
    std::vector<double> cost(nc + nk), lower(nk + ns, -std::numeric_limits<double>::infinity()),
        upper(nk + ns, std::numeric_limits<double>::infinity());
    for (std::size_t c = 0; c < nc; ++c) {
      cost[c] = FSpaces[FColumns[c].Space].Area();
      for (std::size_t row = 0; row < nk; ++row) a[row][c] = FColumns[c].Counts[FRows[row]];
      a[nk + static_cast<std::size_t>(FColumns[c].Space)][c] = 1.0;
    }
    for (std::size_t row = 0; row < nk; ++row) {
      a[row][nc + row] = 1.0;
      cost[nc + row] = Penalty * FKinds[FRows[row]].Area();
      lower[row] = FLeft[FRows[row]];
    }
    for (std::size_t s = 0; s < ns; ++s) upper[nk + s] = std::max(0, FSpaces[static_cast<std::int32_t>(s)].Ratio);
    if (!integer) return Clp_LpSolve(x, duals, a, cost, false, lower, upper, {}, {}, seconds);
    std::vector<std::int32_t> ints(nc);
    for (std::size_t c = 0; c < nc; ++c) ints[c] = static_cast<std::int32_t>(c);
    return Cbc_IntLpSolve(x, a, cost, false, ints, lower, upper, {}, {}, seconds,
                          StopFlags());
  }

  const TNestRectList& FKinds;
  const TNestSpaceList& FSpaces;
  double FGap;
  std::vector<std::int32_t> FLeft;  // amounts of the kinds in the model (0 for the others)
  std::vector<std::size_t> FRows;   // kinds in the model, one cover row each
  std::vector<TColumn> FColumns;
  std::vector<TUses> FStarts;
};

// ---- sequential value correction

// The value-correction passes (see TSVCBPRGNest) within the deadline into best; false when nothing
// fits. Inside the column generation they also stop on its flag.
bool ValueCorrection(const TNestSpaceList& spaces, const TNestRectList& kinds, double gap, const TDeadline& deadline,
                     bool columnGeneration, TPass& best) {
  const std::function<bool()> stopped = [columnGeneration] {
    return RectNestStopped() || (columnGeneration && ColumnGenerationStopped());
  };
  const std::size_t n = kinds.size();
  std::vector<double> value(n, 1.0);
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) any = any || Packable(kinds[i]);
  if (!any || spaces.Empty()) return false;

  const std::vector<std::int32_t> amounts = AmountsOf(kinds);
  double total = 0.0;
  for (std::size_t i = 0; i < n; ++i) total += amounts[i] * kinds[i].Area();
  const std::pair<std::int32_t, double> bound = AreaBound(kinds, amounts, spaces);

  std::mt19937 random(0x5C0FFEEu);
  std::uniform_real_distribution<double> jitter(0.95, 1.05);
  bool haveBest = false;
  const std::int32_t passes = deadline.Budgeted() ? MaxPasses : FreePasses;
  for (std::int32_t pass = 0; pass < passes; ++pass) {
    if (pass > 0 && (deadline.Passed() || stopped())) break;
    std::vector<std::int32_t> plates(static_cast<std::size_t>(spaces.Count()));
    std::vector<std::int32_t> left = amounts;
    for (std::int32_t s = 0; s < spaces.Count(); ++s) plates[static_cast<std::size_t>(s)] = spaces[s].Ratio;
    // Plate area each kind's copies took this pass, and the copies placed.
    std::vector<double> took(n, 0.0);
    std::vector<std::int32_t> placed(n, 0);
    TPass current;
    while (!stopped()) {
      // Past the budget a pass that has a best to beat is dropped (unfinished it places less).
      if (haveBest && deadline.Passed()) {
        current.Layouts.clear();
        break;
      }
      TNestRectList rest = WithAmounts(kinds, left);
      for (std::size_t i = 0; i < n; ++i) rest[i].Value = value[i];
      // Every space with plates left is tried; the fullest layout wins (the smaller plate on a tie).
      TNestedRects chosen;
      std::int32_t chosenSpace = -1;
      double chosenUsage = 0.0;
      for (std::int32_t s = 0; s < spaces.Count(); ++s) {
        if (plates[static_cast<std::size_t>(s)] <= 0) continue;
        TNestedRects rects;
        Fill(spaces[s].Rect, kinds, rest, gap, true, SeedOf(static_cast<std::uint32_t>(pass), static_cast<std::uint32_t>(s)), rects,
             columnGeneration);
        if (rects.Empty()) continue;
        const double usage = AreaOf(rects) / spaces[s].Area();
        const bool smaller = chosenSpace >= 0 && spaces[s].Area() < spaces[chosenSpace].Area();
        if (chosenSpace < 0 || usage > chosenUsage + 1e-12 || (usage >= chosenUsage - 1e-12 && smaller)) {
          chosen = std::move(rects);
          chosenSpace = s;
          chosenUsage = usage;
        }
      }
      if (chosenSpace < 0) break;
      const std::vector<std::int32_t> counts = CountsOf(chosen, n);
      const std::int32_t k = std::max(1, Repeats(counts, left, plates[static_cast<std::size_t>(chosenSpace)]));
      for (std::size_t i = 0; i < n; ++i) {
        left[i] -= k * counts[i];
        placed[i] += k * counts[i];
        took[i] += k * counts[i] * kinds[i].Area() / chosenUsage;
      }
      plates[static_cast<std::size_t>(chosenSpace)] -= k;
      current.Area += k * AreaOf(chosen);
      current.Plates += k;
      current.LastUsage = chosenUsage;
      current.Layouts.emplace_back(std::move(chosen), k);
      current.Spaces.push_back(chosenSpace);
    }
    if (!current.Layouts.empty() && (!haveBest || Better(current, best))) {
      best = std::move(current);
      haveBest = true;
    }
    // Every copy placed on the area bound: no pass can do better.
    if (haveBest && bound.first > 0 && best.Plates <= bound.first && best.Area >= total * (1.0 - 1e-9)) break;
    // Correction: a kind's new value is the plate area its copies took per unit of their own area
    // (large when they went onto poorly filled plates); unplaced kinds gain half again.
    for (std::size_t i = 0; i < n; ++i) {
      if (!Packable(kinds[i])) continue;
      const double taken = placed[i] > 0 ? took[i] / (placed[i] * kinds[i].Area()) : 1.5 * value[i];
      const double unplaced = placed[i] < kinds[i].Amount ? 1.5 : 1.0;
      value[i] = (0.5 * value[i] + 0.5 * taken) * unplaced * jitter(random);
    }
    // Only the ratios matter: the largest value goes back to 1, none below 1e-6, so that kinds
    // that never find room cannot grow without bound.
    const double top = *std::max_element(value.begin(), value.end());
    for (double& v : value) v = std::max(1e-6, v / top);
  }
  // The shelf packing plate by plate is the floor of the passes.
  const TPlateFiller shelf = [&](std::int32_t s, const TNestRectList& rest, TNestedRects& rects) {
    ShelfFill(spaces[s].Rect, kinds, rest, gap, rects);
  };
  std::vector<TPlateRun> floor = PlateByPlate(kinds, spaces, amounts, shelf, stopped);
  if (!floor.empty()) {
    TPass pass;
    pass.Area = AreaOf(floor);
    pass.Plates = PlatesOf(floor);
    pass.LastUsage = AreaOf(floor.back().Rects) / spaces[floor.back().Space].Area();
    for (TPlateRun& r : floor) {
      pass.Layouts.emplace_back(std::move(r.Rects), r.Count);
      pass.Spaces.push_back(r.Space);
    }
    if (!haveBest || Better(pass, best)) {
      best = std::move(pass);
      haveBest = true;
    }
  }
  return haveBest;
}

}  // namespace

// ---- TCGRectNest

bool TCGRectNest::RunRectNest(double seconds, std::unique_ptr<TBCPSolution<TRectPattern>>& solution) {
  if (std::isnan(seconds)) throw ENestError("TCGRectNest: invalid time limit");
  solution.reset();
  const TDeadline deadline(seconds);
  TColumnGeneration cg(FRects, FSpaces, FGap);
  if (cg.Empty()) return false;
  cg.AddSeeds(SeedCopies());
  cg.AddGreedy();

  std::unique_ptr<TBCPSolution<TRectPattern>> best;
  double bestCost = std::numeric_limits<double>::infinity();
  const auto consider = [&](const TUses& uses) {
    if (uses.empty()) return;
    auto s = cg.ToSolution(uses);
    const double cost = cg.Cost(*s);
    if (s->GetCount() > 0 && cost < bestCost) {
      bestCost = cost;
      best = std::move(s);
    }
  };
  for (const TUses& start : cg.Starts()) consider(start);
  // A start on the area bound cannot be beaten.
  if (bestCost <= cg.AreaBoundCost() * (1.0 + 1e-9)) {
    solution = std::move(best);
    return true;
  }
  cg.AddSingleKinds();
  cg.Generate(deadline);
  // With a budget, value-correction passes on a share of the time left add their best solution.
  if (deadline.Budgeted() && deadline.SecondsLeft() > 0.0) {
    TPass pass;
    if (ValueCorrection(FSpaces, FRects, FGap, TDeadline(deadline.SecondsLeft() * CorrectionShare), true, pass)) {
      cg.AddPass(pass);
      consider(cg.Starts().back());
    }
  }
  // The integer master stops on the flags too, with the best it has.
  const bool stopped = RectNestStopped() || ColumnGenerationStopped();
  const double integerSeconds =
      deadline.Budgeted() ? std::min(deadline.SecondsLeft(), IntegerShare * seconds + FreeIntegerSeconds)
                          : FreeIntegerSeconds;
  if (!stopped) consider(cg.SolveInteger(integerSeconds));
  solution = std::move(best);
  return solution != nullptr;
}

// ---- TSVCBPRGNest

bool TSVCBPRGNest::Nest(TBCPSolution<TRectPattern>& solution) {
  TPass best;
  if (!ValueCorrection(FSpaces, FRects, FGap, TDeadline(FSeconds), false, best))
    return false;
  for (std::size_t l = 0; l < best.Layouts.size(); ++l)
    solution.AddSubSolution(std::make_unique<TRectPattern>(std::move(best.Layouts[l].first), FSpaces[best.Spaces[l]].Rect),
                            best.Layouts[l].second);
  return true;
}

// ---- TMultiRectMultiPlateDFS

std::vector<TMultiRectMultiPlateDFS::TPlatePacking> TMultiRectMultiPlateDFS::Packing(std::vector<std::int32_t>& kinds) {
  kinds.clear();
  const auto stopped = [] { return RectNestStopped(); };
  std::vector<TNestedRectsDFSList> strips;
  std::vector<TPlateRun> runs = StripOrCoreRun(FRects, FSpaces, FGap, stopped, &strips);
  // The shelf packing plate by plate is the floor.
  const TPlateFiller shelf = [&](std::int32_t s, const TNestRectList& rest, TNestedRects& rects) {
    ShelfFill(FSpaces[s].Rect, FRects, rest, FGap, rects);
  };
  std::vector<TPlateRun> floor = PlateByPlate(FRects, FSpaces, AmountsOf(FRects), shelf, stopped);
  if (ShelfWins(floor, runs)) {
    runs = std::move(floor);
    strips.assign(runs.size(), {});
  }
  std::vector<TPlatePacking> records;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    TPlatePacking record;
    record.Plate = FSpaces[runs[r].Space].Rect;
    record.PlateCount = runs[r].Count;
    if (strips[r].empty())
      record.Rects = std::move(runs[r].Rects);
    else
      record.Strips = std::move(strips[r]);
    kinds.push_back(record.Strips.empty() ? 1 : 0);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace quorvan
