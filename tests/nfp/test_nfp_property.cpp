// Property tests: the fast NFP route on seeded random non-convex pairs agrees with the overlap
// predicate and with the plain Minkowski route.
#include <gtest/gtest.h>

#include "NfpTestKit.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/nfp/NFPConvolution.h"
#include "platform/nfp/NFPCore.h"
#include "platform/nfp/NFPReference.h"

using namespace quorvan;
using namespace nfptest;

namespace {

// Multiplies the coordinates of each ring in place about the origin, so a shape that lies off the
// origin moves as well as changing size.
void Scale(TVHPolygonList& l, double f) {
  for (TVHPolygon& p : l)
    for (TVPolyline2D& r : p.Rings())
      for (TPoint2D& q : r.Points()) q = q * f;
}

// The tolerance allows a band about 4 integer units wide along both boundaries, for rounding:
// perimeters of 1000 and 1000 allow an area of 8010. Two empty regions pass, so a pair without a
// result is compared too.
void ExpectSameRegion(const TPaths& fast, const TPaths& ref, const std::string& what) {
  const double tol = 4.0 * (Perimeter(fast) + Perimeter(ref)) + 10.0;
  EXPECT_LE(XorArea(fast, ref), tol) << what << ": fast area " << AreaOf(fast) << ", plain " << AreaOf(ref);
  for (const auto& p : fast) EXPECT_GE(p.size(), 3u) << what;
}

}  // namespace

TEST(NFPProperty, OuterAgreesWithOverlapAndPlainRoute) {
  for (int seed = 1; seed <= 120; ++seed) {
    // Each seed starts its own generator, so a failing seed can be rerun without the ones before
    // it.
    std::mt19937 rng(seed);
    TVHPolygonList subject = RandomShape(rng, seed);
    // The integer division shifts the pairing of the two arguments: seed 5 gives 5 and 5, seed 6
    // gives 6 and 7, seed 12 gives 12 and 14.
    TVHPolygonList object = RandomShape(rng, seed / 6 + seed);
    // A seed divisible by both, such as 15, shrinks the subject alone.
    if (seed % 3 == 0) Scale(subject, 0.3);  // small enough for holes and pockets
    else if (seed % 5 == 0) Scale(object, 0.3);
    const std::string what = "seed " + std::to_string(seed);
    TNFP nfp = TNFPCalculator::CalcNFP(subject, object, false, ntExact, "s", "o");
    EXPECT_EQ(nfp.NFPType, ntExact);
    ExpectSameRegion(nfp.Paths, TNFPReference::CalcNFP(subject, object, false), what);
    CheckRegion(subject, object, nfp.Paths, false, rng, 150, what);
    // The checks above don't abort, so this stops after the first failing seed, with its messages
    // complete.
    if (HasFailure()) return;
  }
}

TEST(NFPProperty, InnerAgreesWithContainmentAndPlainRoute) {
  for (int seed = 1; seed <= 80; ++seed) {
    std::mt19937 rng(1000 + seed);
    TVHPolygonList object = RandomShape(rng, seed);
    // With 0.4 for the subject below, the object gains a factor of 6.25 over it, which gives the
    // subject room to fit inside.
    Scale(object, 2.5);
    TVHPolygonList subject = RandomShape(rng, seed * 7 + 3);
    Scale(subject, 0.4);
    const std::string what = "seed " + std::to_string(seed);
    TNFP nfp = TNFPCalculator::CalcNFP(subject, object, true, ntFine, "s", "o");
    // The call asks for ntFine, yet the result must report ntExact.
    EXPECT_EQ(nfp.NFPType, ntExact);
    ExpectSameRegion(nfp.Paths, TNFPReference::CalcNFP(subject, object, true), what);
    CheckRegion(subject, object, nfp.Paths, true, rng, 150, what);
    if (HasFailure()) return;
  }
}

TEST(NFPProperty, RectilinearPairsMatchPlainRouteExactly) {
  // Coincident and collinear edges everywhere, exact fits, free holes: integer results agree.
  int holes = 0;
  for (int seed = 1; seed <= 400; ++seed) {
    std::mt19937 rng(20000 + seed);
    // One draw a statement: the same shapes under every compiler.
    const bool sHole = rng() % 4 == 0;
    const int sCells = 3 + static_cast<int>(rng() % 5);
    TVHPolygonList s = GridShape(rng, sCells, sHole);
    const bool oHole = rng() % 3 == 0;
    const int oCells = 4 + static_cast<int>(rng() % 8);
    TVHPolygonList o = GridShape(rng, oCells, oHole);
    // Drawn after both shapes, so the choice of inner or outer doesn't alter them.
    const bool inner = rng() % 3 == 0;
    TPaths fast = TNFPCalculator::CalcNFP(s, o, inner, ntExact, "", "").Paths;
    for (const TPath& p : fast) holes += ClipperLib::Orientation(p) ? 0 : 1;
    ASSERT_LE(XorArea(fast, TNFPReference::CalcNFP(s, o, inner)), 1.0) << "seed " << seed << " inner " << inner;
  }
  // Clockwise result paths were counted as holes; without any, the loop would have passed while
  // leaving that case untested.
  EXPECT_GT(holes, 0);
}

TEST(NFPProperty, ConvolutionAlwaysCloses) {
  // The segments of every ring pair chain into loops: the invariant the fast route rests on.
  for (int seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(5000 + seed);
    TVHPolygonList a = RandomShape(rng, seed), b = RandomShape(rng, seed + 3);
    TPaths pa = ToPaths(a), pb = ToPaths(b);
    for (const TPath& ra : pa)
      for (const TPath& rb : pb) {
        // Cleaning edits a ring in place, so each pair works on copies and the next pair starts
        // from the uncleaned rings.
        TPath x = ra, y = rb;
        NfpCleanRing(x);
        NfpCleanRing(y);
        if (x.size() < 3 || y.size() < 3) continue;
        TNfpRing ia(x), ib(y);
        // A fresh convolution for each pair: segments of one pair can't close a gap left by
        // another.
        TNfpConvolution conv;
        conv.Add(ia, ib);
        TPaths loops;
        ASSERT_TRUE(conv.Loops(loops)) << "seed " << seed;
      }
  }
}

