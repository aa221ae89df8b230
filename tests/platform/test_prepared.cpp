#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/Prepared.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

namespace {

constexpr double kPi = std::numbers::pi;

TVPolyline2D Rect(double x0, double y0, double x1, double y1) { return TVPolyline2D::FromRect({x0, y0, x1, y1}); }

TLABHPolygonList LabList(std::vector<TLABPolyline> rings) {
  TLABHPolygonList l;
  l.Add(TLABHPolygon(std::move(rings)));
  return l;
}

TMLABHPolygonList LabRect(double x0, double y0, double x1, double y1) {
  return TMLABHPolygonList(LabList({TLABPolyline(Rect(x0, y0, x1, y1))}));
}

// An open line made into a zero-width ring: out along the points and back.
TMLABHPolygonList Remnant(std::vector<TPoint2D> pts) {
  std::vector<TPoint2D> ring = pts;
  for (std::size_t i = pts.size() - 1; i-- > 0;) ring.push_back(pts[i]);
  return TMLABHPolygonList(LabList({TLABPolyline(TVPolyline2D(ring))}));
}

}  // namespace

TEST(PreparedLAB, OverlapOfSquares) {
  TMLABHPolygonList a = LabRect(0, 0, 10, 10);
  struct Case {
    TPoint2D move;
    bool overlap;
  };
  const Case cases[] = {
      {{10, 0}, false},          // sharing an edge
      {{9.99, 0}, true},         // overlapping by 0.01
      {{10, 10}, false},         // sharing a corner
      {{10 - 5e-6, 3}, false},   // within the tolerance
      {{0, 0}, true},            // equal squares
      {{0, 5}, true},            // edges in line, half covered
      {{10.5, 0}, false},        // apart
      {{2, 2}, true},            // crossing corners
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a.Overlap(a, 1e-5, c.move), c.overlap) << c.move.x << ", " << c.move.y;
    EXPECT_EQ(a.Overlap(a, 1e-5, -c.move), c.overlap) << -c.move.x << ", " << -c.move.y;
  }
  // A small square wholly inside a big one overlaps it both ways; a moved copy answers alike.
  TMLABHPolygonList small = LabRect(3, 3, 4, 4);
  EXPECT_TRUE(a.Overlap(small, 1e-5));
  EXPECT_TRUE(small.Overlap(a, 1e-5));
  EXPECT_FALSE(small.Overlap(a, 1e-5, {20, 0}));
  EXPECT_FALSE(small.Moved({-20, 0}).Overlap(a, 1e-5));
  EXPECT_TRUE(small.Moved({5, 5}).Overlap(a, 1e-5));
}

TEST(PreparedLAB, DiscRestingInAConcaveArcDoesNotOverlap) {
  // A cup whose hollow is an arc of radius 10.0005 about the origin; a disc of radius 10 rests in it,
  // touching at the bottom.
  const double R = 10.0005;
  TLABPolyline cup;
  cup.Add(TLABSegment::ArcByPoints({-R, 0}, {R, 0}, {0, 0}, true));
  cup.AddLine({R, 0}, {20, 0});
  cup.AddLine({20, 0}, {20, -30});
  cup.AddLine({20, -30}, {-20, -30});
  cup.AddLine({-20, -30}, {-R, 0});
  TMLABHPolygonList plate(LabList({cup}));
  TMLABHPolygonList disc(LabList({TLABPolyline::Circle({0, 0}, 10)}));
  const TPoint2D rest(0, -0.0005);
  EXPECT_FALSE(plate.Overlap(disc, 1e-5, rest));
  EXPECT_FALSE(disc.Overlap(plate, 1e-5, -rest));
  EXPECT_FALSE(plate.Overlap(disc, 1e-5, rest + TPoint2D(0.0002, 0.0001)));
  // Pressed 0.001 into the cup it overlaps.
  EXPECT_TRUE(plate.Overlap(disc, 1e-5, rest + TPoint2D(0, -0.001)));
  EXPECT_TRUE(disc.Overlap(plate, 1e-5, -(rest + TPoint2D(0, -0.001))));
}

