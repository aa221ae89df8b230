// Rest fill: what the fills do with the priority and leaning nesters' answers (fakes), the choice
// of kinds from the shared rectangle form and the leaning fill's amounts and placements.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "blocknest/BlockTestUtil.h"
#include "blocknest/RectFillNest.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/blocks/PartBlock.h"

namespace quorvan {
namespace {

using namespace quorvan::test;

// Answers a block of the space's size with copies of the given parts moved to the upper-left
// corner, then Extra parts of AddedShape; records what it was given.
class TFakeFillNesters : public IRectFillNesters {
 public:
  // Plays the priority nester. With Extra at 0 it returns as many parts as it got, only moved, so
  // a test can tell a rejected answer from an accepted one by the positions.
  std::unique_ptr<TNestPartBlock> RunPriorityNest(const TNestRectList& Rects, const TNestingRectMap& RectMap,
                                                  const TNestingAttachTranses&, const TNestSpace& Space, double Gap,
                                                  const TNestedParts& Parts) override {
    ++Calls;
    GivenRects = Rects;
    GivenMap.clear();
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(Rects.size()); ++i) {
      // Reset for each rectangle, so that a position missing from the map shows up as null and not
      // as the shape before it. GivenMap thus stays in step with GivenRects.
      TNestPartShape* shape = nullptr;
      RectMap.TryGetValue(i, shape);
      GivenMap.push_back(shape);
    }
    // With nothing placed and nothing to add there is no block to give.
    if (Parts.Empty() && Extra == 0) return nullptr;
    auto block = std::make_unique<TNestPartBlock>(AddedShape->NestDocument(), Gap, Space.Width(), Space.Height());
    const TRect2D box = Parts.BoundBox();
    // The joint box's upper-left corner goes to the space's. A 20 x 10 part at (5, 5) has that
    // corner at (5, 15); on a space 50 high it moves by (-5, 35) and ends at (0, 40). An empty
    // part list has no valid box and gives no move.
    const TPoint2D move = box.IsValid() ? TPoint2D(0.0, Space.Height()) - box.XMinYMax() : TPoint2D();
    for (const TNestedPart* part : Parts) block->AddMember(part->Part(), part->Trans() + move, part->Radian());
    // The added parts are put down without any collision check, so with two or more they may
    // overlap. These tests look only at counts and positions.
    for (int i = 0; i < Extra; ++i) block->AddMember(AddedShape, TPoint2D(80.0 + i, 0.0), 0.0);
    return block;
  }
  bool FindLeaningPos(const std::vector<TRect2D>& Boxes, const TNestRectList& Rects, const TRect2D&, double,
                      std::int32_t& Index, double& Angle, std::vector<TPoint2D>& Points) override {
    ++Calls;
    GivenRects = Rects;
    GivenBoxes = Boxes;
    // The answer is fixed whatever is asked: the first rectangle, turned by 45 degrees, at two
    // points.
    Index = 0;
    Angle = std::numbers::pi / 4.0;
    Points = {TPoint2D(50, 20), TPoint2D(70, 20)};
    return true;
  }

  // Must be set before a fill that reaches the priority nester, as the block's document is taken
  // from it even when Extra is 0.
  TNestPartShape* AddedShape = nullptr;
  int Extra = 0;
  int Calls = 0;
  TNestRectList GivenRects;
  std::vector<TNestPartShape*> GivenMap;  // the map's shape per rectangle position
  std::vector<TRect2D> GivenBoxes;
};

class FillRestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Initialize comes before any use of the shared form and Finalize ends it, so a form published
    // by one test doesn't reach the next.
    TBlockNester::Initialize();
    Fake = std::make_shared<TFakeFillNesters>();
    // The test and the library share the fake, so its records can still be read after the fill
    // returns.
    SetRectFillNesters(Fake);
  }
  void TearDown() override {
    SetRectFillNesters(nullptr);
    TBlockNester::Finalize();
  }
  std::shared_ptr<TFakeFillNesters> Fake;
};

