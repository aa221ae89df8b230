// Learning from plates and results: the poor-plate rule lowers heap keys (losses kept) from
// OptimizeCount 7 on, the extra-strip start's iterations, the order reset after an unsuccessful
// reordering, the shuffles after an incomplete result and of single-part plates, and the good
// option taken from the last result's plates.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <vector>

#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/PlateRoutines.h"
#include "jobmodel/results/OneResult.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/UtilStrategyTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

TEST(LearnFromPlate, PoorPlateLowersTheKeysOfTheDecisionAndItsParent) {
  for (const std::int32_t optimize : {6, 7}) {
    TStrategyJob job;
    job.Param.OptimizeCount = optimize;
    job.Param.StrategyLevel = 0;
    TNestPart& part = job.Part(10, 10, 9);
    job.Plate(100, 100);
    job.Plate(100, 100);
    TTestStrategy& s = job.Build();
    s.FCurrPlate = job.PlateObjs[0].get();
    s.UpdateCurrentPlateSize();
    const double E = 5000.0;
    s.FAddStrategy.load()->FAreaEnlighten->FCurrEmptyArea = E;
    TResultManager& m = *s.NestTree();
    m.StartNewBranch(m.FRoot, true);
    TResultTree* parent = s.PlaceOne(&part, 2.0);
    TResultTree* node = s.PlaceOne(&part, 3.0);
    TNestedParts placed(true);
    for (int i = 0; i < 2; ++i)
      s.FCurrPlate->AddNestedPart(placed.Add(std::make_unique<TNestedPart>(nullptr, &part, TPoint2D(20.0 * i, 0), 0.0)),
                                  false);
    s.LearnFromPlate();
    const bool acts = optimize >= 7;
    EXPECT_DOUBLE_EQ(m.CurrBranchEntry(node)->Key(), acts ? -3.0 - 0.2 * E : -3.0) << optimize;
    EXPECT_DOUBLE_EQ(m.CurrBranchEntry(parent)->Key(), acts ? -2.0 - (E + 2.0) : -2.0) << optimize;
    EXPECT_EQ(node->FLost, 3.0);
    EXPECT_EQ(parent->FLost, 2.0);
    s.FCurrPlate->DetachNestedParts();  // before the placed parts are freed
  }
}

TEST(LearnFromPlate, SpecialBlockLooksAtTheShapeOfThePlatesFirstPart) {
  // Ten triangles (fill 0.5) placed first, then two rectangles, while the rectangle leads the
  // part order: the special-block rule measures the triangle's first column.
  TStrategyJob job;
  job.Param.OptimizeCount = 7;
  job.Param.StrategyLevel = 1;
  job.Param.AngleStep = 90;
  job.Param.CanCoedge = false;
  TNestPart& rect = job.Part(50, 60, 5);
  TVPolyline2D ring({{0, 0}, {60, 0}, {0, 40}});
  ring.Close();
  job.Owned.push_back(TNestPart::CreateTemp(&job.Doc(), TVHPolygon(ring), 20, 0.0));
  auto& tri = static_cast<TNestPart&>(*job.Owned.back());
  job.Parts.Add(&tri);
  job.Plate(300, 100);
  TTestStrategy& s = job.Build();
  while ((*s.FParts)[0] != &rect) s.FParts->Swap(0, 1);
  s.FCurrPlate = job.PlateObjs[0].get();
  s.UpdateCurrentPlateSize();
  s.FAutoNestCount = 0;
  TNestedParts placed(true);
  for (int i = 0; i < 12; ++i)
    s.FCurrPlate->AddNestedPart(
        placed.Add(std::make_unique<TNestedPart>(nullptr, i < 10 ? static_cast<TNestPartShape*>(&tri) : &rect,
                                                 TPoint2D(22.0 * i, 0), 0.0)),
        false);
  double rest = 0.0;
  const std::int32_t triColumn = XFirstNest(tri, *s.FCurrPlate, 0.0, 0.0, rest);
  ASSERT_NE(triColumn, XFirstNest(rect, *s.FCurrPlate, 0.0, 0.0, rest));
  s._int1 = -77;
  s.LearnFromPlate();
  EXPECT_EQ(s._int1, triColumn);
  s.FCurrPlate->DetachNestedParts();  // before the placed parts are freed
}

