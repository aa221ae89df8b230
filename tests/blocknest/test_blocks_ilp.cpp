// Block-count integer program: the model's rows and columns, the solver's answers, the variants
// and their choice, the fills and the rest nest (priority nest and rest runner scripted).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "blocknest/BlockTestUtil.h"
#include "blocknest/BlocksILP.h"
#include "blocknest/RectFillNest.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/blocks/PartBlock.h"
#include "platform/log/ErrorLog.h"
#include "platform/solver/IntLpSolve.h"

namespace quorvan {
namespace {

using namespace quorvan::test;

// The priority nest scripted by a function of (rectangles, map, given parts); thread-safe.
class TScriptedFill : public IRectFillNesters {
 public:
  using TScript = std::function<std::vector<TNestPartShape*>(const TNestRectList&, const TNestingRectMap&)>;
  explicit TScriptedFill(TScript script) : FScript(std::move(script)) {}
  std::unique_ptr<TNestPartBlock> RunPriorityNest(const TNestRectList& Rects, const TNestingRectMap& RectMap,
                                                  const TNestingAttachTranses&, const TNestSpace& Space, double Gap,
                                                  const TNestedParts& Parts) override {
    std::vector<TNestPartShape*> add;
    {
      std::lock_guard<std::mutex> guard(FLock);
      ++Calls;
      add = FScript(Rects, RectMap);
    }
    if (Parts.Empty() && add.empty()) return nullptr;
    TNestDocument* doc = Parts.Empty() ? add.front()->NestDocument() : Parts.First()->Part()->NestDocument();
    auto block = std::make_unique<TNestPartBlock>(doc, Gap, Space.Width(), Space.Height());
    for (const TNestedPart* part : Parts) block->AddMember(part->Part(), part->Trans(), part->Radian());
    for (TNestPartShape* shape : add) block->AddMember(shape, TPoint2D(), 0.0);
    return block;
  }
  bool FindLeaningPos(const std::vector<TRect2D>&, const TNestRectList&, const TRect2D&, double, std::int32_t&,
                      double&, std::vector<TPoint2D>&) override {
    return false;
  }
  int Calls = 0;

 private:
  std::mutex FLock;
  TScript FScript;
};

// Parts A (6 × 5, area 30) and B (5 × 4, area 20) on plates of 20 × 20; blocks of 90 (3 A),
// 70 (A + 2 B) and 80 (4 B).
class BlocksILPTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TBlockNester::Initialize();
    A = shapes.Add(6, 5);
    B = shapes.Add(5, 4);
    A->FTestAmount = 5;
    B->FTestAmount = 6;
    B90 = MakeBlock({A, A, A});
    B70 = MakeBlock({A, B, B});
    B80 = MakeBlock({B, B, B, B});
    for (TNestPartBlock* b : {B90, B70, B80}) Input.AddBlock(b);
    AddPlates(3);
    Fill = std::make_shared<TScriptedFill>([](const TNestRectList&, const TNestingRectMap&) {
      return std::vector<TNestPartShape*>();
    });
    SetRectFillNesters(Fill);
    TBlocksILP::SetRestNestRunner([this](bool, const TNestRectList& Rects, const TNestSpaceList& Spaces, double,
                                         const TNestingAttachTranses&, const TNestingRectMap& Map, const TNsParam&,
                                         TNestPartBlockList& Out) {
      std::lock_guard<std::mutex> guard(RestLock);
      ++RestCalls;
      if (!PlaceAllRest) return;
      // Made on its plate, the block has cut ratio 0; the program counts it as one plate.
      auto block = std::make_unique<TNestPartBlock>(&f.Doc, 0.0, Spaces[0].Width(), Spaces[0].Height());
      double x = 0;
      for (const TNestRect& r : Rects)
        for (int c = 0; c < r.Amount; ++c, x += 7) block->AddMember(*Map.Find(r.Id), TPoint2D(x, 0), 0.0);
      Out.AddBlock(std::move(block));
    });
  }
  void TearDown() override {
    TBlocksILP::SetRestNestRunner(nullptr);
    SetRectFillNesters(nullptr);
    TBlockNester::Finalize();
  }
  TNestPartBlock* MakeBlock(const std::vector<TNestPartShape*>& members, double w = 20, double h = 20) {
    auto block = std::make_unique<TNestPartBlock>(&f.Doc, 0.0, w, h);
    double x = 0;
    for (TNestPartShape* s : members) {
      block->AddMember(s, TPoint2D(x, 0), 0.0);
      x += 6;
    }
    Owned.push_back(std::move(block));
    return Owned.back().get();
  }
  void AddPlates(int n, double w = 20, double h = 20) {
    for (int i = 0; i < n; ++i) {
      PlateStore.push_back(std::make_unique<TNestPlate>(&f.Doc, TRect2D(0, 0, w, h), 0.0));
      Plates.Add(PlateStore.back().get());
    }
  }
  // The plates of block b in x (by identity of the model's columns).
  static std::int32_t UsedOf(const TBlocksILP& m, const std::vector<double>& x, TNestPartBlock* b) {
    for (std::int32_t j = 0; j < m.BlockCount(); ++j)
      if (m.Block(j) == b) return static_cast<std::int32_t>(std::nearbyint(x[static_cast<std::size_t>(j)]));
    return -1;
  }
  // Result blocks as (member count, cut ratio).
  static std::vector<std::pair<int, int>> Summary(TNestPartBlockList& l) {
    std::vector<std::pair<int, int>> out;
    for (TNestPartBlock* b : l.Blocks()) out.emplace_back(b->NestedParts().Count(), b->CutRatio());
    return out;
  }

