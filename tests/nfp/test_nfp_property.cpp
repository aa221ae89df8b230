// Property tests: the fast NFP route on seeded random non-convex pairs agrees with the overlap
// predicate and with the plain Minkowski route.
#include <gtest/gtest.h>

#include "NfpTestKit.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/nfp/NFPConvolution.h"
#include "platform/nfp/NFPReference.h"

using namespace quorvan;
using namespace nfptest;

namespace {

void Scale(TVHPolygonList& l, double f) {
  for (TVHPolygon& p : l)
    for (TVPolyline2D& r : p.Rings())
      for (TPoint2D& q : r.Points()) q = q * f;
}

void ExpectSameRegion(const TPaths& fast, const TPaths& ref, const std::string& what) {
  const double tol = 4.0 * (Perimeter(fast) + Perimeter(ref)) + 10.0;
  EXPECT_LE(XorArea(fast, ref), tol) << what << ": fast area " << AreaOf(fast) << ", plain " << AreaOf(ref);
  for (const auto& p : fast) EXPECT_GE(p.size(), 3u) << what;
}

}  // namespace

TEST(NFPProperty, OuterAgreesWithOverlapAndPlainRoute) {
  for (int seed = 1; seed <= 120; ++seed) {
    std::mt19937 rng(seed);
    TVHPolygonList subject = RandomShape(rng, seed);
    TVHPolygonList object = RandomShape(rng, seed / 6 + seed);
    if (seed % 3 == 0) Scale(subject, 0.3);  // small enough for holes and pockets
    else if (seed % 5 == 0) Scale(object, 0.3);
    const std::string what = "seed " + std::to_string(seed);
    TNFP nfp = TNFPCalculator::CalcNFP(subject, object, false, ntExact, "s", "o");
    EXPECT_EQ(nfp.NFPType, ntExact);
    ExpectSameRegion(nfp.Paths, TNFPReference::CalcNFP(subject, object, false), what);
    CheckRegion(subject, object, nfp.Paths, false, rng, 150, what);
    if (HasFailure()) return;
  }
}

TEST(NFPProperty, InnerAgreesWithContainmentAndPlainRoute) {
  for (int seed = 1; seed <= 80; ++seed) {
    std::mt19937 rng(1000 + seed);
    TVHPolygonList object = RandomShape(rng, seed);
    Scale(object, 2.5);
    TVHPolygonList subject = RandomShape(rng, seed * 7 + 3);
    Scale(subject, 0.4);
    const std::string what = "seed " + std::to_string(seed);
    TNFP nfp = TNFPCalculator::CalcNFP(subject, object, true, ntFine, "s", "o");
    EXPECT_EQ(nfp.NFPType, ntExact);
    ExpectSameRegion(nfp.Paths, TNFPReference::CalcNFP(subject, object, true), what);
    CheckRegion(subject, object, nfp.Paths, true, rng, 150, what);
    if (HasFailure()) return;
  }
}

TEST(NFPProperty, ConvolutionAlwaysCloses) {
  // The segments of every ring pair chain into loops: the invariant the fast route rests on.
  for (int seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(5000 + seed);
    TVHPolygonList a = RandomShape(rng, seed), b = RandomShape(rng, seed + 3);
    TPaths pa = ToPaths(a), pb = ToPaths(b);
    for (const TPath& ra : pa)
      for (const TPath& rb : pb) {
        TPath x = ra, y = rb;
        NfpCleanRing(x);
        NfpCleanRing(y);
        if (x.size() < 3 || y.size() < 3) continue;
        TNfpRing ia(x), ib(y);
        TNfpConvolution conv;
        conv.Add(ia, ib);
        TPaths loops;
        ASSERT_TRUE(conv.Loops(loops)) << "seed " << seed;
      }
  }
}

TEST(NFPProperty, DegenerateAndCollinearInput) {
  // Collinear points, repeated points and a spike change nothing; rings without area are ignored.
  TVHPolygonList plain = List(RectRing(0, 0, 4, 2));
  TVHPolygonList noisy = List(Ring({{0, 0}, {1, 0}, {2, 0}, {2, 0}, {4, 0}, {4, 1}, {5, 1}, {4, 1}, {4, 2}, {0, 2}}));
  TVHPolygonList other = List(UShapeRing(*std::make_unique<std::mt19937>(3), true));
  TNFP a = TNFPCalculator::CalcNFP(plain, other, false, ntExact, "", "");
  TNFP b = TNFPCalculator::CalcNFP(noisy, other, false, ntExact, "", "");
  EXPECT_LE(XorArea(a.Paths, b.Paths), 1.0);
  TVHPolygonList flat = List(Ring({{0, 0}, {5, 0}, {10, 0}}));
  EXPECT_TRUE(TNFPCalculator::CalcNFP(flat, other, false, ntExact, "", "").Paths.empty());
  EXPECT_TRUE(TNFPCalculator::CalcNFP(other, flat, true, ntExact, "", "").Paths.empty());
  TVHPolygonList withFlatHole = plain;
  withFlatHole[0].Add(Ring({{1, 1}, {2, 1}, {3, 1}}));
  TNFP c = TNFPCalculator::CalcNFP(withFlatHole, other, false, ntExact, "", "");
  EXPECT_LE(XorArea(a.Paths, c.Paths), 1.0);
  EXPECT_EQ(c.NFPType, ntExact);
}
