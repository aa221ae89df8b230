/*
 * Solves linear programs given as dense rows, with integer columns through Cbc or purely
 * continuous through Clp. Both entry points empty their outputs, let CheckedProblem refuse bad
 * input and build a column-ordered sparse problem, load it, solve it and copy the result out.
 * Refused input raises ENestError, whereas a solve without a usable result returns NoIntLpSolution
 * with the outputs empty. The objective is computed again from the caller's coefficients and the
 * copied solution. Each call builds its own solver, so calls share no state here.
 */
#include "platform/solver/IntLpSolve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include <CbcEventHandler.hpp>
#include <CbcModel.hpp>
#include <CglClique.hpp>
#include <CglGomory.hpp>
#include <CglKnapsackCover.hpp>
#include <CglMixedIntegerRounding2.hpp>
#include <CglProbing.hpp>
#include <ClpSimplex.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>

#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Marked noreturn because callers go straight on after a failed check, relying on the throw.
[[noreturn]] void Refuse(const char* Caller, const std::string& Reason) {
  throw ENestError(std::string("[Error] ") + Caller + ": " + Reason);
}

// An empty array means default bounds and passes. Infinities pass too, but NaN must be caught
// here: each comparison with it is false, so it would slip through the later test of lower against
// upper bound.
void CheckBounds(const char* Caller, const std::vector<double>& Bounds, std::size_t Expected, const char* Name) {
  if (Bounds.empty()) return;
  if (Bounds.size() != Expected) Refuse(Caller, std::string(Name) + " has the wrong length");
  for (const double b : Bounds)
    if (std::isnan(b)) Refuse(Caller, std::string(Name) + " holds a NaN");
}

// The bound at the index, or Default for an empty array; infinities become the solver's.
double BoundAt(const std::vector<double>& Bounds, std::size_t Index, double Default, double Infinity) {
  if (Bounds.empty()) return Default;
  const double b = Bounds[Index];
  if (b >= Infinity) return Infinity;
  if (b <= -Infinity) return -Infinity;
  return b;
}

// Ends the branch and bound at its next event once a stop flag is set.
class TStopHandler : public CbcEventHandler {
 public:
  explicit TStopHandler(std::vector<const std::atomic<bool>*> flags) : FFlags(std::move(flags)) {}
  CbcAction event(CbcEvent) override {
    // One set flag is enough. Relaxed loads do, because the flag carries no other data; a flag set
    // between two events takes effect at the next one.
    for (const std::atomic<bool>* f : FFlags)
      if (f->load(std::memory_order_relaxed)) return stop;
    return noAction;
  }
  // The copy holds the same pointers, so the flags themselves must outlive the solve.
  CbcEventHandler* clone() const override { return new TStopHandler(*this); }

 private:
  std::vector<const std::atomic<bool>*> FFlags;
};

// The checked problem of a call: bounds with the solver's infinities and the matrix by columns.
struct TLpProblem {
  // The column bounds have one entry per objective coefficient, the row bounds one per matrix row;
  // they are filled even where the caller gave empty arrays.
  std::vector<double> ColLb, ColUb, RowLb, RowUb;
  CoinPackedMatrix Matrix{true, 0, 0};
};