TEST_F(FillRestTest, PartsChangeOnlyWhenTheNesterAddedSome) {
  TJobFixture f;
  TRectShapes shapes(f.Doc);
  TTestShape* big = shapes.Add(20, 10);
  TTestShape* small = shapes.Add(2, 2);
  Fake->AddedShape = small;
  const TNestSpace space(TRect2D(0, 0, 100, 50), 1, false);

  TNestedParts nested;
  nested.Add(std::make_unique<TNestedPart>(nullptr, big, TPoint2D(5, 5), 0.0));
  TBlockNester::FillRest(nested, shapes.Rects, shapes.RectMap, shapes.Attach, space, 0.0);
  // The fake did answer, with the part moved to (0, 40). The part still being at (5, 5) shows that
  // an answer without extra parts is thrown away whole.
  ASSERT_EQ(nested.Count(), 1);
  EXPECT_EQ(nested[0]->Trans(), TPoint2D(5, 5));  // as many parts: untouched

  Fake->Extra = 1;
  TBlockNester::FillRest(nested, shapes.Rects, shapes.RectMap, shapes.Attach, space, 0.0);
  ASSERT_EQ(nested.Count(), 2);
  EXPECT_EQ(nested[0]->Trans(), TPoint2D(0, 40));  // moved as the nester moved its copies
  EXPECT_EQ(nested[1]->Part(), small);
  EXPECT_EQ(nested[1]->Trans(), TPoint2D(80, 0));

  // The block form renews the block's figures.
  TNestPartBlock block(&f.Doc, 0.0, 100, 50);
  block.AddMember(big, TPoint2D(0, 40), 0.0);
  // Read before the fill, so a usage rate kept from this call and not renewed would fail the
  // comparison below.
  const double usage = block.GetUsageRate();
  TBlockNester::FillRest(block, shapes.Rects, shapes.RectMap, shapes.Attach, space, 0.0);
  ASSERT_EQ(block.NestedParts().Count(), 2);
  EXPECT_GT(block.GetUsageRate(), usage);
}

// The ratio is the space's area over the kind's. At 100 a kind is passed over, while at 130 it is
// taken, in a block of type 20. The kinds handed to the nester are copies with their amounts
// lowered, so the published list must read the same afterwards.
TEST_F(FillRestTest, SharedKindsAreChosenFromTheBackAndNeverChanged) {
  TJobFixture f;
  TRectShapes shapes(f.Doc);
  TTestShape* inBlock = shapes.Add(10, 10);           // ratio 100 on the 100 x 100 space
  TTestShape* alsoIn = shapes.Add(100.0 / 13.0, 10);  // ratio 130
  shapes.Rects[0].Amount = 5;
  shapes.Rects[1].Amount = 5;
  Fake->AddedShape = inBlock;
  const TNestSpace space(TRect2D(0, 0, 100, 100), 1, false);
  TNestPartBlock block(&f.Doc, 0.0, 100, 100);
  block.FBlockType = 20;
  block.AddMember(inBlock, TPoint2D(0, 0), 0.0);
  block.AddMember(alsoIn, TPoint2D(20, 0), 0.0);

  EXPECT_EQ(TBlockNester::FillRest(&block, space, 0.0), nullptr);  // nothing published
  ASSERT_TRUE(TBlockNester::PublishNestingForm(shapes.Rects, TNestSpaceList(), shapes.RectMap, shapes.Attach, 0.0));

  Fake->Extra = 1;
  std::unique_ptr<TNestPartBlock> fuller = TBlockNester::FillRest(&block, space, 0.0);
  ASSERT_NE(fuller, nullptr);
  EXPECT_EQ(fuller->NestedParts().Count(), 3);
  ASSERT_EQ(Fake->GivenRects.size(), 1u);  // ratio 100: skipped; ratio 130 in a depth-first block
  EXPECT_EQ(Fake->GivenRects[0].Id, 1);
  // Five in the list, less the one already in the block.
  EXPECT_EQ(Fake->GivenRects[0].Amount, 4);
  EXPECT_EQ(Fake->GivenMap[0], alsoIn);
  EXPECT_EQ(TBlockNester::NestingRects()[1].Amount, 5);  // the shared element is untouched
  EXPECT_EQ(TBlockNester::NestingRects()[1].Id, 1);
  // The fuller block is a new one; the block passed in keeps its two parts.
  EXPECT_EQ(block.NestedParts().Count(), 2);

  Fake->Extra = 0;
  EXPECT_EQ(TBlockNester::FillRest(&block, space, 0.0), nullptr);  // nothing added
  block.FBlockType = 0;
  // The counter is cleared so that the check below shows the nester was not even asked: with block
  // type 0, the ratio of 130 no longer qualifies.
  Fake->Calls = 0;
  EXPECT_EQ(TBlockNester::FillRest(&block, space, 0.0), nullptr);  // no kind qualifies
  EXPECT_EQ(Fake->Calls, 0);
  EXPECT_EQ(TBlockNester::FillRest(nullptr, space, 0.0), nullptr);
}

