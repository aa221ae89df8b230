// Treating and placing one part: treatment codes and set-aside rules, the placement's closing step
// and failure handling, exception treatment and left anchors, active exit, learning, suites, the
// rect-array test and the start angle.
#include <gtest/gtest.h>

#include <set>

#include "jobmodel/plates/NestPlate.h"
#include "platform/log/ErrorLog.h"
#include "strategy/results/ResultManager.h"
#include "strategy/TreatTestUtil.h"
#include "strategy/UtilStrategyTestUtil.h"

namespace quorvan::test {
namespace {

// --- Treating one part -----------------------------------------------------------------------

TEST(TreatOnePart, AmountBelowPlateRatioAnswersTwoWithoutATry) {
  // One copy is left, but a plate of ratio 2 stands for two equal plates and needs two. The preset
  // 77 shows that placed is reset to 0 on this way out.
  TTreatFixture f({{10, 5, 1}});
  f.Plate->SetRatio(2);
  std::int32_t placed = 77;
  bool enough = false;
  EXPECT_EQ(f.S->TreatOnePart(&f.Part(), placed, enough), 2);
  EXPECT_EQ(placed, 0);
  EXPECT_FALSE(enough);
  EXPECT_TRUE(f.S->PlaceTries.empty());
}

// The part has priority 2 while the plate is at 1. Here placed keeps its 77, so this answer comes
// before the outputs are written, unlike the answer for a short amount.
TEST(TreatOnePart, OtherNestPriorityIsNotTreated) {
  TNsParam p;
  p.NestPriority = 0;
  TTreatFixture f({{10, 5, 4}}, 100, 50, p);
  f.Part().SetNestPriority(2);
  f.Plate->SetCurrPriority(1);
  std::int32_t placed = 77;
  bool enough = false;
  EXPECT_EQ(f.S->TreatOnePart(&f.Part(), placed, enough), 6);
  EXPECT_EQ(placed, 77);
  EXPECT_TRUE(f.S->PlaceTries.empty());
}

// The answers of the placement, turn after turn, and what the treatment makes of them.
TEST(TreatOnePart, PlacementAnswersBecomeCodes) {
  struct TCase {
    const char* Name;
    std::vector<std::int32_t> Answers;
    std::uint8_t Selection;
    std::int32_t Code;
    std::vector<std::int32_t> Tries;  // tries passed in, turn by turn
  };
  // An answer of -4 or a success keeps the loop going and is handed to the next try, as {0, -4}
  // and {0, 2} show. The other answers end it. The same failure gives code 3 normally and 1 under
  // selection 9.
  const TCase cases[] = {
      {"free angle goes on and is passed back", {-4, -1}, 0, 3, {0, -4}},
      {"step aside", {-5}, 0, 1, {0}},
      {"empty scheme", {-3}, 0, 5, {0}},
      {"failure", {-1}, 0, 3, {0}},
      {"no exception placement", {-2}, 0, 3, {0}},
      {"failure under selection 9", {-1}, 9, 1, {0}},
      {"success then failure under selection 9", {2, -2}, 9, 1, {0, 2}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTreatFixture f({{10, 5, 40}});
    f.S->FSelectionHeuristics = c.Selection;
    std::size_t turn = 0;
    // The index is not checked, so each list must end with an answer that ends the treatment; one
    // more turn would read past the end.
    f.S->OnPlace = [&](TNestPartShape*, std::int32_t) { return c.Answers[turn++]; };
    std::int32_t placed = -1;
    bool enough = false;
    EXPECT_EQ(f.S->TreatOnePart(&f.Part(), placed, enough), c.Code);
    EXPECT_EQ(f.S->PlaceTries, c.Tries);
    // Placed stays 0 even after the answer 2, because it is measured by FCompleteCount and not by
    // the answers, and this fake leaves the count alone.
    EXPECT_EQ(placed, 0);
    EXPECT_TRUE(enough);
    std::int32_t v = -1;
    const bool filed = f.S->FToBeTreated->TryGetValue(&f.Part(), v);
    // Of these answers, -5 alone files the shape in FToBeTreated, with the value 0, so that it can
    // be taken up again later.
    EXPECT_EQ(filed, c.Answers.back() == -5);
    if (filed) {
      EXPECT_EQ(v, 0);
    }
  }
}

TEST(TreatOnePart, PlacedCountsPartsTimesPlateRatioUntilTheAmountIsUsed) {
  TTreatFixture f({{10, 5, 6}});
  f.Plate->SetRatio(2);
  // Stands in for a successful placement by doing its bookkeeping: the amount goes 6, 4, 2, 0
  // while the complete count rises by 2 a turn. Three tries give placed = 6, and the used-up
  // amount ends the loop with code 1.
  f.S->OnPlace = [&](TNestPartShape* s, std::int32_t) {
    s->AddAmountWithMirror(-2);  // one copy on each of the two plates
    f.S->FCompleteCount += 2;
    return 0;
  };
  std::int32_t placed = -1;
  bool enough = false;
  EXPECT_EQ(f.S->TreatOnePart(&f.Part(), placed, enough), 1);
  EXPECT_EQ(placed, 6);
  EXPECT_EQ(f.S->PlaceTries.size(), 3u);
}

TEST(TreatOnePart, StopFlagEndsBeforeAnyTry) {
  TTreatFixture f;
  TUtilStrategy::FGoBreak.store(true);
  std::int32_t placed = -1;
  bool enough = false;
  EXPECT_EQ(f.S->TreatOnePart(&f.Part(), placed, enough), 0);
  // The flag is static and shared by all strategies, so it is lowered before the checks; left up,
  // it would end the treatment in later tests too.
  TUtilStrategy::FGoBreak.store(false);
  EXPECT_TRUE(f.S->PlaceTries.empty());
  EXPECT_EQ(placed, 0);
}

TEST(TreatOnePart, MinimumRemnantLayoutIsRecordedPerPlateAndShape) {
  // 24 copies are what a plain grid holds and 25 is one more, so the two runs lie on either side
  // of the limit that decides the recorded entry.
  for (std::int32_t placedParts : {24, 25}) {
    SCOPED_TRACE(placedParts);
    // With the spacing of 1, 6 × 4 = 24 boxes of 9 × 9 on the 60 × 40 plate.
    TTreatFixture f({{9, 9, 30}}, 60, 40);
    ASSERT_DOUBLE_EQ(f.Part().GetGapDist(), 1.0);
    f.Part().SetFill(0.95);
    f.S->FTryMinRemnant = true;
    f.S->FNestParam.RotStep = 90;
    f.S->MinRemnant = 0.0;
    f.S->HeightColumns = 2;
    f.S->WidthColumns = 1;
    std::uint8_t modeAtTry = 0;
    // Starts as true so that the false seen during the try must have come from the lookup.
    bool entryAtTry = true;
    // Looks at the state from inside the try: the mode is already 6 and the entry is already filed
    // as false. It then books the copies and answers -3, which ends the treatment with code 5.
    f.S->OnPlace = [&](TNestPartShape* s, std::int32_t) {
      modeAtTry = f.S->FUseRectArray;
      f.S->FMinRemEffect->GetOrSet(f.Plate.get())->TryGetValue(s->GetID(), entryAtTry);
      s->AddAmountWithMirror(-placedParts);
      f.S->FCompleteCount += placedParts;
      return -3;
    };
    std::int32_t placed = 0;
    bool enough = false;
    EXPECT_EQ(f.S->TreatOnePart(&f.Part(), placed, enough), 5);
    EXPECT_EQ(f.S->MinRemnantCalls, 1);
    EXPECT_EQ(modeAtTry, 6);
    EXPECT_FALSE(entryAtTry);
    EXPECT_EQ(f.S->FUseRectArray, 6);  // stays after the call
    bool entry = false;
    ASSERT_TRUE(f.S->FMinRemEffect->GetOrSet(f.Plate.get())->TryGetValue(f.Part().GetID(), entry));
    // The entry turns true when the layout beats the grid: 25 > 24 does, 24 > 24 does not.
    EXPECT_EQ(entry, placedParts > 24);
  }
}

TEST(TreatOnePart, ExceptionOfThePlacementRestoresTheModes) {
  // Many holes on a crowded plate switch to the outline treatment (mode 3) for this shape only.
  TVHPolygonList big;
  {
    std::vector<TVPolyline2D> rings{RectRing(0, 0, 200, 200)};
    // Lays 40 square holes of side 8 in eight columns and five rows, 20 apart. They reach x = 158
    // and y = 98, well inside the 200 × 200 outline.
    for (int i = 0; i < 40; ++i) {
      const double x = 10 + (i % 8) * 20, y = 10 + (i / 8) * 20;
      rings.push_back(TVPolyline2D(TVPoint2DList{{x, y}, {x, y + 8}, {x + 8, y + 8}, {x + 8, y}}));
    }
    big.Add(TVHPolygon(std::move(rings)));
  }
  TTreatFixture f({{1, 1, 1}}, 1000, 1000);
  auto host = std::make_shared<THostPart>(f.Job.Engine, big, 3);
  TTreatPart holed(&f.Job.Doc, host);
  f.Parts.Add(&holed);
  // The placements go straight onto the plate, 900 to a row, without passing through the strategy,
  // so its complete count does not move.
  for (int i = 0; i < 2001; ++i) {
    f.Placed.push_back(std::make_unique<TNestedPart>(f.Plate.get(), &f.Part(), TPoint2D(i % 900, i / 900), 0.0));
    f.Plate->AddNestedPart(f.Placed.back().get(), false);
  }
  f.S->FStartSelection3 = true;
  std::uint8_t modeAtTry = 0;
  // Records the mode in force during the try and then fails, so the modes have to be put back
  // while the error travels out of TreatOnePart.
  f.S->OnPlace = [&](TNestPartShape*, std::int32_t) -> std::int32_t {
    modeAtTry = f.S->FTreatMode;
    throw ENestError("placement failed");
  };
  // The holed part was added after the fixture's own part, which has index 0.
  f.S->FPartIdx = 1;
  std::int32_t placed = 0;
  bool enough = false;
  EXPECT_THROW(f.S->TreatOnePart(&holed, placed, enough), ENestError);
  EXPECT_EQ(modeAtTry, 3);
  // Mode 3 belonged to the holed shape; left in force, it would also govern the shapes treated
  // next.
  EXPECT_EQ(f.S->FTreatMode, 0);
  EXPECT_FALSE(f.S->FStartSelection3);
}

// --- Placing one part ------------------------------------------------------------------------

TEST(TryPlaceOnePart, PlacesRegistersAndCounts) {
  TTreatFixture f({{10, 5, 4}});
  TResultTree* before = f.S->NestTree()->FCurrNode;
  TCerrCapture log;
  const std::int32_t d = f.S->TryPlaceOnePart(&f.Part(), 0);
  // A failure in the choice is caught and logged by TryPlaceOnePart, so any line in the log is
  // reported here with its text.
  for (const std::string& l : log.Lines()) ADD_FAILURE() << "log: " << l;
  EXPECT_GE(d, 0);
  EXPECT_EQ(f.S->FCompleteCount, 1);
  EXPECT_EQ(f.Plate->NestedParts().Count(), 1);
  // Registration moves the tree to a new node that holds the one part just placed, and the amount
  // drops from 4 to 3.
  EXPECT_NE(f.S->NestTree()->FCurrNode, before);
  EXPECT_EQ(f.S->NestTree()->FCurrNode->NestedParts().Count(), 1);
  EXPECT_EQ(f.Part().GetAmount(), 3);
}

// A try of -4 goes directly to the free-angle placement with that number. Its answer of -1 comes
// back unchanged and the ordinary choice is not called.
TEST(TryPlaceOnePart, FreeAngleTriesSkipTheChoice) {
  TTreatFixture f;
  EXPECT_EQ(f.S->TryPlaceOnePart(&f.Part(), -4), -1);
  EXPECT_TRUE(f.S->Calls.empty());
  EXPECT_EQ(f.S->ArbitraryTries, std::vector<std::int32_t>{-4});
  EXPECT_EQ(f.S->FCompleteCount, 0);
}

TEST(TryPlaceOnePart, CollidingSchemeRegistersNothing) {
  TTreatFixture f;
  f.Others.push_back(RectPart(f.Job.Doc, 30, 30, 1));
  f.Placed.push_back(std::make_unique<TNestedPart>(f.Plate.get(), f.Others.back().get(), TPoint2D(0, 0), 0.0));
  f.Plate->AddNestedPart(f.Placed.back().get(), false);
  // The part was put on the plate without the strategy, so its size data must be brought up to
  // date before the try.
  f.S->UpdateCurrentPlateSize();
  // Forces the copy to (5, 5), where its 10 × 5 box lies inside the 30 × 30 part. The scheme must
  // be refused with -3 and leave tree, count and plate as they were.
  f.S->FixedScatter = TVPoint2DList{{5, 5}};
  TResultTree* before = f.S->NestTree()->FCurrNode;
  EXPECT_EQ(f.S->TryPlaceOnePart(&f.Part(), 0), -3);
  EXPECT_EQ(f.S->FCompleteCount, 0);
  EXPECT_EQ(f.S->NestTree()->FCurrNode, before);
  EXPECT_EQ(f.Plate->NestedParts().Count(), 1);
}

TEST(TryPlaceOnePart, FailureInTheChoiceIsLoggedAndThePassGoesOn) {
  TTreatFixture f;
  // Set so that the plate number in the expected log line is known.
  f.S->FPlateIdx = 0;
  f.S->ScatterThrows = true;
  TCerrCapture log;
  EXPECT_EQ(f.S->TryPlaceOnePart(&f.Part(), 0), -3);
  EXPECT_TRUE(log.Contains("Error in FUNC[TryPlaceOnePart], Plate[0], PartIdx[0]: scatter failed"));
  EXPECT_EQ(f.S->FCompleteCount, 0);
  EXPECT_TRUE(f.Plate->NestedParts().Empty());
  // The same strategy then places the part normally, which shows that the caught failure left no
  // state that blocks the next try.
  f.S->ScatterThrows = false;
  EXPECT_GE(f.S->TryPlaceOnePart(&f.Part(), 0), 0);
  EXPECT_EQ(f.S->FCompleteCount, 1);
}

TEST(TryPlaceOnePart, FailureOfTheRegistrationPassesOn) {
  TTreatFixture f;
  // Unlike a failure in the choice, one during registration is not turned into -3 but reaches the
  // caller.
  f.S->FactsThrow = true;
  EXPECT_THROW(f.S->TryPlaceOnePart(&f.Part(), 0), ENestError);
  // Whatever the registration kept belongs to the tree; the count moved by nothing it took.
  EXPECT_EQ(f.S->FCompleteCount, 0);
}

TEST(TryPlaceOnePart, OverfullPlateAnswersMinusOneBeforeAnyChoice) {
  TTreatFixture f({{1, 1, 4}}, 2000, 2000);
  f.Others.push_back(TNestPart::CreateTemp(&f.Job.Doc, TVHPolygon(CircleRing(0, 0, 0.4, 201)), 1, 0.0));
  TNestPart* dense = f.Others.back().get();
  // The next test shows a ring asked for with 249 to have 250 points, so this one has 202, and
  // 10001 copies make 2020202 points, just above the 2000000 asserted below.
  for (int i = 0; i < 10001; ++i) {
    f.Placed.push_back(std::make_unique<TNestedPart>(f.Plate.get(), dense, TPoint2D(i % 1000, i / 1000), 0.0));
    f.Plate->AddNestedPart(f.Placed.back().get(), false);
  }
  ASSERT_GT(f.Plate->NestedParts().TotalOutlinePoints(), 2000000u);
  // Read after the plate has been filled, so the comparison covers the try alone. The refusal has
  // to come before any costly geometry.
  const std::int64_t engine = f.EngineCalls();
  EXPECT_EQ(f.S->TryPlaceOnePart(&f.Part(), 0), -1);
  EXPECT_TRUE(f.S->Calls.empty());
  EXPECT_EQ(f.EngineCalls(), engine);
  EXPECT_EQ(f.S->FCompleteCount, 0);
}

TEST(TryPlaceOnePart, ManyDenseCopiesMakeThePlateTooFull) {
  // 2001 copies of a 250-point outline: 2001 > 500000 / 250.
  TTreatFixture f({{1, 1, 1}}, 100, 100);
  f.Others.push_back(TNestPart::CreateTemp(&f.Job.Doc, TVHPolygon(CircleRing(0.5, 0.5, 0.45, 249)), 2001, 0.0));
  TNestPart* dense = f.Others.back().get();
  ASSERT_EQ(dense->OutlinePoints(), 250);
  TVPoint2DList grid;
  // Fifty to a row, one unit apart, gives 41 rows and fits the 100 × 100 plate. Circles of radius
  // 0.45 keep a gap of 0.1, so no copy collides and all 2001 are placed.
  for (int i = 0; i < 2001; ++i) grid.push_back(TPoint2D(i % 50, i / 50));
  f.S->FixedScatter = grid;
  EXPECT_GE(f.S->TryPlaceOnePart(dense, 0), 0);
  EXPECT_EQ(f.S->FCompleteCount, 2001);
  EXPECT_TRUE(f.S->FCurrPlateNestedTooMuch);
}

TEST(TryPlaceOnePart, ActiveExitNeedsFewerThanFiveWaitingShapes) {
  // Heuristic 9, a short shape pushing the line right, a much bigger batch next.
  for (std::int32_t waiting : {4, 5}) {
    SCOPED_TRACE(waiting);
    // One copy is followed by a batch of 100 of the same size, the case in which stepping aside
    // for the next shape pays.
    TTreatFixture f({{10, 5, 1}, {10, 5, 100}});
    f.S->FNestParam.RotStep = 90;
    f.S->FSelectionHeuristics = 9;
    f.S->FLastLineRight = 0.0;
    f.S->OnPlace = nullptr;
    std::vector<std::unique_ptr<TNestPart>> fillers;
    // Fills the waiting list up to the limit: with 4 shapes the try still steps aside and answers
    // -5 with nothing counted, with 5 the part is placed.
    for (std::int32_t i = 0; i < waiting; ++i) {
      fillers.push_back(RectPart(f.Job.Doc, 1, 1, 1));
      f.S->FToBeTreated->AddOrSetValue(fillers.back().get(), 1);
    }
    // The choice leaves FLineRight where the copy ends; the double lays it at the origin.
    const std::int32_t d = f.S->TryPlaceOnePart(&f.Part(0), 0);
    if (waiting == 4) {
      EXPECT_EQ(d, -5);
      EXPECT_EQ(f.S->FCompleteCount, 0);
    } else {
      EXPECT_GE(d, 0);
      EXPECT_EQ(f.S->FCompleteCount, 1);
    }
  }
}

TEST(TryPlaceOnePart, HeuristicSixTakesOverTheLeftOfThePreviousLayout) {
  TTreatFixture f({{10, 5, 6}});
  for (int i = 0; i < 3; ++i) ASSERT_GE(f.S->TryPlaceOnePart(&f.Part(), 0), 0);
  // Kept by value, because the plate is emptied further down and the placed parts go with it.
  const TRect2D second = f.Plate->NestedParts()[1]->BoundBox();
  TResultManager* mgr = f.S->NestTree();
  // Registers the three-copy layout as a result, so that there is a previous layout to take over
  // from.
  f.Add->RegisterOneResult(true, mgr->FRoot, 0);
  // The next iteration starts again from the root on an empty plate of two copies.
  f.Plate->RemoveAll(false, true);
  mgr->StartNewBranch(mgr->FRoot, false);
  // Each copy taken over now counts twice: two copies on a plate of ratio 2 raise the complete
  // count to 4.
  f.Plate->SetRatio(2);
  f.S->FAutoNestCount = 1;
  f.S->FCompleteCount = 0;
  f.S->FPlacementHeuristics = 6;
  // The line lies half a unit right of the second copy, so the first two copies are taken over and
  // the third is left out.
  f.S->FArrayLineRight = second.xmax + 0.5;
  f.S->FRightFitUsed = true;
  const std::size_t calls = f.S->Calls.size();
  EXPECT_EQ(f.S->TryPlaceOnePart(&f.Part(), 0), 0);
  // An unchanged number of calls shows that the copies came from the earlier layout and not from a
  // new choice.
  EXPECT_EQ(f.S->Calls.size(), calls);  // no choice
  EXPECT_EQ(f.Plate->NestedParts().Count(), 2);
  EXPECT_EQ(f.S->FCompleteCount, 4);
  EXPECT_FALSE(f.S->FRightFitUsed);
  EXPECT_EQ(f.S->FBranchIdx, -1);
}

// --- Exception treatment and left anchors ----------------------------------------------------

TEST(ExceptionTreat, ModesWithoutTreatmentTouchNoEngine) {
  TTreatFixture f;
  TTestGroup group(&f.Job.Doc, RectList(0, 0, 5, 5));
  const std::int64_t engine = f.EngineCalls();
  TVPoint2DList t;
  // Modes 0 and 2 have no exception treatment, and mode 3 refuses a group. All three answer -2
  // before the engine is used and leave the list empty.
  EXPECT_EQ(f.S->ExceptionTreat(&f.Part(), t, 0, -1), -2);
  EXPECT_EQ(f.S->ExceptionTreat(&f.Part(), t, 2, -1), -2);
  EXPECT_EQ(f.S->ExceptionTreat(&group, t, 3, -1), -2);
  EXPECT_EQ(f.EngineCalls(), engine);
  EXPECT_TRUE(t.empty());
}

TEST(ExceptionTreat, RotationsTried) {
  struct TCase {
    const char* Name;
    std::int32_t Mode, RotCount, RotIdx, RotStep;
    bool Udf;
    std::int32_t Calls;
    double Angle;
  };
  // Calls is the number of engine calls, one for each rotation tried. In the last case index 2
  // turns the part by 180 from the initial 30, giving 210, and not by twice the step of 45.
  const TCase cases[] = {
      {"no rotation: initial angle only", 1, 0, -1, 90, false, 1, 30},
      {"outline, rotations: first two", 3, 3, -1, 90, false, 2, 30},
      {"user group, index 2 at step 45", 1, 3, 2, 45, true, 1, 210},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTreatFixture f({{10, 5, 4}});
    f.Part().SetRotCountValue(c.RotCount);
    f.S->FNestParam.RotStep = c.RotStep;
    f.S->FInitialAngle = 30;
    f.S->UdfGroups = c.Udf;
    const std::int64_t engine = f.EngineCalls();
    TVPoint2DList t;
    const std::int32_t r = f.S->ExceptionTreat(&f.Part(), t, c.Mode, c.RotIdx);
    EXPECT_EQ(f.EngineCalls() - engine, c.Calls);
    ASSERT_GE(r, 0);
    EXPECT_FALSE(t.empty());
    EXPECT_EQ(f.S->FDecideShape, &f.Part());
    // With two rotations tried either may win, so the angle is checked only when there was a
    // single call.
    if (c.Calls == 1) {
      EXPECT_DOUBLE_EQ(f.S->FDecideAngle, c.Angle);
    }
  }
}

TEST(ExceptionTreat, NoRegionChangesNothing) {
  TTreatFixture f({{200, 5, 4}});
  f.S->FDecideAngle = 12.0;
  f.S->FDecideShape = nullptr;
  // The list, the angle and the shape hold known values beforehand. An answer of -1 must leave all
  // three alone, so that the caller's earlier decision survives.
  TVPoint2DList t{{1, 2}};
  EXPECT_EQ(f.S->ExceptionTreat(&f.Part(), t, 1, -1), -1);
  EXPECT_EQ(f.S->FDecideShape, nullptr);
  EXPECT_DOUBLE_EQ(f.S->FDecideAngle, 12.0);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_DOUBLE_EQ(t[0].x, 1.0);
}

TEST(ChooseLeftAnchors, EmptyRegionAndRowStepForHugeAmounts) {
  TTreatFixture f0;
  // An empty region gives an empty list and not an error.
  EXPECT_TRUE(f0.S->ChooseLeftAnchors(&f0.Part(), 0, TPaths()).empty());
  // The two amounts lie on either side of a limit: 25000 copies get anchors in several columns,
  // 15000 in a single one. In both cases there are several rows and no more anchors than copies.
  for (std::int32_t amount : {25000, 15000}) {
    SCOPED_TRACE(amount);
    TTreatFixture f({{1, 1, amount}}, 400, 400);
    const TPaths region{TPathUtils::CreatePath(RectRing(0, 0, 299, 299))};
    const TVPoint2DList a = f.S->ChooseLeftAnchors(&f.Part(), 0, region);
    ASSERT_FALSE(a.empty());
    std::set<double> xs, ys;
    for (const TPoint2D& p : a) {
      xs.insert(p.x);
      ys.insert(p.y);
    }
    EXPECT_GT(ys.size(), 1u);
    EXPECT_EQ(xs.size() > 1, amount == 25000);
    EXPECT_LE(a.size(), static_cast<std::size_t>(amount));
  }
}

// --- Active exit -----------------------------------------------------------------------------

TEST(ActiveExitTreat, GuardsAndTheThinStripCase) {
  struct TCase {
    const char* Name;
    std::int32_t RotStep;
    bool Lock;
    std::int32_t PartIdx;
    std::uint8_t Selection;
    bool Exit;
  };
  // The first case exits; each of the others changes one condition of it and must stay. With index
  // 1 there is no further shape to step aside for.
  const TCase cases[] = {
      {"heuristic 9, bigger batch next", 90, false, 0, 9, true},
      {"rotation step 180", 180, false, 0, 9, false},
      {"locked shape", 90, true, 0, 9, false},
      {"last shape", 90, false, 1, 9, false},
      {"heuristic 12", 90, false, 0, 12, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTreatFixture f({{10, 5, 1}, {10, 5, 100}});
    f.S->FNestParam.RotStep = c.RotStep;
    f.Part(0).SetIsLock(c.Lock);
    f.Part(1).SetIsLock(c.Lock);
    f.S->FPartIdx = c.PartIdx;
    f.S->FSelectionHeuristics = c.Selection;
    // The decision moves the right line from 0 to 20 for a single copy, which is the poor use of
    // length that the exit looks for.
    f.S->FLastLineRight = 0.0;
    f.S->FLineRight = 20.0;
    f.S->FTranses->assign(1, TPoint2D(0, 0));
    f.S->FDecideShape = &f.Part(c.PartIdx);
    TNestPartShape* shape = &f.Part(c.PartIdx);
    EXPECT_EQ(f.S->ActiveExitTreat(shape), c.Exit);
  }
  // The mean x of 1 and 3 is 2, and the offset 5 makes 7. An empty list answers the largest
  // double, so it avoids a division by zero and cannot win a search for the smallest right edge.
  EXPECT_DOUBLE_EQ(TUtilStrategy::AverageRight(5.0, {{1, 0}, {3, 0}}), 7.0);
  EXPECT_EQ(TUtilStrategy::AverageRight(5.0, {}), std::numeric_limits<double>::max());
}

// --- Learning --------------------------------------------------------------------------------

TEST(LearnFromPlacePart, CloseTwinProposesTheSwapUnderItsGuard) {
  struct TCase {
    const char* Name;
    std::int32_t Optimize, PlateIdx;
    bool Swap;
  };
  // Optimize 8 is enough and 7 is not; plate index 3 is too late even with 8.
  const TCase cases[] = {{"guard met", 8, 0, true}, {"optimize 7", 7, 0, false}, {"fourth plate", 8, 3, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStrategyJob job;
    TListShape& prev = job.Shape(13, 10, 1);
    prev.Hull(100);
    TListShape& cur = job.Shape(11, 10, 5);
    cur.Hull(80);
    job.Plate(100, 100);
    TTestStrategy& s = job.Build();
    s.FNestParam.OptimizeCount = c.Optimize;
    s.FCurrPlate = job.PlateObjs[0].get();
    s.FPlateIdx = c.PlateIdx;
    s.FAutoNestCount = 0;
    // Starts from -1, so any other value afterwards is a proposal made by the call under test.
    s.FNestIdx = -1;
    s.PlaceOne(&prev);  // the last decision placed the previous shape completely
    s.FPartIdx = s.FParts->IndexOf(&cur);
    // The rule compares a shape with its neighbour in the list. Build may order the parts, so this
    // makes sure that the two are adjacent before the result is judged.
    ASSERT_EQ(s.FParts->IndexOf(&prev), s.FPartIdx - 1);
    s.LearnFromPlacePart();
    if (c.Swap) {
      EXPECT_EQ(s.FNestIdx, s.FPartIdx);
      EXPECT_EQ(s.FSwapIdx, s.FPartIdx - 1);
      // The proposal is tied to the current tree node, where the swapped order would have to
      // branch off.
      EXPECT_EQ(s.FNestNode, s.NestTree()->FCurrNode);
    } else {
      EXPECT_EQ(s.FNestIdx, -1);
    }
  }
}

TEST(CalcNewPlaceCaseIfExist, CornersThatRepeatKnownChildrenAreSkipped) {
  // The region's corners: left-top = top-left (0, 5), bottom-left (0, 0), bottom-right (10, 0).
  const TPaths nfp{TPathUtils::CreatePath(RectRing(0, 0, 10, 5))};
  // Known lists positions already tried from this node, Repeat tells whether every corner is used
  // up, and Last is the corner left in the output.
  struct TCase {
    std::vector<TPoint2D> Known;
    bool Repeat;
    TPoint2D Last;
  };
  // With (0, 5) known the search goes on to (0, 0). With all three known it answers a child index,
  // and the point stays at (10, 0), the last corner looked at.
  const TCase cases[] = {
      {{}, false, {0, 5}},
      {{{0, 5}}, false, {0, 0}},
      {{{0, 5}, {0, 0}, {10, 0}}, true, {10, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Known.size());
    TTreatFixture f;
    TResultManager* mgr = f.S->NestTree();
    TResultTree* root = mgr->FCurrNode;
    for (const TPoint2D& t : c.Known) {
      auto decide = std::make_unique<TNestedPart>(f.Plate.get(), &f.Part(), t, 0.0);
      auto parts = std::make_unique<TNestedParts>(true);
      parts->Add(std::make_unique<TNestedPart>(f.Plate.get(), &f.Part(), t, 0.0));
      mgr->RegisterPlaceResult(decide, parts, 0, -1, 1.0);
      // Returns to the root after each registration so that the known positions become siblings;
      // otherwise each would hang below the one before.
      mgr->FCurrNode = root;
    }
    mgr->FCheckAvoid = true;  // back at the node whose children are known
    TPoint2D p;
    const std::int32_t r = f.S->CalcNewPlaceCaseIfExist(nfp, &f.Part(), 0.0, p);
    // A negative answer means that the point is new; zero or more means that it repeats a known
    // child.
    EXPECT_EQ(r >= 0, c.Repeat);
    EXPECT_DOUBLE_EQ(p.x, c.Last.x);
    EXPECT_DOUBLE_EQ(p.y, c.Last.y);
  }
}

TEST(LearnFromCurrDecide, ArrayPointIsTakenOnceInTheLifeOfTheStrategy) {
  TTreatFixture f;
  TTestGroup group(&f.Job.Doc, RectList(0, 0, 10, 10));
  f.S->FNestParam.StrategyLevel = 1;
  f.S->FUseRectArray = 2;
  f.S->FDecideShape = &group;
  // Three columns of 21 copies along y.
  f.S->FTranses->clear();
  // The 63 positions are 11 apart for a group 10 × 10, so neighbours keep a gap of 1.
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 21; ++row) f.S->FTranses->push_back(TPoint2D(col * 11.0, row * 11.0));
  f.S->FLineRight = 95.0;  // no room for another column of the 10-long part
  f.S->LearnFromCurrDecide();
  // The point is held as a node of type 2 together with the line at 95, and does not go into the
  // list of good back traces.
  EXPECT_TRUE(f.S->FBackTraceNode.IsValid());
  EXPECT_EQ(f.S->FBackTraceNode.NodeType, 2);
  EXPECT_DOUBLE_EQ(f.S->FArrayLineRight, 95.0);
  EXPECT_TRUE(f.S->FGoodBackTraces->empty());
  // A later iteration clears its point; the rule does not fire again.
  f.S->FBackTraceNode = TBackTraceNode::Create();
  // The line moves to 96 so that a second firing would show: the array line still reads 95 and the
  // node stays invalid.
  f.S->FLineRight = 96.0;
  f.S->LearnFromCurrDecide();
  EXPECT_FALSE(f.S->FBackTraceNode.IsValid());
  EXPECT_DOUBLE_EQ(f.S->FArrayLineRight, 95.0);
}

// --- Suites, rect-array 12 and start angle ---------------------------------------------------

TEST(CalcCurrentPlateMaxRatio, SuitesAreDamped) {
  struct TCase {
    std::int32_t Suite, PlateIdx, Iteration, Ratio;
  };
  // Damping depends on plate and iteration. Suite 10 gives 8 on the first plate at iteration 0 but
  // 10 at iteration 2, and suite 2 gives 1 on plate 0 but 2 on plate 1.
  const TCase cases[] = {{2, 0, 0, 1}, {6, 0, 0, 5}, {10, 0, 0, 8}, {10, 1, 1, 8}, {2, 1, 0, 2},
                         {14, 0, 2, 13}, {10, 0, 2, 10}, {1, 0, 0, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Suite << " plate " << c.PlateIdx << " iteration " << c.Iteration);
    TTreatFixture f({{10, 5, 4}, {5, 5, 4}});
    f.S->FNestParam.AngleStep = 90;
    f.S->Suite = c.Suite;
    f.S->FPlateIdx = c.PlateIdx;
    f.S->FAutoNestCount = c.Iteration;
    EXPECT_EQ(f.S->CalcCurrentPlateMaxRatio(), c.Ratio);
    // The answer is also stored on the plate, where later amounts are counted against it.
    EXPECT_EQ(f.Plate->Ratio(), c.Ratio);
  }
  // A plate with parts, or a step of 91 degrees, keeps ratio 1.
  TTreatFixture f({{10, 5, 4}, {5, 5, 4}});
  // Suite 6 gave ratio 5 above at a step of 90, so the 1 here is due to the step. With the step
  // back at 90, the part on the plate causes the 1.
  f.S->Suite = 6;
  f.S->FNestParam.AngleStep = 91;
  EXPECT_EQ(f.S->CalcCurrentPlateMaxRatio(), 1);
  f.S->FNestParam.AngleStep = 90;
  f.Others.push_back(RectPart(f.Job.Doc, 1, 1, 1));
  f.Placed.push_back(std::make_unique<TNestedPart>(f.Plate.get(), f.Others.back().get(), TPoint2D(90, 40), 0.0));
  f.Plate->AddNestedPart(f.Placed.back().get(), false);
  EXPECT_EQ(f.S->CalcCurrentPlateMaxRatio(), 1);
  EXPECT_EQ(f.Plate->Ratio(), 1);
}

TEST(CanUseRectArray12, NeedsMoreThanFiveCopies) {
  TTreatFixture f5({{1, 1, 5}});
  EXPECT_FALSE(f5.S->CanUseRectArray12(&f5.Part()));
  TTreatFixture f200({{1, 1, 200}});
  EXPECT_TRUE(f200.S->CanUseRectArray12(&f200.Part()));  // 50 rows < 200 copies
}

TEST(CalcStartAngle, LockedPartsKeepHalfTurns) {
  struct TCase {
    const char* Name;
    bool Lock, Cw90;
    std::optional<std::int32_t> Smart;
    std::int32_t Start;
    bool Result;
  };
  // A start of 90 is kept for the locked part, but the result turns false unless the view is
  // turned as well. Without a smart answer the 10 × 5 box starts at 90.
  const TCase cases[] = {
      {"locked at 90", true, false, 90, 90, false},
      {"locked at 90, view turned", true, true, 90, 90, true},
      {"locked at 180", true, false, 180, 180, true},
      {"free at 90", false, false, 90, 90, true},
      {"no smart rotation: wide box with rotations", false, false, std::nullopt, 90, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTreatFixture f({{10, 5, 4}});
    f.S->FNestParam.RotStep = 90;
    f.S->FNestParam.AngleStep = 90;
    f.S->FNestParam.IsViewCw90 = c.Cw90;
    f.Part().SetIsLock(c.Lock);
    f.Part().SetRotCountValue(3);
    f.S->Smart = c.Smart;
    EXPECT_EQ(f.S->CalcStartAngle(&f.Part()), c.Result);
    EXPECT_EQ(f.S->FScatterStartAngle, c.Start);
    // The step asked of the smart rotation is 180 for a locked part and 90 otherwise, which keeps
    // locked parts to half turns.
    EXPECT_EQ(f.S->SmartStep, c.Lock ? 180 : 90);
  }
  // A failing smart rotation falls back: 0 for a tall box or few rotations.
  TTreatFixture f({{5, 10, 4}});
  // The error is caught inside CalcStartAngle. The 5 × 10 box is taller than wide, so the fallback
  // is 0, and the result is still true.
  f.S->SmartThrows = true;
  EXPECT_TRUE(f.S->CalcStartAngle(&f.Part()));
  EXPECT_EQ(f.S->FScatterStartAngle, 0);
}

}  // namespace
}  // namespace quorvan::test
