// Sums by convex pieces: the cut of a ring into convex pieces, and the NFP route that unites the
// pieces' pairwise sums, against the plain Minkowski route on combs, stars, pockets and holes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "InstanceParts.h"
#include "NfpTestKit.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/nfp/NFPConvolution.h"
#include "platform/nfp/NFPGeometry.h"
#include "platform/nfp/NFPPieces.h"
#include "platform/nfp/NFPReference.h"

using namespace quorvan;
using namespace nfptest;

namespace {

// A bar w wide and h high whose top is a saw of n teeth a high (many turning-right corners, short
// edges that rise little).
TVPolyline2D Saw(int n, double w, double h, double a) {
  std::vector<TPoint2D> pts{{0, 0}, {w, 0}, {w, h}};
  for (int k = n - 1; k >= 0; --k) {
    const double x = w * k / n;
    pts.push_back({x + w / (2 * n), h + a});
    if (k > 0) pts.push_back({x, h});
  }
  pts.push_back({0, h});
  return Ring(pts);
}

// An irregular star-shaped ring: corners at evenly spaced angles about (cx, cy), each at a radius
// drawn from [rMin, rMax] (about half of them turn right).
TVPolyline2D EvenStar(int points, unsigned seed, double rMin = 40, double rMax = 100, double cx = 0, double cy = 0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> radius(rMin, rMax);
  std::vector<TPoint2D> pts;
  for (int k = 0; k < points; ++k) {
    const double a = 2.0 * M_PI * k / points, r = radius(rng);
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return Ring(pts);
}

TVHPolygonList Instance(std::size_t i) {
  std::vector<TPoint2D> pts = InstanceParts().at(i).Outline;
  return List(Ring(std::move(pts)));
}

TPath IntRing(const TVHPolygonList& l) { return NfpToPolygons(l).at(0).Outer; }

TPaths UnionOf(const TPaths& p) {
  ClipperLib::Clipper c;
  c.AddPaths(p, ClipperLib::ptSubject, true);
  TPaths out;
  c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return out;
}

void ExpectSameRegion(const TPaths& got, const TPaths& ref, const std::string& what) {
  const double tol = 4.0 * (Perimeter(got) + Perimeter(ref)) + 10.0;
  EXPECT_LE(XorArea(got, ref), tol) << what << ": area " << AreaOf(got) << ", plain route " << AreaOf(ref);
  EXPECT_GT(AreaOf(ref), 0.0) << what;
}

// The sum by pieces of subject (reflected) and object outer rings.
TPaths PiecewiseNfp(const TVHPolygonList& subject, const TVHPolygonList& object) {
  const TPath o = NfpToPolygons(object).at(0).Outer;
  const TPath t = NfpReflect(NfpToPolygons(subject).at(0)).Outer;
  TPaths po, pt;
  EXPECT_TRUE(NfpConvexPieces(o, po));
  EXPECT_TRUE(NfpConvexPieces(t, pt));
  return NfpPiecewiseSum(po, pt);
}

// The outer rings' sum by the convolution, resolved in one Clipper union.
TPaths ConvolutionNfp(const TVHPolygonList& subject, const TVHPolygonList& object) {
  const TPath o = NfpToPolygons(object).at(0).Outer;
  const TPath t = NfpReflect(NfpToPolygons(subject).at(0)).Outer;
  const TNfpRing ro(o), rt(t);
  TNfpConvolution conv;
  conv.Add(ro, rt);
  TPaths loops;
  EXPECT_TRUE(conv.Loops(loops));
  ClipperLib::Clipper c;
  c.AddPaths(loops, ClipperLib::ptSubject, true);
  TPaths out;
  c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftPositive, ClipperLib::pftPositive);
  return out;
}

}  // namespace

