// The class operations of the special-shape nester: the axis-aligned lattice of a pair
// (XYAlignNest) and the learned array block (NestSpecial), every result checked independently.
#include <gtest/gtest.h>

#include <memory>

#include "special/SpecialTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

TVPolyline2D RectRing(double w, double h) { return TVPolyline2D({{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}}); }

// A block over the parts of a list (for the independent check).
std::unique_ptr<TNestPartBlock> BlockOf(TNestDocument& doc, TNestedParts& parts, double gap) {
  auto block = std::make_unique<TNestPartBlock>(&doc, gap);
  block->NestedParts().AddRange(parts);
  return block;
}

}  // namespace

TEST(SpecialLattice, XYAlignNestRefusals) {
  TJobFixture job;
  auto shape = ShapeOf(job.Doc, RectRing(10, 6));
  auto pair = PairOf(shape.get(), TPoint2D(20, 14));
  TNestPlate rect(&job.Doc, TRect2D(0, 0, 100, 60), 0.0);
  TNestPlate ell(&job.Doc, TVHPolygon(TVPolyline2D({{0, 0}, {100, 0}, {100, 30}, {50, 30}, {50, 60}, {0, 60}, {0, 0}})),
                 0.0);
  EXPECT_EQ(TSpecial90::XYAlignNest(&ell, pair.get(), 0, false, 0.0, true, true), nullptr);
  // A rectangle's column step is its whole height: no interlock under checkY, an empty list.
  auto none = TSpecial90::XYAlignNest(&rect, shape.get(), 0, false, 0.0, true, true);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->Empty());
  // A sliver 0.005 high steps below 0.01: an empty list, not a lattice without end.
  auto sliver = ShapeOf(job.Doc, RectRing(10, 0.005));
  auto zero = TSpecial90::XYAlignNest(&rect, sliver.get(), 0, false, 0.0, false, false);
  ASSERT_NE(zero, nullptr);
  EXPECT_TRUE(zero->Empty());
  EXPECT_THROW(TSpecial90::XYAlignNest(&rect, nullptr, 0, false, 0.0, true, true), ENestError);
}

TEST(SpecialLattice, XYAlignNestLaysSoundLattices) {
  struct TCase {
    const char* Name;
    double W, H, Angle;
    bool TopStart;
    int Parts;  // expected count, −1: only sound
  };
  // The trapezoid's half-turn pair is the rectangle 20 × 14.
  for (const TCase& c : {TCase{"single rectangle", 100, 60, 0, false, -1},
                         TCase{"pair at 90 on a plate a hair larger", 14.0005, 20.0005, 90, false, 2},
                         TCase{"top start", 100, 60, 0, true, -1}}) {
    SCOPED_TRACE(c.Name);
    TJobFixture job;
    auto shape = ShapeOf(job.Doc, TrapezoidRing());
    auto pair = PairOf(shape.get(), TPoint2D(20, 14));
    TNestPlate plate(&job.Doc, TRect2D(0, 0, c.W, c.H), 0.0);
    auto list = TSpecial90::XYAlignNest(&plate, pair.get(), c.Angle, c.TopStart, 0.0, false, false);
    ASSERT_NE(list, nullptr);
    if (c.Parts >= 0) {
      EXPECT_EQ(list->Count(), c.Parts);
    } else {
      // 5 columns of 4 pairs fit by area (the single parts of the widened row and column go).
      EXPECT_GE(list->Count(), 40);
    }
    ASSERT_FALSE(list->Empty());
    const TRect2D box = list->BoundBox();
    EXPECT_GE(box.xmin, -0.0011);
    EXPECT_LE(box.xmax, c.W + 0.0011);
    EXPECT_GE(box.ymin, -0.0011);
    EXPECT_LE(box.ymax, c.H + 0.0011);
    if (c.TopStart) {
      EXPECT_NEAR(box.ymax, c.H, 0.01);
    }
    auto block = BlockOf(job.Doc, *list, 0.0);
    for (const std::string& f : BlockFaults(*block, c.W, c.H, 0.0)) ADD_FAILURE() << f;
  }
}

