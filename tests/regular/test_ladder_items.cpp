// The ladder's knapsack items: construction, half items, laying runs and the item list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "platform/rtl/NestError.h"
#include "regular/LadderItems.h"
#include "regular/RegularTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// A group of n w × h rectangles side by side along x (or y), touching.
std::unique_ptr<TNestPartGroup> RowGroup(TJobFixture& f, TNestPartShape* s, int n, bool alongY = false,
                                         double gap = 0.0) {
  auto g = std::make_unique<TNestPartGroup>(&f.Doc, gap);
  const TRect2D b = s->BoundBox();
  for (int i = 0; i < n; ++i)
    g->AddMember(s, alongY ? TPoint2D(0, i * b.Height()) : TPoint2D(i * b.Width(), 0), 0.0);
  g->GetPolygons();
  return g;
}

}  // namespace

TEST(LadderItems, ConstructionStepAndSetupCost) {
  TJobFixture f;
  auto rect = RectShape(f.Doc, 10, 4);
  auto g = RowGroup(f, rect.get(), 2);  // 20 × 4
  try {
    TLadNestGroupKSSItem bad(g.get(), 1.0, TDimension::dimX, 1, TPoint2D(21, 0.5));
    FAIL() << "an off-axis translation was taken";
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), "TLadNestGroupKSSItem.Create: 背包方向的阵列位移不在正确的坐标轴上");
  }
  TLadNestGroupKSSItem longer(g.get(), 1.0, TDimension::dimX, 3, TPoint2D(30, 0));
  EXPECT_DOUBLE_EQ(longer.GetCost(), 21.0);
  EXPECT_EQ(longer.GetSetupCost(), 0.0);
  EXPECT_EQ(longer.GetValue(), 6.0);
  EXPECT_EQ(longer.GetSetupValue(), 0.0);
  TLadNestGroupKSSItem interlocked(g.get(), 1.0, TDimension::dimX, 1, TPoint2D(15, 0));
  EXPECT_DOUBLE_EQ(interlocked.GetSetupCost(), 6.0);
  const auto box = TLadNestGroupKSSItem::CreateAsBox(g.get(), 1.0, TDimension::dimY, 2);
  EXPECT_DOUBLE_EQ(box->Trans().y, 5.0);
  EXPECT_EQ(box->Trans().x, 0.0);
  EXPECT_EQ(box->GetSetupCost(), 0.0);
}

TEST(LadderItems, HalfItemValidityAndLaying) {
  TJobFixture f;
  auto rect = RectShape(f.Doc, 10, 4);
  auto odd = RowGroup(f, rect.get(), 3);
  TKSSItemList list;
  list.AddItem(std::make_unique<TLadNestGroupKSSItem>(odd.get(), 1.0, TDimension::dimX, 2, TPoint2D(31, 0)), true);
  EXPECT_EQ(list.Count(), 1);  // odd member count: no half item

  auto g = RowGroup(f, rect.get(), 2);
  TLadNestGroupKSSItem full(g.get(), 1.0, TDimension::dimX, 2, TPoint2D(21, 0));
  TLadNestHalfGroupKSSItem half(full);
  ASSERT_TRUE(half.Valid());
  EXPECT_EQ(half.HalfPartAmount(), 2);
  EXPECT_DOUBLE_EQ(half.HalfGroupBound(), 0.0 + 2 * 21.0 - 10.0);
  EXPECT_DOUBLE_EQ(half.GetSetupCost(), 32.0 - 21.0);
  EXPECT_EQ(half.GetSetupValue(), 2.0);

  // Used twice: three repetitions of two piles of two, less the two parts furthest along x.
  TNestedParts nested(true);
  TPoint2D next;
  EXPECT_TRUE(half.AddToNestedParts(TPoint2D(0, 0), 2, nested, next));
  ASSERT_EQ(nested.Count(), 3 * 2 * 2 - 2);
  EXPECT_NEAR(nested.BoundBox().xmax, 52.0, 1e-9);
  EXPECT_NEAR(nested.BoundBox().ymax, 9.0, 1e-9);
  EXPECT_NEAR(next.x, 53.0, 1e-9);
  EXPECT_NEAR(next.y, 0.0, 1e-9);

  // Halves that end level give no half item (members stacked across the dimension).
  auto stacked = RowGroup(f, rect.get(), 2, true);
  TLadNestGroupKSSItem flat(stacked.get(), 1.0, TDimension::dimX, 1, TPoint2D(11, 0));
  EXPECT_FALSE(TLadNestHalfGroupKSSItem(flat).Valid());
}

TEST(LadderItems, BlockLaysUsedItemsOneAfterAnother) {
  TJobFixture f;
  auto rect = RectShape(f.Doc, 10, 4, 1.0);
  TNestPartGroupList groups;
  groups.Add(RowGroup(f, rect.get(), 1, false, 1.0));
  groups.Add(RowGroup(f, rect.get(), 1, false, 1.0));
  TKSSItemList list;
  list.AddPartGroupListWithConsecutiveNumPiling(groups, 1.0, TDimension::dimY, 3);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items[0]->GetValue(), 3.0);
  EXPECT_EQ(list.Items[1]->GetValue(), 4.0);
  EXPECT_THROW(list.AddPartGroupList(groups, 1.0, TDimension::dimY, {1}), ENestError);

  // Boxed items stepping by height + gap; the unused one moves nothing.
  TKSSItemList boxed;
  boxed.AddItem(TLadNestGroupKSSItem::CreateAsBox(groups[0], 1.0, TDimension::dimY, 3), true);
  boxed.AddItem(TLadNestGroupKSSItem::CreateAsBox(groups[1], 1.0, TDimension::dimY, 4), true);
  auto block = std::make_unique<TNestPartBlock>(&f.Doc, 1.0, 100.0, 100.0);
  boxed.AddToNestedBlock({0, 2}, *block);  // the unused item moves nothing
  EXPECT_EQ(block->NestedParts().Count(), 8);
  const TRect2D b = block->NestedParts().BoundBox();
  EXPECT_NEAR(b.xmin, 0.0, 1e-9);
  EXPECT_NEAR(b.ymin, 0.0, 1e-9);
  EXPECT_NEAR(b.xmax, 4 * 10 + 3 * 1.0, 1e-9);
  EXPECT_NEAR(b.ymax, 4 + 1 + 4, 1e-9);
  EXPECT_THROW(boxed.AddToNestedBlock({1}, *block), ENestError);

  // Solved through the knapsack: the three-pile and four-pile runs along a 20-unit side.
  TLadderKnapsackSolver solver;
  TLadderKnapsackSolver::SortAndRemoveDominancedItems(boxed.Items);
  ASSERT_EQ(boxed.Count(), 1);  // four piles per step dominate three
  const auto usage = solver.SolveKKSProblem(boxed.Items, 20.0 + 1.0);
  EXPECT_EQ(usage, (std::vector<std::int32_t>{4}));
  EXPECT_DOUBLE_EQ(TLadderKnapsackSolver::GetTotalValue(boxed.Items, usage), 16.0);
}
