// Edge-direction histograms and the per-run part information of the constructive packer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "special/PackerDirections.h"
#include "special/PackerGlobalInfo.h"
#include "special/PackerTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Checks the histograms that sum edge lengths by direction, and the information built from them
// for a packing run. A histogram splits its period into 1024 bins, so the period decides which
// edges fall together. Adding edges fills the raw bins, and a separate update selects the
// significant ones, which a later edge makes stale. The run information builds such histograms for
// each part, along with grown outlines and inner points.
constexpr double Pi = std::numbers::pi;

}  // namespace

TEST(DirectionSpace, BinsOfOppositeEdgesDependOnThePeriod) {
  // With period π an edge and its reverse share bin 0, giving 3 + 3 = 6. With 2π the reverse lies
  // half a period on, in bin 512.
  TDirectionDistribution half(Pi), full(2 * Pi);
  for (TDirectionDistribution* d : {&half, &full}) {
    d->AddEdge(TPoint2D(0, 0), TPoint2D(3, 0));
    d->AddEdge(TPoint2D(3, 0), TPoint2D(0, 0));
  }
  EXPECT_DOUBLE_EQ(half.RawData[0].Value, 6.0);
  EXPECT_DOUBLE_EQ(full.RawData[0].Value, 3.0);
  EXPECT_DOUBLE_EQ(full.RawData[512].Value, 3.0);
  EXPECT_DOUBLE_EQ(half.TotalLength, 6.0);
  // Ties go to the even neighbour; a full period and a tiny negative angle come back to bin 0.
  TDirectionSpace s{2 * Pi};
  EXPECT_EQ(s.ToIndex(2 * Pi), 0);
  EXPECT_EQ(s.ToIndex(-1e-9), 0);
  EXPECT_EQ(s.ToIndex(2 * Pi / 1024 * 0.5), 0);
  EXPECT_EQ(s.ToIndex(2 * Pi / 1024 * 1.5), 2);
  // One bin below zero wraps round to the last bin.
  EXPECT_EQ(s.ToIndex(-2 * Pi / 1024), 1023);
}

TEST(DirectionSpace, BinDistances) {
  // Distance is circular and scaled so that half the period, 512 bins, is 1. Bins 0 and 1023 are
  // therefore neighbours, 1/512 apart.
  EXPECT_DOUBLE_EQ(TDirectionSpace::Dist(0, 512), 1.0);
  EXPECT_DOUBLE_EQ(TDirectionSpace::Dist(0, 1023), 1.0 / 512);
  EXPECT_DOUBLE_EQ(TDirectionSpace::Dist(1023, 0), 1.0 / 512);
  EXPECT_DOUBLE_EQ(TDirectionSpace::Dist(5, 5), 0.0);
  TDirectionSpace s{Pi};
  EXPECT_THROW(s.GetCenter(1024), EAssertionFailed);
  // Centres are multiples of the bin width, with no half-bin shift: 512 · π / 1024 = π/2.
  EXPECT_DOUBLE_EQ(s.GetCenter(512), Pi / 2);
}

TEST(DirectionDistribution, SparseDataKeepsTheBinsAboveTheThreshold) {
  const double step = 2 * Pi / 1024;
  // Aims at the exact centre of a bin of the 2π period, so rounding cannot move the edge to a
  // neighbour. The length is passed separately from the unit vector.
  auto edge = [&](TDirectionDistribution& d, int bin, double len) {
    d.AddEdge(TPoint2D(std::cos(bin * step), std::sin(bin * step)), len);
  };
  TDirectionDistribution a(2 * Pi);
  edge(a, 3, 10.0);
  edge(a, 40, 1.0);
  edge(a, 700, 1.0);
  a.UpdateSparseData(50);  // threshold 12 / 50 = 0.24
  // Each length of 1 is above 0.24, so the short edges survive beside the long one.
  ASSERT_EQ(a.SparseData.size(), 3u);
  EXPECT_EQ(a.SparseData[0].Index, 3);
  EXPECT_EQ(a.SparseData[2].Index, 700);

  TDirectionDistribution b(2 * Pi);
  edge(b, 10, 100.0);
  edge(b, 20, 1.0);
  b.UpdateSparseData(50);  // threshold 2.02
  // The total is 101, and 101 / 50 = 2.02 drops the edge of length 1.
  ASSERT_EQ(b.SparseData.size(), 1u);
  EXPECT_EQ(b.SparseData[0].Index, 10);

  // Spread over more bins than MaxNum: farthest sampling picks MaxNum bins, sorted by bin.
  TDirectionDistribution c(2 * Pi);
  // Sixteen equal bins, 64 apart, so no length stands out and spacing alone decides. Four picks as
  // far apart as possible lie 1024 / 4 = 256 bins from each other.
  for (int i = 0; i < 16; ++i) edge(c, i * 64, 1.0);
  c.UpdateSparseData(4);
  ASSERT_EQ(c.SparseData.size(), 4u);
  EXPECT_EQ(c.SparseData[0].Index, 0);
  EXPECT_EQ(c.SparseData[1].Index, 256);
  EXPECT_EQ(c.SparseData[2].Index, 512);
  EXPECT_EQ(c.SparseData[3].Index, 768);

  // An edge added later empties the selection.
  edge(a, 5, 1.0);
  // The selection was filled above; it must be updated again before use, or it would miss the new
  // edge.
  EXPECT_TRUE(a.SparseData.empty());
}

