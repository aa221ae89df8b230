// The two-knapsack layout: the row count at an exact height, the mirrored anchor, a plate smaller
// than the group, and the entry over the cluster's regular groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "regular/RegularTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// A group of one copy of the shape at the origin.
std::unique_ptr<TNestPartGroup> SingleGroup(TNestPartShape* shape) {
  TNestedParts one(true);
  shape->GenerateNestedParts(nullptr, TPoint2D(0, 0), 0.0, one);
  return std::make_unique<TNestPartGroup>(one, false);
}

// Sorting by left edge, then bottom edge, makes two layouts comparable index by index whatever
// order their parts were laid in. The comparison is exact, so left edges that differ only by
// rounding are not treated as equal.
std::vector<TRect2D> SortedBoxes(const TNestedParts& parts) {
  std::vector<TRect2D> boxes;
  for (TNestedPart* p : parts) boxes.push_back(p->BoundBox());
  std::sort(boxes.begin(), boxes.end(), [](const TRect2D& a, const TRect2D& b) {
    return a.xmin != b.xmin ? a.xmin < b.xmin : a.ymin < b.ymin;
  });
  return boxes;
}

// Each pair is tested once, since j starts after i, and boxes that merely touch do not count.
// Boxes stand in for outlines here, which suits rectangles at right angles; interlocked brackets
// would be counted although their outlines stay apart.
int BoxCollisions(const TNestedParts& parts) {
  int n = 0;
  for (std::int32_t i = 0; i < parts.Count(); ++i)
    for (std::int32_t j = i + 1; j < parts.Count(); ++j)
      n += Overlap(parts[i]->BoundBox(), parts[j]->BoundBox(), 1e-6) ? 1 : 0;
  return n;
}

}  // namespace

TEST(KnapsackPattern, ExactHeightHoldsItsRows) {
  // Rows 0.3 high: (H − gh) / dy falls just short of 2 in floating point; the margin keeps the
  // third row.
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 0.3);
  // One row plus two steps of 0.3, nominally 0.9. With no gap the step equals the row height, so a
  // quotient just under 2 cut down to 1 would give two rows instead of three.
  const double h = 0.3 + 0.3 * 2;
  auto plate = RectPlate(job.Doc, 10, h);
  auto nester = TRegular90::Create(job.Param);
  nester->InitParams(plate.get(), shape.get(), 0.0);
  auto group = SingleGroup(shape.get());
  std::unique_ptr<TNestedParts> parts =
      nester->TwoKnapsackAndCornerAdjust(TRect2D(0, 0, 10, h), *group, 0.0, true, false);
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(parts->Count(), 3);
  EXPECT_EQ(BoxCollisions(*parts), 0);
  const TRect2D all = parts->BoundBox();
  EXPECT_NEAR(all.ymax, h, 1e-9);
}

TEST(KnapsackPattern, RightAnchorMirrorsTheBoxes) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 4);
  auto plate = RectPlate(job.Doc, 57, 33);
  auto nester = TRegular90::Create(job.Param);
  nester->InitParams(plate.get(), shape.get(), 1.0);
  auto group = SingleGroup(shape.get());
  auto left = nester->TwoKnapsackAndCornerAdjust(TRect2D(0, 0, 57, 33), *group, 1.0, true, false);
  auto right = nester->TwoKnapsackAndCornerAdjust(TRect2D(0, 0, 57, 33), *group, 1.0, false, false);
  // An empty layout would pass the mirror comparison without checking anything.
  ASSERT_GT(left->Count(), 0);
  // The final loop indexes mirrored by positions of got, so unequal counts must stop the test
  // here.
  ASSERT_EQ(left->Count(), right->Count());
  std::vector<TRect2D> mirrored;
  // Mirroring swaps the roles of the two x edges: a box from 0 to 10 becomes one from 47 to 57.
  // The y edges stay.
  for (const TRect2D& b : SortedBoxes(*left)) mirrored.emplace_back(57 - b.xmax, b.ymin, 57 - b.xmin, b.ymax);
  // Mirroring reverses the order along x, so the boxes are sorted again before they are paired
  // with the right-anchored ones.
  std::sort(mirrored.begin(), mirrored.end(), [](const TRect2D& a, const TRect2D& b) {
    return a.xmin != b.xmin ? a.xmin < b.xmin : a.ymin < b.ymin;
  });
  const std::vector<TRect2D> got = SortedBoxes(*right);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i].IsEqualRel(mirrored[i], 1e-6)) << i;
  EXPECT_EQ(BoxCollisions(*left), 0);
}

