// The inner-fit rectangle, the left point of a region at a height and the lattice of positions in
// a region.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/geometry/CornerPos.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/nfp/NestAlgo.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

namespace {

TPath IntRect(double x0, double y0, double x1, double y1, bool ccw = true) {
  TPath p{TPathUtils::CreateIntPoint({x0, y0}), TPathUtils::CreateIntPoint({x1, y0}),
          TPathUtils::CreateIntPoint({x1, y1}), TPathUtils::CreateIntPoint({x0, y1})};
  if (!ccw) ClipperLib::ReversePath(p);
  return p;
}

}  // namespace

TEST(RegionLattice, CalcRectInnerNfp) {
  const TRect2D plate(10, 20, 110, 70);
  const TPaths fit = TPartNFP::CalcRectInnerNfp(plate, TRect2D(0, 0, 30, 10));
  ASSERT_EQ(fit.size(), 1u);
  EXPECT_TRUE(ClipperLib::Orientation(fit[0]));
  const TIntRect box = TPathUtils::IntBoundbox(fit);
  EXPECT_EQ(box.left, ToIntCoord(10));
  EXPECT_EQ(box.right, ToIntCoord(80));
  EXPECT_EQ(box.top, ToIntCoord(20));
  EXPECT_EQ(box.bottom, ToIntCoord(60));
  // The rectangle's own origin is the reference point.
  EXPECT_EQ(TPathUtils::IntBoundbox(TPartNFP::CalcRectInnerNfp(plate, TRect2D(-5, -5, 5, 5))).left, ToIntCoord(15));
  // Too large, an exact fit in one direction, or an invalid rectangle: no region.
  EXPECT_TRUE(TPartNFP::CalcRectInnerNfp(plate, TRect2D(0, 0, 101, 10)).empty());
  EXPECT_TRUE(TPartNFP::CalcRectInnerNfp(plate, TRect2D(0, 0, 100, 10)).empty());
  EXPECT_TRUE(TPartNFP::CalcRectInnerNfp(plate, TRect2D::Invalid()).empty());
}

TEST(RegionLattice, LeftTopPoints) {
  // A region whose left side leans: (0,0) (100,0) (100,100) (50,100).
  const TPath lean{TPathUtils::CreateIntPoint({0, 0}), TPathUtils::CreateIntPoint({100, 0}),
                   TPathUtils::CreateIntPoint({100, 100}), TPathUtils::CreateIntPoint({50, 100})};
  struct TCase {
    double Y, Band;
    std::int32_t Index;
    double X, PY;
  };
  for (const TCase c : {TCase{50, 5, 3, 22.5, 45},      // on the leaning edge, its lowest point in the band
                        TCase{0, 1, 0, 0, 0},            // the vertex itself
                        TCase{100, 0, 3, 50, 100},       // the top-left vertex
                        TCase{150, 10, -1, 0, 0},        // nothing in the band
                        TCase{50, -1, -1, 0, 0}}) {      // a negative band
    std::int32_t index = 7;
    const TIntPoint p = LeftTopPoint(lean, ToIntCoord(c.Y), ToIntCoord(c.Band), index);
    EXPECT_EQ(index, c.Index) << c.Y;
    if (index >= 0) {
      EXPECT_EQ(p.X, ToIntCoord(c.X)) << c.Y;
      EXPECT_EQ(p.Y, ToIntCoord(c.PY)) << c.Y;
    }
  }
  // A vertical left side answers the point at the height itself.
  std::int32_t index = -1;
  const TIntPoint p = LeftTopPoint(IntRect(0, 0, 100, 80), ToIntCoord(30), ToIntCoord(5), index);
  EXPECT_EQ(p.X, 0);
  EXPECT_EQ(p.Y, ToIntCoord(30));
  EXPECT_EQ(index, 3);
  // The vertex form: left-most, then top-most.
  const TIntPoint lt = TPathUtils::LeftTopPoint(IntRect(0, 0, 100, 80));
  EXPECT_EQ(lt.X, 0);
  EXPECT_EQ(lt.Y, ToIntCoord(80));
}

