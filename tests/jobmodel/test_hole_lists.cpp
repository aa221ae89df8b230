// Hole and remnant lists: NFP regions and free regions inside the holes of placed parts.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "jobmodel/plates/HoleNFPList.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/PlateTestUtil.h"
#include "platform/geometry/PathUtils.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

using TIdx = std::vector<std::int32_t>;

TPaths Region(double x0, double y0, double x1, double y1) {
  return {TPath{TPathUtils::CreateIntPoint({x0, y0}), TPathUtils::CreateIntPoint({x1, y0}),
                TPathUtils::CreateIntPoint({x1, y1}), TPathUtils::CreateIntPoint({x0, y1})}};
}

TVHPolygonList FrameList() {
  TVHPolygon frame(RectRing(0, 0, 60, 60));
  frame.Add(RectRing(10, 10, 50, 50));
  TVHPolygonList list;
  list.Add(frame);
  return list;
}

// Two 60 × 60 frames with 40 × 40 holes on a 300 × 200 plate: frame A at (5, 5) (hole 15..55),
// frame B at (100, 5) (hole 110..150); A may be banned from hole filling.
struct THoleScene {
  explicit THoleScene(bool banA) {
    TNsPartParam banned;
    banned.NoInnerNest = banA;
    HostA = std::make_shared<THostPart>(f.Engine, FrameList(), 1, banned);
    HostB = std::make_shared<THostPart>(f.Engine, FrameList(), 1);
    FrameA = std::make_unique<TNestPart>(&f.Doc, HostA, false, 0.0, false, false);
    FrameB = std::make_unique<TNestPart>(&f.Doc, HostB, false, 0.0, false, false);
    Plate = RectPlate(f.Doc, 300, 200);
    Plate->AddNestedPart(Owner.Add(std::make_unique<TNestedPart>(nullptr, FrameA.get(), TPoint2D(5, 5), 0.0)), false);
    Plate->AddNestedPart(Owner.Add(std::make_unique<TNestedPart>(nullptr, FrameB.get(), TPoint2D(100, 5), 0.0)),
                         false);
  }
  TJobFixture f;
  TNestedParts Owner;
  std::shared_ptr<THostPart> HostA, HostB;
  std::unique_ptr<TNestPart> FrameA, FrameB;
  std::unique_ptr<TNestPlate> Plate;
};

// 0 outside, 1 in A's hole, 2 in A's hole near 1, 3 in A's hole far from 1, 4 in B's hole.
TPathsList SceneRegions() {
  return {Region(200, 100, 250, 150), Region(15, 15, 16, 16), Region(20, 20, 21, 21), Region(40, 40, 45, 45),
          Region(115, 15, 116, 16)};
}

}  // namespace

TEST(HoleLists, HoleRegionsToTry) {
  THoleScene s(false);
  const TPathsList nfps = SceneRegions();
  struct TCase {
    std::int32_t Amount;
    bool FirstOnly, SortByCorner;
    TIdx Expected;
  };
  for (const TCase& c : {TCase{100, false, false, {1, 3, 4}},  // 2 lies within 1's grown box
                         TCase{100, true, false, {1}},
                         TCase{2, false, false, {1, 3}},  // stops after two
                         TCase{100, false, true, {3, 1, 4}}}) {
    auto piece = RectPart(s.f.Doc, 10, 10, c.Amount);
    EXPECT_EQ(GetHoleNFPList(nfps, *s.Plate, *piece, 0.0, c.FirstOnly, c.SortByCorner), c.Expected)
        << c.Amount << c.FirstOnly << c.SortByCorner;
  }
  // The gap grows the kept-off box: with gap 20 region 3 is too near region 1.
  auto spaced = RectPart(s.f.Doc, 10, 10, 100, 20.0);
  EXPECT_EQ(GetHoleNFPList(nfps, *s.Plate, *spaced, 0.0, false, false), (TIdx{1, 4}));
}

