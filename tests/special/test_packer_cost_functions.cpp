// Cost functions of the constructive packer: the factory, the single measures and the composites
// on a placed 10 × 10 square with a candidate square beside it.
#include <gtest/gtest.h>

#include <cmath>

#include "special/PackerCostFunctions.h"
#include "special/PackerSolution.h"
#include "special/PackerTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// One kind, a 10 × 10 square, on a plate of the given size; one copy placed at the origin.
struct TCostFixture : TPackerFixture {
  explicit TCostFixture(double plateX = 100, double plateY = 50, bool placeOne = true) {
    Suites.push_back({Rect(10, 10), 5});
    PS = std::make_unique<TPackingPartialSolution>(Suites, plateX, plateY, 0.0);
    if (placeOne) PS->AddNewPart(*At(0, 0));
  }
  std::unique_ptr<TPackingNestedPartCandidate> At(double x, double y) {
    auto c = std::make_unique<TPackingNestedPartCandidate>(0, Suites[0].Part);
    c->Translate({x, y});
    return c;
  }
  double Eval(TCostType key, double x, double y) {
    auto f = TPackingCostFunctionBase::MakeFunction(key);
    auto c = At(x, y);
    f->EvalInto(*PS, *c);
    EXPECT_EQ(c->CostType(), key);
    return dynamic_cast<const TCostTypeValue&>(*c->Cost()).Value();
  }
  TNestPartSuiteList Suites;
  std::unique_ptr<TPackingPartialSolution> PS;
};

}  // namespace

TEST(PackingCostFunction, FactoryKnowsItsKeysOnly) {
  for (int key : {0, 2, 4, 5, 9, 12, 19, 21, 22, 24, 25, 29})
    EXPECT_EQ(ErrorText([&] { TPackingCostFunctionBase::MakeFunction(static_cast<TCostType>(key)); }),
              "TPackingCostFunctionBase: Unknown Cost Function")
        << key;
  for (int key : {1, 3, 6, 7, 8, 10, 11, 13, 14, 15, 16, 17, 18, 20, 23, 26, 27, 28, 30})
    EXPECT_EQ(static_cast<int>(TPackingCostFunctionBase::MakeFunction(static_cast<TCostType>(key))->CostType), key);
  // Composites made directly carry their own key; a measure made directly has none.
  EXPECT_EQ(TPackingCostFunctionEXP().CostType, TCostType::ctSUMEXP);
  EXPECT_EQ(TPackingCostFunctionPriRBI().CostType, TCostType::ctPriRBIExp);
  EXPECT_EQ(TPackingCostFunctionLOO().CostType, TCostType::ctLOO);
  EXPECT_EQ(TPackingCostFunctionLength().CostType, TCostType::ctNone);
}

TEST(PackingCostFunction, ConcaveHullRatioIsForfeited) {
  TCostFixture f;
  EXPECT_EQ(ErrorText([&] { f.Eval(TCostType::ctConcaveHullRatio, 10, 0); }), "forfeited");
}

