// The knapsack with set-up costs: expansion, dominance, total value, scale and exactness.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/rtl/NestError.h"
#include "platform/rtl/SystemInfo.h"
#include "regular/SetupKnapsack.h"

using namespace quorvan;

namespace {

// Checks a knapsack solver in which using an item costs a one-off set-up on top of the cost per
// copy. The tests build items through Make and hand them to TSolver with a space. They then
// compare the returned counts, one per item in item order, with values worked out by hand or by
// brute force. Entries() and Precision() are read after a solve and describe that last run. The
// memory tests replace the process-wide memory status, so MemoryGuard has to put it back.
struct TItem : TKnapSackWithSetupItem {
  // The braces in the tests follow this order: cost per copy, set-up cost, value per copy, set-up
  // value.
  TItem(double c, double sc, double v, double sv) : Cost(c), SetupCost(sc), Value(v), SetupValue(sv) {}
  double GetCost() override { return Cost; }
  double GetSetupCost() override { return SetupCost; }
  double GetValue() override { return Value; }
  double GetSetupValue() override { return SetupValue; }
  double Cost, SetupCost, Value, SetupValue;
};

using TItems = std::vector<std::unique_ptr<TItem>>;
using TSolver = TInfiniteKnapSackWithSetupSolverDP<TItem>;

// The elements of an initializer list are const and cannot be moved out, so each one is copied
// into an object that the result owns.
TItems Make(std::initializer_list<TItem> list) {
  TItems items;
  for (const TItem& it : list) items.push_back(std::make_unique<TItem>(it));
  return items;
}

// Both ends are included.
std::vector<std::int32_t> Range(std::int32_t a, std::int32_t b) {
  std::vector<std::int32_t> r;
  for (std::int32_t i = a; i <= b; ++i) r.push_back(i);
  return r;
}

// Clears the override however the test is left, an exception included, so that later tests do not
// run on a faked memory size.
struct MemoryGuard {
  ~MemoryGuard() { ClearMemoryStatusOverride(); }
};

}  // namespace

TEST(SetupKnapsack, MultiplicitiesOfAnItemWithSetup) {
  auto m100 = Range(1, 20);
  m100.insert(m100.end(), {25, 50, 75, 100});
  auto m30 = Range(1, 20);
  m30.insert(m30.end(), {21, 30});
  EXPECT_EQ(SetupKnapsackMultiplicities(100), m100);
  EXPECT_EQ(SetupKnapsackMultiplicities(30), m30);
  EXPECT_EQ(SetupKnapsackMultiplicities(12), Range(1, 12));
  EXPECT_TRUE(SetupKnapsackMultiplicities(0).empty());
  EXPECT_TRUE(SetupKnapsackMultiplicities(-3).empty());

  TSolver solver;
  auto items = Make({{10.0, 5.0, 1.0, 0.0}});  // fits (1005 - 5) / 10 = 100 times
  solver.SolveKKSProblem(items, 1005.0);
  // The 24 entries are the multiplicities listed for 100 above: 1 to 20, then 25, 50, 75 and 100.
  EXPECT_EQ(solver.Entries(), 24);
  auto plain = Make({{10.0, 0.0, 1.0, 0.0}});
  const auto u = solver.SolveKKSProblem(plain, 1005.0);
  // Without a set-up the copies are all alike, so one entry that may repeat is enough; 1005 / 10
  // still gives 100 copies.
  EXPECT_EQ(solver.Entries(), 1);
  EXPECT_EQ(u, (std::vector<std::int32_t>{100}));
  // Neither set-up cost nor set-up value above 0.
  auto bad = Make({{10.0, -5.0, 1.0, 0.0}});
  EXPECT_THROW(solver.SolveKKSProblem(bad, 100.0), ENestError);
}

TEST(SetupKnapsack, DominanceAndTotalValue) {
  auto items = Make({{2.0, 1.0, 3.0, 0.0}, {2.0, 1.0, 3.0, 0.0}, {3.0, 0.0, 1.0, 0.0}, {4.0, 0.0, 5.0, 0.0}});
  // For k copies (3, 0, 1) needs 3k of space for a value of k, while (2, 1, 3) needs 2k + 1, which
  // is no more, for 3k. (4, 0, 5) survives because in a space of 4 it yields 5 against 3.
  TSolver::SortAndRemoveDominancedItems(items);
  ASSERT_EQ(items.size(), 2u);  // one of the equal pair stays and beats (3, 0, 1)
  EXPECT_EQ(items[0]->Value, 3.0);
  EXPECT_EQ(items[1]->Value, 5.0);

  auto withSetup = Make({{1.0, 1.0, 2.0, 7.0}, {1.0, 0.0, 3.0, 0.0}});
  // An unused item adds no set-up value: 2 × 3 = 6. With the first item used twice it is added
  // once: 2 × 2 + 7 = 11.
  EXPECT_DOUBLE_EQ(TSolver::GetTotalValue(withSetup, {0, 2}), 6.0);
  EXPECT_DOUBLE_EQ(TSolver::GetTotalValue(withSetup, {2, 0}), 11.0);
}

