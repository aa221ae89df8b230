// Leaning nest: the row test, the free-rectangle test with its collected angles, the profile of
// edge segments, and on seeded box profiles that every copy stays in the plate and clear of the
// boxes and of the other copies by the gap.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "blocknest/RectFillNest.h"
#include "blocknest/RectLeaningNest.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/Intervals.h"
#include "platform/geometry/PathUtils.h"

namespace quorvan {
namespace {

using TSeg = TRectLeaningNest::TEdgeSegment;

TEST(Intervals, UnionAndSubtraction) {
  TIntervals set;
  set.Add(5, 7);
  set.Add(1, 2);
  set.Add(2, 3);  // touches [1, 2]
  set.Add(9, 8);  // empty, ignored
  ASSERT_EQ(set.Items().size(), 2u);
  EXPECT_EQ(set.Items()[0].Lo, 1);
  EXPECT_EQ(set.Items()[0].Hi, 3);
  const auto pieces = set.Subtract(0, 10);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].Hi, 1);
  EXPECT_EQ(pieces[1].Lo, 3);
  EXPECT_EQ(pieces[1].Hi, 5);
  EXPECT_EQ(pieces[2].Lo, 7);
  EXPECT_TRUE(set.Subtract(1.5, 2.5).empty());
}

TEST(RectLeaning, RowLeansFromFloorToCeiling) {
  struct TCase {
    TRect2D Free;
    double Gap;
    double Step;
    std::size_t Copies;
  };
  for (const TCase& c : {TCase{TRect2D(0, 0, 29, 25), 0.0, 5.3743, 2}, TCase{TRect2D(0, 0, 40, 25), 1.0, 6.7179, 3}}) {
    double angle = 0;
    bool computed = false;
    std::vector<TPoint2D> points;
    ASSERT_TRUE(TRectLeaningNest::CanLeaningInYDir(c.Free, TRect2D(0, 0, 4, 30), c.Gap, angle, points, computed));
    EXPECT_TRUE(computed);
    EXPECT_NEAR(angle, 0.7313, 1e-4);
    const double x = 4 * std::cos(angle) + 30 * std::sin(angle);
    EXPECT_NEAR(x, 23.013, 1e-3);
    ASSERT_EQ(points.size(), c.Copies);
    EXPECT_NEAR(points[1].x, c.Step, 1e-4);
    EXPECT_EQ(points[1].y, 0.0);
  }
  // A diagonal not above the free height: no angle at all.
  double angle = -1;
  bool computed = true;
  std::vector<TPoint2D> points;
  EXPECT_FALSE(TRectLeaningNest::CanLeaningInYDir(TRect2D(0, 0, 8, 40), TRect2D(0, 0, 10, 30), 0, angle, points,
                                                  computed));
  EXPECT_FALSE(computed);
}

TEST(RectLeaning, FreeRectangleTestAndCollectedAngles) {
  std::vector<TRect2D> boxes;
  TNestRectList rects{TNestRect(5, 0, TRect2D(0, 0, 10, 30))};
  TRectLeaningNest nest(boxes, rects, TRect2D(0, 0, 100, 100), 0.0);
  double angle = 0;
  std::vector<TPoint2D> points;
  // Straight or turned fits are no leaning placements, and collect nothing.
  for (const TRect2D& free : {TRect2D(0, 0, 12, 31), TRect2D(0, 0, 31, 12), TRect2D(0, 0, 10, 30)})
    EXPECT_FALSE(nest.CanNestIn(free, rects[0].Rect, 0.0, angle, points));
  EXPECT_EQ(nest.RadHeap().Count(), 0);
  // 10 x 30 in 8 x 40: no row straight; turned, 1.6368 is not below a quarter turn, and 0.0660
  // goes to the heap under the turned room's area.
  EXPECT_FALSE(nest.CanNestIn(TRect2D(0, 0, 8, 40), rects[0].Rect, 0.0, angle, points));
  ASSERT_EQ(nest.RadHeap().Count(), 1);
  EXPECT_DOUBLE_EQ(nest.RadHeap().TopKey(), 320.0);
  EXPECT_NEAR(nest.RadHeap().Top(), 1.6368 - std::numbers::pi / 2, 1e-4);
  // The heap keeps the ten largest keys.
  for (int k = 1; k <= 11; ++k) nest.CollectRad(0.01 * k, 1000.0 + k);
  EXPECT_EQ(nest.RadHeap().Count(), 10);
  EXPECT_DOUBLE_EQ(nest.RadHeap().TopKey(), 1002.0);
}

