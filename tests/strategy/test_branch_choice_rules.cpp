// The rules of the branch choice: the starting heap and the budget per heap, the leaf discard of
// finished plates, the nodes kept only until a later one replaces them, and the redirect when
// branches stop re-nesting their layouts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "strategy/results/NestedOption.h"
#include "strategy/results/ResultManager.h"
#include "strategy/StrategyTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Branches of decisions on one plate, each a finished result.
struct TBranches {
  explicit TBranches(std::int32_t TimeLimit) : Mgr(TimeLimit) { S->SetFill(1.0); }

  // A branch from From with one decision per loss (the first nearest From); its result is
  // ranked by Usage (the best result's heap comes last).
  std::vector<TResultTree*> Branch(const std::vector<double>& Losses, TResultTree* From = nullptr,
                                   double Usage = 50.0) {
    if (From == nullptr) From = Mgr.FRoot;
    const std::int32_t id = Mgr.ResultCount();
    Mgr.StartNewBranch(From, false);
    std::vector<TResultTree*> nodes;
    for (double lost : Losses)
      nodes.push_back(Decide(Mgr, Plate.get(), S.get(), {{10.0 * Placed++, 0}}, lost, id));
    auto r = ResultOf(nodes.back(), From);
    r->Completed = true;
    r->UsageRate = Usage;
    Judges.push_back(r.get());
    Mgr.AddOneResult(std::move(r));
    Nodes.push_back(nodes);
    return nodes;
  }
  // The heap whose judge is result i.
  TNodeHeap* HeapOf(std::int32_t i) {
    for (auto& h : Mgr.FNodeHeaps)
      if (h->FJudge == Judges[static_cast<std::size_t>(i)]) return h.get();
    return nullptr;
  }
  // The result judging heap k.
  std::int32_t ResultOfHeap(std::int32_t k) {
    for (std::size_t i = 0; i < Judges.size(); ++i)
      if (Mgr.FNodeHeaps[static_cast<std::size_t>(k)]->FJudge == Judges[i]) return static_cast<std::int32_t>(i);
    return -1;
  }

  TJobFixture Job;
  std::unique_ptr<TNestPlate> Plate = RectPlate(Job.Doc, 1000, 100);
  std::unique_ptr<TTestShape> S = RectShape(Job.Doc, 10, 10);
  TResultManager Mgr;
  std::vector<TOneResult*> Judges;
  std::vector<std::vector<TResultTree*>> Nodes;
  double Placed = 0;  // decisions so far: each lies on a place of its own
};