TEST(PreparedLAB, PlateContainsParts) {
  // A plate with a hole; parts as squares 10 wide.
  TLABHPolygon plate(TLABPolyline(Rect(0, 0, 100, 50)));
  plate.Add(TLABPolyline(Rect(60, 10, 80, 30)));
  TLABHPolygonList pl;
  pl.Add(plate);
  TMLABHPolygonList p(pl);
  TMLABHPolygonList part = LabRect(0, 0, 10, 10);
  struct Case {
    TPoint2D move;
    bool inside;
  };
  const Case cases[] = {
      {{0.01, 0.01}, true},   // 0.01 inside
      {{0, 0}, true},         // touching the edges
      {{-0.01, 5}, false},    // 0.01 out over the left edge
      {{95, 45}, false},      // over the corner
      {{62, 12}, false},      // inside the hole
      {{55, 5}, false},       // covering a corner of the hole
      {{65, 30}, true},       // resting on the hole's upper edge
      {{200, 0}, false},      // far away
  };
  for (const auto& c : cases) EXPECT_EQ(p.Contains(part, c.move), c.inside) << c.move.x << ", " << c.move.y;
  // A part whose own hole surrounds the plate's hole is contained; one covering the hole is not.
  TLABHPolygon ring(TLABPolyline(Rect(55, 5, 85, 35)));
  ring.Add(TLABPolyline(Rect(58, 8, 82, 32)));
  TLABHPolygonList rl;
  rl.Add(ring);
  EXPECT_TRUE(p.Contains(TMLABHPolygonList(rl)));
  EXPECT_FALSE(p.Contains(LabRect(55, 5, 85, 35)));
  EXPECT_FALSE(p.Contains(TMLABHPolygonList()));
}

TEST(PreparedLAB, RemnantLines) {
  TMLABHPolygonList h = Remnant({{0, 5}, {10, 5}});
  TMLABHPolygonList v = Remnant({{5, 0}, {5, 10}});
  EXPECT_TRUE(h.IsCrossWith(v, 1e-5));
  EXPECT_TRUE(v.IsCrossWith(h, 1e-5));
  EXPECT_FALSE(h.IsCrossWith(v, 1e-5, {10, 0}));    // v at x = 15: apart
  EXPECT_FALSE(h.IsCrossWith(v, 1e-5, {0, 5}));     // a T: v starts on h
  EXPECT_FALSE(h.IsCrossWith(v, 1e-5, {5, 0}));     // an L: they meet at h's end
  EXPECT_FALSE(h.IsCrossWith(h, 1e-5, {0, 0}));     // along each other
  // Crossing where both lines bend, and touching at a bend.
  TMLABHPolygonList bent = Remnant({{-1, 1}, {0, 0}, {1, 0.5}});
  TMLABHPolygonList ell = Remnant({{-1, 0}, {0, 0}, {0, 1}});
  EXPECT_TRUE(bent.IsCrossWith(ell, 1e-5));
  TMLABHPolygonList vee = Remnant({{-1, 1}, {0, 0}, {-1, 2}});
  EXPECT_FALSE(vee.IsCrossWith(ell, 1e-5));
  // Crossing a placed part's outline as well as lying across its material.
  TMLABHPolygonList part = LabRect(2, 2, 8, 8);
  EXPECT_TRUE(h.IsCrossWith(part, 1e-5));
  EXPECT_TRUE(h.Overlap(part, 1e-5));
  EXPECT_TRUE(part.Overlap(h, 1e-5));
  EXPECT_FALSE(h.Overlap(part, 1e-5, {0, 3}));  // along its top edge
  EXPECT_FALSE(Remnant({{0, 1}, {10, 1}}).Overlap(part, 1e-5));
}

TEST(PreparedPolygon, RingTests) {
  TMPolygon big(Rect(0, 0, 10, 10));
  TMPolygon small(Rect(2, 2, 4, 4));
  EXPECT_FALSE(big.TestOverlap(small));   // wholly inside
  EXPECT_FALSE(small.TestOverlap(big));
  EXPECT_TRUE(big.TestOverlap(small, {7, 0}));  // across the right edge
  EXPECT_TRUE(small.TestOverlap(big, {-7, 0}));
  EXPECT_FALSE(big.TestOverlap(small, {6, 0}));  // touching the edge from inside
  EXPECT_FALSE(big.TestOverlap(big, {10, 0}));
  EXPECT_FALSE(big.TestOverlap(big, {10.0005, 0}));
  EXPECT_TRUE(big.TestOverlap(big, {9.99, 0}));

  EXPECT_TRUE(big.PointIsIn({5, 5}));
  EXPECT_FALSE(big.PointIsIn({10, 5}));
  EXPECT_FALSE(big.PointIsIn({9.9995, 5}));  // within the tolerance of the edge
  EXPECT_FALSE(big.PointIsIn({11, 5}));
  EXPECT_TRUE(big.PointIsIn({11, 5}, {-2, 0}));
  EXPECT_EQ(big.FirstPoint(), TPoint2D(0, 0));
  EXPECT_TRUE(big.Moved({20, 0}).PointIsIn({25, 5}));
}