  TJobFixture f;
  TRectShapes shapes{f.Doc};
  TTestShape* A = nullptr;
  TTestShape* B = nullptr;
  TNestPartBlock* B90 = nullptr;
  TNestPartBlock* B70 = nullptr;
  TNestPartBlock* B80 = nullptr;
  std::vector<std::unique_ptr<TNestPartBlock>> Owned;
  TNestPartBlockList Input{false};
  std::vector<std::unique_ptr<TNestPlate>> PlateStore;
  TNestPlates Plates;
  std::shared_ptr<TScriptedFill> Fill;
  std::mutex RestLock;
  int RestCalls = 0;
  bool PlaceAllRest = false;
};

TEST_F(BlocksILPTest, ModelHasShapePlateAndTotalRowsOverDistinctBlocksByUsage) {
  TNestPartBlock* twin = MakeBlock({A, A, A});
  Input.AddBlock(twin);
  TBlocksILP m(Input, Plates, f.Param, 3, nullptr);
  ASSERT_EQ(m.BlockCount(), 3);  // the twin of the 90 block is dropped, the first one stays
  EXPECT_EQ(m.Block(0), B70);
  EXPECT_EQ(m.Block(1), B80);
  EXPECT_EQ(m.Block(2), B90);
  ASSERT_EQ(m.ShapeCount(), 2);
  EXPECT_EQ(m.Shape(0), A);  // rows in the order the sorted blocks meet the shapes
  EXPECT_EQ(m.PartNums(), (std::vector<std::int32_t>{5, 6}));
  EXPECT_EQ(m.PlateTypeCount(), 1);
  m.BuildMatrix();
  const std::vector<std::vector<double>> expected{{1, 0, 3}, {2, 4, 0}, {1, 1, 1}, {1, 1, 1}};
  EXPECT_EQ(m.Matrix(), expected);
  EXPECT_EQ(m.Objective(), (std::vector<double>{69, 79, 89}));
  EXPECT_EQ(m.RowBounds(1), (std::vector<double>{5.1, 6.1, 3.1, 2.1}));
}

TEST_F(BlocksILPTest, DictionaryRowsComeFirstWithTheirAmounts) {
  TShapeCountDict amounts;
  amounts.Add(B, 2);
  TBlocksILP m(Input, Plates, f.Param, 3, &amounts);
  ASSERT_EQ(m.ShapeCount(), 2);
  EXPECT_EQ(m.Shape(0), B);
  EXPECT_EQ(m.PartNums(), (std::vector<std::int32_t>{2, 5}));
}

