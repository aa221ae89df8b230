// DoScatterNest's placement into the holes of placed parts: the two ways, the per-hole arrays and
// the free-angle filling.
#include <gtest/gtest.h>

#include "jobmodel/parts/NestPart.h"
#include "scatter/ScatterTestUtil.h"

namespace quorvan::test {
namespace {

// Describes a single column: each next copy lies step further along y, and the zero second vector
// leaves no second direction.
TArrayInfo Column(double step) { return TArrayInfo::Create(TPoint2D(0, step), TPoint2D()); }

// A 60 × 60 frame with a 40 × 40 hole placed at (5, 5) on a 200 × 100 plate: hole 15..55.
struct THoleJob {
  THoleJob(double w, std::int32_t amount) : Shape(Job.Part(w, w, amount)) {
    TVHPolygon frame(RectRing(0, 0, 60, 60));
    frame.Add(RectRing(10, 10, 50, 50));
    auto host = TNestPart::CreateTemp(&Job.Doc(), frame, 1, 0.0);
    // The raw pointer is taken before host is moved from, because ownership passes to Job.Owned on
    // the next line while Frame must still reach the part.
    Frame = host.get();
    Job.Owned.push_back(std::move(host));
    St = &Job.Build(200, 100);
    Job.PlaceOnPlate(Frame, TPoint2D(5, 5));
    St->FAnglePartBnd = Shape.BoundBoxOfAngle(0.0);
  }
  // The column step is the shape's own height at angle 0, so neighbouring copies touch: a 4 × 4
  // shape gets step 4. Without a second argument the call carries no piece indices.
  TTestScatter::TScatterCall Call(std::int32_t remain, std::vector<std::int32_t> holes = {}) {
    TTestScatter::TScatterCall c;
    c.Info = Column(Shape.BoundBoxOfAngle(0.0).Height());
    c.Shape = &Shape;
    c.Remain = remain;
    c.Indices = std::move(holes);
    return c;
  }
  // Job has to stay declared ahead of Shape: members are initialised in declaration order, and
  // Shape is bound to a part that Job creates.
  TScatterJob Job;
  TNestPart& Shape;
  TNestPartShape* Frame = nullptr;
  TTestScatter* St = nullptr;
};

TEST(HolePlacement, OneCopyLeftUsesPerHoleArraysForEveryCommonEdgeType) {
  for (const std::int32_t type : {-1, 0, 1, 2, 3}) {
    SCOPED_TRACE(type);
    THoleJob h(4, 5);
    h.St->FNestParam.ScrapFirst = true;
    // 1600 is 40 × 40, the area of the frame's hole.
    h.St->FCurrPlateMaxHole = 1600;
    h.St->FCoedgeType = type;
    // The second piece ends at 51 because a 4 × 4 copy placed there reaches 55, the hole's edge.
    // The far larger first piece lies outside the frame, so an answer from the hole cannot come
    // from picking by size.
    h.Job.Region({{IntRect(100, 0, 190, 90)}, {IntRect(15, 15, 51, 51)}});
    TArrayInfo info = Column(4);
    const TVPoint2DList r = h.St->DoScatterNest(info, &h.Shape, 0.0, 1, nullptr);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].x, 15, 1e-9);
    EXPECT_NEAR(r[0].y, 51, 1e-9);
    EXPECT_TRUE(h.St->FNestingFillHole);
  }
}

TEST(HolePlacement, PerHoleArraysKeepTheFirstListAndGoOnPastAnEmptyOne) {
  struct TCase {
    const char* Name;
    std::vector<int> EmptyArrays;
    std::vector<std::int32_t> Counts;
    std::size_t Others;
    double FirstX;
  };
  const TCase cases[] = {
      {"the first hole gives an empty array: the next is tried with the same count", {1}, {5, 5}, 0, 30},
      {"two arrays: the second is an alternative", {}, {5, 3}, 1, 15},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THoleJob h(4, 5);
    h.St->EmptyArrays = c.EmptyArrays;
    // Each piece holds a column of two 4 × 4 copies.
    h.Job.Region({{IntRect(15, 15, 16, 20)}, {IntRect(30, 15, 31, 20)}});
    // Five copies are wanted but the two pieces hold two each, so the count never runs out. When
    // the first array is laid, the second is asked for 5 − 2 = 3; when it comes back empty,
    // nothing is subtracted and 5 is asked again.
    TTestScatter::TScatterCall call = h.Call(5, {0, 1});
    TVPoint2DList result;
    h.St->HoleArrays(call, result);
    EXPECT_EQ(h.St->ArrayCounts, c.Counts);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_NEAR(result[0].x, c.FirstX, 1e-9);
    EXPECT_EQ(h.St->FCurrOtherTranses->size(), c.Others);
  }
}