TEST(PreparedPolygon, PolygonsWithHolesCross) {
  TVHPolygon frame(Rect(0, 0, 10, 10));
  frame.Add(Rect(3, 3, 7, 7));
  TMHPolygon f(frame);
  TMHPolygon piece(TVHPolygon(Rect(0, 0, 2, 2)));
  ASSERT_EQ(f.Count(), 2u);
  EXPECT_FALSE(f.IsCrossWith(piece, {4, 4}));    // in the hole
  EXPECT_TRUE(f.IsCrossWith(piece, {0.5, 0.5}));  // on the material, no boundary crossing
  EXPECT_TRUE(piece.IsCrossWith(f, {-0.5, -0.5}));
  EXPECT_TRUE(f.IsCrossWith(piece, {2, 4}));     // across the hole's edge
  EXPECT_FALSE(f.IsCrossWith(piece, {3, 3}));    // in the hole's corner, touching its edges
  EXPECT_TRUE(f.IsCrossWith(piece, {1, 3}));     // beside the hole, on the material
  EXPECT_FALSE(f.IsCrossWith(piece, {10, 0}));
  EXPECT_TRUE(f.IsCrossWith(f));
  // A frame in the hole of a bigger frame crosses nothing.
  TVHPolygon outerFrame(Rect(-10, -10, 20, 20));
  outerFrame.Add(Rect(-5, -5, 15, 15));
  EXPECT_FALSE(TMHPolygon(outerFrame).IsCrossWith(f));
  // The list form keeps its polygons.
  TMHPolygonList list(TVHPolygonList({frame, TVHPolygon(Rect(20, 0, 30, 10))}));
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_TRUE(list.BoundBox().IsEqualRel({0, 0, 30, 10}));
  EXPECT_EQ(list[0][1].FirstPoint(), TPoint2D(3, 3));
  EXPECT_THROW(TMPolygon(Rect(0, 0, 1, 1), -1.0), ENestError);
}

TEST(PreparedLAB, ManyEdgesAndThreads) {
  // Gear-like outlines with many edges and arcs, tested from several threads at once against
  // single-thread answers.
  auto gear = [](int teeth) {
    TLABPolyline r;
    const double step = 2 * kPi / teeth;
    for (int i = 0; i < teeth; ++i) {
      double a = i * step;
      TPoint2D p0 = TPoint2D(std::cos(a), std::sin(a)) * 20;
      TPoint2D p1 = TPoint2D(std::cos(a + step / 2), std::sin(a + step / 2)) * 22;
      r.AddLine(p0, p1);
      r.Add(TLABSegment::ArcByPoints(p1, TPoint2D(std::cos(a + step), std::sin(a + step)) * 20, {0, 0}, true));
    }
    r.ConnectHeadTail(1e-9);
    return TMLABHPolygonList(LabList({r}));
  };
  TMLABHPolygonList a = gear(60), b = gear(125);
  std::vector<TPoint2D> moves;
  for (int i = 0; i < 200; ++i) moves.push_back({40.0 + 0.05 * i, 0.3 * (i % 7)});
  std::vector<int> expected;
  for (const auto& m : moves) expected.push_back(a.Overlap(b, 1e-5, m) * 2 + a.IsCrossWith(b, 1e-5, m));
  EXPECT_TRUE(a.Overlap(b, 1e-5, {41, 0}));
  EXPECT_FALSE(a.Overlap(b, 1e-5, {45, 0}));
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < moves.size(); ++i) {
        int got = a.Overlap(b, 1e-5, moves[i]) * 2 + a.IsCrossWith(b, 1e-5, moves[i]);
        if (got != expected[i]) ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}
