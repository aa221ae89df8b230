// The single left-most start and what follows its final array: the refinements that move the
// anchor (selection 7's corner copy, the low start column, the band start, small pieces, a very
// long one-copy shape), the checks that may replace the array (an avoided placement, the
// alternative start) and the fine move of a single copy turned against its twin.
#include <gtest/gtest.h>

#include <numbers>

#include "jobmodel/parts/NestPart.h"
#include "jobmodel/results/NestedPart.h"
#include "scatter/ScatterTestUtil.h"
#include "strategy/results/ResultManager.h"

namespace quorvan::test {
namespace {

constexpr double Unset = TScatterStrategy::MaxDouble;

TArrayInfo Column(double step) { return TArrayInfo::Create(TPoint2D(0, step), TPoint2D()); }

TTestScatter::TScatterCall Call(TNestPartShape* s, std::int32_t remain, TArrayInfo info = Column(10)) {
  TTestScatter::TScatterCall c;
  c.Shape = s;
  c.Remain = remain;
  c.Info = info;
  return c;
}

TEST(SingleStart, SelectionSevenLaysOneCopyInTheTopCorner) {
  struct TCase {
    bool TopRight;
    TPoint2D At;
  };
  const TCase cases[] = {{true, {40, 50}}, {false, {10, 50}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.TopRight);
    TScatterJob job;
    TScatterShape& s = job.Shape(10, 10, 10);
    TTestScatter& st = job.Build(200, 100);
    job.Region({{IntPath({{0, 0}, {60, 0}, {60, 40}, {40, 50}, {10, 50}, {0, 40}})}});
    st.FAnglePartBnd = s.BoundBoxOfAngle(0.0);
    st.FSelectionHeuristics = 7;
    st.FSel7StartAngle = 30.0;
    st.FSel7TopRight = c.TopRight;
    auto call = Call(&s, 5);
    call.Lefts = {TPoint2D(0, 40)};
    call.Indices = {0};
    const TVPoint2DList r = st.SingleLeftStart(call);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].x, c.At.x, 1e-9);
    EXPECT_NEAR(r[0].y, c.At.y, 1e-9);
  }
}

TEST(SingleStart, SelectionTwelveStartsManyCopiesInTheLargestPiece) {
  // An L part not yet on the plate, 11 copies wanted; the left-most entry is a tiny piece.
  struct TCase {
    std::uint8_t Selection;
    TPoint2D First;
  };
  const TCase cases[] = {{12, {120, 90}}, {0, {0, 5}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Selection));
    TScatterJob job;
    TVPolyline2D ring;
    for (const TPoint2D& p : {TPoint2D(0, 0), TPoint2D(10, 0), TPoint2D(10, 3), TPoint2D(3, 3), TPoint2D(3, 10),
                              TPoint2D(0, 10), TPoint2D(0, 0)})
      ring.Add(p);
    auto owned = TNestPart::CreateTemp(&job.Doc(), TVHPolygon(ring), 20, 0.0);
    TNestPart& part = *owned;
    job.Parts.Add(owned.get());
    job.Owned.push_back(std::move(owned));
    TTestScatter& st = job.Build(200, 100);
    ASSERT_NE(part.GetShapeFeature(), 2);
    job.Region({{IntRect(100, 0, 110, 20)}, {IntRect(120, 0, 180, 90)}, {IntRect(0, 0, 5, 5)}});
    st.FAnglePartBnd = part.BoundBoxOfAngle(0.0);
    st.FSelectionHeuristics = c.Selection;
    st.FLastLineRight = 0.0;
    auto call = Call(&part, 11);
    call.Points = {TIntPoint(ToIntCoord(100), ToIntCoord(20)), TIntPoint(ToIntCoord(120), ToIntCoord(90)),
                   TIntPoint(0, ToIntCoord(5))};
    call.Lefts = {TPoint2D(0, 5)};
    call.Indices = {2};
    const TVPoint2DList r = st.SingleLeftStart(call);
    ASSERT_FALSE(r.empty());
    EXPECT_NEAR(r[0].x, c.First.x, 1e-9);
    EXPECT_NEAR(r[0].y, c.First.y, 1e-9);
  }
}

