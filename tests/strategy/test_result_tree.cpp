// Result tree nodes: the root, node and path queries, the score record of a path, deep paths
// freed without recursion, and the back-trace records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/log/ErrorLog.h"
#include "strategy/results/ResultTree.h"
#include "strategy/StrategyTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// The members are destroyed in reverse order, so plates and shapes go before the document in Job
// that they were built on.
struct TTreeFixture : ::testing::Test {
  TJobFixture Job;
  std::unique_ptr<TNestPlate> A = RectPlate(Job.Doc, 100, 100);
  std::unique_ptr<TNestPlate> B = RectPlate(Job.Doc, 100, 100);
  std::unique_ptr<TTestShape> S = RectShape(Job.Doc, 10, 10);
  std::unique_ptr<TTestShape> T = RectShape(Job.Doc, 10, 20);
};

}  // namespace

TEST_F(TTreeFixture, RootAnswers) {
  TResultManager mgr(10);
  TResultTree* root = mgr.FRoot;
  EXPECT_TRUE(root->IsLeaf());
  EXPECT_FALSE(root->IsFinale());
  EXPECT_EQ(root->DecideShape(), nullptr);
  EXPECT_EQ(root->NestShapeCount(), 0);
  EXPECT_EQ(root->PlateKinds(), 0);
  EXPECT_EQ(root->GetBranchId(), -1);
  EXPECT_FALSE(root->IsTracedOver());
  EXPECT_EQ(mgr.FCurrNode, root);
  EXPECT_EQ(mgr.ResultCount(), 0);
}

TEST_F(TTreeFixture, NodeAndPathQueries) {
  TResultManager mgr(10);
  mgr.StartNewBranch(mgr.FRoot, false);
  // Decide hangs the new node below FCurrNode and makes it current, so these calls build one path:
  // root, a1, a2, b1. The areas placed along it are 200, 200 and 100.
  TResultTree* a1 = Decide(mgr, A.get(), S.get(), {{0, 0}, {10, 0}}, 1);
  TResultTree* a2 = Decide(mgr, A.get(), T.get(), {{20, 0}}, 1);
  TResultTree* b1 = Decide(mgr, B.get(), S.get(), {{0, 0}}, 1);

  EXPECT_TRUE(a2->IsFinale());  // its only child decided on another plate
  EXPECT_FALSE(a1->IsFinale());
  // a2 answers true although b1 hangs below it, and b1, which has no child, answers false; this is
  // not the same question as IsLeaf.
  EXPECT_TRUE(a2->IsLastLeaf());
  EXPECT_FALSE(b1->IsLastLeaf());
  EXPECT_EQ(b1->PlateKinds(), 2);
  EXPECT_EQ(a2->SamePlateDecideCount(), 2);
  EXPECT_EQ(a2->NodeBackToPlateRoot(), a1);
  EXPECT_EQ(TBasicNode::LastPlateNode(b1), a2);
  EXPECT_EQ(TBasicNode::LastPlateNode(a2), mgr.FRoot);
  // The query starts at the node it is called on: b1 itself decided S.
  EXPECT_TRUE(b1->PreviousDecideIs(S.get()));
  EXPECT_FALSE(b1->PreviousDecideIs(T.get()));  // the parent decided T on another plate
  EXPECT_TRUE(a2->PreviousIsPart(T.get(), 1));
  EXPECT_FALSE(a2->PreviousIsPart(T.get(), 2));
  EXPECT_TRUE(b1->ShapeIsUsed(T.get()));

  // The start node counts and the end node does not. From b1 to a1 these are b1 and a2: 2 nodes, 1
  // + 1 parts, area 100 + 200. Going on to the root adds a1 with its 200.
  EXPECT_EQ(b1->NodeCountUntil(a1), 2);
  EXPECT_EQ(b1->NodeCountUntilRoot(), 3);
  EXPECT_EQ(b1->NestedPartCountUntil(a1), 2);
  EXPECT_DOUBLE_EQ(b1->NestedAreaBackTo(a1), 100 + 200);
  EXPECT_DOUBLE_EQ(b1->NestedAreaBackToRoot(), 500);
  EXPECT_DOUBLE_EQ(TBasicNode::UsageRateBetween(a2, mgr.FRoot), 400.0 / 10000.0);
  EXPECT_DOUBLE_EQ(TBasicNode::OccupyRate(a2, mgr.FRoot, T.get()), 0.5);
  EXPECT_EQ(TBasicNode::CollectNestedParts(b1, a1)->Count(), 2);

  // An "until" node off the path answers -1 with a diagnostic line (no warning a user sees).
  TCerrCapture log;
  // The walk goes from child to parent, so b1, which lies below a1, is never met. The answer is
  // then -1 and not a partial count.
  EXPECT_EQ(a1->NodeCountUntil(b1), -1);
  EXPECT_EQ(a1->NestedPartCountUntil(b1), -1);
  EXPECT_DOUBLE_EQ(a1->NestedAreaBackTo(b1), -1.0);
  EXPECT_EQ(log.Diagnostics(), std::vector<std::string>(3, "Warning: Input May Error!!!"));
  EXPECT_TRUE(log.Warnings().empty());

  EXPECT_EQ(ErrorText([&] { a1->GetChild(1); }), "[Error] TBasicNode.GetChild: index out of range");
  EXPECT_EQ(a1->GetOldNode(1), nullptr);
  EXPECT_EQ(a1->GetOldNode(-1), nullptr);
  EXPECT_EQ(a1->GetOldNode(0), a2);
}

