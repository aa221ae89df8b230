// The NFP calculator's stated cases: rectangles, holes, inner fits, offsets, types and the second
// face TPartNFP.
#include <gtest/gtest.h>

#include <thread>

#include "NfpTestKit.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace nfptest;

namespace {

constexpr TCInt U = 100000;  // one model unit

TPath Rect(TCInt x1, TCInt y1, TCInt x2, TCInt y2) {
  return {TIntPoint(x1, y1), TIntPoint(x2, y1), TIntPoint(x2, y2), TIntPoint(x1, y2)};
}

// The region equals the expected paths (as areas) and carries the orientation rule.
void ExpectRegion(const TPaths& got, const TPaths& want) {
  EXPECT_EQ(got.size(), want.size());
  EXPECT_NEAR(XorArea(got, want), 0.0, 0.5);
  for (const TPath& p : got) EXPECT_GE(p.size(), 3u);
}

int Holes(const TPaths& p) {
  int n = 0;
  for (const TPath& q : p) n += ClipperLib::Orientation(q) ? 0 : 1;
  return n;
}

TPaths Reflected(TPaths p) {
  for (auto& path : p)
    for (auto& q : path) q = TIntPoint(-q.X, -q.Y);
  return p;
}

}  // namespace

TEST(NFPCalculator, OuterRectanglesAndSwap) {
  struct Case { double w1, h1, w2, h2; };
  for (Case c : {Case{10, 5, 20, 8}, Case{3, 3, 3, 3}, Case{0.5, 40, 12.25, 0.75}}) {
    TVHPolygonList sub = List(RectRing(0, 0, c.w1, c.h1)), obj = List(RectRing(0, 0, c.w2, c.h2));
    TNFP nfp = TNFPCalculator::CalcNFP(sub, obj, false, ntFine, "sub", "obj");
    EXPECT_EQ(nfp.NFPType, ntExact);
    ASSERT_EQ(nfp.Paths.size(), 1u);
    EXPECT_TRUE(ClipperLib::Orientation(nfp.Paths[0]));
    EXPECT_EQ(nfp.Paths[0].size(), 4u);
    ExpectRegion(nfp.Paths, {Rect(-ToIntCoord(c.w1), -ToIntCoord(c.h1), ToIntCoord(c.w2), ToIntCoord(c.h2))});
    // Swapping subject and object gives the point reflection.
    TNFP swapped = TNFPCalculator::CalcNFP(obj, sub, false, ntExact, "obj", "sub");
    ExpectRegion(swapped.Paths, Reflected(nfp.Paths));
  }
}

TEST(NFPCalculator, SwapIsPointReflectionForNonConvexPairs) {
  for (int seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed * 31);
    TVHPolygonList a = RandomShape(rng, seed), b = RandomShape(rng, seed + 2);
    TNFP ab = TNFPCalculator::CalcNFP(a, b, false, ntExact, "", "");
    TNFP ba = TNFPCalculator::CalcNFP(b, a, false, ntExact, "", "");
    EXPECT_LE(XorArea(ab.Paths, Reflected(ba.Paths)), 4.0 * Perimeter(ab.Paths) + 10) << "seed " << seed;
  }
}

TEST(NFPCalculator, ObjectHoleAndSubjectHole) {
  TVHPolygonList plate = List(RectRing(0, 0, 100, 100), {RectRing(20, 20, 80, 80)});
  TVHPolygonList square = List(RectRing(0, 0, 10, 10));
  // The subject fits in the object's hole: one negative hole (20, 20)-(70, 70).
  TNFP nfp = TNFPCalculator::CalcNFP(square, plate, false, ntExact, "", "");
  ASSERT_EQ(nfp.Paths.size(), 2u);
  EXPECT_EQ(Holes(nfp.Paths), 1);
  TPath hole = Rect(20 * U, 20 * U, 70 * U, 70 * U);
  ClipperLib::ReversePath(hole);
  ExpectRegion(nfp.Paths, {Rect(-10 * U, -10 * U, 100 * U, 100 * U), hole});
  // A hole too small for the subject adds none.
  TVHPolygonList small = List(RectRing(0, 0, 100, 100), {RectRing(20, 20, 29, 80)});
  TNFP none = TNFPCalculator::CalcNFP(square, small, false, ntExact, "", "");
  EXPECT_EQ(Holes(none.Paths), 0);
  ExpectRegion(none.Paths, {Rect(-10 * U, -10 * U, 100 * U, 100 * U)});
  // A subject whose hole holds the object gets the reflected hole.
  TNFP inv = TNFPCalculator::CalcNFP(plate, square, false, ntExact, "", "");
  EXPECT_EQ(Holes(inv.Paths), 1);
  ExpectRegion(inv.Paths, Reflected(nfp.Paths));
}

