// The search memory of the result manager over long runs: the bounds of the branch heaps, the
// trim that frees what no later read reaches (and keeps the answers on what was tried after a
// node), the node-keyed records of the add strategy, and the hand-over of a whole tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultManager.h"
#include "strategy/StrategyTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// An open result of the leaf: ranked by its placed area (far apart areas rank apart).
std::unique_ptr<TOneResult> Ranked(TResultTree* leaf, TResultTree* head, double area) {
  std::unique_ptr<TOneResult> r = ResultOf(leaf, head, 1);
  r->NestedTotalArea = area;
  return r;
}

// The nodes of the tree below the root.
std::vector<const TBasicNode*> TreeNodes(const TResultManager& mgr) {
  std::vector<const TBasicNode*> nodes, walk{mgr.FRoot};
  while (!walk.empty()) {
    const TBasicNode* n = walk.back();
    walk.pop_back();
    if (n != mgr.FRoot) nodes.push_back(n);
    for (const TBasicNode* c : n->Children()) walk.push_back(c);
  }
  return nodes;
}

// A small deterministic sequence.
struct TLcg {
  std::uint32_t State;
  std::uint32_t Next(std::uint32_t n) {
    State = State * 1664525u + 1013904223u;
    return (State >> 8) % n;
  }
};

struct TMemoryFixture : ::testing::Test {
  TJobFixture Job;
  std::unique_ptr<TNestPlate> P1 = RectPlate(Job.Doc, 100, 100);
  std::unique_ptr<TNestPlate> P2 = RectPlate(Job.Doc, 100, 100);
  std::unique_ptr<TTestShape> S = RectShape(Job.Doc, 10, 10);
};

}  // namespace

TEST_F(TMemoryFixture, HeapsOfTheLowestRankedResultsGoBeyondTheBounds) {
  TResultManager mgr(10);
  mgr.FMaxHeaps = 3;
  mgr.FMinHeaps = 1;
  const double areas[] = {1000, 5000, 2000, 4000, 3000, 500};
  for (std::int32_t i = 0; i < 6; ++i) {
    mgr.StartNewBranch(mgr.FRoot, false);
    TResultTree* n = Decide(mgr, P1.get(), S.get(), {{10.0 * i, 0}}, 1, i);
    mgr.AddOneResult(Ranked(n, mgr.FRoot, areas[i]));
  }
  ASSERT_EQ(mgr.ResultCount(), 6);
  // The three best (areas 3000, 4000, 5000), worst first.
  ASSERT_EQ(mgr.FNodeHeaps.size(), 3u);
  EXPECT_EQ(mgr.FNodeHeaps[0]->FBranchId, 4);
  EXPECT_EQ(mgr.FNodeHeaps[1]->FBranchId, 3);
  EXPECT_EQ(mgr.FNodeHeaps[2]->FBranchId, 1);
  EXPECT_EQ(mgr.FNodeHeaps[2]->Weight(), 2);  // one node with one placed part

  // The weight bound, then the heaps that always stay.
  mgr.FMaxHeapWeight = 4;
  mgr.StartNewBranch(mgr.FRoot, false);
  TResultTree* n = Decide(mgr, P1.get(), S.get(), {{70, 0}}, 1, 6);
  mgr.AddOneResult(Ranked(n, mgr.FRoot, 6000));
  ASSERT_EQ(mgr.FNodeHeaps.size(), 2u);
  EXPECT_EQ(mgr.FNodeHeaps[0]->FBranchId, 1);
  EXPECT_EQ(mgr.FNodeHeaps[1]->FBranchId, 6);
  mgr.FMaxHeapWeight = 0;
  mgr.FMinHeaps = 2;
  mgr.StartNewBranch(mgr.FRoot, false);
  n = Decide(mgr, P1.get(), S.get(), {{80, 0}}, 1, 7);
  mgr.AddOneResult(Ranked(n, mgr.FRoot, 100));
  EXPECT_EQ(mgr.FNodeHeaps.size(), 2u);
}

