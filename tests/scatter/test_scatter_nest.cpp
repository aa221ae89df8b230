// DoScatterNest: the spine, the general anchor, the single left-most start, the checks, the fine
// move, the driver's nesting angle and the group-scoring seam.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "jobmodel/parts/NestPart.h"
#include "platform/rtl/NestError.h"
#include "scatter/ScatterTestUtil.h"
#include "strategy/results/AreaEnlighten.h"

namespace quorvan::test {
namespace {

// The mark for a start coordinate that has not been found; IsUnset recognises it.
constexpr double Unset = TScatterStrategy::MaxDouble;

// One column with step along y; the zero second vector means no second direction.
TArrayInfo Column(double step) { return TArrayInfo::Create(TPoint2D(0, step), TPoint2D()); }

TEST(ScatterNest, SpineCountsEmptyCasesAndSecondStart) {
  TScatterJob job;
  TScatterShape& s = job.Shape(10, 10, 5);
  TTestScatter& st = job.Build(200, 100);
  job.Plate().SetRatio(2);
  // The piece has room for far more than two copies at step 10, so the size of the first result
  // comes from the count 5 div 2 = 2.
  job.Region({{IntRect(0, 0, 50, 90)}});
  TArrayInfo info = Column(10);
  // A leftover second start from an earlier run. The call has to clear both coordinates, or a
  // later step could take the old point for a fresh one.
  st._AlterStart = TPoint2D(1, 1);
  // Count −1: amount 5 div ratio 2.
  TVPoint2DList r = st.DoScatterNest(info, &s, 0.0, -1, nullptr);
  EXPECT_EQ(r.size(), 2u);
  EXPECT_TRUE(TScatterStrategy::IsUnset(st._AlterStart.x));
  EXPECT_TRUE(TScatterStrategy::IsUnset(st._AlterStart.y));
  EXPECT_EQ(st.HoleCalls, 1);
  // Count 0 and no piece: empty, before any stage.
  EXPECT_TRUE(st.DoScatterNest(info, &s, 0.0, 0, nullptr).empty());
  job.Region({});
  EXPECT_TRUE(st.DoScatterNest(info, &s, 0.0, 3, nullptr).empty());
  // Still 1 after two more calls: neither the zero count nor the empty region got as far as the
  // hole stage.
  EXPECT_EQ(st.HoleCalls, 1);
  // Previous translations: the second start's answer only.
  job.Region({{IntRect(0, 0, 50, 90)}});
  // A fixed answer that no placement in this region would give by itself, so equality shows the
  // result was passed through unchanged.
  st.SecondStartAnswer = {TPoint2D(7, 7)};
  const TVPoint2DList prev = {TPoint2D(1, 2)};
  r = st.DoScatterNest(info, &s, 0.0, 3, &prev);
  EXPECT_EQ(r, st.SecondStartAnswer);
  EXPECT_EQ(st.SecondStartCalls, 1);
  EXPECT_EQ(st.HoleCalls, 1);
  // A piece without an outer vertex is bad input.
  job.Region({{TPath()}});
  // An empty outer ring throws, unlike a region with no pieces, which just gives an empty list.
  EXPECT_THROW(st.DoScatterNest(info, &s, 0.0, 3, nullptr), ENestError);
}

TEST(ScatterNest, ArrayModeRules) {
  struct TCase {
    const char* Name;
    std::uint8_t RectArray, Coedge, Placement;
    std::int32_t MaxCoedge;
    bool Sel3;
    TPoint2D T1, T2;
    std::uint8_t Want;
  };
  // Several rows build on each other. Rect array 9 alone gives 1; adding coedge 1 with a run of 5
  // turns it into 0; adding placement 4 with selection 3 turns that into 2. The order of the rules
  // therefore matters.
  const TCase cases[] = {
      {"rect array 9", 9, 0, 0, 0, false, {0, 10}, {}, 1},
      {"array mode 1 by the vectors", 0, 0, 0, 0, false, {0, 10}, {10, 0}, 1},
      {"mode 2 along x", 5, 0, 0, 0, false, {10, 0}, {}, 2},
      {"coedge 4 gives 1", 0, 4, 0, 5, false, {0, 10}, {}, 1},
      {"coedge run gives 0", 9, 1, 0, 5, false, {0, 10}, {}, 0},
      {"coedge run kept for rect array 3", 3, 1, 0, 5, false, {0, 10}, {}, 1},
      {"heuristic 4 with selection 3 gives 2", 9, 1, 4, 5, true, {0, 10}, {}, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScatterJob job;
    TScatterShape& s = job.Shape(10, 10, 5);
    TTestScatter& st = job.Build(200, 100);
    st.FUseRectArray = c.RectArray;
    st.FSchemeCoedge = c.Coedge;
    st.FMaxCoedgeAmount = c.MaxCoedge;
    st.FPlacementHeuristics = c.Placement;
    st.FStartSelection3 = c.Sel3;
    // No pieces are needed: the array mode is settled even when the call then returns empty.
    job.Region({});
    TArrayInfo info = TArrayInfo::Create(c.T1, c.T2);
    st.DoScatterNest(info, &s, 0.0, 3, nullptr);
    EXPECT_EQ(st.FArrayMode, c.Want);
  }
}

TEST(ScatterNest, GeneralAnchorWays) {
  // A 10 × 10 shape on a 200 × 100 plate in a piece with a slanted left side.
  const TPath piece = IntPath({{0, 10}, {30, 0}, {60, 0}, {60, 50}, {3, 50}, {0.5, 40}});
  struct TCase {
    const char* Name;
    std::uint8_t Placement;
    TArrayInfo Info;
    std::int32_t Count;
    std::size_t Size;
    TPoint2D First;
  };
  const TCase cases[] = {
      {"zero vector, mode 0, 3 copies: one translation at the left-top", 0, TArrayInfo(), 3, 1, {0, 10}},
      {"heuristic 2 on a plate below 60 %: right-bottom, walking up", 2, Column(10), 3, 3, {60, 0}},
      {"single left-most start moves to the steep top-left point", 0, Column(10), 3, 3, {0.5, 40}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScatterJob job;
    TScatterShape& s = job.Shape(10, 10, 10);
    TTestScatter& st = job.Build(200, 100);
    st.FPlacementHeuristics = c.Placement;
    job.Region({{piece}});
    TArrayInfo info = c.Info;
    const TVPoint2DList r = st.DoScatterNest(info, &s, 0.0, c.Count, nullptr);
    ASSERT_EQ(r.size(), c.Size);
    EXPECT_NEAR(r[0].x, c.First.x, 1e-9);
    EXPECT_NEAR(r[0].y, c.First.y, 1e-9);
    if (c.Placement == 2) {
      // The second copy is one step above the first at y 0, so the column grows upwards from the
      // bottom.
      EXPECT_NEAR(r[1].y, 10.0, 1e-9);
      EXPECT_EQ(st.FPlacementHeuristics, 2);
    }
  }
}

TEST(ScatterNest, HeuristicOneTakesTheTopLeftOfASteepPiece) {
  struct TCase {
    double Slope;
    TPoint2D First;
  };
  // The top-left corner lies 10 right of the left-top corner (0, 85) and 10 × slope above it.
  const TCase cases[] = {{10.0, {10, 185}}, {1.5, {0, 85}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Slope);
    TScatterJob job;
    // Hull 2500 above 1/20 of the plate's available area.
    TScatterShape& s = job.Shape(50, 50, 10);
    TNestPart& other = job.Part(5, 5, 1);
    TTestScatter& st = job.Build(200, 200);
    job.PlaceOnPlate(&other, TPoint2D(150, 150));
    job.Add->FAreaEnlighten->RegisterPlate(&job.Plate());
    // Slope 10 puts the corner at 185 and slope 1.5 at 100. In the second case it is still the
    // highest point, yet the start stays at (0, 85), so height alone is not enough.
    const double top = 85 + 10 * c.Slope;
    job.Region({{IntPath({{0, 0}, {60, 0}, {60, 85}, {10, top}, {0, 85}})}});
    st.FPlacementHeuristics = 1;
    TArrayInfo info = Column(10);
    const TVPoint2DList r = st.DoScatterNest(info, &s, 0.0, 3, nullptr);
    ASSERT_FALSE(r.empty());
    EXPECT_NEAR(r[0].x, c.First.x, 1e-9);
    EXPECT_NEAR(r[0].y, c.First.y, 1e-9);
  }
}

TEST(ScatterNest, LargestPieceStarts) {
  TScatterJob job;
  TScatterShape& s = job.Shape(10, 10, 10);
  TTestScatter& st = job.Build(500, 100);
  st.FStartSelection3 = true;
  st.FPlacementHeuristics = 3;
  // Five pieces: piece 2 the largest, 0 and 4 smaller.
  job.Region({{IntRect(0, 0, 20, 20)},
              {IntRect(100, 0, 120, 30)},
              {IntRect(200, 0, 250, 50)},
              {IntRect(300, 0, 320, 30)},
              {IntRect(400, 0, 410, 10)}});
  TTestScatter::TScatterCall call;
  call.Shape = &s;
  call.Remain = 5;
  // Because this step lays nothing, the call goes on to fill Indices, and the test can look at the
  // pieces chosen without any translations mixed in.
  call.Info = TArrayInfo::Create(TPoint2D(7, 7), TPoint2D());  // diagonal: nothing is laid
  st.FAnglePartBnd = s.BoundBoxOfAngle(0.0);
  const TVPoint2DList r = st.LargestPieceStarts(call);
  EXPECT_TRUE(r.empty());
  // The areas are 400, 600, 2500, 600 and 100, and pieces 1 and 3 must be missing. The checks
  // below look for membership only, so the order in Indices is left open.
  ASSERT_EQ(call.Indices.size(), 3u);
  EXPECT_NE(std::find(call.Indices.begin(), call.Indices.end(), 0), call.Indices.end());
  EXPECT_NE(std::find(call.Indices.begin(), call.Indices.end(), 2), call.Indices.end());
  EXPECT_NE(std::find(call.Indices.begin(), call.Indices.end(), 4), call.Indices.end());
}

TEST(ScatterNest, EntryZeroRefinement) {
  // A square of side 10 on a plate 100 high; the left-most point (0, 10).
  struct TCase {
    const char* Name;
    TPoint2D Up;
    TPoint2D Want;
  };
  // From (0, 10) to (0.5, 40) is 0.5 right and 30 up, which for a side of 10 is exactly 0.05 and 3
  // sides, the limits themselves.
  const TCase cases[] = {
      {"0.05 s right and 3 s up becomes the anchor", {0.5, 40}, {0.5, 40}},
      {"straight above never moves the anchor by the ratios", {0, 40}, {0, 10}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScatterJob job;
    TScatterShape& s = job.Shape(10, 10, 10);
    TTestScatter& st = job.Build(200, 100);
    job.Region({{IntPath({{0, 10}, {30, 0}, {60, 0}, {60, 50}, {3, 50}, c.Up})}});
    st.FAnglePartBnd = s.BoundBoxOfAngle(0.0);
    TTestScatter::TScatterCall call;
    call.Shape = &s;
    call.Remain = 3;
    call.Info = Column(10);
    // Lefts, Indices and FArrayStart are filled by hand and must agree, since the stage is called
    // directly: entry 0 is piece 0 with its left-most point, also the current start.
    call.Lefts = {TPoint2D(0, 10)};
    call.Indices = {0};
    st.FArrayStart = TPoint2D(0, 10);
    st.EntryZeroStart(call);
    EXPECT_NEAR(st.FArrayStart.x, c.Want.x, 1e-9);
    EXPECT_NEAR(st.FArrayStart.y, c.Want.y, 1e-9);
    // The ratios are checked for the slanted case only: _d2 is 0.5 / 10 = 0.05 and _d1 is 30 / 0.5
    // = 60. Straight above, the sideways distance is 0 and the slope has no finite value.
    if (c.Up.x > 0) {
      EXPECT_NEAR(st._d2, 0.05, 1e-9);
      EXPECT_NEAR(st._d1, 60.0, 1e-9);
    }
  }
}

// The piece has a vertical left side from y 10 to y 40, so the start can slide up to its upper end
// without any change in x.
TEST(ScatterNest, RotationLimitedOneCopyTakesThePointStraightAbove) {
  TScatterJob job;
  TScatterShape& s = job.Shape(10, 10, 1);
  TTestScatter& st = job.Build(200, 100);
  job.Region({{IntPath({{0, 10}, {30, 0}, {60, 0}, {60, 30}, {20, 35}, {0, 40}})}});
  st.FAnglePartBnd = s.BoundBoxOfAngle(0.0);
  TTestScatter::TScatterCall call;
  call.Shape = &s;
  call.Remain = 1;
  call.Info = Column(10);
  st.FArrayStart = TPoint2D(0, 10);
  st.RotLimitedStart(call);
  EXPECT_NEAR(st.FArrayStart.y, 40.0, 1e-9);
  EXPECT_NEAR(st.FArrayStart.x, 0.0, 1e-9);
}

TEST(ScatterNest, AlternativeStartNeedsAFirstVector) {
  // The second info has a zero first vector, so there is no column to follow and no alternative
  // start may be set.
  const TArrayInfo infos[] = {Column(10), TArrayInfo()};
  for (const TArrayInfo& info : infos) {
    SCOPED_TRACE(info.ArrayTrans1.y);
    TScatterJob job;
    TScatterShape& s = job.Shape(10, 10, 10);
    TTestScatter& st = job.Build(200, 100);
    job.Decide(&s, 0.0);
    job.Region({{IntPath({{0, 5}, {30, 0}, {60, 0}, {60, 90}, {1, 95}})}});
    st.FAnglePartBnd = s.BoundBoxOfAngle(0.0);
    st.FLastLineRight = 5.0;
    TTestScatter::TScatterCall call;
    call.Shape = &s;
    call.Remain = 3;
    call.Info = info;
    st.FArrayStart = TPoint2D(0, 5);
    // Set to the unset mark first, so that a found point can only come from FindAlterStart.
    st._AlterStart = TPoint2D(Unset, Unset);
    st.FindAlterStart(call);
    // One comparison covers both infos: the start must stay unset exactly when the first vector
    // has no length.
    EXPECT_EQ(TScatterStrategy::IsUnset(st._AlterStart.x), info.ArrayTrans1.Length() < 1e-6);
  }
}

// The answer is the index of the other piece, or −1 when staying put is right. Index 2 is past the
// end of a two-piece list and must give −1 as well.
TEST(ScatterNest, AnotherNfpMaybeOK) {
  struct TCase {
    const char* Name;
    std::int32_t Index;
    double Side0;
    double LineRight;
    std::int32_t Want;
  };
  // Hull 100, width 10, plate 200 × 100; piece 1 is 30 × 20.
  const TCase cases[] = {
      {"index 2 on two pieces", 2, 2.8, 150, -1},
      {"a sliver beside a roomy piece", 0, 2.8, 150, 1},
      {"the sliver too big", 0, 3.0, 150, -1},
      {"no room right of the line", 0, 2.8, 199.99, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScatterJob job;
    TScatterShape& s = job.Shape(10, 10, 10);
    TTestScatter& st = job.Build(200, 100);
    st.FLastLineRight = c.LineRight;
    const TPathsList pieces = {{IntRect(0, 0, c.Side0, c.Side0)}, {IntRect(50, 0, 80, 20)}};
    EXPECT_EQ(st.AnotherNfpMaybeOK(&s, pieces, c.Index), c.Want);
  }
}

TEST(ScatterNest, FineMove) {
  struct TCase {
    const char* Name;
    bool Root;
    std::uint8_t Selection;
    TVPoint2DList In;
    TPoint2D Move;
  };
  // Plate 200 × 100, box 10 × 10, part gap 1 (the default), step (0, 10): a copy at x 179 ends one
  // width plus the gap short of the edge.
  const TCase cases[] = {
      {"at the root nothing moves", true, 0, {{170, 0}, {170, 10}, {170, 20}}, {0, 0}},
      {"flush right, 3 copies", false, 0, {{179, 0}, {179, 10}, {179, 20}}, {-0.001, 0}},
      {"flush within the upper end", false, 0, {{178.9999, 0}, {178.9999, 10}}, {-0.001, 0}},
      {"not flush", false, 0, {{178.99, 0}, {178.99, 10}, {178.99, 20}}, {0, 0}},
      {"column 0.01 under the top", false, 8, {{0, 89.99}, {0, 79.99}, {0, 69.99}}, {0, 0}},
      {"tall column 5 under the top", false, 8, {{0, 85}, {0, 40}, {0, 0}}, {0, -0.01}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScatterJob job;
    TScatterShape& s = job.Shape(10, 10, 10);
    TTestScatter& st = job.Build(200, 100);
    // A decision takes the strategy off the root of the search, where FineMove would leave the
    // list alone.
    if (!c.Root) job.Decide(&s, 0.0);
    st.FAnglePartBnd = s.BoundBoxOfAngle(0.0);
    st.FSelectionHeuristics = c.Selection;
    TVPoint2DList t = c.In;
    st.FineMove(&s, t, 0.0, Column(10));
    // The whole list has to shift by one common amount, otherwise the spacing between copies would
    // change. The tolerance of 1e-12 lies far below the smallest move, 0.001.
    for (std::size_t i = 0; i < t.size(); ++i) {
      EXPECT_NEAR(t[i].x - c.In[i].x, c.Move.x, 1e-12);
      EXPECT_NEAR(t[i].y - c.In[i].y, c.Move.y, 1e-12);
    }
  }
}

TEST(ScatterNest, NestAngleOffsetsAndScoringSeams) {
  TScatterJob job;
  TScatterShape& s = job.Shape(10, 10, 10);
  TNestPart& part = job.Part(10, 10, 10);
  TTestScatter& st = job.Build(200, 100);
  struct TCase {
    const char* Name;
    TNestPartShape* Shape;
    std::uint8_t Regular;
    bool Sel3;
    double In, Want;
  };
  // The two offsets differ so that each row shows which one was added: 350 + 30 = 380 wraps to 20,
  // and 350 + 45 = 395 wraps to 35.
  st.FSel7StartAngle = 30.0;
  st.FScatterAttachAngle = 45.0;
  const TCase cases[] = {
      {"not a part: wrapped only", &s, 3, true, 370.0, 10.0},
      {"mode 3: start angle of selection 7", &part, 3, false, 350.0, 20.0},
      {"mode 2 without a cluster: −1", &part, 2, false, 90.0, 89.0},
      {"mode 1 without a regular pack, selection 3: attach angle", &part, 1, true, 350.0, 35.0},
      {"no mode: no offset", &part, 0, false, -90.0, 270.0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    st.FUseRegular = c.Regular;
    st.FStartSelection3 = c.Sel3;
    EXPECT_NEAR(st.GetNestAngle(c.In, c.Shape), c.Want, 1e-9);
  }
  TSchemeInfo info;
  st.FNestingFillHole = true;
  EXPECT_FALSE(st.GroupSchemeEvaluate(nullptr, 12.0, {}, info));
  EXPECT_DOUBLE_EQ(info.NestAngle, 12.0);
  EXPECT_TRUE(info.FillHoleNest);
  // A non-empty list throws, but only after the angle is written: info already holds 13 when the
  // exception arrives, so a caller that catches it must not expect the old contents.
  EXPECT_THROW(st.GroupSchemeEvaluate(nullptr, 13.0, {TPoint2D()}, info), ENestError);
  EXPECT_DOUBLE_EQ(info.NestAngle, 13.0);
}

}  // namespace
}  // namespace quorvan::test
