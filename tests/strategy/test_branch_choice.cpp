// The branch choice and the finders on a result's path.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "jobmodel/parts/PartShapes.h"
#include "platform/rtl/Clock.h"
#include "strategy/results/ResultManager.h"
#include "strategy/StrategyTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Builds small nesting histories by hand and checks which node the result manager picks to branch
// from, and which nodes its finders report along a finished result's path. A test opens a branch
// with StartNewBranch, adds decisions with Decide, each carrying a plate, a shape, positions and a
// loss, and closes the branch by passing a leaf's result to AddOneResult. The branch must be
// opened before its decisions, and the result comes last. ChooseBranchNode and the finders then
// read that state, so fields such as FIsCopy or FOptCounter are set just before the call under
// test.
struct TBranchFixture : ::testing::Test {
  TJobFixture Job;
  std::unique_ptr<TNestPlate> Plate = RectPlate(Job.Doc, 100, 100);
  std::unique_ptr<TTestShape> S = RectShape(Job.Doc, 10, 10);
};

}  // namespace

// The losses 5, 9 and 1 fix the extraction order: b comes out first and is dropped as a copy, then
// a is taken, which leaves c as the one entry in the heap.
TEST_F(TBranchFixture, SingleResultGivesTheFirstNodeThatIsNoCopy) {
  TResultManager mgr(5);
  mgr.StartNewBranch(mgr.FRoot, false);
  TResultTree* a = Decide(mgr, Plate.get(), S.get(), {{0, 0}}, 5);
  TResultTree* b = Decide(mgr, Plate.get(), S.get(), {{10, 0}}, 9);
  TResultTree* c = Decide(mgr, Plate.get(), S.get(), {{20, 0}}, 1);
  b->FIsCopy = true;
  mgr.AddOneResult(ResultOf(c, mgr.FRoot));

  EXPECT_EQ(mgr.ChooseBranchNode(), a);  // b has the largest loss but is a copy
  ASSERT_EQ(mgr.FNodeHeaps.size(), 1u);
  EXPECT_EQ(mgr.FNodeHeaps[0]->Count(), 1);  // both extracted entries are gone
  EXPECT_EQ(mgr.FNodeHeaps[0]->FBranchCount, 1);
  ASSERT_EQ(mgr.FNewBranchInfos.size(), 1u);
  EXPECT_EQ(mgr.FNewBranchInfos[0].FNode, mgr.FRoot);  // the branch starts at a's parent
  EXPECT_EQ(mgr.FNewBranchInfos[0].FLeaf, c);
}

// The second branch never receives a result, so its heap has no judge. If that heap were read, x
// with its loss of 100 would outrank a with 1; expecting a, and a count still at 1, shows that the
// open branch stays untouched.
TEST_F(TBranchFixture, HeapWithoutJudgeIsSkippedWithoutExtraction) {
  TResultManager mgr(5);
  mgr.StartNewBranch(mgr.FRoot, false);
  TResultTree* a = Decide(mgr, Plate.get(), S.get(), {{0, 0}}, 1);
  mgr.AddOneResult(ResultOf(a, mgr.FRoot));
  mgr.StartNewBranch(a, false);
  TResultTree* x = Decide(mgr, Plate.get(), S.get(), {{10, 0}}, 100, 1);  // in the open branch

  EXPECT_EQ(mgr.ChooseBranchNode(), a);
  EXPECT_EQ(mgr.FNodeHeaps.back()->Count(), 1);
  EXPECT_NE(mgr.CurrBranchEntry(x), nullptr);
}