TEST(NFPProperty, ConvexCoreChangesNothing) {
  // Large star and comb pairs, resolved with and without the core: the same region.
  int used = 0;
  for (int seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(7000 + seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double outerR = 8 + 4 * u(rng);  // one draw a statement: the same shapes under every compiler
    const double innerR = 2 + 4 * u(rng);
    // Gives 20 to 59 points, since the draw stays below 1.
    const int points = 20 + static_cast<int>(u(rng) * 40);
    TVHPolygonList a = List(StarRing(rng, points, innerR, outerR));
    TVHPolygonList b = seed % 3 == 0 ? List(CombRing(rng)) : List(StarRing(rng, 20 + static_cast<int>(u(rng) * 40), 3, 9));
    b.Rotate(u(rng) * 6);
    std::vector<TNfpPolygon> pa = NfpToPolygons(a), pb = NfpToPolygons(b);
    ASSERT_EQ(pa.size(), 1u);
    ASSERT_EQ(pb.size(), 1u);
    // Summing a with the reflected b gives the places where b overlaps a, which is why the
    // calculator call below takes b as subject and a as object.
    TNfpPolygon t = NfpReflect(pb[0]);
    TNfpRing ra(pa[0].Outer), rt(t.Outer);
    TNfpConvolution conv;
    conv.Add(ra, rt);
    TPaths loops;
    ASSERT_TRUE(conv.Loops(loops));
    // The reference union has to be taken before ReduceLoops, which changes the same loops in
    // place.
    TPaths plain;
    {
      ClipperLib::Clipper c;
      c.AddPaths(loops, ClipperLib::ptSubject, true);
      c.Execute(ClipperLib::ctUnion, plain, ClipperLib::pftPositive, ClipperLib::pftPositive);
    }
    TNfpCore core;
    // A pair for which no core is built is skipped and not counted; the check after the loop
    // demands a core for at least 31 of the 40 seeds.
    if (!core.Build(pa[0].Outer, t.Outer)) continue;
    ++used;
    // The core is united with the loops below, so a core reaching outside the sum would enlarge
    // the region.
    for (const TIntPoint& p : core.Ring()) EXPECT_GT(Winding(plain, p), 0) << "core outside the sum, seed " << seed;
    core.ReduceLoops(loops);
    TPaths reduced;
    {
      ClipperLib::Clipper c;
      c.AddPaths(loops, ClipperLib::ptSubject, true);
      // As the clip operand the core has its own nonzero rule and counts as filled whichever way
      // it turns, while the loops keep the positive rule.
      c.AddPath(core.Ring(), ClipperLib::ptClip, true);
      c.Execute(ClipperLib::ctUnion, reduced, ClipperLib::pftPositive, ClipperLib::pftNonZero);
    }
    EXPECT_LE(XorArea(plain, reduced), 4.0 * Perimeter(plain) + 10) << "seed " << seed;
    if (seed <= 3) {  // end to end, with the overlap predicate
      TNFP nfp = TNFPCalculator::CalcNFP(b, a, false, ntExact, "", "");
      CheckRegion(b, a, nfp.Paths, false, rng, 100, "core seed " + std::to_string(seed));
    }
  }
  EXPECT_GT(used, 30);
}

TEST(NFPProperty, DegenerateAndCollinearInput) {
  // Collinear points, repeated points and a spike change nothing; rings without area are ignored.
  TVHPolygonList plain = List(RectRing(0, 0, 4, 2));
  // Here (1, 0) and both (2, 0) lie on the bottom edge, and (5, 1) is a spike out of the right
  // side and back; without them the 4 by 2 rectangle remains.
  TVHPolygonList noisy = List(Ring({{0, 0}, {1, 0}, {2, 0}, {2, 0}, {4, 0}, {4, 1}, {5, 1}, {4, 1}, {4, 2}, {0, 2}}));
  // The helper takes a generator by reference; the dereferenced pointer supplies one that lives
  // until the end of this statement.
  TVHPolygonList other = List(UShapeRing(*std::make_unique<std::mt19937>(3), true));
  TNFP a = TNFPCalculator::CalcNFP(plain, other, false, ntExact, "", "");
  TNFP b = TNFPCalculator::CalcNFP(noisy, other, false, ntExact, "", "");
  EXPECT_LE(XorArea(a.Paths, b.Paths), 1.0);
  // All three points lie on y = 0, so the ring has no area and must give an empty region both as
  // the moving part and as the container.
  TVHPolygonList flat = List(Ring({{0, 0}, {5, 0}, {10, 0}}));
  EXPECT_TRUE(TNFPCalculator::CalcNFP(flat, other, false, ntExact, "", "").Paths.empty());
  EXPECT_TRUE(TNFPCalculator::CalcNFP(other, flat, true, ntExact, "", "").Paths.empty());
  // The flat hole goes into a copy, and the result must match that of the rectangle without it.
  TVHPolygonList withFlatHole = plain;
  withFlatHole[0].Add(Ring({{1, 1}, {2, 1}, {3, 1}}));
  TNFP c = TNFPCalculator::CalcNFP(withFlatHole, other, false, ntExact, "", "");
  EXPECT_LE(XorArea(a.Paths, c.Paths), 1.0);
  EXPECT_EQ(c.NFPType, ntExact);
}
