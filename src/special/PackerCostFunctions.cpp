// The cost-function framework of the constructive packer: the factory and the composite functions
// (see the header's contract; the single measures are in PackerCostMeasures.cpp).
#include "special/PackerCostFunctions.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "jobmodel/parts/PartShape.h"
#include "platform/rtl/NestError.h"
#include "special/PackerSolution.h"

namespace quorvan {

namespace {

// Builds cost functions from a key and combines single measures into composite costs. MakeFunction
// creates the object and stamps it with its key; EvalInto then runs the virtual EvalCost and
// stores both the cost and that key in the candidate. Sum composites reduce their members to one
// number through Eval, while the priority and vector composites keep a separate value per member
// and leave the weighing to the cost class's Compare. Costs are comparable only when they come
// from the same kind of function.
constexpr double MinDivisor = 1e-12;

template <class F>
std::unique_ptr<TPackingCostFunctionBase> Make() {
  return std::make_unique<F>();
}

// A multi-value of the members' own costs, in the order given.
template <class TMulti>
std::unique_ptr<TCostTypeBase> MultiCost(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart,
                                         std::initializer_list<TPackingCostFunctionSingleBase*> Members) {
  auto cost = std::make_unique<TMulti>();
  // EvalCost is used rather than Eval, so each member supplies its own cost object; the order of
  // Members becomes the order of the values.
  for (TPackingCostFunctionSingleBase* m : Members) cost->AddValue(m->EvalCost(PS, NewPart));
  return cost;
}

}  // namespace

void TPackingCostFunctionBase::EvalInto(TPackingPartialSolution& PS, TPackingNestedPartCandidate& NewPart) {
  // The new cost is complete before the old one is released, so a measure that throws leaves the
  // candidate's cost and type as they were.
  NewPart.SetCost(EvalCost(PS, NewPart));
  NewPart.SetCostType(CostType);
}

std::unique_ptr<TPackingCostFunctionBase> TPackingCostFunctionBase::MakeFunction(TCostType CostType) {
  std::unique_ptr<TPackingCostFunctionBase> f;
  switch (CostType) {
    case TCostType::ctMabbArea: f = Make<TPackingCostFunctionMabbArea>(); break;
    case TCostType::ctAABBArea: f = Make<TPackingCostFunctionBoundBoxArea>(); break;
    case TCostType::ctNegOverlapBalanced: f = Make<TPackingCostFunctionOverlapBalanced>(); break;
    case TCostType::ctL1: f = Make<TPackingCostFunctionL1>(); break;
    case TCostType::ctLength: f = Make<TPackingCostFunctionLength>(); break;
    case TCostType::ctConvexHullArea: f = Make<TPackingCostFunctionConvexHullArea>(); break;
    case TCostType::ctLocalConvexHullArea: f = Make<TPackingCostFunctionLocalConvexHullArea>(); break;
    case TCostType::ctConcaveHullRatio: f = Make<TPackingCostFunctionConcaveHullRatio>(); break;
    case TCostType::ctSUML1O2R1: f = Make<TPackingCostFunctionSUML1O2R1>(); break;
    case TCostType::ctSUML1O2: f = Make<TPackingCostFunctionSUML1O2>(); break;
    case TCostType::ctSumL1COR1: f = Make<TPackingCostFunctionSUML1COR1>(); break;
    case TCostType::ctRatio: f = Make<TPackingCostFunctionRatio>(); break;
    case TCostType::ctBottomLeft: f = Make<TPackingCostFunctionBottomLeft>(); break;
    case TCostType::ctRightBound: f = Make<TPackingCostFunctionRightBound>(); break;
    case TCostType::ctSUMEXP: f = Make<TPackingCostFunctionEXP>(); break;
    case TCostType::ctPriRBIExp: f = Make<TPackingCostFunctionPriRBI>(); break;
    case TCostType::ctPriL1R1O2: f = Make<TPackingCostFunctionPriL1R1O2>(); break;
    case TCostType::ctVecL1O2R1: f = Make<TPackingCostFunctionVecL1O2R1>(); break;
    case TCostType::ctLOO: f = Make<TPackingCostFunctionLOO>(); break;
    // Measures used only inside composites, such as WastedArea or LeftBound, have no case here and
    // cannot be requested by key.
    default: throw ENestError("TPackingCostFunctionBase: Unknown Cost Function");
  }
  // Plain measures do not set a key in a constructor, so without this line EvalInto would mark
  // their candidates ctNone.
  f->CostType = CostType;
  return f;
}

std::unique_ptr<TCostTypeBase> TPackingCostFunctionSingleBase::EvalCost(TPackingPartialSolution& PS,
                                                                        const TPackingNestedPartCandidate& NewPart) {
  return std::make_unique<TCostTypeValue>(Eval(PS, NewPart));
}

double TPackingCostFunctionEXP::Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) {
  const double e = std::max(NewPart.Shape()->MabbEdgeVec(false).Length(), MinDivisor);
  // Dividing by the edge length makes the distances unit-free like the overlap share. With Length
  // 1000, RightBound 1000, e 200 and overlap -0.35 the cost is (100 + 1000) / 200 - 0.35 = 5.15.
  return (0.1 * L.Eval(PS, NewPart) + RB.Eval(PS, NewPart)) / e + O2.Eval(PS, NewPart);
}