TEST(HolePlacement, FreeAngleListsMergeOnlyWithoutCommonEdges) {
  for (const std::int32_t type : {-1, 0}) {
    SCOPED_TRACE(type);
    THoleJob h(4, 5);
    h.St->FCoedgeType = type;
    // Each piece is 1 × 1 and the step is 4, so one copy fits per piece and three pieces use up
    // the three copies wanted.
    h.Job.Region({{IntRect(15, 15, 16, 16)}, {IntRect(30, 15, 31, 16)}, {IntRect(45, 15, 46, 16)}});
    TTestScatter::TScatterCall call = h.Call(3, {0, 1, 2});
    TVPoint2DList result;
    h.St->NestInHoleNfps(call, result);
    EXPECT_EQ(result.size(), type == -1 ? 3u : 1u);
    // With type 0 the first list stays the result and the other two become alternatives. Remain
    // still drops to 0, so copies in alternatives are counted as well.
    EXPECT_EQ(h.St->FCurrOtherTranses->size(), type == -1 ? 0u : 2u);
    EXPECT_EQ(call.Remain, 0);
  }
}

TEST(HolePlacement, CommonEdgesMarkTheSchemeEvenWhenNothingIsFound) {
  struct TCase {
    const char* Name;
    bool CoedgeAll;
    bool Part;
    std::uint8_t Scheme;
  };
  const TCase cases[] = {
      {"common edges for all, a part", true, true, 1},
      {"common edges for all, another shape", true, false, 2},
      {"no common edges", false, true, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THoleJob h(4, 5);
    // Same 4 × 4 size as the part, so the two common-edge cases differ in the kind of shape alone.
    TScatterShape& other = h.Job.Shape(4, 4, 5);
    h.St->FNestParam.CoedgeAll = c.CoedgeAll;
    h.Job.Region({{IntRect(15, 15, 16, 16)}});
    TTestScatter::TScatterCall call = h.Call(3);
    if (!c.Part) call.Shape = &other;
    TVPoint2DList result;
    h.St->NestInHoleNfps(call, result);
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(h.St->FSchemeCoedge, c.Scheme);
  }
}

// The limit is strict: 13 of 27 pieces is 26 when doubled, not above 27, while 14 gives 28 and
// passes.
TEST(HolePlacement, ManyPiecesWayNeedsMoreThanHalfThePiecesInHoles) {
  // A 2 × 2 part (small against the plate) on 27 pieces, some of them inside the frame's hole.
  for (const int inHole : {13, 14}) {
    SCOPED_TRACE(inHole);
    THoleJob h(2, 30);
    TPathsList pieces;
    for (int k = 0; k < inHole; ++k) {
      // Four pieces to a row, with k / 4 as integer division. The last one, k = 13, starts at (26,
      // 46), so its 2 × 2 copy ends by y 49, inside the hole.
      const double x = 16 + 10 * (k % 4), y = 16 + 10 * (k / 4);
      pieces.push_back({IntRect(x, y, x + 1, y + 1)});
    }
    for (int m = 0; pieces.size() < 27; ++m) pieces.push_back({IntRect(100 + 6 * m, 80, 101 + 6 * m, 81)});
    h.Job.Region(pieces);
    // 30 copies exceed the 27 pieces, so the result size shows how many pieces were used and not
    // the count limit.
    TTestScatter::TScatterCall call = h.Call(30);
    const TVPoint2DList r = h.St->NestIntoHolesStage(call);
    EXPECT_EQ(r.size(), inHole == 14 ? 14u : 0u);
    EXPECT_TRUE(call.Indices.empty());
  }
}

}  // namespace
}  // namespace quorvan::test
