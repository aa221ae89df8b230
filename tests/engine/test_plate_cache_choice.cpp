// The plate's choice of the free-area cache on a plate cut into many separate free regions.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ModelTestUtil.h"
#include "engine/PlateModel.h"
#include "platform/nfp/NFPCalculator.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Bars across the whole height of a 1000 × 1000 plate, of two part ids in turn, cut its free
// area into one region more than there are bars.
TEST(PlateCacheChoice, MoreThanAHundredFreeRegionsTakeTheFullComputation) {
  struct TCase {
    int Bars;
    std::int32_t Choice;
    std::size_t Regions;
  };
  const TCase cases[] = {{99, ocCacheE, 100}, {100, ocFull, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bars);
    TTestPlate plateHost(1, TVHPolygon(RectRing(0, 0, 1000, 1000)));
    TTestPart hostA(10, RectShape(0, 0, 2, 1010)), hostB(11, RectShape(0, 0, 2, 1010));
    TTestPart probeHost(12, RectShape(0, 0, 1, 1));
    TBasePlate plate(plateHost, 0, 0);
    auto barA = std::make_shared<TBasePart>(hostA, 0, 5, 0.0);
    auto barB = std::make_shared<TBasePart>(hostB, 1, 6, 0.0);
    auto probe = std::make_shared<TBasePart>(probeHost, 2, 7, 0.0);
    for (int k = 0; k < c.Bars; ++k) {
      TBasePart& bar = k % 2 ? *barB : *barA;
      plate.AddNestedPart(std::make_shared<TBaseNestedPart>(k + 1, k + 1, bar.GetAnglePart(0),
                                                            TPointL2D::FromPoint2D({5.0 + 9.0 * k, -5.0})),
                          true);
    }
    TCacheDRec rec;
    TVHPolygonList remain;
    EXPECT_EQ(plate.SelectOptimizer(*probe->GetAnglePart(0), 0, true, false, ntExact, TRect2D::Invalid(), rec, remain),
              c.Choice);
    EXPECT_EQ(remain.Count(), c.Regions);
  }
}

TVHPolygonList Outline(std::vector<TPoint2D> points) {
  points.push_back(points.front());
  TVHPolygonList list;
  list.Add(TVHPolygon(TVPolyline2D(std::move(points))));
  return list;
}

// A comb: a bar Teeth units long and 1 high with a tooth 0.5 wide and 2 high on every unit.
TVHPolygonList Comb(int Teeth) {
  std::vector<TPoint2D> points{{0, 0}, {static_cast<double>(Teeth), 0}};
  for (int k = Teeth - 1; k >= 0; --k) {
    const double x = k;
    points.insert(points.end(), {{x + 0.75, 1}, {x + 0.75, 3}, {x + 0.25, 3}, {x + 0.25, 1}});
  }
  return Outline(points);
}

// Parts placed edge to edge (spacing 0) merge in the free area into islands of long outlines. The
// inner-fit region of a part of many corners in it would resolve a convolution of about the
// product of their vertices, so the plate leaves such a part to the full computation (the cached
// NFPs of the placed parts united); a part of few corners still takes the free area.
TEST(PlateCacheChoice, LongIslandOutlinesLeaveAPartOfManyCornersToTheFullComputation) {
  TTestPlate plateHost(1, TVHPolygon(RectRing(0, 0, 1000, 1000)));
  const TVHPolygonList notched = Outline({{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}});
  TTestPart hostA(10, notched), hostB(11, notched);
  TTestPart smallHost(12, RectShape(0, 0, 1, 1)), combHost(13, Comb(100));
  TBasePlate plate(plateHost, 0, 0);
  auto a = std::make_shared<TBasePart>(hostA, 0, 5, 0.0);
  auto b = std::make_shared<TBasePart>(hostB, 1, 6, 0.0);
  auto small = std::make_shared<TBasePart>(smallHost, 2, 7, 0.0);
  auto comb = std::make_shared<TBasePart>(combHost, 3, 8, 0.0);
  // Eight rows of ten notched squares, each row one island.
  for (int k = 0; k < 80; ++k) {
    TBasePart& part = k % 2 ? *b : *a;
    const TPoint2D at(100.0 + 10.0 * (k % 10), 100.0 + 50.0 * (k / 10));
    plate.AddNestedPart(std::make_shared<TBaseNestedPart>(k + 1, k + 1, part.GetAnglePart(0), TPointL2D::FromPoint2D(at)),
                        true);
  }
  TCacheDRec rec;
  TVHPolygonList remain;
  ASSERT_EQ(plate.SelectOptimizer(*small->GetAnglePart(0), 0, true, false, ntExact, TRect2D::Invalid(), rec, remain),
            ocCacheE);
  ASSERT_EQ(remain.Count(), 1u);
  EXPECT_EQ(remain[0].Count(), 9u);  // the plate and its eight islands
  const std::size_t limit = 1000000;
  EXPECT_GT(TNFPCalculator::InnerFitSegments(*comb->GetAnglePart(0)->OriHPolygons(), remain, limit), 30000u);
  EXPECT_LT(TNFPCalculator::InnerFitSegments(*small->GetAnglePart(0)->OriHPolygons(), remain, limit), 1000u);

  // The bound holds however the free area was chosen: by the thresholds, or by the tendency 2
  // that takes the free area whenever no region of the part's shape is kept.
  for (const std::int32_t tendency : {3, 2}) {
    SCOPED_TRACE(tendency);
    plate.SetCacheTendency(tendency);
    TVHPolygonList none;
    EXPECT_EQ(plate.SelectOptimizer(*comb->GetAnglePart(0), 0, true, false, ntExact, TRect2D::Invalid(), rec, none),
              ocFull);
    EXPECT_TRUE(none.Empty());
    TVHPolygonList some;
    EXPECT_EQ(plate.SelectOptimizer(*small->GetAnglePart(0), 0, true, false, ntExact, TRect2D::Invalid(), rec, some),
              ocCacheE);
    EXPECT_EQ(some.Count(), 1u);
  }
}

}  // namespace