// With every heap run empty, the root comes back only early, with at least 3 results, within
// 4 seconds, or at once when the budget is left and the last result placed more than 3 parts.
TEST(BranchChoice, ExhaustedHeaps) {
  struct TCase {
    // The name labels a failing row through SCOPED_TRACE. The boundary rows come in pairs that
    // differ in one value: 3 against 2 results, counter 8 against 9, and 4999 against 5000 ms,
    // where 4999 still counts as 4 seconds.
    const char* Name;
    std::int32_t TimeLimit, PartCount, Results, OptCounter;
    std::int64_t Ms;
    bool Root;
  };
  const TCase cases[] = {
      {"restart", 0, 1, 3, 0, 0, true},     {"two results", 0, 1, 2, 0, 0, false},
      {"cycle 8", 0, 1, 3, 8, 0, true},     {"cycle 9", 0, 1, 3, 9, 0, false},
      {"4 s", 0, 1, 3, 0, 4999, true},      {"5 s", 0, 1, 3, 0, 5000, false},
      {"budget left", 1, 4, 1, 50, 9000, true}, {"three parts", 1, 3, 1, 0, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeClock clock(0);
    // The fake clock has to be in place before the manager is built. It stands at 0 until Advance,
    // so the time that passes before the choice is exactly c.Ms and does not depend on the speed
    // of the machine.
    TClockGuard guard(&clock);
    TJobFixture job;
    auto plate = RectPlate(job.Doc, 100, 100);
    auto shape = RectShape(job.Doc, 10, 10);
    TResultManager mgr(c.TimeLimit);
    mgr.StartNewBranch(mgr.FRoot, false);
    TResultTree* a = Decide(mgr, plate.get(), shape.get(), {{0, 0}}, 1);
    a->FIsCopy = true;  // discarded when it comes out
    mgr.AddOneResult(ResultOf(a, mgr.FRoot, c.PartCount));
    // Starts at 1 because the first result has already been added above.
    for (std::int32_t r = 1; r < c.Results; ++r) {
      mgr.StartNewBranch(a, false);
      mgr.AddOneResult(ResultOf(a, a, c.PartCount));  // no node: its heap is freed
    }
    mgr.FOptCounter = c.OptCounter;
    clock.Advance(c.Ms);
    TResultTree* got = mgr.ChooseBranchNode();
    EXPECT_EQ(got, c.Root ? mgr.FRoot : nullptr);
    // Holds for both outcomes: the spent heap is removed whether the root or nullptr is returned.
    EXPECT_TRUE(mgr.FNodeHeaps.empty());
  }
}

// Path of one result: A1 A2 on plate A, B1 B2 on plate B, C1 on plate C (the leaf).
struct TPathFixture : ::testing::Test {
  TJobFixture Job;
  std::unique_ptr<TNestPlate> A = RectPlate(Job.Doc, 100, 100);
  std::unique_ptr<TNestPlate> B = RectPlate(Job.Doc, 100, 100);
  std::unique_ptr<TNestPlate> C = RectPlate(Job.Doc, 100, 100);
  std::unique_ptr<TNestPlate> Elsewhere = RectPlate(Job.Doc, 100, 100);
  std::unique_ptr<TTestShape> S = RectShape(Job.Doc, 10, 10);
  std::unique_ptr<TTestShape> T = RectShape(Job.Doc, 10, 40);
  std::unique_ptr<TTestShape> U = RectShape(Job.Doc, 20, 20);
  // Declared after the plates and shapes, so it is destroyed before them; its decisions were built
  // from their bare pointers.
  TResultManager Mgr{10};
  // Bare pointers without a value until SetUp has run.
  TResultTree *A1, *A2, *B1, *B2, *C1;

  void SetUp() override {
    S->SetFeature(2);
    T->SetFeature(5);
    Mgr.StartNewBranch(Mgr.FRoot, false);
    A1 = Decide(Mgr, A.get(), S.get(), {{0, 0}}, 1);
    A2 = Decide(Mgr, A.get(), S.get(), {{10, 0}}, 1);
    B1 = Decide(Mgr, B.get(), T.get(), {{0, 0}}, 1);
    B2 = Decide(Mgr, B.get(), S.get(), {{10, 0}}, 1);
    C1 = Decide(Mgr, C.get(), U.get(), {{0, 0}}, 1);
    auto r = ResultOf(C1, Mgr.FRoot, 5);
    // Must be set before the move below, which leaves r empty.
    r->PlateCount = 6;
    Mgr.AddOneResult(std::move(r));
  }
};

TEST_F(TPathFixture, PlateFinders) {
  // The number counts plates back from the leaf, and the answer is the first decision on that
  // plate: 1 gives C1, 2 gives B1, 3 gives A1. 0 acts like 1, and numbers beyond the three plates
  // stay at A1.
  const std::pair<std::int32_t, TResultTree*> byCount[] = {{0, C1}, {1, C1}, {2, B1}, {3, A1}, {5, A1}, {9, A1}};
  for (auto [n, expect] : byCount) EXPECT_EQ(Mgr.BranchPlateNode(0, n), expect) << n;
  Mgr.Result(0)->PlateCount = 1;
  EXPECT_EQ(Mgr.BranchPlateNode(0, 3), nullptr);

  EXPECT_EQ(Mgr.BranchPlateNodeById(0, B->GetID()), A2);  // the last decision before B's run
  EXPECT_EQ(Mgr.BranchPlateNodeById(0, A->GetID()), Mgr.FRoot);
  EXPECT_EQ(Mgr.BranchPlateNodeById(0, Elsewhere->GetID()), nullptr);
  EXPECT_EQ(Mgr.BranchPlateNodeById(0, -1), nullptr);
  EXPECT_EQ(Mgr.BranchPlateLastNode(0, B.get()), B2);
  EXPECT_EQ(Mgr.BranchPlateLastNode(7, B.get()), nullptr);
  // C1 opens the last plate, so the start node is the decision before it, still on plate B.
  EXPECT_EQ(Mgr.BranchLastPlateStartNode(0), B2);
  EXPECT_EQ(Mgr.BranchNode(0, 2), A2);  // 5 parts counted down from the leaf to 2
  // The flag picks the end of the path: false finds the use of S nearest the leaf, true the one
  // nearest the root.
  EXPECT_EQ(Mgr.BranchNode(0, S.get(), false), B2);
  EXPECT_EQ(Mgr.BranchNode(0, S.get(), true), A1);
  EXPECT_EQ(Mgr.LeafNode(0), C1);
  Mgr.FCurrNode = B2;
  EXPECT_EQ(Mgr.CurrPlateNode(), B1);
  // Counts what lies on B2's own plate up to B2: 10 × 10 from S and 10 × 40 from T on 100 × 100, a
  // rate of 0.05. The parts on plate A do not enter.
  EXPECT_DOUBLE_EQ(TResultManager::PlateUsageRate(B2), (100 + 400) / 10000.0);
}

TEST_F(TPathFixture, ShapeFinders) {
  EXPECT_EQ(Mgr.BranchFirstNestId(0, T.get()), B->GetID());
  EXPECT_EQ(Mgr.BranchFirstNestId(0, S.get()), A->GetID());  // the decision nearest the root
  // Owns the filler shapes while the list holds bare pointers to them. Growth of the vector moves
  // the owners but not the shapes, so the pointers stay valid.
  std::vector<std::unique_ptr<TTestShape>> pad;
  TNestPartShapes few, many;
  few.Add(U.get());
  for (int i = 0; i < 11; ++i) {
    pad.push_back(RectShape(Job.Doc, 1, 1));
    many.Add(pad.back().get());
  }
  many.Add(T.get());  // 12 shapes: looked up through a hash set
  EXPECT_EQ(Mgr.BranchFirstNestId(0, few), C->GetID());
  EXPECT_EQ(Mgr.BranchFirstNestId(0, many), B->GetID());
  EXPECT_EQ(Mgr.BranchFirstNestId(0, TNestPartShapes()), -1);
  // The node form returns the parent of the decision found: B1 is the first with a listed shape,
  // hence A2.
  EXPECT_EQ(Mgr.BranchFirstNestNode(0, many), A2);
  EXPECT_EQ(Mgr.BranchFirstMirrorPartNode(0, nullptr), Mgr.FRoot);

  EXPECT_EQ(Mgr.BranchShapeNode(0, 0), A2);  // parent of B1, the first decision not rectangle-like
  EXPECT_EQ(Mgr.BranchShapeNode(0, 1), B1);
  // A negative branch id returns nullptr before the mode is looked at; mode 2 with a valid id
  // raises an error, as ErrorTexts checks.
  EXPECT_EQ(Mgr.BranchShapeNode(-1, 2), nullptr);

  A1->FArrayMode = 1;
  B2->FArrayMode = 3;
  EXPECT_EQ(Mgr.BranchArrayNode(0, 0), A1);
  EXPECT_EQ(Mgr.BranchArrayNode(0, 1), B2);
  EXPECT_EQ(Mgr.BranchArrayNode(0, 2), B2);
  // An id past the last result gives nullptr here, whereas BranchShapeNode raises an error for it.
  EXPECT_EQ(Mgr.BranchArrayNode(1, 0), nullptr);
}

// The fixture holds one result, so id 1 is the first one out of range. The texts are compared
// exactly, so rewording a message breaks this test. The layout finders below report a bad id as -1
// instead, and leave the shape argument unchanged.
TEST_F(TPathFixture, ErrorTexts) {
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { Mgr.LeafNode(1); }, "Error BranchId"},
      {[&] { Mgr.BranchNode(1, 1); }, "Error in FUNC[BranchNode]"},
      {[&] { Mgr.BranchShapeNode(0, 2); }, "Error Input"},
      {[&] { Mgr.GetSpecialNodeA(1); }, "Error Message"},
      {[&] { Mgr.GetSpecialNodeB(-1); }, "Error Message"},
      {[&] { Mgr.BranchFirstNestId(1, S.get()); }, "Index Out of Range in [BranchFirstNestId]"},
      {[&] { Mgr.BranchShapeNode(1, 0); }, "Index Out of Range in [BranchShapeNode]"},
  };
  for (const auto& [fn, text] : cases) EXPECT_EQ(ErrorText(fn), text);
  TNestPartShape* shape = nullptr;
  EXPECT_EQ(Mgr.FindLayout3(1), -1);
  EXPECT_EQ(Mgr.FindLayout1(-1, nullptr), -1);
  EXPECT_EQ(Mgr.FindLayoutAndShape(3, shape), -1);
  EXPECT_EQ(shape, nullptr);
}