TEST(LearnFromResult, OrderResetOnlyWithoutImprovement) {
  for (const bool updated : {false, true}) {
    TStrategyJob job;
    job.Param.OptimizeCount = 5;
    TNestPart& small = job.Part(10, 10, 1);
    TNestPart& big = job.Part(30, 30, 1);
    job.Plate(100, 100);
    TTestStrategy& s = job.Build();
    // The reordered order: the small shape first.
    while ((*s.FParts)[0] != &small) s.FParts->Swap(0, 1);
    s.FNestOrderHeuristics = 4;
    s.LearnFromResult(updated);
    EXPECT_EQ((*s.FParts)[0], updated ? static_cast<TNestPartShape*>(&small) : &big) << updated;
    EXPECT_EQ(s.FNestOrderHeuristics, updated ? 4 : 0) << updated;
  }
}

TEST(LearnFromPlate, ContinuedPlateTakingOnePartGetsATenthOfItsLossAsKey) {
  TStrategyJob job;
  job.Param.OptimizeCount = 7;
  job.Param.StrategyLevel = 1;
  TNestPart& part = job.Part(5, 5, 40);
  job.Plate(100, 100);
  job.Plate(100, 100);
  TTestStrategy& s = job.Build();
  s.FCurrPlate = job.PlateObjs[0].get();
  s.UpdateCurrentPlateSize();
  TNestedParts placed(true);
  for (int i = 0; i < 9; ++i)
    s.FCurrPlate->AddContinuePart(placed.Add(std::make_unique<TNestedPart>(nullptr, &part, TPoint2D(6.0 * i, 0), 0.0)),
                                  false);
  s.FCurrPlate->AddNestedPart(placed.Add(std::make_unique<TNestedPart>(nullptr, &part, TPoint2D(0, 50), 0.0)), false);
  ASSERT_EQ(s.FCurrPlate->ContinueNested(), 9);
  TResultManager& m = *s.NestTree();
  m.StartNewBranch(m.FRoot, true);
  TResultTree* node = s.PlaceOne(&part, 50.0);
  s.LearnFromPlate();
  EXPECT_DOUBLE_EQ(m.CurrBranchEntry(node)->Key(), 5.0);
  EXPECT_EQ(node->FLost, 50.0);
  s.FCurrPlate->DetachNestedParts();  // before the placed parts are freed
}

TEST(LearnFromPlate, ExtraStripStartOnlyInIterationsUpToTheSelectionStartButNotTheSecond) {
  // Four 40 × 50 parts fill 80 % of the plate: the extra-strip start is kept where the rule acts.
  for (const std::int32_t iteration : {0, 1, 2, 3}) {
    TStrategyJob job;
    job.Param.OptimizeCount = 7;
    TNestPart& part = job.Part(40, 50, 8);
    job.Part(5, 5, 40);
    job.Plate(100, 100);
    job.Plate(100, 100);
    TTestStrategy& s = job.Build();
    s.FCurrPlate = job.PlateObjs[0].get();
    s.UpdateCurrentPlateSize();
    s.FAutoNestCount = iteration;
    TNestedParts placed(true);
    for (int i = 0; i < 4; ++i)
      s.FCurrPlate->AddNestedPart(
          placed.Add(std::make_unique<TNestedPart>(nullptr, &part, TPoint2D(50.0 * (i % 2), 50.0 * (i / 2)), 0.0)),
          false);
    s.FCurrPlate->SetRates(80.0, 100.0);
    ASSERT_GT(part.GetHullArea(), s.FAvgPartArea);
    s.FExtraStripStart = -1;
    s.LearnFromPlate();
    EXPECT_EQ(s.FExtraStripStart, iteration == 0 || iteration == 2 ? 0 : -1) << iteration;
    s.FCurrPlate->DetachNestedParts();  // before the placed parts are freed
  }
}

TEST(LearnFromResult, CongruentSinglePartPlatesGiveOneShuffleEach) {
  // Order: a free copy, then two congruent parts each alone on a plate, then a small part. The two
  // plates name one index; the free neighbour of the same hull follows once; none repeats.
  TStrategyJob job;
  job.Param.OptimizeCount = 8;
  job.Part(60, 60, 1);
  TNestPart& a = job.Part(60, 60, 1);
  TNestPart& b = job.Part(60, 60, 1);
  job.Part(10, 10, 1);
  for (int i = 0; i < 3; ++i) job.Plate(100, 100);
  TTestStrategy& s = job.Build();
  ASSERT_EQ((*s.FParts)[1], static_cast<TNestPartShape*>(&a));
  TNestedParts placed(true);
  job.PlateObjs[0]->AddNestedPart(placed.Add(std::make_unique<TNestedPart>(nullptr, &a, TPoint2D(), 0.0)), false);
  job.PlateObjs[1]->AddNestedPart(placed.Add(std::make_unique<TNestedPart>(nullptr, &b, TPoint2D(), 0.0)), false);
  s.LearnFromResult(true);
  std::vector<std::int32_t> ids;
  for (const auto& node : s.NestTree()->FShuffleNodes) ids.push_back(node->ShuffleId);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{0, 1, 2}));
  for (int i = 0; i < 2; ++i) job.PlateObjs[i]->DetachNestedParts();  // before the placed parts are freed
}

