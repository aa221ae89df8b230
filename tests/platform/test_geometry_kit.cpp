// Geometry kit: polyline turns, rectangle tests, walks and corner types, polyline lists, offset
// faces, path measures and relations, crossings, path parameters, orientation, ring joining and
// the small tolerance, interval, quadrant and box helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/GeometryUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

namespace {

constexpr double kPi = std::numbers::pi;

TPath IntRect(TCInt x0, TCInt y0, TCInt x1, TCInt y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// A counter-clockwise L: a 2 × 1 foot and a 1 × 2 leg, the reflex corner at (1, 1).
TVPolyline2D LRing() { return TVPolyline2D({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}}); }

}  // namespace

TEST(GeometryKit, QuarterTurnsAreExact) {
  TVPolyline2D p({{3, 1}, {-2, 5}});
  p.Rotate90();
  EXPECT_EQ(p[0], TPoint2D(-1, 3));
  EXPECT_EQ(p[1], TPoint2D(-5, -2));
  p.RotateNeg90();
  EXPECT_EQ(p[0], TPoint2D(3, 1));
  EXPECT_EQ(p[1], TPoint2D(-2, 5));
}

TEST(GeometryKit, IsRectAxisParallelOrAnyTurn) {
  TVPolyline2D turned = TVPolyline2D::FromRect({0, 0, 10, 20});
  turned.Rotate(kPi / 6);
  struct TCase {
    const char* Name;
    TVPolyline2D Ring;
    bool Axis, Any;
  };
  const TCase cases[] = {
      {"axis rectangle", TVPolyline2D::FromRect({1, 2, 5, 3}), true, true},
      {"turned by 30 degrees", turned, false, true},
      {"open, clockwise, a point on a side and one repeated",
       TVPolyline2D({{0, 0}, {0, 4}, {3, 4}, {3, 4}, {3, 2}, {3, 0}}), true, true},
      {"parallelogram", TVPolyline2D({{0, 0}, {4, 0}, {5, 2}, {1, 2}, {0, 0}}), false, false},
      {"L", LRing(), false, false},
      {"flat", TVPolyline2D({{0, 0}, {4, 0}, {8, 0}, {0, 0}}), false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Ring.IsRect(true), c.Axis);
    EXPECT_EQ(c.Ring.IsRect(false), c.Any);
  }
}

