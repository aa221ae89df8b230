// Plate and rectangle routines: comparisons, the kind with the most area, narrow plates, bound-box
// regions, the first-fit array, the band test, one-column counts and the plate's left points.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/plates/PlateRoutines.h"
#include "jobmodel/PlateTestUtil.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/geometry/PathUtils.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Turns the bounding box of integer paths back into model units, so that regions can be compared
// with plain rectangles. The integer rectangle's top is passed as the smallest y.
TRect2D ModelBox(const TPaths& paths) {
  const TIntRect r = TPathUtils::IntBoundbox(paths);
  return TRect2D(FromIntCoord(r.left), FromIntCoord(r.top), FromIntCoord(r.right), FromIntCoord(r.bottom));
}

// Applies the even-odd rule: a point inside an outer loop and its hole is counted twice and so
// lies outside the region. PointInPolygon gives 0 only for outside, so a point on a boundary
// counts as inside that loop.
bool RegionHolds(const TPaths& paths, const TPoint2D& p) {
  int inside = 0;
  for (const TPath& path : paths) inside += ClipperLib::PointInPolygon(TPathUtils::CreateIntPoint(p), path) != 0;
  return inside % 2 == 1;
}

// The owner list keeps the part while the plate refers to it by pointer, so the owner must outlive
// the plate's use of it. The part starts without a plate; AddNestedPart makes the link.
TNestedPart* Place(TNestPlate& plate, TNestPartShape* shape, TNestedParts& owner, const TPoint2D& at) {
  TNestedPart* p = owner.Add(std::make_unique<TNestedPart>(nullptr, shape, at, 0.0));
  plate.AddNestedPart(p, true);
  return p;
}

}  // namespace

TEST(PlateRoutines, RectangleComparisons) {
  struct TCase {
    TRect2D A, B;
    std::int32_t Expected;
  };
  // An area difference of 0.0005 counts as equal, one of 0.002 does not. The result is 1 when the
  // first is smaller and -1 when it is larger, as with 200 against 25.
  for (const TCase& c : {TCase{TRect2D(0, 0, 10, 10), TRect2D(0, 0, 10, 10.00005), 0},  // 100 and 100.0005
                         TCase{TRect2D(0, 0, 10, 10), TRect2D(0, 0, 10, 10.0002), 1},   // a smaller
                         TCase{TRect2D(0, 0, 20, 10), TRect2D(5, 5, 10, 10), -1}}) {
    EXPECT_EQ(CompareRectArea(c.A, c.B), c.Expected);
    // The ratios 1 and 3 differ on purpose: the result has to equal the plain area comparison, so
    // the ratio plays no part.
    EXPECT_EQ(CompareRectSpace(TNestSpace(c.A, 1, false), TNestSpace(c.B, 3, false)), c.Expected);
  }
  // Holding is strict, so an equal rectangle does not fit. The next one fits after a quarter turn:
  // 99.9 is below 100 and 49.9 below 50.
  EXPECT_FALSE(RectCanHold(TRect2D(0, 0, 100, 50), TRect2D(0, 0, 100, 50)));
  EXPECT_TRUE(RectCanHold(TRect2D(0, 0, 100, 50), TRect2D(0, 0, 49.9, 99.9)));

  auto kind = [](double w, double h, std::int32_t amount) {
    TNestRect r;
    r.Rect = TRect2D(0, 0, w, h);
    r.Amount = amount;
    return r;
  };
  EXPECT_EQ(FindRectAreaMax({}), -1);
  EXPECT_EQ(FindRectAreaMax({kind(10, 10, 0), kind(5, 5, 0)}), -1);
  // Each kind is weighed by area times amount: 100, 100, 100 and 50. The 50 tiny pieces do not win
  // by number alone.
  EXPECT_EQ(FindRectAreaMax({kind(10, 10, 1), kind(5, 5, 4), kind(20, 5, 1), kind(1, 1, 50)}), 0);  // ties: first
}

