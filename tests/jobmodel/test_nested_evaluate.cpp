// The copy estimate of a shape in an area.
#include <gtest/gtest.h>

#include "jobmodel/JobTestUtil.h"

namespace quorvan::test {
namespace {

TEST(NestedEvaluate, SquareWithAndWithoutGap) {
  TJobFixture f;
  TTestShape square(&f.Doc, RectList(0, 0, 10, 10));
  square.SetHull(100);
  square.SetGap(1);
  EXPECT_EQ(square.NestedEvaluate(10000, false), 100);
  EXPECT_EQ(square.NestedEvaluate(10000, true), 83);  // 10000 / 120
  EXPECT_EQ(square.NestedEvaluate(50, false), 0);     // half a copy rounds to even
  EXPECT_EQ(square.NestedEvaluate(150, false), 2);
  TTestShape empty(&f.Doc);
  EXPECT_EQ(empty.NestedEvaluate(10000, true), 0);
}

}  // namespace
}  // namespace quorvan::test
