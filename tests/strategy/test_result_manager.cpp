// The result manager: registration and its hand-over, result filing and heap order, key changes
// through the branch's own dictionary, sibling recognition, shuffles, budget and time.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/rtl/Clock.h"
#include "strategy/results/ResultManager.h"
#include "strategy/StrategyTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

struct TManagerFixture : ::testing::Test {
  TJobFixture Job;
  std::unique_ptr<TNestPlate> Plate = RectPlate(Job.Doc, 100, 100);
  std::unique_ptr<TTestShape> S = RectShape(Job.Doc, 10, 10);
  std::unique_ptr<TTestShape> T = RectShape(Job.Doc, 10, 20);
};

}  // namespace

TEST_F(TManagerFixture, RegistrationCreatesOrReplays) {
  TResultManager mgr(10);
  EXPECT_EQ(ErrorText([&] { Decide(mgr, Plate.get(), S.get(), {{0, 0}}, 1); }),
            "[Error] TResultManager.RegisterPlaceResult: no branch open");
  mgr.StartNewBranch(mgr.FRoot, true);
  EXPECT_EQ(mgr.FTimeLimit, 9);
  EXPECT_TRUE(mgr.FCheckAvoid);

  auto decide = std::make_unique<TNestedPart>(Plate.get(), S.get(), TPoint2D(1, 2), 0.0);
  auto parts = PartsAt(Plate.get(), S.get(), {{1, 2}});
  TResultTree* n = mgr.RegisterPlaceResult(decide, parts, 0, -1, 7.5);
  EXPECT_EQ(decide, nullptr);  // handed over to the new node
  EXPECT_EQ(parts, nullptr);
  EXPECT_EQ(mgr.FCurrNode, n);
  EXPECT_FALSE(mgr.FCheckAvoid);
  ASSERT_NE(mgr.CurrBranchEntry(n), nullptr);
  EXPECT_EQ(mgr.CurrBranchEntry(n)->Key(), -7.5);
  EXPECT_EQ(mgr.CurrHeap()->FNodeAmount, 1);

  // Replays from the root: index 0 descends, index 1 (the child count) raises.
  mgr.FCurrNode = mgr.FRoot;
  decide = std::make_unique<TNestedPart>(Plate.get(), S.get(), TPoint2D(1, 2), 0.0);
  parts = PartsAt(Plate.get(), S.get(), {{1, 2}});
  EXPECT_EQ(ErrorText([&] { mgr.RegisterPlaceResult(decide, parts, 0, 1, 0); }), "Error in FUNC[RegisterPlaceResult]");
  EXPECT_EQ(n->FTraceCount, 0);
  EXPECT_EQ(mgr.RegisterPlaceResult(decide, parts, 0, 0, 0), n);
  EXPECT_EQ(n->FTraceCount, 1);
  EXPECT_TRUE(mgr.FCheckAvoid);
  EXPECT_NE(decide, nullptr);  // a replay leaves both with the caller
  EXPECT_NE(parts, nullptr);

  auto loose = std::make_unique<TNestedParts>(false);
  EXPECT_EQ(ErrorText([&] { mgr.RegisterPlaceResult(decide, loose, 0, -1, 0); }),
            "[Error] TResultManager.RegisterPlaceResult: placed parts must come in an owning list");
  EXPECT_NE(decide, nullptr);
  EXPECT_EQ(n->ChildCount(), 0);
}

TEST_F(TManagerFixture, ResultsFileHeapsInJudgeOrder) {
  TResultManager mgr(10);
  // Branch 0 makes two nodes, branch 1 none, branch 2 one; all three results rank equal.
  mgr.StartNewBranch(mgr.FRoot, false);
  Decide(mgr, Plate.get(), S.get(), {{0, 0}}, 1, 0);
  TResultTree* long2 = Decide(mgr, Plate.get(), S.get(), {{10, 0}}, 1, 0);
  mgr.AddOneResult(ResultOf(long2, mgr.FRoot));

  mgr.StartNewBranch(long2, false);
  mgr.AddOneResult(ResultOf(long2, long2));
  EXPECT_EQ(mgr.ResultCount(), 2);  // appended although its heap is freed
  EXPECT_EQ(mgr.FNodeHeaps.size(), 1u);
  EXPECT_EQ(mgr.CurrHeap(), nullptr);

  mgr.StartNewBranch(mgr.FRoot, false);
  EXPECT_EQ(mgr.FNodeHeaps.back()->FBranchId, 2);
  TResultTree* short1 = Decide(mgr, Plate.get(), T.get(), {{0, 0}}, 1, 2);
  mgr.AddOneResult(ResultOf(short1, mgr.FRoot));
  ASSERT_EQ(mgr.FNodeHeaps.size(), 2u);
  EXPECT_EQ(mgr.FNodeHeaps[0]->FBranchId, 2);  // equal judges: fewer nodes from leaf to head first
  EXPECT_EQ(mgr.FNodeHeaps[1]->FBranchId, 0);
  EXPECT_EQ(mgr.FNodeHeaps[0]->FJudge, mgr.Result(2));

  TOneResult* best = nullptr;
  EXPECT_EQ(mgr.ChooseBranchResult(nullptr, best), long2);  // no later result is better
  EXPECT_EQ(best, mgr.Result(0));
  EXPECT_EQ(mgr.SourcePart(2), T.get());
  EXPECT_EQ(mgr.SourcePlate(2), Plate.get());
  EXPECT_EQ(ErrorText([&] { mgr.SourcePart(3); }), "Index Out of Range in [SourcePart]");

  TOneResult headless;
  headless.Source = short1;
  EXPECT_EQ(ErrorText([&] { NodeCountToHead(&headless); }), "Error input for NodeCountToHead");
}