// With checkX the row step is held against the first member's own box width, also at 90 degrees:
// chevrons 2 wide and 6 high (5 thick), stacked rows interlocking at a step of 5. At 90 the row
// step is 5: not below the width of 2, so the lattice stands (against the width of the turned
// chevron, 6, it would be refused).
TEST(SpecialLattice, XYAlignNestChecksTheRowStepAgainstTheOwnWidth) {
  TJobFixture job;
  auto chevron = ShapeOf(job.Doc, TVPolyline2D({{0, 0}, {1, -1}, {2, 0}, {2, 5}, {1, 4}, {0, 5}, {0, 0}}));
  auto pair = PairOf(chevron.get(), TPoint2D(4.1, 5));
  TNestPlate plate(&job.Doc, TRect2D(0, 0, 100, 60), 0.0);
  auto list = TSpecial90::XYAlignNest(&plate, pair.get(), 90, false, 0.0, false, true);
  ASSERT_NE(list, nullptr);
  EXPECT_GE(list->Count(), 100);
  auto block = BlockOf(job.Doc, *list, 0.0);
  for (const std::string& f : BlockFaults(*block, 100, 60, 0.0)) ADD_FAILURE() << f;
}

TEST(SpecialLattice, NestSpecialDropsTheTopRowAndRefills) {
  struct TCase {
    const char* Name;
    double Gap;
    int ShapeNum;
    int Expected;  // −1: the area count of the rectangle
  };
  for (const TCase& c : {TCase{"spacing", 1.0, 1000, -1}, TCase{"no gap", 0.0, 1000, -1}, TCase{"capped", 1.0, 7, 7}}) {
    SCOPED_TRACE(c.Name);
    TJobFixture job;
    job.Engine.SetPartOffset(c.Gap);
    auto shape = ShapeOf(job.Doc, RectRing(10, 6), c.Gap);
    // (A hair of room: a top strip of exactly one part height is a flat region to the refill.)
    TNestPlate plate(&job.Doc, TRect2D(0, 0, 100.5, 60.5), 0.0);
    auto block = TSpecial90::NestSpecial(shape.get(), &plate, 0.0, c.ShapeNum, c.Gap);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->FBlockType, 8);
    // Rows of 10 × 6 at pitch 10 + gap and 6 + gap: the refill gives the dropped top row back.
    const int full = static_cast<int>((100.5 + c.Gap) / (10 + c.Gap)) * static_cast<int>((60.5 + c.Gap) / (6 + c.Gap));
    EXPECT_EQ(block->NestedParts().Count(), c.Expected < 0 ? full : c.Expected);
    for (const std::string& f : BlockFaults(*block, 100.5, 60.5, c.Gap)) ADD_FAILURE() << f;
    EXPECT_EQ(block->IsCommoned(), c.Gap < 1e-6);
    if (c.Gap < 1e-6) {
      ASSERT_EQ(block->CoedgedGroups().size(), 1u);
      EXPECT_EQ(static_cast<int>(block->CoedgedGroups()[0]->size()), block->NestedParts().Count());
    }
  }
}

TEST(SpecialLattice, NestSpecialWithoutRoomOrCountIsNil) {
  TJobFixture job;
  auto shape = ShapeOf(job.Doc, RectRing(10, 6));
  TNestPlate small(&job.Doc, TRect2D(0, 0, 8, 5), 0.0);
  TNestPlate plate(&job.Doc, TRect2D(0, 0, 100, 60), 0.0);
  EXPECT_EQ(TSpecial90::NestSpecial(shape.get(), &small, 0.0, 100, 0.0), nullptr);
  EXPECT_EQ(TSpecial90::NestSpecial(shape.get(), &plate, 0.0, 0, 0.0), nullptr);
  EXPECT_THROW(TSpecial90::NestSpecial(nullptr, &plate, 0.0, 10, 0.0), ENestError);
}
