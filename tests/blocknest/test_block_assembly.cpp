// Generator assembly: the blocks made from a packing (mirror, id translation, document, marks),
// the rest fill of a depth-first block, the working list and the single-kind trial through the
// replaceable single-kind maker.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "blocknest/BlockTestUtil.h"
#include "blocknest/RectFillNest.h"
#include "jobmodel/blocks/PartBlock.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

using namespace quorvan::test;

void ExpectBox(const TRect2D& a, const TRect2D& b) {
  EXPECT_NEAR(a.xmin, b.xmin, 1e-6);
  EXPECT_NEAR(a.ymin, b.ymin, 1e-6);
  EXPECT_NEAR(a.xmax, b.xmax, 1e-6);
  EXPECT_NEAR(a.ymax, b.ymax, 1e-6);
}

// Two kinds (4 x 2 and 3 x 5) on a 20 x 10 space: kind 0 at (0, 0), kind 1 turned at (8, 0)
// (covering [3, 8] x [0, 3]) and kind 1 at (10, 1).
struct TPackingFixture {
  TPackingFixture() : Shapes(Job.Doc), Space(TRect2D(0, 0, 20, 10), 1, false) {
    Shapes.Add(4, 2);
    Shapes.Add(3, 5);
    Packing.Add(TNestedRect(Shapes.Rects[0], TPoint2D(0, 0)));
    Packing.Add(TNestedRect(Shapes.Rects[1], TPoint2D(8, 0), true));
    Packing.Add(TNestedRect(Shapes.Rects[1], TPoint2D(10, 1)));
    for (std::int32_t i = 0; i < Packing.Count(); ++i) Packing[i].NestRect.Id = i == 0 ? 0 : 1;
  }
  TJobFixture Job;
  TRectShapes Shapes;
  TNestSpace Space;
  TNestedRects Packing;
};

TEST(BlockAssembly, BothAssembliesGiveTheSameLayoutMarksAndPlate) {
  TPackingFixture f;
  const TNestedRects before = f.Packing;
  for (const bool direct : {false, true}) {
    for (const bool mirror : {false, true}) {
      SCOPED_TRACE(testing::Message() << "direct " << direct << " mirror " << mirror);
      std::unique_ptr<TNestPartBlock> block =
          direct ? TBlockNester::BlockFromPlacedRects(f.Packing, f.Shapes.RectMap, f.Shapes.Attach, f.Space, 5.0, 1,
                                                      false, mirror)
                 : TBlockNester::BlockFromPacking(f.Packing, f.Shapes.RectMap, f.Shapes.Attach, f.Space, 5.0, 20, false,
                                                  mirror);
      ASSERT_TRUE(block);
      EXPECT_EQ(block->NestDocument(), &f.Job.Doc);
      EXPECT_EQ(block->FBlockType, direct ? 1 : 20);
      EXPECT_FALSE(block->FIsFull);
      EXPECT_FALSE(block->IsCommoned());
      EXPECT_DOUBLE_EQ(block->PlateX(), 20.0);
      EXPECT_DOUBLE_EQ(block->PlateY(), 10.0);
      const TNestedParts& parts = block->NestedParts();
      ASSERT_EQ(parts.Count(), 3);
      EXPECT_EQ(parts[0]->Part(), f.Shapes.Shapes[0].get());
      EXPECT_EQ(parts[1]->Part(), f.Shapes.Shapes[1].get());
      auto y = [&](double lo, double hi) { return mirror ? TRect2D(0, 10 - hi, 0, 10 - lo) : TRect2D(0, lo, 0, hi); };
      const TRect2D y0 = y(0, 2), y1 = y(0, 3), y2 = y(1, 6);
      ExpectBox(parts[0]->BoundBox(), TRect2D(0, y0.ymin, 4, y0.ymax));
      ExpectBox(parts[1]->BoundBox(), TRect2D(3, y1.ymin, 8, y1.ymax));
      ExpectBox(parts[2]->BoundBox(), TRect2D(10, y2.ymin, 13, y2.ymax));
      EXPECT_GT(block->GetUsageRate(), 0.0);
    }
  }
  // The packing itself is only read.
  for (std::int32_t i = 0; i < before.Count(); ++i) EXPECT_EQ(f.Packing[i].Trans, before[i].Trans);
}