TEST_F(TManagerFixture, AdjustNodeLostActsOnTheBranchHeap) {
  TResultManager mgr(1);
  mgr.StartNewBranch(mgr.FRoot, false);
  TResultTree* a = Decide(mgr, Plate.get(), S.get(), {{0, 0}}, 4);
  TResultTree* b = Decide(mgr, Plate.get(), S.get(), {{10, 0}}, 2);

  TTarjanNode* entry = mgr.CurrBranchEntry(a);
  ASSERT_TRUE(mgr.AdjustNodeLost(a, -6));  // a lower key: the same entry
  EXPECT_EQ(mgr.CurrBranchEntry(a), entry);
  EXPECT_EQ(entry->Key(), -6);
  EXPECT_EQ(a->FLost, 6);

  ASSERT_TRUE(mgr.AdjustNodeLost(a, -1));  // a larger key: a new entry
  TTarjanNode* fresh = mgr.CurrBranchEntry(a);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Key(), -1);
  EXPECT_EQ(mgr.CurrHeap()->Count(), 2);
  ASSERT_TRUE(mgr.AdjustNodeLost(a, -0.5));  // found again
  EXPECT_EQ(a->FLost, 0.5);

  EXPECT_TRUE(mgr.DecreaseNodeKey(b, -3));  // lowers the key, leaves the loss
  EXPECT_EQ(b->FLost, 2);
  EXPECT_FALSE(mgr.DecreaseNodeKey(b, 0));  // a larger key changes nothing
  EXPECT_EQ(mgr.CurrBranchEntry(b)->Key(), -3);

  // The branch choice takes b (key -3) out for good; its entry is gone.
  mgr.AddOneResult(ResultOf(b, mgr.FRoot, 2));
  EXPECT_EQ(mgr.ChooseBranchNode(), b);
  EXPECT_EQ(mgr.CurrBranchEntry(b), nullptr);
  EXPECT_FALSE(mgr.AdjustNodeLost(b, -9));
  EXPECT_TRUE(mgr.AdjustNodeLost(a, -2));
  // Draining the heap frees it: nothing is current any more.
  mgr.FTimeLimit = 0;
  mgr.ChooseBranchNode();
  mgr.ChooseBranchNode();
  EXPECT_TRUE(mgr.FNodeHeaps.empty());
  EXPECT_FALSE(mgr.AdjustNodeLost(a, -9));
  EXPECT_FALSE(mgr.AdjustNodeLost(nullptr, -9));
}