TEST(NFPCalculator, ClosedPocketIsAHole) {
  // A C shape whose opening is narrower than the block inside it: the block's places inside form
  // a hole of the NFP, the places outside the outer region.
  TVHPolygonList c = List(Ring({{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 9}, {9, 9}, {9, 1}, {1, 1}, {1, 9}, {4, 9},
                                {4, 10}, {0, 10}}));
  TVHPolygonList block = List(RectRing(0, 0, 3, 3));
  TNFP nfp = TNFPCalculator::CalcNFP(block, c, false, ntExact, "", "");
  EXPECT_EQ(Holes(nfp.Paths), 1);
  TPath pocket = Rect(1 * U, 1 * U, 6 * U, 6 * U);
  ClipperLib::ReversePath(pocket);
  ExpectRegion(nfp.Paths, {Rect(-3 * U, -3 * U, 10 * U, 10 * U), pocket});
}

TEST(NFPCalculator, InnerRectanglesHolesAndFaces) {
  // w x h in W x H: (0, 0)-(W - w, H - h).
  TVHPolygonList plate = List(RectRing(0, 0, 50, 30)), part = List(RectRing(0, 0, 10, 5));
  TNFP fit = TNFPCalculator::CalcNFP(part, plate, true, ntFine, "", "");
  ExpectRegion(fit.Paths, {Rect(0, 0, 40 * U, 25 * U)});
  // Too large, or an exact fit: empty, the type kept.
  for (double w : {50.0, 60.0}) {
    TNFP none = TNFPCalculator::CalcNFP(List(RectRing(0, 0, w, 30)), plate, true, ntFine, "", "");
    EXPECT_TRUE(none.Paths.empty());
    EXPECT_EQ(none.NFPType, ntExact);
  }
  // In a non-rectangular container an exact fit (a point) and a fit along a line are empty too.
  TVHPolygonList l = List(LRing(20, 20, 5));
  for (double w : {20.0, 19.0})
    EXPECT_TRUE(TNFPCalculator::CalcNFP(List(RectRing(0, 0, w, 5)), l, true, ntExact, "", "").Paths.empty());
  ExpectRegion(TNFPCalculator::CalcNFP(List(RectRing(0, 0, 15, 4)), l, true, ntExact, "", "").Paths,
               {Rect(0, 0, 5 * U, U)});
  // A plate hole is an obstacle.
  TVHPolygonList holed = List(RectRing(0, 0, 50, 30), {RectRing(20, 10, 30, 20)});
  TNFP h = TNFPCalculator::CalcNFP(part, holed, true, ntExact, "", "");
  TPaths want = Op({Rect(0, 0, 40 * U, 25 * U)}, {Rect(10 * U, 5 * U, 30 * U, 20 * U)}, ClipperLib::ctDifference);
  ExpectRegion(h.Paths, want);
  // A plate hole inside the part's own hole is none: a frame part around the plate hole.
  TVHPolygonList frame = List(RectRing(0, 0, 20, 20), {RectRing(2, 2, 18, 18)});
  TNFP f = TNFPCalculator::CalcNFP(frame, holed, true, ntExact, "", "");
  // At (15, 5) the frame's hole spans (17..33, 7..23) and holds the plate hole (20..30, 10..20):
  // a valid place, all of (12..18, 2..8); at (0, 0) its material lies over the plate hole.
  TPaths holding = Op(f.Paths, {Rect(12 * U, 2 * U, 18 * U, 8 * U)}, ClipperLib::ctIntersection);
  EXPECT_NEAR(AreaOf(holding), 36.0 * U * U, 1.0);
  EXPECT_LE(Winding(f.Paths, TIntPoint(U, U)), 0);
  // A clockwise container and the TPartNFP face give the same region.
  TVHPolygonList cw = holed;
  cw[0].Outer().Reverse();
  TNFP c = TNFPCalculator::CalcNFP(part, cw, true, ntExact, "", "");
  ExpectRegion(c.Paths, h.Paths);
  TPaths face;
  TPartNFP(ntExact).Nfp(cw, part, true, face);
  ExpectRegion(face, h.Paths);
  TPaths facePoly;
  TPartNFP(ntFine).Nfp(RectRing(0, 0, 50, 30), RectRing(0, 0, 10, 5), true, facePoly);
  ExpectRegion(facePoly, fit.Paths);
}

