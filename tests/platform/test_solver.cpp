// The integer-program call over CBC and the linear-program call over CLP: optimum, duals, bounds,
// failures, refused input, time limit, silence and concurrent solves.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/NestError.h"
#include "platform/solver/IntLpSolve.h"

using namespace quorvan;

namespace {

using TMatrix = std::vector<std::vector<double>>;
using TVec = std::vector<double>;
const TVec None;
constexpr double Inf = std::numeric_limits<double>::infinity();

// max 5a + 4b + 3c with 2a + 3b + c <= 5, 4a + b + 2c <= 11, 3a + 4b + 2c <= 8: optimum 13 at
// (2, 0, 1); the relaxation alone would reach more.
double SolveKnapsack(TVec& x) {
  const TMatrix a{{2, 3, 1}, {4, 1, 2}, {3, 4, 2}};
  return Cbc_IntLpSolve(x, a, {5, 4, 3}, true, {0, 1, 2}, None, {5, 11, 8}, None, None, 10.0);
}

// A market-split feasibility problem: equality rows over binary columns, each row's right-hand
// side half its coefficients' sum; a full search takes far longer than any test may.
void MarketSplit(std::uint32_t seed, std::size_t rows, std::size_t cols, TMatrix& a, TVec& rhs,
                 std::vector<std::int32_t>& ints) {
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 16) % 100);
  };
  a.assign(rows, TVec(cols));
  rhs.assign(rows, 0.0);
  for (std::size_t i = 0; i < rows; ++i) {
    double sum = 0.0;
    for (std::size_t j = 0; j < cols; ++j) sum += a[i][j] = next();
    rhs[i] = std::floor(sum / 2.0);
  }
  ints.clear();
  for (std::size_t j = 0; j < cols; ++j) ints.push_back(static_cast<std::int32_t>(j));
}

void ExpectNear(const TVec& x, const TVec& expected) {
  ASSERT_EQ(x.size(), expected.size());
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], expected[i], 1e-6) << "column " << i;
}

}  // namespace

TEST(IntLpSolve, MaximisesOverIntegerColumns) {
  TVec x;
  EXPECT_NEAR(SolveKnapsack(x), 13.0, 1e-6);
  ExpectNear(x, {2, 0, 1});
}

TEST(IntLpSolve, ColumnsAreNonNegativeAndBoundsApply) {
  TVec x;
  // min x + y with x + 2y >= 3.5: without the default lower bound 0 the minimum would be unbounded.
  EXPECT_NEAR(Cbc_IntLpSolve(x, {{1, 2}}, {1, 1}, false, {0, 1}, {3.5}, None, None, None, 10.0), 2.0, 1e-6);
  ExpectNear(x, {0, 2});
  // A negative lower bound counts as 0; an upper bound caps the column.
  EXPECT_NEAR(Cbc_IntLpSolve(x, {{1}}, {-1}, true, {0}, None, {10}, {-5}, None, 10.0), 0.0, 1e-9);
  ExpectNear(x, {0});
  EXPECT_NEAR(Cbc_IntLpSolve(x, {{1}}, {1}, true, {0}, None, {10.5}, None, {3}, 10.0), 3.0, 1e-9);
  // Continuous columns (no integer column).
  EXPECT_NEAR(Cbc_IntLpSolve(x, {{2}}, {1}, true, {}, None, {5}, None, None, 10.0), 2.5, 1e-6);
  // Infinite bounds stand for none.
  EXPECT_NEAR(Cbc_IntLpSolve(x, {{1}}, {1}, true, {0}, {-Inf}, {4.2}, None, {Inf}, 10.0), 4.0, 1e-9);
}

TEST(IntLpSolve, NoSolutionAnswersTheLargestSingle) {
  TVec x{1.0};
  // Infeasible: x >= 2 and x <= 1.
  EXPECT_EQ(Cbc_IntLpSolve(x, {{1}, {1}}, {1}, true, {0}, {2, -Inf}, {Inf, 1}, None, None, 10.0), NoIntLpSolution);
  EXPECT_TRUE(x.empty());
  // Infeasible only in integers: 2x = 1.
  EXPECT_EQ(Cbc_IntLpSolve(x, {{2}}, {1}, true, {0}, {1}, {1}, None, None, 10.0), NoIntLpSolution);
  EXPECT_TRUE(x.empty());
  // Unbounded maximisation.
  EXPECT_EQ(Cbc_IntLpSolve(x, {{1, -1}}, {1, 0}, true, {0, 1}, None, {1}, None, None, 10.0), NoIntLpSolution);
  EXPECT_TRUE(x.empty());
  // No columns: nothing to choose, objective 0.
  EXPECT_EQ(Cbc_IntLpSolve(x, {}, {}, true, {}, None, None, None, None, 10.0), 0.0);
  EXPECT_TRUE(x.empty());
}

