// The ladder's knapsack with set-up costs on random ladder-like items (steps 40 .. 200, set-ups
// 0 .. 20, values the parts per step): for 10, 100 and 300 items on spaces of 1500, 3000 and 6000,
// the scale the memory and work bounds allow, the expanded entries, wall time, the table bytes
// and the value lost against an exact solve at scale 1000 (n/a where that solve would take more
// than 2^31 table-cell visits).
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/solver/KnapsackSolver.h"
#include "regular/SetupKnapsack.h"

using namespace quorvan;

namespace {

// The solve at scale 1000 without the bounds; negative when it would be too large.
double ValueAtFullScale(const std::vector<TSetupKnapsackFigures>& items, double space) {
  std::vector<std::int32_t> w, v, id, mult;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& it = items[i];
    const bool plain = std::fabs(it.SetupCost) <= 1e-6 && std::fabs(it.SetupValue) <= 1e-6;
    const std::vector<std::int32_t> ms =
        plain ? std::vector<std::int32_t>{1}
              : SetupKnapsackMultiplicities(static_cast<std::int64_t>(std::floor((space - it.SetupCost) / it.Cost)));
    for (const std::int32_t m : ms) {
      w.push_back(static_cast<std::int32_t>(std::ceil((it.SetupCost + it.Cost * m) * 1000.0 - 1e-9)));
      v.push_back(static_cast<std::int32_t>(std::trunc((it.Value * m + it.SetupValue) * 1000.0)));
      id.push_back(static_cast<std::int32_t>(i));
      mult.push_back(m);
    }
  }
  const auto capacity = static_cast<std::int64_t>(std::trunc(space * 1000.0));
  if (static_cast<double>(capacity) * static_cast<double>(w.size()) > 2147483648.0) return -1.0;
  std::vector<std::int32_t> counts;
  TKnapsackSolver solver;
  solver.SolveInfiniteKnapsackofMinWeight(w, v, capacity, counts);
  std::vector<std::int32_t> usage(items.size(), 0);
  for (std::size_t k = 0; k < counts.size(); ++k) usage[static_cast<std::size_t>(id[k])] += counts[k] * mult[k];
  double total = 0.0;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (usage[i] > 0) total += items[i].Value * usage[i] + items[i].SetupValue;
  return total;
}

}  // namespace

int main() {
  std::mt19937 rng(2027);
  std::uniform_real_distribution<double> step(40.0, 200.0), setup(0.0, 20.0);
  std::uniform_int_distribution<int> parts(2, 24);
  for (const int n : {10, 100, 300}) {
    std::vector<TSetupKnapsackFigures> items;
    for (int i = 0; i < n; ++i) {
      const double s = i % 3 == 0 ? 0.0 : setup(rng);
      items.push_back({step(rng), s, static_cast<double>(parts(rng)), 0.0});
    }
    for (const double space : {1500.0, 3000.0, 6000.0}) {
      std::int32_t scale = 0, entries = 0;
      const auto t0 = std::chrono::steady_clock::now();
      const auto usage = SolveSetupKnapsack(items, space, scale, entries);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      double value = 0.0;
      for (std::size_t i = 0; i < items.size(); ++i)
        if (usage[i] > 0) value += items[i].Value * usage[i] + items[i].SetupValue;
      const double bytes = 12.0 * (std::trunc(space * scale) + 1.0);
      const double full = ValueAtFullScale(items, space);
      if (full < 0.0)
        std::printf("items %3d space %5.0f | scale %4d entries %5d %9.1f ms table %10.0f bytes value %7.0f lost n/a\n",
                    n, space, scale, entries, ms, bytes, value);
      else
        std::printf("items %3d space %5.0f | scale %4d entries %5d %9.1f ms table %10.0f bytes value %7.0f lost %g\n",
                    n, space, scale, entries, ms, bytes, value, full - value);
    }
  }
  return 0;
}
