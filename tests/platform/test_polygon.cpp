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
