// The exhaustive bounded knapsack against brute force, with mixed signs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "platform/solver/KnapsackSolver.h"

using namespace quorvan;

namespace {

// Tries every count vector from all zeros up to b and returns the best value whose weight is at
// most cap, or minus infinity when none fits. The vectors are counted like digits: b = {1, 2}
// gives (0,0), (1,0), (0,1), (1,1), (0,2), (1,2).
double BruteForce(const std::vector<double>& w, const std::vector<double>& v, const std::vector<std::int32_t>& b,
                  double cap) {
  double best = -std::numeric_limits<double>::infinity();
  std::vector<std::int32_t> c(w.size(), 0);
  while (true) {
    double sw = 0.0, sv = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) {
      sw += w[i] * c[i];
      sv += v[i] * c[i];
    }
    if (sw <= cap) best = std::max(best, sv);
    // Carry step: full positions go back to 0 and the next one rises, so (1,0) becomes (0,1).
    // Running past the end means that all were full.
    std::size_t i = 0;
    while (i < c.size() && c[i] == b[i]) c[i++] = 0;
    if (i == c.size()) break;
    ++c[i];
  }
  return best;
}

}  // namespace

TEST(KnapsackSolver, RandomMixedSignsMatchBruteForce) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> items(1, 8), bound(0, 4), val(-20, 20);
  for (int round = 0; round < 400; ++round) {
    const int n = items(rng);
    std::vector<double> w, v;
    std::vector<std::int32_t> b;
    for (int i = 0; i < n; ++i) {
      w.push_back(val(rng));
      v.push_back(val(rng));
      b.push_back(bound(rng));
    }
    const double cap = val(rng) * 2.0;
    std::vector<std::int32_t> counts;
    const double got = TKnapsackSolver().SolveMultiKnapsackExhaustive(w, v, b, cap, counts);
    const double want = BruteForce(w, v, b, cap);
    // Exact comparison holds because the weights and values are small integers, whose sums a
    // double represents without rounding.
    ASSERT_EQ(got, want) << "round " << round;
    if (std::isinf(want)) {
      EXPECT_TRUE(counts.empty());
      continue;
    }
    ASSERT_EQ(counts.size(), w.size());
    // Different counts can reach the same value, so the answer is checked by adding it up again,
    // not against one expected vector.
    double sw = 0.0, sv = 0.0;
    for (int i = 0; i < n; ++i) {
      ASSERT_GE(counts[i], 0);
      ASSERT_LE(counts[i], b[i]);
      sw += w[i] * counts[i];
      sv += v[i] * counts[i];
    }
    EXPECT_LE(sw, cap);
    EXPECT_EQ(sv, got);
  }
}

TEST(KnapsackSolver, InfeasibleGivesMinusInfinityAndNoCounts) {
  // The old entry shows that an infeasible call empties the vector.
  std::vector<std::int32_t> counts{7};
  // Weights are all positive and the capacity is negative: even taking nothing is too heavy.
  const double v = TKnapsackSolver().SolveMultiKnapsackExhaustive({3, 4}, {1, 1}, {2, 2}, -1.0, counts);
  EXPECT_TRUE(std::isinf(v) && v < 0);
  EXPECT_TRUE(counts.empty());
}

TEST(KnapsackSolver, AreaCoverWithNegatedAreas) {
  // Least total area of at least 250 from sizes 100 (3 in stock) and 60 (5 in stock): 100+100+60 = 260.
  std::vector<std::int32_t> counts;
  // Negation turns "at least 250" into "at most -250" and the least area into the greatest value.
  // Taking 0, 1, 2 or 3 of the large size costs at least 300, 280, 260 or 300.
  const double v =
      TKnapsackSolver().SolveMultiKnapsackExhaustive({-100, -60}, {-100, -60}, {3, 5}, -250.0, counts);
  EXPECT_EQ(v, -260.0);
  EXPECT_EQ(counts, (std::vector<std::int32_t>{2, 1}));
}
