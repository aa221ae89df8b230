// The partial solution of the constructive packer: placing candidates (hull, areas, indexes,
// outlines), giving parts up, the end test, the holes outline and the frontier.
#include <gtest/gtest.h>

#include <cmath>

#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "special/PackerSolution.h"
#include "special/PackerTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Kinds: a 10 × 10 square (id 0, 2 copies) and a 4 × 2 rectangle (id 1, 3 copies), plate 100 × 50.
struct TSolutionFixture : TPackerFixture {
  // The push order fixes the ids: Place uses an id as an index into Suites, so a kind inserted in
  // front would renumber the others.
  TSolutionFixture() {
    Suites.push_back({Rect(10, 10), 2});
    Suites.push_back({Rect(4, 2), 3});
  }
  std::unique_ptr<TPackingPartialSolution> Make(double gap = 0.0) {
    return std::make_unique<TPackingPartialSolution>(Suites, 100, 50, gap);
  }
  // Turns first and moves second, so x and y end up as the part's translation whatever the
  // rotation. No fit is checked here, so each test must pick positions that suit it.
  void Place(TPackingPartialSolution& ps, std::int32_t id, double x, double y, double rotation = 0.0) {
    TPackingNestedPartCandidate c(id, Suites[static_cast<std::size_t>(id)].Part);
    c.Rotate(rotation);
    c.Translate({x, y});
    ps.AddNewPart(c);
  }
  TNestPartSuiteList Suites;
};

}  // namespace

TEST(PackingPartialSolution, FirstPartSetsHullAreasAndIndexes) {
  TSolutionFixture f;
  auto ps = f.Make();
  EXPECT_EQ(ps->TotalPartNum(), 5);
  // Every copy counts as remaining at first, 200 + 24 = 224; a placed square takes off its 100 and
  // leaves 124.
  EXPECT_DOUBLE_EQ(ps->RemainingPartArea(), 2 * 100 + 3 * 8);
  EXPECT_TRUE(ps->ConvexHull().Empty());
  // The quarter turn carries the square from 0..10 × 0..10 to -10..0 × 0..10; adding (5, 7) gives
  // -5..5 × 7..17, the box expected below.
  f.Place(*ps, 0, 5, 7, std::numbers::pi / 2);

  ASSERT_EQ(ps->Data().Count(), 1);
  EXPECT_NEAR(ps->Data()[0]->Trans().x, 5, 1e-12);
  EXPECT_EQ(ps->PartUsage(0), 1);
  EXPECT_EQ(ps->AvailableAmount(0), 1);
  EXPECT_DOUBLE_EQ(ps->NestedArea(), 100);
  EXPECT_DOUBLE_EQ(ps->RemainingPartArea(), 100 + 24);
  // The hull of the part's outline turned a quarter about the origin, then moved.
  const TRect2D hull = ps->ConvexHull().BoundBox();
  EXPECT_NEAR(hull.xmin, -5, 1e-9);
  EXPECT_NEAR(hull.xmax, 5, 1e-9);
  EXPECT_NEAR(hull.ymin, 7, 1e-9);
  EXPECT_NEAR(hull.ymax, 17, 1e-9);
  EXPECT_NEAR(std::fabs(ps->ConvexHull().Area()), 100, 1e-9);
  EXPECT_EQ(ps->SearchTree().Count(), 1);
  EXPECT_EQ(ps->EdgeCoveringCount(), 4);
  EXPECT_EQ(ps->Outline().NestedParts().Count(), 1);
  // The hole histogram holds the main outline's edges: the square's perimeter.
  EXPECT_NEAR(ps->HoleEdgeDirectionDistribution().TotalLength, 40, 1e-3);

  // The rectangle covers 5..9 × 7..9, flush with the square's right side at x = 5, so the hull's
  // right end moves from 5 to 9.
  f.Place(*ps, 1, 5, 7);
  EXPECT_EQ(ps->Data().Count(), 2);
  EXPECT_EQ(ps->SearchTree().Count(), 2);
  EXPECT_EQ(ps->EdgeCoveringCount(), 8);
  EXPECT_NEAR(ps->ConvexHull().BoundBox().xmax, 9, 1e-9);
  // The query box meets only the rectangle's right edge at x = 9; its edges at y = 7 and y = 9 lie
  // outside 8..8.5.
  EXPECT_EQ(ps->SearchEdgeCoverings(TRect2D(8.5, 8, 9.5, 8.5), 1e-6).size(), 1u);
}