TEST_F(TPathFixture, SpecialFindersAndFinales) {
  Mgr.Result(0)->PlateKinds = 3;
  auto other = ResultOf(B2, Mgr.FRoot);
  other->PlateCount = 6;
  Mgr.AddOneResult(std::move(other));
  Mgr.Result(0)->LastPlateBoxRate = 50;  // between 10 and 90
  EXPECT_EQ(Mgr.GetSpecialNodeA(0), nullptr);

  EXPECT_TRUE(TResultManager::FinaleIsLayout2(B2, 0));
  // A right triangle whose ring repeats its first point to close. The same shape at the same kind
  // of position as before now fails, since the plate is no rectangle.
  auto triangle = std::make_unique<TNestPlate>(
      &Job.Doc, TVHPolygon(TVPolyline2D({{0, 0}, {100, 0}, {0, 100}, {0, 0}})), 0.0);
  TResultTree* off = Decide(Mgr, triangle.get(), S.get(), {{0, 0}}, 1);
  EXPECT_FALSE(TResultManager::FinaleIsLayout2(off, 0));
  EXPECT_FALSE(TResultManager::FinaleIsLayout2(Mgr.FRoot, 0));
  EXPECT_FALSE(TResultManager::FinaleIsLayout1(B2));
}

// Two circle-like shapes on a long plate: 3 of the first and 2 of the second fit across it.
TEST(BranchFinders, FindLayout3NeedsALongPlate) {
  // The limit is exclusive: a length of exactly 3000 is rejected.
  for (double length : {3100.0, 3000.0}) {
    SCOPED_TRACE(length);
    TJobFixture job;
    auto plate = RectPlate(job.Doc, length, 1500);
    TVHPolygonList small, large;
    // Radius 250 makes the shape 500 wide, so 3 fit across 1500; radius 300 makes 600, so 2 fit,
    // as a third would need 1800.
    small.Add(TVHPolygon(CircleRing(0, 0, 250, 64)));
    large.Add(TVHPolygon(CircleRing(0, 0, 300, 64)));
    TTestShape a(&job.Doc, small), b(&job.Doc, large);
    a.SetFeature(3);
    b.SetFeature(3);
    TResultManager mgr(10);
    mgr.StartNewBranch(mgr.FRoot, false);
    std::vector<TPoint2D> bs, as;
    // The last large circle is centred at 2700 and ends at 3000, and the last small one ends at
    // 2950. Both rows lie within the shorter plate too, so the length alone separates the two
    // runs.
    for (int i = 0; i < 5; ++i) bs.emplace_back(300 + 600 * i, 1100);
    for (int i = 0; i < 8; ++i) as.emplace_back(250 + 350 * i, 300);
    Decide(mgr, plate.get(), &b, bs, 1);
    TResultTree* leaf = Decide(mgr, plate.get(), &a, as, 1);
    mgr.AddOneResult(ResultOf(leaf, mgr.FRoot));
    EXPECT_EQ(mgr.FindLayout3(0), length > 3000 ? plate->GetID() : -1);
  }
}

