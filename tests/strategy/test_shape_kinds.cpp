// What the search memory reads of a group: direct members, same-part test, first member shape and
// the distinct member shapes with a mirrored copy standing for its source; and the block questions.
#include <gtest/gtest.h>

#include <memory>

#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/PlateTestUtil.h"
#include "strategy/results/ShapeKinds.h"

using namespace quorvan;
using namespace quorvan::test;

// Member questions are asked of a plain shape, a group of one part twice, a group holding a
// mirror, and an empty group, where the count is 0 and the first shape null.
TEST(ShapeKinds, GroupQuestions) {
  TJobFixture f;
  auto source = std::make_unique<TTestShape>(&f.Doc, RectList(0, 0, 2, 1));
  auto other = std::make_unique<TTestShape>(&f.Doc, RectList(0, 0, 3, 1));
  auto mirror = std::make_unique<TTestShape>(&f.Doc, RectList(0, 0, 2, 1));
  mirror->FTestIsMirror = true;
  TTestShape* m = mirror.get();
  // SetMirror takes the copy over, so the raw pointer m stays usable while source lives.
  source->SetMirror(std::move(mirror));

  EXPECT_EQ(AsGroup(source.get()), nullptr);

  TNestPartGroup same(source.get(), source.get(), 0.0, 0.0, TPoint2D(), TPoint2D(2, 0), false);
  EXPECT_EQ(AsGroup(&same), &same);
  EXPECT_EQ(GroupMemberCount(&same), 2);
  EXPECT_TRUE(GroupIsSamePart(&same));
  EXPECT_EQ(GroupFirstMemberShape(&same), source.get());
  EXPECT_EQ(GroupMemberShapes(&same), std::vector<TNestPartShape*>{source.get()});

  // The second member is the mirror m, yet the expected list names source in its place. The first
  // entry is still other, so the answer keeps member order.
  TNestPartGroup mixed(other.get(), m, 0.0, 0.0, TPoint2D(), TPoint2D(3, 0), false);
  EXPECT_FALSE(GroupIsSamePart(&mixed));
  EXPECT_EQ(GroupFirstMemberShape(&mixed), other.get());
  EXPECT_EQ(GroupMemberShapes(&mixed), (std::vector<TNestPartShape*>{other.get(), source.get()}));

  TNestPartGroup empty(&f.Doc, 0.0);
  EXPECT_EQ(GroupMemberCount(&empty), 0);
  EXPECT_FALSE(GroupIsSamePart(&empty));
  EXPECT_EQ(GroupFirstMemberShape(&empty), nullptr);
  EXPECT_TRUE(GroupMemberShapes(&empty).empty());
}

TEST(ShapeKinds, BlockQuestions) {
  TJobFixture f;
  TTestShape part(&f.Doc, RectList(0, 0, 2, 1));
  TNestPartGroup group(&part, &part, 0.0, 0.0, TPoint2D(), TPoint2D(2, 0), false);
  THoleFilledBlock filled(&f.Doc, 0.0);
  // A part block answers both questions, as it is also a group. It counts as full until FIsFull is
  // cleared, while a plain group, which is no part block, is answered as full.
  TNestPartBlock block(&f.Doc, 0.0, 10, 10);
  EXPECT_FALSE(IsPartBlock(&part));
  EXPECT_FALSE(IsPartBlock(&group));
  EXPECT_FALSE(IsPartBlock(&filled));
  EXPECT_TRUE(IsPartBlock(&block));
  EXPECT_EQ(AsGroup(&block), &block);
  EXPECT_TRUE(BlockIsFull(&block));
  block.FIsFull = false;
  EXPECT_FALSE(BlockIsFull(&block));
  EXPECT_TRUE(BlockIsFull(&group));
}
