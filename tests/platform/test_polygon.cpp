#include <gtest/gtest.h>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Polygon2D.h"

using namespace quorvan;

TEST(Polygon2D, RingAreaOrientationAndClosing) {
  TVPolyline2D r({{0, 0}, {0, 5}, {10, 5}, {10, 0}, {1e-7, 0}});
  EXPECT_TRUE(r.CheckClosed());
  EXPECT_EQ(r.Last(), r.First());
  EXPECT_DOUBLE_EQ(r.Area(), -50.0);
  r.SetIsClockwise(false);
  EXPECT_DOUBLE_EQ(r.Area(), 50.0);
  EXPECT_EQ(r.VertexCount(), 4u);
  EXPECT_TRUE(r.Gravity().Equals({5, 2.5}));

  TVHPolygon p(TVPolyline2D::FromRect({0, 0, 100, 100}));
  TVPolyline2D hole = TVPolyline2D::FromRect({20, 20, 80, 80});
  p.Add(hole);
  p.SetIsClockwise(false);
  EXPECT_GT(p[0].Area(), 0);
  EXPECT_LT(p[1].Area(), 0);
  EXPECT_DOUBLE_EQ(p.Area(), 10000 - 3600);
  p.MirrorX();
  EXPECT_EQ(p.BoundBox(), TRect2D(0, -100, 100, 0));
}

TEST(Polygon2D, RemoveRedundantPoints) {
  struct Case {
    TVPoint2DList in;
    bool repeated, collinear;
    TVPoint2DList out;
  };
  const Case cases[] = {
      // Repeated points go; the ends stay where they are.
      {{{0, 0}, {0, 0}, {5, 0.0005}, {5, 0}, {10, 0}, {10.0004, 0}}, true, false, {{0, 0}, {5, 0.0005}, {10.0004, 0}}},
      // Straight stretches become one segment; the turning point of a line that goes back stays.
      {{{0, 0}, {3, 0.0005}, {6, 0}, {10, 0}, {4, 0}}, false, true, {{0, 0}, {10, 0}, {4, 0}}},
      // A gentle curve of small steps is not flattened beyond the tolerance.
      {{{0, 0}, {1, 0}, {2, 0.0008}, {3, 0.0045}}, false, true, {{0, 0}, {2, 0.0008}, {3, 0.0045}}},
      // Both, as on open remnant lines; a closed ring stays closed.
      {{{0, 0}, {5, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true, true, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
      // A line within the tolerance of its first point becomes that point.
      {{{1, 1}, {1.0005, 1}, {1, 1.0005}}, true, true, {{1, 1}}},
      {{{1, 1}}, true, true, {{1, 1}}},
      {{}, true, true, {}},
      {{{0, 0}, {0, 0}, {1, 0}}, false, false, {{0, 0}, {0, 0}, {1, 0}}},
  };
  for (const Case& c : cases) {
    TVPolyline2D line(c.in);
    line.RemoveRedundant(0.001, c.repeated, c.collinear);
    EXPECT_EQ(line.Points(), c.out) << c.in.size() << " points";
  }
}