TEST(DirectionDistribution, RemovingAnEdgeEmptiesItsBinAndEmptyIsAnError) {
  TDirectionDistribution d(Pi / 2);
  d.AddEdge(TPoint2D(0, 0), TPoint2D(5, 0));
  const double total = d.TotalLength;
  // The direction lies at 45°, the middle of the π/2 period, well away from the first edge in bin
  // 0. The length added is the given 7, not the vector's own.
  const TPoint2D v(2, 2);
  const int bin = d.Space.ToIndex(v.DirectionAngle());
  d.AddEdge(v, 7.0);
  // A negative length takes the edge out again. The bin's longest length returns to 0 and its
  // direction to the bin centre, while the total is back at the first edge's 5.
  d.AddEdge(v, -7.0);
  EXPECT_DOUBLE_EQ(d.RawData[bin].Value, 0.0);
  EXPECT_DOUBLE_EQ(d.RawData[bin].Maxl, 0.0);
  EXPECT_DOUBLE_EQ(d.RawData[bin].MaxlDir, d.Space.GetCenter(bin));
  EXPECT_DOUBLE_EQ(d.TotalLength, total);

  TDirectionDistribution empty(Pi);
  // With no length at all there is nothing to select from, and that is reported as an error
  // instead of an empty selection.
  EXPECT_EQ(ErrorText([&] { empty.UpdateSparseData(50); }), "Empty Distribution");
}

TEST(DirectionDistribution, FindMatchInGivesAtMostMaxNumAngles) {
  TDirectionDistribution a(2 * Pi), b(2 * Pi);
  for (int i = 0; i < 10; ++i) {
    a.AddEdge(TPoint2D(std::cos(i * 0.5), std::sin(i * 0.5)), 10.0 + i);
    b.AddEdge(TPoint2D(std::cos(i * 0.37 + 0.1), std::sin(i * 0.37 + 0.1)), 20.0 - i);
  }
  // Ten directions on each side offer far more than 12 pairings, so the limit is reached exactly.
  const std::vector<double> angles = a.FindMatchIn(b, 12, 0);
  EXPECT_EQ(angles.size(), 12u);
  for (double r : angles) {
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 2 * Pi);
  }
  // One direction each: one offset, one angle, the turn from a's edge onto b's.
  TDirectionDistribution c(2 * Pi), e(2 * Pi);
  c.AddEdge(TPoint2D(1, 0), 5.0);
  e.AddEdge(TPoint2D(0, 1), 5.0);
  const std::vector<double> one = c.FindMatchIn(e, 12, 0);
  ASSERT_EQ(one.size(), 1u);
  // The sign matters: the result turns c's direction (0) onto e's (π/2). The opposite reading
  // would give 3π/2.
  EXPECT_NEAR(one[0], Pi / 2, 1e-12);
}

