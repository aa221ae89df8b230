// The integer-program call: one mixed-integer linear program solved by COIN-OR CBC; beside it the
// linear-program call with row duals solved by COIN-OR CLP.
//
// Cbc_IntLpSolve(x, Aij, c, Maximize, IntCols, RowLower, RowUpper, ColLower, ColUpper, TimeLimit[,
// StopFlags])
// optimises c · x over RowLower ≤ Aij x ≤ RowUpper and ColLower ≤ x ≤ ColUpper, the columns named
// in IntCols taking integer values, and answers the objective value c · x of the best solution.
//
// Contract of the layer:
// - Aij is the dense constraint matrix as a list of rows; every row has one coefficient per
//   column, so the number of columns is the length of c (the number of rows that of Aij).
// - Bounds. An empty RowLower means no lower bound on any row, an empty RowUpper no upper bound,
//   an empty ColUpper no upper bound on any column. Columns are never negative: an empty ColLower
//   means 0 for every column, and a given lower bound below 0 counts as 0. A bound array that is
//   not empty has one entry per row (per column); ±infinity stands for no bound.
// - The answer is below NoIntLpSolution (3.4028234663852886e38) exactly when a solution was
//   found; x then holds one value per column, each integer column within CBC's integrality
//   tolerance of an integer, and every row holds within CBC's feasibility tolerance. The solution
//   is the best one CBC found within the time limit (proven optimal when CBC finished in time).
//   Without a solution (infeasible, unbounded, or none found in time) the answer is
//   NoIntLpSolution and x is empty. A problem without columns answers 0 with an empty x.
// - TimeLimit is wall-clock seconds for the whole solve (the relaxation and the branch and bound)
//   and must be finite and above 0.
// - StopFlags (optional, none may be null): once one is set, the branch and bound ends at CBC's
//   next event (node, solution, cut pass) with the best solution it has, as at the time limit.
// - Refused with ENestError "[Error] Cbc_IntLpSolve: <reason>" before anything is solved: a row
//   whose length is not that of c, a bound array of the wrong length, an integer column index
//   out of range, a coefficient or objective entry that is not finite, a NaN bound, a lower bound
//   above its upper bound, and a time limit that is not finite and positive.
// - The arguments are only read (several threads may hand the same arrays to concurrent
//   solves). Each call builds its own CBC model; calls on several threads run independently.
// - CBC writes nothing: the log levels of the model and of its LP solver are 0.
//
// Clp_LpSolve(x, RowDuals, Aij, c, Maximize, RowLower, RowUpper, ColLower, ColUpper, TimeLimit)
// optimises the same problem with every column continuous (dual simplex of CLP) and answers the
// objective value c · x of the optimum, or NoIntLpSolution when CLP proved no optimum within the
// time limit (infeasible, unbounded or stopped); x and RowDuals are then empty. Arguments, bounds,
// refusals ("[Error] Clp_LpSolve: <reason>"), threads and logging as above. On an optimum x holds
// one value per column and RowDuals one dual per row: the rate at which the optimal objective
// changes as the row's binding bound rises (for a minimisation, ≥ 0 on a binding lower bound and
// ≤ 0 on a binding upper bound; a maximisation the other way round; 0 on a row that does not bind).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace quorvan {

// The answer of a solve that found no solution (the largest single-precision value).
inline constexpr double NoIntLpSolution = 3.4028234663852886e38;

double Cbc_IntLpSolve(std::vector<double>& x, const std::vector<std::vector<double>>& Aij,
                      const std::vector<double>& c, bool Maximize, const std::vector<std::int32_t>& IntCols,
                      const std::vector<double>& RowLower, const std::vector<double>& RowUpper,
                      const std::vector<double>& ColLower, const std::vector<double>& ColUpper, double TimeLimit,
                      const std::vector<const std::atomic<bool>*>& StopFlags = {});

double Clp_LpSolve(std::vector<double>& x, std::vector<double>& RowDuals, const std::vector<std::vector<double>>& Aij,
                   const std::vector<double>& c, bool Maximize, const std::vector<double>& RowLower,
                   const std::vector<double>& RowUpper, const std::vector<double>& ColLower,
                   const std::vector<double>& ColUpper, double TimeLimit);

}  // namespace quorvan