TEST(HoleLists, PartHoleRegionsAndTheirDeletion) {
  THoleScene s(true);
  auto piece = RectPart(s.f.Doc, 10, 10);
  const TPathsList nfps = SceneRegions();
  TNestPartShapes onlyB;
  onlyB.Add(s.FrameB.get());
  const TNestPartShapes none;
  struct TCase {
    const TNestPartShapes* Shapes;
    TIdx Expected;
  };
  for (const TCase& c : {TCase{nullptr, {1, 2, 3, 4}}, TCase{&onlyB, {4}}, TCase{&none, {}}})
    EXPECT_EQ(GetPartHoleList(nfps, *s.Plate, *piece, 0.0, c.Shapes), c.Expected) << c.Expected.size();

  // Regions 2 and 5 of seven lie in holes: five stay in their order.
  TPathsList seven{Region(200, 100, 201, 101), Region(210, 100, 211, 101), Region(20, 20, 21, 21),
                   Region(220, 100, 221, 101), Region(230, 100, 231, 101), Region(120, 20, 121, 21),
                   Region(240, 100, 241, 101)};
  TPathsList copy = seven;
  EXPECT_EQ(DeletePartHoleNFP(copy, *s.Plate, *piece, 0.0, nullptr), 2);
  EXPECT_EQ(copy, (TPathsList{seven[0], seven[1], seven[3], seven[4], seven[6]}));
  // Only frame A is banned from hole filling.
  copy = seven;
  EXPECT_EQ(DeletePartHoleNFPIfExit(copy, *s.Plate, *piece, 0.0), 1);
  EXPECT_EQ(copy.size(), 6u);
  EXPECT_EQ(copy[4], seven[5]);
}

TEST(HoleLists, RemnantRegions) {
  THoleScene s(true);
  auto region = [](double x0, double y0, double x1, double y1) { return TVHPolygon(RectRing(x0, y0, x1, y1)); };
  // In A's hole, outside, a sliver in A's hole (too narrow for an inner point: its box centre is
  // used), a sliver outside, in B's hole.
  TVHPolygonList regions(std::vector<TVHPolygon>{region(20, 20, 50, 50), region(200, 100, 250, 150),
                                                 region(30, 20, 30.001, 50), region(200, 20, 200.001, 50),
                                                 region(115, 15, 145, 45)});
  TNestPartShapes all;
  all.Add(s.FrameA.get());
  all.Add(s.FrameB.get());
  EXPECT_EQ(GetPartRemenantList(regions, *s.Plate, all), (TIdx{0, 2, 4}));
  EXPECT_TRUE(GetPartRemenantList(regions, *s.Plate, TNestPartShapes()).empty());
  EXPECT_EQ(DeletePartHoleBanned(regions, *s.Plate), 2);  // only A's
  ASSERT_EQ(regions.Count(), 3u);
  EXPECT_NEAR(regions[2].BoundBox().xmin, 115.0, 1e-9);
}

TEST(HoleLists, PlateWithoutPlacedParts) {
  TJobFixture f;
  auto plate = RectPlate(f.Doc, 300, 200);
  auto piece = RectPart(f.Doc, 10, 10);
  TPathsList nfps = SceneRegions();
  TVHPolygonList regions;
  regions.Add(TVHPolygon(RectRing(20, 20, 50, 50)));
  TNestPartShapes shapes;
  shapes.Add(piece.get());
  EXPECT_TRUE(GetHoleNFPList(nfps, *plate, *piece, 0.0, false, true).empty());
  EXPECT_TRUE(GetPartHoleList(nfps, *plate, *piece, 0.0, nullptr).empty());
  EXPECT_TRUE(GetPartRemenantList(regions, *plate, shapes).empty());
  EXPECT_EQ(DeletePartHoleNFP(nfps, *plate, *piece, 0.0, nullptr), 0);
  EXPECT_EQ(DeletePartHoleNFPIfExit(nfps, *plate, *piece, 0.0), 0);
  EXPECT_EQ(DeletePartHoleBanned(regions, *plate), 0);
  EXPECT_EQ(nfps.size(), 5u);
  EXPECT_EQ(regions.Count(), 1u);
  // An empty region and a null plate have no host part.
  EXPECT_EQ(piece->NFPIsNested(TPaths(), plate.get(), 0.0), -1);
  EXPECT_EQ(piece->NFPIsNested(Region(0, 0, 1, 1), nullptr, 0.0), -1);
}