TEST(NFPPieces, ConvexPiecesCoverTheRingExactly) {
  std::mt19937 rng(11);
  const struct {
    std::string name;
    TVHPolygonList shape;
    std::size_t pieces;  // expected count, 0 for any
  } cases[] = {
      {"pentagon", List(Ring({{0, 0}, {10, 0}, {12, 6}, {5, 10}, {-2, 6}})), 1},
      {"L", List(LRing(40, 30, 10)), 2},
      {"C with lips", List(UShapeRing(rng, true)), 0},
      {"comb of 12 teeth", List(Comb(12)), 13},
      {"comb of 60 teeth", List(Comb(60)), 61},
      {"comb turned by 30 degrees", Turned(List(Comb(25)), 30), 0},
      {"comb turned by 90 degrees", Turned(List(Comb(25)), 90), 26},
      {"star of 20 spikes", List(RegularStar(20, 30, 50)), 21},
      // The cap's turning-left run from (3, 10) closes with chords that the slot reaches across.
      {"mushroom with a slot into its cap",
       List(Ring({{3, 10}, {10, 10}, {7, 17}, {0, 20}, {-7, 17}, {-10, 10}, {-3, 10}, {-3, 0}, {-1, 0}, {-1, 15},
                  {1, 15}, {1, 0}, {3, 0}})),
       0},
      // The run from the top notch's tip (10, 10) over (6, 20) and (0, 20) would close with the
      // chord to (0, 0), through the bottom notch's tip (5, 5): a turning-right corner on the chord
      // stops the run there.
      {"notch tip on the chord of another notch's run",
       List(Ring({{0, 0}, {3, 0}, {5, 5}, {7, 0}, {20, 0}, {20, 20}, {14, 20}, {10, 10}, {6, 20}, {0, 20}})), 6},
      {"random star", List(StarRing(rng, 40, 5, 20)), 0},
      {"random comb", List(CombRing(rng)), 0},
  };
  for (const auto& c : cases) {
    const TPath ring = IntRing(c.shape);
    TPaths pieces;
    ASSERT_TRUE(NfpConvexPieces(ring, pieces)) << c.name;
    if (c.pieces != 0) {
      EXPECT_EQ(pieces.size(), c.pieces) << c.name;
    }
    const std::set<std::pair<TCInt, TCInt>> vertices = [&] {
      std::set<std::pair<TCInt, TCInt>> s;
      for (const TIntPoint& p : ring) s.insert({p.X, p.Y});
      return s;
    }();
    TWideInt sum = 0;
    for (const TPath& piece : pieces) {
      EXPECT_TRUE(NfpIsConvexCCW(piece)) << c.name;
      for (const TIntPoint& p : piece) {
        EXPECT_TRUE(vertices.count({p.X, p.Y})) << c.name << ": a vertex of no ring point";
      }
      sum += NfpArea2(piece);
    }
    EXPECT_TRUE(sum == NfpArea2(ring)) << c.name;
    // Areas that add up and a union that is the ring: no piece overlaps another or leaves the ring.
    const TPaths united = UnionOf(pieces);
    EXPECT_LE(XorArea(united, {ring}), 2.0 * Perimeter({ring})) << c.name;
    EXPECT_NEAR(AreaOf(united), static_cast<double>(sum) / 2, 2.0 * Perimeter({ring})) << c.name;
  }
}

TEST(NFPPieces, RingsThatTouchThemselvesAreNotCut) {
  const TCInt u = 100000;
  const TPath bowTie{{0, 0}, {10 * u, 10 * u}, {10 * u, 0}, {0, 10 * u}};
  // Two squares meeting at the corner (5, 5), one ring through it twice.
  const TPath twoSquares{{0, 0}, {5 * u, 0}, {5 * u, 5 * u}, {10 * u, 5 * u}, {10 * u, 10 * u},
                         {5 * u, 10 * u}, {5 * u, 5 * u}, {0, 5 * u}};
  // A notch whose tip lies on the opposite edge.
  const TPath pinched{{0, 0}, {10 * u, 0}, {10 * u, 10 * u}, {6 * u, 10 * u}, {5 * u, 0}, {4 * u, 10 * u},
                      {0, 10 * u}};
  for (const TPath& ring : {bowTie, twoSquares, pinched}) {
    TPaths pieces{{TIntPoint(1, 1)}};
    EXPECT_FALSE(NfpConvexPieces(ring, pieces));
    EXPECT_TRUE(pieces.empty());
  }
}

