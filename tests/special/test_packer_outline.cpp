// The nested outline of the constructive packer: free and plate mode, distance bounds and the
// frontier, the offset cache, the search structures and the NFP against the frontier.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "jobmodel/plates/NestPlate.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "special/PackerOutline.h"
#include "special/PackerTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// A 3 × 3 grid of 10 × 10 squares meeting edge to edge, from the origin.
std::vector<TNestedPart*> Grid(TPackerFixture& f, TNestPartShape* square) {
  std::vector<TNestedPart*> parts;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) parts.push_back(f.Place(square, 10.0 * i, 10.0 * j));
  return parts;
}

void AddAll(TNestedOutline& outline, const std::vector<TNestedPart*>& parts) {
  TNestedParts list(false);
  for (TNestedPart* p : parts) list.Add(p);
  outline.Add(list);
}

}  // namespace

TEST(NestedOutline, FreeModeJoinsPartsCloserThanTwiceTheOffset) {
  struct Case {
    double x;
    std::size_t rings;
  } cases[] = {{11.5, 1}, {13.0, 2}};
  for (const Case& c : cases) {
    TPackerFixture f;
    TNestPart* square = f.Rect(10, 10);
    TNestedOutline outline(1.0, 5.0);
    EXPECT_EQ(outline.FOutline, nullptr);
    EXPECT_EQ(outline.FOffsetOutline, nullptr);
    AddAll(outline, {f.Place(square, 0, 0), f.Place(square, c.x, 0)});
    ASSERT_NE(outline.FOutline, nullptr);
    EXPECT_EQ(outline.FOutline->Count(), c.rings) << c.x;
    EXPECT_EQ(outline.FOffsetOutline->Count(), c.rings) << c.x;
    // The outline is the parts' union shrunk back: the hull of both parts' extent.
    TRect2D box = (*outline.FOutline)[0].BoundBox();
    if (c.rings == 2) box.Extend((*outline.FOutline)[1].BoundBox());
    EXPECT_NEAR(box.xmin, 0.0, 1e-4);
    EXPECT_NEAR(box.xmax, c.x + 10.0, 1e-4);
    for (TNestedPart* p : outline.NestedParts()) EXPECT_TRUE(outline.IsFrontierPart(p));
  }
}

TEST(NestedOutline, PlateCoveredByOnePartLeavesNoOutline) {
  TPackerFixture f;
  TNestPart* big = f.Rect(10, 10);
  TNestedOutline outline(1.0, TRect2D(0, 0, 10, 10), 3.0);
  EXPECT_TRUE(outline.InPlate());
  EXPECT_TRUE(outline.RectanglePlate());
  EXPECT_FALSE(outline.OffsetOutlinePath().empty());
  EXPECT_EQ(outline.FOutline, nullptr);
  TNestedPart* p = f.Place(big, 0, 0);
  outline.Add(p);
  ASSERT_NE(outline.FOutline, nullptr);
  EXPECT_TRUE(outline.FOutline->Empty());
  EXPECT_EQ(outline.OutlineEdges().Count(), 0u);
  ASSERT_NE(outline.DistanceInfo(p), nullptr);
  EXPECT_DOUBLE_EQ(outline.DistanceInfo(p)->DistanceLB, 3.0 + 1e-6);
  EXPECT_FALSE(outline.IsFrontierPart(p));
}

TEST(NestedOutline, PlateModeOutlineIsTheFreeSpace) {
  TPackerFixture f;
  TNestPart* square = f.Rect(10, 10);
  TNestedOutline outline(1.0, TRect2D(0, 0, 100, 50), 5.0);
  outline.Add(f.Place(square, 0, 0));
  ASSERT_EQ(outline.FOutline->Count(), 1u);
  const TVHPolygon& free = (*outline.FOutline)[0];
  EXPECT_NEAR(free.BoundBox().xmax, 100.0, 1e-4);
  // Growing back with square joins cuts the three free plate corners slightly.
  EXPECT_NEAR(std::fabs(free.Outer().Area()), 100.0 * 50.0 - 10.0 * 10.0, 1.0);
  EXPECT_LT(std::fabs(free.Outer().Area()), 100.0 * 50.0 - 10.0 * 10.0);
}