TEST(IntLpSolve, RefusesBadInput) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    const char* name;
    TMatrix a;
    TVec c;
    std::vector<std::int32_t> ints;
    TVec rowLo, rowUp, colLo, colUp;
    double limit;
  };
  const std::vector<TCase> cases{
      {"short row", {{1}}, {1, 1}, {}, None, {1}, None, None, 1.0},
      {"row bounds length", {{1}}, {1}, {}, None, {1, 2}, None, None, 1.0},
      {"column bounds length", {{1}}, {1}, {}, None, {1}, {0, 0}, None, 1.0},
      {"integer column", {{1}}, {1}, {1}, None, {1}, None, None, 1.0},
      {"negative integer column", {{1}}, {1}, {-1}, None, {1}, None, None, 1.0},
      {"NaN coefficient", {{nan}}, {1}, {}, None, {1}, None, None, 1.0},
      {"infinite objective", {{1}}, {Inf}, {}, None, {1}, None, None, 1.0},
      {"NaN bound", {{1}}, {1}, {}, None, {nan}, None, None, 1.0},
      {"row bounds crossed", {{1}}, {1}, {}, {3}, {1}, None, None, 1.0},
      {"column bounds crossed", {{1}}, {1}, {}, None, {1}, {3}, {1}, 1.0},
      {"zero time", {{1}}, {1}, {}, None, {1}, None, None, 0.0},
      {"NaN time", {{1}}, {1}, {}, None, {1}, None, None, nan},
      {"infinite time", {{1}}, {1}, {}, None, {1}, None, None, Inf},
  };
  for (const TCase& k : cases) {
    TVec x;
    try {
      Cbc_IntLpSolve(x, k.a, k.c, true, k.ints, k.rowLo, k.rowUp, k.colLo, k.colUp, k.limit);
      ADD_FAILURE() << k.name << ": no error";
    } catch (const ENestError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("[Error] Cbc_IntLpSolve: ", 0), 0u) << k.name << ": " << e.what();
    }
  }
}

TEST(IntLpSolve, TimeLimitEndsAHardSearch) {
  // A market-split feasibility problem (4 equality rows over 36 binary columns) that a full
  // search takes far longer than the limit to settle; the call returns with what it has.
  const std::size_t rows = 4, cols = 36;
  TMatrix a;
  TVec rhs;
  std::vector<std::int32_t> ints;
  MarketSplit(12345, rows, cols, a, rhs, ints);
  TVec x;
  const double obj = Cbc_IntLpSolve(x, a, TVec(cols, 0.0), false, ints, rhs, rhs, None, TVec(cols, 1.0), 1.0);
  if (obj < NoIntLpSolution) {
    ASSERT_EQ(x.size(), cols);
    for (std::size_t i = 0; i < rows; ++i) {
      double lhs = 0.0;
      for (std::size_t j = 0; j < cols; ++j) lhs += a[i][j] * std::nearbyint(x[j]);
      EXPECT_NEAR(lhs, rhs[i], 1e-6);
    }
  } else {
    EXPECT_TRUE(x.empty());
  }
}

TEST(IntLpSolve, StopFlagEndsTheSearch) {
  // A market-split problem with a long limit: a flag set before the call ends the branch and
  // bound at its first event; a solution, if any came back, holds.
  const std::size_t rows = 4, cols = 36;
  TMatrix a;
  TVec rhs;
  std::vector<std::int32_t> ints;
  MarketSplit(777, rows, cols, a, rhs, ints);
  std::atomic<bool> quiet{false}, stop{true};
  TVec x;
  const double obj =
      Cbc_IntLpSolve(x, a, TVec(cols, 0.0), false, ints, rhs, rhs, None, TVec(cols, 1.0), 600.0, {&quiet, &stop});
  if (obj < NoIntLpSolution) {
    EXPECT_EQ(x.size(), cols);
  } else {
    EXPECT_TRUE(x.empty());
  }
  // A flag that stays clear changes nothing.
  EXPECT_NEAR(Cbc_IntLpSolve(x, {{2, 3, 1}, {4, 1, 2}, {3, 4, 2}}, {5, 4, 3}, true, {0, 1, 2}, None, {5, 11, 8}, None,
                             None, 10.0, {&quiet}),
              13.0, 1e-6);
  EXPECT_THROW(Cbc_IntLpSolve(x, {{1}}, {1}, true, {0}, None, {1}, None, None, 1.0, {nullptr}), ENestError);
}

