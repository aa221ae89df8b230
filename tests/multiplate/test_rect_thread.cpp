// The single-rectangle block thread: its spaces and rectangles, the common-edge modes that give it
// nothing, and the blocks Run keeps.
#include <gtest/gtest.h>

#include "jobmodel/JobModelInit.h"
#include "jobmodel/blocks/PartBlock.h"
#include "multiplate/RectNestThread.h"
#include "multiplate/SuiteTestUtil.h"
#include "platform/rectpack/RectNest.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Quarter turns, a part gap of 0.5 (rectangles are used without the common-edge test).
TNsParam RectParam() {
  TNsParam p = ChooserParam();
  p.PartGapDist = 0.5;
  return p;
}

std::int32_t Bound(double W, double H, double w, double h, double gap) {
  return TRecursiveFiveblockNest::BarnesUpbound(W, H, w + gap, h + gap);
}

}  // namespace

TEST(RectThread, SpacesOnePerPlateSize) {
  TSuiteJob job(RectParam());
  job.Rect(10, 10, 50);
  job.Plate(200, 100, 3);
  job.Plate(200, 100);  // same size: no second space
  job.FixedPartPlate(150, 100);
  job.Plate(120, 90);
  TRectNestThread thread(&job.Shapes, nullptr, &job.Plates, job.Param(), true);
  ASSERT_EQ(thread.FRectSpaces.Count(), 2);
  EXPECT_EQ(thread.FRectSpaces[0].Ratio, 3);
  EXPECT_EQ(thread.FRectSpaces[0].Rect, TRect2D(0, 0, 200, 100));
  EXPECT_EQ(thread.FRectSpaces[1].Rect, TRect2D(0, 0, 120, 90));
  EXPECT_EQ(thread.FParts, nullptr);
  EXPECT_EQ(thread.FPlates, nullptr);
  EXPECT_EQ(thread.FFirstTry, -1);
  EXPECT_DOUBLE_EQ(thread.FGap, 0.5);
  EXPECT_DOUBLE_EQ(thread.FMinCoedgeLength, 10.0);
}

TEST(RectThread, RectanglesNeedMoreThanSevenCopies) {
  TSuiteJob job(RectParam());
  job.Plate(200, 100);
  job.Rect(20, 10, 50)->SetIsLock(true);
  job.Rect(10, 10, 7);
  job.Rect(30, 10, 8);
  TRectNestThread thread(&job.Shapes, nullptr, &job.Plates, job.Param(), true);
  ASSERT_EQ(thread.FPartRects.size(), 1u);
  EXPECT_EQ(thread.FPartRects[0].Id, 2);  // the shape's index in the part list
  EXPECT_EQ(thread.FPartRects[0].Amount, 8);
  EXPECT_EQ(thread.FPartRects[0].Rect, TRect2D(0, 0, 30, 10));
  EXPECT_EQ(thread.FRectMap.Items(0), job.Shapes[2]);
  ASSERT_NE(thread.FAttachTranses.Find(job.Shapes[2]), nullptr);
}

TEST(RectThread, NothingAtAngleStepAboveNinetyOrUnderExcludedCommonEdgeModes) {
  struct TCase {
    const char* name;
    void (*set)(TNsParam&);
    bool spaces;
  };
  const TCase cases[] = {
      {"angle step 91", [](TNsParam& p) { p.AngleStep = 91; }, true},
      {"mode 3", [](TNsParam& p) { p.CanCoedge = true; p.MaxCommonCount = 3; }, false},
      {"mode 0 without safe gaps", [](TNsParam& p) { p.CoedgeAll = true; p.CheckSafeGap = true; }, false},
  };
  for (const TCase& c : cases) {
    TNsParam param = RectParam();
    c.set(param);
    SafeGapOpt.store(false);
    TSuiteJob job(param);
    job.Plate(200, 100);
    job.Rect(10, 10, 50);
    TRectNestThread thread(&job.Shapes, nullptr, &job.Plates, job.Param(), true);
    SafeGapOpt.store(true);
    EXPECT_TRUE(thread.FPartRects.empty()) << c.name;
    EXPECT_EQ(thread.FRectSpaces.Empty(), !c.spaces) << c.name;
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(thread.FNestBlocks->BlockCount(), 0) << c.name;
  }
}

TEST(RectThread, RunMakesNoBlockForFewCopiesOrALargeUnturnedRectangle) {
  {
    TSuiteJob job(RectParam());
    job.Plate(200, 100);
    job.Rect(10, 10, 50);
    TRectNestThread thread(&job.Shapes, nullptr, &job.Plates, job.Param(), true);
    ASSERT_EQ(thread.FPartRects.size(), 1u);
    thread.FPartRects[0].Amount = 3;
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(thread.FNestBlocks->BlockCount(), 0);
  }
  {
    // One rectangle whose upper bound on the plate is between 600 and 650, copies enough for the
    // 0.92 rule, no turn: the space loop ends before any block.
    const double H = 262.9;
    double W = 250.0;
    while (Bound(W, H, 10, 10, 0.5) < 600) W += 0.5;
    const std::int32_t bound = Bound(W, H, 10, 10, 0.5);
    ASSERT_LE(bound, 650);
    TSuiteJob job(RectParam());
    job.Plate(W, H);
    job.Rect(10, 10, bound + 10);
    TRectNestThread thread(&job.Shapes, nullptr, &job.Plates, job.Param(), true);
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(thread.FNestBlocks->BlockCount(), 0);
  }
}

TEST(RectThread, ALonePlainBlockIsDroppedTwoAreKept) {
  // Fewer copies than the bound (but at least 0.92 of it): the plain packer, one block per kind.
  const double W = 105.2, H = 105.2;
  const std::int32_t bound = Bound(W, H, 10, 10, 0.5);
  ASSERT_GE(bound, 90);
  for (const std::int32_t kinds : {1, 2}) {
    TSuiteJob job(RectParam());
    job.Plate(W, H);
    for (std::int32_t i = 0; i < kinds; ++i) job.Rect(10, 10, bound - 2);
    TRectNestThread thread(&job.Shapes, nullptr, &job.Plates, job.Param(), true);
    ASSERT_EQ(static_cast<std::int32_t>(thread.FPartRects.size()), kinds);
    TMultiRectNestThread::Initialize();
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(thread.FNestBlocks->BlockCount(), kinds == 1 ? 0 : 2) << kinds;
    // Never counted in.
    EXPECT_EQ(TMultiRectNestThread::EnterCounter(), 0);
    EXPECT_EQ(TMultiRectNestThread::LeaveCounter(), 0);
  }
}