TEST(NFPPieces, SumOfPiecesMatchesThePlainRoute) {
  std::mt19937 rng(5);
  const TVHPolygonList square = List(RectRing(0, 0, 30, 20));
  const TVHPolygonList comb = List(Comb(8));
  const struct {
    std::string name;
    TVHPolygonList subject, object;
  } cases[] = {
      {"convex pair", List(Ring({{0, 0}, {10, 0}, {12, 6}, {5, 10}, {-2, 6}})), square},
      {"L around a C (pockets)", List(LRing(6, 5, 1.5)), List(UShapeRing(rng, true))},
      {"small square in a C's pocket", List(RectRing(0, 0, 2, 2)),
       List(Ring({{0, 0}, {20, 0}, {20, 20}, {12, 20}, {12, 18}, {18, 18}, {18, 2}, {2, 2}, {2, 18}, {8, 18}, {8, 20},
                  {0, 20}}))},
      {"comb around its half-turned copy (teeth fit exactly)", Turned(comb, 180), comb},
      {"comb around itself (teeth side by side)", comb, comb},
      {"comb around its quarter-turned copy", Turned(comb, 90), comb},
      {"combs of other pitches", Turned(List(Comb(6, 3, 7, 120, 40)), 180), List(Comb(9, 4, 6, 150, 60))},
      {"combs at a free angle", Turned(comb, 210), Turned(comb, 30)},
      {"rectangle around a comb", square, comb},
      {"stars", List(RegularStar(12, 20, 35)), List(StarRing(rng, 30, 15, 40))},
  };
  for (const auto& c : cases)
    ExpectSameRegion(PiecewiseNfp(c.subject, c.object), TNFPReference::CalcNFP(c.subject, c.object, false), c.name);
}

TEST(NFPPieces, CalculatorOnLargeCombsMatchesTheOtherRoutes) {
  // Large enough for the calculator to unite convex pieces instead of resolving the convolution.
  const TVHPolygonList comb = List(Comb(30));
  // A bar with a hole that holds a smaller comb whole: its free places stay holes of the NFP.
  TVPolyline2D hole = RectRing(20, 20, 280, 200);
  hole.Reverse();
  const TVHPolygonList holed = List(Comb(30, 5, 5, 100, 240), {hole});
  const TVHPolygonList small = List(Comb(15, 4, 6, 80, 40));
  const struct {
    std::string name;
    TVHPolygonList subject, object;
    int holes;
    bool plain;  // against the plain Minkowski route, else the convolution (the plain sums take long)
  } cases[] = {
      {"comb around its half-turned copy", Turned(comb, 180), comb, 0, false},
      {"comb at 30 degrees around its half-turned copy", Turned(comb, 210), Turned(comb, 30), 0, false},
      {"comb inside a holed comb", Turned(small, 180), holed, 1, true},
      // Few segments, but long ones across many teeth.
      {"rectangle around a comb of 150 teeth", List(RectRing(0, 0, 300, 200)), List(Comb(150)), 0, false},
  };
  for (const auto& c : cases) {
    const TNFP nfp = TNFPCalculator::CalcNFP(c.subject, c.object, false, ntExact, "s", "o");
    EXPECT_EQ(nfp.NFPType, ntExact);
    if (c.plain) ExpectSameRegion(nfp.Paths, TNFPReference::CalcNFP(c.subject, c.object, false), c.name);
    else ExpectSameRegion(nfp.Paths, ConvolutionNfp(c.subject, c.object), c.name);
    int holes = 0;
    for (const TPath& p : nfp.Paths) holes += ClipperLib::Orientation(p) ? 0 : 1;
    EXPECT_EQ(holes, c.holes) << c.name;
    std::mt19937 rng(3);
    CheckRegion(c.subject, c.object, nfp.Paths, false, rng, 40, c.name);
  }
}

TEST(NFPPieces, CalculatorOnManySpikedStarsAndInstancePartsMatchesTheConvolution) {
  // Stars of 100 corners give some 3000 pairwise sums of pieces: the union that leaves out the
  // sums inside it. Instance pairs stay with the convolution or go by pieces by their cost.
  const TVHPolygonList star = List(EvenStar(100, 1)), other = List(EvenStar(100, 2));
  const TVHPolygonList spiky = List(EvenStar(90, 7, 10, 60));
  const struct {
    std::string name;
    TVHPolygonList subject, object;
  } cases[] = {
      {"star around its half-turned copy", Turned(star, 180), star},
      {"star around itself", star, star},
      {"star around its quarter-turned copy", Turned(star, 90), star},
      {"star around another star", other, star},
      {"spikier star around a star", spiky, star},
      {"rectangle around a star", List(RectRing(0, 0, 300, 200)), star},
      {"swim part 9 around part 0", Instance(0), Instance(1)},
      {"swim part 0 half-turned around part 9", Turned(Instance(1), 180), Instance(0)},
      {"gardeyn2 part 17 around part 24", Instance(2), Instance(3)},
      {"gardeyn2 part 20 around part 9", Instance(4), Instance(5)},
      {"gardeyn2 part 20 around its half-turned copy", Turned(Instance(4), 180), Instance(4)},
  };
  for (const auto& c : cases) {
    const TNFP nfp = TNFPCalculator::CalcNFP(c.subject, c.object, false, ntExact, "s", "o");
    ExpectSameRegion(nfp.Paths, ConvolutionNfp(c.subject, c.object), c.name);
    ExpectSameRegion(PiecewiseNfp(c.subject, c.object), ConvolutionNfp(c.subject, c.object), c.name + " (pieces)");
    std::mt19937 rng(3);
    CheckRegion(c.subject, c.object, nfp.Paths, false, rng, 30, c.name);
  }
}