TEST(SetupKnapsack, ScaleFollowsTheMemory) {
  MemoryGuard guard;
  TSolver solver;
  auto items = Make({{97.0, 3.5, 2.0, 0.0}, {61.0, 0.0, 1.0, 0.0}});
  OverrideMemoryStatus(TMemoryStatus{64ull << 30, 32ull << 30});
  const auto full = solver.SolveKKSProblem(items, 3000.0);
  EXPECT_EQ(solver.Precision(), 1000);
  OverrideMemoryStatus(TMemoryStatus{1ull << 30, 1ull << 20});
  const auto low = solver.SolveKKSProblem(items, 3000.0);
  EXPECT_LT(solver.Precision(), 1000);
  EXPECT_GE(solver.Precision(), 1);
  // Half of the free 1 << 20 bytes is the budget: 524288 / 36000 = 14.56, cut to 14.
  EXPECT_EQ(solver.Precision(), static_cast<std::int32_t>((1 << 19) / (12.0 * 3000.0)));
  // The coarse scale loses nothing here, since 3.5 × 14 = 49 is still a whole number.
  EXPECT_EQ(full, low);
  OverrideMemoryStatus(std::nullopt);  // no answer: the full budget
  solver.SolveKKSProblem(items, 3000.0);
  EXPECT_EQ(solver.Precision(), 1000);
  OverrideMemoryStatus(TMemoryStatus{1ull << 30, 16});  // not one unit per entry
  EXPECT_EQ(solver.SolveKKSProblem(items, 3000.0), (std::vector<std::int32_t>{0, 0}));

  ClearMemoryStatusOverride();
  TItems none;
  EXPECT_TRUE(solver.SolveKKSProblem(none, 3000.0).empty());
  auto flat = Make({{0.0, 1.0, 2.0, 0.0}, {5.0, 0.0, 1.0, 0.0}});
  // The item with cost 0 is left out although it has a value; four copies of the other fill 4 × 5
  // = 20 exactly.
  EXPECT_EQ(solver.SolveKKSProblem(flat, 20.0), (std::vector<std::int32_t>{0, 4}));
  EXPECT_EQ(solver.SolveKKSProblem(flat, -1.0), (std::vector<std::int32_t>{0, 0}));
}

// Set-up costs only: with a set-up value, two runs of one item count it twice in the model.
TEST(SetupKnapsack, RandomCasesAreExactAndStayInTheSpace) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> cost(2, 6), setup(0, 4), value(1, 5), count(1, 3);
  TSolver solver;
  for (int round = 0; round < 200; ++round) {
    TItems items;
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
      const int v = value(rng);  // one draw a statement: the same cases under every compiler
      const int s = setup(rng);
      const int c = cost(rng);
      items.push_back(std::make_unique<TItem>(c, s, v, 0.0));
    }
    // Runs from 10 to 26; with a cost of at least 2 that caps an item at 13 copies.
    const double space = 10 + round % 17;
    const auto u = solver.SolveKKSProblem(items, space);
    double used = 0.0;
    for (int i = 0; i < n; ++i)
      if (u[i] > 0) used += items[i]->SetupCost + items[i]->Cost * u[i];
    EXPECT_LE(used, space + 1e-9);
    // Brute force over single runs (at most 13 repetitions fit, so every multiplicity is an entry).
    double best = 0.0;
    std::vector<std::int32_t> c(n, 0);
    // Counts through all vectors with digits 0 to 30 like an odometer. Each vector is judged
    // before the step, so the empty choice takes part too.
    while (true) {
      double w = 0.0;
      for (int i = 0; i < n; ++i)
        if (c[i] > 0) w += items[i]->SetupCost + items[i]->Cost * c[i];
      if (w <= space) best = std::max(best, TSolver::GetTotalValue(items, c));
      int i = 0;
      while (i < n && c[i] == 30) c[i++] = 0;
      // Every digit has wrapped back to 0, so all combinations have been seen.
      if (i == n) break;
      ++c[i];
    }
    // A lower bound is enough, because the space check above already rules out a value gained by
    // overfilling.
    EXPECT_GE(TSolver::GetTotalValue(items, u), best - 1e-9) << "round " << round;
  }
}