TEST(PackingGlobalInformation, OutlineOffsetIsHalfTheLeastScaledWidth) {
  // The offset is in units of 1/100000: 4.5 / 2 · 100000 = 225000. For 4.50001 the half is
  // 225000.5, and the fraction is dropped. The heights exceed both widths, so they never decide.
  struct Case {
    double w1, w2;
    std::int64_t expected;
  } cases[] = {{10.0, 4.5, 225000}, {10.0, 4.50001, 225000}, {3.0, 7.0, 150000}};
  for (const Case& c : cases) {
    TPackerFixture f;
    TNestPartSuiteList parts{{f.Rect(c.w1, 40), 1}, {f.Rect(c.w2, 30), 2}};
    TPackingGlobalInformation info(parts, 1000, 500, 0.0);
    EXPECT_EQ(info.FOutLineOffset, c.expected) << c.w2;
    ASSERT_EQ(info.FOffsetParts.size(), 2u);
    // The second part grows by the common offset on both sides, even when the first part set it:
    // in the last case 7 + 2 · 1.5 = 10.
    const TRect2D grown = TPathUtils::BoundBox(info.FOffsetParts[1]);
    EXPECT_NEAR(grown.Width(), c.w2 + 2 * c.expected / 100000.0, 1e-4);
  }
  // With no part to lower it, the offset stays at half the largest 64-bit value, so it is no
  // usable distance here.
  TNestPartSuiteList none;
  TPackingGlobalInformation empty(none, 10, 10, 1.0);
  EXPECT_EQ(empty.FOutLineOffset, std::numeric_limits<std::int64_t>::max() / 2);
  EXPECT_TRUE(empty.FInnerPoints.empty());
}

TEST(PackingGlobalInformation, SquareHistogramsInnerPointsAndGapOutlines) {
  TPackerFixture f;
  TNestPart* square = f.Rect(100, 100);
  TNestPartSuiteList parts{{square, 3}};
  {
    TPackingGlobalInformation info(parts, 1000, 1000, 0.0);
    const TDirectionDistribution& d90 = info.FPartEdgeDirectionDistribution90[0];
    const TDirectionDistribution& d360 = info.FPartEdgeDirectionDistribution[0];
    const TDirectionDistribution& d180 = info.FPartEdgeDirectionDistribution180[0];
    // The four sides of 100 fall into one bin when a quarter turn is the period. Value is their
    // sum, 400, while Maxl is the longest single edge, 100.
    EXPECT_DOUBLE_EQ(d90.TotalLength, 400.0);
    EXPECT_DOUBLE_EQ(d90.RawData[0].Value, 400.0);
    EXPECT_DOUBLE_EQ(d90.RawData[0].Maxl, 100.0);
    EXPECT_DOUBLE_EQ(d360.TotalLength, 400.0);
    // Over a full turn each side has its own bin, a quarter of 1024 apart.
    for (int bin : {0, 256, 512, 768}) EXPECT_DOUBLE_EQ(d360.RawData[bin].Value, 100.0) << bin;
    // Over a half turn opposite sides pair up, giving 200 in each of two bins.
    EXPECT_DOUBLE_EQ(d180.RawData[0].Value, 200.0);
    EXPECT_DOUBLE_EQ(d180.RawData[512].Value, 200.0);
    // The constructor has already made the selection, so no update call is needed here.
    EXPECT_FALSE(d90.SparseData.empty());
    const TPoint2D inner = info.FInnerPoints[0];
    EXPECT_GT(inner.x, 0.0);
    EXPECT_LT(inner.x, 100.0);
    EXPECT_GT(inner.y, 0.0);
    EXPECT_LT(inner.y, 100.0);
    // Gap 0: the shape's own outer polyline, borrowed.
    EXPECT_EQ(&info.GapOffsetOutline(0), &TPackingGlobalInformation::OuterPolyline(square));
    // The outline compared above is the same object as the part's own, not a copy, and the cache
    // holds one entry for it.
    EXPECT_EQ(info.FKnownGapOffsetPaths->Count(), 1u);
  }
  EXPECT_EQ(TPackingGlobalInformation::OuterPolyline(square).VertexCount(), 4u);
  TPackingGlobalInformation gapped(parts, 1000, 1000, 2.0);
  EXPECT_NE(&gapped.GapOffsetOutline(0), &TPackingGlobalInformation::OuterPolyline(square));
  // The outline moves out by the whole gap on each side: 100 + 2 · 2 = 104.
  EXPECT_NEAR(gapped.GapOffsetOutline(0).BoundBox().Width(), 104.0, 1e-3);
}

TEST(PackingGlobalInformation, DegeneratePartFailsTheConstructor) {
  TPackerFixture f;
  TVHPolygonList dot;
  // Three equal points make edges of zero length, so the part's histogram stays empty.
  dot.Add(TVHPolygon(TVPolyline2D{TPoint2D(1, 1), TPoint2D(1, 1), TPoint2D(1, 1)}));
  TTestGroup shape(&f.Doc, dot);
  TNestPartSuiteList parts{{f.Rect(10, 10), 1}, {&shape, 1}};
  // One such part is enough: the sound rectangle before it does not help, and the histogram's
  // error leaves the constructor unchanged.
  EXPECT_EQ(ErrorText([&] { TPackingGlobalInformation info(parts, 100, 100, 0.0); }), "Empty Distribution");
}
