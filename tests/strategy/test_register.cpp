// Loss evaluation and registration of decided placements.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/RegisterTestUtil.h"

namespace quorvan::test {
namespace {

// Large enough that the cap of the loss at the empty area has no effect unless a test sets a
// smaller value.
constexpr double BigEmpty = 1e12;

// Common start of the loss tests: a 1000 x 100 plate without parts, three shapes in stock, and a
// strategy standing at the root of the result tree. FCurrEmptyArea is written after OnPlate so
// that the call cannot replace it. The part pointers refer to objects kept by job.
struct TLossJob {
  TLossJob() {
    job.Param.RotStep = 90;
    part = &job.Part(10, 10, 100);
    other = &job.Part(5, 5, 100);
    tall = &job.Part(10, 20, 100);
    job.Plate(1000, 100);
    st = &job.BuildReg();
    job.OnPlate(0);
    job.Add->FAreaEnlighten->FCurrEmptyArea = BigEmpty;
    st->FAMountCount = 1000;
    st->FTotalAmount = 1000;
  }
  TRegJob job;
  TNestPart* part;
  TNestPart* other;
  TNestPart* tall;
  TRegStrategy* st;
};

TEST(LostEvaluate, NoPartsOrNoShapeIsZero) {
  TLossJob j;
  TNestedParts none(false);
  j.st->FDecideShape = j.part;
  EXPECT_EQ(j.st->LostEvaluate(none), 0.0);
  TNestedParts one(false);
  TRegJob::Scheme(*j.part, j.st->FCurrPlate, {{500, 0}}, one);
  j.st->FDecideShape = nullptr;
  EXPECT_EQ(j.st->LostEvaluate(one), 0.0);
  // The list was built without ownership, so it takes over the part here to have it deleted at the
  // end of the test.
  one.SetOwnsObjects(true);
}

// The exact comparison matters: a discount or a cap applied after the strip case would change the
// value. The empty area of 5 is there to show that the cap leaves this negative loss alone.
TEST(LostEvaluate, StripKeepsItsLossThroughTheClosingStep) {
  TLossJob j;
  j.st->Strips.insert(j.part);
  j.st->FDecideShape = j.part;
  TNestedParts one(true);
  TRegJob::Scheme(*j.part, j.st->FCurrPlate, {{500, 0}}, one);
  j.job.Add->FAreaEnlighten->FCurrEmptyArea = 5.0;
  EXPECT_EQ(j.st->LostEvaluate(one), -3.4028234663852886e+38);
}

TEST(LostEvaluate, Blocks) {
  TLossJob j;
  // The block: four 10 x 20 parts spread over a 50 x 20 box (area 1000), net area 800.
  TNestedParts members(true);
  // The step of 40 / 3 leaves gaps of about 3.33 between the 10 wide parts, so the last one ends
  // at 50 and the box is wider than the parts need.
  for (double x : {0.0, 40.0 / 3.0, 80.0 / 3.0, 40.0})
    members.Add(std::make_unique<TNestedPart>(nullptr, j.tall, TPoint2D(x, 0), 0.0));
  TNestPartGroup block(members, false);
  ASSERT_NEAR(block.BoundBox().AreaAbs(), 1000.0, 1e-6);
  TNestedParts parts(true);
  block.GenerateNestedParts(j.st->FCurrPlate, TPoint2D(100, 0), 0.0, parts);
  j.st->FDecideShape = &block;

  struct TCase {
    double Lost;
    double Expected;
  };
  // A stored Lost of 0.00005 is treated as no loss at all, while 1.0 yields a real one. The facts
  // are copied into Blocks, so the entry has to be written again for each case.
  for (const TCase c : {TCase{0.00005, 0.0}, TCase{1.0, 50.0}}) {
    TUtilStrategy::TBlockFacts f;
    f.Lost = c.Lost;
    j.st->Blocks[&block] = f;
    EXPECT_NEAR(j.st->LostEvaluate(parts), c.Expected, 1e-9) << c.Lost;
  }
  // Covering 90 % of the plate (usage 0.93) while the current node is the root.
  j.st->FCurrPlateBnd = TRect2D(0, 0, 1000.0 / 0.9 / 10.0, 10.0);
  TUtilStrategy::TBlockFacts f;
  f.Lost = 1.0;
  f.UsageRate = 0.93;
  j.st->Blocks[&block] = f;
  EXPECT_NEAR(j.st->LostEvaluate(parts), -0.93, 1e-12);
}

// The parts are the same in both runs and only the rotation step differs: a part with no rotations
// at the origin of an empty plate is free with step 90 but costs something with step 270.
TEST(LostEvaluate, FirstPartWithoutRotationOnAnEmptyPlate) {
  for (const auto& [step, zero] : {std::pair{90, true}, std::pair{270, false}}) {
    TLossJob j;
    // Set on the strategy's own parameters, because it has already been built from the job.
    j.st->FNestParam.RotStep = step;
    j.part->SetRotCount(0);
    ASSERT_EQ(j.part->RotCount(), 0);
    j.st->FDecideShape = j.part;
    TNestedParts one(true);
    TRegJob::Scheme(*j.part, j.st->FCurrPlate, {{0, 0}}, one);
    const double loss = j.st->LostEvaluate(one);
    if (zero)
      EXPECT_EQ(loss, 0.0);
    else
      EXPECT_GT(loss, 0.0);
  }
}

TEST(LostEvaluate, TakingEverythingLeftIsNineTenthsAndRaisesNothing) {
  TLossJob j;
  // A previous decision on this plate, then a tall single part that meets every M8 condition.
  j.st->FNestParam.RotStep = 270;
  j.st->FDecideShape = j.part;
  j.st->PlaceOne(j.part, 1.0);
  TNestedParts placed(true);
  TRegJob::Scheme(*j.other, j.st->FCurrPlate, {{0, 0}}, placed);
  j.st->FCurrPlate->PlaceNestedParts(placed, true);
  // Read after the placement, so prev is the node of the earlier decision, whose loss the
  // evaluation below may change.
  TResultTree* prev = j.job.NestTreeOf().FCurrNode;

  TNestedParts one(true);
  TRegJob::Scheme(*j.part, j.st->FCurrPlate, {{20, 0}}, one);
  // The line at 20 is the left edge of the new part, which reaches to 30. That is the added width
  // of 10 in the 10 x 100 below.
  j.st->FLastLineRight = 20.0;
  j.st->FCurrPlateHeight = 15.0;
  j.st->FNestParam.PartGapDist = 0.0;
  // Loss before M7 is 10 x 100 − 100 (M6) = 900; the previous loss lets M8 hold.
  prev->FLost = 895.0;
  j.st->FCompleteCount = 0;
  j.st->FAMountCount = 5;
  const double raised = j.st->LostEvaluate(one);
  EXPECT_NEAR(raised, 900.0, 1e-9);
  // LostEvaluate is not a pure query: it writes to the previous node, here 895 + 179 = 1074.
  EXPECT_NEAR(prev->FLost, 895.0 + 0.2 * 895.0, 1e-9);  // M9 raised it (one part on the plate)
  // Put back by hand, since the first evaluation raised it and the second must start from the same
  // state.
  prev->FLost = 895.0;
  j.st->FAMountCount = 1;  // exactly this part is left
  j.st->FTotalAmount = 1;
  // The single part now uses up the remaining amount, so the loss is 0.9 * 900 = 810 and the
  // previous node is left as it was.
  const double last = j.st->LostEvaluate(one);
  EXPECT_EQ(prev->FLost, 895.0);
  // Both get the same progress discount (no parts placed yet by the count).
  EXPECT_NEAR(last, 0.9 * raised, 1e-9);
  // The plate is emptied while the parts owned by placed still exist; that list goes out of scope
  // before the job does.
  j.st->FCurrPlate->RemoveAll(false, true);
}

// The waste is 40 * 40 - 200 = 1400 and the fill 200 / 1600 = 0.125. The parts end at 40, so a
// line at 40.05 still counts as touched and one at 40.5 does not. In the second case the number of
// heap entries scales the loss: none gives 0, two give half of 1400. With the edge on the line,
// four entries give a quarter.
TEST(LostEvaluate, InsideDecisions) {
  // Two 10 x 10 parts 30 apart: box 40 x 40, hull 200, waste 1400, fill 0.125.
  struct TCase {
    double LineRight;
    std::int32_t HeapEntries;
    double Expected;
  };
  for (const TCase c : {TCase{40.05, 0, 1400.0},   // 0.05 left of the line: right edge on it (I2)
                        TCase{40.5, 0, 0.0},       // left of the line, empty heap (I3)
                        TCase{40.5, 2, 700.0},     // I3 with two heap entries
                        TCase{40.05, 4, 350.0}}) {  // I2, fourth branch of k
    TLossJob j;
    for (std::int32_t i = 0; i < c.HeapEntries; ++i) j.st->PlaceOne(j.other, 1.0);
    // Reset after the heap has been filled, so that the cases differ in heap size and line but not
    // in the count of finished parts.
    j.st->FCompleteCount = 0;
    j.st->FDecideShape = j.part;
    TNestedParts two(true);
    TRegJob::Scheme(*j.part, j.st->FCurrPlate, {{0, 0}, {30, 30}}, two);
    j.st->FLastLineRight = c.LineRight;
    EXPECT_NEAR(j.st->LostEvaluate(two), c.Expected, 1e-9) << c.LineRight << " " << c.HeapEntries;
  }
}

// Four heap entries and an edge on the line, as in the last case above, but a waste of 60 * 10 -
// 200 = 400 instead of 1400. Here the loss drops to zero rather than to a quarter.
TEST(LostEvaluate, SmallWasteWithFullHeapIsFree) {
  TLossJob j;
  for (std::int32_t i = 0; i < 4; ++i) j.st->PlaceOne(j.other, 1.0);
  j.st->FDecideShape = j.part;
  // Two 10 x 10 parts 40 apart in x: box 60 x 10, waste 400.
  TNestedParts two(true);
  TRegJob::Scheme(*j.part, j.st->FCurrPlate, {{0, 0}, {50, 0}}, two);
  j.st->FLastLineRight = 60.0;
  EXPECT_EQ(j.st->LostEvaluate(two), 0.0);
}

// A part alone in the middle of the plate would cost far more than 12.5. The result equals the
// empty area exactly, so no factor is applied after the cap in this case.
TEST(LostEvaluate, NeverAboveTheEmptyArea) {
  TLossJob j;
  j.st->FNestParam.RotStep = 270;
  j.st->FDecideShape = j.part;
  TNestedParts one(true);
  TRegJob::Scheme(*j.part, j.st->FCurrPlate, {{500, 45}}, one);
  j.job.Add->FAreaEnlighten->FCurrEmptyArea = 12.5;
  EXPECT_EQ(j.st->LostEvaluate(one), 12.5);
}

// ---------------------------------------------------------------------------------------------
// Registration

TEST(RegisterResults, EmptyListRegistersNothing) {
  TLossJob j;
  j.st->FDecideShape = j.part;
  // Differs from the stored line on purpose: a registration with parts copies FLineRight to
  // FLastLineRight, and an empty list must not get that far.
  j.st->FLineRight = 77.0;
  const TRect2D box = j.st->FNestedUnionBnd;
  const double line = j.st->FLastLineRight;
  const double corner = j.st->FArrayCornerArea;
  TNestedParts none(false);
  j.st->RegisterResults(j.st->FCurrPlate, none);
  EXPECT_EQ(j.job.NestTreeOf().FCurrNode, j.job.NestTreeOf().FRoot);
  EXPECT_EQ(j.st->FLastLineRight, line);
  EXPECT_EQ(j.st->FNestedUnionBnd, box);
  EXPECT_EQ(j.st->FArrayCornerArea, corner);
}

TEST(RegisterResults, NewNodeTakesThePartsAndItsChoiceFlag) {
  struct TCase {
    bool Block;
    std::int32_t Choices;
    bool OnlyOne;
  };
  // A block counts as the only choice even when there were two, and so does a decision with a
  // single choice. A plain shape with two choices leaves the flag unset.
  for (const TCase c : {TCase{true, 2, true}, TCase{false, 1, true}, TCase{false, 2, false}}) {
    TLossJob j;
    if (c.Block) j.st->Blocks[j.part] = TUtilStrategy::TBlockFacts{};
    j.st->FDecideShape = j.part;
    j.st->FNestChoice = c.Choices;
    j.st->FSelectionHeuristics = 9;
    j.st->FLineRight = 30.0;
    // The list must not own the parts, because the new node takes them over and would otherwise
    // share them with a second owner.
    TNestedParts list(false);
    TRegJob::Scheme(*j.part, j.st->FCurrPlate, {{0, 0}, {20, 0}}, list);
    j.st->RegisterResults(j.st->FCurrPlate, list);
    TResultTree* node = j.job.NestTreeOf().FCurrNode;
    ASSERT_NE(node, j.job.NestTreeOf().FRoot);
    EXPECT_EQ(node->NestedParts().Count(), 2);
    EXPECT_EQ(node->NestedParts()[0], list[0]);  // the node owns the caller's parts now
    EXPECT_EQ(node->FOnlyOneChoice, c.OnlyOne);
    EXPECT_EQ(node->FSelectionHeuristics, 9);
    EXPECT_EQ(j.st->FCurrPlate->NestedParts().Count(), 2);
    EXPECT_EQ(j.part->GetAmount(), 98);
    EXPECT_EQ(j.st->FLastLineRight, 30.0);
    EXPECT_EQ(j.st->FCurrPlateStripUsed, 2);
    // Union of the boxes 0 to 10 and 20 to 30 in x, both 10 high.
    EXPECT_EQ(j.st->FNestedUnionBnd, TRect2D(0, 0, 30, 10));
    j.st->FCurrPlate->RemoveAll(false, false);
  }
}

// FBranchIdx names the child of the current node that the new decision may repeat. If the parts
// match, the walk steps into that child; with another count of parts or no such child, the index
// falls back to -1 and a new node is made.
TEST(RegisterResults, RepeatOfAChild) {
  enum TKind { kEqual, kOtherCount, kNoChild };
  for (TKind kind : {kEqual, kOtherCount, kNoChild}) {
    TLossJob j;
    j.st->FDecideShape = j.part;
    j.st->FNestChoice = 1;
    TNestedParts first(false);
    TRegJob::Scheme(*j.part, j.st->FCurrPlate, {{0, 0}, {20, 0}}, first);
    j.st->FArrayNestSchemeMode = 3;
    j.st->RegisterResults(j.st->FCurrPlate, first);
    TResultManager& mgr = j.job.NestTreeOf();
    TResultTree* child = mgr.FCurrNode;
    // Back to the root for a second iteration that repeats the child.
    j.st->FCurrPlate->RemoveAll(false, true);
    mgr.StartNewBranch(mgr.FRoot, false);
    // These values differ from those of the first registration, so the checks below can tell which
    // fields a repeat overwrites and which it keeps.
    j.st->FNestChoice = 2;
    j.st->FArrayNestSchemeMode = 7;
    j.st->FSelectionHeuristics = 4;
    j.st->FBranchIdx = kind == kNoChild ? 5 : 0;
    TNestedParts again(false);
    TRegJob::Scheme(*j.part, j.st->FCurrPlate,
                    kind == kOtherCount ? TVPoint2DList{{0, 0}} : TVPoint2DList{{0, 0}, {20, 0}}, again);
    if (kind == kNoChild) {
      // A branch index beyond the children is a new decision.
      j.st->RegisterResults(j.st->FCurrPlate, again);
      EXPECT_EQ(j.st->FBranchIdx, -1);
      EXPECT_NE(mgr.FCurrNode, child);
      EXPECT_EQ(mgr.FRoot->ChildCount(), 2);
    } else {
      j.st->RegisterResults(j.st->FCurrPlate, again);
      if (kind == kEqual) {
        // A repeat raises the trace count and takes the new heuristics value, but the child keeps
        // its array mode 3 and its choice flag, although there are two choices now. The plate
        // receives the child's parts and not the new ones.
        EXPECT_EQ(mgr.FCurrNode, child);
        EXPECT_EQ(child->FTraceCount, 1);
        EXPECT_EQ(child->FSelectionHeuristics, 4);
        EXPECT_EQ(child->FArrayMode, 3);
        EXPECT_TRUE(child->FOnlyOneChoice);
        EXPECT_EQ(j.st->FCurrPlate->NestedParts()[0], child->NestedParts()[0]);
        // Without this the parts would have no owner, as the list was built without ownership and
        // no node took them.
        again.SetOwnsObjects(true);  // the caller's parts stay the caller's
      } else {
        EXPECT_EQ(j.st->FBranchIdx, -1);
        EXPECT_NE(mgr.FCurrNode, child);
      }
    }
    j.st->FCurrPlate->RemoveAll(false, false);
  }
}

TEST(RegisterResults, LargeArraysOfOneShapeGoThroughTheArrayPlacement) {
  // The array placement puts the packs at FTranses, the part-by-part placement at the parts' own
  // places; FTranses here lies 500 higher, so the engine tells the two ways apart.
  for (const auto& [count, array] : {std::pair{251, true}, std::pair{250, false}}) {
    TRegJob job;
    TNestPart& part = job.Part(10, 10, 1000);
    job.Plate(4000, 1000);
    TRegStrategy& st = job.BuildReg();
    job.OnPlate(0);
    st.FDecideShape = &part;
    st.FUseRectArray = 2;
    TVPoint2DList ts, shifted;
    for (std::int32_t i = 0; i < count; ++i) {
      // With a step of 12 the 251st part ends at 3010, and the shifted row ends at 510 in height,
      // so both rows fit on the 4000 x 1000 plate.
      ts.emplace_back(12.0 * i, 0.0);
      shifted.emplace_back(12.0 * i, 500.0);
    }
    *st.FTranses = shifted;
    TNestedParts list(false);
    TRegJob::Scheme(part, st.FCurrPlate, ts, list);
    st.RegisterResults(st.FCurrPlate, list);
    // The two windows do not overlap: the upper one holds the shifted row at 500 to 510, the lower
    // one the parts' own row at 0 to 10. Exactly one of them must be filled.
    const auto high = job.Engine->GetNestedPartByBoundbox(*st.FCurrPlate, TRect2D(0, 400, 4000, 600));
    const auto low = job.Engine->GetNestedPartByBoundbox(*st.FCurrPlate, TRect2D(0, -1, 4000, 20));
    EXPECT_EQ(high.empty(), !array) << count;
    EXPECT_EQ(low.empty(), array) << count;
    // Both ways must take the same amount from stock, for instance 1000 - 251 = 749.
    EXPECT_EQ(part.GetAmount(), 1000 - count);
    st.FCurrPlate->RemoveAll(false, false);
  }
}

// The first part could be placed by itself, so an empty plate and the full amount of 100 show that
// nothing of a half placed list remains. The tree and the line must not move either.
TEST(RegisterResults, AFailedPlacementLeavesEverythingAsItWas) {
  TLossJob j;
  j.st->FDecideShape = j.part;
  j.st->FLineRight = 30.0;
  TNestedParts list(true);
  TRegJob::Scheme(*j.part, j.st->FCurrPlate, {{0, 0}, {20, 0}}, list);
  // The second part's translation cannot be placed: the engine refuses it.
  list[1]->SetTrans(TPoint2D(std::numeric_limits<double>::infinity(), 0));
  const double line = j.st->FLastLineRight;
  EXPECT_ANY_THROW(j.st->RegisterResults(j.st->FCurrPlate, list));
  EXPECT_TRUE(j.st->FCurrPlate->IsEmpty());
  EXPECT_EQ(j.part->GetAmount(), 100);
  EXPECT_EQ(j.job.NestTreeOf().FCurrNode, j.job.NestTreeOf().FRoot);
  EXPECT_EQ(j.st->FLastLineRight, line);
  // Ownership passes to a node only when registration succeeds. After the throw the list still has
  // to delete its parts.
  EXPECT_TRUE(list.OwnsObjects());
}

// The loss is the right edge of the rightmost part, 802.5 + 10 = 812.5, and not a measure of
// waste. The call sets FLineRight and FDecideShape itself, which the test leaves alone beforehand.
TEST(RegisterOldParts, LossIsTheLineRight) {
  TLossJob j;
  TNestedParts old(true);
  TRegJob::Scheme(*j.part, j.st->FCurrPlate, {{0, 0}, {802.5, 10}}, old);
  j.st->RegisterOldParts(j.st->FCurrPlate, old);
  TResultTree* node = j.job.NestTreeOf().FCurrNode;
  ASSERT_NE(node, j.job.NestTreeOf().FRoot);
  EXPECT_EQ(node->FLost, 812.5);
  EXPECT_EQ(j.st->FLineRight, 812.5);
  EXPECT_EQ(j.st->FDecideShape, j.part);
  // The node holds copies, so the owning list can delete its own parts at the end without touching
  // those in the tree.
  EXPECT_NE(node->NestedParts()[0], old[0]);  // clones
  EXPECT_EQ(j.st->FCurrPlate->NestedParts().Count(), 2);
  j.st->FCurrPlate->RemoveAll(false, false);
}

}  // namespace
}  // namespace quorvan::test