TEST(PlateRoutines, NarrowAndAlterablePlates) {
  TNsParam param;
  param.MinSize = 100;
  param.MaxSize = 300;
  param.SizeStep = 100;
  param.AlterableSize = 2;
  TJobFixture f(param);
  auto space = std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, 3000, 1500)), OneGap(0, 2), 2);
  TNestPlates list;
  std::vector<std::unique_ptr<TNestPlate>> owned;
  // The list receives plain pointers and owned receives the plates, in the same order. Sizes 100
  // to 300 in steps of 100 give three plates.
  AddAlterablePlates(list, owned, &f.Doc, space, false, 0.0);
  ASSERT_EQ(list.Count(), 3);
  ASSERT_EQ(owned.size(), 3u);
  EXPECT_EQ(list[2], owned[2].get());
  EXPECT_NEAR(list[2]->BoundBox().Width(), 300.0, 1e-9);

  auto plate = RectPlate(f.Doc, 200, 100, 5.0);
  EXPECT_EQ(CreatePlateForRatio(*plate, 1e-7), nullptr);
  // Half of the width is taken from the left of the bound box, which already lies inside the gap.
  // The new plate therefore has gap zero; keeping the gap would inset it twice.
  const std::unique_ptr<TNestPlate> half = CreatePlateForRatio(*plate, 0.5);
  ASSERT_NE(half, nullptr);
  const TRect2D box = plate->BoundBox();
  EXPECT_TRUE(half->BoundBox().IsEqualRel(TRect2D(box.xmin, box.ymin, box.xmin + box.Width() / 2, box.ymax)));
  EXPECT_TRUE(half->IsRect());
  EXPECT_TRUE(half->IsZeroGap());
  EXPECT_EQ(half->Source(), nullptr);
}

TEST(PlateRoutines, BoundBoxRegions) {
  TJobFixture f;
  TNestedParts owner;  // placed parts outlive the plate that lists them
  auto part = RectPart(f.Doc, 30, 10);
  auto plate = RectPlate(f.Doc, 100, 50);
  // Empty rectangular plate: the plain inner-fit region; only a shrink up to 0.015 shrinks.
  struct TCase {
    double Shrink;
    bool Turn90;
    TRect2D Expected;
  };
  // The region holds the allowed translations: 100 - 30 = 70 by 50 - 10 = 40. Shrinking the part
  // by 0.01 widens it by 0.01 on each side. Turned about the origin, the part spans x from -10 to
  // 0, so its translations run from x = 10 to 100 and y = 0 to 20.
  for (const TCase& c : {TCase{0.0, false, TRect2D(0, 0, 70, 40)}, TCase{0.02, false, TRect2D(0, 0, 70, 40)},
                         TCase{0.01, false, TRect2D(-0.01, -0.01, 70.01, 40.01)},
                         TCase{0.0, true, TRect2D(10, 0, 100, 20)}}) {
    const TPaths region = CalcBoundBoxNFP(*part, *plate, c.Shrink, c.Turn90);
    ASSERT_EQ(region.size(), 1u) << c.Shrink;
    EXPECT_TRUE(ModelBox(region).IsEqualRel(c.Expected, 1e-9)) << c.Shrink << " " << c.Turn90;
  }
  EXPECT_TRUE(ModelBox(CalcBoundBoxNFP(TRect2D(0, 0, 30, 10), *plate, false)).IsEqualRel(TRect2D(0, 0, 70, 40)));

  // With a placed part the engine's feasible region keeps the box off it; InnerOnly ignores it.
  auto block = RectPart(f.Doc, 20, 50);
  // The block fills x from 0 to 20 over the full height. The 30 wide box at x = 5 would hit it,
  // while at x = 40 it is clear.
  Place(*plate, block.get(), owner, TPoint2D(0, 0));
  const TPaths busy = CalcBoundBoxNFP(TRect2D(0, 0, 30, 10), *plate, false);
  ASSERT_FALSE(busy.empty());
  EXPECT_FALSE(RegionHolds(busy, TPoint2D(5, 20)));
  EXPECT_TRUE(RegionHolds(busy, TPoint2D(40, 20)));
  EXPECT_TRUE(RegionHolds(CalcBoundBoxNFP(TRect2D(0, 0, 30, 10), *plate, true), TPoint2D(5, 20)));
  const TPaths shapeBusy = CalcBoundBoxNFP(*part, *plate, 0.0, false);
  EXPECT_FALSE(RegionHolds(shapeBusy, TPoint2D(5, 20)));
  EXPECT_TRUE(RegionHolds(shapeBusy, TPoint2D(40, 20)));
}