TEST_F(FillRestTest, UsedUpKindsAreSkippedAndSevenAtMostInListOrder) {
  TJobFixture f;
  TRectShapes shapes(f.Doc);
  for (int i = 0; i < 9; ++i) shapes.Add(2, 2);  // ratio 2500
  TTestShape* used = shapes.Shapes[8].get();
  // Both copies of the last kind are in the block, so none is left and it must not take up one of
  // the seven places.
  shapes.Rects[8].Amount = 2;
  Fake->AddedShape = used;
  Fake->Extra = 1;
  const TNestSpace space(TRect2D(0, 0, 100, 100), 1, false);
  TNestPartBlock block(&f.Doc, 0.0, 100, 100);
  block.FBlockType = 20;
  block.AddMember(used, TPoint2D(0, 0), 0.0);
  block.AddMember(used, TPoint2D(5, 0), 0.0);
  ASSERT_TRUE(TBlockNester::PublishNestingForm(shapes.Rects, TNestSpaceList(), shapes.RectMap, shapes.Attach, 0.0));
  ASSERT_NE(TBlockNester::FillRest(&block, space, 0.0), nullptr);
  // The choice runs from the back: kind 8 is skipped, 7 down to 1 fill the seven places, and kind
  // 0 is no longer reached.
  ASSERT_EQ(Fake->GivenRects.size(), 7u);
  for (std::int32_t j = 0; j < 7; ++j) {
    EXPECT_EQ(Fake->GivenRects[static_cast<std::size_t>(j)].Id, j + 1);  // element 8 used up, 1 to 7 kept
    // The map is keyed anew by position in the chosen list, so position 0 leads to shape 1. The
    // old keys would pair each rectangle with the wrong shape.
    EXPECT_EQ(Fake->GivenMap[static_cast<std::size_t>(j)], shapes.Shapes[static_cast<std::size_t>(j + 1)].get());
  }
}

TEST_F(FillRestTest, LeaningFillNeedsAFineAngleStep) {
  TNsParam coarse;
  coarse.AngleStep = 90;
  TJobFixture f(coarse);
  TRectShapes shapes(f.Doc);
  TTestShape* shape = shapes.Add(10, 4);
  shapes.Rects[0].Amount = 7;
  const TNestSpace space(TRect2D(0, 0, 100, 50), 3, false);
  TNestedParts nested;
  nested.Add(std::make_unique<TNestedPart>(nullptr, shape, TPoint2D(5, 5), 0.0));
  TBlockNester::RectLeaningFill(nested, shapes.Rects, shapes.RectMap, space, 0.0);
  // With a step of 90 the fill returns before it asks the nester or moves the placed part.
  EXPECT_EQ(Fake->Calls, 0);
  EXPECT_EQ(nested[0]->Trans(), TPoint2D(5, 5));

  TNsParam fine;
  fine.AngleStep = 15;
  TJobFixture g(fine);
  TRectShapes fineShapes(g.Doc);
  TTestShape* tilted = fineShapes.Add(10, 4);
  fineShapes.Rects[0].Amount = 7;
  // An id unlike its position, to show that the fill numbers its own copies of the rectangles
  // instead of passing the id through.
  fineShapes.Rects[0].Id = 42;
  TNestedParts placed;
  placed.Add(std::make_unique<TNestedPart>(nullptr, tilted, TPoint2D(5, 5), 0.0));
  TBlockNester::RectLeaningFill(placed, fineShapes.Rects, fineShapes.RectMap, space, 0.0);
  ASSERT_EQ(Fake->GivenRects.size(), 1u);
  // The space stands for three equal plates, so each may take only a third of the seven, rounded
  // down.
  EXPECT_EQ(Fake->GivenRects[0].Amount, 2);  // 7 div 3
  EXPECT_EQ(Fake->GivenRects[0].Id, 0);      // its position
  ASSERT_EQ(Fake->GivenBoxes.size(), 1u);
  EXPECT_NEAR(Fake->GivenBoxes[0].ymax, 50.0, 1e-9);  // moved to the upper-left corner first
  EXPECT_NEAR(Fake->GivenBoxes[0].xmin, 0.0, 1e-9);
  // The part placed before plus the two points of the fake's answer, which is just as many as the
  // amount allows.
  ASSERT_EQ(placed.Count(), 3);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(placed[i]->Part(), tilted);
    EXPECT_NEAR(placed[i]->Radian(), std::numbers::pi / 4.0, 1e-4);
    const TRect2D box = placed[i]->BoundBox();
    EXPECT_NEAR(box.xmin, i == 1 ? 50.0 : 70.0, 1e-3);  // the reference point is the turned box's corner
    EXPECT_NEAR(box.ymin, 20.0, 1e-3);
  }
}

}  // namespace
}  // namespace quorvan