TEST_F(BlocksILPTest, SolverAnswersByCapAndAgreesAcrossConcurrentSolves) {
  TBlocksILP m(Input, Plates, f.Param, 3, nullptr);
  m.BuildMatrix();
  std::vector<double> x;
  EXPECT_NEAR(m.SolveOnce(0, 10.0, x), 237.0, 1e-6);
  EXPECT_EQ(UsedOf(m, x, B90), 1);
  EXPECT_EQ(UsedOf(m, x, B70), 1);
  EXPECT_EQ(UsedOf(m, x, B80), 1);
  EXPECT_NEAR(m.SolveOnce(1, 10.0, x), 168.0, 1e-6);
  EXPECT_EQ(UsedOf(m, x, B90), 1);
  EXPECT_EQ(UsedOf(m, x, B70), 0);
  EXPECT_EQ(UsedOf(m, x, B80), 1);

  std::vector<double> objectives(5);
  std::vector<std::vector<double>> xs(5);
  std::vector<std::thread> threads;
  for (int t = 0; t < 5; ++t) threads.emplace_back([&, t] { objectives[t] = m.SolveOnce(0, 10.0, xs[t]); });
  for (auto& t : threads) t.join();
  for (int t = 0; t < 5; ++t) {
    EXPECT_NEAR(objectives[t], 237.0, 1e-6);
    EXPECT_EQ(xs[t].size(), 3u);
  }
  // A spent budget solves at the one-second floor.
  const double floor = TBlocksILP::SolveTimeLimit(1, 100, 10);
  EXPECT_EQ(floor, 1.0);
  EXPECT_NEAR(m.SolveOnce(0, floor, x), 237.0, 1e-6);
}

TEST(BlocksILPFigures, VariantCountsAndTimeLimits) {
  EXPECT_EQ(TBlocksILP::ExtraVariants(3), 1);
  EXPECT_EQ(TBlocksILP::ExtraVariants(14), 1);
  EXPECT_EQ(TBlocksILP::ExtraVariants(25), 2);  // 2.5 rounds to even
  EXPECT_EQ(TBlocksILP::ExtraVariants(34), 3);
  EXPECT_EQ(TBlocksILP::ExtraVariants(35), 4);
  EXPECT_EQ(TBlocksILP::ExtraVariants(200), 4);
  EXPECT_DOUBLE_EQ(TBlocksILP::SolveTimeLimit(2, 30, 10), 66.0);
  EXPECT_DOUBLE_EQ(TBlocksILP::SolveTimeLimit(0, 30, 400), 400.0 / 30.0);
  EXPECT_DOUBLE_EQ(TBlocksILP::SolveTimeLimit(0, 30, 300), 10.0);
  EXPECT_DOUBLE_EQ(TBlocksILP::SolveTimeLimit(0, 0, 900), 15.0);
}

TEST_F(BlocksILPTest, NoResidueGivesChosenPlatesLessOnePlusLastUsage) {
  A->FTestAmount = 4;
  TBlocksILP m(Input, Plates, f.Param, 3, nullptr);
  m.BuildMatrix();
  TBlocksILP::TVariant v;
  m.SolveILPAndNestRest(v);
  EXPECT_EQ(v.BlockUsed, (std::vector<std::int32_t>{1, 1, 1}));
  EXPECT_DOUBLE_EQ(v.TotalPlates, 2.0 + 90.0 / 400.0);
  EXPECT_EQ(v.UnplacedArea, 0.0);
  EXPECT_EQ(Fill->Calls, 0);
  EXPECT_EQ(RestCalls, 0);

  const std::int32_t before = B90->CutRatio();
  auto result = TBlocksILP::MultiRectMultiPlateILP(Input, Plates, f.Param, 3, nullptr);
  EXPECT_EQ(Summary(*result), (std::vector<std::pair<int, int>>{{3, 1}, {4, 1}, {3, 1}}));
  EXPECT_EQ(Input.BlockCount(), 3);
  EXPECT_EQ(B90->CutRatio(), before);  // the caller's blocks are not changed
}

