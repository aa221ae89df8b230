#include "platform/solver/IntLpSolve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include <CbcModel.hpp>
#include <CglClique.hpp>
#include <CglGomory.hpp>
#include <CglKnapsackCover.hpp>
#include <CglMixedIntegerRounding2.hpp>
#include <CglProbing.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>

#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

[[noreturn]] void Refuse(const std::string& Reason) { throw ENestError("[Error] Cbc_IntLpSolve: " + Reason); }

void CheckBounds(const std::vector<double>& Bounds, std::size_t Expected, const char* Name) {
  if (Bounds.empty()) return;
  if (Bounds.size() != Expected) Refuse(std::string(Name) + " has the wrong length");
  for (const double b : Bounds)
    if (std::isnan(b)) Refuse(std::string(Name) + " holds a NaN");
}

// The bound at the index, or Default for an empty array; infinities become the solver's.
double BoundAt(const std::vector<double>& Bounds, std::size_t Index, double Default, double Infinity) {
  if (Bounds.empty()) return Default;
  const double b = Bounds[Index];
  if (b >= Infinity) return Infinity;
  if (b <= -Infinity) return -Infinity;
  return b;
}

}  // namespace

double Cbc_IntLpSolve(std::vector<double>& x, const std::vector<std::vector<double>>& Aij,
                      const std::vector<double>& c, bool Maximize, const std::vector<std::int32_t>& IntCols,
                      const std::vector<double>& RowLower, const std::vector<double>& RowUpper,
                      const std::vector<double>& ColLower, const std::vector<double>& ColUpper, double TimeLimit) {
  x.clear();
  const std::size_t cols = c.size();
  const std::size_t rows = Aij.size();
  if (!std::isfinite(TimeLimit) || !(TimeLimit > 0.0)) Refuse("the time limit must be finite and positive");
  for (const double v : c)
    if (!std::isfinite(v)) Refuse("an objective coefficient is not finite");
  for (const std::vector<double>& row : Aij) {
    if (row.size() != cols) Refuse("a matrix row does not have one coefficient per column");
    for (const double v : row)
      if (!std::isfinite(v)) Refuse("a matrix coefficient is not finite");
  }
  CheckBounds(RowLower, rows, "the row lower bounds");
  CheckBounds(RowUpper, rows, "the row upper bounds");
  CheckBounds(ColLower, cols, "the column lower bounds");
  CheckBounds(ColUpper, cols, "the column upper bounds");
  for (const std::int32_t col : IntCols)
    if (col < 0 || static_cast<std::size_t>(col) >= cols) Refuse("an integer column index is out of range");
  if (cols == 0) return 0.0;

  OsiClpSolverInterface solver;
  const double inf = solver.getInfinity();
  std::vector<double> colLb(cols), colUb(cols), rowLb(rows), rowUb(rows);
  for (std::size_t j = 0; j < cols; ++j) {
    colLb[j] = std::max(0.0, BoundAt(ColLower, j, 0.0, inf));
    colUb[j] = BoundAt(ColUpper, j, inf, inf);
    if (colLb[j] > colUb[j]) Refuse("a column lower bound lies above its upper bound");
  }
  for (std::size_t i = 0; i < rows; ++i) {
    rowLb[i] = BoundAt(RowLower, i, -inf, inf);
    rowUb[i] = BoundAt(RowUpper, i, inf, inf);
    if (rowLb[i] > rowUb[i]) Refuse("a row lower bound lies above its upper bound");
  }

  // Column-ordered sparse copy of the dense rows.
  CoinPackedMatrix matrix(true, 0, 0);
  matrix.setDimensions(static_cast<int>(rows), 0);
  std::vector<int> index;
  std::vector<double> value;
  for (std::size_t j = 0; j < cols; ++j) {
    index.clear();
    value.clear();
    for (std::size_t i = 0; i < rows; ++i) {
      if (Aij[i][j] != 0.0) {
        index.push_back(static_cast<int>(i));
        value.push_back(Aij[i][j]);
      }
    }
    matrix.appendCol(static_cast<int>(index.size()), index.data(), value.data());
  }

  solver.messageHandler()->setLogLevel(0);
  solver.setHintParam(OsiDoReducePrint, true, OsiHintTry);
  solver.loadProblem(matrix, colLb.data(), colUb.data(), c.data(), rowLb.data(), rowUb.data());
  for (const std::int32_t col : IntCols) solver.setInteger(col);
  solver.setObjSense(Maximize ? -1.0 : 1.0);
  solver.getModelPtr()->setMaximumSeconds(TimeLimit);

  // The model keeps copies of the generators.
  CglProbing probing;
  probing.setUsingObjective(true);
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
  CbcModel model(solver);
  model.setLogLevel(0);
  model.messageHandler()->setLogLevel(0);
  model.solver()->messageHandler()->setLogLevel(0);
  model.setUseElapsedTime(true);
  model.setMaximumSeconds(TimeLimit);

  model.addCutGenerator(&probing, -1, "Probing");
  model.addCutGenerator(&gomory, -1, "Gomory");
  model.addCutGenerator(&knapsack, -1, "Knapsack");
  model.addCutGenerator(&rounding, -1, "MixedIntegerRounding2");
  model.addCutGenerator(&clique, -1, "Clique");

  model.initialSolve();
  if (model.solver()->isProvenPrimalInfeasible() || model.solver()->isProvenDualInfeasible())
    return NoIntLpSolution;
  if (!model.solver()->isProvenOptimal()) return NoIntLpSolution;
  model.branchAndBound();

  const double* best = model.bestSolution();
  if (best == nullptr) return NoIntLpSolution;
  x.assign(best, best + cols);
  double objective = 0.0;
  for (std::size_t j = 0; j < cols; ++j) objective += c[j] * x[j];
  if (!std::isfinite(objective) || objective >= NoIntLpSolution) {
    x.clear();
    return NoIntLpSolution;
  }
  return objective;
}

}  // namespace quorvan