std::unique_ptr<TCostTypeBase> TPackingCostFunctionPriRBI::EvalCost(TPackingPartialSolution& PS,
                                                                    const TPackingNestedPartCandidate& NewPart) {
  auto cost = std::make_unique<TCostTypePri>();
  cost->AddValue(RBI.EvalCost(PS, NewPart));
  const double a = std::fabs(NewPart.Shape()->GetArea());
  // WastedArea has already subtracted the part's area once, so large parts get a further bonus:
  // waste 50 for a part of area 100 gives 50 - 70 = -20.
  cost->AddValue(WA.Eval(PS, NewPart) - 0.7 * a);
  // The list is indexed by PartID; at() throws for an ID outside it, and a negative ID becomes a
  // huge index and throws too.
  const TPoint2D inner = PS.GlobalInformation().FInnerPoints.at(static_cast<std::size_t>(NewPart.PartID()));
  const double x = inner.Rotated(NewPart.Rotation()).x - NewPart.Translation().x;
  const TRect2D pb = PS.ConvexHull().BoundBox();
  const TRect2D nb = NewPart.ConvexHull().BoundBox();
  // The smaller of the room above and the room below, measured from the placed parts' lowest y.
  // With ymin 0, PlateY 1000 and a candidate from 200 to 500, that is min(500, 200) = 200, so
  // hugging either edge ranks better.
  const double c = std::min(pb.ymin + PS.PlateY() - nb.ymax, nb.ymin - pb.ymin);
  cost->AddValue(x + c);
  return cost;
}

double TPackingCostFunctionLOO::Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) {
  // Both terms are lengths: a length of 1200 with 300 of shared edge costs 900.
  return L.Eval(PS, NewPart) + OO.Eval(PS, NewPart);
}

double TPackingCostFunctionSUML1O2::Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) {
  return L1.Eval(PS, NewPart) + O2.Eval(PS, NewPart);
}

double TPackingCostFunctionSUML1O2R1::Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) {
  return L1.Eval(PS, NewPart) + O2.Eval(PS, NewPart) + R1.Eval(PS, NewPart);
}

double TPackingCostFunctionSUML1COR1::Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) {
  // Without neighbours CO is 1e12 and swamps the other two terms, so such a candidate ranks behind
  // those with neighbours.
  return L1.Eval(PS, NewPart) + CO.Eval(PS, NewPart) + R1.Eval(PS, NewPart);
}

std::unique_ptr<TCostTypeBase> TPackingCostFunctionPriL1R1O2::EvalCost(TPackingPartialSolution& PS,
                                                                       const TPackingNestedPartCandidate& NewPart) {
  // Order decides here: R1 matters only when L1 ties, and O2 only when both tie.
  return MultiCost<TCostTypePri>(PS, NewPart, {&L1, &R1, &O2});
}

std::unique_ptr<TCostTypeBase> TPackingCostFunctionVecL1O2R1::EvalCost(TPackingPartialSolution& PS,
                                                                       const TPackingNestedPartCandidate& NewPart) {
  // Members vote with equal weight, so their order does not affect the result: better on L1 and O2
  // but worse on R1 gives -1 - 1 + 1 = -1, a win.
  return MultiCost<TCostTypeVec>(PS, NewPart, {&L1, &O2, &R1});
}

}  // namespace quorvan
