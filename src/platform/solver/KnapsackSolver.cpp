/*
 * Solves two knapsack problems: bounded counts with real weights by a pruned depth-first search,
 * and unlimited counts with integer weights by a table over total weights. The first copies its
 * input into the object's fields, builds suffix bounds there and lets the recursive Search read
 * them and record the best leaf, so one object must not run two such calls at once. The second
 * keeps its tables in locals and rebuilds the counts by walking back from the best weight.
 */
#include "platform/solver/KnapsackSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/rtl/NestError.h"

namespace quorvan {

// With weights {2, 3}, values {3, 4}, bounds {2, 1} and capacity 5, the first leaf is {2, 0} worth
// 6. {1, 1} then weighs 5 and is worth 7, and the branch starting with 0 is cut because it can add
// at most 4.
double TKnapsackSolver::SolveMultiKnapsackExhaustive(const std::vector<double>& weights,
                                                     const std::vector<double>& values,
                                                     const std::vector<std::int32_t>& bounds, double capacity,
                                                     std::vector<std::int32_t>& counts) {
  const std::size_t n = weights.size();
  if (values.size() != n || bounds.size() != n)
    throw ENestError("SolveMultiKnapsackExhaustive: weights, values and bounds differ in length");
  if (std::isnan(capacity)) throw ENestError("SolveMultiKnapsackExhaustive: capacity is not a number");
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(weights[i]) || !std::isfinite(values[i]))
      throw ENestError("SolveMultiKnapsackExhaustive: weights and values must be finite");
  FWeights = weights;
  FValues = values;
  FBounds.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) FBounds[i] = std::max<std::int32_t>(0, bounds[i]);
  FMinWeightAfter.assign(n + 1, 0.0);
  FMaxValueAfter.assign(n + 1, 0.0);
  // Runs backwards so that each entry extends the sum behind it. The extra entry n stays 0, which
  // Search reads at a leaf. Weights {4, -1} with bounds {1, 3} give least weights {-3, -3, 0}, so
  // taking the 4 stays open at capacity 2.
  for (std::size_t i = n; i-- > 0;) {
    FMinWeightAfter[i] = FMinWeightAfter[i + 1] + std::min(0.0, FWeights[i]) * FBounds[i];
    FMaxValueAfter[i] = FMaxValueAfter[i + 1] + std::max(0.0, FValues[i]) * FBounds[i];
  }
  FCapacity = capacity;
  FCurrent.assign(n, 0);
  FBest.clear();
  FFound = false;
  FBestValue = -std::numeric_limits<double>::infinity();
  Search(0, 0.0, 0.0);
  counts.clear();
  if (!FFound) return -std::numeric_limits<double>::infinity();
  counts = FBest;
  return FBestValue;
}

void TKnapsackSolver::Search(std::size_t item, double weight, double value) {
  // Feasibility: even taking every negative weight that is left cannot reach the capacity.
  if (weight + FMinWeightAfter[item] > FCapacity) return;
  // At a leaf the value still to come is 0, so only a strictly better choice gets past this line
  // and the leaf below can overwrite the best without comparing.
  if (FFound && value + FMaxValueAfter[item] <= FBestValue) return;
  if (item == FWeights.size()) {
    FBestValue = value;
    FBest = FCurrent;
    FFound = true;
    return;
  }
  // Try the more valuable end first, so that good answers come early and prune the rest.
  const std::int32_t b = FBounds[item];
  const bool upFirst = FValues[item] > 0.0;
  for (std::int32_t k = 0; k <= b; ++k) {
    const std::int32_t c = upFirst ? b - k : k;
    FCurrent[item] = c;
    Search(item + 1, weight + FWeights[item] * c, value + FValues[item] * c);
  }
  FCurrent[item] = 0;
}

std::int64_t TKnapsackSolver::SolveInfiniteKnapsackofMinWeight(const std::vector<std::int32_t>& weights,
                                                               const std::vector<std::int32_t>& values,
                                                               std::int64_t capacity,
                                                               std::vector<std::int32_t>& counts) {
  const std::size_t n = weights.size();
  if (values.size() != n)
    throw ENestError("SolveInfiniteKnapsackofMinWeight: weights and values differ in length");
  counts.assign(n, 0);
  if (n == 0 || capacity < 0) return 0;
  // best[w]: the largest value of a choice weighing exactly w (kUnreached when none does);
  // last[w]: the entry taken last in that choice.
  constexpr std::int64_t kUnreached = std::numeric_limits<std::int64_t>::min();
  const std::size_t size = static_cast<std::size_t>(capacity) + 1;
  std::vector<std::int64_t> best(size, kUnreached);
  std::vector<std::int32_t> last(size, -1);
  best[0] = 0;
  std::vector<std::size_t> usable;
  for (std::size_t i = 0; i < n; ++i)
    if (weights[i] > 0 && values[i] > 0 && weights[i] <= capacity) usable.push_back(i);
  std::int64_t bestValue = 0;
  std::size_t bestWeight = 0;
  for (std::size_t w = 1; w < size; ++w) {
    std::int64_t v = kUnreached;
    std::int32_t from = -1;
    for (const std::size_t i : usable) {
      const auto wi = static_cast<std::size_t>(weights[i]);
      // Extends only weights that some choice hits exactly, so every link followed in the walk
      // back is a real entry and never -1.
      if (wi > w || best[w - wi] == kUnreached) continue;
      const std::int64_t cand = best[w - wi] + values[i];
      if (cand > v) {  // strict: the lower entry index keeps a tie
        v = cand;
        from = static_cast<std::int32_t>(i);
      }
    }
    best[w] = v;
    last[w] = from;
    if (v > bestValue) {  // strict: the least weight keeps a tie
      bestValue = v;
      bestWeight = w;
    }
  }
  // Weights {2, 3}, values {3, 5} and capacity 7 give best value 11 at weight 7. The walk goes 7,
  // 5, 3, 0 through entries 0, 0, 1, so counts is {2, 1}.
  for (std::size_t w = bestWeight; w > 0; w -= static_cast<std::size_t>(weights[static_cast<std::size_t>(last[w])]))
    ++counts[static_cast<std::size_t>(last[w])];
  return bestValue;
}

}  // namespace quorvan