TEST_F(TMemoryFixture, TrimFreesWhatNoLaterReadReachesAndKeepsTheAnswersOnWhatWasTried) {
  TNsParam param;
  TAddStrategy add(&Job.Doc, param, nullptr, nullptr);
  TResultManager& mgr = *add.FResultManager;
  // Branch 0: a0 (P1), a1 (P2). Branch 1 from a0: b1, b2 (P1). Branch 2 from the root: c0.
  mgr.StartNewBranch(mgr.FRoot, false);
  TResultTree* a0 = Decide(mgr, P1.get(), S.get(), {{0, 0}}, 1, 0);
  TResultTree* a1 = Decide(mgr, P2.get(), S.get(), {{10, 0}}, 2, 0);
  mgr.AddOneResult(Ranked(a1, mgr.FRoot, 3000));
  mgr.StartNewBranch(a0, false);
  TResultTree* b1 = Decide(mgr, P1.get(), S.get(), {{0, 20}}, 1, 1);
  TResultTree* b2 = Decide(mgr, P1.get(), S.get(), {{0, 30}, {0, 40}}, 1, 1);
  b1->FTraceCount = 1;
  mgr.AddOneResult(Ranked(b2, a0, 2000));
  mgr.StartNewBranch(mgr.FRoot, false);
  TResultTree* c0 = Decide(mgr, P2.get(), S.get(), {{50, 50}}, 1, 2);
  mgr.AddOneResult(Ranked(c0, mgr.FRoot, 1000));
  add.AttachCopyInfo(b2, 3);
  add.AttachCopyInfo(a1, 1);

  // Branch 1's heap is gone (as after the branch choice emptied it): its nodes are in no heap and
  // its result is neither the first, the newest nor one the caller names.
  for (std::size_t k = 0; k < mgr.FNodeHeaps.size(); ++k)
    if (mgr.FNodeHeaps[k]->FBranchId == 1) mgr.FNodeHeaps.erase(mgr.FNodeHeaps.begin() + static_cast<std::ptrdiff_t>(k));
  ASSERT_EQ(mgr.FNodeHeaps.size(), 2u);

  mgr.Result(1)->PlatesRate.Add(7, 50.0);
  mgr.Result(0)->PlatesRate.Add(7, 60.0);
  const bool leaf = a0->IsLeaf(), last = a0->IsLastLeaf(), finale = a0->IsFinale(), traced = a1->IsTracedOver();
  const std::int32_t tried = a0->TriedCount(), finales = mgr.FBranchNodes.FinaleCount();
  EXPECT_EQ(add.TrimResults({}, {}), 2);

  const std::vector<const TBasicNode*> left = TreeNodes(mgr);
  EXPECT_EQ(left.size(), 3u);  // a0, a1, c0
  EXPECT_EQ(mgr.TreeWeight(), 6);
  EXPECT_EQ(a0->ChildCount(), 1);
  EXPECT_EQ(a0->GetChild(0), a1);
  // What was tried after a0 reads as before: b1 had children and lay on a0's plate.
  EXPECT_FALSE(last);
  EXPECT_FALSE(finale);
  EXPECT_EQ(a0->IsLeaf(), leaf);
  EXPECT_EQ(a0->IsLastLeaf(), last);
  EXPECT_EQ(a0->IsFinale(), finale);
  EXPECT_EQ(a1->IsTracedOver(), traced);
  EXPECT_TRUE(a1->IsTracedOver());  // b1 had been traced over
  EXPECT_EQ(a0->TriedCount(), tried);
  EXPECT_EQ(mgr.FBranchNodes.FinaleCount(), finales);
  // The let-go result keeps its figures and names no node any more.
  EXPECT_EQ(mgr.ResultCount(), 3);
  EXPECT_EQ(mgr.Result(1)->Source, nullptr);
  EXPECT_EQ(mgr.Result(1)->Head, nullptr);
  EXPECT_EQ(mgr.Result(1)->NestedTotalArea, 2000);
  EXPECT_EQ(mgr.Result(1)->PlatesRate.Count(), 0u);  // per-plate records only the kept are asked for
  EXPECT_EQ(mgr.Result(0)->PlatesRate.Count(), 1u);
  EXPECT_EQ(mgr.LeafNode(1), nullptr);
  EXPECT_EQ(mgr.BranchNode(1, 1), nullptr);
  EXPECT_EQ(mgr.SourcePart(1), nullptr);
  EXPECT_EQ(mgr.LeafNode(0), a1);
  EXPECT_EQ(mgr.LeafNode(2), c0);
  // The copy count of the freed node went with it.
  EXPECT_EQ(add.FNodeCopyInfo.Count(), 1u);
  EXPECT_EQ(add.GetNodeCopyCount(a1), 1);

  // Without heaps: the first and the newest result keep their paths; a result or a node that the
  // caller names keeps its path, and the same once named no more goes.
  mgr.FNodeHeaps.clear();
  EXPECT_EQ(mgr.TrimTree({}, {}), 0);
  mgr.StartNewBranch(mgr.FRoot, false);
  TResultTree* d0 = Decide(mgr, P2.get(), S.get(), {{70, 70}}, 1, 3);
  mgr.AddOneResult(Ranked(d0, mgr.FRoot, 500));
  mgr.FNodeHeaps.clear();
  mgr.FCurrNode = mgr.FRoot;
  EXPECT_EQ(mgr.TrimTree({c0}, {}), 0);
  EXPECT_EQ(mgr.TrimTree({}, {2}), 0);
  EXPECT_EQ(TreeNodes(mgr).size(), 4u);
  EXPECT_EQ(mgr.TrimTree({}, {}), 1);
  EXPECT_EQ(mgr.LeafNode(2), nullptr);
  EXPECT_EQ(mgr.LeafNode(3), d0);
  EXPECT_EQ(TreeNodes(mgr).size(), 3u);
}

