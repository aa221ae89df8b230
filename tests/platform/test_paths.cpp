#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <unordered_set>

#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/PointL2D.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

namespace {

TVPolyline2D Square(double x0, double y0, double x1, double y1, bool clockwise) {
  TVPolyline2D r = TVPolyline2D::FromRect({x0, y0, x1, y1});
  r.SetIsClockwise(clockwise);
  return r;
}

TPath IntSquare(TCInt x0, TCInt y0, TCInt x1, TCInt y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

}  // namespace

TEST(PathUtils, CreatePathsRoundsHalvesToEvenAndOrients) {
  // Model values whose products with 100000 are exact halves.
  TVPolyline2D outer({{0.5e-5, 1.5e-5}, {0.5e-5, 10.000005}, {1.000025, 10.000005}, {1.000025, -2.5e-5}, {0.5e-5, 1.5e-5}});
  ASSERT_LT(outer.Area(), 0);  // given clockwise
  TVPolyline2D hole = Square(0.25, 0.25, 0.75, 0.75, false);  // given counter-clockwise
  TPaths paths = TPathUtils::CreatePaths(TVHPolygon({outer, hole}));
  ASSERT_EQ(paths.size(), 2u);
  ASSERT_EQ(paths[0].size(), 4u);  // closing point dropped
  ASSERT_EQ(paths[1].size(), 4u);
  EXPECT_TRUE(ClipperLib::Orientation(paths[0]));
  EXPECT_FALSE(ClipperLib::Orientation(paths[1]));
  std::unordered_set<TIntPoint, TIntPointHash> got(paths[0].begin(), paths[0].end());
  std::unordered_set<TIntPoint, TIntPointHash> want{{0, 2}, {0, 1000000}, {100002, 1000000}, {100002, -2}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(TPathUtils::CreatePaths(TVHPolygonList({TVHPolygon(outer), TVHPolygon({hole})})).size(), 2u);

  // Exact ties at scale 1; CreatePath keeps the orientation given.
  TPath p = TPathUtils::CreatePath(TVPolyline2D({{0.5, -0.5}, {1.5, 2.5}, {-1.5, 3.5}, {0.5, -0.5}}), 1.0);
  EXPECT_EQ(p, (TPath{{0, 0}, {2, 2}, {-2, 4}}));
  EXPECT_EQ(TPathUtils::CreateIntPoint({2.5e-5, -3.5}), TIntPoint(2, -350000));
}

TEST(PathUtils, ConversionsBackToModelUnits) {
  EXPECT_EQ(TPathUtils::CreatePoint2D({-150, 100000150}), TPoint2D(-0.0015, 1000.0015));
  TVPolyline2D r = TPathUtils::CreatePolyline({{0, 0}, {-100000, 0}, {0, 50000}});
  ASSERT_EQ(r.Count(), 4u);
  EXPECT_EQ(r[1], TPoint2D(-1, 0));  // vertices in path order, orientation kept
  EXPECT_EQ(r.Last(), r.First());
  EXPECT_TRUE(TPathUtils::CreatePolyline({}).Empty());
  EXPECT_DOUBLE_EQ(TPathUtils::Area(IntSquare(0, 0, 10, 20)), 200.0);
  TPath cw = IntSquare(0, 0, 10, 20);
  ClipperLib::ReversePath(cw);
  EXPECT_DOUBLE_EQ(TPathUtils::Area(cw), -200.0);

  TPointL2D a(3, -4), b = TPointL2D::FromPoint2D({0.000025, 1.5});
  EXPECT_EQ(b, TPointL2D(2, 150000));
  EXPECT_EQ((a + b).ToPoint2D(), TPoint2D(5e-5, 149996 / 100000.0));
  std::unordered_set<TPointL2D> set{a, b, a};
  EXPECT_EQ(set.size(), 2u);
}

TEST(PathUtils, CreateHPolygonsPairsHolesByContainment) {
  // Clockwise outer with a clockwise hole, an island in the hole, and a separate square; the input
  // orientation must not matter.
  TPath outer = IntSquare(0, 0, 1000, 1000), hole = IntSquare(200, 200, 800, 800), island = IntSquare(400, 400, 600, 600);
  ClipperLib::ReversePath(outer);
  ClipperLib::ReversePath(hole);
  TPath apart = IntSquare(2000, 0, 2100, 100);
  ClipperLib::ReversePath(apart);
  TVHPolygonList list = TPathUtils::CreateHPolygons(TPaths{hole, apart, island, outer}, 1.0);
  ASSERT_EQ(list.Count(), 3u);
  double total = 0;
  int withHole = 0;
  for (const TVHPolygon& p : list) {
    for (std::size_t i = 0; i < p.Count(); ++i) {
      EXPECT_TRUE(p[i].IsClosed(0.0));
      EXPECT_EQ(p[i].Count(), 5u);
      if (i == 0) EXPECT_GT(p[i].Area(), 0); else EXPECT_LT(p[i].Area(), 0);
    }
    if (p.Count() == 2) {
      ++withHole;
      EXPECT_EQ(p.BoundBox(), TRect2D(0, 0, 1000, 1000));
      EXPECT_EQ(p[1].BoundBox(), TRect2D(200, 200, 800, 800));
    }
    total += p.Area();
  }
  EXPECT_EQ(withHole, 1);
  EXPECT_DOUBLE_EQ(total, 1e6 - 360000 + 40000 + 10000);
  EXPECT_TRUE(TPathUtils::CreateHPolygons(TPaths{}).Empty());

  // One polygon: the largest ring is the outer one wherever it stands.
  TVHPolygon one = TPathUtils::CreateHPolygon(TPaths{hole, outer}, 1.0);
  ASSERT_EQ(one.Count(), 2u);
  EXPECT_DOUBLE_EQ(one[0].Area(), 1e6);
  EXPECT_DOUBLE_EQ(one[1].Area(), -360000);
}

TEST(PathUtils, StrictSimplePolygonsFromATreeNode) {
  // A kite-shaped hole touching the bottom edge of the square at (50, 0): the plain result lets the
  // hole's vertex touch the middle of the outer edge; the strictly simple form puts a vertex there.
  TPolyTree tree;
  TClipperUtils::Difference({IntSquare(0, 0, 100, 100)}, {{{40, 20}, {50, 0}, {60, 20}, {50, 40}}}, tree);
  ASSERT_EQ(tree.ChildCount(), 1);
  ASSERT_EQ(tree.Childs[0]->Contour.size(), 4u);
  TVHPolygonList list = TPathUtils::CreateStrictSimpleHPolygon(*tree.Childs[0], 1.0);
  ASSERT_EQ(list.Count(), 1u);
  ASSERT_EQ(list[0].Count(), 2u);
  const TVPoint2DList& outer = list[0][0].Points();
  EXPECT_EQ(outer.size(), 6u);
  EXPECT_NE(std::find(outer.begin(), outer.end(), TPoint2D(50, 0)), outer.end());
  EXPECT_GT(list[0][0].Area(), 0);
  EXPECT_LT(list[0][1].Area(), 0);
  EXPECT_DOUBLE_EQ(list.Area(), 10000 - 400);
}

TEST(PathUtils, CrossingsWithAxisParallelLines) {
  const TPath sq = IntSquare(0, 0, 100, 100);
  struct Case {
    std::int64_t at;
    std::vector<std::int64_t> ys;
  };
  // Crossing through the middle, along the lower edge (its ends, from the edges leaving it), along
  // the upper edge (nothing: the stretch beyond it is outside), outside.
  // The square runs (0,0) (100,0) (100,100) (0,100): vertical edges come right then left.
  for (const Case& c : {Case{50, {0, 100}}, Case{0, {0, 100}}, Case{100, {}}, Case{150, {}}}) {
    EXPECT_EQ(TPathUtils::CalcYByX(sq, c.at), c.ys) << c.at;
  }
  for (const Case& c : {Case{50, {100, 0}}, Case{0, {100, 0}}, Case{100, {}}, Case{-1, {}}}) {
    EXPECT_EQ(TPathUtils::CalcXByY(sq, c.at), c.ys) << c.at;
  }
  // In path order, and the closing edge counts only for a closed path.
  TPath tri{{0, 0}, {10, 5}, {0, 10}};
  EXPECT_EQ(TPathUtils::CalcYByX(tri, 4), (std::vector<std::int64_t>{2, 8}));
  EXPECT_EQ(TPathUtils::CalcXByY(tri, 2), (std::vector<std::int64_t>{4, 0}));
  EXPECT_EQ(TPathUtils::CalcXByY(tri, 2, 0, false), (std::vector<std::int64_t>{4}));
  // Interpolated crossings round halves to even: y = 2.5 → 2, y = 7.5 → 8 on the line x = 5.
  TPath slant{{0, 0}, {10, 5}, {10, 15}, {0, 10}};
  EXPECT_EQ(TPathUtils::CalcYByX(slant, 5), (std::vector<std::int64_t>{2, 12}));
  TPath slant2{{0, 5}, {10, 10}, {10, 20}, {0, 10}};
  EXPECT_EQ(TPathUtils::CalcYByX(slant2, 5), (std::vector<std::int64_t>{8, 15}));
  // A vertex within the tolerance counts as on the line.
  EXPECT_EQ(TPathUtils::CalcYByX(sq, -1, 1), (std::vector<std::int64_t>{0, 100}));
  EXPECT_TRUE(TPathUtils::CalcYByX(sq, -1, 0).empty());
  EXPECT_THROW(TPathUtils::CalcYByX(sq, 0, -1), ENestError);
  // Path lists: every path in order.
  EXPECT_EQ(TPathUtils::CalcYByX(TPaths{sq, IntSquare(40, 200, 60, 300)}, 50),
            (std::vector<std::int64_t>{0, 100, 200, 300}));
}

TEST(PathUtils, CutByPathsKeepsPiecesInTheRegion) {
  const TPaths region{IntSquare(0, 0, 100000, 100000)};  // 1 × 1 model units
  // Through the region: the inner piece, in the path's direction.
  EXPECT_EQ(TPathUtils::CutByPaths(region, {{150000, 50000}, {-50000, 50000}}, 0.0),
            (TPaths{{{100000, 50000}, {0, 50000}}}));
  // The tolerance widens the region: 0.001 model = 100 units.
  EXPECT_EQ(TPathUtils::CutByPaths(region, {{-50000, 50000}, {150000, 50000}}, 0.001),
            (TPaths{{{-100, 50000}, {100100, 50000}}}));
  // Along the boundary (a common edge lies on the region's border).
  EXPECT_EQ(TPathUtils::CutByPaths(region, {{20000, 0}, {80000, 0}}, 0.0001), (TPaths{{{20000, 0}, {80000, 0}}}));
  // Vertices inside are kept; the piece ends where the path leaves.
  TPaths bent = TPathUtils::CutByPaths(region, {{-50000, 50000}, {50000, 50000}, {50000, 150000}}, 0.0);
  EXPECT_EQ(bent, (TPaths{{{0, 50000}, {50000, 50000}, {50000, 100000}}}));
  EXPECT_EQ(TPathUtils::CutByPaths(TPaths{IntSquare(0, 0, 40000, 100000), IntSquare(60000, 0, 100000, 100000)},
                                   {{-10000, 50000}, {110000, 50000}}, 0.0),
            (TPaths{{{0, 50000}, {40000, 50000}}, {{60000, 50000}, {100000, 50000}}}));
  // Apart from the region: nothing.
  EXPECT_TRUE(TPathUtils::CutByPaths(region, {{200000, 0}, {300000, 0}}, 0.0001).empty());
  EXPECT_THROW(TPathUtils::CutByPaths(region, {{0, 0}, {1, 1}}, -1.0), ENestError);
  // On the border of one placed part's NFP and cut where a second one covers it: the hole is the
  // union of [0.2, 0.4]² and [0.3, 0.5] × [0.1, 0.3].
  TPath hole{{20000, 20000}, {30000, 20000}, {30000, 10000}, {50000, 10000},
             {50000, 30000}, {40000, 30000}, {40000, 40000}, {20000, 40000}};
  ClipperLib::ReversePath(hole);
  const TPaths holed{IntSquare(0, 0, 100000, 100000), hole};
  const TPath edge{{20000, 20000}, {40000, 20000}};
  EXPECT_EQ(TPathUtils::CutByPaths(holed, edge, 0.0001), (TPaths{{{20000, 20000}, {30010, 20000}}}));
  // The list form: one piece list per path, as the single form answers.
  const TPaths several{edge, {{150000, 50000}, {-50000, 50000}}, {{200000, 0}, {300000, 0}}};
  const std::vector<TPaths> each = TPathUtils::CutEachByPaths(holed, several, 0.0001);
  ASSERT_EQ(each.size(), 3u);
  for (std::size_t i = 0; i < several.size(); ++i) EXPECT_EQ(each[i], TPathUtils::CutByPaths(holed, several[i], 0.0001));
}

TEST(PathUtils, MovesTurnsAndBoxes) {
  TPaths ps{{{1, 2}, {3, -4}}, {{-5, 6}}};
  TPathUtils::Translate(ps, {10, 20});
  EXPECT_EQ(ps, (TPaths{{{11, 22}, {13, 16}}, {{5, 26}}}));
  TIntRect b = TPathUtils::IntBoundbox(ps);
  EXPECT_EQ(b.left, 5);
  EXPECT_EQ(b.top, 16);
  EXPECT_EQ(b.right, 13);
  EXPECT_EQ(b.bottom, 26);
  TIntRect none = TPathUtils::IntBoundbox(TPath{});
  EXPECT_GT(none.left, none.right);

  // Turned coordinates are rounded to the nearest integer.
  TPath p{{100, 0}, {3, 7}};
  TPathUtils::Rotate(p, std::numbers::pi / 2);
  EXPECT_EQ(p, (TPath{{0, 100}, {-7, 3}}));
  TPath q{{1, 1}, {3, 3}};
  TPathUtils::Rotate(q, std::numbers::pi / 4);  // (0, 1.41) and (0, 4.24)
  EXPECT_EQ(q, (TPath{{0, 1}, {0, 4}}));
  EXPECT_TRUE(TPathUtils::Equal(TIntPoint(1, 2), TIntPoint(1, 2)));
  EXPECT_FALSE(TPathUtils::Equal(TPath{{1, 2}}, TPath{{2, 1}}));
}

TEST(ClipperUtils, BooleansAndPolygonIntersection) {
  TPaths a{IntSquare(0, 0, 100, 100)}, b{IntSquare(50, 50, 150, 150)};
  EXPECT_DOUBLE_EQ(TPathUtils::Area(TClipperUtils::Intersection(a, b).at(0)), 2500);
  EXPECT_DOUBLE_EQ(TPathUtils::Area(TClipperUtils::Union(a, b).at(0)), 17500);
  EXPECT_EQ(TClipperUtils::Xor(a, b).size(), 2u);
  TPolyTree tree;
  TClipperUtils::Difference(a, {IntSquare(25, 25, 75, 75)}, tree);
  ASSERT_EQ(tree.ChildCount(), 1);
  EXPECT_EQ(tree.Childs[0]->ChildCount(), 1);
  EXPECT_EQ(TClipperUtils::PointInPolygon({50, 50}, a[0]), 1);
  EXPECT_EQ(TClipperUtils::PointInPolygon({100, 50}, a[0]), -1);
  EXPECT_EQ(TClipperUtils::PointInPolygon({150, 50}, a[0]), 0);
  EXPECT_TRUE(TClipperUtils::Orientation(a[0]));

  // Model polygons of either orientation; disjoint or merely touching shapes give nothing.
  TVHPolygonList x = TPolygonClipAlgo::PolygonIntersection(Square(0, 0, 10, 10, true), Square(5, 5, 20, 20, false));
  ASSERT_EQ(x.Count(), 1u);
  EXPECT_DOUBLE_EQ(x.Area(), 25.0);
  EXPECT_TRUE(TPolygonClipAlgo::PolygonIntersection(Square(0, 0, 10, 10, false), Square(20, 0, 30, 10, false)).Empty());
  EXPECT_TRUE(TPolygonClipAlgo::PolygonIntersection(Square(0, 0, 10, 10, false), Square(10, 0, 30, 10, false)).Empty());
  // With holes: the part of b lying in a's hole is not common material.
  TVHPolygon ring({Square(0, 0, 10, 10, false), Square(2, 2, 8, 8, false)});
  TVHPolygon bar(Square(4, -5, 6, 15, true));
  TVHPolygonList y = TPolygonClipAlgo::PolygonIntersection(ring, bar);
  EXPECT_EQ(y.Count(), 2u);
  EXPECT_DOUBLE_EQ(y.Area(), 8.0);
}

TEST(ClipperUtils, HoldsReadsMaterialEvenOddToAFewIntegerUnits) {
  const auto list = [](std::initializer_list<TVHPolygon> polygons) {
    TVHPolygonList l;
    for (const TVHPolygon& p : polygons) l.Add(p);
    return l;
  };
  const TVHPolygon box(Square(0, 0, 10, 10, false));
  const TVHPolygon frame({Square(0, 0, 10, 10, false), Square(2, 2, 8, 8, true)});
  const TVHPolygon island(Square(4, 4, 6, 6, false));
  struct TCase {
    const char* Name;
    TVHPolygonList Outer, Inner;
    bool Holds;
  };
  const TCase cases[] = {
      {"itself", list({box}), list({box}), true},
      {"itself, the other way round", list({box}), list({TVHPolygon(Square(0, 0, 10, 10, true))}), true},
      {"a square sharing two sides", list({box}), list({TVHPolygon(Square(0, 0, 5, 5, false))}), true},
      {"one integer unit beyond a side", list({box}), list({TVHPolygon(Square(0, 0, 10.00001, 5, false))}), false},
      {"a needle's tip three units beyond",
       list({box}),
       list({TVHPolygon(TVPolyline2D({{1, 1}, {5, 10.00003}, {9, 1}, {1, 1}}))}),
       false},
      {"half a unit beyond: rounds onto the side", list({box}), list({TVHPolygon(Square(0, 0, 10.000004, 5, false))}),
       true},
      {"the frame in the box", list({box}), list({frame}), true},
      {"the box in the frame", list({frame}), list({box}), false},
      {"the frame and its island in the box", list({box}), list({frame, island}), true},
      {"the frame and its island in the frame", list({frame}), list({frame, island}), false},
      {"the frame in the frame and its island", list({frame, island}), list({frame}), true},
      {"nothing held", list({box}), TVHPolygonList(), true},
      {"nothing holds", TVHPolygonList(), list({box}), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TPolygonClipAlgo::Holds(c.Outer, c.Inner), c.Holds);
  }
}
