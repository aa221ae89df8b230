// Knapsack solvers of the data-structure layer.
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
//
// TKnapsackSolver::SolveInfiniteKnapsackofMinWeight(weights, values, capacity, counts) solves the
// unbounded knapsack over integers exactly and answers the best total value.
//
// Contract of the unit:
// - counts receives one count >= 0 per entry in entry order with sum(weight x count) <= capacity
//   and sum(value x count) as large as possible; among the optimal choices the one of least total
//   weight, and among those the one whose last-taken entry (rebuilt from the full weight down)
//   has the lower index.
// - An entry whose weight or value is <= 0 is never taken (count 0). Empty input, or a capacity
//   below 0, gives zero counts (and the answer 0). weights and values of different length raise
//   ENestError.
// - A dynamic program over exact total weights 0 .. capacity: an int64 best value and an int32
//   last entry per weight, 12 bytes per capacity unit, work capacity x entries. The caller bounds
//   the capacity; the solver holds no state between calls.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvan {

class TKnapsackSolver {
 public:
  double SolveMultiKnapsackExhaustive(const std::vector<double>& weights, const std::vector<double>& values,
                                      const std::vector<std::int32_t>& bounds, double capacity,
                                      std::vector<std::int32_t>& counts);

  std::int64_t SolveInfiniteKnapsackofMinWeight(const std::vector<std::int32_t>& weights,
                                                const std::vector<std::int32_t>& values, std::int64_t capacity,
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