TEST(RectLeaning, TurnedRoomGivesMoreCopiesRunningDownTheSide) {
  std::vector<TRect2D> boxes;
  TNestRectList rects{TNestRect(20, 0, TRect2D(0, 0, 1, 30))};
  TRectLeaningNest nest(boxes, rects, TRect2D(0, 0, 100, 100), 0.0);
  double angle = 0, straight = 0, turned = 0;
  bool computed = false;
  std::vector<TPoint2D> points, row;
  // 29.99 wide, 20 high: straight 5 copies, turned 17.
  ASSERT_TRUE(TRectLeaningNest::CanLeaningInYDir(TRect2D(0, 0, 29.99, 20), rects[0].Rect, 0, straight, row, computed));
  EXPECT_EQ(row.size(), 5u);
  ASSERT_TRUE(TRectLeaningNest::CanLeaningInYDir(TRect2D(0, 0, 20, 29.99), rects[0].Rect, 0, turned, row, computed));
  EXPECT_EQ(row.size(), 17u);
  ASSERT_TRUE(nest.CanNestIn(TRect2D(0, 0, 29.99, 20), rects[0].Rect, 0.0, angle, points));
  EXPECT_NEAR(angle, turned - std::numbers::pi / 2, 1e-12);
  ASSERT_EQ(points.size(), 17u);
  const double c = std::cos(turned) + 30 * std::sin(turned);
  EXPECT_EQ(points[0].x, 0.0);
  EXPECT_NEAR(points[0].y, 20 - c, 1e-9);
  EXPECT_NEAR(points[0].y - points[1].y, 1 / std::cos(turned), 1e-9);
  EXPECT_EQ(nest.RadHeap().Count(), 2);  // both angles collected
}

TEST(RectLeaning, ProfileRoundsAndClipsTheCallersBoxes) {
  std::vector<TRect2D> boxes{TRect2D(-1, -2, 20.1234567, 10), TRect2D(30, 5, 120, 12)};
  TNestRectList rects{TNestRect(1, 0, TRect2D(0, 0, 2, 3))};
  const TRect2D plate(0, 0, 100, 50);
  TRectLeaningNest nest(boxes, rects, plate, 0.0);
  const auto segments = nest.GetEdgeSegments(boxes, plate, true);
  EXPECT_DOUBLE_EQ(boxes[0].ymin, 0.001);
  EXPECT_DOUBLE_EQ(boxes[0].xmax, 20.12346);
  EXPECT_DOUBLE_EQ(boxes[1].xmax, 99.999);
  // Floor profile: under the first box 0.001 (dropped in front, below the shortest side 2), the
  // open stretch 20.12346 .. 30 of full depth, then 5 under the second box, then the last sliver.
  ASSERT_GE(segments.size(), 2u);
  EXPECT_DOUBLE_EQ(segments[0].SegStart, 20.12346);
  EXPECT_DOUBLE_EQ(segments[0].Distance, 50.0);
  EXPECT_DOUBLE_EQ(segments[1].Distance, 5.0);
  const TRect2D free = TRectLeaningNest::GetMaxRect(segments, plate, 1, true);
  EXPECT_DOUBLE_EQ(free.xmin, 20.12346);  // the deeper neighbour is taken in
  EXPECT_DOUBLE_EQ(free.ymax, 5.0);
}

TEST(RectLeaning, FindsARowInTheNarrowRoomBesideTheBoxes) {
  std::vector<TRect2D> boxes{TRect2D(0, 0, 71, 25)};
  TNestRectList rects{TNestRect(0, 0, TRect2D(0, 0, 1, 1)), TNestRect(5, 0, TRect2D(0, 0, 4, 30))};
  std::int32_t index = -1;
  double angle = 0;
  std::vector<TPoint2D> points;
  ASSERT_TRUE(TRectLeaningNest::FindLeaningPos(boxes, rects, TRect2D(0, 0, 100, 25), 0.0, index, angle, points));
  EXPECT_EQ(index, 1);  // the input position; the empty kind took no part
  // The free room 29 x 25 holds 2 copies leaning along the floor, 3 along the side (0.4229).
  EXPECT_NEAR(angle, 0.4229 - std::numbers::pi / 2, 1e-3);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_NEAR(points[0].x, 71.0, 1e-3);
}