TEST(NestedOutline, FrontierDepthGrowsOnlyWhenAskedForMore) {
  TPackerFixture f;
  TNestPart* square = f.Rect(10, 10);
  TNestedOutline outline(1.0, 5.0);
  const std::vector<TNestedPart*> grid = Grid(f, square);
  AddAll(outline, grid);
  TNestedPart* middle = grid[4];
  EXPECT_DOUBLE_EQ(outline.DistanceInfo(middle)->DistanceLB, 5.0 + 1e-6);

  std::unique_ptr<TNestedParts> atDepth = outline.GetFrontierParts(5.0);
  EXPECT_DOUBLE_EQ(outline.FrontierDepth(), 5.0);
  EXPECT_EQ(atDepth->Count(), 8);
  EXPECT_EQ(atDepth->IndexOf(middle), -1);
  EXPECT_FALSE(atDepth->OwnsObjects());
  EXPECT_EQ((*atDepth)[0], grid[0]);  // the order of addition

  std::unique_ptr<TNestedParts> deeper = outline.GetFrontierParts(9.5);
  EXPECT_DOUBLE_EQ(outline.FrontierDepth(), 10.5);
  EXPECT_DOUBLE_EQ(outline.DistanceInfo(middle)->DistanceLB, 0.0);
  EXPECT_EQ(deeper->Count(), 9);
  const TNestedOutlineDistanceInfo& info = *outline.DistanceInfo(middle);
  EXPECT_TRUE(info.ClosestEdge.Valid());
  EXPECT_NEAR(info.DistanceUB, std::sqrt(2.0) * (10.5 + std::hypot(10.0, 10.0)), 1e-9);

  EXPECT_EQ(ErrorText([&] { outline.IsFrontierPart(f.Place(square, 50, 50)); }),
            "TNestedOutline::IsFrontierPart : Unknown part");
}

TEST(NestedOutline, ModifiedOutlineChangesNothing) {
  TPackerFixture f;
  TNestPart* square = f.Rect(10, 10);
  TNestedOutline outline(1.0, 5.0);
  TNestedPart* first = f.Place(square, 0, 0);
  outline.Add(first);
  const TPaths before = outline.OffsetOutlinePath();
  const std::size_t edges = outline.OutlineEdges().Count();
  const TNestedOutlineDistanceInfo info = *outline.DistanceInfo(first);

  const TVHPolygonList modified = outline.ModifiedOutline(f.Place(square, 10, 0));
  ASSERT_EQ(modified.Count(), 1u);
  EXPECT_NEAR(modified[0].BoundBox().xmax, 20.0, 1e-4);
  EXPECT_EQ(outline.OffsetOutlinePath(), before);
  EXPECT_EQ(outline.OutlineEdges().Count(), edges);
  EXPECT_NEAR(outline.FOutline->BoundBox().xmax, 10.0, 1e-4);
  EXPECT_EQ(outline.NestedParts().Count(), 1);
  EXPECT_DOUBLE_EQ(outline.DistanceInfo(first)->DistanceLB, info.DistanceLB);
}

TEST(NestedOutline, EveryOutlineEdgeIsStoredOnce) {
  TPackerFixture f;
  TNestPart* square = f.Rect(10, 10);
  TNestedOutline outline(1.0, TRect2D(0, 0, 60, 30), 5.0);
  // A bar across the plate leaves two holes.
  TNestPart* bar = f.Rect(10, 30);
  outline.Add(f.Place(bar, 25, 0));
  outline.Add(f.Place(square, 0, 0));
  ASSERT_EQ(outline.FOutline->Count(), 2u);
  std::size_t total = 0;
  for (const TVHPolygon& p : *outline.FOutline) total += p.Outer().VertexCount();
  EXPECT_EQ(outline.OutlineEdges().Count(), total);
  for (const auto& [key, index] : outline.OutlineEdges()) {
    const TOutlineEdge e = TOutlineEdge::CreateFromKey(key);
    EXPECT_TRUE(e.Valid());
    EXPECT_EQ(e.GetKey(), key);
  }
}

