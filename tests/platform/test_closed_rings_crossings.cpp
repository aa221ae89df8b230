// Rings closed head to tail (last point = first) and the crossings of a polyline with a segment.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/geometry/PathUtils.h"
#include "platform/geometry/Polygon2D.h"

using namespace quorvan;

TEST(ClosedRings, CloseHeadTailRepeatsTheFirstPointOnce) {
  TPaths paths{{{0, 0}, {10, 0}, {10, 10}}, {{0, 0}, {5, 0}, {5, 5}, {1, -1}}, {}};
  TPathUtils::CloseHeadTail(paths);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], (TPath{{0, 0}, {10, 0}, {10, 10}, {0, 0}}));
  // A last point within 1 unit of the first is dropped first, then the first comes again.
  EXPECT_EQ(paths[1], (TPath{{0, 0}, {5, 0}, {5, 5}, {0, 0}}));
  TPathUtils::CloseHeadTail(paths);  // already closed: unchanged
  EXPECT_EQ(paths[0].size(), 4u);
}

TEST(PolylineCrossings, CrossingsSortedAndOverlapsApart) {
  const TVPolyline2D square = TVPolyline2D::FromRect(TRect2D(-1, -1, 1, 1));
  TVPoint2DList crossings;
  std::vector<std::pair<TPoint2D, TPoint2D>> overlaps;
  square.CrossWith({-5, 0}, {5, 0}, crossings, overlaps, true);
  ASSERT_EQ(crossings.size(), 2u);
  EXPECT_TRUE(crossings[0].Equals({-1, 0}));
  EXPECT_TRUE(crossings[1].Equals({1, 0}));
  EXPECT_TRUE(overlaps.empty());
  // Along the bottom edge: an overlap, and the neighbouring edges cross at its ends.
  crossings.clear();
  square.CrossWith({-5, -1}, {5, -1}, crossings, overlaps, true);
  ASSERT_EQ(overlaps.size(), 1u);
  EXPECT_TRUE(overlaps[0].first.Equals({-1, -1}));
  EXPECT_TRUE(overlaps[0].second.Equals({1, -1}));
  // Without overlaps they are left out; the lists are appended to.
  overlaps.clear();
  const std::size_t before = crossings.size();
  square.CrossWith({-5, -1}, {5, -1}, crossings, overlaps, false);
  EXPECT_TRUE(overlaps.empty());
  EXPECT_EQ(crossings.size(), 2 * before);
  // A segment that misses: nothing.
  crossings.clear();
  square.CrossWith({-5, 3}, {5, 3}, crossings, overlaps, true);
  EXPECT_TRUE(crossings.empty());
}
