// The byte bound of the branch heaps over many cycles: a heap counts what keeping it keeps in the
// tree (its result's whole path: the nodes its branch made, also once the branch choice has taken
// their entries out, and the path above the branch node), so the tree stays within the bound
// however many cycles run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "strategy/results/ResultManager.h"
#include "strategy/StrategyTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

std::int64_t TreeBytes(const TResultManager& mgr) {
  std::int64_t bytes = 0;
  std::vector<const TBasicNode*> walk{mgr.FRoot};
  while (!walk.empty()) {
    const TBasicNode* n = walk.back();
    walk.pop_back();
    if (n != mgr.FRoot) bytes += TNodeHeap::NodeBytes(n);
    for (const TBasicNode* c : n->Children()) walk.push_back(c);
  }
  return bytes;
}

struct TBytesFixture : ::testing::Test {
  TJobFixture Job;
  std::unique_ptr<TNestPlate> P1 = RectPlate(Job.Doc, 100, 100);
  std::unique_ptr<TTestShape> S = RectShape(Job.Doc, 10, 10);
};

}  // namespace

TEST_F(TBytesFixture, AHeapHoldsItsBranchsNodesAlsoOnceTheirEntriesAreOut) {
  TResultManager mgr(10);
  mgr.StartNewBranch(mgr.FRoot, false);
  TResultTree* a = Decide(mgr, P1.get(), S.get(), {{0, 0}}, 3, 0);
  TResultTree* b = Decide(mgr, P1.get(), S.get(), {{10, 0}, {20, 0}}, 1, 0);
  mgr.AddOneResult(ResultOf(b, mgr.FRoot));
  ASSERT_EQ(mgr.FNodeHeaps.size(), 1u);
  const TNodeHeap& h = *mgr.FNodeHeaps[0];
  const std::int64_t both = TNodeHeap::NodeBytes(a) + TNodeHeap::NodeBytes(b);
  EXPECT_EQ(TNodeHeap::NodeBytes(b), TNodeHeap::NodeBytesBase + 2 * TNodeHeap::PartBytes);
  EXPECT_EQ(h.HeldBytes(), both);
  EXPECT_EQ(h.HeldWeight(), 5);
  // The branch choice takes the entries out; the nodes stay for the result's path, and so does
  // what the heap is counted for.
  EXPECT_EQ(mgr.ChooseBranchNode(), a);
  EXPECT_EQ(h.Weight(), 3);
  EXPECT_EQ(h.HeldBytes(), both);
  EXPECT_EQ(h.HeldWeight(), 5);
}

// Cycles that find nothing better, each branching where the branch choice says and adding one to
// four decisions of one to three parts; the tree is trimmed when a trim is due. What the heaps
// keep in the tree stays within the byte bound after every cycle.
TEST_F(TBytesFixture, ManyCyclesStayWithinTheByteBound) {
  TResultManager mgr(8);
  const std::int64_t unit = TNodeHeap::NodeBytesBase + 2 * TNodeHeap::PartBytes;
  mgr.FMaxHeapBytes = 60 * unit;
  mgr.FMinHeaps = 1;
  mgr.FTrimStep = 1;
  std::uint32_t lcg = 12345u;
  auto next = [&](std::uint32_t n) {
    lcg = lcg * 1664525u + 1013904223u;
    return (lcg >> 8) % n;
  };
  std::int64_t made = 0, most = 0;
  for (std::int32_t c = 0; c < 1500; ++c) {
    TResultTree* node = c == 0 ? mgr.FRoot : mgr.ChooseBranchNode();
    if (node == nullptr) node = mgr.FRoot;
    mgr.StartNewBranch(node, true);
    const std::uint32_t steps = 1 + next(4);
    for (std::uint32_t s = 0; s < steps; ++s) {
      std::vector<TPoint2D> at;
      for (std::uint32_t k = 0, n = 1 + next(3); k < n; ++k) at.emplace_back(next(90), next(90));
      Decide(mgr, P1.get(), S.get(), at, 1 + next(50), mgr.ResultCount());
      made += TNodeHeap::NodeBytes(mgr.FCurrNode);
    }
    auto r = ResultOf(mgr.FCurrNode, mgr.FBranchNodes.back());
    r->NestedTotalArea = c == 0 ? 100000 : 1000 + next(20000);
    mgr.AddOneResult(std::move(r));
    ++mgr.FOptCounter;
    if (mgr.TrimDue()) mgr.TrimTree({}, {});
    // What the heaps keep, counted from outside: the nodes on the paths of their results, from
    // each leaf up to the root, each node once.
    std::int64_t kept = 0;
    std::set<const TBasicNode*> seen;
    for (const auto& h : mgr.FNodeHeaps) {
      if (h->FJudge == nullptr) continue;
      for (const auto* n = static_cast<const TBasicNode*>(h->FJudge->Source); n != nullptr && !n->IsRoot();
           n = n->Parent())
        if (seen.insert(n).second) kept += TNodeHeap::NodeBytes(n);
    }
    if (mgr.FNodeHeaps.size() > 1) {
      ASSERT_LE(kept, mgr.FMaxHeapBytes) << "cycle " << c;
    }
    most = std::max(most, TreeBytes(mgr));
  }
  // The tree held far less than the cycles made: beyond the heaps' branches, only the paths that
  // lead to them and the paths of the kept results.
  EXPECT_GT(made, 40 * mgr.FMaxHeapBytes);
  EXPECT_LT(most, made / 10);
}

