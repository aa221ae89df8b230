// The L pattern: its gates, the multi-L layouts on the plate and the exchanged plate, and the
// rectangle try competing with them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "jobmodel/groups/GroupCluster.h"
#include "regular/RegularTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// An L bracket w × h with legs of the given width along the bottom and the left side.
TVPolyline2D LRing(double w, double h, double leg) {
  return TVPolyline2D({{0, 0}, {w, 0}, {w, leg}, {leg, leg}, {leg, h}, {0, h}, {0, 0}});
}

}  // namespace

TEST(LPattern, GatesAnswerNoBlock) {
  TJobFixture job;
  auto shape = TNestPart::CreateTemp(&job.Doc, TVHPolygon(LRing(20, 12, 5)), 1000, 0.0);
  auto plate = RectPlate(job.Doc, 300, 200);
  auto nester = TRegular90::Create(job.Param);
  nester->InitParams(plate.get(), shape.get(), 0.0);
  // No cluster: null at once.
  EXPECT_EQ(nester->L_Nest(plate.get(), shape.get(), 0.0, nullptr), nullptr);
  // A rectangle's array vector is as long as its short side: no L block.
  auto rect = RectShape(job.Doc, 10, 5);
  nester->InitParams(plate.get(), rect.get(), 0.0);
  TGroupCluster cluster;
  EXPECT_EQ(nester->L_Nest(plate.get(), rect.get(), 0.0, &cluster), nullptr);
  // The reduced level has no multi-L layout.
  TNsParam reduced = job.Param;
  reduced.StrategyLevel = 0;
  auto plain = TRegular90::Create(reduced);
  auto big = TNestPart::CreateTemp(&job.Doc, TVHPolygon(LRing(200, 120, 20)), 1000, 0.0);
  auto wide = RectPlate(job.Doc, 300, 260);
  plain->InitParams(wide.get(), big.get(), 0.0);
  EXPECT_EQ(plain->MultiLGroupVer(), nullptr);
}

TEST(LPattern, MultiLLayoutsKeepThePlateSizesAndDoNotCollide) {
  TJobFixture job;
  auto big = TNestPart::CreateTemp(&job.Doc, TVHPolygon(LRing(200, 120, 20)), 1000, 0.0);
  auto plate = RectPlate(job.Doc, 300, 260);
  TProbeRegular nester(job.Param);
  nester.InitParams(plate.get(), big.get(), 0.0);
  std::unique_ptr<TNestedParts> ver = nester.MultiLGroupVer();
  std::unique_ptr<TNestedParts> hor = nester.MultiLGroupHor();
  EXPECT_EQ(nester.FX, 300);
  EXPECT_EQ(nester.FY, 260);
  ASSERT_NE(ver, nullptr);
  ASSERT_NE(hor, nullptr);
  // Pairs of interlocked brackets stacked, then copies along the array vector.
  EXPECT_GE(ver->Count(), 4);
  EXPECT_GE(hor->Count(), 4);
  EXPECT_EQ(OutlineCollisions(*ver), 0);
  EXPECT_EQ(OutlineCollisions(*hor), 0);
  const TRect2D v = ver->BoundBox();
  EXPECT_TRUE(v.xmin >= -1e-6 && v.ymin >= -1e-6 && v.xmax <= 300 + 1e-6 && v.ymax <= 260 + 1e-6);
  // The exchanged layout lies on the plate turned a quarter.
  const TRect2D h = hor->BoundBox();
  EXPECT_TRUE(h.xmin >= -1e-6 && h.ymin >= -1e-6 && h.xmax <= 260 + 1e-6 && h.ymax <= 300 + 1e-6);
}

TEST(LPattern, BracketsGiveACollisionFreeBlock) {
  TJobFixture job;
  auto shape = TNestPart::CreateTemp(&job.Doc, TVHPolygon(LRing(20, 12, 5)), 1000, 0.0);
  auto plate = RectPlate(job.Doc, 300, 150);
  auto nester = TRegular90::Create(job.Param);
  TGroupCluster cluster;
  std::unique_ptr<TNestPartBlock> block = nester->RegularNest0(plate.get(), shape.get(), 0.0, &cluster);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->FBlockType, 7);
  // 333 copies at most fit by area; the rectangle try lays a dense block.
  EXPECT_GE(block->NestedParts().Count(), 250);
  EXPECT_EQ(OutlineCollisions(block->NestedParts()), 0);
  const TRect2D all = block->NestedParts().BoundBox();
  EXPECT_LE(all.Width(), 300 + 1e-6);
  EXPECT_LE(all.Height(), 150 + 1e-6);
}

// An L taller than wide at its L angle is laid turned a quarter, its column of pairs against the
// right edge of the plate: every copy lies in the FX × FY frame, the column flush right.
TEST(LPattern, TurnedLayoutStandsFlushRightInTheFrame) {
  TJobFixture job;
  auto tall = TNestPart::CreateTemp(&job.Doc, TVHPolygon(LRing(120, 200, 20)), 1000, 0.0);
  auto plate = RectPlate(job.Doc, 400, 300);
  TProbeRegular nester(job.Param);
  nester.InitParams(plate.get(), tall.get(), 0.0);
  double a = 0.0;
  ASSERT_TRUE(nester.CalcRadian_L(a));
  ASSERT_GT(tall->BoundBoxOfAngle(a * 180.0 / 3.141592653589793).Height(),
            tall->BoundBoxOfAngle(a * 180.0 / 3.141592653589793).Width());
  std::unique_ptr<TNestedParts> ver = nester.MultiLGroupVer();
  ASSERT_NE(ver, nullptr);
  ASSERT_GE(ver->Count(), 4);
  EXPECT_EQ(OutlineCollisions(*ver), 0);
  for (const TNestedPart* p : *ver) {
    const TRect2D b = p->BoundBox();
    EXPECT_TRUE(b.xmin >= -1e-6 && b.ymin >= -1e-6 && b.xmax <= 400 + 1e-6 && b.ymax <= 300 + 1e-6)
        << b.xmin << ", " << b.ymin << ", " << b.xmax << ", " << b.ymax;
  }
  EXPECT_NEAR(ver->BoundBox().xmax, 400.0, 1e-6);
  // Laid from the right, the layout leaves its free strip on the left.
  EXPECT_GT(ver->BoundBox().xmin, 1.0);
}
