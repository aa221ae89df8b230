// Cost functions of the constructive packer: objects that evaluate a candidate placement against
// the partial solution and store the cost in the candidate (lower is better), the factory that
// turns a cost key into a function, the single measures and the composites built from them.
//
// Contract of the unit:
// - EvalInto(PS, candidate): the candidate's cost becomes EvalCost(PS, candidate) (the previous
//   one freed) and its cost type the function's CostType. Single measures answer a
//   TCostTypeValue of Eval.
// - MakeFunction(key) answers a new function for keys 1, 3, 6, 7, 8, 10, 11, 13 to 18, 20, 23, 26
//   to 28 and 30, its CostType the key; every other key raises ENestError "TPackingCostFunctionBase:
//   Unknown Cost Function". A measure made directly as a member of a composite keeps ctNone; the
//   composites set their own key. Composites create only the members they evaluate.
// - Terms: Hn the candidate's hull in its pose, Hp the placed parts' hull, Bn and Bp their boxes,
//   Bu the box holding both, A the absolute area of the candidate's shape. The long-side extent
//   of a box is its height when PlateY > PlateX, else its width. Neighbours come from the
//   solution's R-trees at tolerance 1e-6.
// - Every divisor is taken as at least 1e-12, so no measure answers NaN or an infinity from a
//   degenerate candidate; LocalConvexHullArea without neighbouring parts answers 1e12.
// - EXP = (0.1 × Length + RightBound) / E + OverlapBalanced, E the length of the longer edge of
//   the shape's minimum-area box. PriRBI = [RBIncreased, WastedArea − 0.7 × A, X + C] by priority,
//   X the x of (inner point turned by the rotation) − translation (a ranking heuristic, sign as
//   it is) and C = Min(Bp.MinY + PlateY − Bn.MaxY, Bn.MinY − Bp.MinY).
// - WastedArea = |the outline's area change| − A, the change that the candidate would make to the
//   holes outline once it exists, else to the main outline, worked out near the candidate
//   (TNestedOutline::ModifiedOutlineAreaChange).
// - ConcaveHullRatio (key 13) raises ENestError "forfeited" whenever it is evaluated.
// - Functions hold no state beyond their members; they run on the packer's thread.
#pragma once

#include <memory>
#include <vector>

#include "special/PackerCandidate.h"
#include "special/PackerCosts.h"

namespace quorvan {

class TPackingPartialSolution;

class TPackingCostFunctionBase {
 public:
  virtual ~TPackingCostFunctionBase() = default;
  virtual std::unique_ptr<TCostTypeBase> EvalCost(TPackingPartialSolution& PS,
                                                  const TPackingNestedPartCandidate& NewPart) = 0;
  void EvalInto(TPackingPartialSolution& PS, TPackingNestedPartCandidate& NewPart);
  static std::unique_ptr<TPackingCostFunctionBase> MakeFunction(TCostType CostType);

  TCostType CostType = TCostType::ctNone;
};

class TPackingCostFunctionSingleBase : public TPackingCostFunctionBase {
 public:
  std::unique_ptr<TCostTypeBase> EvalCost(TPackingPartialSolution& PS,
                                          const TPackingNestedPartCandidate& NewPart) override;
  virtual double Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) = 0;
};

#define QV_PACKING_MEASURE(Name)                                                               \
  class TPackingCostFunction##Name : public TPackingCostFunctionSingleBase {                   \
   public:                                                                                     \
    double Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) override; \
  }

QV_PACKING_MEASURE(MabbArea);
QV_PACKING_MEASURE(ConvexHullArea);
QV_PACKING_MEASURE(LocalConvexHullArea);
QV_PACKING_MEASURE(BoundBoxArea);
QV_PACKING_MEASURE(Length);
QV_PACKING_MEASURE(L1);
QV_PACKING_MEASURE(OverlapBalanced);
QV_PACKING_MEASURE(OffsetOverlap);
QV_PACKING_MEASURE(Ratio);
QV_PACKING_MEASURE(RBIncreased);
QV_PACKING_MEASURE(BottomLeft);
QV_PACKING_MEASURE(LeftBound);
QV_PACKING_MEASURE(RightBound);
QV_PACKING_MEASURE(WastedArea);
QV_PACKING_MEASURE(ConcaveHullRatio);

