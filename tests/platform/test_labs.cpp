#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/geometry/Prepared.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

namespace {

constexpr double kPi = std::numbers::pi;

// A rounded rectangle [0, w] × [0, h] with corner radius r, counter-clockwise.
TLABPolyline RoundedRect(double w, double h, double r) {
  TLABPolyline p;
  p.AddLine({r, 0}, {w - r, 0});
  p.Add(TLABSegment::Arc({w - r, r}, r, -kPi / 2, kPi / 2));
  p.AddLine({w, r}, {w, h - r});
  p.Add(TLABSegment::Arc({w - r, h - r}, r, 0, kPi / 2));
  p.AddLine({w - r, h}, {r, h});
  p.Add(TLABSegment::Arc({r, h - r}, r, kPi / 2, kPi / 2));
  p.AddLine({0, h - r}, {0, r});
  p.Add(TLABSegment::Arc({r, r}, r, kPi, kPi / 2));
  p.ConnectHeadTail();
  return p;
}

TLABPolyline Square(double x0, double y0, double side) {
  return TLABPolyline(TVPolyline2D::FromRect({x0, y0, x0 + side, y0 + side}));
}

}  // namespace

TEST(LABPolygon, ExactAreaBoxAndCircles) {
  TLABPolyline c = TLABPolyline::Circle({3, 4}, 2);
  EXPECT_NEAR(c.Area(), kPi * 4, 1e-12);
  EXPECT_TRUE(c.BoundBox().IsEqualRel({1, 2, 5, 6}, 1e-12));
  EXPECT_TRUE(c.IsClosed());
  EXPECT_TRUE(c.IsCircle());

  // Two half arcs of one circle are a circle too; turning, moving and mirroring keep it one.
  TLABPolyline halves;
  halves.Add(TLABSegment::Arc({0, 0}, 5, 0, kPi));
  halves.Add(TLABSegment::Arc({0, 0}, 5, kPi, kPi));
  halves.ConnectHeadTail();
  halves.Rotate(0.3);
  halves.Move({7, -2});
  halves.MirrorX();
  EXPECT_TRUE(halves.IsCircle());
  EXPECT_NEAR(halves.Area(), -kPi * 25, 1e-9);  // mirrored: clockwise

  TLABPolyline rr = RoundedRect(10, 6, 1);
  EXPECT_FALSE(rr.IsCircle());
  EXPECT_TRUE(rr.IsClosed());
  EXPECT_NEAR(rr.Area(), 60 - (4 - kPi), 1e-12);
  EXPECT_TRUE(rr.BoundBox().IsEqualRel({0, 0, 10, 6}, 1e-12));
  rr.SetIsClockwise(true);
  EXPECT_NEAR(rr.Area(), -(60 - (4 - kPi)), 1e-12);

  // An arc's box takes the extreme points within its sweep only.
  TLABSegment top = TLABSegment::Arc({0, 0}, 1, kPi / 4, kPi / 2);
  TRect2D b = top.BoundBox();
  EXPECT_NEAR(b.ymax, 1.0, 1e-15);
  EXPECT_NEAR(b.xmin, -std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(b.ymin, std::sqrt(0.5), 1e-15);

  TLABHPolygon disc(TLABPolyline::Circle({0, 0}, 10));
  disc.Add(TLABPolyline::Circle({0, 0}, 3));
  TLABHPolygonList list;
  list.Add(disc);
  EXPECT_TRUE(list.FirstIsCircle());
  EXPECT_TRUE(list[0].IsCircle(1));
  EXPECT_NEAR(list.Area(), kPi * (100 - 9), 1e-9);
  list.SetIsClockwise(false);
  EXPECT_GT(list[0][0].Area(), 0);
  EXPECT_LT(list[0][1].Area(), 0);
  EXPECT_EQ(list[0][0].Count(), 1u);  // arcs stay single elements

  TLABHPolygonList square(TVHPolygonList({TVHPolygon(TVPolyline2D::FromRect({0, 0, 1, 1}))}), true);
  EXPECT_FALSE(square.FirstIsCircle());
}

TEST(LABPolygon, GetLinesHonoursTolerance) {
  for (double r : {0.0005, 0.3, 10.0, 2000.0}) {
    for (double tol : {0.001, 0.0002}) {
      TLABPolyline ring;
      ring.Add(TLABSegment::Arc({1, 2}, r, 0.2, 4.0));
      ring.AddLine(ring.EndPoint(), ring.StartPoint());
      TVPolyline2D lines = ring.GetLines(tol);
      ASSERT_GE(lines.Count(), 3u);
      EXPECT_EQ(lines.First(), lines.Last());
      // Every vertex on the arc, every chord's middle within tol of it (the closing line aside).
      for (std::size_t i = 0; i + 2 < lines.Count(); ++i) {
        EXPECT_NEAR(lines[i].DistanceTo({1, 2}), r, 1e-9);
        TPoint2D m = (lines[i] + lines[i + 1]) * 0.5;
        EXPECT_LE(r - m.DistanceTo({1, 2}), tol + 1e-12) << "r " << r << " tol " << tol;
      }
    }
  }
}

TEST(LABPolygon, FlattenInsideStaysInTheMaterial) {
  // A plate with a concave notch (arc bulging into the material) and a convex round corner.
  TLABPolyline ring;
  ring.AddLine({0, 0}, {20, 0});
  ring.Add(TLABSegment::Arc({20, 5}, 5, -kPi / 2, kPi / 2));  // convex corner
  ring.AddLine({25, 5}, {25, 20});
  ring.AddLine({25, 20}, {18, 20});
  ring.Add(TLABSegment::ArcByPoints({18, 20}, {8, 20}, {13, 20}, false));  // notch: clockwise
  ring.AddLine({8, 20}, {0, 20});
  ring.AddLine({0, 20}, {0, 0});
  ASSERT_GT(ring.Area(), 0);
  TVPolyline2D in = ring.FlattenInside(LABChordError, true);
  TVPolyline2D out = ring.FlattenInside(LABChordError, false);
  for (const auto& p : in.Points()) {
    if (p.y > 14.9 && p.y < 20) {  // tangent lines outside the notch
      EXPECT_GE(p.DistanceTo({13, 20}), 5 - 1e-9);
      EXPECT_LE(p.DistanceTo({13, 20}), 5 + LABChordError + 1e-9);
    }
    if (p.x > 20 && p.y < 5) {  // chords on the corner arc
      EXPECT_NEAR(p.DistanceTo({20, 5}), 5, 1e-9);
    }
  }
  for (const auto& p : out.Points()) {
    if (p.y > 14.9 && p.y < 20) {  // chords in the notch
      EXPECT_NEAR(p.DistanceTo({13, 20}), 5, 1e-9);
    }
    if (p.x > 20 && p.y < 5) {  // tangent lines round the corner
      EXPECT_GE(p.DistanceTo({20, 5}), 5 - 1e-9);
      EXPECT_LE(p.DistanceTo({20, 5}), 5 + LABChordError + 1e-9);
    }
  }
  EXPECT_LT(TVPolyline2D(in).Area(), ring.Area());
  EXPECT_GT(TVPolyline2D(out).Area(), ring.Area());
  EXPECT_NEAR(TVPolyline2D(in).Area(), ring.Area(), 0.01);
}

TEST(LABPolygon, SmoothAndConnect) {
  TLABPolyline p;
  p.AddLine({0, 0}, {4, 0});
  p.AddLine({4, 0}, {10, 0});
  p.AddLine({10, 0}, {10, 10});
  p.AddLine({10, 10}, {10, 10 + 1e-8});  // degenerate
  p.AddLine({10, 10 + 1e-8}, {0, 10});
  p.Add(TLABSegment::Arc({0, 7.5}, 2.5, kPi / 2, kPi / 2));
  p.Add(TLABSegment::Arc({0, 7.5}, 2.5, kPi, kPi / 2));
  p.AddLine({0, 5}, {0, 2});
  p.AddLine({0, 2}, {0, 0});
  p.CollinearSmooth(false, 1e-6);
  EXPECT_EQ(p.Count(), 5u);  // bottom, right, top, one arc, left
  EXPECT_TRUE(p[3].isArc);
  EXPECT_NEAR(p[3].sweep, kPi, 1e-12);
  EXPECT_TRUE(p.IsClosed());

  TLABPolyline q;
  q.AddLine({5, 0}, {10, 0});
  q.AddLine({10, 0}, {10, 10});
  q.AddLine({10, 10}, {0, 10});
  q.AddLine({0, 10}, {0, 0});
  q.AddLine({0, 0}, {5, 0});
  q.CollinearSmooth(true, 1e-6);  // across the closing point too
  EXPECT_EQ(q.Count(), 4u);
  EXPECT_NEAR(q.Area(), 100, 1e-12);

  TLABPolyline open;
  open.AddLine({0, 0}, {1, 0});
  open.AddLine({1, 0}, {1, 1});
  open.AddLine({1, 1}, {5e-7, 0});
  EXPECT_FALSE(open.StartPoint() == open.EndPoint());
  EXPECT_TRUE(open.ConnectHeadTail(1e-6));
  EXPECT_EQ(open.StartPoint(), open.EndPoint());
  TLABPolyline gap;
  gap.AddLine({0, 0}, {1, 0});
  gap.AddLine({1, 0}, {0, 0.01});
  EXPECT_FALSE(gap.ConnectHeadTail(1e-6));
}

TEST(LABPolygon, CrossWithSegment) {
  TLABPolyline c = TLABPolyline::Circle({0, 0}, 10);
  std::vector<TLABCrossing> xs;
  std::vector<std::pair<TLABCrossing, TLABCrossing>> ov;
  c.CrossWith({-20, 0}, {20, 0}, xs, ov, false, 1e-6);
  ASSERT_EQ(xs.size(), 2u);
  EXPECT_NEAR(xs[0].t, 0.25, 1e-12);
  EXPECT_NEAR(xs[1].t, 0.75, 1e-12);
  EXPECT_TRUE(xs[1].point.Equals({10, 0}, 1e-9));

  // A segment along an edge: an overlap only with the flag; the corners it reaches are crossings.
  TLABPolyline sq = Square(0, 0, 10);
  xs.clear();
  sq.CrossWith({-5, 0}, {5, 0}, xs, ov, false, 1e-6);
  EXPECT_TRUE(ov.empty());
  ASSERT_EQ(xs.size(), 1u);  // the corner (0, 0), reported once
  EXPECT_NEAR(xs[0].t, 0.5, 1e-12);
  xs.clear();
  sq.CrossWith({-5, 0}, {5, 0}, xs, ov, true, 1e-6);
  ASSERT_EQ(ov.size(), 1u);
  EXPECT_NEAR(ov[0].first.t, 0.5, 1e-12);
  EXPECT_NEAR(ov[0].second.t, 1.0, 1e-12);

  // A half arc is crossed only within its sweep.
  TLABPolyline half;
  half.Add(TLABSegment::Arc({0, 0}, 10, 0, kPi));
  xs.clear();
  half.CrossWith({0, -20}, {0, 20}, xs, ov, false, 1e-6);
  ASSERT_EQ(xs.size(), 1u);
  EXPECT_TRUE(xs[0].point.Equals({0, 10}, 1e-9));
}

TEST(LABPolygon, ConversionsFromPolygons) {
  TVPolyline2D open({{0, 0}, {4, 0}, {4, 3}});
  TVHPolygonList src({TVHPolygon(open)});
  TLABHPolygonList closed(src, true);
  EXPECT_TRUE(closed.IsClosed());
  EXPECT_EQ(closed[0][0].Count(), 3u);
  EXPECT_NEAR(closed.Area(), 6, 1e-12);
  TLABHPolygonList asIs(src, false);
  EXPECT_FALSE(asIs.IsClosed());
  TVHPolygonList back = closed.GetLines(0.001);
  EXPECT_EQ(back[0][0].Count(), 4u);
  EXPECT_EQ(back[0][0].First(), back[0][0].Last());
}

// ---------------------------------------------------------------------------------------------
// Offsets of line-arc rings

namespace {

double DistanceToSquare(const TPoint2D& p, double side) {
  double dx = std::max({0.0, -p.x, p.x - side}), dy = std::max({0.0, -p.y, p.y - side});
  return std::hypot(dx, dy);
}

std::vector<TLABPolyline> Offset(const TLABPolyline& r, double d) {
  return TPolyOffsetter::OffsetLABPolyline(r, d, 2, kPi / 3, 0.01, false);
}

}  // namespace

TEST(LABOffset, GrowthStaysInsideTheExactOffset) {
  for (double d : {0.0015, 0.5, 3.0}) {
    auto rings = Offset(Square(0, 0, 10), d);
    ASSERT_EQ(rings.size(), 1u);
    const double exact = 100 + 40 * d + kPi * d * d;
    const double area = rings[0].Area();
    EXPECT_GT(area, 0);                        // counter-clockwise
    EXPECT_LE(area, exact + 1e-4 * d);         // integer rounding only
    EXPECT_NEAR(area, exact, 4 * kPi * d * LABChordError + 1e-6);
    for (const auto& s : rings[0].Segments()) {
      double dist = DistanceToSquare(s.start, 10);
      EXPECT_LE(dist, d + 2e-5) << "d " << d;
      EXPECT_GE(dist, d - LABChordError - 2e-5) << "d " << d;
    }
  }
}

TEST(LABOffset, ArcsShrinkFromInside) {
  TLABPolyline disc = TLABPolyline::Circle({2, 3}, 5);
  auto rings = Offset(disc, -0.0015);
  ASSERT_EQ(rings.size(), 1u);
  for (const auto& s : rings[0].Segments()) {
    double r = s.start.DistanceTo({2, 3});
    EXPECT_LE(r, 5 - 0.0015 + 2e-5);  // the integer grid rounds twice
    EXPECT_GE(r, 5 - 0.0015 - LABChordError - 2e-5);
  }
  // Grown, a clockwise ring keeps its sense with the flag.
  disc.Reverse();
  auto grown = TPolyOffsetter::OffsetLABPolyline(disc, 0.5, 0, kPi / 3, 0.01, true);
  ASSERT_EQ(grown.size(), 1u);
  EXPECT_NEAR(grown[0].Area(), -kPi * 5.5 * 5.5, 0.01);
}

TEST(LABOffset, VanishingAndSplitting) {
  EXPECT_TRUE(Offset(Square(0, 0, 1), -0.6).empty());
  EXPECT_TRUE(Offset(TLABPolyline(), 1).empty());

  // Two 10 × 10 squares joined by a neck 1 wide: shrunk by 0.6 the neck vanishes.
  TLABPolyline dumbbell(TVPolyline2D({{0, 0}, {10, 0}, {10, 4.5}, {15, 4.5}, {15, 0}, {25, 0}, {25, 10},
                                      {15, 10}, {15, 5.5}, {10, 5.5}, {10, 10}, {0, 10}, {0, 0}}));
  auto rings = Offset(dumbbell, -0.6);
  ASSERT_EQ(rings.size(), 2u);
  for (const auto& r : rings) EXPECT_NEAR(r.Area(), 8.8 * 8.8 + 0.1, 0.1);  // a small bump at the neck
  EXPECT_EQ(Offset(dumbbell, -0.4).size(), 1u);
}

TEST(LABOffset, RefusesBadInput) {
  TLABPolyline open;
  open.AddLine({0, 0}, {1, 0});
  open.AddLine({1, 0}, {1, 1});
  EXPECT_THROW(Offset(open, 0.1), ENestError);
  EXPECT_THROW(TPolyOffsetter::OffsetLABPolyline(Square(0, 0, 1), 0.1, 3, kPi / 3, 0.01, false), ENestError);
  EXPECT_THROW(TPolyOffsetter::OffsetLABPolyline(Square(0, 0, 1), 0.1, 0, 0.0, 0.01, false), ENestError);
}

// The fit gap and the spacing growth together, as the collision tests use them: touching outlines
// stay apart, a spacing growth with round corners lets parts sit exactly at the spacing.
TEST(LABOffset, FitGapOutlinesInPreparedTests) {
  auto prepared = [](const std::vector<TLABPolyline>& rings) {
    TLABHPolygonList l;
    l.Add(TLABHPolygon(rings));
    return TMLABHPolygonList(l);
  };
  const double gap = 0.0015, spacing = 1.0;
  TLABPolyline part = RoundedRect(10, 10, 2);
  auto fit = Offset(part, -gap);
  ASSERT_EQ(fit.size(), 1u);
  TMLABHPolygonList a = prepared(fit);
  auto plate = Offset(Square(0, 0, 100), gap);
  TMLABHPolygonList p = prepared(plate);

  EXPECT_FALSE(a.Overlap(a, 1e-5, {10, 0}));  // side by side, touching
  EXPECT_TRUE(p.Contains(a));                  // on the plate's corner
  EXPECT_TRUE(p.Contains(a, {90, 90}));
  EXPECT_FALSE(p.Contains(a, {-0.01, 50}));    // 0.01 over the edge

  // Grown by the spacing, a part collides with a neighbour closer than the spacing only; diagonal
  // neighbours at the spacing from its rounded corner do not collide.
  TMLABHPolygonList grown = prepared(Offset(fit[0], spacing));
  EXPECT_FALSE(grown.Overlap(a, 1e-5, {10 + spacing, 0}));
  EXPECT_TRUE(grown.Overlap(a, 1e-5, {10 + spacing - 0.01, 0}));
  const double diag = 10 - 2 + (2 + spacing) / std::sqrt(2.0) + 2 / std::sqrt(2.0) - 2;  // corner to corner
  EXPECT_FALSE(grown.Overlap(a, 1e-5, {diag + 1e-4, diag + 1e-4}));
  EXPECT_TRUE(grown.Overlap(a, 1e-5, {diag - 0.01, diag - 0.01}));
}
