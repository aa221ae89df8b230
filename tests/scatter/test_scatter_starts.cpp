// The general anchor's ways with several pieces: starts from several left-most points (and the
// other of two pieces when the first laid one copy), the isolated pieces of a slender shape, and
// the corner starts of the largest pieces when they lay copies.
#include <gtest/gtest.h>

#include "scatter/ScatterTestUtil.h"
#include "strategy/results/NestedOption.h"

namespace quorvan::test {
namespace {

TArrayInfo Column(double step) { return TArrayInfo::Create(TPoint2D(0, step), TPoint2D()); }

// A thin triangle standing on (x, 0) to (x + 2, 0) with its apex at (x + 1, top).
TPath Spike(double x, double top) { return IntPath({{x, 0}, {x + 2, 0}, {x + 1, top}}); }

TEST(ScatterStarts, OneCopyInASliverGivesWayToAColumnInTheOtherPiece) {
  // A 60 × 5 shape (no gap: column cap 20) on a 200 × 100 plate whose last line ends at x 70; the
  // sliver piece 0 takes one copy at (60, 0) that overhangs the line by 50; piece 1 is roomy. The
  // column in piece 1 holds what remains after the sliver's copy.
  struct TCase {
    const char* Name;
    std::int32_t Amount, Remain;
    std::size_t Size;      // translations of the answer
    TPoint2D First;        // its first translation
    std::int32_t Options;  // options kept
  };
  const TCase cases[] = {
      {"the whole amount, below the cap: kept as an option", 7, 8, 7, {75, 95}, 1},
      {"a full column: taken, no option", 30, 21, 20, {75, 95}, 0},
      {"part of the amount below the cap: the sliver stays", 10, 8, 1, {60, 0}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScatterJob job;
    TScatterShape& s = job.Shape(60, 5, c.Amount);
    TTestScatter& st = job.Build(200, 100);
    job.Decide(&s, 0.0);
    job.Region({{IntRect(60, 0, 64, 4)}, {IntRect(75, 0, 135, 95)}});
    st.FAnglePartBnd = s.BoundBoxOfAngle(0.0);
    st.FLastLineRight = 70.0;
    const std::int32_t before = st.FGoodNodes->Count();
    TTestScatter::TScatterCall call;
    call.Shape = &s;
    call.Remain = c.Remain;
    call.Info = Column(5);
    call.Lefts = {TPoint2D(60, 0)};
    call.Indices = {0};
    const TVPoint2DList r = st.SeveralLeftStarts(call);
    ASSERT_EQ(r.size(), c.Size);
    EXPECT_NEAR(r[0].x, c.First.x, 1e-9);
    EXPECT_NEAR(r[0].y, c.First.y, 1e-9);
    EXPECT_EQ(st.FGoodNodes->Count() - before, c.Options);
  }
}

TEST(ScatterStarts, SeveralLeftStartsGoTopDownAndContinueAColumn) {
  // Two pieces whose left points are 30 apart on one vertical line: the upper one is laid first
  // and the lower one goes on from it.
  TScatterJob job;
  TScatterShape& s = job.Shape(10, 10, 20);
  TTestScatter& st = job.Build(200, 100);
  job.Region({{IntRect(0, 0, 5, 25)}, {IntRect(0, 50, 5, 70)}});
  st.FAnglePartBnd = s.BoundBoxOfAngle(0.0);
  TTestScatter::TScatterCall call;
  call.Shape = &s;
  call.Remain = 20;
  call.Info = Column(10);
  call.Lefts = {TPoint2D(0, 25), TPoint2D(0, 70)};
  call.Indices = {0, 1};
  const TVPoint2DList r = st.SeveralLeftStarts(call);
  const TVPoint2DList want = {{0, 70}, {0, 60}, {0, 50}, {0, 25}, {0, 15}, {0, 5}};
  EXPECT_EQ(r, want);
  EXPECT_EQ(call.Remain, 14);
}

TEST(ScatterStarts, IsolatedPiecesOfASlenderShape) {
  struct TCase {
    const char* Name;
    std::uint8_t Feature;
    std::int32_t PartIdx;
    std::size_t Size;
  };
  // Three spikes 200 apart, 20 high: a column of 6 copies (step 4, below the shape's width 5)
  // down each while copies remain.
  const TCase cases[] = {
      {"slender feature 4", 4, 1, 10},
      {"slender feature 5", 5, 1, 10},
      {"not slender: the general way", 2, 1, 0},
      {"the first shape of the list: the general way", 4, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScatterJob job;
    TScatterShape& s = job.Shape(60, 5, 10);
    s.SetFeature(c.Feature);
    TTestScatter& st = job.Build(500, 100);
    st.FSelectionHeuristics = 13;
    st.FPartIdx = c.PartIdx;
    job.Region({{Spike(0, 20)}, {Spike(200, 20)}, {Spike(400, 20)}});
    TArrayInfo info = Column(4);
    const TVPoint2DList r = st.DoScatterNest(info, &s, 0.0, 10, nullptr);
    if (c.Size > 0) {
      ASSERT_EQ(r.size(), c.Size);
      const TVPoint2DList want = {{1, 20},   {1, 16},   {1, 12},  {1, 8},    {1, 4},
                                  {1, 0},    {201, 20}, {201, 16}, {201, 12}, {201, 8}};
      EXPECT_EQ(r, want);
    } else {
      // The general way lays the left-most piece only.
      ASSERT_FALSE(r.empty());
      for (const TPoint2D& t : r) EXPECT_LT(t.x, 100.0);
    }
  }
}

TEST(ScatterStarts, CornerStartsOfEqualPiecesFollowTheStep) {
  // Four equal pieces in one column, laid from the top (corner mode 0 walks them in reverse);
  // a piece whose corner lies a step (within 10 %) below the last copy goes on, a wider gap ends
  // the walk.
  struct TCase {
    const char* Name;
    double Third;  // bottom of the third piece from the top
    TVPoint2DList Want;
  };
  const TCase cases[] = {
      {"a step apart", 15, {{0, 36}, {0, 26}, {0, 16}}},
      {"a wider gap ends the walk", 10, {{0, 36}, {0, 26}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScatterJob job;
    TScatterShape& s = job.Shape(10, 10, 20);
    TTestScatter& st = job.Build(200, 100);
    st.FStartSelection3 = true;
    st.FPlacementHeuristics = 3;
    job.Region({{IntRect(0, 0, 1, 1)},
                {IntRect(0, c.Third, 1, c.Third + 1)},
                {IntRect(0, 25, 1, 26)},
                {IntRect(0, 35, 1, 36)}});
    st.FAnglePartBnd = s.BoundBoxOfAngle(0.0);
    TTestScatter::TScatterCall call;
    call.Shape = &s;
    call.Remain = 20;
    call.Info = Column(10);
    const TVPoint2DList r = st.LargestPieceStarts(call);
    EXPECT_EQ(r, c.Want);
  }
}

}  // namespace
}  // namespace quorvan::test
