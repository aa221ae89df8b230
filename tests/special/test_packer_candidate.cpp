// Candidates and edge coverings of the constructive packer: pose changes, cloning, covering
// corners and the facing-edge area.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "special/PackerCandidate.h"
#include "special/PackerTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Checks candidate poses, edge coverings and the bounded list of best candidates. A candidate is
// turned first and moved second, and its hull, box and edge coverings are all read from that pose.
// A covering is a rectangle laid around one directed edge, and two lists of them measure how much
// facing edge they share. Costs attached to candidates decide their order in the container, which
// takes over ownership of what it is given.
constexpr double Pi = std::numbers::pi;

// Each pair is a directed edge, start point first. The direction matters to the facing-area test,
// which writes its upper edges from right to left so that they run against the lower one.
TEdgeCoverings Coverings(std::initializer_list<std::pair<TPoint2D, TPoint2D>> edges, double offset) {
  TEdgeCoverings list;
  for (const auto& [a, b] : edges) list.push_back(TEdgeCovering::Create(a, b, offset));
  return list;
}

}  // namespace

TEST(PackerCandidate, RotationsAreKeptInOneTurn) {
  TPackerFixture f;
  TNestPart* part = f.Rect(4, 2);
  // Results lie from 0 up to but not including a full turn: 5π/2 less 2π gives π/2, and exactly
  // one turn either way gives 0, not 2π. Each case gets a new candidate, so no earlier turn adds
  // to it.
  struct Case {
    double rot, expected;
  } cases[] = {{-Pi / 2, 3 * Pi / 2}, {2 * Pi, 0.0}, {-2 * Pi, 0.0}, {5 * Pi / 2, Pi / 2}};
  for (const Case& c : cases) {
    TPackingNestedPartCandidate cand(0, part);
    cand.Rotate(c.rot);
    EXPECT_NEAR(cand.Rotation(), c.expected, 1e-12) << c.rot;
  }
}

TEST(PackerCandidate, RotateAfterTranslateIsRefusedAndChangesNothing) {
  TPackerFixture f;
  TPackingNestedPartCandidate cand(3, f.Rect(4, 2));
  cand.Rotate(Pi / 2);
  cand.Translate(TPoint2D(10, 20));
  // A copy by value, taken before the refused call, so that a change made ahead of the throw would
  // show in the comparison below.
  const TVPolyline2D hull = cand.ConvexHull();
  EXPECT_EQ(ErrorText([&] { cand.Rotate(Pi / 2); }),
            "TPackingNewNestPart.Rotate : Rotation after translation is not supported");
  EXPECT_NEAR(cand.Rotation(), Pi / 2, 1e-12);
  EXPECT_EQ(cand.ConvexHull().Points(), hull.Points());
  // The hull and the box follow the pose: the 4 × 2 rectangle turned a quarter, then moved.
  TRect2D hb = cand.ConvexHull().BoundBox(), box = cand.BoundBox();
  // The quarter turn about the origin takes the box from 0..4 × 0..2 to -2..0 × 0..4; the move by
  // (10, 20) then gives 8..10 × 20..24.
  EXPECT_TRUE(hb.IsEqualRel(TRect2D(8, 20, 10, 24))) << hb.xmin << " " << hb.ymin;
  EXPECT_TRUE(box.IsEqualRel(TRect2D(8, 20, 10, 24))) << box.xmin << " " << box.ymin;
}

TEST(PackerCandidate, ClonesAreDeep) {
  TPackerFixture f;
  TPackingNestedPartCandidate cand(2, f.Rect(4, 2));
  // Cloned before a cost is set: the clone's cost stays null, and moving the clone must not shift
  // the original's translation or hull.
  auto bare = cand.Clone();
  EXPECT_EQ(bare->Cost(), nullptr);
  bare->Translate(TPoint2D(5, 5));
  EXPECT_TRUE(cand.Translation().IsZero());
  EXPECT_TRUE(cand.ConvexHull().BoundBox().IsEqualRel(TRect2D(0, 0, 4, 2)));

  cand.SetCost(std::make_unique<TCostTypeValue>(7.0));
  cand.SetCostType(TCostType::ctSUMEXP);
  auto costed = cand.Clone();
  ASSERT_NE(costed->Cost(), nullptr);
  // Different pointers but equal values: the cost object itself is cloned, so giving the clone a
  // cost of 3 leaves the original at 7 and the clone sorts first.
  EXPECT_NE(costed->Cost(), cand.Cost());
  EXPECT_EQ(costed->CostType(), TCostType::ctSUMEXP);
  EXPECT_EQ(costed->PartID(), 2);
  EXPECT_EQ(TPackingNestedPartCandidate::Compare(*costed, cand), 0);
  costed->SetCost(std::make_unique<TCostTypeValue>(3.0));
  EXPECT_EQ(TPackingNestedPartCandidate::Compare(*costed, cand), -1);
  // Comparing needs a cost on both sides; the clone made before SetCost has none.
  EXPECT_THROW(TPackingNestedPartCandidate::Compare(*bare, cand), EAssertionFailed);
}