TEST(OffsetPathUtil, CacheMergeAndClone) {
  TPackerFixture f;
  TNestPart* square = f.Rect(10, 10);
  TOffsetPathUtil one(1.0), two(2.0);
  const TPaths grown = one.GetOffsetPath(square);
  const TRect2D box = TPathUtils::BoundBox(grown);
  EXPECT_NEAR(box.xmin, -1.0, 1e-9);
  EXPECT_NEAR(box.xmax, 11.0, 1e-9);
  EXPECT_EQ(one.GetOffsetPath(square), grown);
  two.GetOffsetPath(square);
  TOffsetPathUtil empty(1.0);
  EXPECT_THROW(empty.Merge(two), EAssertionFailed);
  try {
    empty.Merge(two);
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("BasicOpt"), std::string::npos);
  }
  EXPECT_EQ(empty.Count(), 0u);
  empty.Merge(one);
  EXPECT_EQ(empty.Count(), 1u);
  const std::unique_ptr<TOffsetPathUtil> clone = one.Clone();
  EXPECT_DOUBLE_EQ(clone->Offset(), 1.0);
  EXPECT_EQ(clone->GetOffsetPath(square), grown);
  // An outline made from another takes a copy of its cache.
  TNestedOutline free(one, 5.0);
  EXPECT_EQ(free.KnownOffsetPaths().Count(), 1u);
  EXPECT_DOUBLE_EQ(free.Offset(), 1.0);
}

TEST(NestedOutline, CachedDataFollowsTheGapAndEveryAdd) {
  TPackerFixture f;
  TNestPart* square = f.Rect(10, 10);
  TNestedOutline outline(1.0, 5.0);
  outline.Add(f.Place(square, 0, 0));
  TNestPositionAlgoCachedData& first = outline.CachedData(0.0);
  EXPECT_EQ(&outline.CachedData(1e-7), &first);
  EXPECT_EQ(first.PartCount(), 1);
  outline.Add(f.Place(square, 20, 0));
  EXPECT_EQ(first.PartCount(), 2);
  EXPECT_EQ(first.SearchParts(TRect2D(21, 1, 22, 2)).size(), 1u);
  EXPECT_EQ(first.SearchEdges(TRect2D(29.5, 4, 30.5, 5)).size(), 1u);
  TNestPositionAlgoCachedData& other = outline.CachedData(0.5);
  EXPECT_NE(&other, &first);
  EXPECT_DOUBLE_EQ(other.Offset(), 0.5);
  EXPECT_EQ(other.PartCount(), 2);
  // Boxes are inflated by the offset.
  EXPECT_EQ(other.SearchParts(TRect2D(10.3, 1, 10.4, 2)).size(), 1u);
}

TEST(NestedOutline, CachedDataKeysEdgesByIndex) {
  TPackerFixture f;
  // An outline running twice along the same edge in the same direction.
  TNestPart* twice = f.Part(TVHPolygon(TVPolyline2D{TPoint2D(0, 0), TPoint2D(10, 0), TPoint2D(10, 10), TPoint2D(0, 0),
                                                     TPoint2D(10, 0), TPoint2D(10, -10), TPoint2D(0, 0)}));
  TNestPositionAlgoCachedData data(0.0);
  EXPECT_NO_THROW(data.Add(f.Place(twice, 0, 0)));
  EXPECT_EQ(data.PartCount(), 1);
}

TEST(NestedOutline, OutlineFromAnotherCutsItsPartsOutOfThePlate) {
  TPackerFixture f;
  TNestPart* square = f.Rect(10, 10);
  TNestedOutline main(1.0, 5.0);
  main.Add(f.Place(square, 0, 0));
  TNestedOutline holes(TRect2D(0, 0, 50, 50), main, 5.0);
  EXPECT_EQ(holes.NestedParts().Count(), 1);
  ASSERT_NE(holes.FOutline, nullptr);
  ASSERT_EQ(holes.FOutline->Count(), 1u);
  EXPECT_NEAR(std::fabs((*holes.FOutline)[0].Outer().Area()), 50.0 * 50.0 - 100.0, 1.0);
  EXPECT_NE(holes.DistanceInfo(main.NestedParts()[0]), nullptr);
}