TEST(PackingCostFunction, MeasuresOfASquareBesideThePlacedOne) {
  TCostFixture f;  // plate 100 × 50: extents are widths
  struct Case {
    TCostType key;
    double x, y, expected;
  } cases[] = {
      {TCostType::ctMabbArea, 10, 0, 2.0},
      {TCostType::ctConvexHullArea, 10, 0, 2.0},
      {TCostType::ctAABBArea, 10, 0, 2.0},
      {TCostType::ctLength, 10, 0, 20.0},
      {TCostType::ctL1, 10, 0, 2.0},
      {TCostType::ctRatio, 10, 0, -200.0 / (20.0 * 50.0)},
      {TCostType::ctBottomLeft, 10, 64, 12.0},
      {TCostType::ctRightBound, 10, 64, 20.0},
      {TCostType::ctLocalConvexHullArea, 10, 0, 2.0},
      {TCostType::ctLocalConvexHullArea, 40, 0, 1e12},  // no neighbour
      // Boxes that only touch overlap by nothing; a shifted copy overlaps by half.
      {TCostType::ctNegOverlapBalanced, 10, 0, 0.0},
      {TCostType::ctNegOverlapBalanced, 5, 0, -0.5},
      // EXP = (0.1 × 20 + 20) / 10 + 0.
      {TCostType::ctSUMEXP, 10, 0, 2.2},
      // LOO: length 20, edges facing along 10 at gap 0: −10.
      {TCostType::ctLOO, 10, 0, 10.0},
      {TCostType::ctLOO, 12, 0, 22.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(f.Eval(c.key, c.x, c.y), c.expected, 1e-9) << static_cast<int>(c.key) << " at " << c.x;
}

TEST(PackingCostFunction, PlateOrientationChoosesTheSide) {
  struct Case {
    double plateX, plateY;
    double rightBound, length;
  } cases[] = {{3000, 1500, 110, 110}, {1500, 3000, 210, 210}, {2000, 2000, 110, 110}};
  for (const Case& c : cases) {
    TCostFixture f(c.plateX, c.plateY);
    EXPECT_DOUBLE_EQ(f.Eval(TCostType::ctRightBound, 100, 200), c.rightBound) << c.plateX;
    EXPECT_DOUBLE_EQ(f.Eval(TCostType::ctLength, 100, 200), c.length) << c.plateX;
  }
}

TEST(PackingCostFunction, RightBoundIncreaseAllowsOneMillionth) {
  TCostFixture f;
  TPackingCostFunctionRBIncreased rbi;
  EXPECT_EQ(rbi.Eval(*f.PS, *f.At(1e-6, 20)), 0.0);
  EXPECT_EQ(rbi.Eval(*f.PS, *f.At(3e-6, 20)), 1.0);
  TPackingCostFunctionLeftBound lb;
  EXPECT_EQ(lb.Eval(*f.PS, *f.At(7, 20)), 7.0);
}

TEST(PackingCostFunction, OffsetOverlapCountsFacingEdgesOnly) {
  TCostFixture f;
  TPackingCostFunctionOffsetOverlap oo;
  EXPECT_NEAR(oo.Eval(*f.PS, *f.At(10, 0)), -10.0, 1e-9);
  EXPECT_NEAR(oo.Eval(*f.PS, *f.At(10, 5)), -5.0, 1e-9);
  EXPECT_EQ(oo.Eval(*f.PS, *f.At(30, 0)), 0.0);
}

TEST(PackingCostFunction, PrioritisedRightBoundCost) {
  TCostFixture f;
  auto fn = TPackingCostFunctionBase::MakeFunction(TCostType::ctPriRBIExp);
  auto beside = f.At(10, 0);
  fn->EvalInto(*f.PS, *beside);
  const auto& pri = dynamic_cast<const TCostTypePri&>(*beside->Cost());
  ASSERT_EQ(pri.GetCount(), 3);
  auto value = [&](int i) { return dynamic_cast<const TCostTypeValue&>(*pri.GetValue(i)).Value(); };
  EXPECT_EQ(value(0), 1.0);  // beyond the right bound
  // The free outline grows by exactly the square: wasted 0, less 0.7 × 100.
  EXPECT_NEAR(value(1), -70.0, 1e-6);
  // X + C: the inner point's x less the translation, C = min(0 + 50 − 10, 0 − 0) = 0.
  EXPECT_NEAR(value(2), f.PS->GlobalInformation().FInnerPoints[0].x - 10.0, 1e-9);

  auto above = f.At(0, 10);
  fn->EvalInto(*f.PS, *above);
  EXPECT_LT(TPackingNestedPartCandidate::Compare(*above, *beside), 0);  // within the right bound wins
}

TEST(PackingCostFunction, PriorityAndVoteResultsDoNotCompare) {
  TCostFixture f;
  auto a = f.At(10, 0), b = f.At(10, 0);
  TPackingCostFunctionBase::MakeFunction(TCostType::ctPriL1R1O2)->EvalInto(*f.PS, *a);
  TPackingCostFunctionBase::MakeFunction(TCostType::ctVecL1O2R1)->EvalInto(*f.PS, *b);
  EXPECT_EQ(dynamic_cast<const TCostTypeMultiValue&>(*a->Cost()).GetCount(), 3);
  EXPECT_EQ(ErrorText([&] { TPackingNestedPartCandidate::Compare(*a, *b); }),
            "TCostTypeBase.Compare: cost classes differ");
}

TEST(PackingCostFunction, DegenerateDivisorsGiveNoNaN) {
  TCostFixture f(100, 50, false);  // nothing placed: the placed hull is empty
  for (TCostType key : {TCostType::ctMabbArea, TCostType::ctConvexHullArea, TCostType::ctAABBArea, TCostType::ctL1,
                        TCostType::ctRatio, TCostType::ctSUMEXP, TCostType::ctSUML1O2R1, TCostType::ctSumL1COR1})
    EXPECT_FALSE(std::isnan(f.Eval(key, 3, 4))) << static_cast<int>(key);
}