TEST_F(TMemoryFixture, CommonEdgeRecordsFollowTheTrim) {
  TNsParam param;
  param.CanCoedge = true;
  TAddStrategy add(&Job.Doc, param, nullptr, nullptr);
  TResultManager& mgr = *add.FResultManager;
  // Iteration 0: a0, a1 (the first result); iteration 1 from a0: b1 (let go); iteration 2: c0.
  mgr.StartNewBranch(mgr.FRoot, false);
  TResultTree* a0 = Decide(mgr, P1.get(), S.get(), {{0, 0}}, 1, 0);
  TResultTree* a1 = Decide(mgr, P1.get(), S.get(), {{10, 0}}, 1, 0);
  mgr.AddOneResult(Ranked(a1, mgr.FRoot, 3000));
  mgr.StartNewBranch(a0, false);
  TResultTree* b1 = Decide(mgr, P1.get(), S.get(), {{20, 0}}, 1, 1);
  mgr.AddOneResult(Ranked(b1, a0, 2000));
  mgr.StartNewBranch(mgr.FRoot, false);
  TResultTree* c0 = Decide(mgr, P2.get(), S.get(), {{0, 0}}, 1, 2);
  mgr.AddOneResult(Ranked(c0, mgr.FRoot, 1000));
  TNestedPart* pa0 = a0->NestedParts().First();
  TNestedPart* pa1 = a1->NestedParts().First();
  TNestedPart* pb1 = b1->NestedParts().First();
  add.CurrCoedgeInfo(0, 0)->AddNewGroup({pa0, pa1});
  add.CurrCoedgeInfo(0, 1)->AddNewGroup({pa0, pb1});  // a kept record naming a part that goes
  add.CurrCoedgeInfo(1, 0)->AddNewGroup({pa0, pb1});
  add.CurrCoedgeInfo(2, 1);
  mgr.FNodeHeaps.clear();
  mgr.FCurrNode = mgr.FRoot;

  EXPECT_EQ(add.TrimResults({}, {}), 1);
  ASSERT_EQ(add.FCoedgeIterInfo.size(), 3u);
  EXPECT_EQ(add.FCoedgeIterInfo[1], nullptr);  // iteration 1 kept no node
  EXPECT_TRUE(add.GetCoedgeGroups(1, 0)->empty());
  const auto kept = add.GetCoedgeGroups(0, 0);
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_EQ((*kept)[0]->size(), 2u);
  const auto cleaned = add.GetCoedgeGroups(0, 1);
  ASSERT_EQ(cleaned->size(), 1u);
  ASSERT_EQ((*cleaned)[0]->size(), 1u);
  EXPECT_EQ((*(*cleaned)[0])[0], pa0);
  // A record let go is made again when an iteration of that number asks for it.
  EXPECT_NE(add.CurrCoedgeInfo(1, 0), nullptr);
  EXPECT_EQ(add.CurrCoedgeInfo(1, 0)->GroupCount(), 0);
}