TEST(NestedOutline, PlateModeNfpStaysOffTheFrontierAndLeavesNoPlateLink) {
  TPackerFixture f;
  TNestPart* square = f.Rect(10, 10);
  TNestedPart* placed = f.Place(square, 0, 0);
  TNestPlate* nfpPlate = nullptr;
  {
    TNestedOutline outline(0.5, TRect2D(0, 0, 100, 50), 5.0);
    outline.Add(placed);
    const TNFP nfp = outline.GetFrontierNFP(square, 0.0, ntExact, false, false, false);
    nfpPlate = outline.NestPlate();
    ASSERT_NE(nfpPlate, nullptr);
    EXPECT_EQ(placed->Plate(), nfpPlate);
    ASSERT_FALSE(nfp.Paths.empty());
    for (const TPath& path : nfp.Paths)
      for (const TIntPoint& q : path) {
        const TPoint2D p = TPathUtils::CreatePoint2D(q);
        EXPECT_GE(p.x, -1e-4);
        EXPECT_LE(p.x, 90.0 + 1e-4);
        EXPECT_GE(p.y, -1e-4);
        EXPECT_LE(p.y, 40.0 + 1e-4);
        EXPECT_FALSE(p.x < 10.0 - 1e-4 && p.y < 10.0 - 1e-4) << p.x << " " << p.y;
      }
    // A second query with the same frontier reuses the plate as it stands.
    const std::int64_t before = f.Engine.GetStatistics().CalcPartPackAllNFPCount;
    const TNFP again = outline.GetFrontierNFP(square, 0.0, ntExact, false, false, false);
    EXPECT_EQ(again.Paths, nfp.Paths);
    EXPECT_EQ(f.Engine.GetStatistics().CalcPartPackAllNFPCount, before + 1);
    EXPECT_EQ(outline.NestPlate()->NestedParts().Count(), 1);
  }
  EXPECT_EQ(placed->Plate(), nullptr);
}

TEST(NestedOutline, FreeModeNfpIsAgainstTheFrontierGroup) {
  TPackerFixture f;
  TNestPart* square = f.Rect(10, 10);
  TNestedOutline outline(1.0, 5.0);
  outline.Add(f.Place(square, 0, 0));
  const TNFP nfp = outline.GetFrontierNFP(square, 0.0, ntExact, false, false, false);
  ASSERT_EQ(nfp.Paths.size(), 1u);
  const TRect2D box = TPathUtils::BoundBox(nfp.Paths);
  EXPECT_NEAR(box.xmin, -10.0, 1e-4);
  EXPECT_NEAR(box.xmax, 10.0, 1e-4);
  EXPECT_EQ(outline.NestedParts()[0]->Plate(), nullptr);
}

TEST(NestedOutline, PlateRefillUnlinksThePartsThatLeaveTheFrontier) {
  TPackerFixture f;
  TNestPart* square = f.Rect(10, 10);
  TNestedOutline outline(0.5, TRect2D(0, 0, 100, 50), 1.0);
  TNestedPart* corner = f.Place(square, 0, 0);
  outline.Add(corner);
  outline.GetFrontierNFP(square, 0.0, ntExact, false, false, false);
  EXPECT_EQ(corner->Plate(), outline.NestPlate());
  // Three more squares close the corner part off from the free space.
  std::vector<TNestedPart*> around = {f.Place(square, 10, 0), f.Place(square, 0, 10), f.Place(square, 10, 10)};
  TNestedParts list(false);
  for (TNestedPart* p : around) list.Add(p);
  outline.Add(list);
  EXPECT_FALSE(outline.IsFrontierPart(corner));
  const TNFP nfp = outline.GetFrontierNFP(square, 0.0, ntExact, false, false, false);
  EXPECT_FALSE(nfp.Paths.empty());
  EXPECT_EQ(corner->Plate(), nullptr);
  EXPECT_EQ(outline.NestPlate()->NestedParts().Count(), 3);
  for (TNestedPart* p : around) EXPECT_EQ(p->Plate(), outline.NestPlate());
}

namespace {

// A regular n-gon of radius r about (cx, cy), counter-clockwise.
TVPolyline2D Disc(double cx, double cy, double r, int n) {
  TVPoint2DList points;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * 3.14159265358979323846 * i / n;
    points.push_back(TPoint2D(cx + r * std::cos(a), cy + r * std::sin(a)));
  }
  return TVPolyline2D(std::move(points));
}

// The area of ModifiedOutline less that of the current outline: the whole outline rebuilt.
double WholeOutlineChange(TNestedOutline& outline, const TNestedParts& parts) {
  return outline.ModifiedOutline(parts).Area() - (outline.FOutline ? outline.FOutline->Area() : 0.0);
}

double NetArea(const TPaths& paths) {
  double sum = 0.0;
  for (const TPath& p : paths) sum += TPathUtils::Area(p);
  return std::fabs(sum);
}

}  // namespace