TEST(NFPCalculator, InnerSeveralPolygons) {
  // Every subject polygon must fit; several object polygons give the union.
  TVHPolygonList two = List(RectRing(0, 0, 10, 5));
  two.Add(TVHPolygon(RectRing(12, 0, 14, 2)));
  TVHPolygonList plate = List(RectRing(0, 0, 50, 30));
  TNFP r = TNFPCalculator::CalcNFP(two, plate, true, ntExact, "", "");
  ExpectRegion(r.Paths, {Rect(0, 0, 36 * U, 25 * U)});
  TVHPolygonList plates = plate;
  plates.Add(TVHPolygon(RectRing(100, 0, 120, 10)));
  TNFP u = TNFPCalculator::CalcNFP(List(RectRing(0, 0, 10, 5)), plates, true, ntExact, "", "");
  ExpectRegion(u.Paths, {Rect(0, 0, 40 * U, 25 * U), Rect(100 * U, 0, 110 * U, 5 * U)});
}

TEST(NFPCalculator, RotateAndOffset) {
  const double limit = 1.5707973267948965;
  TNFP rect({Rect(-10 * U, -5 * U, 20 * U, 8 * U)}, ntFine);
  const TNFP before = rect;
  TNFP grown = TNFPCalculator::RotateAndOffsetNFP(rect, 0.0, 2 * U, 3, limit);
  EXPECT_EQ(grown.NFPType, ntFine);
  ASSERT_EQ(grown.Paths.size(), 1u);
  EXPECT_EQ(grown.Paths[0].size(), 4u);
  ExpectRegion(grown.Paths, {Rect(-12 * U, -7 * U, 22 * U, 10 * U)});
  TNFP shrunk = TNFPCalculator::RotateAndOffsetNFP(rect, 0.0, -2 * U, 3, limit);
  ExpectRegion(shrunk.Paths, {Rect(-8 * U, -3 * U, 18 * U, 6 * U)});
  TNFP gone = TNFPCalculator::RotateAndOffsetNFP(rect, 0.0, -7 * U, 3, limit);
  EXPECT_TRUE(gone.Paths.empty());
  EXPECT_EQ(gone.NFPType, ntFine);
  EXPECT_EQ(rect.Paths, before.Paths);  // input unchanged
  // A quarter turn, then growth; holes grow when the region shrinks.
  TNFP turned = TNFPCalculator::RotateAndOffsetNFP(rect, M_PI / 2, 1 * U, 3, limit);
  ExpectRegion(turned.Paths, {Rect(-9 * U, -11 * U, 6 * U, 21 * U)});
  TPath hole = Rect(0, 0, 4 * U, 4 * U);
  ClipperLib::ReversePath(hole);
  TNFP frame({Rect(-10 * U, -10 * U, 14 * U, 14 * U), hole}, ntExact);
  TNFP frameShrunk = TNFPCalculator::RotateAndOffsetNFP(frame, 0.0, -1 * U, 3, limit);
  TPath bigHole = Rect(-1 * U, -1 * U, 5 * U, 5 * U);
  ClipperLib::ReversePath(bigHole);
  ExpectRegion(frameShrunk.Paths, {Rect(-9 * U, -9 * U, 13 * U, 13 * U), bigHole});
  // A corner sharper than the limit is squared: a triangle grows by a cut corner, not a spike.
  TNFP tri({{TIntPoint(0, 0), TIntPoint(10 * U, 0), TIntPoint(0, 10 * U)}}, ntExact);
  TNFP triGrown = TNFPCalculator::RotateAndOffsetNFP(tri, 0.0, 1 * U, 3, limit);
  ASSERT_EQ(triGrown.Paths.size(), 1u);
  EXPECT_EQ(triGrown.Paths[0].size(), 5u);  // the right angle mitred, the two 135-degree turns squared
  for (const TIntPoint& p : triGrown.Paths[0]) EXPECT_LE(std::hypot(double(p.X), double(p.Y - 5 * U)), 12.5 * U);
}

