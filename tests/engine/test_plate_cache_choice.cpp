// The plate's choice of the free-area cache on a plate cut into many separate free regions.
#include <gtest/gtest.h>

#include <memory>

#include "ModelTestUtil.h"
#include "engine/PlateModel.h"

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

}  // namespace