// The area change worked out near the new part equals the one of the whole rebuilt outline, in
// both modes, before the first part, for parts that touch, fill a pocket, stand apart, lie
// beyond the plate or turn by free angles, and after every part added (each candidate is added
// once it is checked, so the cut of the outline must follow the outline).
TEST(NestedOutline, AreaChangeNearThePartsEqualsTheWholeOutlines) {
  TPackerFixture f;
  TNestPart* square = f.Rect(20, 20);
  TNestPart* bracket = f.Part(TVHPolygon(TVPolyline2D{{0, 0}, {60, 0}, {60, 20}, {40, 20}, {40, 40}, {0, 40}}));
  TNestPart* disc = f.Part(TVHPolygon(Disc(0, 0, 15, 48)));
  TNestPart* frame = f.Part(TVHPolygon({RectRing(0, 0, 50, 50), RectRing(10, 10, 40, 40)}));
  struct TPlace {
    TNestPartShape* Shape;
    double X, Y, Radian;
  };
  const std::vector<TPlace> places = {
      {square, 0, 0, 0},       {square, 20, 0, 0},       {square, 0, 20, 0},    {bracket, 70, 10, 0.5236},
      {disc, 130, 45, 0},      {square, 20, 20, 0},      {square, 40, 0, 0},    {disc, 160, 45, 0.1},
      {bracket, 100, 70, 0.7854}, {frame, 0, 60, 0},     {square, 15, 75, 0},   {square, 185, 105, 0},
      {square, 300, 300, 0},   {disc, 145, 72, 0},       {bracket, 40, 22, 3.1416}};
  for (const bool plate : {true, false}) {
    std::unique_ptr<TNestedOutline> outline = plate ? std::make_unique<TNestedOutline>(2.0, TRect2D(0, 0, 200, 120), 5.0)
                                                    : std::make_unique<TNestedOutline>(2.0, 5.0);
    int changed = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
      const TPlace& p = places[i];
      TNestedParts list(false);
      list.Add(f.Place(p.Shape, p.X, p.Y, p.Radian));
      const double whole = WholeOutlineChange(*outline, list);
      const double near = outline->ModifiedOutlineAreaChange(list);
      EXPECT_NEAR(near, whole, 1e-6 * std::max(1.0, std::fabs(whole))) << (plate ? "plate" : "free") << " part " << i;
      if (std::fabs(whole) > 1.0) ++changed;
      outline->Add(list);
    }
    EXPECT_GE(changed, 12) << (plate ? "plate" : "free");
  }
}

// Cutting rings to a window keeps the area inside it, also for a window that a ring surrounds
// with every point outside it, for rings of many points whose runs lie beyond one side, for holes,
// and after the paths change.
TEST(PathsWindowIndex, CutKeepsTheAreaInsideTheWindow) {
  TPaths paths = TPathUtils::CreatePaths(
      TVHPolygonList(std::vector<TVHPolygon>{TVHPolygon({Disc(0, 0, 100, 200), RectRing(-20, -20, 20, 20)}),
                                             TVHPolygon(TVPolyline2D{{150, 0}, {200, 0}, {175, 40}})}),
      100000.0);
  const TIntRect windows[] = {
      {-5000000, 3000000, 5000000, 6000000},      // inside the disc, away from its ring
      {-3000000, -3000000, 3000000, 3000000},     // around the hole
      {9000000, -500000, 16000000, 500000},       // across the disc's ring and the triangle
      {-20000000, -20000000, 20000000, 20000000}, // everything
      {30000000, 30000000, 40000000, 40000000},   // nothing
      {-10500000, -1000000, -9500000, 1000000},   // the disc's left edge
  };
  TPathsWindowIndex index;
  for (int round = 0; round < 2; ++round) {
    for (const TIntRect& w : windows) {
      const TPaths box{{TIntPoint(w.left, w.top), TIntPoint(w.right, w.top), TIntPoint(w.right, w.bottom),
                        TIntPoint(w.left, w.bottom)}};
      const double expected = NetArea(TClipperUtils::Intersection(paths, box));
      EXPECT_NEAR(NetArea(index.Cut(paths, w)), expected, 1.0 + 1e-9 * expected) << round << " " << w.left << " " << w.top;
    }
    // Moved paths: the index follows once told.
    TPathUtils::Translate(paths, TIntPoint(3000000, -2000000));
    index.Invalidate();
  }
}
