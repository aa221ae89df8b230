// Array-pattern maths on self-NFPs, the axis test and the rotation candidates.
#include <gtest/gtest.h>

#include "NfpTestKit.h"
#include "platform/nfp/ArrayInfoAlgo.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/nfp/NestAlgo.h"

using namespace quorvan;
using namespace nfptest;

namespace {

// The shape is both operands, so a point on the boundary of the result is a translation at which a
// copy just touches the original, and a point inside it is one at which the two overlap.
TPaths SelfNFP(const TVHPolygonList& shape) {
  return TNFPCalculator::CalcNFP(shape, shape, false, ntExact, "", "").Paths;
}

// The tolerance applies to x and y separately. Passing 0 demands an exact match.
void ExpectVec(const TPoint2D& got, double x, double y, double tol = 1e-4) {
  EXPECT_NEAR(got.x, x, tol);
  EXPECT_NEAR(got.y, y, tol);
}

TIntPoint Units(const TPoint2D& p) { return TIntPoint(ToIntCoord(p.x), ToIntCoord(p.y)); }

// Copies of the shape at the lattice points near the origin do not overlap it (an independent
// check of validity, by areas of the outlines themselves).
void ExpectPacks(const TVHPolygonList& shape, const TPoint2D& a, const TPoint2D& b, const std::string& what) {
  const TPaths s = ToPaths(shape);
  double shapeArea = AreaOf(s), perim = Perimeter(s);
  // Parallel vectors span no lattice. A fatal assertion here leaves only this helper, and the
  // calling test carries on.
  ASSERT_GT(std::fabs(a.CrossMul(b)), 0.0) << what;
  // Covers the 80 neighbours up to four steps away in both directions, since a lattice can clear
  // its nearest copies and still hit one further along a skewed diagonal.
  for (int i = -4; i <= 4; ++i)
    for (int j = -4; j <= 4; ++j) {
      if (i == 0 && j == 0) continue;
      TPoint2D t = a * i + b * j;
      double overlap = AreaOf(Op(Moved(s, Units(t)), s, ClipperLib::ctIntersection));
      // Touching copies may share slivers from rounding to integer units, so the allowance grows
      // with the outline: about four units of width along the perimeter, plus a tiny share of the
      // area.
      EXPECT_LE(overlap, 4.0 * perim + 1e-9 * shapeArea) << what << " at (" << i << ", " << j << ")";
    }
}

}  // namespace

// The self-NFP of a 10 by 5 rectangle spans -10 to 10 in x and -5 to 5 in y, so the nearest free
// moves along the axes are (10, 0) and (0, 5).
TEST(ArrayInfoAlgo, RectangleSelfNFP) {
  const TPaths nfp = SelfNFP(List(RectRing(0, 0, 10, 5)));
  ExpectVec(TArrayInfoAlgo::CalcArrayTrans(nfp, 1, false), 10, 0);
  ExpectVec(TArrayInfoAlgo::CalcArrayTrans(nfp, 2, false), 0, 5);
  ExpectVec(TArrayInfoAlgo::CalcArrayTrans(nfp, 0, true), 0, 5);
  TArrayTransPair any = TArrayInfoAlgo::CalcArrayInfo(nfp, false, false, false, 1e-6);
  // The cross product is the lattice cell's area. 50 equals the rectangle's own area, so nothing
  // is wasted; the absolute value leaves the order of the pair open.
  EXPECT_NEAR(std::fabs(any.First.CrossMul(any.Second)), 50.0, 1e-3);
  TArrayTransPair xy = TArrayInfoAlgo::CalcArrayInfo(nfp, true, true, false, 1e-6);
  ExpectVec(xy.First, 10, 0);
  ExpectVec(xy.Second, 0, 5);
  TArrayTransPair x = TArrayInfoAlgo::CalcArrayInfo(nfp, true, false, false, 1e-6);
  ExpectVec(x.First, 10, 0);
  ExpectVec(x.Second, 0, 5);
  TArrayTransPair y = TArrayInfoAlgo::CalcArrayInfo(nfp, false, true, false, 1e-6);
  ExpectVec(y.First, 0, 5);
  ExpectVec(y.Second, -10, 0);  // left of the first
  ExpectVec(TArrayInfoAlgo::Calc2ndArrayTrans(nfp, {10, 0}, {0, 1}), 0, 5);
  ExpectVec(TArrayInfoAlgo::CalcBest2ndArrayTrans(nfp, {10, 0}, 1e-4), 0, 5);
  // A first vector longer than the rectangle: the best second still stacks the rows.
  ExpectVec(TArrayInfoAlgo::CalcBest2ndArrayTrans(nfp, {12, 0}, 1e-4), 0, 5);
  ExpectVec(TArrayInfoAlgo::CalcArrayTrans(nfp, 3, false), -10, 0);  // best second for (0, 5)
}