TEST(NFPPieces, UnionThatLeavesOutInnerSumsIsTheWholeUnion) {
  // Every pairwise sum in one Clipper union against the calculator's union of the same sums: for
  // stars (most sums left out after the first rounds) and for combs of two pitches (long sums side
  // by side: the rounds end early and the rest is united in batches).
  const struct {
    std::string name;
    TVHPolygonList subject, object;
  } cases[] = {
      {"stars", Turned(List(EvenStar(100, 4)), 180), List(EvenStar(100, 5))},
      {"star around its quarter-turned copy", Turned(List(EvenStar(100, 1)), 90), List(EvenStar(100, 1))},
      {"combs of two pitches", List(Comb(45, 4, 7, 150, 60)), List(Comb(50))},
      // Deep narrow spikes: the first rounds leave a pocket of the union open, a later one closes it.
      {"very spiky stars", Turned(List(SpikyStar(80, 21)), 180), List(SpikyStar(80, 22))},
  };
  for (const auto& c : cases) {
    const TPath o = NfpToPolygons(c.object).at(0).Outer;
    const TPath t = NfpReflect(NfpToPolygons(c.subject).at(0)).Outer;
    TPaths po, pt;
    ASSERT_TRUE(NfpConvexPieces(o, po)) << c.name;
    ASSERT_TRUE(NfpConvexPieces(t, pt)) << c.name;
    TPaths all;
    for (const TPath& a : po)
      for (const TPath& b : pt) all.push_back(NfpConvexSum(a, b));
    ASSERT_GT(all.size(), 2048u) << c.name << ": too few sums to leave any out";
    const TPaths flat = UnionOf(all);
    const TPaths got = NfpPiecewiseSum(po, pt);
    EXPECT_LE(XorArea(got, flat), 1.0 * Perimeter(flat)) << c.name << ": area " << AreaOf(got) << ", all sums " << AreaOf(flat);
    EXPECT_EQ(got.size(), flat.size()) << c.name;
  }
}

TEST(NFPPieces, SumAroundItselfIsTheWholeUnion) {
  // The sum of a ring and its point reflection from half the pairs and the reflection of their
  // union, against every pairwise sum in one Clipper union: sums few enough for the batches alone,
  // enough for the rounds that leave inner sums out, and combs (equal sums, pieces side by side on
  // the seam through the origin).
  const struct {
    std::string name;
    TVHPolygonList ring;
  } cases[] = {
      {"star of 40 corners", List(EvenStar(40, 3))},
      {"star of 80 corners", List(EvenStar(80, 1))},
      {"very spiky star", List(SpikyStar(80, 9))},
      {"comb", List(Comb(20))},
      {"comb at a free angle", Turned(List(Comb(12, 4, 6, 150, 60)), 37)},
  };
  for (const auto& c : cases) {
    const TPath o = NfpToPolygons(c.ring).at(0).Outer;
    TPaths po;
    ASSERT_TRUE(NfpConvexPieces(o, po)) << c.name;
    TPaths all;
    for (const TPath& a : po)
      for (TPath b : po) {
        for (TIntPoint& q : b) q = TIntPoint(-q.X, -q.Y);
        all.push_back(NfpConvexSum(a, b));
      }
    const TPaths flat = UnionOf(all);
    const TPaths got = NfpPiecewiseSelfSum(po);
    EXPECT_LE(XorArea(got, flat), 1.0 * Perimeter(flat)) << c.name << ": area " << AreaOf(got) << ", all sums " << AreaOf(flat);
    EXPECT_EQ(got.size(), flat.size()) << c.name;
    // Through the calculator, as the outline around itself at the same angle.
    ExpectSameRegion(TNFPCalculator::CalcNFP(c.ring, c.ring, false, ntExact, "s", "o").Paths, flat, c.name + " (calculator)");
  }
}

