/*
 * Checks hulls, smallest boxes and circles, simplification, congruence and symmetry in two ways:
 * small shapes whose answers can be worked out by hand, and seeded random sets compared with
 * slower direct computations. The helpers at the top build, turn and move the shapes. Closed
 * floating-point rings repeat their first point, so Count includes it and VertexCount does not,
 * while integer rings leave it out. Integer coordinates hold 100000 units to one model unit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "platform/geometry/Congruence.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/Symmetry.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

namespace {

constexpr double kPi = std::numbers::pi;

// The seed fixes the set from run to run, so a failure reported with its seed can be replayed.
TVPoint2DList RandomPoints(unsigned seed, int n, double spread = 100.0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-spread, spread);
  TVPoint2DList p;
  for (int i = 0; i < n; ++i) {
    const double y = d(rng);  // one draw a statement: the same points under every compiler
    const double x = d(rng);
    p.emplace_back(x, y);
  }
  return p;
}

// Works on a copy, turning by degrees first and adding the offset afterwards, so the offset itself
// is not turned.
TVPolyline2D Transformed(const TVPolyline2D& r, double deg, const TPoint2D& move) {
  TVPolyline2D c = r;
  c.Rotate(deg * kPi / 180.0);
  c.Move(move);
  return c;
}

// An outline with no symmetry: a closed counter-clockwise ring.
TVPolyline2D Irregular() { return TVPolyline2D({{0, 0}, {10, 0}, {10, 3}, {4, 3}, {4, 7}, {1, 8}, {0, 0}}); }

// Lists the vertices counter-clockwise at distance r from c; phase is in radians. After Close, a
// loop up to i + 1 < Count visits each side once.
TVPolyline2D RegularPolygon(int n, double r, const TPoint2D& c, double phase = 0.0) {
  TVPolyline2D p;
  for (int i = 0; i < n; ++i) p.Add(c + TPoint2D(r, 0).Rotated(phase + 2 * kPi * i / n));
  p.Close();
  return p;
}

TPath ToPath(const TVPolyline2D& r) {
  TPath p;
  // Stopping at VertexCount leaves out the repeated closing point, as the integer ring functions
  // expect.
  for (std::size_t i = 0; i < r.VertexCount(); ++i) p.push_back({ToIntCoord(r[i].x), ToIntCoord(r[i].y)});
  return p;
}

// Relies on the known result that a smallest enclosing rectangle has a side along a hull edge.
// Each edge in turn gives the axis u and its normal v; the extents of all points along both,
// multiplied, give the candidate area.
double BruteMabb(const TVPoint2DList& pts) {
  TVPolyline2D hull = TConvexHullCalculator::CalcConvexHull(pts);
  double best = 1e300;
  for (std::size_t i = 0; i + 1 < hull.Count(); ++i) {
    TPoint2D u = (hull[i + 1] - hull[i]).Normalized(), v(-u.y, u.x);
    double a0 = 1e300, a1 = -1e300, b0 = 1e300, b1 = -1e300;
    for (const auto& p : pts) {
      a0 = std::min(a0, p.DotMul(u));
      a1 = std::max(a1, p.DotMul(u));
      b0 = std::min(b0, p.DotMul(v));
      b1 = std::max(b1, p.DotMul(v));
    }
    best = std::min(best, (a1 - a0) * (b1 - b0));
  }
  return best;
}

}  // namespace

TEST(ConvexHull, DropsDuplicateCollinearAndInnerPoints) {
  // Holds repeated corners, three side midpoints and two inner points; just the four corners may
  // survive, starting from (0, 0).
  TVPoint2DList pts{{2, 0}, {0, 0}, {4, 0}, {4, 4}, {4, 2}, {0, 4}, {2, 2}, {0, 0}, {4, 4}, {0, 2}, {1, 3}};
  TVPolyline2D h = TConvexHullCalculator::CalcConvexHull(pts);
  EXPECT_EQ(h, TVPolyline2D({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}));

  // Points on one line give a ring that goes out and back, and coinciding points give that point
  // twice, so non-empty input yields a closed ring even without area.
  EXPECT_EQ(TConvexHullCalculator::CalcConvexHull(TVPoint2DList{{1, 1}, {3, 3}, {2, 2}, {1, 1}}),
            TVPolyline2D({{1, 1}, {3, 3}, {1, 1}}));
  EXPECT_EQ(TConvexHullCalculator::CalcConvexHull(TVPoint2DList{{5, 5}, {5, 5}}), TVPolyline2D({{5, 5}, {5, 5}}));
  EXPECT_TRUE(TConvexHullCalculator::CalcConvexHull(TVPoint2DList{}).Empty());

  // Integer form: exact, not closed, positive.
  TPath ip{{0, 0}, {100, 0}, {200, 0}, {200, 200}, {100, 100}, {0, 200}, {0, 100}, {200, 200}};
  TPath ih = TConvexHullCalculator::CalcConvexHull(ip);
  EXPECT_EQ(ih.size(), 4u);
  EXPECT_TRUE(ClipperLib::Orientation(ih));
  EXPECT_DOUBLE_EQ(ClipperLib::Area(ih), 40000.0);

  // The member form on a polyline.
  TVPolyline2D hull;
  Irregular().ConvexHull(hull);
  EXPECT_EQ(hull.VertexCount(), 5u);  // (4, 3) is a reflex vertex
  EXPECT_GT(hull.Area(), 0.0);
}

TEST(ConvexHull, RandomSetsGiveConvexRingsHoldingEveryPoint) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    TVPoint2DList pts = RandomPoints(seed, 300);
    TVPolyline2D h = TConvexHullCalculator::CalcConvexHull(pts);
    ASSERT_TRUE(h.IsClosed(0.0));
    const std::size_t n = h.VertexCount();
    for (std::size_t i = 0; i < n; ++i) {
      TPoint2D a = h[i], b = h[(i + 1) % n], c = h[(i + 2) % n];
      ASSERT_GT((b - a).CrossMul(c - b), 0.0);  // strictly convex, counter-clockwise
      // Every point must lie on or left of each edge; the small slack allows for rounding in the
      // cross product.
      for (const auto& p : pts) ASSERT_GE((b - a).CrossMul(p - a), -1e-9);
    }
  }
}

TEST(MABB, TurnedRectangleGivesItsCornersInOrder) {
  // Corners c0..c3 of a 4 × 2 rectangle counter-clockwise, turned and moved, with inner points.
  struct Case {
    // The first side that comes out points at an angle from 0 up to, but not including, 90
    // degrees. At 120 degrees, the side from c3 to c0, which pointed at 270, now points at 30, so
    // c3 comes first.
    double deg;
    int first;  // index of the corner that comes out first
  } cases[] = {{30, 0}, {120, 3}, {210, 2}, {300, 1}, {0, 0}};
  for (const auto& c : cases) {
    TVPolyline2D rect({{0, 0}, {4, 0}, {4, 2}, {0, 2}});
    rect = Transformed(rect, c.deg, {10, 5});
    TVPoint2DList pts = rect.Points();
    // The centre and a point on a diagonal lie inside and must not change the box.
    pts.push_back((rect[0] + rect[2]) * 0.5);
    pts.push_back(rect[1] * 0.3 + rect[3] * 0.7);
    TVPolyline2D corners;
    double area = TPolygonBasicAlgo::PointSetMABB(pts, corners);
    EXPECT_NEAR(area, 8.0, 1e-9) << c.deg;
    ASSERT_EQ(corners.Count(), 4u);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(corners[k].Equals(rect[(c.first + k) % 4], 1e-9)) << c.deg << " corner " << k;
    // The convex form takes the hull in either orientation, closed or not.
    TVPolyline2D hull = TConvexHullCalculator::CalcConvexHull(pts);
    hull.Reverse();
    TVPolyline2D c2;
    EXPECT_NEAR(TPolygonBasicAlgo::ConvexMABB(hull, c2), 8.0, 1e-9);
    ASSERT_EQ(c2.Count(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(c2[k].Equals(corners[k], 1e-9));
  }
}

TEST(MABB, MatchesBruteForceAndHandlesDegenerateInput) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    TVPoint2DList pts = RandomPoints(seed, 5 + 10 * seed);
    TVPolyline2D corners;
    double area = TPolygonBasicAlgo::PointSetMABB(pts, corners);
    // The tolerance scales with the area, since the rounding error of a product of two extents
    // grows with it.
    EXPECT_NEAR(area, BruteMabb(pts), 1e-7 * area) << seed;
    // Every point lies in the rectangle.
    for (const auto& p : pts)
      for (int k = 0; k < 4; ++k) ASSERT_GE((corners[(k + 1) % 4] - corners[k]).CrossMul(p - corners[k]), -1e-7);
  }
  TVPolyline2D corners;
  EXPECT_EQ(TPolygonBasicAlgo::SimpleMABB(TVPolyline2D({{0, 0}, {1, 1}, {3, 3}}), corners), 0.0);
  ASSERT_EQ(corners.Count(), 4u);
  // The box of collinear points has one side of zero length, and either side may come first. The
  // sum of two neighbouring sides is √18 both ways, the distance from (0, 0) to (3, 3).
  EXPECT_NEAR(corners[0].DistanceTo(corners[1]) + corners[1].DistanceTo(corners[2]), std::sqrt(18.0), 1e-12);
  EXPECT_EQ(TPolygonBasicAlgo::SimpleMABB(TVPolyline2D(), corners), 0.0);
  // The corners left by the call before must be cleared.
  EXPECT_TRUE(corners.Empty());
}

TEST(PolygonBasicAlgo, DiameterWidthAndExtents) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    TVPoint2DList pts = RandomPoints(seed, 200);
    double diam = 0;
    for (const auto& p : pts)
      for (const auto& q : pts) diam = std::max(diam, p.DistanceTo(q));
    EXPECT_NEAR(TPolygonBasicAlgo::SimpleDiameter(pts), diam, 1e-9);
    TVPolyline2D corners;
    TPolygonBasicAlgo::PointSetMABB(pts, corners);
    // The width is at most the shorter side of the box and the brute-force minimum over hull edges.
    TVPolyline2D hull = TConvexHullCalculator::CalcConvexHull(pts);
    double width = 1e300;
    for (std::size_t i = 0; i + 1 < hull.Count(); ++i) {
      TPoint2D u = (hull[i + 1] - hull[i]).Normalized();
      // Starting at 0 is enough, because no point lies right of a counter-clockwise hull edge. The
      // narrowest strip around a convex shape rests on an edge, so the smallest of these farthest
      // distances is the width.
      double far = 0;
      for (const auto& p : pts) far = std::max(far, u.CrossMul(p - hull[i]));
      width = std::min(width, far);
    }
    EXPECT_NEAR(TPolygonBasicAlgo::SimpleWidth(pts), width, 1e-9);
  }
  TVPolyline2D rect = Transformed(TVPolyline2D({{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}}), 30, {1, 1});
  EXPECT_NEAR(TPolygonBasicAlgo::SimpleWidth(rect), 2.0, 1e-12);
  EXPECT_NEAR(TPolygonBasicAlgo::SimpleDiameter(rect), std::sqrt(20.0), 1e-12);

  TVPoint2DList pts{{0, 5}, {3, -1}, {2, 7}, {1, 7}};
  int first = 0, last = 0;
  // The direction is normalised: y runs from -1 to 7, which gives 8, not the 24 that a vector of
  // length 3 would give.
  EXPECT_DOUBLE_EQ(TPolygonBasicAlgo::ExtremePoints(pts, {0, 3}, first, last), 8.0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);  // the earliest of the ties
  // The sums x + y are 5, 2, 9 and 8; dividing their spread by the length of (1, 1) gives the
  // projection.
  EXPECT_NEAR(TPolygonBasicAlgo::ProjectionLength(pts, {1, 1}), (9.0 - 2.0) / std::sqrt(2.0), 1e-12);
  TPath path{{0, 0}, {250000, 100}, {-50000, 7}};
  // X runs from -50000 to 250000, so 300000 units come back as 3 model units.
  EXPECT_DOUBLE_EQ(TPolygonBasicAlgo::ProjectionLength(path, {1, 0}), 3.0);
  EXPECT_THROW(TPolygonBasicAlgo::ExtremePoints(pts, {0, 0}, first, last), ENestError);
  // Empty input is no error here, unlike a zero direction: the length is 0 and the index is set to
  // -1.
  EXPECT_EQ(TPolygonBasicAlgo::ExtremePoints(TVPoint2DList{}, {1, 0}, first, last), 0.0);
  EXPECT_EQ(first, -1);
}

TEST(FindMinCircle, SquareAndRandomSetsAgainstBruteForce) {
  TPoint2D c;
  EXPECT_NEAR(TPointsBasicAlgo::FindMinCircle(TVPoint2DList{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}}, c), std::sqrt(2.0),
              1e-12);
  EXPECT_TRUE(c.Equals({1, 1}, 1e-12));
  EXPECT_DOUBLE_EQ(TPointsBasicAlgo::FindMinCircle(TVPoint2DList{{3, 4}}, c), 0.0);
  EXPECT_EQ(c, TPoint2D(3, 4));
  EXPECT_THROW(TPointsBasicAlgo::FindMinCircle(TVPoint2DList{}, c), ENestError);

  for (unsigned seed = 1; seed <= 15; ++seed) {
    // The check below tries every triple, so the set stays small: 25 points give 2300 triples.
    TVPoint2DList pts = RandomPoints(seed, 25);
    TPoint2D centre;
    double r = TPointsBasicAlgo::FindMinCircle(pts, centre);
    // Brute force: the smallest circle through 2 or 3 of the points that holds all of them.
    auto holds = [&](const TPoint2D& o, double rr) {
      for (const auto& p : pts)
        if (p.DistanceTo(o) > rr + 1e-9) return false;
      return true;
    };
    double best = 1e300;
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) {
        // Two points can fix the circle only as the ends of a diameter.
        TPoint2D o = (pts[i] + pts[j]) * 0.5;
        if (holds(o, o.DistanceTo(pts[i]))) best = std::min(best, o.DistanceTo(pts[i]));
        for (std::size_t k = j + 1; k < n; ++k) {
          // The circumcentre is computed relative to pts[i]. With b = (2, 0) and d = (0, 2), den
          // is 8 and both numerators are 8, so the centre lies at offset (1, 1). A den near zero
          // means three points on a line, which have no such circle.
          TPoint2D b = pts[j] - pts[i], d = pts[k] - pts[i];
          double den = 2 * b.CrossMul(d);
          if (std::fabs(den) < 1e-12) continue;
          TPoint2D oo =
              pts[i] +
              TPoint2D(d.y * b.SqrLength() - b.y * d.SqrLength(), b.x * d.SqrLength() - d.x * b.SqrLength()) / den;
          double rr = oo.DistanceTo(pts[i]);
          // The cheap radius comparison goes first, so holds scans the points only for circles
          // that would improve the result.
          if (rr < best && holds(oo, rr)) best = rr;
        }
      }
    EXPECT_NEAR(r, best, 1e-9) << seed;
    EXPECT_TRUE(holds(centre, r));
    TPoint2D again;
    // Exact equality: the same input must give the same bits again, so any shuffling inside would
    // have to be repeatable.
    EXPECT_EQ(TPointsBasicAlgo::FindMinCircle(pts, again), r);
    EXPECT_EQ(again, centre);
  }
}

TEST(DPSimplify, KeepsAnOrderedSubsetWithinTolerance) {
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 0.05);
  for (int round = 0; round < 10; ++round) {
    TVPoint2DList line;
    for (int i = 0; i < 400; ++i) line.emplace_back(i * 0.1, std::sin(i * 0.05) * 3 + noise(rng));
    // Runs from 0.02, below the noise of 0.05, up to 0.29, far above it.
    const double tol = 0.02 + 0.03 * round;
    TVPoint2DList s = DPSimplify(line, tol, false);
    ASSERT_LE(s.size(), line.size());
    EXPECT_EQ(s.front(), line.front());
    EXPECT_EQ(s.back(), line.back());
    // Subset in order, and every dropped point within tol of the chord that replaced it.
    std::size_t k = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // k is the index of the next kept point. Kept points are unchanged copies, so exact
      // comparison finds them; anything else was dropped between s[k - 1] and s[k], and the two
      // assertions below guard those indexes.
      if (k < s.size() && line[i] == s[k]) {
        ++k;
        continue;
      }
      ASSERT_GT(k, 0u);
      ASSERT_LT(k, s.size());
      TPoint2D a = s[k - 1], b = s[k], d = b - a;
      // Clamping measures the distance to the segment itself and not to its endless line.
      double t = std::clamp((line[i] - a).DotMul(d) / d.SqrLength(), 0.0, 1.0);
      EXPECT_LE(line[i].DistanceTo(a + d * t), tol + 1e-12);
    }
    EXPECT_EQ(k, s.size());
  }
  // Fewer points than given never turns into more, even for tiny input.
  for (std::size_t n = 0; n <= 4; ++n) {
    TVPoint2DList few(RandomPoints(3, static_cast<int>(n)));
    EXPECT_LE(DPSimplify(few, 0.5, true).size(), n);
    EXPECT_LE(DPSimplify(few, 0.5, false).size(), n);
  }
  EXPECT_THROW(DPSimplify(TVPoint2DList{{0, 0}, {1, 1}}, -1.0, false), ENestError);
}

TEST(DPSimplify, ClosedRingsStayClosed) {
  // A square ring with points along its sides, starting mid-side: the four corners stay.
  TVPolyline2D ring({{2, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 4}, {3, 4.001}, {0, 4}, {0, 0}, {1, 0}, {2, 0}});
  // The point (3, 4.001) is only 0.001 off the top side and goes. The start (2, 0) lies on a
  // straight side as well but stays, because the ring begins and ends there.
  TVPolyline2D s = DPSimplify(ring, 0.01, true);
  EXPECT_TRUE(s.IsClosed(0.0));
  EXPECT_EQ(s.First(), TPoint2D(2, 0));
  EXPECT_EQ(s.VertexCount(), 5u);  // the start point and the four corners
  EXPECT_NEAR(std::fabs(s.Area()), 16.0, 1e-9);

  // A sampled circle is closed and stays so under the open form as well.
  TVPolyline2D circle = RegularPolygon(360, 10, {0, 0});
  // At radius 10, a chord over 12 degrees sags 10 · (1 - cos 6°), about 0.055. A tolerance of 0.06
  // therefore needs at least some 29 chords, well above the bound of 10 checked below.
  TVPolyline2D sc = DPSimplify(circle, 0.06, false);
  EXPECT_TRUE(sc.IsClosed(0.0));
  EXPECT_LT(sc.Count(), circle.Count());
  EXPECT_GT(sc.Count(), 10u);

  // Integer ring (not closed), tolerance in model units.
  TPath p{{0, 0}, {100000, 0}, {200000, 10}, {200000, 200000}, {100000, 200000}, {0, 200000}};
  // A tolerance of 0.001 is 100 units. The point (100000, 0) lies about 5 units from the chord
  // between (0, 0) and (200000, 10), so it goes; at 0.00001, which is 1 unit, it stays.
  TPath sp = DPSimplify(p, 0.001, true);
  EXPECT_EQ(sp, TPath({{0, 0}, {200000, 10}, {200000, 200000}, {0, 200000}}));
  EXPECT_EQ(DPSimplify(p, 0.00001, true).size(), 5u);  // 10 units (0.0001) off the side
}

TEST(IsCongruent, TranslationOnly) {
  // An outline with a hole, as integer paths; moved copies are rounded again.
  TVPolyline2D outer = Irregular();
  TVPolyline2D hole({{6, 1}, {6, 2}, {8, 2}, {8, 1}, {6, 1}});
  auto paths = [&](const TPoint2D& move, double deg, bool mirror) {
    TVHPolygon poly(std::vector<TVPolyline2D>{outer, hole});
    if (mirror) poly.MirrorX();
    poly.Rotate(deg * kPi / 180.0);
    poly.Move(move);
    // Mirroring reverses the direction of the rings, so the direction is set again before
    // rounding; otherwise the mirrored case could fail for its direction alone and not for its
    // shape.
    poly.SetIsClockwise(false);
    return TPaths{ToPath(poly[0]), ToPath(poly[1])};
  };
  // The offsets are not whole units, so each copy is rounded differently and matching vertices may
  // be a unit off. The comparison has to absorb that.
  const TPaths a = paths({0.123456789, 0.0000049}, 0, false);
  const double area = ClipperLib::Area(a[0]) + ClipperLib::Area(a[1]);
  EXPECT_TRUE(IsCongruent(a, paths({1234.5678912, -98.7654321}, 0, false), area, 1e8));
  // Passing 0 as the area does not prevent a match.
  EXPECT_TRUE(IsCongruent(a, paths({-0.000003, 7.0000051}, 0, false), 0.0, 1e8));
  EXPECT_FALSE(IsCongruent(a, paths({50, 50}, 90, false), area, 1e8));
  EXPECT_FALSE(IsCongruent(a, paths({50, 50}, 180, false), area, 1e8));
  EXPECT_FALSE(IsCongruent(a, paths({50, 50}, 0, true), area, 1e8));

  // Another start vertex and the paths in another order still coincide; a reversed hole is material.
  TPaths b = paths({3, 4}, 0, false);
  std::rotate(b[0].begin(), b[0].begin() + 2, b[0].end());
  std::swap(b[0], b[1]);
  EXPECT_TRUE(IsCongruent(a, b, area, 1e8));
  // After the swap, index 0 is the hole.
  std::reverse(b[0].begin(), b[0].end());
  EXPECT_FALSE(IsCongruent(a, b, area, 1e8));

  // A hole moved by 0.01, a vertex moved by 0.01, a missing hole: different.
  TPaths c = paths({3, 4}, 0, false);
  for (auto& q : c[1]) q.X += 1000;
  EXPECT_FALSE(IsCongruent(a, c, area, 1e8));
  TPaths d = paths({3, 4}, 0, false);
  d[0][3].Y += 1000;
  EXPECT_FALSE(IsCongruent(a, d, area, 1e8));
  EXPECT_FALSE(IsCongruent(a, TPaths{paths({3, 4}, 0, false)[0]}, area, 1e8));
  // Two empty sets are not congruent, although nothing differs between them.
  EXPECT_FALSE(IsCongruent(TPaths{}, TPaths{}, 0, 1e8));
  // A square turned by a quarter is the same outline.
  TPaths sq{ToPath(TVPolyline2D::FromRect({0, 0, 5, 5}))};
  TVPolyline2D sq2 = Transformed(TVPolyline2D::FromRect({0, 0, 5, 5}), 90, {20, 0});
  EXPECT_TRUE(IsCongruent(sq, TPaths{ToPath(sq2)}, 25e10, 1e8));
}

TEST(PolyEqual, AnswersTheTurnOrNegative) {
  const TVPolyline2D a = Irregular();
  for (double deg : {0.0, 90.0, 37.5, 180.0, 271.25}) {
    EXPECT_NEAR(TSymmetry::PolyEqual(a, Transformed(a, deg, {123.4, -56.7}), 0.01), deg, 1e-9) << deg;
  }
  EXPECT_EQ(TSymmetry::PolyEqual(a, Transformed(a, 90, {5, 5}), 0.01), 90.0);  // whole degrees come out exact
  // Start vertex and direction do not matter; no turn answers exactly 0.
  TVPolyline2D b = a;
  b.Reverse();
  // The closing point is kept out of the rotation and then rewritten from the new first point;
  // rotating it along would leave a duplicate inside the ring and the ring open.
  std::rotate(b.Points().begin(), b.Points().begin() + 2, b.Points().end() - 1);
  b.Points().back() = b.First();
  b.Move({7, 8});
  EXPECT_EQ(TSymmetry::PolyEqual(a, b, 0.01), 0.0);
  // Mirror images and other shapes differ.
  TVPolyline2D m = a;
  m.MirrorX();
  EXPECT_LT(TSymmetry::PolyEqual(a, m, 0.01), 0.0);
  TVPolyline2D other = a;
  // A shift of 0.05 is beyond the tolerance 0.01 but within 0.1.
  other[4].y += 0.05;
  EXPECT_LT(TSymmetry::PolyEqual(a, other, 0.01), 0.0);
  EXPECT_GE(TSymmetry::PolyEqual(a, other, 0.1), 0.0);  // within a coarser tolerance
  // A symmetric ring answers its smallest turn.
  TVPolyline2D sq = TVPolyline2D::FromRect({0, 0, 4, 4});
  // A square turned by 90 degrees covers itself, so 0 is the smallest answer. The rectangle
  // repeats only every 180, so 100 stays the smallest of 100 and 280.
  EXPECT_EQ(TSymmetry::PolyEqual(sq, Transformed(sq, 90, {1, 1}), 0.01), 0.0);
  TVPolyline2D rect = TVPolyline2D::FromRect({0, 0, 6, 2});
  EXPECT_NEAR(TSymmetry::PolyEqual(rect, Transformed(rect, 100, {1, 1}), 0.01), 100.0, 1e-9);
  // The same ring with extra points on its sides still coincides.
  TVPolyline2D dense;
  // Midpoints double the vertex count without changing the outline, so vertices cannot simply be
  // paired one to one.
  for (std::size_t i = 0; i + 1 < a.Count(); ++i) {
    dense.Add(a[i]);
    dense.Add((a[i] + a[i + 1]) * 0.5);
  }
  dense.Close();
  EXPECT_NEAR(TSymmetry::PolyEqual(a, Transformed(dense, 45, {0, 0}), 0.01), 45.0, 1e-9);
  EXPECT_LT(TSymmetry::PolyEqual(a, TVPolyline2D({{0, 0}, {1, 1}}), 0.01), 0.0);
}

TEST(PolyEqual, PolygonsWithHoles) {
  // The hole sits off centre, so just one turn fits, although the square outline alone would allow
  // four.
  TVHPolygon p(std::vector<TVPolyline2D>{TVPolyline2D::FromRect({0, 0, 10, 10}), TVPolyline2D::FromRect({1, 1, 3, 4})});
  p.SetIsClockwise(false);
  TVHPolygon q = p;
  q.Rotate(kPi / 2);
  q.Move({30, 0});
  EXPECT_NEAR(TSymmetry::VHEqual(p, q, 0.01), 90.0, 1e-9);
  TVHPolygon moved = p;
  // The outlines still agree here; the displaced hole alone has to make the polygons differ.
  moved[1].Move({2, 0});
  EXPECT_LT(TSymmetry::VHEqual(p, moved, 0.01), 0.0);
  TVHPolygon noHole(p.Outer());
  EXPECT_LT(TSymmetry::VHEqual(p, noHole, 0.01), 0.0);
}

TEST(Symmetry, SmallestTurnOfCommonShapes) {
  struct Case {
    const char* name;
    TVPolyline2D ring;
    double turn;
  };
  // Twelve listed points but only six-fold symmetry: the expected turn is 60 degrees, so it cannot
  // be read off the number of points.
  TVPolyline2D hexagon;  // a hexagon listed with its side midpoints
  {
    TVPolyline2D h = RegularPolygon(6, 5, {3, 3});
    for (std::size_t i = 0; i + 1 < h.Count(); ++i) {
      hexagon.Add(h[i]);
      hexagon.Add((h[i] + h[i + 1]) * 0.5);
    }
    hexagon.Close();
  }
  const Case cases[] = {
      {"square", Transformed(TVPolyline2D::FromRect({0, 0, 4, 4}), 17, {5, 5}), kPi / 2},
      {"rectangle", TVPolyline2D::FromRect({0, 0, 6, 2}), kPi},
      {"triangle", RegularPolygon(3, 4, {1, 2}, 0.3), 2 * kPi / 3},
      {"hexagon", hexagon, kPi / 3},
      {"100-gon", RegularPolygon(100, 20, {0, 0}), 2 * kPi / 100},
      {"irregular", Irregular(), 2 * kPi},
  };
  for (const auto& c : cases) {
    TVHPolygonList list;
    list.Add(TVHPolygon(c.ring));
    TPoint2D centre;
    EXPECT_NEAR(TSymmetryFinder::CalcSymmetry(list, 2, 2, centre, 0.002), c.turn, 1e-12) << c.name;
  }
  // A square with an off-centre hole has no symmetry left; a centred one keeps the quarter turn.
  TVHPolygonList list;
  TVHPolygon holed(
      std::vector<TVPolyline2D>{TVPolyline2D::FromRect({0, 0, 10, 10}), TVPolyline2D::FromRect({1, 1, 2, 2})});
  list.Add(holed);
  TPoint2D centre;
  EXPECT_DOUBLE_EQ(TSymmetryFinder::CalcSymmetry(list, 2, 2, centre, 0.002), 2 * kPi);
  // Only the hole is replaced, so the change from a full turn to a quarter comes from its position
  // alone.
  list[0][1] = TVPolyline2D::FromRect({4, 4, 6, 6});
  EXPECT_NEAR(TSymmetryFinder::CalcSymmetry(list, 2, 2, centre, 0.002), kPi / 2, 1e-12);
  EXPECT_TRUE(centre.Equals({5, 5}, 1e-12));
  EXPECT_THROW(TSymmetryFinder::CalcSymmetry(list, 2, 3, centre, 0.002), ENestError);
}

TEST(Symmetry, AxesAndRotationOrder) {
  int count = 0;
  std::vector<TLine2D> lines;
  ASSERT_TRUE(TSymmetry::IsAxisSymmetry(TVPolyline2D::FromRect({0, 0, 4, 4}), count, lines));
  ASSERT_EQ(count, 4);
  // The axes are expected in ascending angle, two parallel to the sides and two along the
  // diagonals.
  const double expect[] = {0, 45, 90, 135};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(lines[i].Vector().Angle() * 180 / kPi, expect[i], 1e-9);
    double t = 0;
    EXPECT_NEAR(lines[i].DistanceDirect({2, 2}, t), 0.0, 1e-12);  // through the centre
    // The parameter 0.5 places the centre of the shape at the middle of the returned line.
    EXPECT_NEAR(t, 0.5, 1e-12);
  }
  ASSERT_TRUE(TSymmetry::IsAxisSymmetry(TVPolyline2D::FromRect({0, 0, 6, 2}), count, lines));
  EXPECT_EQ(count, 2);
  TVPolyline2D kite({{0, 0}, {2, 1}, {0, 5}, {-2, 1}, {0, 0}});
  ASSERT_TRUE(TSymmetry::IsAxisSymmetry(kite, count, lines));
  EXPECT_EQ(count, 1);
  EXPECT_NEAR(lines[0].Vector().Angle(), kPi / 2, 1e-9);
  EXPECT_FALSE(TSymmetry::IsAxisSymmetry(Irregular(), count, lines));
  // The count left by the kite must be reset when no axis is found.
  EXPECT_EQ(count, 0);

  int order = 0;
  TPoint2D centre;
  EXPECT_TRUE(TSymmetry::IsRotateSymmetry(TVPolyline2D::FromRect({0, 0, 6, 2}), order, centre));
  EXPECT_EQ(order, 2);
  EXPECT_TRUE(centre.Equals({3, 1}, 1e-12));
  EXPECT_TRUE(TSymmetry::IsRotateSymmetry(RegularPolygon(5, 3, {0, 0}), order, centre));
  EXPECT_EQ(order, 5);
  EXPECT_FALSE(TSymmetry::IsRotateSymmetry(kite, order, centre));
  // Order 1 stands for the full turn alone and goes with a false answer; the table in the next
  // test relies on the same rule.
  EXPECT_EQ(order, 1);
}

TEST(Symmetry, AxisCountsAndOrdersOfRegularShapes) {
  struct TCase {
    const char* Name;
    TVPolyline2D Ring;
    int Axes, Order;
  };
  const TCase cases[] = {
      {"rectangle", TVPolyline2D::FromRect({0, 0, 6, 2}), 2, 2},
      {"equilateral triangle", RegularPolygon(3, 4, {1, 2}), 3, 3},
      {"square", TVPolyline2D::FromRect({0, 0, 4, 4}), 4, 4},
      {"regular pentagon", RegularPolygon(5, 3, {0, 0}, 0.3), 5, 5},
      {"isosceles triangle", TVPolyline2D({{0, 0}, {4, 0}, {2, 7}, {0, 0}}), 1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The value -1 is no valid answer, so a result that was never written cannot pass.
    int count = -1, order = -1;
    std::vector<TLine2D> lines;
    TPoint2D centre;
    EXPECT_TRUE(TSymmetry::IsAxisSymmetry(c.Ring, count, lines));
    EXPECT_EQ(count, c.Axes);
    EXPECT_EQ(static_cast<int>(lines.size()), c.Axes);
    EXPECT_EQ(TSymmetry::IsRotateSymmetry(c.Ring, order, centre), c.Order >= 2);
    EXPECT_EQ(order, c.Order);
  }
}

// A square with four notches turned the same way round (a pinwheel) and its mirror image: same
// centre, same area, every vertex of each on the other's boundary, yet the edges differ, so they
// do not coincide, and the pinwheel has no mirror axis; its quarter turn stays.
TEST(Symmetry, VerticesOnTheOtherOutlineAreNotEnough) {
  const TVPolyline2D wheel({{0, 0}, {1, 0}, {1, 1}, {2, 0}, {4, 0}, {4, 1}, {3, 1}, {4, 2}, {4, 4},
                            {3, 4}, {3, 3}, {2, 4}, {0, 4}, {0, 3}, {1, 3}, {0, 2}, {0, 0}});
  TVPolyline2D mirror;
  // Reflecting x to 4 - x reverses the direction of the ring, and listing the points backwards
  // restores it. The two rings then differ in shape and not in direction.
  for (std::size_t i = wheel.Count(); i-- > 0;) mirror.Add(TPoint2D(4 - wheel[i].x, wheel[i].y));
  ASSERT_NEAR(std::fabs(wheel.Area()), std::fabs(mirror.Area()), 1e-12);
  EXPECT_LT(TSymmetry::PolyEqual(wheel, mirror, 0.01), 0.0);
  EXPECT_LT(TSymmetry::PolyEqual(mirror, Transformed(wheel, 90, {10, 0}), 0.01), 0.0);
  // The quarter turn maps the pinwheel onto itself, so the smallest answer is 0 and not 90.
  EXPECT_EQ(TSymmetry::PolyEqual(wheel, Transformed(wheel, 90, {10, 0}), 0.01), 0.0);
  EXPECT_LT(TSymmetry::VHEqual(TVHPolygon(wheel), TVHPolygon(mirror), 0.01), 0.0);

  int count = -1;
  std::vector<TLine2D> lines;
  EXPECT_FALSE(TSymmetry::IsAxisSymmetry(wheel, count, lines));
  EXPECT_EQ(count, 0);
  int order = 0;
  TPoint2D centre;
  EXPECT_TRUE(TSymmetry::IsRotateSymmetry(wheel, order, centre));
  EXPECT_EQ(order, 4);
  EXPECT_TRUE(centre.Equals({2, 2}, 1e-12));
}

TEST(MABB, TenByTwentyRectangleTurnedByThirtyDegrees) {
  // The first side already points at 30 degrees, within the first quarter, so the corners come out
  // in the order of the input with no shift.
  TVPolyline2D rect = Transformed(TVPolyline2D({{0, 0}, {10, 0}, {10, 20}, {0, 20}}), 30, {0, 0});
  TVPolyline2D corners;
  EXPECT_NEAR(TPolygonBasicAlgo::PointSetMABB(rect.Points(), corners), 200.0, 1e-9);
  ASSERT_EQ(corners.Count(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(corners[k].Equals(rect[k], 1e-9)) << k;  // in order around the box
}