TEST_F(BlocksILPTest, FilledBlockTakesOverPlatesAndOnlyTheFailingVariantDropsOut) {
  // Every fill offered A adds two A parts: the cap-3 variant has one A left (m = 0: "ILP Fill Error!"),
  // the cap-2 variant has two left and fills the 80 block once.
  Fill = std::make_shared<TScriptedFill>([this](const TNestRectList& Rects, const TNestingRectMap& Map) {
    for (const TNestRect& r : Rects)
      if (*Map.Find(r.Id) == A) return std::vector<TNestPartShape*>{A, A};
    return std::vector<TNestPartShape*>();
  });
  SetRectFillNesters(Fill);
  TBlocksILP m(Input, Plates, f.Param, 3, nullptr);
  m.BuildMatrix();
  TBlocksILP::TVariant failing;
  EXPECT_THROW(m.SolveILPAndNestRest(failing), ENestError);
  TBlocksILP::TVariant v;
  v.DeleteNum = 1;
  m.SolveILPAndNestRest(v);
  EXPECT_EQ(v.BlockUsed, (std::vector<std::int32_t>{0, 0, 1}));  // the 80 block's plate moved
  ASSERT_EQ(v.FilledBlocks.BlockCount(), 1);
  EXPECT_EQ(v.FilledBlocks.Block(0)->CutRatio(), 1);
  EXPECT_EQ(v.FilledBlocks.Block(0)->NestedParts().Count(), 6);
  EXPECT_EQ(RestCalls, 1);  // B 2 left on the one free plate; the runner places nothing
  EXPECT_DOUBLE_EQ(v.UnplacedArea, 40.0);
  EXPECT_DOUBLE_EQ(v.TotalPlates, 2.0 + 40.0 / 400.0);

  m.SolveILP();
  EXPECT_EQ(m.ILPBlocksCnt(), 1);
  EXPECT_EQ(Summary(m.BestResult()), (std::vector<std::pair<int, int>>{{3, 1}, {6, 1}}));
}

TEST_F(BlocksILPTest, VariantPlacingEverythingBeatsOneThatRanOutOfPlates) {
  // Cap 3 uses all three plates and leaves A 1 and B 1 unnested (total 2.225); cap 2 leaves one
  // plate, on which the rest nest places A 2 and B 3 (total 2.3).
  B->FTestAmount = 7;
  PlaceAllRest = true;
  TBlocksILP m(Input, Plates, f.Param, 3, nullptr);
  m.BuildMatrix();
  TBlocksILP::TVariant full, rest;
  rest.DeleteNum = 1;
  m.SolveILPAndNestRest(full);
  m.SolveILPAndNestRest(rest);
  EXPECT_DOUBLE_EQ(full.TotalPlates, 2.225);
  EXPECT_DOUBLE_EQ(full.UnplacedArea, 50.0);
  EXPECT_DOUBLE_EQ(rest.TotalPlates, 2.3);
  EXPECT_DOUBLE_EQ(rest.UnplacedArea, 0.0);
  m.SolveILP();
  EXPECT_EQ(m.ILPBlocksCnt(), 2);
  EXPECT_EQ(Summary(m.BestResult()), (std::vector<std::pair<int, int>>{{4, 1}, {3, 1}, {5, 1}}));
}

TEST_F(BlocksILPTest, BlockOfNoPlateTypeIsSkippedWithAWarning) {
  TNestPartBlock* odd = MakeBlock({A}, 30, 10);
  Input.AddBlock(odd);
  TCerrCapture log;
  TBlocksILP m(Input, Plates, f.Param, 3, nullptr);
  EXPECT_EQ(m.BlockCount(), 3);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("matches no plate type"), std::string::npos);
}

TEST_F(BlocksILPTest, NoSolutionGivesAnEmptyList) {
  TNestPartBlockList none(false);
  auto result = TBlocksILP::MultiRectMultiPlateILP(none, Plates, f.Param, 3, nullptr);
  EXPECT_EQ(result->BlockCount(), 0);
}

}  // namespace
}  // namespace quorvan