TEST(BlockAssembly, DirectAssemblyTranslatesEachIdOnceAndMarksCommonCutWithoutGap) {
  TPackingFixture f;
  // The packer saw the kinds reversed: its id 0 is kind 1, its id 1 kind 0.
  const std::vector<std::int32_t> idList = {1, 0};
  for (TNestedRect& r : f.Packing) r.NestRect.Id = 1 - r.NestRect.Id;
  std::unique_ptr<TNestPartBlock> block = TBlockNester::BlockFromPlacedRects(
      f.Packing, f.Shapes.RectMap, f.Shapes.Attach, f.Space, 0.0, 4, true, false, &idList);
  ASSERT_EQ(block->NestedParts().Count(), 3);
  EXPECT_EQ(block->NestedParts()[0]->Part(), f.Shapes.Shapes[0].get());
  EXPECT_EQ(block->NestedParts()[2]->Part(), f.Shapes.Shapes[1].get());
  EXPECT_TRUE(block->IsCommoned());
  EXPECT_TRUE(block->FIsFull);

  // An id outside the index list, or one without shape, raises before any part is made.
  TNestedRects bad = f.Packing;
  bad[2].NestRect.Id = 2;
  EXPECT_THROW(
      TBlockNester::BlockFromPlacedRects(bad, f.Shapes.RectMap, f.Shapes.Attach, f.Space, 0.0, 4, true, false, &idList),
      ENestError);
  EXPECT_THROW(TBlockNester::BlockFromPlacedRects(bad, f.Shapes.RectMap, f.Shapes.Attach, f.Space, 0.0, 4, true, false),
               ENestError);
  EXPECT_THROW(TBlockNester::BlockFromPacking(bad, f.Shapes.RectMap, f.Shapes.Attach, f.Space, 0.0, 23, true, false),
               ENestError);
}

// Records the kinds the priority nester gets; places nothing.
class TRecordingFill : public IRectFillNesters {
 public:
  std::unique_ptr<TNestPartBlock> RunPriorityNest(const TNestRectList& Rects, const TNestingRectMap&,
                                                  const TNestingAttachTranses&, const TNestSpace&, double,
                                                  const TNestedParts&) override {
    Given = Rects;
    ++Calls;
    return nullptr;
  }
  bool FindLeaningPos(const std::vector<TRect2D>&, const TNestRectList&, const TRect2D&, double, std::int32_t&, double&,
                      std::vector<TPoint2D>&) override {
    return false;
  }
  TNestRectList Given;
  int Calls = 0;
};

TEST(BlockAssembly, RestFillGetsTheAmountsLessTheBlockTimesTheRatio) {
  TPackingFixture f;
  f.Shapes.Rects[0].Amount = 5;
  f.Shapes.Rects[1].Amount = 9;
  auto fake = std::make_shared<TRecordingFill>();
  SetRectFillNesters(fake);
  std::unique_ptr<TNestPartBlock> block =
      TBlockNester::BlockFromPacking(f.Packing, f.Shapes.RectMap, f.Shapes.Attach, f.Space, 5.0, 20, true, true);
  const TNestSpace triple(f.Space.Rect, 3, false);
  TBlockNester::FillBlockRest(*block, f.Shapes.Rects, f.Shapes.RectMap, f.Shapes.Attach, triple, 5.0);
  SetRectFillNesters(nullptr);
  ASSERT_EQ(fake->Calls, 1);
  ASSERT_EQ(fake->Given.size(), 2u);
  EXPECT_EQ(fake->Given[0].Amount, 5 - 1 * 3);
  EXPECT_EQ(fake->Given[1].Amount, 9 - 2 * 3);
  EXPECT_EQ(f.Shapes.Rects[1].Amount, 9);  // the caller's list is only read
  EXPECT_EQ(block->NestedParts().Count(), 3);
}

