// Placement verdicts: the figures and the avoid test of SchemeEvaluate, the early, selection and
// general rules, the room-left and nearly-full regimes, the option recording, the next-rotation
// test and the column measures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "engine/NestEngine.h"
#include "jobmodel/parts/NestPart.h"
#include "scatter/VerdictTestUtil.h"
#include "strategy/results/AreaEnlighten.h"

namespace quorvan::test {
namespace {

// An empty translation list ends the evaluation before any figure or counter is touched. The
// verdict is false, yet the angle and the hole flag are already written, so a caller finds those
// two set even for a failed candidate.
TEST(SchemeEvaluate, EmptyListWritesOnlyAngleAndHoleFlag) {
  TVerdictFixture f;
  f.St->FNestingFillHole = true;
  // The values 7, 3, 15 and the 42 below are arbitrary marks. A write to one of these fields would
  // replace its mark and show up in the checks.
  f.St->FNodeVisited = 7;
  f.St->FAvoidCount = 3;
  f.St->_falseFlag = 15;
  TSchemeInfo info;
  info.AvgHeight = 42.0;
  EXPECT_FALSE(f.St->SchemeEvaluate(f.S, 33.0, {}, info));
  EXPECT_DOUBLE_EQ(info.NestAngle, 33.0);
  EXPECT_TRUE(info.FillHoleNest);
  EXPECT_DOUBLE_EQ(info.AvgHeight, 42.0);
  EXPECT_EQ(f.St->FNodeVisited, 7);
  EXPECT_EQ(f.St->FAvoidCount, 3);
  EXPECT_EQ(f.St->_falseFlag, 15);
  EXPECT_EQ(f.St->FGoodNodes->Count(), 0);
  EXPECT_TRUE(f.St->FGoodNodes->History().empty());
}

TEST(SchemeEvaluate, FiguresOfACandidate) {
  TVerdictFixture f;
  // With ratio 2 each copy on the plate counts twice against the shape's amount, so two copies
  // take 4 of 10 and leave 6.
  f.Job.Plate().SetRatio(2);
  f.St->FGravAvgHeight = 100.0;
  TSchemeInfo info;
  const TVPoint2DList trans = {TPoint2D(20, 0), TPoint2D(40, 30)};
  f.St->SchemeEvaluate(f.S, 0.4, trans, info);
  EXPECT_EQ(info.CurrAMount, 10 - 2 * 2);
  // The average height is the mean x of the box centres: the copies at x 20 and 40 have centres at
  // 25 and 45, which gives 35. The absolute height is measured from the candidate's own left edge
  // instead, so 35 - 20 = 15.
  EXPECT_DOUBLE_EQ(info.AvgHeight, 5.0 + 30.0);
  EXPECT_DOUBLE_EQ(info.AbsHeight, 35.0 - 20.0);
  // The far copy at (40, 30) reaches (50, 40), and the near one gives the left and bottom edges.
  // The right edge 50 is also the line right checked next.
  EXPECT_EQ(f.St->FSchemeNestingBnd, TRect2D(20, 0, 50, 40));
  EXPECT_DOUBLE_EQ(f.St->FNestingLineRight, 50.0);
  EXPECT_EQ(f.St->_falseFlag, 0);
}

TEST(SchemeEvaluate, FirstCandidateAfterTheResetWinsUnderEveryCode) {
  struct TCase {
    const char* Name;
    std::uint8_t Selection, Placement;
    std::int32_t RotLimit;
    bool Want;
  };
  // The two rows for code 6 differ in the rotation limit alone. With limit 1 a further rotation is
  // left and the free area lets the turned shape fit, so the candidate is turned down even though
  // no incumbent exists.
  const TCase cases[] = {
      {"code 0", 0, 0, 0, true},
      {"code 1", 1, 0, 0, true},
      {"code 2 with placement 2", 2, 2, 0, true},
      {"code 6 without a further rotation", 6, 0, 0, true},
      {"code 6 when the turned shape still fits", 6, 0, 1, false},
      {"code 7", 7, 0, 0, true},
      {"code 8", 8, 0, 0, true},
      {"code 9", 9, 0, 0, true},
      {"code 10", 10, 0, 0, true},
      {"code 13", 13, 0, 0, true},
      {"code 16", 16, 0, 0, true},
      {"code 18", 18, 5, 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVerdictFixture f;
    f.S->SetRotLimitValue(c.RotLimit);
    f.St->FSelectionHeuristics = c.Selection;
    f.St->FPlacementHeuristics = c.Placement;
    f.Estimator().FCurrEmptyArea = 20000.0;  // the cheap room test passes
    TSchemeInfo info;
    EXPECT_EQ(f.St->SchemeEvaluate(f.S, 0.0, {TPoint2D(0, 0)}, info), c.Want);
    // The free area of 20000 has to settle the room question by itself. A call to the engine here
    // would mean that the cheap test no longer comes first.
    EXPECT_EQ(f.EngineCalls(), 0);
  }
}

TEST(SchemeEvaluate, StartSelection3AlwaysWins) {
  TVerdictFixture f;
  // The incumbent is given by its translations, its average height and its line right. For a 10
  // wide copy at x 0 these are the centre 5 and the right edge 10; the candidate at 150 has its
  // centre at 155 and would lose by height.
  f.Incumbent({TPoint2D(0, 0)}, 5.0, 10.0);
  f.St->FStartSelection3 = true;
  f.St->FAlterTimes = 4;
  TSchemeInfo info;
  // Far right of the incumbent, still chosen.
  EXPECT_TRUE(f.St->SchemeEvaluate(f.S, 0.0, {TPoint2D(150, 0)}, info));
  // Winning this way also has side effects: the alternation count goes up by one and the break
  // signal is raised.
  EXPECT_EQ(f.St->FAlterTimes, 5);
  EXPECT_TRUE(f.St->FBreakSignal);
}

TEST(SchemeEvaluate, UnionRuleOfCode10) {
  struct TCase {
    const char* Name;
    double CandX, IncX, GravAvg;
    bool Want;
  };
  // A placed 10 × 10 part at the origin; the candidate and the incumbent are 10 × 10 copies.
  const TCase cases[] = {
      {"candidate over the placed part grows the union less", 0, 100, 2, true},
      {"half over it", 5, 100, 2, true},
      {"equal growth: by height, candidate right", 200, 100, 2, false},
      {"equal growth: by height, candidate left", 200, 100, 300, true},
      {"candidate grows it more, though further left", 200, 0, 300, false},
  };
  // A part covers x 0 to 10. A candidate at 0 adds no area to the union and one at 5 adds 50,
  // against 100 for an incumbent at 100. At 200 the candidate adds 100 too, so its centre 205 is
  // compared with the incumbent's height, losing to 2 and beating 300.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVerdictFixture f;
    f.Job.PlaceOnPlate(f.Filler, TPoint2D(0, 0));
    TAreaEnlighten& est = f.Estimator();
    est.FCalcUnion = true;
    est.RegisterPlate(&f.Job.Plate());
    f.Incumbent({TPoint2D(c.IncX, 0)}, c.GravAvg, c.IncX + 10);
    // The incumbent did not come from an evaluation here, so its union figure is seeded by hand.
    // The plate must be registered and the incumbent set before this line, as the figure is
    // computed from both.
    f.St->FUnionBoundUpdated = est.UnionWithRect(f.St->FSchemeBnd);
    f.St->FSelectionHeuristics = 10;
    // One part is on the plate and the count at the start of the iteration is 0, so that part
    // belongs to this iteration and the union rule applies.
    f.St->FIterPlateInitCount = 0;
    TSchemeInfo info;
    EXPECT_EQ(f.St->SchemeEvaluate(f.S, 0.0, {TPoint2D(c.CandX, 0)}, info), c.Want);
  }
  // Nothing placed in this iteration yet: by height alone.
  TVerdictFixture f;
  f.Job.PlaceOnPlate(f.Filler, TPoint2D(0, 0));
  f.Incumbent({TPoint2D(100, 0)}, 2, 110);
  f.St->FSelectionHeuristics = 10;
  // The count now equals the one part on the plate. The candidate lies right over that part and
  // would win on union growth, but by height its centre 5 loses to the incumbent's 2.
  f.St->FIterPlateInitCount = 1;
  TSchemeInfo info;
  EXPECT_FALSE(f.St->SchemeEvaluate(f.S, 0.0, {TPoint2D(0, 0)}, info));
}

TEST(SchemeEvaluate, LooseRowOfCode1RecommendsItsAngleOnce) {
  struct TCase {
    const char* Name;
    double Step;
    std::int32_t Before, After;
    bool Break;
  };
  // Two copies of a 10 × 10 part one above the other: r = the scattered box area / 2 / 100.
  const TCase cases[] = {
      {"overlapping boxes, r = 0.6: recommended", 1, -1, 30, true},
      {"an angle already recommended stays", 1, 90, 90, true},
      {"r = 2.5: no break", 20, -1, -1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVerdictFixture f;
    f.Estimator().RegisterPlate(&f.Job.Plate());
    f.Incumbent({TPoint2D(100, 0)}, 105, 110);
    f.St->FDecideShape = f.Filler;
    f.St->FSelectionHeuristics = 1;
    // An angle of -1 stands for no recommendation yet. In the first row the candidate's 30.4 is
    // stored as the whole number 30, while the 90 of the second row must survive although the
    // break signal is raised there as well.
    f.Filler->RecommendAngle() = TPartBetterAngle::Create(c.Before, nullptr);
    TSchemeInfo info;
    const bool v = f.St->SchemeEvaluate(f.Filler, 30.4, {TPoint2D(0, 0), TPoint2D(0, c.Step)}, info);
    EXPECT_EQ(f.St->FBreakSignal, c.Break);
    if (c.Break) {
      EXPECT_TRUE(v);
    }
    EXPECT_EQ(f.Filler->RecommendAngle().BetterAngle, c.After);
    // The plate is checked just for the row that writes a new recommendation. In the row that
    // starts at 90 the entry was created with a null plate and is kept.
    if (c.Before == -1 && c.Break) {
      EXPECT_EQ(f.Filler->RecommendAngle().ForPlate, &f.Job.Plate());
    }
  }
}

TEST(SchemeEvaluate, ExploredRepeatLosesUnlessItsListsCarryFarMore) {
  struct TCase {
    const char* Name;
    std::size_t CandOther, IncOther;
    bool Want;
  };
  // The main translation list counts as one more on each side, so 10 and 3 additional lists
  // compare as 11 against 4, a ratio of 2.75. With 4 and 3 it is 5 / 4 = 1.25, which must be
  // exceeded and not merely reached.
  const TCase cases[] = {
      {"no additional lists", 0, 0, false},
      {"far more copies: 11 against 4", 10, 3, true},
      {"ratio exactly 1.25 is not enough", 4, 3, false},
      {"the incumbent carries more", 3, 10, false},
      {"only two lists on the candidate", 2, 10, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVerdictFixture f;
    TResultManager& mgr = *f.Job.Add->FResultManager;
    f.Job.Decide(f.S, 0.0);
    // Going back to the root after the decision makes the decided node an explored child, so
    // evaluating the same shape at the same angle counts as a repeat.
    mgr.FCurrNode = mgr.FRoot;
    mgr.FCheckAvoid = true;
    f.Incumbent({TPoint2D(150, 0)}, 155.0, 160.0);
    f.St->FCurrOtherTranses->assign(c.CandOther, TVPoint2DList{TPoint2D()});
    f.St->FOtherTranses->assign(c.IncOther, TVPoint2DList{TPoint2D()});
    TSchemeInfo info;
    // Far left of the incumbent: it would win on height.
    EXPECT_EQ(f.St->SchemeEvaluate(f.S, 0.0, {TPoint2D(0, 0)}, info), c.Want);
    EXPECT_EQ(f.St->FNodeVisited, 0);
    // The avoid count rises in each row, also in the one where the candidate wins on its lists, so
    // it counts repeats met and not candidates rejected.
    EXPECT_EQ(f.St->FAvoidCount, 1);
  }
}

TEST(SchemeEvaluate, AvoidFlagCases) {
  struct TCase {
    const char* Name;
    bool LastRot;
    std::int32_t RotLimit;
    bool Lock;
    bool Want;
  };
  // No incumbent, a repeat of the explored child: with the avoid flag set G5 rejects it,
  // otherwise the reset heights let it win.
  const TCase cases[] = {
      {"last rotation without incumbent: clear", true, 2, false, true},
      {"further rotations left: set", false, 2, false, false},
      {"no rotation limit: count 1 is not below 1", false, 0, false, true},
      {"set, but a locked shape at its last count", false, 1, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVerdictFixture f;
    TResultManager& mgr = *f.Job.Add->FResultManager;
    f.Job.Decide(f.S, 0.0);
    mgr.FCurrNode = mgr.FRoot;
    mgr.FCheckAvoid = true;
    // Limit, lock and last-rotation flag are the inputs that vary between the rows. The lock row
    // has the limit 1 equal to the count 1, which lets the candidate through although its avoid
    // flag is set.
    f.S->SetRotLimitValue(c.RotLimit);
    f.S->SetIsLock(c.Lock);
    f.St->FIsLastRot = c.LastRot;
    f.Estimator().FCurrEmptyArea = 20000.0;
    TSchemeInfo info;
    EXPECT_EQ(f.St->SchemeEvaluate(f.S, 0.0, {TPoint2D(0, 0)}, info), c.Want);
    EXPECT_EQ(f.St->FNodeVisited, 0);
  }
}

// The three steps share one fixture and build on each other: the rotation limit set in the second
// step still holds in the third, and the engine calls add up from the start.
TEST(SchemeEvaluate, NextAngleCanNestAsksTheEngineOnlyWhenTheCheapTestFails) {
  TVerdictFixture f;
  // No rotation left.
  f.Estimator().FCurrEmptyArea = 20000.0;
  EXPECT_FALSE(f.St->NextAngleCanNest(f.S, 0.0));
  EXPECT_EQ(f.EngineCalls(), 0);
  // Room by area and box.
  f.S->SetRotLimitValue(1);
  EXPECT_TRUE(f.St->NextAngleCanNest(f.S, 0.0));
  EXPECT_EQ(f.EngineCalls(), 0);
  // Too little free area: the engine's region decides.
  f.Estimator().FCurrEmptyArea = 600.0;
  (void)f.St->NextAngleCanNest(f.S, 0.0);
  // The answer of the engine's region is not checked, just that it was asked once. A free area of
  // 600 is too small for the cheap test, where 20000 was enough.
  EXPECT_EQ(f.EngineCalls(), 1);
}

TEST(SchemeEvaluate, ColumnMeasures) {
  TVerdictFixture f;
  // A single copy forms no column, and MaxS is returned in place of a height. With the rectangle
  // array flag set further down, a list of two copies gives MaxS as well.
  EXPECT_EQ(f.St->ColumnRestHeight({TPoint2D(0, 0)}), MaxS);
  EXPECT_DOUBLE_EQ(f.St->ColumnRestHeight({TPoint2D(0, 0), TPoint2D(0, 50), TPoint2D(0, 20)}), 100.0 - 30.0);
  f.St->FUseRectArray = 1;
  EXPECT_EQ(f.St->ColumnRestHeight({TPoint2D(0, 0), TPoint2D(0, 20)}), MaxS);
  // The strip test applies only to a box between half and 0.66 of the plate height.
  f.St->FSchemeNestingBnd = TRect2D(50, 0, 60, 40);
  // On a plate 100 high the range runs from 50 to 66. The box 40 high falls below it and gives
  // false without regard to the empty plate; the box 60 high is inside, and its strip is found
  // empty.
  EXPECT_FALSE(f.St->ColumnStripEmpty());
  f.St->FSchemeNestingBnd = TRect2D(50, 0, 60, 60);
  EXPECT_TRUE(f.St->ColumnStripEmpty());
}


TEST(SchemeEvaluate, RoomLeftRules) {
  using TCall = TTestScatter::TVerdictCall;
  const TRuleCase cases[] = {
      {"R1: heights still reset", [](TVerdictFixture& f, TCall& c) {
         // MaxD is the reset value of the incumbent's height. Since d is the candidate's height
         // less the incumbent's, it must be set to match, here 5 - MaxD.
         f.St->FGravAvgHeight = MaxD;
         c.d = 5.0 - MaxD;
         Counts(c, 1, 0);
       }, true},
      {"R3 without incumbent decides for the candidate", [](TVerdictFixture& f, TCall& c) {
         f.St->FArrayMode = 1;
         // Counts takes the candidate's copies first and the incumbent's second; a 0 in second
         // place means that there is no incumbent. The positive d below would otherwise speak
         // against the candidate.
         Counts(c, 1, 0);
         Lines(c, 10, 0, 20);
         c.d = 5.0;
       }, true},
      {"R3: line right per copy", [](TVerdictFixture& f, TCall& c) {
         f.St->FArrayMode = 1;
         Counts(c, 1, 2);
         // Lines takes the last line's right edge lR, then the incumbent's line right and then the
         // candidate's. Per copy the candidate needs 60 / 1 = 60 and the incumbent 100 / 2 = 50,
         // so the candidate loses.
         Lines(c, 0, 100, 60);
       }, false},
      {"R5 counts 12 % apart or more: d < 0", [](TVerdictFixture&, TCall& c) {
         Counts(c, 1, 2);
         Lines(c, 50, 60, 60);
         c.d = -1.0;
       }, true},
      {"R5 counts 12 % apart or more: d > 0", [](TVerdictFixture&, TCall& c) {
         Counts(c, 1, 2);
         Lines(c, 50, 60, 60);
         c.d = 1.0;
       }, false},
      {"R5.8 close counts rank by line right per copy", [](TVerdictFixture&, TCall& c) {
         Counts(c, 1, 1);
         // Measured from lR 50, the candidate needs 10 for its copy and the incumbent 15. That
         // outweighs d = 1, which would decide against the candidate if the counts were far apart.
         Lines(c, 50, 65, 60);
         c.d = 1.0;
       }, true},
      {"R5.4 the narrowest shape no longer fits", [](TVerdictFixture& f, TCall& c) {
         f.St->FWidthSortList->Clear();
         // The narrowest shape is 30 wide and the remaining width is 20, so nothing fits beside
         // the line any more. The candidate then wins with fewer copies and a worse height.
         f.St->FWidthSortList->Add(std::make_unique<TId2Width>(0, 30.0));
         f.St->FLeastWidthId = 0;
         f.St->FRectRatio = 0;
         f.St->FAnglePartBnd = c.AB = TRect2D(0, 0, 12, 10);
         Counts(c, 1, 2);
         c.rem = 20.0;
         c.d = 1.0;
       }, true},
      {"R6.4 more copies, passes lR while the incumbent does not", [](TVerdictFixture&, TCall& c) {
         c.Info->CurrAMount = 8;
         Counts(c, 2, 1);
         Lines(c, 50, 40, 60);
         c.d = 4.0;
       }, false},
      {"R7.4 without incumbent decides for the candidate", [](TVerdictFixture&, TCall& c) {
         c.Info->CurrAMount = 10;
         Counts(c, 1, 0);
         c.d = 5.0;
       }, true},
      {"R7.9 close counts, candidate further left by line right", [](TVerdictFixture& f, TCall& c) {
         c.Info->CurrAMount = 10;
         f.St->FGravAbsHeight = 20.0;
         c.Info->AbsHeight = 10.2;
         Counts(c, 1, 2);
         Lines(c, 50, 80, 60);
       }, true},
      {"R7.10 fewer copies, height per copy worse by a thirtieth of the width", [](TVerdictFixture& f, TCall& c) {
         c.Info->CurrAMount = 10;
         f.St->FGravAbsHeight = 20.0;
         // Height per copy is 11 / 1 against 20 / 2 = 10. Being worse by 1 exceeds a thirtieth of
         // the width, 10 / 30 or about 0.33. The R7.9 row uses 10.2, worse by 0.2 only, so there
         // the line right decides.
         c.Info->AbsHeight = 11.0;
         Counts(c, 1, 2);
         Lines(c, 50, 80, 60);
       }, false},
  };
  for (const TRuleCase& c : cases) RunRoomLeft(c, false);
  // R5.4 also ends the rules with the break signal.
  TVerdictFixture f;
  // The R5.4 setup is repeated with a direct call, so that the break signal can be read from the
  // fixture after the verdict.
  f.St->FWidthSortList->Clear();
  f.St->FWidthSortList->Add(std::make_unique<TId2Width>(0, 30.0));
  f.St->FLeastWidthId = 0;
  f.St->FRectRatio = 0;
  f.St->FGravAvgHeight = 50.0;
  f.St->FLeastShapeAmount = 9;
  f.St->FAnglePartBnd = TRect2D(0, 0, 12, 10);
  TSchemeInfo info;
  info.CurrAMount = 9;
  TVPoint2DList trans = {TPoint2D(0, 0)};
  TTestScatter::TVerdictCall call = BaseCall(f, trans, info);
  Counts(call, 1, 2);
  call.rem = 20.0;
  call.d = 1.0;
  EXPECT_TRUE(f.St->RoomLeftRules(call));
  EXPECT_TRUE(f.St->FBreakSignal);
  // An index outside the width list makes the rule not apply.
  f.St->FBreakSignal = false;
  // The width list holds one entry, so index 5 is out of range. The rule must then be passed over
  // without reading the list, which turns the verdict and leaves the signal down.
  f.St->FLeastWidthId = 5;
  EXPECT_FALSE(f.St->RoomLeftRules(call));
  EXPECT_FALSE(f.St->FBreakSignal);
}

TEST(SchemeEvaluate, RoomLeftRectangleColumnWithoutIncumbent) {
  // R6.2 for a 10 × 30 shape whose column leaves less than 0.2 W beside it.
  using TCall = TTestScatter::TVerdictCall;
  const TRuleCase rule = {"R6.2 without incumbent decides for the candidate", [](TVerdictFixture& f, TCall& c) {
                            c.Info->CurrAMount = 5;
                            // The call keeps just a pointer to this list and the rules run after
                            // the setup has returned, so the list is static to outlive the lambda.
                            static const TVPoint2DList column = {TPoint2D(0, 0), TPoint2D(0, 69)};
                            c.Trans = &column;
                            Counts(c, 2, 0);
                            // The rule needs a shape that counts as a rectangle. A failed ASSERT
                            // leaves this lambda alone, not the whole test, so the rules would
                            // still run afterwards.
                            ASSERT_TRUE(f.S->SimilarToRect(true));
                            f.St->FLineLeft = 0.0;
                            Lines(c, 0, 0, 10);
                            c.d = 1.0;
                          },
                          true};
  RunRoomLeft(rule, false, 10, 30);
}

TEST(SchemeEvaluate, NearlyFullRules) {
  using TCall = TTestScatter::TVerdictCall;
  // A 10 × 60 shape; T4's entry holds with |d| < W / 8 and B = lR + 10 lies left of both lines.
  auto t4t5 = [](double d) {
    // The value d is captured by copy because the returned setup runs after t4t5 has ended. With W
    // = 10 the limit W / 8 is 1.25, so d = -0.5 enters T4 and d = -2 does not.
    return [d](TVerdictFixture& f, TCall& c) {
      f.Job.PlaceOnPlate(f.Filler, TPoint2D(0, 0));
      f.Estimator().FCurrEmptyArea = 1e6;
      f.St->FAutoNestCount = 0;
      f.St->FGravAvgHeight = 10.0;
      // The incumbent's list gets six entries to agree with the count of 6 passed to Counts below.
      f.St->FTranses->assign(6, TPoint2D());
      Counts(c, 1, 6);
      Lines(c, 10, 30, 40);
      c.d = d;
    };
  };
  auto t6 = [](double iR, double cR) {
    // Equal counts and d = 0 leave nothing but the two line rights to tell the sides apart, each
    // compared with lR 50.
    return [iR, cR](TVerdictFixture& f, TCall& c) {
      f.St->FTranses->assign(2, TPoint2D());
      Counts(c, 2, 2);
      Lines(c, 50, iR, cR);
      c.d = 0.0;
    };
  };
  const TRuleCase cases[] = {
      {"T4 computes B without deciding: T5 tests B < 1.4 and is skipped", t4t5(-0.5), true},
      {"without T4, T5.3 decides on q", t4t5(-2.0), false},
      {"T6: candidate behind lR, incumbent past it", t6(60, 40), true},
      {"T6: candidate past lR, incumbent behind it", t6(40, 60), false},
      {"T10 without incumbent after the reset", [](TVerdictFixture& f, TCall& c) {
         f.St->FGravAvgHeight = MaxD;
         Counts(c, 1, 0);
         c.d = 5.0 - MaxD;
       }, true},
  };
  // The second argument selects the nearly-full rules, where the room-left cases pass false.
  for (const TRuleCase& c : cases) RunRoomLeft(c, true, 10, 60);
}

TEST(SchemeEvaluate, MarkedIncumbentIsRecordedAboveReducedLevel) {
  for (std::int32_t level : {1, 0}) {
    SCOPED_TRACE(level);
    TVerdictFixture f;
    f.S->SetFill(0.7);
    f.St->FNestParam.StrategyLevel = level;
    f.St->FLastLineRight = 0.0;
    f.St->FLeastShapeAmount = 9;
    // The height 17 is chosen freely, as a copy at x 28 has its centre at 33. It puts the
    // candidate's centre 25 behind by 8, while the candidate's right edge 30 stays left of 38.
    f.Incumbent({TPoint2D(28, 0)}, 17.0, 38.0);
    TSchemeInfo info;
    // d = 8: behind on height, ahead by line right per copy; R5.8 marks the incumbent.
    EXPECT_TRUE(f.St->SchemeEvaluate(f.S, 0.0, {TPoint2D(20, 0)}, info));
    // The mark is set at both levels. The strategy level decides just whether the beaten incumbent
    // is also kept as an option.
    EXPECT_EQ(f.St->_falseFlag, 15);
    if (level == 0) {
      EXPECT_EQ(f.St->FGoodNodes->Count(), 0);
      continue;
    }
    ASSERT_EQ(f.St->FGoodNodes->Count(), 1);
    const TNestedOption& o = *(*f.St->FGoodNodes)[0];
    EXPECT_EQ(o.FOptionType, 1);
    EXPECT_EQ(o.FPriority, 3);
    EXPECT_EQ(o.FTranses, TVPoint2DList{TPoint2D(28, 0)});
  }
}

TEST(SchemeEvaluate, ReferencePairLoserAtMostTwice) {
  TVerdictFixture f;
  f.St->FNestParam.StrategyLevel = 0;
  f.Incumbent({TPoint2D(100, 0)}, 105.0, 110.0);
  const TVPoint2DList trans = {TPoint2D(20, 0)};
  TSchemeInfo info;
  TTestScatter::TVerdictCall call = BaseCall(f, trans, info);
  // The flag is set by hand to mark the reference pair, so AddGoodOptions can be tested without a
  // full evaluation. Its first argument is the verdict: true stores the incumbent as the loser,
  // false the candidate.
  f.St->_falseFlag = -16;
  f.St->AddGoodOptions(true, call);  // the incumbent lost
  f.St->AddGoodOptions(false, call);  // the candidate lost
  ASSERT_EQ(f.St->FGoodNodes->Count(), 2);
  EXPECT_EQ(f.St->FGoodNodes->HistoryCount(6), 2);
  std::vector<double> firstX;
  for (std::int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ((*f.St->FGoodNodes)[i]->FOptionType, 6);
    EXPECT_EQ((*f.St->FGoodNodes)[i]->FPriority, 4);
    firstX.push_back((*f.St->FGoodNodes)[i]->FTranses[0].x);
  }
  // Sorting makes the check independent of the order in which the option list keeps its entries.
  std::sort(firstX.begin(), firstX.end());
  EXPECT_EQ(firstX, (std::vector<double>{20.0, 100.0}));
  // The third loser has a translation not stored before, so the unchanged count comes from the
  // limit of two for option type 6 and not from a duplicate.
  f.St->FTranses->assign(1, TPoint2D(70, 0));
  f.St->AddGoodOptions(true, call);
  EXPECT_EQ(f.St->FGoodNodes->Count(), 2);
  // R: the narrowest shape still to nest.
  EXPECT_DOUBLE_EQ(f.St->_d1, 10.0);
}

TEST(SchemeEvaluate, TurnedSingleCopyRecordedOnlyUnderAllConditions) {
  // A 20 × 20 shape on a 150 × 100 plate with six parts; R = the shape's width 20.
  struct TCase {
    const char* Name;
    bool Verdict;
    double d, Angle, cR, iR;
    std::int32_t Placed;
    int Want;  // 0 none, 1 the candidate, 2 the incumbent
  };
  // Each rejected row breaks one condition, mostly right at its limit. The candidate must leave
  // less than 20 / 5 = 4 of the plate: 150 - 148 = 2 passes, 150 - 146 = 4 fails. It must lie at
  // least 10 further right: 13 passes, 9 fails. The incumbent must leave less than R = 20: 15
  // passes, 20 fails. The loss must exceed 0.3 × 20 = 6: 10 passes, 5 fails.
  const TCase cases[] = {
      {"candidate lost, both near the plate end", false, 10, 180, 148, 135, 6, 1},
      {"turned by 90 only", false, 10, 90, 148, 135, 6, 0},
      {"five parts on the plate", false, 10, 180, 148, 135, 5, 0},
      {"candidate leaves a strip of W / 5", false, 10, 180, 146, 135, 6, 0},
      {"candidate not half a width further right", false, 10, 180, 148, 139, 6, 0},
      {"incumbent leaves R", false, 10, 180, 148, 130, 6, 0},
      {"loss within 0.3 W", false, 5, 180, 148, 135, 6, 0},
      {"incumbent lost, both near the plate end", true, -10, 180, 135, 148, 6, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVerdictFixture f(20, 20, 150, 100);
    for (std::int32_t i = 0; i < c.Placed; ++i) f.Job.PlaceOnPlate(f.Filler, TPoint2D(20.0 * i, 0));
    // The line right less the width 20 gives the translation, so the stored option can be traced
    // back to its side by x at the end.
    f.Incumbent({TPoint2D(c.iR - 20, 80)}, 50.0, c.iR);
    f.St->FDecideAngle = c.Angle;
    const TVPoint2DList trans = {TPoint2D(c.cR - 20, 0)};
    TSchemeInfo info;
    TTestScatter::TVerdictCall call = BaseCall(f, trans, info);
    call.k = c.Placed;
    call.cR = c.cR;
    call.iR = c.iR;
    call.d = c.d;
    f.St->AddGoodOptions(c.Verdict, call);
    if (c.Want == 0) {
      EXPECT_EQ(f.St->FGoodNodes->Count(), 0);
      continue;
    }
    ASSERT_EQ(f.St->FGoodNodes->Count(), 1);
    const TNestedOption& o = *(*f.St->FGoodNodes)[0];
    EXPECT_EQ(o.FOptionType, 1);
    EXPECT_EQ(o.FPriority, 2);
    EXPECT_DOUBLE_EQ(o.FTranses[0].x, c.Want == 1 ? c.cR - 20 : c.iR - 20);
    // Each side has its own flag: _nestb1 is set when the candidate is recorded and _nestb2 when
    // the incumbent is.
    EXPECT_EQ(c.Want == 1 ? f.St->_nestb1 : f.St->_nestb2, true);
  }
}

}  // namespace
}  // namespace quorvan::test
