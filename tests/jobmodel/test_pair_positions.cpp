// Positions picked on NFP paths: plate-corner contact, overlap with placed parts, least crossing.
#include <gtest/gtest.h>

#include <memory>

#include "jobmodel/AnalysisTestUtil.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/groups/PairPositions.h"
#include "jobmodel/PlateTestUtil.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

TPath IntPath(std::initializer_list<TPoint2D> points) {
  TPath path;
  for (const TPoint2D& p : points) path.emplace_back(ToIntCoord(p.x), ToIntCoord(p.y));
  return path;
}

// Eight distinct extreme points: left and right sides are vertical edges.
TPath Octagon() {
  return IntPath({{60, 30}, {100, 30}, {110, 40}, {110, 50}, {100, 60}, {60, 60}, {50, 50}, {50, 40}});
}

}  // namespace

TEST(PathCorners, CodesRetryAndErrors) {
  const TPath octagon = Octagon();
  TPathCorners corners(octagon);
  const TPoint2D expected[8] = {{60, 60}, {60, 30}, {100, 30}, {100, 60}, {50, 50}, {50, 40}, {110, 40}, {110, 50}};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(corners.Point(c), expected[c]) << c;
  EXPECT_THROW(corners.Point(8), ENestError);
  EXPECT_THROW(corners.Point(-1), ENestError);

  // A bottom edge whose right end lies 0.1 above its left end: with tolerance 5000 the bottom-right
  // point is the left end, equal to the bottom-left one, so it is sought again with 20000, but only
  // once the bottom-left point is known.
  const TPath slanted = IntPath({{0, 0}, {50, 0.1}, {50, 20}, {0, 20}});
  TPathCorners later(slanted);
  EXPECT_EQ(later.Point(2), TPoint2D(0, 0));
  TPathCorners first(slanted);
  EXPECT_EQ(first.Point(1), TPoint2D(0, 0));
  EXPECT_EQ(first.Point(2), TPoint2D(50, 0.1));
  EXPECT_FALSE(first.Known(3));
}

struct TPlateFixture {
  TJobFixture Job;
  std::unique_ptr<TNestPart> Shape = RectPart(Job.Doc, 20, 10);
  std::unique_ptr<TNestPart> Other = RectPart(Job.Doc, 20, 10);
  TNestedParts Owner;  // outlives the plate, which unlinks its parts when it goes
  std::unique_ptr<TNestPlate> Plate = RectPlate(Job.Doc, 200, 100);

  void Place(const TPoint2D& at) {
    Plate->AddNestedPart(Owner.Add(std::make_unique<TNestedPart>(Plate.get(), Other.get(), at, 0.0)), false);
  }
};

TEST(ContactMaxLocation, APlateCornerWithFullContactWinsAtOnce) {
  TPlateFixture f;
  f.Place(TPoint2D(5, 85));  // overlaps the top-left corner: not looked at after full contact
  TPoint2D location(-1, -1);
  const TPath region = IntPath({{0, 0}, {180, 0}, {180, 90}, {0, 90}});
  EXPECT_EQ(FindContactMaxLocation(*f.Plate, *f.Shape, 0.0, region, false, location), 0);
  EXPECT_EQ(location, TPoint2D(0, 90));
}

TEST(ContactMaxLocation, MiddleOverlapsLetTheSideCornersCompete) {
  struct TCase {
    double AX;  // the placed part over code 0's box: overlap (80 − AX) / 20
    int Expected;
  } cases[] = {{71, 5}, {68, 0}};
  for (const TCase& c : cases) {
    TPlateFixture f;
    f.Place(TPoint2D(c.AX, 60));
    f.Place(TPoint2D(40, 40));  // half over code 5's box only
    TPoint2D location;
    EXPECT_EQ(FindContactMaxLocation(*f.Plate, *f.Shape, 0.0, Octagon(), false, location), c.Expected) << c.AX;
  }
  // A diamond touches its own box at points only, so no corner counts without an overlap.
  TPlateFixture empty;
  auto diamond = TNestPart::CreateTemp(&empty.Job.Doc, TVHPolygon(TVPolyline2D({{10, 0}, {20, 5}, {10, 10}, {0, 5}, {10, 0}})),
                                       10, 0.0);
  TPoint2D untouched(-7, -7);
  EXPECT_EQ(FindContactMaxLocation(*empty.Plate, *diamond, 0.0, Octagon(), false, untouched), -1);
  EXPECT_EQ(untouched, TPoint2D(-7, -7));
}

TEST(MinCrossPos, NearestTouchToTheDirectionInsideTheBox) {
  TCountingJob job;
  auto part = job.Part(RectList(0, 0, 20, 10));
  const TNestGeometricPack& pack = *part->GetGeometricInfo();
  // The rectangle's NFP with itself is the square (−20, −10) .. (20, 10); along +x the touching
  // points on the line y = 0 are (±20, 0), midpoints of the vertical edges.
  const TPath box = IntPath({{0, -15}, {30, -15}, {30, 15}, {0, 15}});
  const std::optional<TPoint2D> q = CalcMinCrossPos(box, pack, TPoint2D(1, 0));
  ASSERT_TRUE(q.has_value());
  EXPECT_TRUE(q->Equals(TPoint2D(20, 0), 1e-6)) << q->x << ", " << q->y;
  // The closing edge is scanned too: along +y the touch (0, 10) is the midpoint of the top edge.
  const TPath top = IntPath({{-5, 5}, {5, 5}, {5, 15}, {-5, 15}});
  const std::optional<TPoint2D> p = CalcMinCrossPos(top, pack, TPoint2D(0, 1));
  ASSERT_TRUE(p.has_value());
  EXPECT_TRUE(p->Equals(TPoint2D(0, 10), 1e-6)) << p->x << ", " << p->y;

  TTestShape bare(&job.Doc, RectList(0, 0, 1, 1));
  EXPECT_FALSE(CalcMinCrossPos(box, *bare.GetGeometricInfo(), TPoint2D(1, 0)).has_value());
}