TEST(IntLpSolve, WritesNothing) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  TVec x;
  SolveKnapsack(x);
  // Binary set packing: max x1 + x2 + x3 with every pair at most 1 (cliques for the cut stage).
  EXPECT_NEAR(Cbc_IntLpSolve(x, {{1, 1, 0}, {0, 1, 1}, {1, 0, 1}}, {1, 1, 1}, true, {0, 1, 2}, None, {1, 1, 1}, None,
                             {1, 1, 1}, 10.0),
              1.0, 1e-6);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
}

TEST(IntLpSolve, ConcurrentSolvesAgree) {
  constexpr int kThreads = 4;
  std::vector<double> results(kThreads);
  std::vector<TVec> xs(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      try {
        results[t] = SolveKnapsack(xs[t]);
      } catch (...) {
        results[t] = -1.0;
      }
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_NEAR(results[t], 13.0, 1e-6);
    ExpectNear(xs[t], {2, 0, 1});
  }
}

TEST(LpSolve, OptimumWithRowDuals) {
  TVec x, duals;
  // min 2a + 3b with a + b >= 4, a <= 3: optimum 9 at (3, 1); the cover row binds with dual 3,
  // the bound row binds with dual -1 (raising it to 4 saves one unit).
  const TMatrix a{{1, 1}, {1, 0}};
  EXPECT_NEAR(Clp_LpSolve(x, duals, a, {2, 3}, false, {4, -Inf}, {Inf, 3}, None, None, 10.0), 9.0, 1e-6);
  ExpectNear(x, {3, 1});
  ExpectNear(duals, {3, -1});
  // The same model maximised with the objective turned: the duals turn with it.
  EXPECT_NEAR(Clp_LpSolve(x, duals, a, {-2, -3}, true, {4, -Inf}, {Inf, 3}, None, None, 10.0), -9.0, 1e-6);
  ExpectNear(duals, {-3, 1});
  // The relaxation of the knapsack above: fractional optimum, a row that does not bind has dual 0.
  const double relaxed = Clp_LpSolve(x, duals, {{2, 3, 1}, {4, 1, 2}, {3, 4, 2}}, {5, 4, 3}, true, None, {5, 11, 8},
                                     None, None, 10.0);
  EXPECT_GT(relaxed, 13.0 - 1e-6);
  ASSERT_EQ(duals.size(), 3u);
  const double lhs1 = 4 * x[0] + x[1] + 2 * x[2];
  if (lhs1 < 11 - 1e-6) {
    EXPECT_NEAR(duals[1], 0.0, 1e-9);
  }
  // Strong duality: the objective equals duals times the binding bounds.
  EXPECT_NEAR(duals[0] * 5 + duals[1] * 11 + duals[2] * 8, relaxed, 1e-6);
}

TEST(LpSolve, FailuresAndRefusals) {
  TVec x{1.0}, duals{1.0};
  EXPECT_EQ(Clp_LpSolve(x, duals, {{1}, {1}}, {1}, true, {2, -Inf}, {Inf, 1}, None, None, 10.0), NoIntLpSolution);
  EXPECT_TRUE(x.empty());
  EXPECT_TRUE(duals.empty());
  EXPECT_EQ(Clp_LpSolve(x, duals, {{1, -1}}, {1, 0}, true, None, {1}, None, None, 10.0), NoIntLpSolution);
  EXPECT_TRUE(x.empty());
  EXPECT_EQ(Clp_LpSolve(x, duals, {}, {}, true, None, None, None, None, 10.0), 0.0);
  try {
    Clp_LpSolve(x, duals, {{1}}, {1, 1}, true, None, {1}, None, None, 1.0);
    ADD_FAILURE() << "short row: no error";
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("[Error] Clp_LpSolve: ", 0), 0u) << e.what();
  }
  for (const double limit : {0.0, -1.0, Inf})
    EXPECT_THROW(Clp_LpSolve(x, duals, {{1}}, {1}, true, None, {1}, None, None, limit), ENestError);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Clp_LpSolve(x, duals, {{1, 1}, {1, 0}}, {2, 3}, false, {4, -Inf}, {Inf, 3}, None, None, 10.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
