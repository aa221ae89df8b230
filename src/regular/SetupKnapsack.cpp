/*
 * Reduces a knapsack whose items carry a one-off set-up to a plain integer unbounded knapsack and
 * folds the answer back into one count per item. Expand writes parallel vectors with one solver
 * entry per item and run length. SolveSetupKnapsack picks the scale from a memory and a work
 * bound, expands again when that scale is below full precision, and maps the solver's counts back
 * through ItemIds and Multiplicity, so these must come from the same expansion that was solved.
 */
#include "regular/SetupKnapsack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/rtl/NestError.h"
#include "platform/rtl/SystemInfo.h"
#include "platform/solver/KnapsackSolver.h"

namespace quorvan {

namespace {

constexpr std::int32_t kFullPrecision = 1000;
constexpr double kTableBudget = 64.0 * 1024.0 * 1024.0;  // bytes per call
constexpr double kBytesPerUnit = 12.0;
constexpr double kWorkBound = 268435456.0;  // capacity units x entries

struct TExpansion {
  std::vector<std::int32_t> W, V, ItemIds, Multiplicity;
};

TExpansion Expand(const std::vector<TSetupKnapsackFigures>& Items, double TotalSpace, std::int32_t Precision) {
  TExpansion e;
  const double p = Precision;
  // The 1e-9 stops rounding noise from costing a whole unit: a product of 2.0000000001 weighs 2,
  // one of 2.1 weighs 3.
  const auto weight = [p](double x) { return static_cast<std::int32_t>(std::ceil(x * p - 1e-9)); };
  const auto value = [p](double x) { return static_cast<std::int32_t>(std::trunc(x * p)); };
  for (std::size_t i = 0; i < Items.size(); ++i) {
    const TSetupKnapsackFigures& it = Items[i];
    if (!(it.Cost > 1e-9)) continue;  // a repetition that takes no space cannot be counted
    const auto add = [&](std::int32_t m) {
      e.W.push_back(weight(it.SetupCost + it.Cost * m));
      e.V.push_back(value(it.Value * m + it.SetupValue));
      e.ItemIds.push_back(static_cast<std::int32_t>(i));
      e.Multiplicity.push_back(m);
    };
    // Without a set-up a run of m equals m single uses, so one entry is enough; the unbounded
    // solver repeats it.
    if (std::fabs(it.SetupCost) <= 1e-6 && std::fabs(it.SetupValue) <= 1e-6) {
      add(1);
      continue;
    }
    QV_ASSERT(it.SetupCost > 0.0 || it.SetupValue > 0.0, "Assertion failure");
    const double n = std::floor((TotalSpace - it.SetupCost) / it.Cost);
    if (!(n >= 1.0)) continue;
    for (const std::int32_t m : SetupKnapsackMultiplicities(static_cast<std::int64_t>(std::min(n, 2.0e9)))) add(m);
  }
  return e;
}

}  // namespace

// n uses cost one use plus n - 1 further repetitions, and likewise for value, so these four
// comparisons settle every n >= 1.
bool TKnapSackWithSetupItem::Dominance(TKnapSackWithSetupItem& AnotherItem) {
  return GetValue() >= AnotherItem.GetValue() &&
         GetSetupValue() + GetValue() >= AnotherItem.GetSetupValue() + AnotherItem.GetValue() &&
         GetSetupCost() + GetCost() <= AnotherItem.GetSetupCost() + AnotherItem.GetCost() &&
         GetCost() <= AnotherItem.GetCost();
}

std::vector<std::int32_t> SetupKnapsackMultiplicities(std::int64_t N) {
  std::vector<std::int32_t> m;
  if (N < 1) return m;
  const std::int64_t k = std::min<std::int64_t>(20, N);
  for (std::int64_t i = 1; i <= k; ++i) m.push_back(static_cast<std::int32_t>(i));
  // N = 50 gives 1 to 20, then 25, 36 and 50; the quarter, 12, is already covered.
  for (const std::int64_t c : {N / 4, N / 2, 3 * (N / 4), N})
    if (c > k) m.push_back(static_cast<std::int32_t>(c));
  return m;
}

std::vector<std::int32_t> SolveSetupKnapsack(const std::vector<TSetupKnapsackFigures>& Items, double TotalSpace,
                                             std::int32_t& Precision, std::int32_t& Entries) {
  if (!std::isfinite(TotalSpace)) throw ENestError("SolveKKSProblem: the space is not finite");
  std::vector<std::int32_t> usage(Items.size(), 0);
  Precision = kFullPrecision;
  Entries = 0;
  if (Items.empty() || !(TotalSpace > 0.0)) return usage;
  TExpansion e = Expand(Items, TotalSpace, Precision);
  Entries = static_cast<std::int32_t>(e.W.size());
  if (e.W.empty()) return usage;

  double budget = kTableBudget;
  if (const auto status = MemoryStatus()) budget = std::min(budget, static_cast<double>(status->AvailPhys) / 2.0);
  // Space 1000 with 2000 entries: memory allows 5592 at the full 64 MiB, work allows 134, so the
  // scale is 134.
  const double scale = std::min({static_cast<double>(kFullPrecision), std::floor(budget / (kBytesPerUnit * TotalSpace)),
                                 std::floor(kWorkBound / (TotalSpace * static_cast<double>(e.W.size())))});
  // Precision 0 marks this case; the early returns above leave it at 1000.
  if (!(scale >= 1.0)) {
    Precision = 0;
    return usage;
  }
  if (scale < kFullPrecision) {
    Precision = static_cast<std::int32_t>(scale);
    // The number of entries does not depend on the scale, so the work bound still holds after this
    // second expansion.
    e = Expand(Items, TotalSpace, Precision);
    Entries = static_cast<std::int32_t>(e.W.size());
  }
  const auto capacity = static_cast<std::int64_t>(std::trunc(TotalSpace * Precision));
  std::vector<std::int32_t> counts;
  TKnapsackSolver solver;
  solver.SolveInfiniteKnapsackofMinWeight(e.W, e.V, capacity, counts);
  // Several runs of one item may be chosen, so they add up: runs of 20 and 5 give 25.
  for (std::size_t k = 0; k < counts.size(); ++k)
    usage[static_cast<std::size_t>(e.ItemIds[k])] += counts[k] * e.Multiplicity[k];
  return usage;
}

}  // namespace quorvan