TEST_F(TTreeFixture, ChildBranchesTraceAndSameness) {
  TResultManager mgr(10);
  mgr.StartNewBranch(mgr.FRoot, false);
  for (std::int32_t id : {3, 3, 5}) {
    Decide(mgr, A.get(), S.get(), {{static_cast<double>(id), 0}}, 1, id);
    // Going back to the root makes the nodes siblings instead of a chain. The id doubles as the x
    // position, so the first two children are alike and the third differs.
    mgr.FCurrNode = mgr.FRoot;
  }
  EXPECT_EQ(mgr.FRoot->GetChildrenBranches(), (std::vector<std::int32_t>{3, 5}));
  TResultTree* c0 = mgr.FRoot->ChildTree(0);
  TResultTree* c1 = mgr.FRoot->ChildTree(1);
  TResultTree* c2 = mgr.FRoot->ChildTree(2);
  EXPECT_TRUE(c0->SameAs(c1));  // same shape, plate, angle and translation
  EXPECT_FALSE(c0->SameAs(c2));
  EXPECT_FALSE(c0->SameAs(nullptr));
  EXPECT_FALSE(c0->IsTracedOver());
  c2->SetTraceCount(1);
  EXPECT_TRUE(c0->IsTracedOver());  // a sibling was traced
  mgr.FRoot->SetTraceCount(5);      // the root keeps 0
  EXPECT_EQ(mgr.FRoot->FTraceCount, 0);
}

TEST_F(TTreeFixture, FirstCountAndTraceNode) {
  auto part = RectPart(Job.Doc, 10, 10);
  TResultManager mgr(10);
  mgr.StartNewBranch(mgr.FRoot, false);
  TResultTree* n = Decide(mgr, A.get(), part.get(), {{0, 0}, {10, 0}, {20, 5}, {20, 30}}, 1);
  EXPECT_EQ(n->FirstCount(), 2);  // (0,1) share y, (1,2) nothing, (2,3) share x
  EXPECT_EQ(n->TraceNode1(), nullptr);  // the only decision on its plate

  TTestGroup group(&Job.Doc, RectList(0, 0, 20, 10));
  // The two copies share y = 50, yet a decision on a group answers 0.
  TResultTree* g = Decide(mgr, A.get(), &group, {{0, 50}, {10, 50}}, 1);
  EXPECT_EQ(g->FirstCount(), 0);
}

TEST_F(TTreeFixture, DeepPathIsFreedWithoutRecursion) {
  auto* root = new TResultTree(0.0, nullptr, -1, nullptr, nullptr, 0);
  TResultTree* tip = root;
  for (int i = 0; i < 300000; ++i) {
    // Both links are made by hand: the new node gets tip as its parent, and tip gets the node as
    // its child. Counting needs the way up, freeing the way down.
    auto* n = new TResultTree(1.0, tip, 0, nullptr, nullptr, 0);
    tip->AddChild(n);
    tip = n;
  }
  EXPECT_EQ(tip->NodeCountUntil(root), 300000);
  TBasicNode::FreeSelfAndChildren(root);  // a recursive free would overflow the stack
}

TEST_F(TTreeFixture, PlacedPartsMustComeInAnOwningList) {
  auto list = std::make_unique<TNestedParts>(false);
  // The ownership flag alone decides: this list is refused although it is empty.
  EXPECT_EQ(ErrorText([&] { TResultTree node(0, nullptr, 0, nullptr, std::move(list), 0); }),
            "[Error] TBasicNode.Create: placed parts must come in an owning list");
}