TEST_F(TMemoryFixture, CyclesThatFindNothingBetterHoldTheTreeAndChooseAsTheWholeTreeWould) {
  // Two managers live through the same cycles; B is trimmed after each one, A keeps everything.
  // Each cycle branches where the branch choice says, replays a child now and then, adds one to
  // three decisions on two plates and files a result no better than the first.
  struct TTwin {
    TResultManager M{8};
    std::unordered_map<const TResultTree*, std::int32_t> Ids;
    std::int32_t Id(const TResultTree* n) const { return n == nullptr ? -2 : n == M.FRoot ? -1 : Ids.at(n); }
  } A, B;
  for (TTwin* t : {&A, &B}) {
    t->M.FMaxHeaps = 12;
    t->M.FMinHeaps = 1;
    t->M.FTrimStep = 1;
  }
  std::int32_t made = 0;
  std::size_t most = 0;
  for (std::int32_t c = 0; c < 600; ++c) {
    TLcg lcg{static_cast<std::uint32_t>(c) * 7919u + 13u};
    TResultTree* chosen[2];
    for (std::int32_t k = 0; k < 2; ++k) {
      TTwin& t = k == 0 ? A : B;
      chosen[k] = c == 0 ? t.M.FRoot : t.M.ChooseBranchNode();
    }
    ASSERT_EQ(A.Id(chosen[0]), B.Id(chosen[1])) << "cycle " << c;
    const bool direct = lcg.Next(3) == 0;
    const bool replay = lcg.Next(4) == 0;
    const std::uint32_t steps = 1 + lcg.Next(3);
    std::vector<TPoint2D> at;
    std::vector<bool> second;
    for (std::uint32_t s = 0; s < steps; ++s) {
      second.push_back(lcg.Next(2) == 0);
      at.emplace_back(lcg.Next(90), lcg.Next(90));
    }
    const double lost = 1 + lcg.Next(50);
    const double area = c == 0 ? 100000 : 1000 + lcg.Next(20000);
    // The child replayed: B's first child (A holds it too, B may hold fewer).
    std::int32_t replayId = -3;
    for (std::int32_t k = 1; k >= 0; --k) {
      TTwin& t = k == 0 ? A : B;
      TResultManager& m = t.M;
      TResultTree* node = chosen[k] != nullptr ? chosen[k] : m.FRoot;
      m.StartNewBranch(direct || node == m.FRoot ? node : node->ParentTree(), true);
      if (replay && k == 1 && m.FCurrNode->ChildCount() > 0) replayId = t.Id(m.FCurrNode->ChildTree(0));
      if (replayId >= 0) {
        std::int32_t index = -1;
        for (std::int32_t i = 0; i < m.FCurrNode->ChildCount(); ++i)
          if (t.Id(m.FCurrNode->ChildTree(i)) == replayId) index = i;
        ASSERT_GE(index, 0);
        auto d = std::make_unique<TNestedPart>(P1.get(), S.get(), TPoint2D(), 0.0);
        auto p = PartsAt(P1.get(), S.get(), {{0, 0}});
        m.RegisterPlaceResult(d, p, m.ResultCount(), index, 0);
      }
      for (std::uint32_t s = 0; s < steps; ++s) {
        TResultTree* n = Decide(m, second[s] ? P2.get() : P1.get(), S.get(), {at[s]}, lost + s, m.ResultCount());
        t.Ids[n] = made + static_cast<std::int32_t>(s);
      }
      m.AddOneResult(Ranked(m.FCurrNode, m.FBranchNodes.back(), area));
      ++m.FOptCounter;
      if (k == 1 && m.TrimDue()) m.TrimTree({}, {});
    }
    made += 3;
    most = std::max(most, TreeNodes(B.M).size());
  }
  // A kept every decision; B at most what its twelve heaps and the kept paths hold.
  const std::size_t all = TreeNodes(A.M).size();
  EXPECT_GT(all, 1000u);
  EXPECT_LT(most, all / 4);
  EXPECT_LE(B.M.FNodeHeaps.size(), 12u);
  // The first (best) result keeps its path.
  ASSERT_NE(B.M.LeafNode(0), nullptr);
  EXPECT_EQ(B.M.LeafNode(0)->NodeCountUntilRoot(), A.M.LeafNode(0)->NodeCountUntilRoot());
}

TEST_F(TMemoryFixture, ReleaseHandsTheTreeOverAndStartsAgain) {
  TResultManager mgr(6);
  mgr.StartNewBranch(mgr.FRoot, true);
  TResultTree* a = Decide(mgr, P1.get(), S.get(), {{0, 0}}, 1, 0);
  mgr.AddOneResult(Ranked(a, mgr.FRoot, 1000));
  mgr.FOptCounter = 4;
  TResultTree* oldRoot = mgr.FRoot;
  std::unique_ptr<TResultRelease> tree = mgr.Release();
  ASSERT_NE(tree, nullptr);
  EXPECT_NE(mgr.FRoot, oldRoot);
  EXPECT_EQ(mgr.FCurrNode, mgr.FRoot);
  EXPECT_TRUE(mgr.FRoot->IsLeaf());
  EXPECT_EQ(mgr.ResultCount(), 0);
  EXPECT_TRUE(mgr.FNodeHeaps.empty());
  EXPECT_TRUE(mgr.FBranchNodes.empty());
  EXPECT_EQ(mgr.FOptCounter, 4);
  EXPECT_EQ(mgr.FTimeLimit, 5);
  EXPECT_EQ(mgr.TreeWeight(), 0);
  // The manager goes on from its new root; the old tree is freed with its holder.
  mgr.StartNewBranch(mgr.FRoot, false);
  EXPECT_EQ(Decide(mgr, P1.get(), S.get(), {{0, 0}}, 1, 0)->Parent(), mgr.FRoot);
  tree.reset();
  EXPECT_EQ(mgr.FRoot->ChildCount(), 1);
}