TEST(EdgeCovering, CornersAndMeasuresOfOneEdge) {
  TEdgeCovering c = TEdgeCovering::Create(TPoint2D(0, 0), TPoint2D(10, 0), 1.0);
  // Corner order is left of the start, right of the start, right of the end, left of the end. The
  // offset widens the edge sideways only, so x stays at 0 and 10.
  const TPoint2D expected[4] = {{0, 1}, {0, -1}, {10, -1}, {10, 1}};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(c.Points[i].Equals(expected[i], 1e-12)) << i;
  EXPECT_TRUE(c.Direction().Equals(TPoint2D(10, 0), 1e-12));
  EXPECT_DOUBLE_EQ(c.EdgeLength(), 10.0);
  EXPECT_DOUBLE_EQ(c.Offset(), 1.0);
  EXPECT_TRUE(c.BoundBox().IsEqualRel(TRect2D(0, -1, 10, 1)));
  // The stray point shows that PolyLineInto replaces the old content: four corners plus the
  // closing point make 5, where appending would give 6.
  TVPolyline2D ring{{7, 7}};
  c.PolyLineInto(ring);
  ASSERT_EQ(ring.Count(), 5u);
  EXPECT_EQ(ring[4], ring[0]);
}

TEST(EdgeCovering, FacingAreaCountsOnlyParallelPairs) {
  // Anti-parallel edges 1 apart overlapping along 5: bands of height 2 overlap in height 1.
  TEdgeCoverings lower = Coverings({{{0, 0}, {10, 0}}}, 1.0);
  // The lower band spans x 0..10, y -1..1 and the upper one x 5..15, y 0..2. They share 5 × 1,
  // whichever list is asked.
  TEdgeCoverings upper = Coverings({{{15, 1}, {5, 1}}}, 1.0);
  EXPECT_NEAR(lower.IntersectionArea(upper), 5.0, 1e-9);
  EXPECT_NEAR(upper.IntersectionArea(lower), 5.0, 1e-9);
  const double a = 2.0 * Pi / 180.0;
  // Two degrees off parallel is enough to count as nothing, although the bands still overlap.
  TEdgeCoverings tilted = Coverings({{{15, 1}, {15 - 10 * std::cos(a), 1 - 10 * std::sin(a)}}}, 1.0);
  EXPECT_DOUBLE_EQ(lower.IntersectionArea(tilted), 0.0);
  // Parallel again, but the bands end at y = 1 and begin at y = 2, so they share no area.
  TEdgeCoverings apart = Coverings({{{15, 3}, {5, 3}}}, 1.0);
  EXPECT_DOUBLE_EQ(lower.IntersectionArea(apart), 0.0);
}

TEST(EdgeCovering, PolygonsGiveOneCoveringPerEdge) {
  TEdgeCoverings list;
  TVHPolygon square(RectRing(0, 0, 4, 4));
  square.Add(RectRing(1, 1, 2, 2));
  list.AddPolygons(0.5, TVHPolygonList({square}));
  EXPECT_EQ(list.size(), 8u);  // holes count as well
  for (const TEdgeCovering& c : list) EXPECT_NEAR(c.Offset(), 0.5, 1e-12);

  TEdgeCoverings repeated;  // a repeated point gives no covering (and no NaN corners)
  // Four segments, one of zero length. That one has no direction to offset along, so it is skipped
  // and three coverings remain.
  repeated.AddPolygons(0.5, TVHPolygonList({TVHPolygon(TVPolyline2D{{0, 0}, {3, 0}, {3, 0}, {3, 3}, {0, 0}})}));
  ASSERT_EQ(repeated.size(), 3u);
  for (const TEdgeCovering& c : repeated) EXPECT_TRUE(std::isfinite(c.Points[0].x));

  TEdgeCoverings open;
  // The last point differs from the first: an unclosed ring is refused, not closed silently.
  EXPECT_THROW(open.AddPolygons(0.5, TVHPolygonList({TVHPolygon(TVPolyline2D{{0, 0}, {3, 0}, {3, 3}})})),
               EAssertionFailed);
}