#undef QV_PACKING_MEASURE

class TPackingCostFunctionEXP : public TPackingCostFunctionSingleBase {
 public:
  TPackingCostFunctionEXP() { CostType = TCostType::ctSUMEXP; }
  double Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) override;

 private:
  TPackingCostFunctionLength L;
  TPackingCostFunctionRightBound RB;
  TPackingCostFunctionOverlapBalanced O2;
};

class TPackingCostFunctionPriRBI : public TPackingCostFunctionBase {
 public:
  TPackingCostFunctionPriRBI() { CostType = TCostType::ctPriRBIExp; }
  std::unique_ptr<TCostTypeBase> EvalCost(TPackingPartialSolution& PS,
                                          const TPackingNestedPartCandidate& NewPart) override;

 private:
  TPackingCostFunctionRBIncreased RBI;
  TPackingCostFunctionWastedArea WA;
};

class TPackingCostFunctionLOO : public TPackingCostFunctionSingleBase {
 public:
  TPackingCostFunctionLOO() { CostType = TCostType::ctLOO; }
  double Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) override;

 private:
  TPackingCostFunctionLength L;
  TPackingCostFunctionOffsetOverlap OO;
};

class TPackingCostFunctionSUML1O2 : public TPackingCostFunctionSingleBase {
 public:
  TPackingCostFunctionSUML1O2() { CostType = TCostType::ctSUML1O2; }
  double Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) override;

 private:
  TPackingCostFunctionL1 L1;
  TPackingCostFunctionOverlapBalanced O2;
};

// The members L1, O2 (OverlapBalanced) and R1 (BoundBoxArea) shared by three composites.
template <class TBase>
class TPackingCostFunctionL1O2R1Members : public TBase {
 protected:
  TPackingCostFunctionL1 L1;
  TPackingCostFunctionOverlapBalanced O2;
  TPackingCostFunctionBoundBoxArea R1;
};

class TPackingCostFunctionSUML1O2R1 : public TPackingCostFunctionL1O2R1Members<TPackingCostFunctionSingleBase> {
 public:
  TPackingCostFunctionSUML1O2R1() { CostType = TCostType::ctSUML1O2R1; }
  double Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) override;
};

class TPackingCostFunctionSUML1COR1 : public TPackingCostFunctionSingleBase {
 public:
  TPackingCostFunctionSUML1COR1() { CostType = TCostType::ctSumL1COR1; }
  double Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) override;

 private:
  TPackingCostFunctionL1 L1;
  TPackingCostFunctionLocalConvexHullArea CO;
  TPackingCostFunctionBoundBoxArea R1;
};

class TPackingCostFunctionPriL1R1O2 : public TPackingCostFunctionL1O2R1Members<TPackingCostFunctionBase> {
 public:
  TPackingCostFunctionPriL1R1O2() { CostType = TCostType::ctPriL1R1O2; }
  std::unique_ptr<TCostTypeBase> EvalCost(TPackingPartialSolution& PS,
                                          const TPackingNestedPartCandidate& NewPart) override;
};

class TPackingCostFunctionVecL1O2R1 : public TPackingCostFunctionL1O2R1Members<TPackingCostFunctionBase> {
 public:
  TPackingCostFunctionVecL1O2R1() { CostType = TCostType::ctVecL1O2R1; }
  std::unique_ptr<TCostTypeBase> EvalCost(TPackingPartialSolution& PS,
                                          const TPackingNestedPartCandidate& NewPart) override;
};

}  // namespace quorvan