TEST(LearnFromResult, OnlyTheFirstCandidatePlateIsLookedAt) {
  // Two plates of the last result each start with two copies of a part that nearly spans their
  // width; on one the copies lie across the plate, on the other along it (no option there). The
  // walk looks at the first candidate in the result's order only.
  for (const bool acrossFirst : {true, false}) {
    TStrategyJob job;
    job.Param.OptimizeCount = 8;
    job.Param.StrategyLevel = 0;
    TNestPart& part = job.Part(50, 45, 20);
    TNestPlate* across = job.Plate(100, 60);
    TNestPlate* along = job.Plate(100, 60);
    TTestStrategy& s = job.Build();
    s.FCurrPlate = across;
    s.UpdateCurrentPlateSize();
    TResultManager& m = *s.NestTree();
    m.StartNewBranch(m.FRoot, true);
    TResultTree* node = s.PlaceOne(&part);
    TNestedParts placed(true);
    for (int i = 0; i < 2; ++i) {
      const double quarter = std::numbers::pi / 2.0;
      across->AddNestedPart(placed.Add(std::make_unique<TNestedPart>(nullptr, &part, TPoint2D(50.0 * i, 0), quarter)),
                            false);
      along->AddNestedPart(placed.Add(std::make_unique<TNestedPart>(nullptr, &part, TPoint2D(50.0 * i, 0), 0.0)),
                           false);
    }
    auto result = std::make_unique<TOneResult>();
    result->Completed = true;
    result->PlateCount = 12;
    for (TNestPlate* q : acrossFirst ? std::vector<TNestPlate*>{across, along} : std::vector<TNestPlate*>{along, across}) {
      result->PlateCopyInfo.Add(q, TCopyInfo(6, node));
      result->PlatesRate.Add(q->GetID(), 60.0);
    }
    m.AddOneResult(std::move(result));
    s.LearnFromResult(true);
    ASSERT_EQ(s.FGoodNodes->Count(), acrossFirst ? 1 : 0) << acrossFirst;
    if (acrossFirst) {
      EXPECT_EQ((*s.FGoodNodes)[0]->FPlate, across);
      EXPECT_EQ((*s.FGoodNodes)[0]->FShape, static_cast<TNestPartShape*>(&part));
    }
    across->DetachNestedParts();  // before the placed parts are freed
    along->DetachNestedParts();
  }
}

TEST(LearnFromResult, AnIncompleteResultShufflesTheFirstUntouchedSmallerPart) {
  struct TCase {
    const char* Name;
    bool Completed;
    bool MiddleTouched;
    std::vector<std::int32_t> Expected;  // shuffled indices
  };
  for (const TCase& c : {TCase{"untouched middle part", false, false, {1}},
                         TCase{"middle part partly placed", false, true, {2}},
                         TCase{"complete result", true, false, {}}}) {
    TStrategyJob job;
    job.Param.OptimizeCount = 8;
    job.Part(50, 50, 2);
    TNestPart& middle = job.Part(30, 30, 3);
    job.Part(10, 10, 3);
    job.Plate(100, 100);
    job.Plate(100, 100);
    job.Plate(100, 100);
    TTestStrategy& s = job.Build();
    if (c.MiddleTouched) middle.AddAmountWithMirror(-1);
    auto result = std::make_unique<TOneResult>();
    result->Completed = c.Completed;
    result->PlateCount = 2;
    s.NestTree()->AddOneResult(std::move(result));
    s.LearnFromResult(false);
    std::vector<std::int32_t> ids;
    for (const auto& node : s.NestTree()->FShuffleNodes) {
      ids.push_back(node->ShuffleId);
      EXPECT_EQ(node->Priority, 1) << c.Name;
    }
    EXPECT_EQ(ids, c.Expected) << c.Name;
  }
}