TEST(RegionLattice, ArrayNestGridOrderAndLimit) {
  const TPaths region{IntRect(0, 0, 90, 40)};
  std::int32_t line = 0;
  const TVPoint2DList all = ArrayNest(region, {0, 40}, true, {10, 0}, {0, 10}, INT_MAX, &line);
  ASSERT_EQ(all.size(), 50u);  // 10 × 5, both boundaries included
  EXPECT_EQ(line, 10);
  EXPECT_EQ(all.front(), TPoint2D(0, 40));  // the top line first, left to right
  EXPECT_EQ(all[1], TPoint2D(10, 40));
  EXPECT_EQ(all[10], TPoint2D(0, 30));
  EXPECT_EQ(all.back(), TPoint2D(90, 0));
  // From the bottom the lines come the other way, after the start; the vector's sign does not
  // matter.
  const TVPoint2DList up = ArrayNest(region, {0, 40}, false, {10, 0}, {0, -10}, INT_MAX);
  ASSERT_EQ(up.size(), 50u);
  EXPECT_EQ(up.front(), TPoint2D(0, 40));
  EXPECT_EQ(up[1], TPoint2D(0, 0));
  EXPECT_EQ(up[41], TPoint2D(10, 40));  // the top line without its start
  // A limit cuts the list; a limit below 1 gives nothing.
  EXPECT_EQ(ArrayNest(region, {0, 40}, true, {10, 0}, {0, 10}, 13).size(), 13u);
  EXPECT_TRUE(ArrayNest(region, {0, 40}, true, {10, 0}, {0, 10}, 0).empty());
  // A staggered lattice reaches back left of the start on its lower lines.
  const TVPoint2DList stagger = ArrayNest(region, {5, 40}, true, {10, 0}, {5, -10}, INT_MAX);
  EXPECT_EQ(stagger.size(), 9u + 10u + 9u + 10u + 9u);
}

TEST(RegionLattice, ArrayNestLinesHolesAndFaults) {
  // A zero or parallel second vector gives the one line through the start.
  const TPaths region{IntRect(0, 0, 90, 40)};
  EXPECT_EQ(ArrayNest(region, {0, 20}, true, {10, 0}, {0, 0}, 999).size(), 10u);
  EXPECT_EQ(ArrayNest(region, {0, 20}, true, {10, 0}, {20, 0}, 999).size(), 10u);
  EXPECT_EQ(ArrayNest(region, {0, 20}, true, {0, 0}, {0, 0}, 999).size(), 1u);
  EXPECT_TRUE(ArrayNest(region, {-50, 20}, true, {0, 0}, {0, 0}, 999).empty());
  // A hole (negative path) removes its inner lattice points but keeps those on its boundary.
  TPaths holed{IntRect(0, 0, 90, 40), IntRect(25, 5, 65, 35, false)};
  // Inner points of the hole: x in 30..60 (4), y in 10..30 (3).
  EXPECT_EQ(ArrayNest(holed, {0, 40}, true, {10, 0}, {0, 10}, INT_MAX).size(), 50u - 12u);
  // A region given all clockwise reads the same.
  EXPECT_EQ(ArrayNest({IntRect(0, 0, 90, 40, false)}, {0, 40}, true, {10, 0}, {0, 10}, INT_MAX).size(), 50u);
  // A point a hair outside the boundary (within 2 integer units) still counts.
  EXPECT_EQ(ArrayNest(region, {0, 40.00001}, true, {10, 0}, {0, 10}, INT_MAX).size(), 50u);
  EXPECT_THROW(ArrayNest(region, {0, 0}, true, {1e-6, 0}, {0, 1e-6}, INT_MAX), ENestError);
  EXPECT_THROW(ArrayNest(region, {0, 0}, true, {std::nan(""), 0}, {0, 1}, INT_MAX), ENestError);
}

TEST(RegionLattice, RightTopPointsMirrorTheLeftOnes) {
  // A region with a leaning right side is the mirror of one with a leaning left side: the right
  // point of the one is the mirrored left point of the other, with the same index.
  const TPath lean{TPathUtils::CreateIntPoint({0, 0}), TPathUtils::CreateIntPoint({100, 0}),
                   TPathUtils::CreateIntPoint({100, 100}), TPathUtils::CreateIntPoint({50, 100})};
  TPath mirrored = lean;
  for (TIntPoint& p : mirrored) p.X = -p.X;
  for (const double y : {50.0, 0.0, 100.0, 150.0, 37.5})
    for (const double band : {0.0, 1.0, 5.0, 12.5, -1.0}) {
      std::int32_t li = 7, ri = 7;
      const TIntPoint l = LeftTopPoint(lean, ToIntCoord(y), ToIntCoord(band), li);
      const TIntPoint r = RightTopPoint(mirrored, ToIntCoord(y), ToIntCoord(band), ri);
      EXPECT_EQ(ri, li) << y << " " << band;
      EXPECT_EQ(r, li < 0 ? TIntPoint(0, 0) : TIntPoint(-l.X, l.Y)) << y << " " << band;
    }
  std::int32_t index = 7;
  EXPECT_EQ(RightTopPoint(mirrored, ToIntCoord(50), ToIntCoord(5), index), TPathUtils::CreateIntPoint({-22.5, 45}));
  EXPECT_EQ(index, 3);
}

