// The leaning pile of the ladder: touching distances and the pile of rectangles.
#include <gtest/gtest.h>

#include <memory>

#include "jobmodel/groups/PartGroup.h"
#include "regular/LadderPile.h"
#include "regular/RegularTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

TEST(LadderPile, DistanceUntilTouch) {
  // The NFP of the moving copy: the square −10 .. 10 around the fixed one.
  TLadPileNfpMatrix m;
  const TPath square{TIntPoint(-1000000, -1000000), TIntPoint(1000000, -1000000), TIntPoint(1000000, 1000000),
                     TIntPoint(-1000000, 1000000)};
  for (auto& row : m)
    for (auto& entry : row) entry = TPaths{square};
  TLadPilePart fixed{0, 0.0, &m, TRect2D(0, 0, 10, 10), TPoint2D()};
  TLadPilePart moving{1, 0.0, &m, TRect2D(0, 0, 10, 10), TPoint2D(0, -15)};
  using TDir = TLadPilePart::TDirection;
  EXPECT_NEAR(moving.DistanceUntilTouch(TDir::dirUp, fixed), 5.0, 1e-9);
  EXPECT_NEAR(moving.DistanceUntilTouch(TPoint2D(15, 0), TDir::dirLeft, fixed), 5.0, 1e-9);
  EXPECT_EQ(moving.DistanceUntilTouch(TPoint2D(30, 0), TDir::dirUp, fixed), 10000.0);  // no crossing
  EXPECT_EQ(moving.DistanceUntilTouch(TPoint2D(0, 5), TDir::dirDown, fixed), 0.0);    // inside: no room
  moving.MoveToRightAlignBottom(fixed);
  EXPECT_NEAR(moving.trans.x, 10.00007, 1e-9);
  EXPECT_NEAR(moving.trans.y, 0.0, 1e-9);
  moving.MoveToTopAlignLeft(fixed);
  EXPECT_NEAR(moving.trans.y, 10.00007, 1e-9);
  TLadPileNfpMatrix none;
  TLadPilePart lonely{0, 0.0, &none, TRect2D(0, 0, 1, 1), TPoint2D()};
  EXPECT_THROW(lonely.MoveToLeftAlignBottom(lonely), ENestError);
}

TEST(LadderPile, RectanglesPileUpAndTurn) {
  TJobFixture f;
  auto rect = RectShape(f.Doc, 10, 4);
  TPoint2D trans;
  // Room for a fifth bottom row but not for a fifth top row (it would pass the limit by the
  // clearance between the rows).
  auto pile = CalcLadPilingGroup(rect.get(), 0.0, false, false, false, 40.0, trans);
  ASSERT_NE(pile, nullptr);
  EXPECT_EQ(pile->NestedParts().Count(), 2 * 4 + 2 * 5);
  EXPECT_FALSE(pile->NestedParts().CheckCollision(0.025, true));
  EXPECT_LE(pile->NestedParts().BoundBox().ymax, 40.0 + 1e-9);
  EXPECT_NEAR(pile->NestedParts().BoundBox().Width(), 20.0, 1e-3);
  EXPECT_NEAR(trans.x, 20.0, 1e-3);
  EXPECT_EQ(trans.y, 0.0);

  TPoint2D along;
  auto turned = CalcLadPilingGroup(rect.get(), 0.0, false, false, true, 40.0, along);
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(along.x, 0.0);
  // Built upright from copies at a quarter turn (two rows of 4 × 10), then laid along x.
  EXPECT_NEAR(along.y, 8.0, 1e-3);
  EXPECT_EQ(turned->NestedParts().Count(), 2 * 1 + 2 * 2);  // the second top row passes the limit by the clearance
  EXPECT_NEAR(turned->NestedParts().BoundBox().Height(), 8.0, 1e-3);
  EXPECT_LE(turned->NestedParts().BoundBox().Width(), 40.0 + 1e-9);

  EXPECT_EQ(CalcLadPilingGroup(rect.get(), 0.0, false, false, false, 5.0, trans), nullptr);  // no top row fits
}
