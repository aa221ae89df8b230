// The ladder pattern: two-part groups by cell size and the runs chosen by the knapsack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "regular/LadderGroups.h"
#include "regular/LadderNest.h"
#include "regular/RegularTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

TEST(LadderGroups, PlainStackSizesAndMissedBand) {
  TJobFixture f;
  auto rect = RectShape(f.Doc, 10, 4);
  // At least twice the height plus gap: the turned copy stands straight above.
  auto stack = CalcLadderGroup(rect.get(), TPaths(), 9.0, 0.5, false);
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(stack->NestedParts().Count(), 2);
  const TRect2D top = stack->NestedParts()[1]->BoundBox();
  EXPECT_NEAR(top.ymin, 4.5, 1e-9);
  EXPECT_NEAR(top.xmin, 0.0, 1e-9);
  EXPECT_NEAR(stack->NestedParts()[0]->BoundBox().ymin, 0.0, 1e-9);

  // One NFP for every size: a cell as high as one part puts the pair side by side, a cell of
  // two parts stacks them.
  std::vector<std::int32_t> kept;
  auto groups = CalcLadderGroups(rect.get(), {4.0, 6.0, 8.0}, 0.0, false, false, kept);
  ASSERT_EQ(groups->Count(), 3);
  EXPECT_EQ(kept, (std::vector<std::int32_t>{0, 1, 2}));
  const TRect2D side = (*groups)[0]->BoundBox();
  EXPECT_NEAR(side.Width(), 20.0, 1e-6);
  EXPECT_NEAR(side.Height(), 4.0, 1e-6);
  EXPECT_NEAR((*groups)[1]->BoundBox().Width(), 20.0, 1e-6);
  EXPECT_LE((*groups)[1]->BoundBox().Height(), 6.0 + 1e-6);
  EXPECT_NEAR((*groups)[2]->BoundBox().Height(), 8.0, 1e-6);
  auto byWidth = CalcLadderGroups(rect.get(), {10.0}, 0.0, false, true, kept);
  ASSERT_EQ(byWidth->Count(), 1);
  EXPECT_NEAR((*byWidth)[0]->BoundBox().Width(), 10.0, 1e-6);
  EXPECT_NEAR((*byWidth)[0]->BoundBox().Height(), 8.0, 1e-6);

  // A path that never meets the band gives no group, not a copy far away.
  const TPaths far{{TIntPoint(0, 5000000), TIntPoint(100000, 5000000), TIntPoint(100000, 6000000)}};
  EXPECT_EQ(CalcLadderGroup(rect.get(), far, 5.0, 0.0, false), nullptr);
  EXPECT_EQ(CalcLadderGroup(rect.get(), TPaths(), 5.0, 0.0, false), nullptr);
}

// The piling counts run from half the copies that fit (at least 1) to the copies that fit, and
// p cells of size (L + gap) / p, less one spacing, fill the side exactly; an exact fit with the
// spacing counts in full, also in decimal sizes, and a side a thousandth short does not.
TEST(LadderNest, CellSizesFillTheSideWithTheirSpacing) {
  struct TCase {
    double L, E, Gap;
    std::int32_t PMin, PMax;
  };
  const TCase cases[] = {
      {118, 10, 2, 5, 10},          // 120 = 10 x 12
      {117.999, 10, 2, 4, 9},
      {100, 10, 0, 5, 10},
      {82, 10, 2, 3, 7},            // 84 = 7 x 12: the counts 3 to 7
      {1000, 142.6, 0.3, 3, 7},     // 1000.3 = 7 x 142.9
      {999.999, 142.6, 0.3, 3, 6},
      {1250, 138.8, 0.1, 4, 9},     // 1250.1 = 9 x 138.9
      {10, 10, 2, 1, 1},
      {9.999, 10, 2, 1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.L << " " << c.E << " " << c.Gap);
    const TLadderCells cells = LadderCells(c.L, c.E, c.Gap);
    EXPECT_EQ(cells.PMin, c.PMin);
    EXPECT_EQ(cells.PMax, c.PMax);
    ASSERT_EQ(cells.Sizes.size(), static_cast<std::size_t>(std::max(0, c.PMax - c.PMin + 1)));
    for (std::int32_t p = cells.PMin; p <= cells.PMax; ++p) {
      const double size = cells.Sizes[static_cast<std::size_t>(p - cells.PMin)];
      EXPECT_NEAR(p * size - c.Gap, c.L, 1e-9) << p;
      EXPECT_GE(size, c.E + c.Gap - 1e-9) << p;  // each cell holds a copy with its spacing
    }
  }
}

TEST(LadderNest, RectanglesFillThePlateExactly) {
  TJobFixture f;
  auto rect = RectShape(f.Doc, 10, 4);
  auto plate = RectPlate(f.Doc, 100, 40);
  TLadderSettings settings;
  settings.ShapeCnt = 4;
  settings.NfpNumLimit = 1000;
  double x = 0.0, y = 0.0;
  auto block = LadderNest(plate.get(), rect.get(), 0.0, settings, x, y);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(x, 100.0);
  EXPECT_EQ(y, 40.0);
  EXPECT_EQ(block->NestedParts().Count(), 100);
  EXPECT_FALSE(block->CheckCollision(0.03));
  EXPECT_TRUE(TRect2D(0, 0, 100, 40).Holds(block->NestedParts().BoundBox(), 1e-6));

  // Through the nester's seam, after its run set-up.
  auto nester = TRegular90::Create(TNsParam());
  nester->InitParams(plate.get(), rect.get(), 0.0);
  auto viaSeam = nester->Lad_Nest(plate.get(), rect.get(), 0.0, nullptr);
  ASSERT_NE(viaSeam, nullptr);
  EXPECT_EQ(viaSeam->NestedParts().Count(), 100);
}

TEST(LadderNest, GatesAnswerNoBlock) {
  TJobFixture f;
  auto rect = RectShape(f.Doc, 10, 4);
  auto plate = RectPlate(f.Doc, 100, 40);
  double x = 0.0, y = 0.0;
  TLadderSettings settings;
  settings.ShapeCnt = 601;
  EXPECT_EQ(LadderNest(plate.get(), rect.get(), 0.0, settings, x, y), nullptr);
  settings.ShapeCnt = 600;
  EXPECT_NE(LadderNest(plate.get(), rect.get(), 0.0, settings, x, y), nullptr);
  // Too large for the plate either way.
  auto small = RectPlate(f.Doc, 8, 3);
  EXPECT_EQ(LadderNest(small.get(), rect.get(), 0.0, settings, x, y), nullptr);
  settings.TryOriginalAngle = settings.TryRot90 = false;  // no candidates: top-ups alone
  auto topUp = LadderNest(plate.get(), rect.get(), 0.0, settings, x, y);
  ASSERT_NE(topUp, nullptr);
  EXPECT_TRUE(TRect2D(0, 0, 100, 40).Holds(topUp->NestedParts().BoundBox(), 1e-3));
  EXPECT_FALSE(topUp->NestedParts().CheckCollision(0.0, true));
  EXPECT_EQ(LadderNest(nullptr, rect.get(), 0.0, settings, x, y), nullptr);
}
