// Candidate positions of the constructive packer: the NFP point filters and the collision filter
// against the placed parts that the frontier NFP leaves out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/geometry/PathUtils.h"
#include "special/PackerPositions.h"
#include "special/PackerTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

using TPts = std::vector<TIntPoint>;

// Multiplies each coordinate by k, so the tests can list rings in small numbers and still feed the
// filters a larger integer grid.
TPath Scaled(const TPts& pts, std::int64_t k) {
  TPath p;
  for (const TIntPoint& q : pts) p.push_back(TIntPoint(q.X * k, q.Y * k));
  return p;
}

// A 3 × 3 grid of 20 × 20 cells: squares around a middle frame whose hole is too narrow (1.5)
// to stay open in an outline of offset 1.
struct TGridScene {
  // Declared before the outline, since members are destroyed in reverse order: the outline goes
  // first, while the fixture that placed its parts still exists.
  TPackerFixture f;
  TNestedOutline outline{1.0, 5.0};
  TNestedPart* middle = nullptr;
  TNestPart* tiny = nullptr;

  TGridScene() {
    TNestPart* square = f.Rect(20, 20);
    // Growing by 1 from both sides needs a gap wider than 2, so the 1.5 hole closes up. Placed at
    // (20, 20), the hole spans 29.25 to 30.75 in x and y.
    TNestPart* frame = f.Part(TVHPolygon(std::vector<TVPolyline2D>{
        RectRing(0, 0, 20, 20), RectRing(9.25, 9.25, 10.75, 10.75)}));
    tiny = f.Rect(1, 1);
    TNestedParts list(false);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        // The frame takes the centre cell, 20 to 40 in x and y, with squares on all eight sides
        // keeping it away from the outer boundary.
        TNestedPart* p = f.Place(i == 1 && j == 1 ? frame : square, 20.0 * i, 20.0 * j);
        if (i == 1 && j == 1) middle = p;
        list.Add(p);
      }
    outline.Add(list);
  }
};

}  // namespace

// A corner passes when at least one of its two edges falls or is level. In this counter-clockwise
// ring (0, 0) and (10, -5) share a falling edge, as do (10, 15) and (0, 10), while (20, 0) and
// (20, 10) have only rising edges and drop out.
TEST(PositionGenerator, ConvexCornersBesideAFallingOrLevelEdge) {
  const TPts hexagon = {{0, 0}, {10, -5}, {20, 0}, {20, 10}, {10, 15}, {0, 10}};
  TNestPositionGenerator g({pfConvexCorner}, {efYDec});
  const TPts got = g.PositionFromNFP({Scaled(hexagon, 1000)});
  const TPts expected = Scaled({{0, 0}, {10, -5}, {10, 15}, {0, 10}}, 1000);
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(TNestPositionGenerator({pfConcaveCorner}, {efYDec}).PositionFromNFP({Scaled(hexagon, 1000)}).empty());
  EXPECT_TRUE(g.PositionFromNFP({}).empty());
}