// The score record of a path. Plate A is used to 80 %, plate B to 60 %.
TEST(ResultTreeScore, CalcResultInfo) {
  struct TCase {
    const char* Name;
    std::vector<char> Path;  // plates from the root's child to the leaf
    std::int32_t Recorded;   // copies the document records for the last plate
    double Usage, Priority, Avg;
    std::int32_t Kinds, Count;
    double Total;
  };
  // The leaf's plate weighs 999 and the next different plate on the way back 998; the sum is
  // divided by 999 + 998 = 1997. For A then B this gives 139780 / 1997, about 69.995, just below
  // the plain mean of 70.
  const double pri = (999.0 * 60 + 998.0 * 80) / 1997.0;
  // Kinds counts runs, while Count takes different plates plus recorded copies: A B A has 3 runs
  // but 2 plates, and 17 copies of A give 1 + 17 = 18. Avg leaves out the last plate if there is
  // another one: 80 for A B, 60 for A B A. Total takes the last plate by its used area, 6000 for
  // B, and the other plate whole at 10000; with 17 copies it is 2 used areas and 16 whole ones.
  const TCase cases[] = {
      {"one plate", {'A'}, 0, 80, 80, 80, 1, 1, 8000},
      {"two plates", {'A', 'B'}, 0, 70, pri, 80, 2, 2, 6000 + 10000},
      {"17 copies", {'A'}, 17, 80, 80, 80, 1, 18, 2 * 8000 + 16 * 10000.0},
      {"runs A B A", {'A', 'B', 'A'}, 0, 70, (999.0 * 80 + 998.0 * 60) / 1997.0, 60, 3, 2, 8000 + 10000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TJobFixture job;
    TRatedPlate A(job.Doc, 80), B(job.Doc, 60);
    TNestPlate* last = c.Path.back() == 'A' ? A.Plate.get() : B.Plate.get();
    // CalcResultInfo picks the copies up from the document and not from the tree, so they must be
    // recorded before the scoring.
    if (c.Recorded > 0) job.Doc.AddPlateCount(last, c.Recorded);
    {
      TResultManager mgr(10);
      mgr.StartNewBranch(mgr.FRoot, false);
      TResultTree* leaf = nullptr;
      for (char p : c.Path) {
        TRatedPlate& rp = p == 'A' ? A : B;
        leaf = Decide(mgr, rp.Plate.get(), rp.Part.get(), {{0, 0}}, 1);
      }
      std::unique_ptr<TOneResult> r = leaf->CalcResultInfo(true);
      EXPECT_TRUE(r->Completed);
      EXPECT_DOUBLE_EQ(r->LastPlateRate, c.Path.back() == 'A' ? 80 : 60);
      EXPECT_DOUBLE_EQ(r->UsageRate, c.Usage);
      EXPECT_DOUBLE_EQ(r->PriorityUsageRate, c.Priority);
      EXPECT_DOUBLE_EQ(r->AvgUsageRate, c.Avg);
      EXPECT_EQ(r->PlateKinds, c.Kinds);
      EXPECT_EQ(r->PlateCount, c.Count);
      EXPECT_DOUBLE_EQ(r->TotalPlateArea, c.Total);
      EXPECT_EQ(r->LastPartCount, 1);
      EXPECT_DOUBLE_EQ(r->LastPlateArea, 10000);
      EXPECT_EQ(r->Source, nullptr);  // left to the caller
      const TCopyInfo* copy = r->PlateCopyInfo.Find(last);
      if (c.Recorded > 0) {
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Amount, c.Recorded);
        EXPECT_EQ(copy->Node, leaf);
      } else {
        // A plate without copies has no entry, so a lookup must be tested for null before Amount
        // is read.
        EXPECT_EQ(copy, nullptr);
      }
      EXPECT_EQ(ErrorText([&] { mgr.FRoot->CalcResultInfo(false); }),
                "[Error] TBasicNode.CalcResultInfo: node without decision");
    }
  }
}