// The copy's outline: the rectangle turned by the angle with its box's lower-left corner at p.
TPath CopyPath(const TRect2D& rect, double angle, const TPoint2D& p, TRect2D& box) {
  TVPolyline2D ring = TVPolyline2D::FromRect(rect);
  ring.Rotate(angle);
  const TPoint2D lower = ring.BoundBox().MinPoint();
  ring.Move(p - lower);
  box = ring.BoundBox();
  return TPathUtils::CreatePath(ring);
}

TEST(RectLeaning, SeededProfilesKeepEveryCopyInThePlateAndClearOfTheBoxes) {
  std::mt19937 rng(48);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int found = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const TRect2D plate(0, 0, 100, 40 + 30 * unit(rng));
    const double gap = trial % 3 == 0 ? 0.0 : 0.5 + unit(rng);
    std::vector<TRect2D> boxes;
    // A row of boxes along the top and a column along the left, leaving a ragged free floor.
    double x = 0;
    while (x < 90) {
      const double w = 5 + 20 * unit(rng);
      const double depth = 5 + (plate.Height() - 12) * unit(rng);
      boxes.emplace_back(x, plate.ymax - depth, std::min(x + w, plate.xmax), plate.ymax);
      x += w + gap;
    }
    boxes.emplace_back(0, 0, 10 + 30 * unit(rng), plate.ymax);
    TNestRectList rects;
    for (int k = 0; k < 3; ++k) {
      const double w = 1 + 6 * unit(rng), h = 15 + 40 * unit(rng);
      rects.emplace_back(1 + static_cast<int>(8 * unit(rng)), k, TRect2D(0, 0, w, h));
    }
    std::vector<TRect2D> given = boxes;
    std::int32_t index = -1;
    double angle = 0;
    std::vector<TPoint2D> points;
    if (!TRectLeaningNest::FindLeaningPos(given, rects, plate, gap, index, angle, points)) continue;
    ++found;
    ASSERT_GE(index, 0);
    ASSERT_LT(index, 3);
    ASSERT_FALSE(points.empty());
    ASSERT_LE(static_cast<std::int32_t>(points.size()), rects[static_cast<std::size_t>(index)].Amount);
    std::vector<TPath> copies;
    for (const TPoint2D& p : points) {
      TRect2D box;
      const TPath copy = CopyPath(rects[static_cast<std::size_t>(index)].Rect, angle, p, box);
      // Clear of the copies before it by the gap (less the fit gap): the copy grown by that much
      // meets none of them.
      ClipperLib::ClipperOffset grow(2.0, 100.0);
      grow.AddPath(copy, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
      TPaths grown;
      grow.Execute(grown, (gap - 0.003) * 1e5);
      for (const TPath& other : copies) {
        double area = 0;
        for (const TPath& c : TClipperUtils::Intersection(grown, TPaths{other}, ClipperLib::pftNonZero,
                                                           ClipperLib::pftNonZero))
          area += std::fabs(ClipperLib::Area(c)) / 1e10;
        ASSERT_LT(area, 1e-6) << "trial " << trial << " copy " << copies.size();
      }
      copies.push_back(copy);
      ASSERT_TRUE(plate.InflatedRect(0.003).Holds(box, 0.0)) << "trial " << trial;
      for (const TRect2D& obstacle : boxes) {
        const TPaths grown{TPathUtils::CreatePath(TVPolyline2D::FromRect(obstacle.InflatedRect(gap - 0.003)))};
        const TPaths common =
            TClipperUtils::Intersection(TPaths{copy}, grown, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        double area = 0;
        for (const TPath& c : common) area += std::fabs(ClipperLib::Area(c)) / 1e10;
        ASSERT_LT(area, 1e-6) << "trial " << trial;
      }
    }
  }
  EXPECT_GT(found, 10);
}

TEST(RectLeaning, BuiltInNesterLeavesTheCallersBoxesAlone) {
  const std::vector<TRect2D> boxes{TRect2D(0, -1, 71.1234567, 25)};
  TNestRectList rects{TNestRect(5, 0, TRect2D(0, 0, 4, 30))};
  std::int32_t index = -1;
  double angle = 0;
  std::vector<TPoint2D> points;
  EXPECT_TRUE(RectFillNesters()->FindLeaningPos(boxes, rects, TRect2D(0, 0, 100, 25), 0.0, index, angle, points));
  EXPECT_EQ(boxes[0].ymin, -1);
}

}  // namespace
}  // namespace quorvan