TEST(BranchChoiceRules, StartingHeapAndBudgetPerHeap) {
  // Every branch has 7 decisions, the largest loss nearest the root, so the first entry of a heap
  // is a case-i node 6 steps from its leaf and the search stops at the first heap it reads.
  struct TCase {
    const char* Name;
    std::int32_t Heaps, Amount, Branched, TimeLimit, OptCounter;
    std::int32_t FromEnd;  // 1: the last heap, 2: the one before
  };
  const TCase cases[] = {
      {"(a) a small heap branched 3 times", 3, 5, 3, 5, 0, 2},
      {"(a) branched twice", 3, 5, 2, 5, 0, 1},
      {"(a) needs three heaps", 2, 5, 3, 5, 0, 1},
      {"(b) 40 % of 10 entries branched", 5, 10, 4, 5, 0, 2},
      {"(b) 30 %", 5, 10, 3, 5, 0, 1},
      {"(c) 30 % of 20 entries", 5, 20, 6, 5, 0, 2},
      {"(c) 25 %", 5, 20, 5, 5, 0, 1},
      {"budget: 6 branches with time left", 3, 7, 6, 5, 0, 2},
      {"budget: 6 branches without a time limit", 3, 7, 6, -1, 0, 1},
      {"budget: 11 branches", 3, 7, 11, -1, 0, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBranches b(c.TimeLimit);
    for (std::int32_t i = 0; i < c.Heaps; ++i) b.Branch({7, 6, 5, 4, 3, 2, 1}, nullptr, 50.0 + i);
    ASSERT_EQ(static_cast<std::int32_t>(b.Mgr.FNodeHeaps.size()), c.Heaps);
    TNodeHeap& last = *b.Mgr.FNodeHeaps.back();
    last.FNodeAmount = c.Amount;
    last.FBranchCount = c.Branched;
    b.Mgr.FOptCounter = c.OptCounter;
    const std::int32_t k = c.Heaps - c.FromEnd;
    const std::int32_t r = b.ResultOfHeap(k);
    TNodeHeap* heap = b.Mgr.FNodeHeaps[static_cast<std::size_t>(k)].get();
    const std::int32_t branched = heap->FBranchCount;
    EXPECT_EQ(b.Mgr.ChooseBranchNode(), b.Nodes[static_cast<std::size_t>(r)][0]);
    EXPECT_EQ(heap->FBranchCount, branched + 1);
  }
}

TEST(BranchChoiceRules, BudgetOfAHeapBranchedMoreOftenThanItsBranchIsLong) {
  // The last heap was branched 8 times, its branch is 7 long: after 100 cycles it is passed over
  // untouched, before that one entry is taken from it on the way to the next heap.
  for (std::int32_t opt : {101, 100}) {
    SCOPED_TRACE(opt);
    TBranches b(-1);
    for (std::int32_t i = 0; i < 3; ++i) b.Branch({7, 6, 5, 4, 3, 2, 1}, nullptr, 50.0 + i);
    TNodeHeap& last = *b.Mgr.FNodeHeaps.back();
    last.FBranchCount = 8;
    b.Mgr.FOptCounter = opt;
    const std::int32_t r = b.ResultOfHeap(1);
    EXPECT_EQ(b.Mgr.ChooseBranchNode(), b.Nodes[static_cast<std::size_t>(r)][0]);
    EXPECT_EQ(last.Count(), opt > 100 ? 7 : 6);
  }
}

TEST(BranchChoiceRules, LeafOfAFinishedPlateIsNoBranchPoint) {
  // The best branch's leaf carries the largest loss.
  struct TCase {
    const char* Name;
    std::int32_t Heaps, Finales;
    double Fill;
    bool Leaf;  // the leaf is chosen, else the decision before it
  };
  const TCase cases[] = {
      {"two finished plates", 2, 2, 1.0, false},
      {"one, of a well-filling shape", 2, 1, 1.0, false},
      {"one, of a poorly filling shape", 2, 1, 0.5, true},
      {"none", 2, 0, 1.0, true},
      {"a single heap", 1, 2, 1.0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBranches b(5);
    b.S->SetFill(c.Fill);
    if (c.Heaps > 1) b.Branch({1, 2, 3}, nullptr, 40.0);
    const auto best = b.Branch({1, 5, 9}, nullptr, 60.0);
    ASSERT_EQ(b.Mgr.FNodeHeaps.back()->FJudge, b.Judges.back());
    for (std::int32_t i = 0; i < c.Finales; ++i) b.Mgr.FBranchNodes.push_back(b.Nodes[static_cast<std::size_t>(i % b.Nodes.size())][1]);
    EXPECT_EQ(b.Mgr.ChooseBranchNode(), c.Leaf ? best[2] : best[1]);
  }
}

TEST(BranchChoiceRules, NodesKeptOnlyUntilALaterOneReplacesThem) {
  struct TCase {
    const char* Name;
    std::int32_t TimeLimit, Branched;
    std::vector<double> Losses;  // of a three-decision branch from the root
    std::int32_t Want;           // index of the decision chosen
  };
  const TCase cases[] = {
      {"(f) the leaf without a time limit gives way", 0, 0, {1, 5, 9}, 1},
      {"the leaf with time left", 5, 0, {1, 5, 9}, 2},
      {"(g) next to the leaf of a short branch already branched", 0, 1, {5, 9, 1}, 0},
      {"not yet branched", 0, 0, {5, 9, 1}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBranches b(c.TimeLimit);
    const auto nodes = b.Branch(c.Losses);
    b.Mgr.FNodeHeaps.back()->FBranchCount = c.Branched;
    EXPECT_EQ(b.Mgr.ChooseBranchNode(), nodes[static_cast<std::size_t>(c.Want)]);
  }
}

TEST(BranchChoiceRules, TracedOverNodeIsReplacedByTheNextHeapsNode) {
  // Branch 0: a b; branch 1 from a: c, the better result. c's sibling b was traced over. The
  // shape fills poorly, so the leaf c of the finished branch point a is no discard.
  struct TCase {
    const char* Name;
    std::int32_t OptCounter;
    bool Traced;
    bool C;  // c is chosen, else branch 0's first entry
  };
  const TCase cases[] = {
      {"(e) traced over after 50 cycles", 51, true, false},
      {"50 cycles", 50, true, true},
      {"not traced over", 51, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBranches b(5);
    b.S->SetFill(0.5);
    const auto first = b.Branch({9, 1}, nullptr, 40.0);
    const auto second = b.Branch({5}, first[0], 60.0);
    ASSERT_EQ(b.Mgr.FNodeHeaps.back()->FJudge, b.Judges[1]);
    if (c.Traced) first[1]->SetTraceCount(1);
    b.Mgr.FOptCounter = c.OptCounter;
    EXPECT_EQ(b.Mgr.ChooseBranchNode(), c.C ? second[0] : first[0]);
  }
}

// The record of a choice measures the layout the chosen node was taken from: with a newer, worse
// result branched off the best one, the node comes from the best result's heap and the record
// holds the best result's leaf, on whose path the record's node lies.
TEST(BranchChoiceRules, BranchRecordMeasuresTheLayoutOfTheChosenNodesHeap) {
  TBranches b(5);
  const auto best = b.Branch({1, 2, 3, 9}, nullptr, 60.0);
  b.Branch({1, 8}, best[0], 40.0);
  ASSERT_EQ(b.ResultOfHeap(1), 0);  // the best result's heap comes last
  EXPECT_EQ(b.Mgr.ChooseBranchNode(), best[3]);
  ASSERT_EQ(b.Mgr.FNewBranchInfos.size(), 1u);
  TNewBranchInfo& rec = b.Mgr.FNewBranchInfos.back();
  EXPECT_EQ(rec.FNode, best[2]);
  EXPECT_EQ(rec.FLeaf, best[3]);
  EXPECT_DOUBLE_EQ(rec.GetUnNestedRatio(), 0.25);  // one of four equal decisions re-nested
}

TEST(BranchChoiceRules, BranchesThatStopReNestingAreRedirectedForward) {
  // One result of four decisions of a 10 × 10 part each (area 100); the leaf has the largest
  // loss. The last branch record started at the leaf with a tenth of the layout re-nested: the
  // node 0.7 of the layout back is its first decision.
  struct TCase {
    const char* Name;
    std::size_t Records;
    double Recent;  // the re-nested share of the last record but one
    bool Redirect;
  };
  const TCase cases[] = {
      {"129 records re-nesting little", 129, 0.1, true},
      {"128 records", 128, 0.1, false},
      {"a recent branch re-nested a fifth", 129, 0.2, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBranches b(5);
    const auto nodes = b.Branch({1, 2, 3, 9});
    for (std::size_t i = 0; i + 1 < c.Records; ++i) {
      TNewBranchInfo filler;
      filler.FUnNestedRatio = i + 2 == c.Records ? c.Recent : 0.1;
      b.Mgr.FNewBranchInfos.push_back(filler);
    }
    TNewBranchInfo last(nodes[3], nodes[3]);
    last.FUnNestedRatio = 0.1;
    last.FNestedTotal = 400.0;
    b.Mgr.FNewBranchInfos.push_back(last);
    EXPECT_EQ(b.Mgr.ChooseBranchNode(), c.Redirect ? nodes[0] : nodes[3]);
    EXPECT_EQ(b.Mgr.FNewBranchInfos.size(), c.Records + 1);
  }
}

}  // namespace
