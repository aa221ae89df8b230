// Path position routines: corner vertices, point-in-piece tests, piece areas, simplification and
// the position routines of the nesting algorithms.
#include <gtest/gtest.h>

#include "platform/geometry/PathPosition.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

#include <algorithm>
#include <cmath>

namespace quorvan {
namespace {

TPath Rect(TCInt x0, TCInt y0, TCInt x1, TCInt y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

TEST(PathPosition, CornerVerticesNameExtremeThenTieBreak) {
  // A pentagon whose top edge is slanted by 50 units and whose left edge by 50 units.
  const TPath path = {{0, 0}, {1000, 20}, {1000, 950}, {520, 1000}, {50, 980}, {30, 500}};
  using F = TIntPoint (*)(const TPath&, std::int32_t&, TCInt);
  struct TCase {
    const char* Name;
    F Fn;
    TCInt Tol;
    TIntPoint Want;
  };
  const TCase cases[] = {
      {"top-left exact", &TPathUtils::TopLeftPoint, 0, {520, 1000}},
      {"top-left tolerance 100", &TPathUtils::TopLeftPoint, 100, {50, 980}},
      {"left-top exact", &TPathUtils::LeftTopPoint, 0, {0, 0}},
      {"left-top tolerance 100", &TPathUtils::LeftTopPoint, 100, {50, 980}},
      {"bottom-left", &TPathUtils::BottomLeftPoint, 100, {0, 0}},
      {"left-bottom", &TPathUtils::LeftBottomPoint, 100, {0, 0}},
      {"top-right tolerance 100", &TPathUtils::TopRightPoint, 100, {1000, 950}},
      {"right-top", &TPathUtils::RightTopPoint, 100, {1000, 950}},
      {"right-bottom", &TPathUtils::RightBottomPoint, 100, {1000, 20}},
      {"negative tolerance reads as 0", &TPathUtils::TopLeftPoint, -5, {520, 1000}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::int32_t index = -7;
    const TIntPoint p = c.Fn(path, index, c.Tol);
    EXPECT_EQ(p, c.Want);
    ASSERT_GE(index, 0);
    EXPECT_EQ(path[static_cast<std::size_t>(index)], c.Want);
  }
  std::int32_t index = 3;
  EXPECT_EQ(TPathUtils::RightBottomPoint(TPath(), index, 100), TIntPoint(0, 0));
  EXPECT_EQ(index, -1);
}

TEST(PathPosition, PointInPolygonsEvenOddBorderInsideAndBoxFormAgrees) {
  const TPaths piece = {Rect(0, 0, 1000, 1000), Rect(200, 200, 400, 400), Rect(600, 600, 800, 800)};
  std::vector<TIntRect> boxes;
  for (const TPath& p : piece) boxes.push_back(TPathUtils::IntBoundbox(p));
  struct TCase {
    TIntPoint P;
    int Want;
    std::int32_t Index;
  };
  const TCase cases[] = {
      {{100, 100}, 1, 0},     // inside the outer path only
      {{300, 300}, 0, -1},    // inside a hole
      {{200, 300}, -1, 1},    // on the border of a hole: inside
      {{0, 500}, -1, 0},      // on the outer border
      {{1500, 500}, 0, -1},   // outside everything
      {{700, 500}, 1, 0},     // between the holes
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.P.X << "," << c.P.Y);
    std::int32_t i1 = 9, i2 = 9;
    EXPECT_EQ(TPathUtils::PointInPolygons(c.P, piece, i1), c.Want);
    EXPECT_EQ(i1, c.Index);
    EXPECT_EQ(TPathUtils::PointInPolygons(c.P, piece, boxes, i2), c.Want);
    EXPECT_EQ(i2, c.Index);
  }
  std::int32_t i = 0;
  EXPECT_THROW(TPathUtils::PointInPolygons({1, 1}, piece, std::vector<TIntRect>(1), i), ENestError);
}

TEST(PathPosition, PieceAreaAndSimplification) {
  TPath hole = Rect(200, 200, 400, 400);
  std::reverse(hole.begin(), hole.end());
  const TPaths piece = {Rect(0, 0, 1000, 1000), hole};
  EXPECT_DOUBLE_EQ(TPathUtils::Area(piece, 1), 1e6 - 4e4);
  EXPECT_DOUBLE_EQ(TPathUtils::Area(piece, 0), 1e6 - 4e4);
  // Orientation does not matter to mode 1.
  TPaths flipped = piece;
  std::reverse(flipped[0].begin(), flipped[0].end());
  std::reverse(flipped[1].begin(), flipped[1].end());
  EXPECT_DOUBLE_EQ(TPathUtils::Area(flipped, 1), 1e6 - 4e4);
  EXPECT_DOUBLE_EQ(TPathUtils::Area(flipped, 0), -(1e6 - 4e4));

  // A square with a 100-unit bump (0.001) on its bottom edge loses the bump; a two-point path goes.
  const TPath bumpy = {{0, 0}, {50000, 100}, {100000, 0}, {100000, 100000}, {0, 100000}};
  const TPaths simplified = TPathUtils::SimplifyTPaths({bumpy, {{0, 0}, {100000, 0}}}, 0.01);
  ASSERT_EQ(simplified.size(), 1u);
  EXPECT_EQ(simplified[0].size(), 4u);
}

TEST(PathPosition, CreatePointsRoundHalvesToEven) {
  EXPECT_EQ(TPathUtils::CreateIntPoint(TPoint2D(0.000025, -0.000025)), TIntPoint(2, -2));
  EXPECT_EQ(TPathUtils::CreatePoint2D(TIntPoint(150, -150)), TPoint2D(0.0015, -0.0015));
}

TEST(PathPosition, LeftPointsOfPiecesAndTheLeftmost) {
  // Three pieces: two squares whose left edges are 500 units apart, a third far right; the second
  // has a notch so its top-most vertex near the left lies right of its left edge.
  const TPathsList pieces = {
      {Rect(0, 0, 100000, 100000)},
      {{{500, 200000}, {100000, 200000}, {100000, 300000}, {20000, 310000}, {500, 290000}}},
      {Rect(900000, 0, 1000000, 100000)},
  };
  const TPath plain = AutoNestAlgo::LeftTopPoint(pieces, false, 0.0);
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[0], TIntPoint(0, 100000));
  EXPECT_EQ(plain[1], TIntPoint(500, 290000));
  const TPath banded = AutoNestAlgo::LeftTopPoint(pieces, true, 0.5);
  EXPECT_EQ(banded[1], TIntPoint(20000, 310000));

  std::vector<std::int32_t> idx;
  TVPoint2DList lefts = AutoNestAlgo::LeftmostPoints(plain, true, idx);
  EXPECT_EQ(idx, (std::vector<std::int32_t>{0}));
  ASSERT_EQ(lefts.size(), 1u);
  EXPECT_EQ(lefts[0], TPoint2D(0.0, 1.0));
  lefts = AutoNestAlgo::LeftmostPoints(plain, false, idx);
  EXPECT_EQ(idx, (std::vector<std::int32_t>{0, 1}));

  EXPECT_EQ(AutoNestAlgo::BigestOne(pieces), 1);
  EXPECT_EQ(AutoNestAlgo::BigestOne({}), -1);
  EXPECT_TRUE(AutoNestAlgo::ANFPIsolate(pieces, 2, 1.0));
  EXPECT_FALSE(AutoNestAlgo::ANFPIsolate(pieces, 0, 1.0));  // grown by 1, it meets piece 1
  EXPECT_FALSE(AutoNestAlgo::ANFPIsolate(pieces, 5, 1.0));
}

TEST(PathPosition, BandAndCornerVertices) {
  const TPath path = {{0, 0}, {1000, 0}, {1000, 800}, {600, 900}, {300, 850}, {0, 700}};
  struct TCase {
    const char* Name;
    TIntPoint Got;
    std::int32_t Index;
    TIntPoint Want;
  };
  std::int32_t a, b, c, d, e;
  const TCase cases[] = {
      {"band of 400 around x 0", AutoNestAlgo::TopLeftPoint(path, 0, 400, a), a, {300, 850}},
      {"band of 0 around x 1000", AutoNestAlgo::TopLeftPoint(path, 1000, 0, b), b, {1000, 800}},
      {"corner within 60 of the top", AutoNestAlgo::TopLeftCornerPoint(path, 60, c), c, {300, 850}},
      {"left-most at or above 750", AutoNestAlgo::TopLeftPointBigger(path, 750, d), d, {300, 850}},
      {"nothing above 950", AutoNestAlgo::TopLeftPointBigger(path, 950, e), e, {0, 0}},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    EXPECT_EQ(t.Got, t.Want);
  }
  EXPECT_EQ(e, -1);
  EXPECT_EQ(path[static_cast<std::size_t>(a)], TIntPoint(300, 850));
}

TEST(PathPosition, LongestChord) {
  // An L: a tall left arm 2 high, a low right arm.
  const TPath l = {{0, 0}, {300000, 0}, {300000, 50000}, {100000, 50000}, {100000, 200000}, {0, 200000}};
  TPoint2D p1, p2;
  EXPECT_DOUBLE_EQ(AutoNestAlgo::MaxIntersectLength(l, 0.5, 0, p1, p2), 2.0);
  EXPECT_DOUBLE_EQ(p1.y, 0.0);
  EXPECT_DOUBLE_EQ(p2.y, 2.0);
  EXPECT_DOUBLE_EQ(AutoNestAlgo::MaxIntersectLength(l, 0.5, 1, p1, p2), 3.0);
  EXPECT_DOUBLE_EQ(AutoNestAlgo::MaxIntersectLength({{0, 0}, {1, 1}}, 0.5, 0, p1, p2), 0.0);
}

TEST(PathPosition, PiecePointsIndicesAndRectangles) {
  const TPathsList pieces = {{Rect(0, 0, 1000, 1000)}, {}, {{{2000, 500}, {3000, 0}, {3000, 900}, {2500, 950}}}};
  const TVPoint2DList rb = AutoNestAlgo::RightBottomPoint(pieces);
  ASSERT_EQ(rb.size(), 3u);
  EXPECT_EQ(rb[0], TPathUtils::CreatePoint2D({1000, 0}));
  EXPECT_EQ(rb[1], TPoint2D(0, 0));
  EXPECT_EQ(rb[2], TPathUtils::CreatePoint2D({3000, 0}));
  // The least X of the top-left vertices (tolerance 100); a tie in X goes to the higher vertex.
  TPoint2D point(7, 7);
  EXPECT_EQ(AutoNestAlgo::LeftmostofTopLeft(pieces, point), 0);
  EXPECT_EQ(point, TPathUtils::CreatePoint2D({0, 1000}));
  const TPathsList tie = {{Rect(0, 0, 1000, 400)}, {Rect(0, 600, 1000, 800)}, {Rect(-5, 0, 10, 10)}};
  EXPECT_EQ(AutoNestAlgo::LeftmostofTopLeft(tie, point), 2);
  EXPECT_EQ(AutoNestAlgo::LeftmostofTopLeft({tie[0], tie[1]}, point), 1);
  EXPECT_EQ(point, TPathUtils::CreatePoint2D({0, 800}));
  point = TPoint2D(7, 7);
  EXPECT_EQ(AutoNestAlgo::LeftmostofTopLeft({{}, {TPath()}}, point), -1);
  EXPECT_EQ(point, TPoint2D(7, 7));

  // A point in the hole of piece 0 that lies in piece 1, on the hole's border, in no piece.
  const TPathsList holed = {{Rect(0, 0, 1000, 1000), Rect(200, 200, 800, 800)}, {Rect(400, 400, 600, 600)}};
  EXPECT_EQ(AutoNestAlgo::FindNfpIn(holed, {500, 500}), 1);
  EXPECT_EQ(AutoNestAlgo::FindNfpIn(holed, {200, 500}), 0);
  EXPECT_EQ(AutoNestAlgo::FindNfpIn(holed, {300, 300}), -1);
  EXPECT_EQ(AutoNestAlgo::FindNfpIn(holed, {5000, 5000}), -1);

  const TPath lean{{0, 0}, {100, 0}, {100, 100}, {2, 90}, {1, 40}};
  EXPECT_EQ(AutoNestAlgo::LeftTopPoint(lean, 0), 0);
  EXPECT_EQ(AutoNestAlgo::LeftTopPoint(lean, 3), 3);
  EXPECT_EQ(AutoNestAlgo::LeftTopPoint(TPath(), 3), -1);

  struct TRect {
    const char* Name;
    TPath Path;
    bool Want;
  };
  const TRect rects[] = {
      {"rectangle", Rect(0, 0, 30, 10), true},
      {"clockwise with a repeated and a straight vertex", {{0, 0}, {0, 10}, {0, 10}, {30, 10}, {30, 0}, {15, 0}}, true},
      {"turned square", {{0, 0}, {10, 10}, {0, 20}, {-10, 10}}, false},
      {"L", {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}, false},
      {"flat", {{0, 0}, {10, 0}, {20, 0}, {10, 0}}, false},
      {"too few", {{0, 0}, {10, 0}, {10, 10}}, false},
  };
  for (const TRect& r : rects) EXPECT_EQ(AutoNestAlgo::IsRectangle(r.Path), r.Want) << r.Name;
}

TEST(PathPosition, MoveAlongStopsAtTheFirstExit) {
  constexpr TCInt u = 100000;  // one model unit
  const TPaths piece{Rect(0, 0, 20 * u, 10 * u)};
  const TVPoint2DList three{{4, 2}, {4, 5}, {4, 8}};
  struct TCase {
    const char* Name;
    TPaths Piece;
    TVPoint2DList Translations;
    TPoint2D Direction;
    double Limit, Want;
  };
  const TCase cases[] = {
      {"four free to the left", piece, three, {-1, 0}, 10.0, 4.0},
      {"the limit", piece, three, {-1, 0}, 2.0, 2.0},
      {"one outside", piece, {{4, 2}, {25, 5}}, {-1, 0}, 10.0, 0.0},
      {"a hole in the way of one", {Rect(0, 0, 20 * u, 10 * u), Rect(1 * u, 4 * u, 2 * u, 6 * u)}, three, {-1, 0},
       10.0, 2.0},
      {"up to the top", piece, three, {0, 1}, 10.0, 2.0},
      {"along the border", piece, {{4, 0}}, {1, 0}, 30.0, 16.0},
      {"a zero direction", piece, three, {0, 0}, 3.0, 3.0},
      {"no translations", piece, {}, {-1, 0}, 3.0, 0.0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_NEAR(AutoNestAlgo::MoveAlong(c.Translations, c.Piece, c.Direction, c.Limit), c.Want, 1e-12);
  }
}

TEST(PathPosition, MoveRightUntilFitsAColumn) {
  constexpr TCInt u = 100000;
  // An L: a low strip 2 high along the bottom and a tall block from x = 3 on.
  const TPaths l{{{0, 0}, {10 * u, 0}, {10 * u, 10 * u}, {3 * u, 10 * u}, {3 * u, 2 * u}, {0, 2 * u}}};
  // Five arguments: the pitch keeps its sign.
  EXPECT_DOUBLE_EQ(AutoNestAlgo::MoveRightUntil(l, {0, 8}, -3.0, 3, 5.0), 3.0);
  EXPECT_DOUBLE_EQ(AutoNestAlgo::MoveRightUntil(l, {0, 8}, -3.0, 3, 2.99999), 0.0);
  EXPECT_DOUBLE_EQ(AutoNestAlgo::MoveRightUntil(l, {0, 8}, 3.0, 3, 5.0), 0.0);   // upward leaves the L
  EXPECT_DOUBLE_EQ(AutoNestAlgo::MoveRightUntil(l, {0, 1}, -3.0, 1, 5.0), 1e-5);  // the least shift, one unit
  EXPECT_DOUBLE_EQ(AutoNestAlgo::MoveRightUntil(l, {2.5, 8}, -3.0, 3, 5.0), 0.5);
  EXPECT_DOUBLE_EQ(AutoNestAlgo::MoveRightUntil(l, {0, 8}, -3.0, 0, 5.0), 0.0);

  // Seven arguments: the column from a mid-height seed, down first, then up, the pitch's
  // magnitude either way.
  for (const double pitch : {2.0, -2.0}) {
    TVPoint2DList result{{0, 0}};
    EXPECT_EQ(AutoNestAlgo::MoveRightUntil(l, l, {0, 5}, pitch, 10, 5.0, result), 5);
    EXPECT_EQ(result, (TVPoint2DList{{3, 9}, {3, 7}, {3, 5}, {3, 3}, {3, 1}})) << pitch;
    // Nothing longer: the answer is 0 and the result stays.
    const TVPoint2DList before = result;
    EXPECT_EQ(AutoNestAlgo::MoveRightUntil(l, l, {0, 5}, pitch, 10, 5.0, result), 0);
    EXPECT_EQ(result, before);
  }
  // A column of count positions is taken at the least shift reaching it, downward first.
  TVPoint2DList result;
  EXPECT_EQ(AutoNestAlgo::MoveRightUntil(l, l, {0, 5}, 2.0, 3, 5.0, result), 3);
  EXPECT_EQ(result, (TVPoint2DList{{3, 5}, {3, 3}, {3, 1}}));
  // Within the strip the column stays short until it reaches the block.
  result.clear();
  EXPECT_EQ(AutoNestAlgo::MoveRightUntil(l, l, {0, 1}, 2.0, 2, 5.0, result), 2);
  EXPECT_EQ(result, (TVPoint2DList{{3, 3}, {3, 1}}));
  result.clear();
  EXPECT_EQ(AutoNestAlgo::MoveRightUntil(l, l, {0, 1}, 2.0, 2, 2.0, result), 1);
  EXPECT_EQ(result, (TVPoint2DList{{1e-5, 1}}));
  EXPECT_EQ(AutoNestAlgo::MoveRightUntil(l, l, {0, 20}, 2.0, 2, 5.0, result), 0);  // the seed never inside
  EXPECT_EQ(AutoNestAlgo::MoveRightUntil(l, l, {0, 5}, 0.0, 2, 5.0, result), 0);
  // Faults are named; a huge shift reads as the coordinate range.
  EXPECT_THROW(AutoNestAlgo::MoveRightUntil(l, {std::nan(""), 8}, -3.0, 3, 5.0), ENestError);
  EXPECT_THROW(AutoNestAlgo::MoveRightUntil(l, l, {0, 5}, 2.0, 2, HUGE_VAL, result), ENestError);
  EXPECT_THROW(AutoNestAlgo::MoveAlong({{1, 1}}, l, {std::nan(""), 0}, 1.0), ENestError);
  EXPECT_DOUBLE_EQ(AutoNestAlgo::MoveRightUntil(l, {0, 8}, -3.0, 3, 1e300), 3.0);
}

}  // namespace
}  // namespace quorvan