TEST(RegionLattice, ArrayNestFromCornerPositions) {
  // An L region: a foot 30 wide and 10 high, a leg 10 wide up to 40.
  const TPaths l{{TPathUtils::CreateIntPoint({0, 0}), TPathUtils::CreateIntPoint({30, 0}),
                  TPathUtils::CreateIntPoint({30, 10}), TPathUtils::CreateIntPoint({10, 10}),
                  TPathUtils::CreateIntPoint({10, 40}), TPathUtils::CreateIntPoint({0, 40})}};
  EXPECT_EQ(CornerPos::BottomLeftPos(l), TPathUtils::CreateIntPoint({0, 0}));
  EXPECT_EQ(CornerPos::LeftTopPos(l), TPathUtils::CreateIntPoint({0, 40}));
  // The rest pass: start at the corner, one vector, the zero second vector, at most 999.
  const TPoint2D start = TPathUtils::CreatePoint2D(CornerPos::BottomRightPos(l));
  std::int32_t line = 0;
  const TVPoint2DList row = ArrayNest(l, start, false, {-7, 0}, {0, 0}, 999, &line);
  EXPECT_EQ(row, (TVPoint2DList{{30, 0}, {2, 0}, {9, 0}, {16, 0}, {23, 0}}));  // the start first
  EXPECT_EQ(line, 5);  // one line
  const TVPoint2DList column = ArrayNest(l, TPathUtils::CreatePoint2D(CornerPos::LeftTopPos(l)), false, {0, -15},
                                         {0, 0}, 999);
  EXPECT_EQ(column, (TVPoint2DList{{0, 40}, {0, 10}, {0, 25}}));
  EXPECT_EQ(ArrayNest(l, TPathUtils::CreatePoint2D(CornerPos::BottomLeftPos(l)), false, {1, 0}, {0, 0}, 999).size(),
            31u);
  EXPECT_EQ(ArrayNest(l, start, false, {1, 0}, {0, 0}, 4), (TVPoint2DList{{30, 0}, {0, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(ArrayNest(l, start, false, {1, 0}, {0, 0}, 1), (TVPoint2DList{{30, 0}}));
  // A start outside the region is no position; the lattice through it still is.
  EXPECT_EQ(ArrayNest(l, {5, -1}, false, {0, 1}, {0, 0}, 999).front(), TPoint2D(5, 0));
  // An empty region: the corner is the far point, and nothing is laid from it.
  const TIntPoint none = CornerPos::BottomLeftPos({});
  EXPECT_TRUE(ArrayNest({}, TPathUtils::CreatePoint2D(none), false, {1, 0}, {0, 0}, 999).empty());
  EXPECT_TRUE(ArrayNest(l, TPathUtils::CreatePoint2D(none), false, {1, 0}, {0, 0}, 999).empty());
}

TEST(RegionLattice, PartsPackNfpMovesTheOutlinesTogether) {
  TVHPolygonList outlines;
  outlines.Add(TVHPolygon(TVPolyline2D::FromRect({0, 0, 10, 10})));
  outlines.Add(TVHPolygon(TVPolyline2D::FromRect({20, 0, 30, 10})));
  TVHPolygonList container;
  container.Add(TVHPolygon(TVPolyline2D::FromRect({0, 0, 100, 50})));
  const TNFP inner = TPartsPackNFP::CalcNFP(outlines, container, true, ntFine);
  EXPECT_EQ(inner.NFPType, ntFine);
  ASSERT_EQ(inner.Paths.size(), 1u);
  const TIntRect box = TPathUtils::IntBoundbox(inner.Paths);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, ToIntCoord(70));
  EXPECT_EQ(box.bottom, ToIntCoord(40));
  EXPECT_DOUBLE_EQ(TPathUtils::Area(inner.Paths, 1), 70.0 * 40.0 * 1e10);
  // Outlines that cannot fit together give no region, with the type asked.
  TVHPolygonList wide = outlines;
  wide.Add(TVHPolygon(TVPolyline2D::FromRect({95, 0, 105, 10})));
  const TNFP none = TPartsPackNFP::CalcNFP(wide, container, true, ntCoarse);
  EXPECT_TRUE(none.Paths.empty());
  EXPECT_EQ(none.NFPType, ntCoarse);
}
