// The mirror nest: no twin, the pattern angle, and the block of shape and twin (kind 16, no
// common-edge adjustment, the orientation rule, no collisions).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "grouping/Orientation.h"
#include "regular/PatternTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

TEST(ArbitraryMirror, NoTwinDoesNoWork) {
  TJobFixture job;
  auto shape = RingShape(job.Doc, HookRing(false));
  auto plate = RectPlate(job.Doc, 500, 300);
  TPatternProbe probe;
  EXPECT_EQ(probe.NestMirror(plate.get(), shape.get(), 0.0, nullptr), nullptr);
  EXPECT_EQ(probe.FGroupList, nullptr);  // InitParams never ran
  EXPECT_EQ(probe.FX, 0.0);
}

TEST(ArbitraryMirror, SwitchedOffDoesNoWork) {
  TJobFixture job;
  auto shape = RingShape(job.Doc, HookRing(false));
  shape->SetMirror(std::unique_ptr<TNestPartShape>(RingShape(job.Doc, HookRing(true)).release()));
  auto plate = RectPlate(job.Doc, 500, 300);
  TPatternProbe probe;
  SetRegularNestersEnabled(false);
  auto block = probe.NestMirror(plate.get(), shape.get(), 0.0, nullptr);
  SetRegularNestersEnabled(true);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(probe.FX, 0.0);  // InitParams never ran
}

TEST(ArbitraryMirror, BlockOfShapeAndTwin) {
  TJobFixture job;
  auto shape = RingShape(job.Doc, HookRing(false));
  shape->SetMirror(std::unique_ptr<TNestPartShape>(RingShape(job.Doc, HookRing(true)).release()));
  for (const double plateH : {300.0, 700.0}) {
    auto plate = RectPlate(job.Doc, 500, plateH);
    TPatternProbe probe;
    auto block = probe.NestMirror(plate.get(), shape.get(), 0.0, nullptr);
    EXPECT_NEAR(probe.FAng, orientation::CalcShapeRegularAng(shape.get(), probe.FWithOffset) + std::numbers::pi / 2,
                1e-12);
    // One call per nester: the working lists are gone.
    EXPECT_EQ(probe.FGroupList, nullptr);
    EXPECT_TRUE(probe.FArr1.empty());
    ASSERT_NE(block, nullptr) << plateH;  // the block-row tries find a layout on both plates
    EXPECT_EQ(block->FBlockType, 16);
    EXPECT_EQ(probe.AdjustCalls, 0);
    EXPECT_FALSE(block->NestedParts().Empty());
    const TRect2D box = block->BoundBox();
    EXPECT_LE(std::fabs(box.Height() - plateH), std::fabs(box.Width() - plateH));
    EXPECT_EQ(block->NestedParts().BoundBox().xmin, 0.0);
    EXPECT_EQ(block->NestedParts().BoundBox().ymin, 0.0);
    ExpectSoundBlock(block.get(), 500, plateH);
    // Shape and twin both take part.
    int twins = 0;
    for (TNestedPart* p : block->NestedParts()) twins += p->Part() == shape->Mirror() ? 1 : 0;
    EXPECT_GT(twins, 0);
  }
}