// Checks the arguments of a call (refusing with the caller's name) and builds the problem.
TLpProblem CheckedProblem(const char* Caller, const std::vector<std::vector<double>>& Aij,
                          const std::vector<double>& c, const std::vector<std::int32_t>& IntCols,
                          const std::vector<double>& RowLower, const std::vector<double>& RowUpper,
                          const std::vector<double>& ColLower, const std::vector<double>& ColUpper, double TimeLimit,
                          double inf) {
  const auto refuse = [Caller](const std::string& Reason) { Refuse(Caller, Reason); };
  const std::size_t cols = c.size();
  const std::size_t rows = Aij.size();
  // The finite test also turns away NaN and an endless limit.
  if (!std::isfinite(TimeLimit) || !(TimeLimit > 0.0)) refuse("the time limit must be finite and positive");
  for (const double v : c)
    if (!std::isfinite(v)) refuse("an objective coefficient is not finite");
  for (const std::vector<double>& row : Aij) {
    if (row.size() != cols) refuse("a matrix row does not have one coefficient per column");
    for (const double v : row)
      if (!std::isfinite(v)) refuse("a matrix coefficient is not finite");
  }
  CheckBounds(Caller, RowLower, rows, "the row lower bounds");
  CheckBounds(Caller, RowUpper, rows, "the row upper bounds");
  CheckBounds(Caller, ColLower, cols, "the column lower bounds");
  CheckBounds(Caller, ColUpper, cols, "the column upper bounds");
  // The sign is tested before the cast, which would turn a negative index into a huge one.
  for (const std::int32_t col : IntCols)
    if (col < 0 || static_cast<std::size_t>(col) >= cols) refuse("an integer column index is out of range");

  TLpProblem p;
  p.ColLb.resize(cols);
  p.ColUb.resize(cols);
  p.RowLb.resize(rows);
  p.RowUb.resize(rows);
  for (std::size_t j = 0; j < cols; ++j) {
    // Columns never go below zero: a given lower bound of -5 becomes 0, and an upper bound of -1
    // is then refused because 0 lies above it.
    p.ColLb[j] = std::max(0.0, BoundAt(ColLower, j, 0.0, inf));
    p.ColUb[j] = BoundAt(ColUpper, j, inf, inf);
    if (p.ColLb[j] > p.ColUb[j]) refuse("a column lower bound lies above its upper bound");
  }
  for (std::size_t i = 0; i < rows; ++i) {
    // Without given bounds a row is free on both sides; equal lower and upper bounds make it an
    // equation.
    p.RowLb[i] = BoundAt(RowLower, i, -inf, inf);
    p.RowUb[i] = BoundAt(RowUpper, i, inf, inf);
    if (p.RowLb[i] > p.RowUb[i]) refuse("a row lower bound lies above its upper bound");
  }

  // Column-ordered sparse copy of the dense rows.
  p.Matrix.setDimensions(static_cast<int>(rows), 0);
  // Both buffers are reused from column to column, which saves allocations.
  std::vector<int> index;
  std::vector<double> value;
  for (std::size_t j = 0; j < cols; ++j) {
    index.clear();
    value.clear();
    // For the rows {1, 0} and {2, 3}, column 0 gets rows 0 and 1 with values 1 and 2, and column 1
    // gets only row 1 with value 3.
    for (std::size_t i = 0; i < rows; ++i) {
      if (Aij[i][j] != 0.0) {
        index.push_back(static_cast<int>(i));
        value.push_back(Aij[i][j]);
      }
    }
    // A column of zeros is appended as well, so that matrix columns keep the numbering of c and
    // the bounds.
    p.Matrix.appendCol(static_cast<int>(index.size()), index.data(), value.data());
  }
  return p;
}

}  // namespace

