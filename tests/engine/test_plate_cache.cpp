/*
 * Drives one plate model through placements, removals and requests, and checks which way of
 * computing it chooses for a part: in full, by groups, from a kept region or from the kept free
 * area. Where a region is stored, the test first asks with Select, and Store hands back the
 * placement count from that answer, so the two belong together with no placement in between. Later
 * tests check the free area's geometry and run choices, stores and placements from several
 * threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "ModelTestUtil.h"
#include "engine/PlateModel.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// A 1000 × 1000 plate and square parts of two part ids (shape ids 5 and 6).
class PlateCache : public ::testing::Test {
 protected:
  PlateCache()
      : FPlateHost(1, TVHPolygon(RectRing(0, 0, 1000, 1000))),
        FHostA(10, RectShape(0, 0, 5, 5)),
        FHostB(11, RectShape(0, 0, 5, 5)),
        FPlate(FPlateHost, 0, 0),
        FPartA(std::make_shared<TBasePart>(FHostA, 0, 5, 0.0)),
        FPartB(std::make_shared<TBasePart>(FHostB, 1, 6, 0.0)) {}

  TBaseNestedPartPtr Make(TBasePart& part, double x, double y) {
    const std::int64_t id = ++FNextId;
    return std::make_shared<TBaseNestedPart>(id, id, part.GetAnglePart(0), TPointL2D::FromPoint2D({x, y}));
  }
  // n parts on a grid, alternating the two part ids when both is set.
  void PlaceGrid(int n, bool both, bool optimizerE = true) {
    // FGridIndex runs on over calls, so a second call continues the grid and does not cover the
    // first. Columns wrap after 40: index 41 gives x = 10 + 1 × 20 = 30 and y = 10 + 1 × 20 = 30,
    // and being odd it takes part B when both is set.
    for (int i = 0; i < n; ++i, ++FGridIndex) {
      TBasePart& part = (both && FGridIndex % 2) ? *FPartB : *FPartA;
      FPlate.AddNestedPart(Make(part, 10 + (FGridIndex % 40) * 20, 10 + (FGridIndex / 40) * 20), optimizerE);
    }
  }
  std::int32_t Select(TBasePart& part, std::int32_t offset = 0, bool withPlateOffset = true, bool shrink = false,
                      TNFPType type = ntExact) {
    // Both outputs are reset first, so a test that reads FRec or finds FRemain empty sees this
    // answer and nothing left from an earlier one.
    FRemain.Clear();
    FRec = TCacheDRec();
    return FPlate.SelectOptimizer(*part.GetAnglePart(0), offset, withPlateOffset, shrink, type, TRect2D::Invalid(),
                                  FRec, FRemain);
  }
  bool Store(std::int64_t shapeId, std::int32_t offset = 0, bool withPlateOffset = true, bool shrink = false,
             TNFPType type = ntExact) {
    // A fixed triangle will do, since the tests look at a record's key, type and number of paths,
    // not at its shape.
    return FPlate.AddCacheD(shapeId, offset, 0, withPlateOffset, shrink, TNFP(TPaths{{{0, 0}, {10, 0}, {10, 10}}}, type),
                            FRec.PlacementCount());
  }

  TTestPlate FPlateHost;
  TTestPart FHostA, FHostB;
  TBasePlate FPlate;
  std::shared_ptr<TBasePart> FPartA, FPartB;
  std::int64_t FNextId = 0;
  int FGridIndex = 0;
  TCacheDRec FRec;
  TVHPolygonList FRemain;
};

}  // namespace

TEST_F(PlateCache, FreeAreaIsChosenOnCrowdedPlatesOfSeveralParts) {
  PlaceGrid(79, true);
  EXPECT_EQ(Select(*FPartA), ocFull);
  PlaceGrid(1, true);
  EXPECT_EQ(Select(*FPartA), ocCacheE);
  ASSERT_EQ(FRemain.Count(), 1u);
  // The region has the plate's outer ring and one ring for each obstacle: 1 + 80 = 81.
  EXPECT_EQ(FRemain[0].Count(), 81u);  // the plate with 80 obstacles
  EXPECT_EQ(FPlate.GetRemainPathOffset(), 0);
  // Another spacing no longer matches the free area's key.
  EXPECT_EQ(Select(*FPartA, 100), ocFull);
}

TEST_F(PlateCache, OnePartIdNeverChoosesTheFreeArea) {
  PlaceGrid(90, false);
  EXPECT_EQ(Select(*FPartA), ocFull);
  EXPECT_TRUE(FRemain.Empty());
}

TEST_F(PlateCache, TendencyTwoTakesTheFreeAreaOnAnEmptyPlate) {
  // With tendency 2 the number of parts does not matter here: the plate is empty and still hands
  // out its free area. A region stored for shape id 5 then goes before it.
  FPlate.SetCacheTendency(2);
  EXPECT_EQ(Select(*FPartA), ocCacheE);
  ASSERT_EQ(FRemain.Count(), 1u);
  EXPECT_NEAR(FRemain.BoundBox().xmax, 1000.0015, 1e-6);
  ASSERT_TRUE(Store(5));
  EXPECT_EQ(Select(*FPartA), ocCacheD);
}

TEST_F(PlateCache, RecordsWithManyLaterPartsAndGroups) {
  EXPECT_EQ(Select(*FPartA), ocFull);
  ASSERT_TRUE(Store(5));
  // Parts placed after the store do not void the record; they come back as the list still to be
  // taken into account, here 25.
  PlaceGrid(25, false);
  EXPECT_EQ(Select(*FPartA), ocCacheD);
  EXPECT_EQ(FRec.RemainNestedParts().size(), 25u);
  EXPECT_EQ(FRec.NFP().size(), 1u);
  EXPECT_EQ(FRec.NFPType(), ntExact);

  // The first list is what is placed, the second what stands for it in the NFP computation. The
  // counts below tell them apart: the record's remaining parts grow by two, from 25 to 27, while
  // the group returned for computing holds one.
  FPlate.AddNestedGroupParts({Make(*FPartB, 900, 900), Make(*FPartB, 910, 900)}, {Make(*FPartB, 900, 900)}, true);
  EXPECT_EQ(Select(*FPartA), ocGroupedFull);
  FPlate.SetCacheTendency(1);
  EXPECT_EQ(Select(*FPartA), ocCacheD);
  EXPECT_EQ(FRec.RemainNestedParts().size(), 27u);

  TBaseNestedPartList singles;
  std::vector<TBaseNestedPartList> groups;
  FPlate.GetNestedPartsForNFP(singles, groups);
  EXPECT_EQ(singles.size(), 25u);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].size(), 1u);
}

TEST_F(PlateCache, RecordsAnswerOnlyRequestsOfTheirKindAndType) {
  // The last row shows that types are not compared for equality: a type 3 record serves a type 2
  // request, but not the other way round. A mismatch of fit gap or margins leads to the full
  // computation.
  struct TCase {
    const char* name;
    bool storedWithPlateOffset, storedShrink;
    TNFPType storedType;
    bool askedWithPlateOffset, askedShrink;
    TNFPType askedType;
    std::int32_t expected;
  } cases[] = {
      {"same", true, false, ntExact, true, false, ntExact, ocCacheD},
      {"fit-gap record, plain request", true, true, ntExact, true, false, ntExact, ocFull},
      {"record without margins, request with", false, false, ntExact, true, false, ntExact, ocFull},
      {"type 2 record, type 3 request", true, false, ntFine, true, false, ntExact, ocFull},
      {"type 3 record, type 2 request", true, false, ntExact, true, false, ntFine, ocCacheD},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing drops the previous row's record, which could otherwise answer this row. The Select
    // after it reads the placement count that Store needs.
    FPlate.Clear();
    Select(*FPartA);
    ASSERT_TRUE(Store(5, 0, c.storedWithPlateOffset, c.storedShrink, c.storedType));
    EXPECT_EQ(Select(*FPartA, 0, c.askedWithPlateOffset, c.askedShrink, c.askedType), c.expected);
  }
}

TEST_F(PlateCache, RegionsOfOneShapeOnlyAndNoneAfterAPlacementMeanwhile) {
  Select(*FPartA);
  ASSERT_TRUE(Store(5));
  // The second store replaces the first although no part was placed in between: the plate keeps a
  // region for one shape id at a time.
  ASSERT_TRUE(Store(6));
  EXPECT_EQ(Select(*FPartA), ocFull);
  EXPECT_EQ(Select(*FPartB), ocCacheD);

  // A part placed between the choice and the store: the region would forget it.
  Select(*FPartA);
  PlaceGrid(1, false);
  // The placement raised the plate's count, so the count from the last Select no longer fits and
  // the store is refused.
  EXPECT_FALSE(Store(5));
  EXPECT_EQ(Select(*FPartA), ocFull);
}

TEST_F(PlateCache, RemovalClearsAllThreeCaches) {
  PlaceGrid(80, true);
  // A group, a record and a free area, the last two at offset 7, fill the three caches before the
  // removal.
  FPlate.AddNestedGroupParts({Make(*FPartB, 900, 900)}, {Make(*FPartB, 900, 900)}, true);
  FPlate.SetCacheTendency(1);
  Select(*FPartA);
  ASSERT_TRUE(Store(5, 7));
  FPlate.GetRemainShape(7, true, TRect2D::Invalid());
  // An area kept at offset 7 does not match 9. After the removal 9 does match, since no kept area
  // is left to conflict with it.
  EXPECT_FALSE(FPlate.CacheEMatchOffset(9, true));

  const TBaseNestedPartPtr first = FPlate.GetAllNestedParts().front();
  ASSERT_TRUE(FPlate.RemoveNestedPart(first));
  EXPECT_TRUE(FPlate.CacheEMatchOffset(9, false));
  EXPECT_EQ(FPlate.GetRemainPathOffset(), DEFAULT_CACHE_E_PART_OFFSET_VAL);
  FPlate.SetCacheTendency(3);
  // There are still 80 parts of two ids, enough for the free area by number, so the full
  // computation here is due to the removal.
  EXPECT_EQ(Select(*FPartA, 7), ocFull);  // no record, no group, free area not valid
  TBaseNestedPartList singles;
  std::vector<TBaseNestedPartList> groups;
  FPlate.GetNestedPartsForNFP(singles, groups);
  EXPECT_EQ(singles.size(), 80u);  // grouped parts count as single ones from now on
  EXPECT_TRUE(groups.empty());
  // The next free area is computed from the plate again.
  const TVHPolygonList remain = FPlate.GetRemainShape(0, true, TRect2D::Invalid());
  ASSERT_EQ(remain.Count(), 1u);
  EXPECT_EQ(remain[0].Count(), 81u);
}

TEST_F(PlateCache, AFullPlateStaysEmptyUntilAClear) {
  TTestPart bigHost(12, RectShape(-10, -10, 1010, 1010));
  auto big = std::make_shared<TBasePart>(bigHost, 2, 7, 0.0);
  EXPECT_TRUE(FPlate.CacheEMatchOffset(123, false));
  FPlate.AddNestedPart(Make(*big, 0, 0), true);
  // An empty result must hold on repeated requests, also at another offset. Taking it for an area
  // not yet computed and starting from the bare plate would bring back free space.
  EXPECT_TRUE(FPlate.GetRemainShape(0, true, TRect2D::Invalid()).Empty());
  EXPECT_TRUE(FPlate.GetRemainShape(0, true, TRect2D::Invalid()).Empty());
  EXPECT_TRUE(FPlate.GetRemainShape(50, false, TRect2D::Invalid()).Empty());
  FPlate.Clear();
  EXPECT_TRUE(FPlate.CacheEMatchOffset(123, false));
  EXPECT_EQ(FPlate.GetRemainShape(0, true, TRect2D::Invalid()).Count(), 1u);
}

TEST_F(PlateCache, FreeAreaFollowsPlacementsAndSubtractedShapes) {
  PlaceGrid(2, true);
  EXPECT_EQ(FPlate.GetRemainShape(0, true, TRect2D::Invalid())[0].Count(), 3u);
  PlaceGrid(1, true);  // recorded, subtracted at the next computation
  EXPECT_EQ(FPlate.GetRemainShape(0, true, TRect2D::Invalid())[0].Count(), 4u);
  // A pack added without recording, then subtracted as one path.
  FPlate.AddNestedPart(Make(*FPartA, 500, 500), false);
  FPlate.UpdateCacheEByNestedShapes(TPathUtils::CreatePath(RectRing(500, 500, 505, 505)), TRect2D::Invalid());
  EXPECT_EQ(FPlate.GetRemainShape(0, true, TRect2D::Invalid())[0].Count(), 5u);
  // Nothing is subtracted while no free area is kept.
  FPlate.ClearCacheE();
  FPlate.UpdateCacheEByNestedShapes(TPathUtils::CreatePath(RectRing(700, 700, 705, 705)), TRect2D::Invalid());
  EXPECT_EQ(FPlate.GetRemainPathOffset(), DEFAULT_CACHE_E_PART_OFFSET_VAL);
}

TEST(PlateCacheChips, PocketsInsideSmallObstaclesAreDropped) {
  // Without a valid smallest box the limit is an area of 100 × 100 = 10000: the 200 × 60 obstacle
  // has 12000 and its pocket counts as a second region, the 90 × 90 one has 8100 and loses its
  // pocket. A box of 150 × 150 raises the limit to 22500, above 12000. The side matters too: 1500
  // × 9 has 13500 but is too narrow.
  struct TCase {
    const char* name;
    TRect2D outer, hole, smallest;
    std::size_t polygons;
  } cases[] = {
      {"100 x 100 and more", {0, 0, 200, 60}, {50, 10, 150, 50}, TRect2D::Invalid(), 2},
      {"smallest part larger than the obstacle", {0, 0, 200, 60}, {50, 10, 150, 50}, {0, 0, 150, 150}, 1},
      {"smallest part smaller than the obstacle", {0, 0, 200, 60}, {50, 10, 150, 50}, {0, 0, 50, 50}, 2},
      {"area below 100 x 100", {0, 0, 90, 90}, {20, 20, 70, 70}, TRect2D::Invalid(), 1},
      {"side below 10", {0, 0, 1500, 9}, {50, 2, 1450, 7}, TRect2D::Invalid(), 1},
      {"side of 10", {0, 0, 1500, 10}, {50, 2, 1450, 7}, TRect2D::Invalid(), 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTestPlate plateHost(1, TVHPolygon(RectRing(0, 0, 3000, 3000)));
    TBasePlate plate(plateHost, 0, 0);
    TVHPolygonList shape = RectShape(c.outer.xmin, c.outer.ymin, c.outer.xmax, c.outer.ymax);
    shape[0].Add(RectRing(c.hole.xmin, c.hole.ymin, c.hole.xmax, c.hole.ymax));
    TTestPart host(1, shape);
    auto part = std::make_shared<TBasePart>(host, 0, 0, 0.0);
    plate.AddNestedPart(std::make_shared<TBaseNestedPart>(1, 1, part->GetAnglePart(0), TPointL2D(100000000, 100000000)),
                        true);
    EXPECT_EQ(plate.GetRemainShape(0, true, c.smallest).Count(), c.polygons);
  }
}

// Twelve outlines (integer units) from a strip layout on which the clipping tree hangs a free
// region's obstacle under a pocket of a small obstacle it does not lie in; with the tree as given,
// the obstacle went with the dropped pocket and the free area held a placed part.
TEST(PlateCacheChips, EveryObstacleStaysOutOfTheFreeArea) {
  const std::vector<std::vector<long long>> outlines = {
      {3513333, 1466667, 2413333, 1466667, 2313333, 1266667, 2413333, 1166667, 2413333, 966667, 2513333, 866667, 2913333, 966667, 3213333, 866667, 3513333, 966667, 3613333, 1166667},
      {3493333, 460000, 4593333, 460000, 4693333, 660000, 4593333, 760000, 4593333, 960000, 4493333, 1060000, 4093333, 960000, 3793333, 1060000, 3493333, 960000, 3393333, 760000},
      {3533333, 1406667, 4633333, 1406667, 4733333, 1606667, 4633333, 1706667, 4633333, 1906667, 4533333, 2006667, 4133333, 1906667, 3833333, 2006667, 3533333, 1906667, 3433333, 1706667},
      {4676666, 793334, 5376666, 893334, 5376666, 1293334, 4676666, 1493334, 4576666, 1293334, 4576666, 1193334, 4476666, 1093334, 4576666, 993334},
      {3633333, 1206667, 4433333, 1206667, 4433333, 1406667, 4233333, 1406667, 4033333, 1306667, 3933333, 1306667, 3833333, 1406667, 3533333, 1406667},
      {3881335, 2890666, 4281335, 2890666, 4281335, 2990666, 3881335, 2990666},
      {4653334, 2586666, 5053334, 2586666, 5053334, 2686666, 4653334, 2686666},
      {5196664, 3700000, 5596664, 3700000, 5596664, 3800000, 5196664, 3800000},
      {5393334, 2875000, 5793334, 2875000, 5793334, 2975000, 5393334, 2975000},
      {6168334, 3200000, 6568334, 3200000, 6568334, 3300000, 6168334, 3300000},
      {6193334, 3100000, 6593334, 3100000, 6593334, 3200000, 6193334, 3200000},
      {6193334, 3000000, 6593334, 3000000, 6593334, 3100000, 6193334, 3100000},
  };
  TTestPlate plateHost(1, TVHPolygon(RectRing(0, 0, 692, 40)));
  TBasePlate plate(plateHost, 0, 0);
  std::vector<std::unique_ptr<TTestPart>> hosts;
  std::vector<std::shared_ptr<TBasePart>> parts;
  TPaths placed;
  // Each outline is built twice, in plate units for the model and in integer units for the check
  // at the end. The first pair 3513333, 1466667 becomes (35.13333, 14.66667).
  for (std::size_t i = 0; i < outlines.size(); ++i) {
    TVPolyline2D ring;
    TPath path;
    for (std::size_t k = 0; k + 1 < outlines[i].size(); k += 2) {
      ring.Add(TPoint2D(outlines[i][k] / 1e5, outlines[i][k + 1] / 1e5));
      path.push_back(TIntPoint(outlines[i][k], outlines[i][k + 1]));
    }
    // The model's ring is closed by repeating its first point; the integer path stays open because
    // ClipperLib joins the last point to the first itself.
    ring.Add(ring[0]);
    placed.push_back(path);
    TVHPolygonList shape;
    shape.Add(TVHPolygon(ring));
    hosts.push_back(std::make_unique<TTestPart>(static_cast<std::int64_t>(i + 1), shape));
    parts.push_back(
        std::make_shared<TBasePart>(*hosts.back(), static_cast<std::int32_t>(i), static_cast<std::int64_t>(i + 1), 0.0));
    const auto id = static_cast<std::int64_t>(i + 1);
    plate.AddNestedPart(std::make_shared<TBaseNestedPart>(id, id, parts.back()->GetAnglePart(0), TPointL2D(0, 0)), true);
  }
  const TVHPolygonList free = plate.GetRemainShape(0, true, TRect2D::Invalid());
  // An empty free area would pass the overlap check below without showing anything.
  ASSERT_GT(free.Count(), 0u);
  TPaths freePaths;
  for (const TVHPolygon& polygon : free) TPathUtils::AppendPaths(polygon, freePaths, IntScale);
  // No free area inside any placed outline.
  const TPaths inside = TClipperUtils::Execute(ClipperLib::ctIntersection, freePaths, placed, ClipperLib::pftEvenOdd,
                                               ClipperLib::pftNonZero);
  double overlap = 0.0;
  // ClipperLib gives an area a sign by the path's direction; the absolute value keeps paths from
  // cancelling each other out.
  for (const TPath& p : inside) overlap += std::fabs(ClipperLib::Area(p));
  EXPECT_LT(overlap / 1e10, 1e-3);
}

TEST_F(PlateCache, ConcurrentChoicesStoresAndPlacements) {
  PlaceGrid(100, true);
  // Two threads choosing the free area of one crowded plate at once.
  std::vector<std::int32_t> answers(2, -1);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      // t is captured by value, as the loop changes it while the threads run. Each thread writes
      // its own element of answers, so the vector needs no lock.
      threads.emplace_back([&, t] {
        TCacheDRec rec;
        TVHPolygonList remain;
        answers[t] = FPlate.SelectOptimizer(*FPartA->GetAnglePart(0), 0, true, false, ntExact, TRect2D::Invalid(), rec,
                                            remain);
      });
    }
    for (auto& t : threads) t.join();
  }
  EXPECT_EQ(answers, (std::vector<std::int32_t>{ocCacheE, ocCacheE}));

  // NFP-style readers against a placing and removing writer.
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      TBasePart& part = t % 2 ? *FPartB : *FPartA;
      while (!stop.load()) {
        TCacheDRec rec;
        TVHPolygonList remain;
        const std::int32_t choice =
            FPlate.SelectOptimizer(*part.GetAnglePart(0), 0, true, false, ntExact, TRect2D::Invalid(), rec, remain);
        if (choice < 0 || choice > 3) ++bad;
        TBaseNestedPartList singles;
        std::vector<TBaseNestedPartList> groups;
        FPlate.GetNestedPartsForNFP(singles, groups);
        for (const auto& p : singles) {
          if (!p->AnglePart()) ++bad;
        }
        FPlate.AddCacheD(part.GetShapeId(), 0, 0, true, false, TNFP(TPaths(), ntExact), rec.PlacementCount());
        FPlate.GetSurroundingNestedParts(TRect2D(0, 0, 100, 100), 5.0);
      }
    });
  }
  for (int k = 0; k < 60; ++k) {
    const TBaseNestedPartPtr p = Make(k % 2 ? *FPartB : *FPartA, 10 + (k % 40) * 20, 700 + (k / 40) * 20);
    FPlate.AddNestedPart(p, true);
    // Every third part goes again at once, and the free area is cleared at k = 19, 39 and 59, so
    // the readers meet growth, removal and clearing.
    if (k % 3 == 0) FPlate.RemoveNestedPart(p);
    if (k % 20 == 19) FPlate.ClearCacheE();
  }
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
}