TEST(ArrayInfoAlgo, ZeroAnswers) {
  const TPaths nfp = SelfNFP(List(RectRing(0, 0, 10, 5)));
  ExpectVec(TArrayInfoAlgo::CalcArrayTrans({}, 0, false), 0, 0, 0);
  TArrayTransPair none = TArrayInfoAlgo::CalcArrayInfo({}, false, false, false, 1e-6);
  ExpectVec(none.First, 0, 0, 0);
  ExpectVec(none.Second, 0, 0, 0);
  ExpectVec(TArrayInfoAlgo::CalcBest2ndArrayTrans(nfp, {0, 0}, 1e-4), 0, 0, 0);
  // The direction is parallel to the first vector, so no distance along it leads to a second row.
  ExpectVec(TArrayInfoAlgo::Calc2ndArrayTrans(nfp, {10, 0}, {3, 0}), 0, 0, 0);
  ExpectVec(TArrayInfoAlgo::CalcBest2ndArrayTrans(nfp, {5, 0}, 1e-4), 0, 0, 0);  // first not free
  ExpectVec(TArrayInfoAlgo::CalcArrayTrans(nfp, 7, false), 0, 0, 0);
}

TEST(ArrayInfoAlgo, LTrominoTiles) {
  TVHPolygonList l = List(Ring({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}));
  TArrayTransPair p = TArrayInfoAlgo::CalcArrayInfo(SelfNFP(l), false, false, false, 1e-6);
  // The L is three 10 by 10 squares, so a cell of 300 is a gapless tiling; packing its 20 by 20
  // box would take 400.
  EXPECT_NEAR(std::fabs(p.First.CrossMul(p.Second)), 300.0, 1e-3);
  ExpectPacks(l, p.First, p.Second, "L");
}

TEST(ArrayInfoAlgo, DiscPacksHexagonally) {
  std::vector<TPoint2D> pts;
  for (int i = 0; i < 64; ++i) pts.push_back({10 * std::cos(i * M_PI / 32), 10 * std::sin(i * M_PI / 32)});
  TVHPolygonList disc = List(Ring(pts));
  const TPaths nfp = SelfNFP(disc);
  TPoint2D t0 = TArrayInfoAlgo::CalcArrayTrans(nfp, 0, false);
  TPoint2D t3 = TArrayInfoAlgo::CalcArrayTrans(nfp, 3, false);
  // The outline is a 64-gon, whose width varies from about 19.98 to 20, hence the loose tolerances
  // here and on the angle.
  EXPECT_NEAR(t0.Length(), 20.0, 0.05);
  EXPECT_NEAR(t3.Length() / t0.Length(), 1.0, 0.01);
  EXPECT_NEAR(t0.AngleBetween(t3) * 180 / M_PI, 60.0, 1.0);
  // Fixes the turning sense: the second vector lies counterclockwise of the first.
  EXPECT_GT(t0.CrossMul(t3), 0);
  ExpectPacks(disc, t0, t3, "disc");
}