TEST(GeometryKit, PolylineSegmentsWalksAndCornerTypes) {
  const TVPolyline2D l = LRing();
  EXPECT_EQ(l.Line(2), TLine2D(2, 1, 1, 1));
  EXPECT_THROW(l.Line(6), ENestError);
  EXPECT_DOUBLE_EQ(l.TotalLength(), 8.0);
  // The parameter of a point: segment index plus fraction; far points only without a limit.
  EXPECT_DOUBLE_EQ(l.CalcParamByPoint({1.5, 1.0}), 2.5);
  EXPECT_DOUBLE_EQ(l.CalcParamByPoint({1.5, 1.2}), 2.5);
  EXPECT_DOUBLE_EQ(l.CalcParamByPoint({1.5, 1.2}, 0.1), -1.0);
  EXPECT_DOUBLE_EQ(TVPolyline2D().CalcParamByPoint({0, 0}), -1.0);
  // Travel from the start of a segment, wrapping past the last point, and backwards.
  EXPECT_EQ(l.CalcTravelPos(1, 0.5), TPoint2D(2, 0.5));
  EXPECT_EQ(l.CalcTravelPos(5, 2.5), TPoint2D(0.5, 0));
  EXPECT_EQ(l.CalcTravelPos(0, -1.0), TPoint2D(0, 1));
  EXPECT_EQ(l.CalcTravelPos(0, 8.0 + 3.5), TPoint2D(1.5, 1));
  EXPECT_THROW(l.CalcTravelPos(6, 1.0), ENestError);
  // Corner types by the ring's own orientation: the L's reflex corner is 3 either way round.
  EXPECT_EQ(l.CornerType(0), 1);
  EXPECT_EQ(l.CornerType(3), 3);
  EXPECT_EQ(l.CornerType(6), 1);  // the closing point stands for the first
  TVPolyline2D cw = l;
  cw.Reverse();
  EXPECT_EQ(cw.CornerType(3), 3);
  EXPECT_EQ(cw.CornerType(1), 1);
  const TVPolyline2D straight({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
  EXPECT_EQ(straight.CornerType(1), 2);
  EXPECT_THROW(l.CornerType(7), ENestError);
  // Preparation drops repeated and straight points, across the closing point too.
  TVPolyline2D messy({{1, 0}, {2, 0}, {2, 0}, {2, 1}, {2, 2}, {0, 2}, {0, 0}, {1, 0}});
  messy.Prepare();
  EXPECT_EQ(messy, TVPolyline2D({{2, 0}, {2, 2}, {0, 2}, {0, 0}, {2, 0}}));
  // Point relations in the codes 0 boundary, 1 inside, 2 outside.
  EXPECT_EQ(l.RelationWithPoint({0.5, 1.5}), 1);
  EXPECT_EQ(l.RelationWithPoint({1.0, 1.5}), 0);
  EXPECT_EQ(l.RelationWithPoint({1.5, 1.5}), 2);
}

TEST(GeometryKit, PolylineListTurnsBoxesAndSorts) {
  TVPolyline2DList list{TVPolyline2D::FromRect({0, 0, 1, 1}), TVPolyline2D::FromRect({0, 0, 3, 1}),
                        TVPolyline2D::FromRect({5, 5, 6, 6}), TVPolyline2D::FromRect({0, 0, 1, 2})};
  EXPECT_EQ(list.BoundBox(), TRect2D(0, 0, 6, 6));
  list.SortByArea(false);  // largest first, equal areas in their order
  EXPECT_DOUBLE_EQ(list[0].Area(), 3.0);
  EXPECT_DOUBLE_EQ(list[1].Area(), 2.0);
  EXPECT_EQ(list[2].BoundBox(), TRect2D(0, 0, 1, 1));
  EXPECT_EQ(list[3].BoundBox(), TRect2D(5, 5, 6, 6));
  list.SortByArea(true);
  EXPECT_DOUBLE_EQ(list[3].Area(), 3.0);
  list.Rotate(kPi / 2);
  EXPECT_TRUE(list.BoundBox().IsEqualRel(TRect2D(-6, 0, 0, 6), 1e-12));
  EXPECT_FALSE(TVPolyline2DList().BoundBox().IsValid());
}

TEST(GeometryKit, OffsetFacesAppendOuterRings) {
  TVPolyline2D square = TVPolyline2D::FromRect({0, 0, 10, 10});
  square.SetIsClockwise(true);  // the orientation given does not matter
  TVPolyline2DList list{TVPolyline2D::FromRect({50, 50, 51, 51})};
  EXPECT_EQ(TPolyOffsetter::OffsetSimplePolyline2(square, 1.0, list, 2, false, 0.0349), 1);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NEAR(list[1].Area(), 144.0, 1e-9);  // mitre: the exact 12 × 12 square, counter-clockwise
  EXPECT_TRUE(list[1].IsRect(true));
  EXPECT_TRUE(list[1].IsClosed());
  // Round joins round the corners off; a shrink that vanishes appends nothing.
  EXPECT_EQ(TPolyOffsetter::OffsetSimplePolyline2(square, 1.0, list, 0, false, 0.0349), 1);
  EXPECT_NEAR(list[2].Area(), 100 + 40 + kPi, 0.01);
  EXPECT_EQ(TPolyOffsetter::OffsetSimplePolyline2(square, -6.0, list, 2, false, 0.0349), 0);
  EXPECT_EQ(list.size(), 3u);
  // A dumbbell shrinks into two pieces, the larger first.
  const TVPolyline2D bell({{0, 0}, {6, 0}, {6, 2.5}, {10, 2.5}, {10, 1}, {14, 1}, {14, 5}, {10, 5}, {10, 3.5},
                           {6, 3.5}, {6, 6}, {0, 6}, {0, 0}});
  TVPolyline2DList parts;
  EXPECT_EQ(TPolyOffsetter::OffsetSimplePolyline2(bell, -0.75, parts, 2, false, 0.0349), 2);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_GT(parts[0].Area(), parts[1].Area());
  EXPECT_NEAR(TPolyOffsetter::OffsetOutline(square, 1.0, 2).Area(), 144.0, 1e-9);
  EXPECT_TRUE(TPolyOffsetter::OffsetOutline(square, -5.0, 2).Empty());
}

TEST(GeometryKit, PathCyclesPerimeterAndRelations) {
  const TPath sq = IntRect(0, 0, 100, 100);
  EXPECT_TRUE(TPathUtils::IsSameCycle(sq, {{100, 100}, {0, 100}, {0, 0}, {100, 0}}));
  EXPECT_FALSE(TPathUtils::IsSameCycle(sq, {{0, 0}, {0, 100}, {100, 100}, {100, 0}}));  // reversed
  EXPECT_FALSE(TPathUtils::IsSameCycle(sq, {{0, 0}, {100, 0}, {100, 100}}));
  EXPECT_FALSE(TPathUtils::Equal(sq, {{100, 100}, {0, 100}, {0, 0}, {100, 0}}));  // the exact form
  EXPECT_DOUBLE_EQ(TPathUtils::Perimeter(sq), 400.0);
  EXPECT_DOUBLE_EQ(TPathUtils::Perimeter({{0, 0}, {3, 4}}), 10.0);

  const TPaths holed{sq, {{20, 20}, {20, 60}, {60, 60}, {60, 20}}};
  struct TCase {
    TIntPoint P;
    int Path, Paths;
  };
  for (const TCase& c : {TCase{{10, 10}, 1, 1}, TCase{{0, 50}, 0, 0}, TCase{{150, 50}, 2, 2},
                         TCase{{40, 40}, 1, 2}, TCase{{20, 40}, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.P.X << "," << c.P.Y);
    EXPECT_EQ(TPathUtils::RelationWithPoint(sq, c.P), c.Path);
    EXPECT_EQ(TPathUtils::RelationWithPoint(holed, c.P), c.Paths);
  }
}

TEST(GeometryKit, CrossingsAreHalfOpenPerEdge) {
  auto sorted = [](std::vector<std::int64_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  const TPath sq = IntRect(0, 0, 1000000, 1000000);
  EXPECT_EQ(sorted(TPathUtils::CalcXByY(sq, 500000)), (std::vector<std::int64_t>{0, 1000000}));
  EXPECT_TRUE(TPathUtils::CalcXByY(sq, 1500000).empty());
  // A diamond: its top apex only touches the line, its bottom apex touches from above (twice),
  // its side vertices are passed through (once each).
  const TPath diamond{{0, -10}, {10, 0}, {0, 10}, {-10, 0}};
  EXPECT_TRUE(TPathUtils::CalcXByY(diamond, 10).empty());
  EXPECT_EQ(TPathUtils::CalcXByY(diamond, -10), (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(sorted(TPathUtils::CalcYByX(diamond, 0)), (std::vector<std::int64_t>{-10, 10}));
  const TPath zigzag{{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}};  // (5, 5) lies below the top
  EXPECT_EQ(sorted(TPathUtils::CalcXByY(zigzag, 5)), (std::vector<std::int64_t>{0, 5, 5, 10}));
  EXPECT_EQ(sorted(TPathUtils::CalcXByY(TPaths{sq, diamond}, 0)), (std::vector<std::int64_t>{-10, 0, 10, 1000000}));
}

TEST(GeometryKit, PathParameters) {
  const TPath sq = IntRect(0, 0, 1000000, 1000000);
  EXPECT_EQ(TPathUtils::PointByParam(sq, 3.5), TIntPoint(0, 500000));  // the closing edge
  EXPECT_EQ(TPathUtils::PointByParam(sq, 7.5), TIntPoint(0, 500000));  // edges wrap
  EXPECT_EQ(TPathUtils::PointByParam(sq, -0.25), TIntPoint(0, 250000));
  EXPECT_EQ(TPathUtils::PointByParam(sq, 1.0), TIntPoint(1000000, 0));
  EXPECT_EQ(TPathUtils::PointByParam({{0, 0}, {5, 3}}, 0.5), TIntPoint(2, 2));  // 2.5 → 2, 1.5 → 2
  EXPECT_THROW(TPathUtils::PointByParam(TPath(), 0.0), ENestError);
  EXPECT_THROW(TPathUtils::PointByParam(sq, std::nan("")), ENestError);
  double t = -1;
  ASSERT_TRUE(TPathUtils::ParamByPoint(sq, {0, 500000}, t, 1e-6));
  EXPECT_DOUBLE_EQ(t, 3.5);
  ASSERT_TRUE(TPathUtils::ParamByPoint(sq, {250000, 1}, t));  // within 1 unit of edge 0
  EXPECT_DOUBLE_EQ(t, 0.25);
  t = 9;
  EXPECT_FALSE(TPathUtils::ParamByPoint(sq, {250000, 2}, t));
  EXPECT_DOUBLE_EQ(t, 9.0);
  ASSERT_TRUE(TPathUtils::ParamByPoint(sq, {250000, 2}, t, 2.0));
}

TEST(GeometryKit, AnglesAndCornerRadians) {
  struct TCase {
    TPoint2D A, B;
    double Want;
  };
  for (const TCase& c : {TCase{{-1, 0}, {0, 1}, 3 * kPi / 2}, TCase{{1, 0}, {-2, 0}, kPi},
                         TCase{{1, 0}, {0, 3}, kPi / 2}, TCase{{1, 1}, {1, 1}, 0.0}, TCase{{0, 0}, {0, 1}, 0.0}}) {
    EXPECT_NEAR(TPathUtils::Angle(c.A, c.B), c.Want, 1e-15) << c.A.x << "," << c.A.y;
  }
  // A counter-clockwise L: reflex and convex vertices; at a convex corner the angle from the
  // backward to the forward edge lies above π.
  const TPath l{{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}};
  EXPECT_NEAR(TGeometryUtils::CornerRadian(l, 3), 3 * kPi / 2, 1e-12);
  EXPECT_NEAR(TGeometryUtils::CornerRadian(l, 1), kPi / 2, 1e-12);
  EXPECT_GT(TPathUtils::Angle({0, 1}, {1, 0}), kPi);
}

TEST(GeometryKit, OrientationBoxesAndRingJoining) {
  const TPath outer = IntRect(0, 0, 100, 100);
  TPath hole{{20, 20}, {20, 60}, {60, 60}, {60, 20}};  // negative
  struct TCase {
    const char* Name;
    bool Clockwise, KeepHoles;
    TPaths Given;
    bool OuterPositive, HolePositive;
  };
  TPath outerCw = outer;
  std::reverse(outerCw.begin(), outerCw.end());
  const TCase cases[] = {
      {"all counter-clockwise", false, false, {outer, hole}, true, true},
      {"all clockwise", true, false, {outer, hole}, false, false},
      {"holes kept opposite", true, true, {outer, hole}, false, true},
      {"a region given all clockwise reads turned round", false, true, {outerCw, hole}, true, true},
      {"region in order stays", false, true, {outer, hole}, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPaths p = c.Given;
    TPathUtils::SetIsClockwise(p, c.Clockwise, c.KeepHoles);
    EXPECT_EQ(ClipperLib::Orientation(p[0]), c.OuterPositive);
    EXPECT_EQ(ClipperLib::Orientation(p[1]), c.HolePositive);
  }
  TPath one = outer;
  TPathUtils::SetIsClockwise(one, true);
  EXPECT_FALSE(ClipperLib::Orientation(one));

  EXPECT_EQ(TPathUtils::BoundBox(TPaths{outer, {{-50000, 300000}}}), TRect2D(-0.5, 0, 0.001, 3));
  EXPECT_FALSE(TPathUtils::BoundBox(TPaths{}).IsValid());

  // Three pieces of the square ring, out of order, meeting within 1 unit, among a whole ring; a
  // ring that repeats its first point loses the repeat.
  const TPath other = IntRect(500, 500, 600, 600);
  TPaths paths{{{100, 100}, {0, 100}}, other, {{0, 0}, {100, 0}}, {{1, 101}, {0, 50}}, {{101, 1}, {100, 50}, {100, 99}},
               {{7, 7}, {9, 7}, {9, 9}, {7, 9}}};
  // The piece from (1, 101) ends at (0, 50), where no piece begins: no chain closes.
  TPaths kept = paths;
  TPathUtils::ConnectHeadTail(kept);
  EXPECT_EQ(kept.size(), paths.size());  // the chain does not close: nothing joins
  paths[3] = {{1, 101}, {0, 50}, {1, 1}};  // now the pieces close into the square's ring
  TPathUtils::ConnectHeadTail(paths);
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_TRUE(TPathUtils::IsSameCycle(paths[0], {{100, 100}, {0, 100}, {0, 50}, {1, 1}, {100, 0}, {100, 50}}));
  EXPECT_EQ(paths[1], other);
  TPaths closed{{{0, 0}, {10, 0}, {10, 10}, {1, -1}}};
  TPathUtils::ConnectHeadTail(closed);
  EXPECT_EQ(closed[0], (TPath{{0, 0}, {10, 0}, {10, 10}}));
}

TEST(GeometryKit, SimplifyTolerancesIntervalsQuadrantsAndBoxCorners) {
  // Integer tolerance in integer units: a bump of 800 units goes at 1000, stays at 500.
  const TPath bumpy{{0, 0}, {50000, 800}, {100000, 0}, {100000, 100000}, {0, 100000}};
  EXPECT_EQ(TVPolylineOptimizer::Simplify(bumpy, 1000).size(), 4u);
  EXPECT_EQ(TVPolylineOptimizer::Simplify(bumpy, 500).size(), 5u);
  EXPECT_EQ(TVPolylineOptimizer::Simplify(TPaths{bumpy, {{0, 0}, {50000, 300}, {100000, 0}, {50000, 500}}}, 1000).size(), 1u);  // a sliver goes
  const TVPolyline2D ring({{0, 0}, {0.5, 0.008}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
  EXPECT_EQ(TVPolylineOptimizer::Simplify(ring, 0.01).Count(), 5u);

  const TGeInterval iv(1.0, 2.0);
  EXPECT_EQ(iv.CheckPos(0.99), -1);
  EXPECT_EQ(iv.CheckPos(1.0 - 5e-7), 0);
  EXPECT_EQ(iv.CheckPos(2.0 + 5e-7), 0);
  EXPECT_EQ(iv.CheckPos(2.01), 1);
  EXPECT_TRUE(TGeTolerance::PointEquals({1, 1}, {1 + 5e-7, 1 - 5e-7}));
  EXPECT_FALSE(TGeTolerance::PointEquals({1, 1}, {1 + 2e-6, 1}));

  struct TQ {
    TPoint2D V;
    int Q;
  };
  for (const TQ& q : {TQ{{1, 0}, 1}, TQ{{1, 1}, 1}, TQ{{0, 1}, 2}, TQ{{-1, 1}, 2}, TQ{{-1, 0}, 3}, TQ{{-1, -1}, 3},
                      TQ{{0, -1}, 4}, TQ{{1, -1}, 4}, TQ{{0, 0}, 1}})
    EXPECT_EQ(TPoint2DUtils::Quadrant(q.V), q.Q) << q.V.x << "," << q.V.y;

  const TRect2D r = TRect2D::CreateNormal({5, 1}, {2, 7});
  EXPECT_EQ(r, TRect2D(2, 1, 5, 7));
  EXPECT_EQ(r.XMaxYMin(), TPoint2D(5, 1));
  EXPECT_EQ(r.XMinYMax(), TPoint2D(2, 7));
}