TEST(PackerCandidate, EdgeCoveringsFollowThePose) {
  TPackerFixture f;
  TPackingNestedPartCandidate cand(0, f.Rect(4, 2));
  cand.Rotate(Pi / 2);
  cand.Translate(TPoint2D(10, 0));
  TEdgeCoverings list = cand.GetEdgeCoverings(0.1);
  ASSERT_EQ(list.size(), 4u);
  // Starts from the invalid rectangle so that the union holds the coverings alone. The posed part
  // fills 8..10 × 0..4, and each side's covering pushes the union out by 0.1.
  TRect2D box = TRect2D::Invalid();
  for (const TEdgeCovering& c : list) box.Extend(c.BoundBox());
  EXPECT_TRUE(box.IsEqualRel(TRect2D(7.9, -0.1, 10.1, 4.1))) << box.xmin << " " << box.ymax;
}

namespace {

// The id serves as a label, so a test can tell which candidates survived and in what order.
std::unique_ptr<TPackingNestedPartCandidate> Costed(TNestPart* part, int id, double cost) {
  auto c = std::make_unique<TPackingNestedPartCandidate>(id, part);
  c->SetCost(std::make_unique<TCostTypeValue>(cost));
  return c;
}

std::vector<int> Ids(const TTopPartsContainer& top) {
  std::vector<int> ids;
  for (const auto& c : top.Data()) ids.push_back(c->PartID());
  return ids;
}

}  // namespace

TEST(TopPartsContainer, KeepsTheBestInOrderAndTiesKeepTheEarlier) {
  TPackerFixture f;
  TNestPart* part = f.Rect(1, 1);
  TTopPartsContainer one(1);
  // With room for one, the cheaper candidate pushes out the one already held.
  one.Add(Costed(part, 5, 5.0));
  one.Add(Costed(part, 3, 3.0));
  EXPECT_EQ(Ids(one), std::vector<int>({3}));  // the 5 is freed (the sanitizer run checks it)

  auto three = TTopPartsContainer::Factory(3, TCostType::ctSUMEXP);
  TPackingNewNestParts batch;
  // Sorted, these are id 4 (1.0), ids 1 and 5 (2.0 each), ids 0 and 2 (4.0 within the tolerance)
  // and id 3 (9.0). Three places leave 4, 1, 5.
  const double costs[] = {4.0, 2.0, 4.0 + 1e-11, 9.0, 1.0, 2.0};
  for (int i = 0; i < 6; ++i) batch.push_back(Costed(part, i, costs[i]));
  three->AddRange(std::move(batch));
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(Ids(*three), std::vector<int>({4, 1, 5}));  // ties behind the earlier one

  TTopPartsContainer merged(2);
  merged.Add(Costed(part, 10, 1.5));
  // The incoming 1.0, 2.0, 2.0 meet the held 1.5; the two places go to 1.0 and 1.5, and the source
  // container ends up empty.
  merged.AddRange(std::move(*three));
  EXPECT_EQ(Ids(merged), std::vector<int>({4, 10}));
  EXPECT_TRUE(three->Data().empty());
  TPackingNewNestParts taken = merged.TakeData();
  EXPECT_EQ(taken.size(), 2u);
  EXPECT_TRUE(merged.Data().empty());

  TTopPartsContainer none(0);
  none.Add(Costed(part, 1, 1.0));
  EXPECT_TRUE(none.Data().empty());
  // The cost is required even when the container has no room and would drop the candidate anyway.
  EXPECT_THROW(none.Add(std::make_unique<TPackingNestedPartCandidate>(0, part)), EAssertionFailed);
}