TEST(NFPCalculator, OffsetOfRectilinearRegionsIsTheMitreOffset) {
  // Every corner turns by a right angle: join kind 3 mitres them all, as Clipper's mitre does;
  // concave corners, holes and vanishing parts included.
  for (int seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(300 + seed);
    TVHPolygonList shape = GridShape(rng, 10, seed % 2 == 0);
    TPaths paths = ToPaths(shape);
    for (double d : {0.3, -0.3, 1.0, -1.0}) {
      const auto delta = static_cast<std::int32_t>(d * U);
      TNFP got = TNFPCalculator::RotateAndOffsetNFP(TNFP(paths, ntExact), 0.0, delta, 3, 1.5707973267948965);
      ClipperLib::ClipperOffset co(2.0);
      co.AddPaths(paths, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
      TPaths want;
      co.Execute(want, delta);
      EXPECT_LE(XorArea(got.Paths, want), 1.0) << "seed " << seed << " delta " << d;
    }
  }
}

TEST(NFPCalculator, Types) {
  EXPECT_TRUE(TNFPTypeUtils::DoesNFPTypeSatisfied(ntFine, ntExact));
  EXPECT_FALSE(TNFPTypeUtils::DoesNFPTypeSatisfied(ntExact, ntFine));
  for (TNFPType t : {ntNone, ntCoarse, ntFine, ntExact}) {
    EXPECT_TRUE(TNFPCalculator::DoesNFPTypeSatisfied(t, t));
    EXPECT_EQ(TNFPTypeUtils::WorseType(ntExact, t), t);
    EXPECT_EQ(TNFPCalculator::WorseType(ntNone, t), ntNone);
  }
  EXPECT_EQ(HighestNFPType.load(), ntExact);
  TVHPolygonList a = List(RectRing(0, 0, 1, 1));
  EXPECT_EQ(TNFPCalculator::CalcNFP(a, a, false, ntCoarse, "", "").NFPType, ntExact);
  // Empty input answers empty paths of the computed type.
  TNFP empty = TNFPCalculator::CalcNFP(TVHPolygonList(), a, false, ntFine, "", "");
  EXPECT_TRUE(empty.Paths.empty());
  EXPECT_EQ(empty.NFPType, ntExact);
}

TEST(NFPCalculator, FailureNamesBothTexts) {
  TVHPolygonList bad = List(Ring({{0, 0}, {1, 0}, {std::nan(""), 1}}));
  TVHPolygonList ok = List(RectRing(0, 0, 1, 1));
  try {
    TNFPCalculator::CalcNFP(bad, ok, false, ntExact, "7 bracket", "9 plate");
    FAIL() << "no error";
  } catch (const ENestError& e) {
    std::string m = e.what();
    EXPECT_NE(m.find("7 bracket"), std::string::npos) << m;
    EXPECT_NE(m.find("9 plate"), std::string::npos) << m;
  }
  TVHPolygonList huge = List(RectRing(0, 0, 2e9, 1));
  EXPECT_THROW(TNFPCalculator::CalcNFP(ok, huge, true, ntExact, "a", "b"), ENestError);
}

TEST(NFPCalculator, ManyThreadsAtOnce) {
  std::mt19937 rng(77);
  std::vector<std::pair<TVHPolygonList, TVHPolygonList>> pairs;
  for (int i = 0; i < 8; ++i) pairs.push_back({RandomShape(rng, i), RandomShape(rng, i + 1)});
  std::vector<TPaths> once;
  for (auto& [s, o] : pairs) once.push_back(TNFPCalculator::CalcNFP(s, o, false, ntExact, "", "").Paths);
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < 3; ++r)
        for (std::size_t i = 0; i < pairs.size(); ++i)
          if (TNFPCalculator::CalcNFP(pairs[i].first, pairs[i].second, false, ntExact, "", "").Paths != once[i])
            ++mismatches[t];
    });
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