TEST(PlateRoutines, XFirstNest) {
  TJobFixture f;
  auto part = RectPart(f.Doc, 10, 10);
  auto plate = RectPlate(f.Doc, 100, 45);
  const TVPoint2DList transes = XFirstNest(*part, *plate, 0.0, 0.0);
  // Ten columns fit across 100 and four rows into 45. Filling starts at the top, so the first copy
  // lies at y = 45 - 10 = 35 and a strip 5 high is left below.
  ASSERT_EQ(transes.size(), 40u);  // 10 × 4
  EXPECT_NEAR(transes.front().x, 0.0, 1e-3);
  EXPECT_NEAR(transes.front().y, 35.0, 1e-3);  // from the top-left corner
  double rest = -1.0;
  EXPECT_EQ(XFirstNest(*part, *plate, 0.0, 0.0, rest), 40);
  EXPECT_NEAR(rest, 5.0, 1e-2);

  // Single copies would fit into the arms of this L, but the array is laid only on a rectangular
  // plate, so both overloads report none.
  TNestPlate ell(&f.Doc, TVHPolygon(TVPolyline2D({{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 100}, {0, 100}, {0, 0}})),
                 0.0);
  rest = -1.0;
  EXPECT_TRUE(XFirstNest(*part, ell, 0.0, 0.0).empty());
  EXPECT_EQ(XFirstNest(*part, ell, 0.0, 0.0, rest), 0);
  EXPECT_EQ(rest, -1.0);  // not written without a copy
}

TEST(PlateRoutines, BandAndColumnTests) {
  struct TCase {
    TRect2D Rect, Occupied, Container;
    bool Expected;
  };
  // An occupied box of 100 × 80 leaves a band 20 high: a height of 10 passes, 25 × 30 fits in
  // neither direction. With 80 × 100 occupied the band is upright. A length of 101 is still
  // accepted against 100, 300 is not.
  for (const TCase& c : {TCase{TRect2D(0, 0, 30, 10), TRect2D(0, 0, 100, 80), TRect2D(0, 0, 100, 100), true},
                         TCase{TRect2D(0, 0, 30, 25), TRect2D(0, 0, 100, 80), TRect2D(0, 0, 100, 100), false},
                         TCase{TRect2D(0, 0, 30, 10), TRect2D(0, 0, 80, 100), TRect2D(0, 0, 100, 100), true},
                         TCase{TRect2D(0, 0, 101, 10), TRect2D(0, 0, 100, 80), TRect2D(0, 0, 100, 100), true},
                         TCase{TRect2D(0, 0, 300, 10), TRect2D(0, 0, 100, 80), TRect2D(0, 0, 100, 100), false}})
    EXPECT_EQ(MayNestIn(c.Rect, c.Occupied, c.Container), c.Expected) << c.Rect.Width() << "x" << c.Rect.Height();

  TJobFixture f;
  auto part = RectPart(f.Doc, 10, 4, 100, 1.0);  // length 10, width 4, gap 1
  // The box must be at least twice the part's length, 2 × 10, across the column: 21 passes and 19
  // gives 0 below. The flag makes no difference for this box.
  EXPECT_EQ(OneColumnNest(TRect2D(0, 0, 21, 26), *part, false), 5);  // 26 / (4 + 1)
  EXPECT_EQ(OneColumnNest(TRect2D(0, 0, 21, 26), *part, true), 5);
  EXPECT_EQ(OneColumnNest(TRect2D(0, 0, 19, 26), *part, false), 0);  // less than twice the length
  EXPECT_EQ(OneColumnNest(TRect2D(0, 0, 30, 3), *part, false), 0);   // the box does not fit
}

TEST(PlateRoutines, PlateLeftPoints) {
  const TPath region{TPathUtils::CreateIntPoint({10, 0}), TPathUtils::CreateIntPoint({100, 0}),
                     TPathUtils::CreateIntPoint({100, 100}), TPathUtils::CreateIntPoint({10, 100})};
  const TRect2D rect(0, 0, 100, 100);
  TPoint2D pt(-1, -1);
  // The point lies on the region's left edge, x = 10, at half the rectangle's height. The quarter
  // variant below takes y = 75, a quarter down from the top.
  ASSERT_TRUE(PlateMidLeftPoint(region, rect, TPoint2D(3, 4), pt));
  EXPECT_EQ(pt, TPoint2D(10, 50));
  ASSERT_TRUE(PlateQuarterLeftPoint(region, rect, TPoint2D(3, 4), pt));
  EXPECT_EQ(pt, TPoint2D(10, 75));
  // A region far below the band: false and the point stays.
  const TPath low{TPathUtils::CreateIntPoint({0, 0}), TPathUtils::CreateIntPoint({10, 0}),
                  TPathUtils::CreateIntPoint({10, 10}), TPathUtils::CreateIntPoint({0, 10})};
  pt = TPoint2D(-1, -1);
  EXPECT_FALSE(PlateMidLeftPoint(low, rect, TPoint2D(3, 4), pt));
  EXPECT_EQ(pt, TPoint2D(-1, -1));
}