TEST(PackingPartialSolution, ForbiddingAndTheEndTest) {
  TSolutionFixture f;
  TNestPartSuiteList none;
  EXPECT_TRUE(TPackingPartialSolution(none, 10, 10, 0).IsFullSolution());

  auto ps = f.Make();
  EXPECT_FALSE(ps->IsFullSolution());
  // The second pass shows that marking again changes nothing: the area of 24 is taken off once,
  // 224 - 24 = 200.
  for (int twice = 0; twice < 2; ++twice) {
    ps->MarkForbiddenPart(1);
    EXPECT_EQ(ps->ForbiddenPartTotalAmount(), 3);
    EXPECT_DOUBLE_EQ(ps->RemainingPartArea(), 200);
    EXPECT_TRUE(ps->IsForbiddenPart(1));
    EXPECT_EQ(ps->AvailableAmount(1), 3);  // the usage stays
  }
  EXPECT_FALSE(ps->IsForbiddenPart(0));
  f.Place(*ps, 0, 0, 0);
  EXPECT_FALSE(ps->IsFullSolution());
  // Two placed squares and three forbidden rectangles account for all 5 copies, so the solution is
  // full without any rectangle placed.
  f.Place(*ps, 0, 20, 0);
  EXPECT_TRUE(ps->IsFullSolution());
  EXPECT_DOUBLE_EQ(ps->RemainingPartArea(), 0);
}

TEST(PackingPartialSolution, HolesOutlineIsAnchoredOnceAtTheHullCorner) {
  TSolutionFixture f;
  auto ps = f.Make();
  ps->SetupHolesBL();  // nothing placed: nothing to anchor
  EXPECT_EQ(ps->Holes(), nullptr);
  f.Place(*ps, 0, 3, 4);
  ps->SetupHolesBL();
  TNestedOutline* holes = ps->Holes();
  ASSERT_NE(holes, nullptr);
  ASSERT_NE(holes->Plate(), nullptr);
  const TRect2D plate = holes->Plate()->BoundBox();
  EXPECT_NEAR(plate.xmin, 3, 1e-9);
  EXPECT_NEAR(plate.ymin, 4, 1e-9);
  EXPECT_NEAR(plate.xmax, 103, 1e-9);
  EXPECT_NEAR(plate.ymax, 54, 1e-9);
  EXPECT_EQ(holes->NestedParts().Count(), 1);

  // This square stands on the anchored plate's lower edge. The free space then has a boundary of
  // about 320: the plate's 300, unchanged by the square in the corner, plus two sides of 10. The
  // two part outlines alone would give 80, so the bound of 300 below tells the two sources apart.
  f.Place(*ps, 0, 20, 4);
  ps->SetupHolesBL();
  EXPECT_EQ(ps->Holes(), holes);
  EXPECT_EQ(holes->NestedParts().Count(), 2);  // later parts enter both outlines
  EXPECT_EQ(ps->Outline().NestedParts().Count(), 2);
  // The hole histogram now follows the free space of the plate.
  EXPECT_GT(ps->HoleEdgeDirectionDistribution().TotalLength, 300);
}

TEST(PackingPartialSolution, FrontierComesFromTheMainOutlineUntilTheHolesExist) {
  TSolutionFixture f;
  auto ps = f.Make();
  f.Place(*ps, 0, 0, 0);
  EXPECT_EQ(ps->FrontierParts(0.01)->Count(), 1);
  f.Place(*ps, 0, 10, 0);
  // The hull corner is (0, 0), so the plate spans 0..100 × 0..50 and the top sides of both squares
  // face free space.
  ps->SetupHolesBL();
  // On the plate anchored at the parts, both touch the free space.
  EXPECT_EQ(ps->FrontierParts(0.01)->Count(), 2);
}

TEST(PackingPartialSolution, GroupShapeIndexesEveryMemberAndCountsOneCopy) {
  TSolutionFixture f;
  // Two squares side by side form a 20 × 10 strip. The suite amount of 2 counts such pairs, so a
  // full solution holds four parts.
  TNestPartGroup pair(f.Suites[0].Part, f.Suites[0].Part, 0.0, 0.0, TPoint2D(0, 0), TPoint2D(10, 0), false);
  TNestPartSuiteList suites{{&pair, 2}};
  TPackingPartialSolution ps(suites, 100, 50, 0.0);
  TPackingNestedPartCandidate c(0, &pair);
  c.Translate({0, 0});
  ps.AddNewPart(c);
  EXPECT_EQ(ps.Data().Count(), 2);
  EXPECT_EQ(ps.SearchTree().Count(), 2);
  EXPECT_EQ(ps.PlacedCopies(), 1);
  EXPECT_NEAR(ps.ConvexHull().BoundBox().xmax, 20, 1e-9);
  EXPECT_FALSE(ps.IsFullSolution());
  TPackingNestedPartCandidate d(0, &pair);
  d.Translate({0, 10});
  ps.AddNewPart(d);
  EXPECT_EQ(ps.Data().Count(), 4);
  EXPECT_TRUE(ps.IsFullSolution());
}

TEST(PackingPartialSolution, MergedHullHoldsBothPolylines) {
  const TVPolyline2D a = RectRing(0, 0, 1, 1), b = RectRing(3, 2, 4, 5);
  const TVPolyline2D merged = TPackingPartialSolution::MergeConvexHull(a, b);
  EXPECT_EQ(merged.BoundBox(), TRect2D(0, 0, 4, 5));
  // The merge must leave its first argument as it was.
  EXPECT_EQ(a, RectRing(0, 0, 1, 1));
}