TEST_F(TManagerFixture, SiblingRecognition) {
  TResultManager mgr(10);
  mgr.StartNewBranch(mgr.FRoot, false);
  Decide(mgr, Plate.get(), S.get(), {{10, 20}, {30, 20}}, 1);  // at angle 0
  mgr.FCurrNode = mgr.FRoot;
  mgr.FCheckAvoid = true;

  struct TCase {
    double Angle;
    TPoint2D At;
    std::size_t Copies;
    std::int32_t Expect;
  };
  const TCase avoid[] = {
      {0.005, {10, 20}, 2, 0}, {-360, {10, 20.0009}, 2, 0}, {359.995, {10, 20}, 2, 0},
      {0.02, {10, 20}, 2, -1}, {0, {10.002, 20}, 2, -1},    {0, {10, 20}, 1, -1},
  };
  for (const TCase& c : avoid) {
    TVPoint2DList transes(c.Copies, c.At);
    EXPECT_EQ(mgr.IsPlaceAvoidNode(S.get(), Plate.get(), transes, c.Angle), c.Expect) << c.Angle;
  }
  EXPECT_EQ(mgr.IsPlaceAvoidNode(T.get(), Plate.get(), TVPoint2DList(2, {10, 20}), 0), -1);

  // Similar: fill strictly above 0.85, and the angle difference rounded half to even a
  // multiple of 180; the shape is not compared.
  T->SetFill(0.86);
  const std::pair<double, std::int32_t> similar[] = {{180, 0},   {0.5, 0},   {1.5, -1}, {2.5, -1},
                                                     {-179.5, 0}, {179.5, 0}, {90, -1}};
  for (auto [angle, expect] : similar)
    EXPECT_EQ(mgr.IsPlaceSimilarNode(T.get(), Plate.get(), TVPoint2DList(2), angle), expect) << angle;
  EXPECT_EQ(mgr.IsPlaceSimilarNode(T.get(), Plate.get(), TVPoint2DList(1), 180), -1);
  T->SetFill(0.85);
  EXPECT_EQ(mgr.IsPlaceSimilarNode(T.get(), Plate.get(), TVPoint2DList(2), 180), -1);

  mgr.FCheckAvoid = false;
  EXPECT_EQ(mgr.IsPlaceAvoidNode(S.get(), Plate.get(), TVPoint2DList(2, {10, 20}), 0), -1);
}

TEST_F(TManagerFixture, ShufflesBudgetAndTime) {
  TFakeClock clock(0);
  TClockGuard guard(&clock);
  TJobFixture job;  // its stopwatch runs on the fake clock
  auto plate = RectPlate(job.Doc, 100, 100);
  auto shape = RectShape(job.Doc, 10, 10);

  TResultManager mgr(10);
  EXPECT_EQ(mgr.GetCurrShuffle(), nullptr);
  EXPECT_EQ(ErrorText([&] { mgr.GetShuffle(0); }), "Index Out of Range in [GetShuffle]");
  mgr.FShuffleNodes.push_back(std::make_unique<TShuffleNode>(1, 2, nullptr, 0));
  mgr.FShuffleNodes.push_back(std::make_unique<TShuffleNode>(3, -1, nullptr, 0));
  EXPECT_EQ(mgr.GetCurrShuffle(), mgr.GetShuffle(0));
  mgr.FUseShuffle = 1;
  EXPECT_EQ(mgr.GetCurrShuffle(), mgr.GetShuffle(1));
  mgr.SetShuffle(5, std::make_unique<TShuffleNode>(0, 0, nullptr, 0));  // beyond the list: nothing
  EXPECT_EQ(mgr.FShuffleNodes.size(), 2u);
  EXPECT_FALSE(mgr.NodeSwaped());
  mgr.GetShuffle(1)->FShuffled = true;
  EXPECT_TRUE(mgr.NodeSwaped());

  for (std::int32_t n : {10000, 0, -3}) mgr.IncTimeLimit(n);
  EXPECT_EQ(mgr.FTimeLimit, 10);
  mgr.IncTimeLimit(1);
  mgr.IncTimeLimit(9999);
  EXPECT_EQ(mgr.FTimeLimit, 10010);

  EXPECT_EQ(mgr.GetNestSeconds(), 0);  // no results
  mgr.StartNewBranch(mgr.FRoot, false);
  TResultTree* leaf = Decide(mgr, plate.get(), shape.get(), {{0, 0}}, 1);
  mgr.AddOneResult(ResultOf(leaf, mgr.FRoot));
  clock.Advance(4999);
  EXPECT_EQ(mgr.GetNestSeconds(), 4);
  clock.Advance(1);
  EXPECT_EQ(mgr.GetNestSeconds(), 5);
}

TEST_F(TManagerFixture, RightEdgeAndPartsLeftOfALine) {
  TResultManager mgr(10);
  mgr.ResetRight(Plate.get());
  EXPECT_EQ(mgr.FRight, 0);
  mgr.StartNewBranch(mgr.FRoot, false);
  Decide(mgr, Plate.get(), S.get(), {{0, 0}, {20, 0}}, 1);
  TResultTree* leaf = Decide(mgr, Plate.get(), S.get(), {{40, 0}}, 1);
  mgr.AddOneResult(ResultOf(leaf, mgr.FRoot));
  TNestedParts left(false);
  mgr.GetPartsLeftToLine(0, Plate.get(), 30.5, left);
  EXPECT_EQ(left.Count(), 2);  // right edges 10 and 30 lie left of 30.5; 50 does not
  TNestedParts owning(true);
  EXPECT_THROW(mgr.GetPartsLeftToLine(0, Plate.get(), 30.5, owning), ENestError);  // the tree keeps its parts
}
