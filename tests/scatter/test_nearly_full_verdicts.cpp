// Placement verdicts on a nearly full plate: the rules that decide before the last comparison of
// average heights. Each case pairs with the verdict the later rules would give, so a rule that
// does not fire shows.
#include <gtest/gtest.h>

#include "jobmodel/parts/NestPart.h"
#include "scatter/VerdictTestUtil.h"

namespace quorvan::test {
namespace {

using TCall = TTestScatter::TVerdictCall;

// Incumbent of m copies (where they lie does not matter to these rules).
void Incumbents(TVerdictFixture& f, TCall& c, double n, double m) {
  // Only the length of this list carries information, so the m copies all sit at the origin. m
  // must be a whole number, as the cast would drop a fraction.
  f.St->FTranses->assign(static_cast<std::size_t>(m), TPoint2D());
  Counts(c, n, m);
}

TEST(NearlyFullVerdicts, RulesOnASquareShape) {
  // A 10 × 10 shape on a 200 × 100 plate; the incumbent's average height 50 (RunRoomLeft), the
  // candidate's 50 + d.
  static const TVPoint2DList tallColumn = {TPoint2D(0, 0), TPoint2D(0, 50), TPoint2D(0, 99)};
  // These lists are static because the lambdas below capture nothing and still take their
  // addresses. Both rows hold six copies, so only the spacing tells them apart: 5 is tight for a
  // shape 10 high, 9.5 is nearly a full height.
  static const TVPoint2DList tightRow = {TPoint2D(10, 0), TPoint2D(10, 5), TPoint2D(10, 10),
                                         TPoint2D(10, 15), TPoint2D(10, 20), TPoint2D(10, 25)};
  static const TVPoint2DList looseRow = {TPoint2D(10, 0), TPoint2D(10, 9.5), TPoint2D(10, 19),
                                         TPoint2D(10, 28.5), TPoint2D(10, 38), TPoint2D(10, 47.5)};
  const TRuleCase cases[] = {
      {"T1: a revisited branch keeps the candidate", [](TVerdictFixture& f, TCall& c) {
         // The candidate averages 55 against 50, which the last rule refuses, so a true verdict
         // can only come from the branch rule.
         f.St->FNodeVisited = -1;
         f.St->FBranchIdx = 0;
         Incumbents(f, c, 1, 2);
         c.d = 5.0;
       }, true},
      {"T1 off the branch: the last rule", [](TVerdictFixture& f, TCall& c) {
         f.St->FNodeVisited = -1;
         f.St->FBranchIdx = -1;
         Incumbents(f, c, 1, 2);
         c.d = 5.0;
       }, false},
      {"T2: a plate-high column, less plate per copy than the incumbent", [](TVerdictFixture& f, TCall& c) {
         // The lines run from 0 to 40 for the incumbent and to 50 for the candidate: 40 / 2 = 20
         // per copy against 50 / 3 = 16.7, so the candidate wins although its average height is
         // greater.
         Incumbents(f, c, 3, 2);
         c.Trans = &tallColumn;
         Lines(c, 0, 40, 50);
         c.d = 5.0;
       }, true},
      {"T2: a plate-high column, more plate per copy", [](TVerdictFixture& f, TCall& c) {
         // The incumbent's line is now 30, or 15 per copy, below the candidate's 16.7. The
         // candidate's average of 45 would win under the last rule, so the refusal comes from this
         // one.
         Incumbents(f, c, 3, 2);
         c.Trans = &tallColumn;
         Lines(c, 0, 30, 50);
         c.d = -5.0;
       }, false},
      {"T3.2: far ahead, tall, leaving a wider strip than the incumbent", [](TVerdictFixture& f, TCall& c) {
         // The candidate's line stops at 20, the incumbent's at 60, and the candidate's box is 90
         // of the plate's 100 high.
         Incumbents(f, c, 1, 1);
         Lines(c, 0, 60, 20);
         c.CB = TRect2D(10, 0, 20, 90);
         c.IB = TRect2D(20, 0, 60, 50);
         c.d = 5.0;
       }, true},
      {"T3.2 for a lower candidate: the last rule", [](TVerdictFixture& f, TCall& c) {
         // Only the box height changes, from 90 to 80, which is enough to switch the rule off and
         // let the average of 55 lose.
         Incumbents(f, c, 1, 1);
         Lines(c, 0, 60, 20);
         c.CB = TRect2D(10, 0, 20, 80);
         c.IB = TRect2D(20, 0, 60, 50);
         c.d = 5.0;
       }, false},
      {"T5.1: six tight copies where the incumbent lays one", [](TVerdictFixture& f, TCall& c) {
         // Six copies add 12 of length where the incumbent adds 10 for one. The average of 150
         // keeps T7 silent as well: 150 / 6 = 25 is not under half of 50.
         f.Job.PlaceOnPlate(f.Filler, TPoint2D(150, 80));
         f.Estimator().FCurrEmptyArea = 1e6;
         Incumbents(f, c, 6, 1);
         c.Trans = &tightRow;
         Lines(c, 10, 20, 22);
         c.d = 100.0;
       }, true},
      {"T5.1 with a loose row: the last rule", [](TVerdictFixture& f, TCall& c) {
         f.Job.PlaceOnPlate(f.Filler, TPoint2D(150, 80));
         f.Estimator().FCurrEmptyArea = 1e6;
         Incumbents(f, c, 6, 1);
         c.Trans = &looseRow;
         Lines(c, 10, 20, 22);
         c.d = 100.0;
       }, false},
      {"T5.3: one copy using four times the incumbent's length per copy", [](TVerdictFixture& f, TCall& c) {
         // The candidate uses 19 − 10 = 9 for one copy, the incumbent 12 / 6 = 2, a ratio of 4.5.
         // The average of −50 is no real height; it only makes the later rules favour the
         // candidate.
         f.Job.PlaceOnPlate(f.Filler, TPoint2D(150, 80));
         f.Estimator().FCurrEmptyArea = 1e6;
         Incumbents(f, c, 1, 6);
         Lines(c, 10, 22, 19);
         c.d = -100.0;
       }, false},
      {"T5.3 below four times: the last rule", [](TVerdictFixture& f, TCall& c) {
         // A line at 17 gives 7 against 2, a ratio of 3.5, so the rule stays out and the low
         // average wins.
         f.Job.PlaceOnPlate(f.Filler, TPoint2D(150, 80));
         f.Estimator().FCurrEmptyArea = 1e6;
         Incumbents(f, c, 1, 6);
         Lines(c, 10, 22, 17);
         c.d = -100.0;
       }, true},
      {"T7: four copies whose height per copy is under half the incumbent's", [](TVerdictFixture& f, TCall& c) {
         // 70 / 4 = 17.5 per copy is under 25, half of the incumbent's 50, so the higher average
         // of 70 does not count against the candidate.
         Incumbents(f, c, 4, 1);
         Lines(c, 10, 30, 30);
         c.d = 20.0;
       }, true},
      {"T7: one copy whose height is over twice the incumbent's per copy", [](TVerdictFixture& f, TCall& c) {
         // 40 / 1 is over twice 50 / 4 = 12.5, so the candidate loses even though 40 is below 50.
         Incumbents(f, c, 1, 4);
         Lines(c, 10, 30, 30);
         c.d = -10.0;
       }, false},
      {"T8: nearly the same height, clearly less line right", [](TVerdictFixture& f, TCall& c) {
         // Equal copy counts leave the averages 51.1 and 50 close together, and the line at 30
         // instead of 40 decides.
         Incumbents(f, c, 2, 2);
         Lines(c, 10, 40, 30);
         c.d = 1.1;
       }, true},
      {"T8 not for selection code 2: the last rule", [](TVerdictFixture& f, TCall& c) {
         // Same numbers as the case before; with this code the shorter line no longer helps and
         // 51.1 loses to 50.
         f.St->FSelectionHeuristics = 2;
         Incumbents(f, c, 2, 2);
         Lines(c, 10, 40, 30);
         c.d = 1.1;
       }, false},
  };
  for (const TRuleCase& c : cases) RunRoomLeft(c, true);
}

TEST(NearlyFullVerdicts, ThinShapesWeighPlatePerCopyAgainstTheirBox) {
  // Fill ratio 0.3 (T9); the line right near the plate's end keeps T7 out. The minimum-area box
  // of the 10 × 10 outline is 100 square units.
  const TRuleCase cases[] = {
      {"T9.1: the candidate takes twice the plate per copy", [](TVerdictFixture& f, TCall& c) {
         // The incumbent uses 2 × 100 / 4 = 50 of plate per copy, the candidate 1.5 × 100 = 150.
         // Its average of 48 would win otherwise.
         Incumbents(f, c, 1, 4);
         c.FR = 0.3;
         Lines(c, 195, 197, 196.5);
         c.d = -2.0;
       }, false},
      {"T9.1 for a full shape: the last rule", [](TVerdictFixture& f, TCall& c) {
         Incumbents(f, c, 1, 4);
         c.FR = 0.5;
         Lines(c, 195, 197, 196.5);
         c.d = -2.0;
       }, true},
      {"T9.2: the incumbent takes twice the plate per copy", [](TVerdictFixture& f, TCall& c) {
         // The mirror case: 50 per copy for the candidate, 150 for the incumbent, with an average
         // of 52 that the last rule would refuse.
         Incumbents(f, c, 4, 1);
         c.FR = 0.3;
         Lines(c, 195, 196.5, 197);
         c.d = 2.0;
       }, true},
      {"T9.2 for a full shape: the last rule", [](TVerdictFixture& f, TCall& c) {
         Incumbents(f, c, 4, 1);
         c.FR = 0.5;
         Lines(c, 195, 196.5, 197);
         c.d = 2.0;
       }, false},
  };
  for (const TRuleCase& c : cases) RunRoomLeft(c, true);
}

TEST(NearlyFullVerdicts, SingleTallCopyLosesBesideAnEmptyStrip) {
  // A 5 × 60 shape, the incumbent 5 copies far behind; the candidate's box 60 of 100 high.
  struct TCase {
    const char* Name;
    double StripHeight;
    bool Want;
  };
  const TCase cases[] = {{"empty strip: T3.1", 60, false}, {"no strip to test: T7", 40, true}};
  for (const TCase& k : cases) {
    const TRuleCase rule = {k.Name, [&](TVerdictFixture& f, TCall& c) {
                              // With an average of 50 − 46 = 4 for one copy against 50 / 5 = 10,
                              // T7 accepts the candidate (4 is under 5). A false verdict therefore
                              // shows that the strip rule ran first.
                              Incumbents(f, c, 1, 5);
                              // The strip is 5 wide like the shape. At height 60 it could hold one
                              // more copy; at 40 it is too low, so T3.1 has nothing to test.
                              f.St->FSchemeNestingBnd = TRect2D(50, 0, 55, k.StripHeight);
                              Lines(c, 0, 60, 100);
                              c.d = -46.0;
                            },
                            k.Want};
    RunRoomLeft(rule, true, 5, 60);
  }
}

}  // namespace
}  // namespace quorvan::test
