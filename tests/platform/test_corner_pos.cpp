// Corner positions of a feasible region.
#include <gtest/gtest.h>

#include "platform/geometry/CornerPos.h"

using namespace quorvan;

TEST(CornerPos, FirstNamedDirectionThenSecondOverAllPaths) {
  // A region whose bottom and left sides both hold two vertices, with a hole.
  const TPaths region{{{0, 5}, {10, 0}, {30, 0}, {40, 10}, {35, 40}, {5, 40}, {0, 30}},
                      {{15, 15}, {15, 25}, {25, 25}, {25, 15}}};
  using F = TIntPoint (*)(const TPaths&);
  struct TCase {
    const char* Name;
    F Fn;
    TIntPoint Want;
  };
  const TCase cases[] = {
      {"bottom-left", &CornerPos::BottomLeftPos, {10, 0}},  {"bottom-right", &CornerPos::BottomRightPos, {30, 0}},
      {"left-bottom", &CornerPos::LeftBottomPos, {0, 5}},   {"left-top", &CornerPos::LeftTopPos, {0, 30}},
      {"top-left", &CornerPos::TopLeftPos, {5, 40}},        {"top-right", &CornerPos::TopRightPos, {35, 40}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Fn(region), c.Want);
    // A later path with a vertex in the same place changes nothing.
    TPaths more = region;
    more.push_back({c.Want});
    EXPECT_EQ(c.Fn(more), c.Want);
    EXPECT_EQ(c.Fn({}), CornerPos::NoCornerPos);
    EXPECT_EQ(c.Fn({{}, {}}), CornerPos::NoCornerPos);
  }
  EXPECT_EQ(CornerPos::NoCornerPos, TIntPoint(TCInt(1) << 62, TCInt(1) << 62));
  EXPECT_EQ(CornerPos::BottomLeftPos({{{5, 5}, {6, 5}, {6, 6}}, {{1, 2}, {3, 2}, {3, 3}}}), TIntPoint(1, 2));
}