// A layout handed over while its iteration runs is scored from its placed parts as they stand, and
// no plate figure is computed or moved for it (the strategy reads them while it places).
TEST(ResultTreeScore, CalcLayoutInfoMovesNoPlateFigure) {
  TJobFixture job;
  TRatedPlate A(job.Doc, 80);  // rated: 80 %
  std::unique_ptr<TNestPlate> fresh = RectPlate(job.Doc, 100, 100);
  std::unique_ptr<TNestPart> part = RectPart(job.Doc, 20, 100);
  TNestedParts placed(true);
  // Each plate gets a further 20 x 100 part at x = 80. On A it takes up the 20 % still free, so
  // the true usage is 100 while Rate still says 80. The list placed owns both parts.
  for (TNestPlate* plate : {A.Plate.get(), fresh.get()})
    plate->AddNestedPart(placed.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(80, 0), 0.0)), true);
  const double rateA = A.Plate->Rate(), rateFresh = fresh->Rate();
  EXPECT_DOUBLE_EQ(rateA, 80);  // the second part not rated yet
  TResultManager mgr(10);
  mgr.StartNewBranch(mgr.FRoot, false);
  Decide(mgr, A.Plate.get(), A.Part.get(), {{0, 0}}, 1);
  TResultTree* leaf = Decide(mgr, fresh.get(), part.get(), {{80, 0}}, 1);

  const std::unique_ptr<TOneResult> r = leaf->CalcLayoutInfo(false);
  EXPECT_FALSE(r->Completed);
  EXPECT_DOUBLE_EQ(r->LastPlateRate, 20);
  // Plate A enters with 100, worked out from its parts, and not with the outdated 80, so the mean
  // is 60. PartCount is 3 for the same reason: A holds two parts and fresh one, while the path's
  // decisions placed only two.
  EXPECT_DOUBLE_EQ(r->UsageRate, (100 + 20) / 2.0);
  EXPECT_EQ(r->PlateCount, 2);
  EXPECT_EQ(r->PartCount, 3);
  EXPECT_TRUE(r->LastPlateRemnant.Empty());
  EXPECT_DOUBLE_EQ(A.Plate->Rate(), rateA);
  EXPECT_DOUBLE_EQ(fresh->Rate(), rateFresh);
  // The measured record computes the fresh plate's figures on demand.
  (void)leaf->CalcResultInfo(false);
  EXPECT_DOUBLE_EQ(fresh->Rate(), 20);
  // placed is declared after both plates and therefore dies first, so the plates must let go of
  // its parts here.
  for (TNestPlate* plate : {A.Plate.get(), fresh.get()}) plate->RemoveAll(false, true);
}

// Each copied plate's record names the node of its own last decision, not the leaf: plates A, B, C
// decided A A B C, with copies recorded for all three.
TEST(ResultTreeScore, CopyRecordsNameEachPlatesLastDecision) {
  TJobFixture job;
  TRatedPlate A(job.Doc, 80), B(job.Doc, 60), C(job.Doc, 40);
  job.Doc.AddPlateCount(A.Plate.get(), 2);
  job.Doc.AddPlateCount(B.Plate.get(), 1);
  job.Doc.AddPlateCount(C.Plate.get(), 3);
  TResultManager mgr(10);
  mgr.StartNewBranch(mgr.FRoot, false);
  Decide(mgr, A.Plate.get(), A.Part.get(), {{0, 0}}, 1);
  TResultTree* lastA = Decide(mgr, A.Plate.get(), A.Part.get(), {{0, 0}}, 1);
  TResultTree* lastB = Decide(mgr, B.Plate.get(), B.Part.get(), {{0, 0}}, 1);
  TResultTree* leaf = Decide(mgr, C.Plate.get(), C.Part.get(), {{0, 0}}, 1);
  const std::unique_ptr<TOneResult> r = leaf->CalcResultInfo(true);
  const std::tuple<TNestPlate*, std::int32_t, TResultTree*> expected[] = {
      {A.Plate.get(), 2, lastA}, {B.Plate.get(), 1, lastB}, {C.Plate.get(), 3, leaf}};
  for (const auto& [plate, amount, node] : expected) {
    const TCopyInfo* copy = r->PlateCopyInfo.Find(plate);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Amount, amount);
    EXPECT_EQ(copy->Node, node);
  }
}

TEST(ResultTreeLists, BackTraceRecords) {
  const std::pair<std::uint8_t, std::uint8_t> map[] = {{5, 10}, {6, 12}, {7, 13}, {8, 12},
                                                       {21, 21}, {30, 30}, {9, 0}, {0, 0}};
  for (auto [type, heuristic] : map)
    EXPECT_EQ(TBackTraceNode::Create(nullptr, type).GetSelectionHeuristics(), heuristic) << int(type);

  // The third argument is the branch id that the searches below compare. The nodes live on the
  // stack, so the records may refer to them but must not free them.
  TResultTree n3(0, nullptr, 3, nullptr, nullptr, 0);
  TResultTree n4(0, nullptr, 4, nullptr, nullptr, 0);
  TBackTraceNodes list;
  list.push_back(TBackTraceNode::Create(&n3, 5));
  list.push_back(TBackTraceNode::Create());
  list.push_back(TBackTraceNode::Create(&n4, 5));
  list.push_back(TBackTraceNode::Create(&n4, 6));
  EXPECT_EQ(list.FindNodeType(6), 3);
  EXPECT_EQ(list.FindNodeType(7), -1);
  // Type and branch must both match: index 0 has type 5 but branch 3, so the answer is 2.
  // IndexOfSameNode likewise passes over index 2, which holds n4 with type 5.
  EXPECT_EQ(list.FindNode(5, 4), 2);
  EXPECT_EQ(list.NodeCount(5), 2);
  EXPECT_EQ(list.NodeCount(5, 3), 1);
  EXPECT_EQ(list.IndexOfSameNode(6, &n4), 3);
  EXPECT_FALSE(list[1].IsValid());
  EXPECT_FALSE(list[0].IsOrdinary());
}