double Cbc_IntLpSolve(std::vector<double>& x, const std::vector<std::vector<double>>& Aij,
                      const std::vector<double>& c, bool Maximize, const std::vector<std::int32_t>& IntCols,
                      const std::vector<double>& RowLower, const std::vector<double>& RowUpper,
                      const std::vector<double>& ColLower, const std::vector<double>& ColUpper, double TimeLimit,
                      const std::vector<const std::atomic<bool>*>& StopFlags) {
  x.clear();
  const std::size_t cols = c.size();
  // Checked up front because the event handler follows each pointer without a test.
  for (const std::atomic<bool>* f : StopFlags)
    if (f == nullptr) Refuse("Cbc_IntLpSolve", "a stop flag is missing");
  // Built before the checks because the problem's bounds need this solver's own infinity.
  OsiClpSolverInterface solver;
  TLpProblem p = CheckedProblem("Cbc_IntLpSolve", Aij, c, IntCols, RowLower, RowUpper, ColLower, ColUpper, TimeLimit,
                                solver.getInfinity());
  // Comes after the checks, so bad arguments are refused even for a problem without columns; x
  // stays empty.
  if (cols == 0) return 0.0;

  solver.messageHandler()->setLogLevel(0);
  solver.setHintParam(OsiDoReducePrint, true, OsiHintTry);
  solver.loadProblem(p.Matrix, p.ColLb.data(), p.ColUb.data(), c.data(), p.RowLb.data(), p.RowUb.data());
  // The columns must be loaded before they can be marked as integer.
  for (const std::int32_t col : IntCols) solver.setInteger(col);
  // The sense alone turns the search around; the coefficients are loaded unchanged.
  solver.setObjSense(Maximize ? -1.0 : 1.0);
  solver.getModelPtr()->setMaximumSeconds(TimeLimit);

  // The model keeps copies of the generators.
  CglProbing probing;
  probing.setUsingObjective(true);
  // These three caps bound the work that probing may spend, since it tries out many variable
  // fixings.
  probing.setMaxPass(3);
  probing.setMaxProbe(100);
  probing.setMaxLook(50);
  probing.setRowCuts(3);
  CglGomory gomory;
  gomory.setLimit(300);
  CglKnapsackCover knapsack;
  CglMixedIntegerRounding2 rounding;
  CglClique clique;
  clique.setStarCliqueReport(false);
  clique.setRowCliqueReport(false);
  // The model clones the solver, so the problem, the integer marks and the sense have to be
  // complete by now.
  CbcModel model(solver);
  model.setLogLevel(0);
  model.messageHandler()->setLogLevel(0);
  model.solver()->messageHandler()->setLogLevel(0);
  // Makes the limit count wall-clock time instead of processor time.
  model.setUseElapsedTime(true);
  model.setMaximumSeconds(TimeLimit);

  model.addCutGenerator(&probing, -1, "Probing");
  model.addCutGenerator(&gomory, -1, "Gomory");
  model.addCutGenerator(&knapsack, -1, "Knapsack");
  model.addCutGenerator(&rounding, -1, "MixedIntegerRounding2");
  model.addCutGenerator(&clique, -1, "Clique");

  if (!StopFlags.empty()) {
    const TStopHandler handler(StopFlags);
    model.passInEventHandler(&handler);  // the model keeps a copy
  }

  // Solves the relaxation without the integer conditions first. If that is infeasible or
  // unbounded, no tree search is started.
  model.initialSolve();
  if (model.solver()->isProvenPrimalInfeasible() || model.solver()->isProvenDualInfeasible())
    return NoIntLpSolution;
  // Also covers a relaxation that stopped early, for example at the time limit.
  if (!model.solver()->isProvenOptimal()) return NoIntLpSolution;
  model.branchAndBound();

  // After a time-out or a stop this is the best solution found so far, which need not be optimal;
  // null means that none was found.
  const double* best = model.bestSolution();
  if (best == nullptr) return NoIntLpSolution;
  // The array belongs to the model, which goes at the end of this call, hence the copy.
  x.assign(best, best + cols);
  // Taken from c and x, the value has the caller's sign in either direction: c {3, 2} with x {4,
  // 1} gives 14, whether maximized or minimized.
  double objective = 0.0;
  for (std::size_t j = 0; j < cols; ++j) objective += c[j] * x[j];
  // A value this large could not be told from the no-solution answer, so it is reported as one,
  // with x emptied.
  if (!std::isfinite(objective) || objective >= NoIntLpSolution) {
    x.clear();
    return NoIntLpSolution;
  }
  return objective;
}

// The continuous counterpart: no integer columns and no stop flags, so only the time limit ends a
// long solve early. In return it gives one dual value per row, in the order of Aij.
double Clp_LpSolve(std::vector<double>& x, std::vector<double>& RowDuals, const std::vector<std::vector<double>>& Aij,
                   const std::vector<double>& c, bool Maximize, const std::vector<double>& RowLower,
                   const std::vector<double>& RowUpper, const std::vector<double>& ColLower,
                   const std::vector<double>& ColUpper, double TimeLimit) {
  x.clear();
  RowDuals.clear();
  const std::size_t cols = c.size();
  const std::size_t rows = Aij.size();
  ClpSimplex model;
  TLpProblem p = CheckedProblem("Clp_LpSolve", Aij, c, {}, RowLower, RowUpper, ColLower, ColUpper, TimeLimit,
                                COIN_DBL_MAX);
  if (cols == 0) return 0.0;

  model.setLogLevel(0);
  model.messageHandler()->setLogLevel(0);
  model.loadProblem(p.Matrix, p.ColLb.data(), p.ColUb.data(), c.data(), p.RowLb.data(), p.RowUb.data());
  model.setOptimizationDirection(Maximize ? -1.0 : 1.0);
  model.setMaximumSeconds(TimeLimit);
  model.initialSolve();
  // Unlike the integer solve, nothing short of a proven optimum is returned.
  if (!model.isProvenOptimal()) return NoIntLpSolution;

  // Both pointers lead into the model's own arrays and are copied before it is destroyed.
  const double* primal = model.primalColumnSolution();
  const double* dual = model.dualRowSolution();
  x.assign(primal, primal + cols);
  RowDuals.assign(dual, dual + rows);
  double objective = 0.0;
  for (std::size_t j = 0; j < cols; ++j) objective += c[j] * x[j];
  // Both signs are tested here, and both outputs are emptied so that no duals remain beside a
  // missing solution.
  if (!std::isfinite(objective) || std::fabs(objective) >= NoIntLpSolution) {
    x.clear();
    RowDuals.clear();
    return NoIntLpSolution;
  }
  return objective;
}

}  // namespace quorvan