TEST(SingleStart, LowStartUnderATallFreeColumn) {
  // A square of side 10 starting on the plate's bottom edge at (0, 0); the piece's upper left
  // vertex lies dx to the right at height Top.
  struct TCase {
    const char* Name;
    double PlateH, Dx, Top;
    TPoint2D Anchor;
    bool Alter;
  };
  const TCase cases[] = {
      {"steep and near: the anchor moves up", 100, 3, 90, {3, 90}, false},
      {"half a width away but very steep: only the alternative start", 200, 5.2, 190, {0, 0}, true},
      {"straight above: nothing", 100, 0, 90, {0, 0}, false},
      {"not high enough: nothing", 100, 3, 70, {0, 0}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScatterJob job;
    TScatterShape& s = job.Shape(10, 10, 10);
    TTestScatter& st = job.Build(200, c.PlateH);
    job.Region({{IntPath({{0, 0}, {60, 0}, {60, c.Top}, {c.Dx, c.Top}})}});
    st.FAnglePartBnd = s.BoundBoxOfAngle(0.0);
    st.FLastLineRight = 0.0;
    auto call = Call(&s, 5);
    call.Lefts = {TPoint2D(0, 0)};
    call.Indices = {0};
    st.FArrayStart = TPoint2D(0, 0);
    st._AlterStart = TPoint2D(Unset, Unset);
    st.EntryZeroStart(call);
    EXPECT_NEAR(st.FArrayStart.x, c.Anchor.x, 1e-9);
    EXPECT_NEAR(st.FArrayStart.y, c.Anchor.y, 1e-9);
    EXPECT_EQ(!TScatterStrategy::IsUnset(st._AlterStart.x), c.Alter);
    if (c.Alter) {
      EXPECT_NEAR(st._AlterStart.x, c.Dx, 1e-9);
      EXPECT_NEAR(st._AlterStart.y, c.Top, 1e-9);
    }
  }
}

TEST(SingleStart, BandStartTakesTheHighestVertexWithinTheBand) {
  // A piece whose top vertex lies 50 to the right of the left-most point.
  const TPath piece = IntPath({{0, 0}, {60, 0}, {60, 40}, {50, 50}, {0, 30}});
  struct TCase {
    const char* Name;
    std::uint8_t RectArray, Placement;
    TPoint2D Anchor;
  };
  const TCase cases[] = {
      {"rect array 7 with heuristic 8: the band's top vertex", 7, 8, {50, 50}},
      {"otherwise the left-most point stays", 0, 8, {0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScatterJob job;
    TScatterShape& s = job.Shape(10, 10, 10);
    TTestScatter& st = job.Build(200, 100);
    job.Region({{piece}});
    st.FAnglePartBnd = s.BoundBoxOfAngle(0.0);
    st.FUseRectArray = c.RectArray;
    st.FPlacementHeuristics = c.Placement;
    auto call = Call(&s, 3);
    call.Lefts = {TPoint2D(0, 0)};
    call.Indices = {0};
    st.FArrayStart = TPoint2D(0, 0);
    st.EntryZeroStart(call);
    EXPECT_NEAR(st.FArrayStart.x, c.Anchor.x, 1e-9);
    EXPECT_NEAR(st.FArrayStart.y, c.Anchor.y, 1e-9);
  }
}

TEST(SingleStart, BandTopLeftStartWidensTheBandForTheLastCopy) {
  // Plate 100 wide: the vertex at x 80 lies inside 0.9 of the width, outside 0.75.
  struct TCase {
    std::int32_t Amount;
    TPoint2D Anchor;
  };
  const TCase cases[] = {{1, {80, 50}}, {2, {0, 20}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Amount);
    TScatterJob job;
    TScatterShape& s = job.Shape(10, 10, c.Amount);
    TTestScatter& st = job.Build(100, 100);
    job.Region({{IntPath({{0, 0}, {90, 0}, {90, 40}, {80, 50}, {0, 20}})}});
    st.FAnglePartBnd = s.BoundBoxOfAngle(0.0);
    auto call = Call(&s, 1);
    st.FArrayStart = TPoint2D(0, 0);
    st.BandTopLeftStart(call);
    EXPECT_NEAR(st.FArrayStart.x, c.Anchor.x, 1e-9);
    EXPECT_NEAR(st.FArrayStart.y, c.Anchor.y, 1e-9);
  }
}

TEST(SingleStart, SmallPieces) {
  // Shape 10 × 10 (hull 100) on a 200 × 100 plate. The single left entry is the tiny piece 1;
  // piece 0 is a sliver whose left point A lies near the plate's top.
  struct TCase {
    const char* Name;
    double SliverBottom;
    TPath Tiny;
    TPoint2D Start;  // left-most point of the tiny piece
    TPoint2D Anchor;
    std::int32_t Index;
  };
  const TCase cases[] = {
      {"the sliver spans the plate: its top point", 0, IntRect(0, 40, 0.5, 41), {0, 41}, {1, 95}, 0},
      {"a short sliver: the tiny piece stays", 20, IntRect(0, 40, 0.5, 41), {0, 41}, {0, 41}, 1},
      {"a tiny piece on the bottom edge: its bottom-left", 20, IntRect(0, 0, 0.5, 3), {0, 3}, {0, 0}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScatterJob job;
    TScatterShape& s = job.Shape(10, 10, 10);
    TTestScatter& st = job.Build(200, 100);
    job.Region({{IntRect(1, c.SliverBottom, 1.1, 95)}, {c.Tiny}});
    st.FAnglePartBnd = s.BoundBoxOfAngle(0.0);
    auto call = Call(&s, 5);
    call.Points = {TIntPoint(ToIntCoord(1), ToIntCoord(95)), TIntPoint(ToIntCoord(c.Start.x), ToIntCoord(c.Start.y))};
    call.Index = 1;
    st.FArrayStart = c.Start;
    st.SmallPieceStart(call);
    EXPECT_NEAR(st.FArrayStart.x, c.Anchor.x, 1e-9);
    EXPECT_NEAR(st.FArrayStart.y, c.Anchor.y, 1e-9);
    EXPECT_EQ(call.Index, c.Index);
  }
}

TEST(SingleStart, VeryLongSingleCopyGoesToTheTopLeftOnOddIterations) {
  // A 210 × 10 box, wider than the 100 high plate is high; the piece's top-left vertex lies too
  // far right for the steepness rules.
  struct TCase {
    std::int32_t Iteration;
    TPoint2D Anchor;
  };
  const TCase cases[] = {{3, {75, 50}}, {5, {75, 50}}, {1, {0, 0}}, {2, {0, 0}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Iteration);
    TScatterJob job;
    TScatterShape& s = job.Shape(210, 10, 1);
    TTestScatter& st = job.Build(300, 100);
    job.Region({{IntPath({{0, 0}, {90, 0}, {90, 20}, {75, 50}, {0, 20}})}});
    st.FAnglePartBnd = s.BoundBoxOfAngle(0.0);
    st.FAutoNestCount = c.Iteration;
    auto call = Call(&s, 1);
    st.FArrayStart = TPoint2D(0, 0);
    st.RotLimitedStart(call);
    EXPECT_NEAR(st.FArrayStart.x, c.Anchor.x, 1e-9);
    EXPECT_NEAR(st.FArrayStart.y, c.Anchor.y, 1e-9);
  }
}

TEST(SingleStart, AvoidedPlacementRestartsFromTheTopLeft) {
  // The tree already holds this placement (one copy at the origin) as a child of the current
  // node: from the fourth iteration on the array is laid again from the piece's top-left corner.
  struct TCase {
    std::int32_t Iteration;
    TVPoint2DList Want;
  };
  const TCase cases[] = {{4, {{0, 90}, {0, 80}, {0, 70}}}, {3, {{0, 0}}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Iteration);
    TScatterJob job;
    TNestPart& part = job.Part(10, 10, 10);
    TTestScatter& st = job.Build(200, 100);
    TResultManager& mgr = *job.Add->FResultManager;
    job.Decide(&part, 0.0);
    mgr.FCurrNode = mgr.FRoot;
    mgr.FCheckAvoid = true;
    job.Region({{IntRect(0, 0, 50, 90)}});
    st.FAnglePartBnd = part.BoundBoxOfAngle(0.0);
    st.FAutoNestCount = c.Iteration;
    auto call = Call(&part, 3);
    st.FArrayStart = TPoint2D(0, 0);
    TVPoint2DList r = {TPoint2D(0, 0)};
    st.ChecksAfterFinalArray(call, r);
    EXPECT_EQ(r, c.Want);
  }
}

TEST(SingleStart, AlternativeStartIsTakenForAFullColumn) {
  // One copy from the left-most start; the alternative start (0, top) lays a column of step 10
  // (column cap 10 on the 100 high plate).
  struct TCase {
    const char* Name;
    double Top;
    std::int32_t Remain;
    std::size_t Size;
  };
  const TCase cases[] = {
      {"a full column", 95, 20, 10},
      {"a column short of the cap", 85, 20, 1},
      {"four copies only", 95, 4, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScatterJob job;
    TScatterShape& s = job.Shape(10, 10, 30);
    TTestScatter& st = job.Build(200, 100);
    job.Region({{IntRect(0, 0, 50, c.Top)}});
    st.FAnglePartBnd = s.BoundBoxOfAngle(0.0);
    auto call = Call(&s, c.Remain);
    call.Index = 0;
    st._AlterStart = TPoint2D(0, c.Top);
    TVPoint2DList r = {TPoint2D(40, 0)};
    st.ChecksAfterFinalArray(call, r);
    ASSERT_EQ(r.size(), c.Size);
    if (c.Size > 1) {
      EXPECT_EQ(r.front(), TPoint2D(0, c.Top));
    }
    EXPECT_EQ(st.FArrayStart, TPoint2D(0, c.Top));
  }
}

TEST(SingleStart, FineMoveNudgesATurnedCopyOffItsTwinAbove) {
  struct TCase {
    const char* Name;
    double DecidedRadian;
    TPoint2D At;
    bool TwinAbove, OtherAbove;
    double Move;
  };
  const double quarter = std::numbers::pi / 2;
  const TCase cases[] = {
      {"turned a quarter under its twin", quarter, {50, 20}, true, false, -0.0005},
      {"nothing above", quarter, {50, 20}, false, false, 0},
      {"another shape above", quarter, {50, 20}, false, true, 0},
      {"not turned", 0.0, {50, 20}, true, false, 0},
      {"near the plate's top", quarter, {50, 85}, true, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScatterJob job;
    TNestPart& part = job.Part(10, 10, 10);
    TNestPart& other = job.Part(10, 10, 10);
    TTestScatter& st = job.Build(200, 100);
    job.Decide(&part, c.DecidedRadian);
    st.FAnglePartBnd = part.BoundBoxOfAngle(0.0);
    const TPoint2D above(c.At.x, c.At.y + 10);
    auto place = [&](TNestPartShape* shape) {
      job.Plate().AddNestedPart(job.Placed.Add(std::make_unique<TNestedPart>(nullptr, shape, above, 0.0)), true);
    };
    if (c.TwinAbove) place(&part);
    if (c.OtherAbove) place(&other);
    TVPoint2DList t = {c.At};
    st.FineMove(&part, t, 0.0, Column(10));
    EXPECT_NEAR(t[0].x, c.At.x, 1e-12);
    EXPECT_NEAR(t[0].y - c.At.y, c.Move, 1e-12);
  }
}

}  // namespace
}  // namespace quorvan::test