// Result 0 uses plates A, B; result 1 uses A, B, C with little on its last two plates.
TEST_F(TBranchFixture, SpecialFindersPointBeforeTheLastTwoPlates) {
  auto B = RectPlate(Job.Doc, 100, 100);
  auto C = RectPlate(Job.Doc, 100, 100);
  TResultManager mgr(10);
  mgr.StartNewBranch(mgr.FRoot, false);
  Decide(mgr, Plate.get(), S.get(), {{0, 0}}, 1);
  TResultTree* b1 = Decide(mgr, B.get(), S.get(), {{0, 0}}, 1);
  auto r0 = ResultOf(b1, mgr.FRoot);
  r0->PlateKinds = 2;
  r0->PlateCount = 2;
  r0->LastPlateRate = 50;
  r0->LastPlateArea = 10000;
  r0->LastPlateBoxRate = 95;
  mgr.AddOneResult(std::move(r0));

  mgr.StartNewBranch(mgr.FRoot, false);
  TResultTree* c1 = Decide(mgr, Plate.get(), S.get(), {{0, 0}}, 1, 1);
  Decide(mgr, B.get(), S.get(), {{0, 0}}, 1, 1);
  TResultTree* c3 = Decide(mgr, C.get(), S.get(), {{0, 0}}, 1, 1);
  auto r1 = ResultOf(c3, mgr.FRoot);
  r1->PlateKinds = 3;
  r1->PlateCount = 3;
  // Together with the area this gives 10 % of 10000 = 1000 on the last plate; the 100 added in the
  // sum below is the 10 × 10 part on the plate before it.
  r1->LastPlateRate = 10;
  r1->LastPlateArea = 10000;
  mgr.AddOneResult(std::move(r1));

  // w(result 1) = 1000 + 100 is below both u(result 0) = 5000 and w(result 0) = 5100.
  EXPECT_EQ(mgr.GetSpecialNodeA(0), c1);
  EXPECT_EQ(mgr.GetSpecialNodeB(0), c1);
  // 60 % of 10000 plus 100 exceeds both 5000 and 5100, so neither finder has a better result to
  // point into.
  mgr.Result(1)->LastPlateRate = 60;  // now w(result 1) = 6100
  EXPECT_EQ(mgr.GetSpecialNodeA(0), nullptr);
  EXPECT_EQ(mgr.GetSpecialNodeB(0), nullptr);
}

