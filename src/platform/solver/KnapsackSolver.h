// Bounded knapsack solvers of the data-structure layer.
//
// TKnapsackSolver::SolveMultiKnapsackExhaustive(weights, values, bounds, capacity, counts) answers
// the exact maximum of sum(value[i] x count[i]) over integer counts 0 <= count[i] <= bound[i] with
// sum(weight[i] x count[i]) <= capacity, and fills counts with one count per item in item order.
//
// Contract of the unit:
// - Weights and values may have any sign; the search is a depth-first branch and bound whose
//   bounds hold for negative weights and values (the least weight still reachable decides
//   feasibility, the largest value still reachable decides pruning), so the answer is exact.
// - No feasible counts: the answer is -infinity and counts is left empty.
// - A negative bound counts as 0. The three lists must have one entry per item, else ENestError.
//   Non-finite weights, values or a NaN capacity raise ENestError.
// - The search is exponential in the worst case; it is meant for the few items and small bounds
//   of a plate choice. An instance holds no state between calls; not synchronised.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvan {

class TKnapsackSolver {
 public:
  double SolveMultiKnapsackExhaustive(const std::vector<double>& weights, const std::vector<double>& values,
                                      const std::vector<std::int32_t>& bounds, double capacity,
                                      std::vector<std::int32_t>& counts);

 private:
  void Search(std::size_t item, double weight, double value);

  std::vector<double> FWeights;
  std::vector<double> FValues;
  std::vector<std::int32_t> FBounds;
  std::vector<double> FMinWeightAfter;  // least weight the items from i on can add
  std::vector<double> FMaxValueAfter;   // largest value the items from i on can add
  std::vector<std::int32_t> FCurrent;
  std::vector<std::int32_t> FBest;
  double FCapacity = 0.0;
  double FBestValue = 0.0;
  bool FFound = false;
};

}  // namespace quorvan