// The process-wide stop ends a calculation at its next check, outer and inner alike, and a cleared
// flag computes again.
TEST(NFPCalculator, StopFlagEndsTheCalculation) {
  const TVHPolygonList star = List(RegularStar(12, 5, 20));
  const TVHPolygonList plate = List(RectRing(0, 0, 100, 100), {RectRing(40, 40, 60, 60)});
  NfpTerminated.store(true);
  for (bool inner : {false, true}) {
    try {
      TNFPCalculator::CalcNFP(star, inner ? plate : star, inner, ntExact, "star", "obj");
      ADD_FAILURE() << "no stop, inner " << inner;
    } catch (const ENestError& e) {
      EXPECT_NE(std::string(e.what()).find("NFP calculation stopped"), std::string::npos) << e.what();
    }
  }
  NfpTerminated.store(false);
  EXPECT_FALSE(TNFPCalculator::CalcNFP(star, star, false, ntExact, "star", "star").Paths.empty());
  EXPECT_FALSE(TNFPCalculator::CalcNFP(star, plate, true, ntExact, "star", "plate").Paths.empty());
}

// A plate's free area at spacing 0 holds one hole per island of placed parts, islands touching one
// another. The inner-fit region of a part in it resolves each obstacle on its own: no clipping call
// takes the loops of more than one (the figure stays that of a single island, whatever their
// number), and the region is the fit rectangle less the outer NFP of every island.
TEST(NFPCalculator, InnerFitResolvesEachObstacleOnItsOwn) {
  // A notched square (a placed part), tiled edge to edge on a 6 x 5 grid inside a 100 x 80 plate.
  auto island = [](double x, double y) {
    return Ring({{x, y}, {x + 10, y}, {x + 10, y + 10}, {x + 6, y + 10}, {x + 6, y + 4}, {x + 4, y + 4}, {x + 4, y + 10},
                 {x, y + 10}});
  };
  std::vector<TVPolyline2D> islands;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 5; ++j) islands.push_back(island(10 + 10 * i, 10 + 10 * j));
  const TVHPolygonList plate = List(RectRing(0, 0, 100, 80), islands);
  const TVHPolygonList part = List(LRing(7, 5, 1.5));

  const TNFP one = TNFPCalculator::CalcNFP(part, List(RectRing(0, 0, 100, 80), {islands[0]}), true, ntExact, "", "");
  const std::size_t single = NfpLargestInnerResolve();
  ASSERT_GT(single, 0u);
  ASSERT_FALSE(one.Paths.empty());
  const TNFP all = TNFPCalculator::CalcNFP(part, plate, true, ntExact, "", "");
  EXPECT_EQ(NfpLargestInnerResolve(), single) << "one clipping call resolved several islands";

  // The fit rectangle (0..93, 0..75) less the outer NFP of each island as a solid.
  TPaths obstacles;
  for (const TVPolyline2D& ring : islands) {
    const TPaths nfp = TNFPCalculator::CalcNFP(part, List(ring), false, ntExact, "", "").Paths;
    obstacles.insert(obstacles.end(), nfp.begin(), nfp.end());
  }
  const TPaths want = Op({Rect(0, 0, 93 * U, 75 * U)}, Op(obstacles, {}, ClipperLib::ctUnion), ClipperLib::ctDifference);
  ASSERT_FALSE(want.empty());
  EXPECT_LE(XorArea(all.Paths, want), 4.0 * (Perimeter(all.Paths) + Perimeter(want)));
  // On the islands there is no place; beside them there is room.
  EXPECT_LE(Winding(all.Paths, TIntPoint(30 * U, 30 * U)), 0);
  EXPECT_GT(Winding(all.Paths, TIntPoint(80 * U, 30 * U)), 0);
}