// The count is a maximum over the branches through the node, not a sum, and leaves out the node's
// own parts. Branch 0 puts 2 parts after a and branch 1 puts 3; y is not counted because it lies
// on plate B, otherwise branch 1 would give 4.
TEST_F(TBranchFixture, MaxNestedCountAfterANode) {
  auto B = RectPlate(Job.Doc, 100, 100);
  auto T = RectShape(Job.Doc, 5, 5);
  TResultManager mgr(10);
  mgr.StartNewBranch(mgr.FRoot, false);
  TResultTree* a = Decide(mgr, Plate.get(), S.get(), {{0, 0}}, 1, 0);
  TResultTree* a2 = Decide(mgr, Plate.get(), S.get(), {{20, 0}, {40, 0}}, 1, 0);
  mgr.AddOneResult(ResultOf(a2, mgr.FRoot));
  mgr.StartNewBranch(a, false);
  Decide(mgr, Plate.get(), T.get(), {{20, 0}, {30, 0}, {40, 0}}, 1, 1);
  TResultTree* y = Decide(mgr, B.get(), S.get(), {{0, 0}}, 1, 1);
  mgr.AddOneResult(ResultOf(y, a));

  EXPECT_EQ(mgr.MaxNestedCountAfter(a, false), 3);  // branch 1 put 3 parts on a's plate after a
  EXPECT_EQ(mgr.MaxNestedCountAfter(a, true), 2);   // of a's own shape: branch 0's 2
  EXPECT_EQ(mgr.MaxNestedCountAfter(mgr.FRoot, false), 0);
}
