// The four-part lattice of the free-angle special-shape nester: PlacePart's guards and column
// starts, and the whole layout checked independently.
#include <gtest/gtest.h>

#include <memory>

#include "special/SpecialTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

TEST(SpecialFourPart, PlacePartGuardsAndColumnStarts) {
  struct TCase {
    const char* Name;
    double Y;  // frame height (width 60)
    TPoint2D U, V;
    int Parts;    // −1: some
    double MinY;  // the lowest part bottom at most this (NaN: not checked)
    double LowY;  // and at least this
  };
  // The trapezoid's pair is the rectangle 20 × 14.
  for (const TCase& c : {TCase{"taller than the area", 13, {0, 14}, {20, 0}, 0, 0, 0},
                         TCase{"zero row step", 100, {0, 0.001}, {20, 0}, 0, 0, 0},
                         TCase{"zero column step: top-up only", 100, {0, 14}, {0.001, 0}, -1, 0.001, -0.001},
                         TCase{"start at 0.9 moves down", 100, {0, 14}, {20, 12.6}, -1, -1.0, -2.0},
                         TCase{"start at 0.86 stays", 100, {0, 14}, {20, 12.04}, -1, 0.001, -0.001}}) {
    SCOPED_TRACE(c.Name);
    TJobFixture job;
    auto shape = ShapeOf(job.Doc, TrapezoidRing());
    auto pair = PairOf(shape.get(), TPoint2D(20, 14));
    TProbeArbitrary nester(job.Param);
    nester.Frame(shape.get(), 60, c.Y, 0.0);
    TNestedParts parts;
    nester.PlacePart(*pair, c.U, c.V, parts, true);
    if (c.Parts == 0) {
      EXPECT_TRUE(parts.Empty());
      continue;
    }
    ASSERT_FALSE(parts.Empty());
    const TRect2D box = parts.BoundBox();
    EXPECT_LE(box.ymin, c.MinY);
    EXPECT_GE(box.ymin, c.LowY);
    auto block = std::make_unique<TNestPartBlock>(&job.Doc, 0.0);
    block->NestedParts().AddRange(parts);
    for (const std::string& f : BlockFaults(*block, 60, c.Y, 0.0)) ADD_FAILURE() << f;
  }
}

TEST(SpecialFourPart, CaoNest2LaysASoundBlock) {
  // The trapezoid's quarter-turn pair set against its half-turned copy, on a 120 × 300 plate; the
  // exchanged layout (300 wide) only without common cutting.
  struct TCase {
    double Gap;
    bool CanCoedge;
  };
  for (const TCase& c : {TCase{0.0, false}, TCase{1.0, false}, TCase{1.0, true}}) {
    SCOPED_TRACE(testing::Message() << "gap " << c.Gap << " coedge " << c.CanCoedge);
    TNsParam param;
    param.CanCoedge = c.CanCoedge;
    TJobFixture job(param);
    job.Engine.SetPartOffset(c.Gap);
    auto shape = ShapeOf(job.Doc, TrapezoidRing(), c.Gap);
    TProbeArbitrary nester(job.Param);
    nester.Frame(shape.get(), 120, 300, c.Gap);
    nester.FMinLen = 4.0;
    auto block = nester.Cao_Nest2();
    ASSERT_TRUE(block);
    const TRect2D box = block->NestedParts().BoundBox();
    EXPECT_GT(block->NestedParts().Count(), 36000 / 140 / 2);
    // With a spacing the exchanged layout holds more (156 against 149), so it wins unless barred.
    if (c.Gap > 0.0) {
      EXPECT_EQ(box.Width() <= 120.01, c.CanCoedge);
    }
    for (const std::string& f : BlockFaults(*block, 120, 300, c.Gap)) ADD_FAILURE() << f;
  }
}
