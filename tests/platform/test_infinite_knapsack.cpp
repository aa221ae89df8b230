// The unbounded knapsack of least weight against brute force, and its edge cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "platform/rtl/NestError.h"
#include "platform/solver/KnapsackSolver.h"

using namespace quorvan;

namespace {

// Best value and the least weight reaching it, by enumerating every choice.
std::pair<std::int64_t, std::int64_t> BruteForce(const std::vector<std::int32_t>& w, const std::vector<std::int32_t>& v,
                                                 std::int64_t cap, std::size_t i = 0, std::int64_t sw = 0,
                                                 std::int64_t sv = 0) {
  // The capacity needs no check here, since the bound on each count already kept the weight sum
  // within it.
  if (i == w.size()) return {sv, sw};
  std::pair<std::int64_t, std::int64_t> best{-1, 0};
  // Counts run up to what the remaining capacity holds: with 11 in all, 3 used and a weight of 5,
  // at most 1 more. An entry without positive weight and value stays at 0, which also avoids
  // dividing by zero. The capacity must not be negative: -1 / 1 gives -1, the loop would not run
  // and the -1 sentinel would be returned.
  const std::int64_t most = w[i] > 0 && v[i] > 0 ? (cap - sw) / w[i] : 0;
  for (std::int64_t c = 0; c <= most; ++c) {
    const auto r = BruteForce(w, v, cap, i + 1, sw + c * w[i], sv + c * v[i]);
    if (r.first > best.first || (r.first == best.first && r.second < best.second)) best = r;
  }
  return best;
}

}  // namespace

TEST(InfiniteKnapsack, RandomCasesMatchBruteForce) {
  // The fixed seed gives the same generator sequence on each run, so a failing round can be
  // repeated.
  std::mt19937 rng(4711);
  // The ranges reach below zero so that unusable entries and a negative capacity turn up among the
  // ordinary cases.
  std::uniform_int_distribution<int> items(1, 5), weight(-2, 9), value(-2, 12), cap(-1, 30);
  TKnapsackSolver solver;
  for (int round = 0; round < 500; ++round) {
    const int n = items(rng);
    std::vector<std::int32_t> w(n), v(n), counts;
    for (int i = 0; i < n; ++i) {
      w[i] = weight(rng);
      v[i] = value(rng);
    }
    const std::int64_t capacity = cap(rng);
    const std::int64_t got = solver.SolveInfiniteKnapsackofMinWeight(w, v, capacity, counts);
    // Fatal, because the loop below indexes counts by item.
    ASSERT_EQ(counts.size(), w.size());
    std::int64_t sw = 0, sv = 0;
    for (int i = 0; i < n; ++i) {
      ASSERT_GE(counts[i], 0);
      if (w[i] <= 0 || v[i] <= 0) {
        ASSERT_EQ(counts[i], 0);
      }
      // Widened before the multiplication, so the product is formed in 64 bits.
      sw += std::int64_t{w[i]} * counts[i];
      sv += std::int64_t{v[i]} * counts[i];
    }
    // A negative capacity is expected to behave like 0, and BruteForce needs it clamped.
    const auto expected = BruteForce(w, v, capacity < 0 ? 0 : capacity);
    // The returned value must agree with the counts, which are then held to the best value and to
    // the least weight reaching it.
    EXPECT_EQ(got, sv) << "round " << round;
    EXPECT_EQ(sv, expected.first) << "round " << round;
    EXPECT_EQ(sw, expected.second) << "round " << round;
    EXPECT_LE(sw, capacity < 0 ? 0 : capacity) << "round " << round;
  }
}

TEST(InfiniteKnapsack, SmallCasesAndTies) {
  TKnapsackSolver solver;
  std::vector<std::int32_t> counts;
  // Weights (3, 5), values (2, 4), capacity 11: (2, 1) also reaches 8 but weighs 11.
  EXPECT_EQ(solver.SolveInfiniteKnapsackofMinWeight({3, 5}, {2, 4}, 11, counts), 8);
  EXPECT_EQ(counts, (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(solver.SolveInfiniteKnapsackofMinWeight({3, 2}, {5, 4}, 11, counts), 21);
  // 3 + 4 * 2 fills 11 for a value of 5 + 16 = 21; five of the second entry alone give only 20.
  EXPECT_EQ(counts, (std::vector<std::int32_t>{1, 4}));
  EXPECT_EQ(solver.SolveInfiniteKnapsackofMinWeight({3, 2}, {5, 4}, 5, counts), 9);
  EXPECT_EQ(counts, (std::vector<std::int32_t>{1, 1}));
  // Equal value and weight: the lower entry index is taken.
  EXPECT_EQ(solver.SolveInfiniteKnapsackofMinWeight({4, 4}, {7, 7}, 9, counts), 14);
  EXPECT_EQ(counts, (std::vector<std::int32_t>{2, 0}));
  // Equal value at a lower weight wins.
  EXPECT_EQ(solver.SolveInfiniteKnapsackofMinWeight({5, 3}, {6, 6}, 5, counts), 6);
  EXPECT_EQ(counts, (std::vector<std::int32_t>{0, 1}));
}

TEST(InfiniteKnapsack, EmptyNegativeAndMismatchedInput) {
  TKnapsackSolver solver;
  // The leftover 9 shows that the solver replaces old contents instead of appending to them.
  std::vector<std::int32_t> counts{9};
  EXPECT_EQ(solver.SolveInfiniteKnapsackofMinWeight({}, {}, 10, counts), 0);
  EXPECT_TRUE(counts.empty());
  EXPECT_EQ(solver.SolveInfiniteKnapsackofMinWeight({1, 2}, {1, 2}, -1, counts), 0);
  EXPECT_EQ(counts, (std::vector<std::int32_t>{0, 0}));
  // A weightless entry with a value could be taken without end, so it has to be left out, as does
  // one that weighs but earns nothing.
  EXPECT_EQ(solver.SolveInfiniteKnapsackofMinWeight({0, -1, 2}, {5, 5, 0}, 10, counts), 0);
  EXPECT_EQ(counts, (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_THROW(solver.SolveInfiniteKnapsackofMinWeight({1}, {}, 3, counts), ENestError);
}
