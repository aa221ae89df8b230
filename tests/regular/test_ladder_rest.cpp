// The ladder's optimisation with the rest: strips filled by the ladder and the grid that may beat it.
#include <gtest/gtest.h>

#include <memory>

#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "regular/LadderRest.h"
#include "regular/RegularTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

struct TRestFixture {
  TRestFixture() {
    Rect = RectShape(F.Doc, 10, 4);
    Plate = RectPlate(F.Doc, 100, 40);
    Nester = TRegular90::Create(TNsParam());
    Nester->InitParams(Plate.get(), Rect.get(), 0.0);
    Context.Nester = Nester.get();
    Context.Plate = Plate.get();
    Context.Shape = Rect.get();
    Context.X = 100.0;
    Context.Y = 40.0;
    Context.Settings.ShapeCnt = 4;
    Context.Settings.NfpNumLimit = 1000;
    auto pair = std::make_unique<TNestPartGroup>(&F.Doc, 0.0);  // two rectangles side by side, 20 × 4
    pair->AddMember(Rect.get(), TPoint2D(0, 0), 0.0);
    pair->AddMember(Rect.get(), TPoint2D(10, 0), 0.0);
    pair->GetPolygons();
    Groups.Add(std::move(pair));
  }
  TJobFixture F;
  std::unique_ptr<TNestPart> Rect;
  std::unique_ptr<TNestPlate> Plate;
  std::unique_ptr<TRegular90> Nester;
  TLadderRestContext Context;
  TNestPartGroupList Groups;
};

}  // namespace

TEST(LadderRest, SecondFormShiftsThePartsToThePlateCorner) {
  TRestFixture f;
  auto same = LadderNestOnPlate(f.Context, f.Plate.get(), true, true);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->NestedParts().Count(), 100);
  // Off the corner: the runs start at the origin, the plate box at (50, 20).
  TNestPlate off(&f.F.Doc, TRect2D(50, 20, 150, 60), 0.0);
  auto shifted = LadderNestOnPlate(f.Context, &off, true, false);
  ASSERT_NE(shifted, nullptr);
  const TRect2D b = shifted->NestedParts().BoundBox();
  EXPECT_NEAR(b.xmin, 50.0, 1e-6);
  EXPECT_NEAR(b.ymin, 20.0, 1e-6);
  EXPECT_EQ(f.Context.Settings.TryRot90, true);  // the context keeps its tries
}

TEST(LadderRest, StripsOfTheGrid) {
  TRestFixture f;
  std::unique_ptr<TNestPartBlock> top, right;
  // Equal rests: the top strip runs over the full width, the right one stops below it.
  const std::int32_t n = LadderAddRest(f.Context, 12.0, 12.0, top, right);
  ASSERT_NE(top, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(n, top->NestedParts().Count() + right->NestedParts().Count());
  EXPECT_EQ(top->NestedParts().Count(), 30);
  EXPECT_NEAR(top->NestedParts().BoundBox().Width(), 100.0, 1e-3);
  EXPECT_LE(right->NestedParts().BoundBox().Height(), 28.0 + 1e-3);
  // A strip with no room gives no block.
  EXPECT_EQ(LadderAddRest(f.Context, 0.0, 0.0, top, right), 0);
  EXPECT_EQ(top, nullptr);
  EXPECT_EQ(right, nullptr);
}

TEST(LadderRest, GridWinsOnlyAboveTheCount) {
  TRestFixture f;
  // The plain grid gives up a column and a row (rests narrower than the shape): 4 × 9 pairs and
  // strips of 28 parts make 100, as many as the turned grid, so the plain one stays.
  TNestPartBlock block(&f.F.Doc, 0.0, 100.0, 40.0);
  ASSERT_TRUE(LadderOptWithRest(f.Context, 99, f.Groups, block));
  EXPECT_EQ(block.NestedParts().Count(), 100);
  EXPECT_FALSE(block.CheckCollision(0.03));
  std::int32_t inGrid = 0;
  for (const TNestedPart* p : block.NestedParts())
    if (p->BoundBox().xmax <= 80.0 + 1e-3 && p->BoundBox().ymax <= 36.0 + 1e-3) ++inGrid;
  EXPECT_EQ(inGrid, 2 * 4 * 9);

  TNestPartBlock equal(&f.F.Doc, 0.0, 100.0, 40.0);
  EXPECT_FALSE(LadderOptWithRest(f.Context, 100, f.Groups, equal));
  EXPECT_TRUE(equal.NestedParts().Empty());
  TNestPartGroupList none;
  EXPECT_FALSE(LadderOptWithRest(f.Context, 0, none, equal));
}