TEST(BlockAssembly, WorkingListIsDeducedForSeveralPlatesOnly) {
  TJobFixture job;
  TRectShapes shapes(job.Doc);
  shapes.Add(4, 2);
  shapes.Add(3, 5);
  shapes.Rects[0].Amount = 7;
  shapes.Rects[1].Amount = 1;
  for (const bool condition : {false, true}) {
    const TNestRectList one =
        TBlockNester::WorkingList(shapes.Rects, shapes.RectMap, TNestSpace(TRect2D(0, 0, 50, 50), 1, false), condition);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].Amount, 7);
    const TNestRectList two =
        TBlockNester::WorkingList(shapes.Rects, shapes.RectMap, TNestSpace(TRect2D(0, 0, 50, 50), 2, false), condition);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].Amount, 3);
    EXPECT_EQ(two[1].Amount, 0);
  }
}

// Single-kind trial: a fake maker answering Count parts of the kind on the plate it is given.
class SingleKindTrialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TBlockNester::SetSingleBlockGenRunner([this](const TRect2D& plate, const TNestRect& rect, double gap,
                                                 TNestPartShape* shape, const TPoint2D& attach, std::int32_t algo,
                                                 double, bool) -> std::unique_ptr<TNestPartBlock> {
      Calls.push_back({plate, algo});
      const int count = algo == 2 ? FirstCount : SecondCount;
      if (count < 0) return nullptr;
      auto block = std::make_unique<TNestPartBlock>(shape->NestDocument(), gap, plate.Width(), plate.Height());
      for (int i = 0; i < count; ++i) block->AddMember(shape, attach + TPoint2D(i * (rect.Width() + gap), 0.0), 0.0);
      block->FBlockType = 12;
      return block;
    });
  }
  void TearDown() override { TBlockNester::SetSingleBlockGenRunner(nullptr); }

  struct TCall {
    TRect2D Plate;
    std::int32_t Algo;
  };
  std::vector<TCall> Calls;
  int FirstCount = 0;
  int SecondCount = 0;
};

TEST_F(SingleKindTrialTest, RunsOnlyWhenEveryConditionHoldsAndRetriesShortBlocks) {
  TJobFixture job;
  TRectShapes shapes(job.Doc);
  shapes.Add(30, 10);
  shapes.Add(5, 5);
  shapes.Rects[0].Amount = 4;  // 1200 of the 100 x 40 working plate's 4000
  const TNestSpace space(TRect2D(0, 0, 200, 40), 1, false);
  const TRect2D working(0, 0, 100, 40);
  auto trial = [&](bool retry, double U) {
    return TBlockNester::TrySingleKindBlock(true, true, space, 0.5, shapes.Rects, U, working, shapes.RectMap,
                                            shapes.Attach, 0.0, retry);
  };
  // The trial does not run: U leaves no room for the kind (area 1200 < (U + 0.1) x 4000).
  EXPECT_FALSE(trial(false, 0.25));
  EXPECT_TRUE(Calls.empty());
  // The maker's block of 1 part uses 300 / 4000 of the working plate: below U + 0.005 it is dropped.
  FirstCount = 1;
  EXPECT_FALSE(trial(false, 0.15));
  ASSERT_EQ(Calls.size(), 1u);
  ExpectBox(Calls[0].Plate, working);
  // Short of the amount: with the retry it is made again on the space with algorithm 0.
  Calls.clear();
  SecondCount = 4;
  std::unique_ptr<TNestPartBlock> block = trial(true, 0.1);
  ASSERT_EQ(Calls.size(), 2u);
  ExpectBox(Calls[1].Plate, space.Rect);
  EXPECT_EQ(Calls[1].Algo, 0);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->NestedParts().Count(), 4);
  EXPECT_EQ(block->FBlockType, 12);  // the maker's kind stays
  EXPECT_DOUBLE_EQ(block->PlateX(), 200.0);
  EXPECT_DOUBLE_EQ(block->PlateY(), 40.0);
  // Without the retry a short block stays when it is good enough (900 / 4000).
  Calls.clear();
  FirstCount = 3;
  EXPECT_TRUE(trial(false, 0.1));
  EXPECT_EQ(Calls.size(), 1u);
  // Without a runner the maker itself packs the kind and cuts the layout to its amount.
  TBlockNester::SetSingleBlockGenRunner(nullptr);
  block = trial(true, 0.1);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->NestedParts().Count(), 4);
  EXPECT_FALSE(block->FIsFull);
  EXPECT_DOUBLE_EQ(block->PlateX(), 200.0);
}

}  // namespace
}  // namespace quorvan