namespace quorvan {
namespace {

// No fake is set here, so the real nesters run. There are 30 copies for at most 20 places, so the
// space is the limit and not the amount.
TEST(FillRestBuiltIn, TheBuiltInNestersFillAroundThePlacedParts) {
  TJobFixture f;
  std::unique_ptr<TNestPart> part = TNestPart::CreateTemp(&f.Doc, TVHPolygon(RectRing(0, 0, 10, 4)), 30, 0.0);
  TNestingRectMap rectMap;
  rectMap.Add(0, part.get());
  TNestingAttachTranses attach;
  attach.Add(part.get(), TPoint2D());
  const TNestRectList rects{TNestRect(30, 0, TRect2D(0, 0, 10, 4))};
  const TNestSpace space(TRect2D(0, 0, 40, 20), 1, false);
  TNestedParts nested;
  nested.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(5, 5), 0.0));
  TBlockNester::FillRest(nested, rects, rectMap, attach, space, 0.0);
  // 40 x 20 holds at most 20 copies of 10 x 4; rows and columns of both turns fill most of it.
  EXPECT_GE(nested.Count(), 15);
  EXPECT_LE(nested.Count(), 20);
  // The placed part is moved before the filling starts: 20 − 4 = 16 puts its top at the space's
  // upper edge.
  EXPECT_EQ(nested[0]->Trans(), TPoint2D(0, 16));  // moved to the upper-left corner
  for (const TNestedPart* p : nested) EXPECT_TRUE(space.Rect.Holds(p->BoundBox(), 1e-3));
  EXPECT_FALSE(nested.CheckCollision(0.0, true));
}

}  // namespace
}  // namespace quorvan

namespace quorvan {
namespace {

// Workers fill copies of one block at once from the shared form: each takes its own copies of
// the shared kinds, so the form stays as published.
TEST(FillRestShared, WorkersReadTheSharedFormTogether) {
  TBlockNester::Initialize();
  TJobFixture f;
  std::vector<std::unique_ptr<TNestPart>> parts;
  TNestRectList rects;
  TNestingRectMap rectMap;
  TNestingAttachTranses attach;
  for (int i = 0; i < 4; ++i) {
    parts.push_back(TNestPart::CreateTemp(&f.Doc, TVHPolygon(RectRing(0, 0, 2, 2)), 3, 0.0));
    rects.emplace_back(3, i, TRect2D(0, 0, 2, 2));
    rectMap.Add(i, parts.back().get());
    attach.Add(parts.back().get(), TPoint2D());
  }
  ASSERT_TRUE(TBlockNester::PublishNestingForm(rects, TNestSpaceList(), rectMap, attach, 0.0));
  TNestPartBlock block(&f.Doc, 0.0, 100, 100);
  block.FBlockType = 20;
  block.AddMember(parts[0].get(), TPoint2D(0, 0), 0.0);
  // Called once before the threads start, so that whatever it works out from the members is done
  // before four workers read the block together.
  block.GetShapeUsed();
  const TNestSpace space(TRect2D(0, 0, 100, 100), 1, false);
  std::vector<std::thread> workers;
  // Sized before the threads start and not resized later. Each worker appends only to its own
  // inner list, so no lock is needed.
  std::vector<std::vector<std::int32_t>> counts(4);
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      // Repeated fills in each worker make it likelier that the threads overlap, and would also
      // show amounts shrinking from one fill to the next.
      for (int k = 0; k < 5; ++k) {
        std::unique_ptr<TNestPartBlock> filled = TBlockNester::FillRest(&block, space, 0.0);
        counts[static_cast<std::size_t>(t)].push_back(filled ? filled->NestedParts().Count() : 0);
      }
    });
  // The counts may be read, and the shared form finalized, only after all workers have ended.
  for (auto& w : workers) w.join();
  // Every worker fills the same way from its own copies of the shared kinds.
  ASSERT_GT(counts[0][0], 1);
  for (const auto& c : counts)
    for (std::int32_t n : c) EXPECT_EQ(n, counts[0][0]);
  for (std::size_t i = 0; i < 4; ++i) {
    // The amounts must still be 3 after 20 fills; a worker that lowered the shared elements
    // instead of its copies would show up here.
    EXPECT_EQ(TBlockNester::NestingRects()[i].Amount, 3);
    EXPECT_EQ(TBlockNester::NestingRects()[i].Id, static_cast<std::int32_t>(i));
  }
  TBlockNester::Finalize();
}

}  // namespace
}  // namespace quorvan