// Twelve results of one node each under a bound of five and a half nodes' bytes: once the sixth
// result is in, exactly five heaps stay after every result, those of the five best results.
TEST_F(TBytesFixture, TheByteBoundKeepsAsManyHeapsAsFitInIt) {
  TResultManager mgr(16);
  mgr.FMinHeaps = 1;
  const double areas[] = {3000, 700, 5200, 1800, 4100, 900, 6400, 2500, 1200, 5800, 300, 4700};
  std::int64_t one = 0;
  for (std::int32_t i = 0; i < 12; ++i) {
    mgr.StartNewBranch(mgr.FRoot, false);
    TResultTree* n = Decide(mgr, P1.get(), S.get(), {{5.0 * i, 0}}, 1, i);
    if (i == 0) {
      one = TNodeHeap::NodeBytes(n);
      mgr.FMaxHeapBytes = one * 11 / 2;
    }
    ASSERT_EQ(TNodeHeap::NodeBytes(n), one);
    auto r = ResultOf(n, mgr.FRoot);
    r->NestedTotalArea = areas[i];
    mgr.AddOneResult(std::move(r));
    EXPECT_EQ(mgr.FNodeHeaps.size(), static_cast<std::size_t>(std::min(i + 1, 5))) << "after result " << i;
  }
  // The heaps of the five best results (areas 4100, 4700, 5200, 5800, 6400), worst first.
  std::vector<std::int32_t> kept;
  for (const auto& h : mgr.FNodeHeaps) kept.push_back(h->FBranchId);
  EXPECT_EQ(kept, (std::vector<std::int32_t>{4, 11, 2, 9, 6}));
}

// The default bounds on a large job: branches of a sixth of the byte bound each (a path of a few
// thousand placed parts). Whatever the default number of heaps that always stay, it is the bytes
// that decide: from the sixth result on, the heaps hold no more than the byte bound, so the
// memory levels off after a handful of results instead of growing until many more are in.
TEST_F(TBytesFixture, TheDefaultBoundsLetTheBytesDecideForALargeJob) {
  TResultManager mgr(32);
  ASSERT_EQ(mgr.FMinHeaps, TResultManager::DefaultMinHeaps);
  ASSERT_EQ(mgr.FMaxHeapBytes, TResultManager::DefaultMaxHeapBytes);
  const std::int64_t parts =
      (TResultManager::DefaultMaxHeapBytes / 6 - TNodeHeap::NodeBytesBase) / TNodeHeap::PartBytes;
  std::vector<TPoint2D> at;
  for (std::int64_t k = 0; k < parts; ++k)
    at.emplace_back(static_cast<double>(k % 90), static_cast<double>(k / 90 % 90));
  for (std::int32_t i = 0; i < 9; ++i) {
    mgr.StartNewBranch(mgr.FRoot, false);
    TResultTree* n = Decide(mgr, P1.get(), S.get(), at, 1, i);
    auto r = ResultOf(n, mgr.FRoot);
    r->NestedTotalArea = 1000.0 + 10.0 * i;
    mgr.AddOneResult(std::move(r));
    std::int64_t held = 0;
    for (const auto& h : mgr.FNodeHeaps) held += h->HeldBytes();
    if (i >= 5) {
      EXPECT_LE(held, TResultManager::DefaultMaxHeapBytes) << "after result " << i;
      EXPECT_EQ(mgr.FNodeHeaps.size(), 6u) << "after result " << i;
    }
  }
}