TEST(ArrayInfoAlgo, RandomShapesGiveValidLattices) {
  for (int seed = 1; seed <= 24; ++seed) {
    std::mt19937 rng(900 + seed);
    // The seed also picks the kind of outline, modulo 6, so 24 seeds give four of each kind.
    TVHPolygonList shape = RandomShape(rng, seed);
    const TPaths nfp = SelfNFP(shape);
    const std::string what = "seed " + std::to_string(seed);
    // Bit 0 asks for a vector along x and bit 1 for one along y; mode 3 asks for both, x first.
    for (int mode = 0; mode < 4; ++mode) {
      TArrayTransPair p = TArrayInfoAlgo::CalcArrayInfo(nfp, mode & 1, mode & 2, false, 1e-6);
      ASSERT_GT(p.First.Length(), 0.0) << what << " mode " << mode;
      ASSERT_GT(p.Second.Length(), 0.0) << what << " mode " << mode;
      if (mode & 1) {
        EXPECT_EQ(p.First.y, 0.0);
      }
      if (mode == 2) {
        EXPECT_EQ(p.First.x, 0.0);
      }
      if (mode == 3) {
        EXPECT_EQ(p.Second.x, 0.0);
      }
      ExpectPacks(shape, p.First, p.Second, what + " mode " + std::to_string(mode));
    }
    TPoint2D t0 = TArrayInfoAlgo::CalcArrayTrans(nfp, 0, false);
    TPoint2D w = TArrayInfoAlgo::CalcBest2ndArrayTrans(nfp, t0, 1e-4);
    EXPECT_GT(t0.CrossMul(w), 0) << what;
    // Adding the first vector to the second leaves the lattice unchanged, so the answer is pinned
    // to the one whose projection is within half a length. For a first of (10, 0), (7, 5) and (-3,
    // 5) are equivalent and only (-3, 5) passes.
    const double proj = w.DotMul(t0) / t0.Length();
    EXPECT_GT(proj, -t0.Length() / 2 - 1e-6) << what;
    EXPECT_LE(proj, t0.Length() / 2 + 1e-6) << what;
    ExpectPacks(shape, t0, w, what + " best second");
    // Stops at the first failing seed, which also catches fatal failures inside ExpectPacks.
    if (HasFailure()) return;
  }
}

TEST(NestAlgo, AlongAxis) {
  struct Case { TPoint2D v; int axis; };
  // The answer is -1 along x, 1 along y and 0 for neither. Components as small as 5e-7 count as
  // zero, and a vector with both that small has no axis.
  for (Case c : {Case{{5, 0}, -1}, Case{{0, -3}, 1}, Case{{1, 1}, 0}, Case{{0, 0}, 0}, Case{{1e-7, 2}, 1},
                 Case{{-4, 5e-7}, -1}, Case{{5e-7, 5e-7}, 0}})
    EXPECT_EQ(AlongAxis(c.v), c.axis) << c.v.x << ", " << c.v.y;
}

TEST(NestAlgo, RotationCandidates) {
  struct Case { TVPolyline2D outline; int stepClass; std::set<int> want; };
  const TVPolyline2D rect = RectRing(0, 0, 10, 4), square = RectRing(1, 2, 6, 7);
  const TVPolyline2D l = LRing(10, 6, 2);
  // Read as eighth turns, the sets omit turns that repeat an earlier outline: a half turn maps the
  // rectangle onto itself, a quarter turn the square, and the L has no such symmetry. An empty
  // outline still yields 0.
  std::vector<Case> cases{{rect, 2, {0, 2}}, {square, 2, {0}}, {l, 2, {0, 2, 4, 6}}, {square, 1, {0, 1}},
                          {rect, 1, {0, 1, 2, 3}}, {TVPolyline2D(), 2, {0}}};
  for (const Case& c : cases) EXPECT_EQ(CalcRotationCandidates(c.outline, c.stepClass), c.want);
}