TEST(PositionGenerator, MidpointComesBeforeItsCornerAndStraightVerticesPassBoth) {
  const TPath square = Scaled({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1);
  TNestPositionGenerator g({pfMidPoint, pfConvexCorner}, {efYDec});
  // The bottom edge is level, so its midpoint (5, 0) comes before its start (0, 0). The right edge
  // rises and gives no midpoint (10, 5), yet its start (10, 0) stays because the level bottom edge
  // ends there.
  const TPts expected = {{5, 0}, {0, 0}, {10, 0}, {5, 10}, {10, 10}, {0, 5}, {0, 10}};
  EXPECT_EQ(g.PositionFromNFP({square}), expected);

  for (TNestPositionAlgoPositionFilter filter : {pfConvexCorner, pfConcaveCorner}) {
    TNestPositionGenerator one({filter}, {efYInc});
    // Three points in line make no turn, and a level edge neither rises nor falls. Both count as a
    // match for either choice, so no candidate is lost on such ties.
    EXPECT_TRUE(one.AcceptCorner({0, 0}, {5, 5}, {10, 10}));
    EXPECT_TRUE(one.AcceptEdge({0, 3}, {9, 3}));
  }
  TNestPositionGenerator x({pfConvexCorner}, {efXInc});
  // The x filters treat a vertical edge as the y filters treat a level one: it passes. A step of
  // -1 in x fails efXInc and passes efXDec.
  EXPECT_TRUE(x.AcceptEdge({0, 0}, {0, 5}));
  EXPECT_FALSE(x.AcceptEdge({1, 0}, {0, 5}));
  EXPECT_TRUE(TNestPositionGenerator({pfConvexCorner}, {efXDec}).AcceptEdge({1, 0}, {0, 5}));
}

TEST(PositionGenerator, BoundsAddCrossingPoints) {
  const TPath square = Scaled({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1);
  TNestPositionGenerator g({pfConvexCorner}, {efYInc, efYDec});
  EXPECT_EQ(g.PositionFromNFP({square}).size(), 4u);
  // The lower bound x = 5 drops (0, 0) and (0, 10) and adds the points where that line cuts the
  // bottom and top edges. Crossings follow the surviving corners in the result.
  g.FLBX = 5;
  const TPts expected = {{10, 0}, {10, 10}, {5, 0}, {5, 10}};
  TPts got = g.PositionFromNFP({square});
  EXPECT_EQ(got.size(), 4u);
  EXPECT_EQ(got, expected);
  // The earlier x bound still applies, so a point must satisfy both. The line y = 5 adds (10, 5)
  // on the right edge and removes (10, 10).
  g.FUBY = 5;
  got = g.PositionFromNFP({square});
  const TPts bounded = {{10, 0}, {5, 0}, {10, 5}};  // (5, 10) and (0, 5) lie beyond the bounds
  EXPECT_EQ(got, bounded);
}

TEST(PositionGenerator, CornersOfA40MetrePlateClassifyAsOnA1MetrePlate) {
  // With 100000 units to the millimetre these are 1 m and 40 m. The product of two 4000000000
  // edges is 1.6e19, beyond the signed 64-bit limit of about 9.2e18, so a turn worked out in plain
  // 64-bit integers could get the wrong sign.
  for (std::int64_t side : {std::int64_t(100000000), std::int64_t(4000000000)}) {
    const TPath square = {{0, 0}, {side, 0}, {side, side}, {0, side}};
    TNestPositionGenerator convex({pfConvexCorner}, {efYInc, efYDec});
    TNestPositionGenerator concave({pfConcaveCorner}, {efYInc, efYDec});
    EXPECT_EQ(convex.PositionFromNFP({square}).size(), 4u) << side;
    EXPECT_TRUE(concave.PositionFromNFP({square}).empty()) << side;
    // Reversing the ring turns each left turn into a right turn, so convex or concave depends on
    // the direction of the path and not on its shape alone.
    TPath reversed(square.rbegin(), square.rend());
    EXPECT_EQ(concave.PositionFromNFP({reversed}).size(), 4u) << side;
  }
}

TEST(NestPositionAlgo, DefaultGeneratorsFollowTheMode) {
  TNestedOutline free(1.0, 5.0), plate(1.0, TRect2D(0, 0, 10, 10), 5.0);
  TNestPositionAlgo a(&free, 0.0), b(&plate, 0.0);
  auto* ga = dynamic_cast<TNestPositionGenerator*>(a.PositionGenerator());
  auto* gb = dynamic_cast<TNestPositionGenerator*>(b.PositionGenerator());
  ASSERT_NE(ga, nullptr);
  ASSERT_NE(gb, nullptr);
  // Comparing the whole bit set also catches an additional filter, not just an absent one.
  EXPECT_EQ(ga->FPosFilters.Bits, TNestPositionAlgoPositionFilters({pfMidPoint, pfConcaveCorner}).Bits);
  EXPECT_EQ(ga->FEdgeFilters.Bits, TNestPositionAlgoEdgeFilters({efYInc, efYDec}).Bits);
  EXPECT_EQ(gb->FPosFilters.Bits, TNestPositionAlgoPositionFilters({pfConvexCorner, pfMidPoint}).Bits);
  EXPECT_EQ(gb->FEdgeFilters.Bits, TNestPositionAlgoEdgeFilters({efYDec}).Bits);
  // No NestPositions call has given this algorithm a shape yet, so there is nothing to move.
  EXPECT_THROW(a.UpdateTransMPoly(TPoint2D()), ENestError);
}

TEST(NestPositionAlgo, PlatePositionsLieInThePlateAndOffThePlacedPart) {
  TPackerFixture f;
  TNestPart* square = f.Rect(10, 10);
  TNestedPart* placed = f.Place(square, 0, 0);
  {
    TNestedOutline outline(0.5, TRect2D(0, 0, 100, 50), 5.0);
    outline.Add(placed);
    TNestPositionAlgo algo(&outline, 0.0);
    const std::vector<TPoint2D> positions = algo.NestPositions(square, 0.0);
    ASSERT_FALSE(positions.empty());
    bool besidePart = false;
    for (const TPoint2D& p : positions) {
      EXPECT_GE(p.x, -1e-4);
      // The position is the square's lower left corner, so a 10 wide part on a 100 × 50 plate can
      // reach x = 90 and y = 40 at most.
      EXPECT_LE(p.x, 90.0 + 1e-4);
      EXPECT_GE(p.y, -1e-4);
      EXPECT_LE(p.y, 40.0 + 1e-4);
      EXPECT_FALSE(p.x < 10.0 - 1e-4 && p.y < 10.0 - 1e-4);
      // With a gap of 0 the spot flush against the placed part, (10, 0), must be offered and not
      // lost to rounding.
      besidePart |= std::fabs(p.x - 10.0) < 1e-4 && std::fabs(p.y) < 1e-4;
    }
    EXPECT_TRUE(besidePart);
  }
  // The part outlives the outline, whose end must clear the link to the plate it used for the NFP.
  EXPECT_EQ(placed->Plate(), nullptr);
}

TEST(NestPositionAlgo, NonFrontierPartsRejectPositionsThatMeetThem) {
  TGridScene s;
  // The scene depends on this: a frontier part would already be in the NFP, leaving the collision
  // filter nothing to reject.
  ASSERT_FALSE(s.outline.IsFrontierPart(s.middle));
  TNestPositionAlgo algo(&s.outline, 0.0);
  // This call also gives the algorithm the tiny shape that the UpdateTransMPoly calls below move
  // about.
  const std::vector<TPoint2D> accepted = algo.NestPositions(s.tiny, 0.0);
  const TNFP nfp = s.outline.GetFrontierNFP(s.tiny, 0.0, ntExact, false, false, false);
  // The same candidates before the collision filter, so a smaller accepted count shows that the
  // filter removed some.
  const std::vector<TIntPoint> raw = algo.PositionGenerator()->PositionFromNFP(nfp.Paths);
  EXPECT_LT(accepted.size(), raw.size());
  EXPECT_FALSE(accepted.empty());
  for (const TPoint2D& p : accepted) {
    // The tiny square is 1 wide, so it overlaps the middle cell from 19 onwards, not from 20. The
    // 1e-3 margin lets touching positions through.
    const bool insideMiddle = p.x > 20.0 - 1.0 + 1e-3 && p.x < 40.0 - 1e-3 && p.y > 20.0 - 1.0 + 1e-3 && p.y < 40.0 - 1e-3;
    EXPECT_FALSE(insideMiddle) << p.x << " " << p.y;
  }
  // Wholly inside the middle frame's hole: no edge crosses, the point test finds it.
  algo.UpdateTransMPoly(TPoint2D(29.5, 29.5));
  // DetectCollision takes only the part and tests the shape where the last UpdateTransMPoly left
  // it, so the move has to come first.
  EXPECT_TRUE(algo.DetectCollision(s.middle));
  EXPECT_TRUE(algo.SinglePointTest(s.middle));
  EXPECT_FALSE(algo.EdgeCrossTest(TPoint2D(29.5, 29.5)));
  // Across its right side.
  algo.UpdateTransMPoly(TPoint2D(39.5, 25.0));
  EXPECT_TRUE(algo.DetectCollision(s.middle));
  EXPECT_TRUE(algo.EdgeCrossTest(TPoint2D(39.5, 25.0)));
  // Inside against the middle's top side: neither the crossing nor the first-point test sees it
  // (the shape's first point lies on that side), the material overlap does.
  algo.UpdateTransMPoly(TPoint2D(29.5, 39.0));
  EXPECT_FALSE(algo.SinglePointTest(s.middle));
  EXPECT_TRUE(algo.DetectCollision(s.middle));
  // Touching the middle from outside is no collision.
  algo.UpdateTransMPoly(TPoint2D(40.0, 25.0));
  EXPECT_FALSE(algo.DetectCollision(s.middle));
  // Beyond the grid.
  algo.UpdateTransMPoly(TPoint2D(70.0, 70.0));
  EXPECT_FALSE(algo.DetectCollision(s.middle));
}

TEST(NestPositionAlgo, VertexInclusionTests) {
  const TVPolyline2D big = RectRing(0, 0, 10, 10), small = RectRing(2, 2, 3, 3), apart = RectRing(20, 0, 21, 1);
  const TMPolygon mBig(big), mSmall(small), mApart(apart);
  // With two polygons the order does not matter: either one lying inside the other is found.
  EXPECT_TRUE(TNestPositionAlgo::VertexInclusionTest(mBig, mSmall));
  EXPECT_TRUE(TNestPositionAlgo::VertexInclusionTest(mSmall, mBig));
  EXPECT_FALSE(TNestPositionAlgo::VertexInclusionTest(mBig, mApart));
  EXPECT_TRUE(TNestPositionAlgo::VertexInclusionTest(small, mBig));
  // With a polyline first and a polygon second the order matters: the small ring is found inside
  // the big one, but not the reverse.
  EXPECT_FALSE(TNestPositionAlgo::VertexInclusionTest(big, mSmall));
  EXPECT_TRUE(TNestPositionAlgo::VertexInclusionTest(big, small));
  EXPECT_TRUE(TNestPositionAlgo::VertexInclusionTest(big, RectRing(10, 0, 12, 2)));  // a shared corner
  EXPECT_FALSE(TNestPositionAlgo::VertexInclusionTest(big, apart));
}

TEST(NestPositionAlgo, PartTreeOutOfStepWithTheOutlineIsAnAssertion) {
  TPackerFixture f;
  TNestPart* square = f.Rect(10, 10);
  TNestedOutline outline(1.0, 5.0);
  TNestedPart* p = f.Place(square, 0, 0);
  // Creates the search structures for gap 0 before the part is added, so that both Add calls reach
  // them.
  outline.CachedData(0.0);
  outline.Add(p);
  EXPECT_THROW(outline.Add(p), ENestError);  // the search structures refuse the part a second time
  TNestPositionAlgo algo(&outline, 0.0);
  try {
    // Uses the same gap of 0 and so meets the structures that refused the second Add.
    algo.NestPositions(square, 0.0);
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("BasicOpt"), std::string::npos);
  }
}

TEST(NestPositionAlgo, EmptyFreeOutlineGivesNoPositions) {
  TPackerFixture f;
  TNestPart* square = f.Rect(10, 10);
  TNestedOutline outline(1.0, 5.0);
  TNestPositionAlgo algo(&outline, 0.0);
  // A free outline has no rings until its first part is added, so the result is empty, without
  // even the origin as a candidate.
  EXPECT_TRUE(algo.NestPositions(square, 0.0).empty());
}