TEST(KnapsackPattern, NoRoomOrNoGroupGivesNothing) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 5);
  auto plate = RectPlate(job.Doc, 8, 8);
  auto nester = TRegular90::Create(job.Param);
  nester->InitParams(plate.get(), shape.get(), 0.0);
  auto group = SingleGroup(shape.get());
  // The side of 10 exceeds 8 in both directions, so turning does not help. This form answers with
  // an empty list, while the plate form below answers null.
  EXPECT_TRUE(nester->TwoKnapsackAndCornerAdjust(TRect2D(0, 0, 8, 8), *group, 0.0, true, true)->Empty());
  EXPECT_EQ(nester->TwoKnapsackAndCornerAdjust(plate.get(), nullptr, 0.0), nullptr);
  TGroupCluster cluster;
  EXPECT_EQ(nester->TwoKnapsackAndCornerAdjust(plate.get(), &cluster, 0.0), nullptr);
  // With a group now present, the null can no longer come from an empty cluster, only from the
  // plate being too small.
  cluster.RegularGroups().Add(SingleGroup(shape.get()));
  EXPECT_EQ(nester->TwoKnapsackAndCornerAdjust(plate.get(), &cluster, 0.0), nullptr);
}

TEST(KnapsackPattern, EntryLaysTheClusterGroupOnThePlate) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 5);
  auto plate = RectPlate(job.Doc, 100, 50);
  auto nester = TRegular90::Create(job.Param);
  nester->InitParams(plate.get(), shape.get(), 0.0);
  TGroupCluster cluster;
  cluster.RegularGroups().Add(SingleGroup(shape.get()));
  std::unique_ptr<TNestPartBlock> block = nester->TwoKnapsackAndCornerAdjust(plate.get(), &cluster, 0.0);
  ASSERT_NE(block, nullptr);
  // 100 × 50 divided by 10 × 5 is 100, so the count is reached only when the plate is covered
  // completely.
  EXPECT_EQ(block->NestedParts().Count(), 100);
  EXPECT_EQ(BoxCollisions(block->NestedParts()), 0);
}

TEST(KnapsackPattern, CornerCopyDisplacingFiveLeavesTheListFourFillsIt) {
  // Both sides of the threshold run on a fresh job, so nothing placed in the first round affects
  // the second.
  for (int displaced : {5, 4}) {
    TJobFixture job;
    auto bracket = TNestPart::CreateTemp(
        &job.Doc, TVHPolygon(TVPolyline2D({{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 12}, {0, 12}, {0, 0}})), 1000, 0.0);
    auto square = RectShape(job.Doc, 2, 2);
    auto plate = RectPlate(job.Doc, 100, 60);
    auto nester = TRegular90::Create(job.Param);
    // CornerAdjust receives no plate, so the nester has to be set up with it first.
    nester->InitParams(plate.get(), bracket.get(), 0.0);
    // Squares in the top-right corner, where the half-turned bracket goes.
    TNestedParts nested(true);
    // Five squares span x from 81 to 95 and y from 55 to 57, all under the long leg of the turned
    // bracket, which covers 80 to 100 by 55 to 60.
    for (int i = 0; i < displaced; ++i) square->GenerateNestedParts(nullptr, TPoint2D(81.0 + 3 * i, 55), 0.0, nested);
    // Comparing pointers shows that the same objects remain in the same order, not just equally
    // many. They are compared only in the case of five, where the squares stay.
    const std::vector<TNestedPart*> before = nested.Items();
    nester->CornerAdjust(nested, bracket.get(), true);
    if (displaced == 5) {
      EXPECT_EQ(nested.Items(), before);
    } else {
      // More than four brackets must replace the four squares, so the corner copy alone is not
      // enough.
      EXPECT_GT(nested.Count(), displaced);
      // The squares made room for brackets.
      for (TNestedPart* p : nested) EXPECT_EQ(p->Part(), bracket.get());
    }
  }
}