TEST(NFPPieces, InnerFitAroundAManySpikedObstacleMatchesTheConvolution) {
  // A plate whose free area holds a placed star: the obstacle (the star as solid, summed with the
  // turned part) goes by the pieces; the region is the plate's inner-fit rectangle without the
  // outer NFP of the part around the star.
  const TVPolyline2D placed = EvenStar(100, 1, 40, 100, 300, 200);
  TVPolyline2D hole = placed;
  hole.Reverse();
  const TVHPolygonList plate = List(RectRing(0, 0, 600, 400), {hole});
  const TVHPolygonList part = List(EvenStar(100, 2));
  const TNFP inner = TNFPCalculator::CalcNFP(part, plate, true, ntExact, "", "");
  const TPaths fit = TPartNFP::CalcRectInnerNfp(TRect2D(0, 0, 600, 400), part.BoundBox());
  const TPaths expected = Op(fit, ConvolutionNfp(part, List(placed)), ClipperLib::ctDifference);
  ExpectSameRegion(inner.Paths, expected, "star part around a placed star");
  std::mt19937 rng(9);
  CheckRegion(part, plate, inner.Paths, true, rng, 30, "star part around a placed star");
}

TEST(NFPPieces, EachPairTakesTheRouteItsCostsChoose) {
  // The route is seen only in the time it takes (every route gives the same region), so the
  // calculator's count of routes holds the choice.
  const TVHPolygonList saw = List(Saw(150, 300, 10, 5)), tallSaw = List(Saw(100, 300, 30000, 1));
  TVPolyline2D flatComb = Comb(200, 5, 5, 10, 5);  // 2000 wide, 15 high
  flatComb.Move({500, 200});
  flatComb.Reverse();
  TVPolyline2D square = RectRing(500, 200, 560, 260);
  square.Reverse();
  const TVHPolygonList rect = List(RectRing(0, 0, 30, 20));
  const struct {
    std::string name;
    TVHPolygonList subject, object;
    bool inner;
    std::size_t convex, pieces, convolution;
  } cases[] = {
      {"irregular stars of 400 corners", List(EvenStar(400, 2)), List(EvenStar(400, 1)), false, 0, 1, 0},
      {"rectangles", rect, List(RectRing(0, 0, 50, 40)), false, 1, 0, 0},
      {"L shapes", List(LRing(40, 30, 10)), Turned(List(LRing(40, 30, 10)), 90), false, 0, 0, 1},
      {"rectangle around a comb of 150 teeth (few segments, a scan line meets hundreds)",
       List(RectRing(0, 0, 300, 200)), List(Comb(150)), false, 0, 1, 0},
      // 1202 segments, 101 a scan line: a large pair, for which even the fewest pieces would cost
      // more than the convolution; its pieces' sums hold 114 edges a segment.
      {"saw around itself", saw, saw, false, 0, 0, 1},
      {"saw around its half-turned copy (90 006 segments)", Turned(saw, 180), saw, false, 0, 1, 0},
      // 40 006 segments, but under 3 a scan line: even the fewest pieces would cost more than the
      // convolution by the product, but the sums hold 1.5 edges a segment.
      {"tall saw around its half-turned copy", Turned(tallSaw, 180), tallSaw, false, 0, 1, 0},
      // An obstacle 2000 wide and 15 high: hundreds of segments a scan line by its height, a few by
      // its width.
      {"rectangle in a plate with a long flat comb for a hole", rect,
       List(RectRing(0, 0, 3000, 500), {flatComb}), true, 0, 1, 0},
      {"rectangle in a plate with a square hole", rect, List(RectRing(0, 0, 3000, 500), {square}), true, 0, 0, 1},
  };
  for (const auto& c : cases) {
    TNFPCalculator::CalcNFP(c.subject, c.object, c.inner, ntExact, "s", "o");
    const TNfpRoutes r = NfpLastRoutes();
    EXPECT_EQ(r.Convex, c.convex) << c.name;
    EXPECT_EQ(r.Pieces, c.pieces) << c.name;
    EXPECT_EQ(r.Convolution, c.convolution) << c.name;
  }
}
