// DoScatterNest: the anchors of placement heuristics 5, 6, 15, 16 and 18 and the second start.
#include <gtest/gtest.h>

#include <cmath>

#include "scatter/ScatterTestUtil.h"
#include "strategy/results/AreaEnlighten.h"

namespace quorvan::test {
namespace {

TArrayInfo Column(double step) { return TArrayInfo::Create(TPoint2D(0, step), TPoint2D()); }

void ExpectAt(const TPoint2D& p, double x, double y) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
}

// A 10 × 10 shape on a 200 × 100 plate that holds one part far off at the top right.
struct TAnchorJob {
  explicit TAnchorJob(std::uint8_t heuristic, std::int32_t amount = 10) : Shape(Job.Shape(10, 10, amount)) {
    TNestPart& other = Job.Part(2, 2, 1);
    St = &Job.Build(200, 100);
    Job.PlaceOnPlate(&other, TPoint2D(195, 95));
    St->FPlacementHeuristics = heuristic;
  }
  TVPoint2DList Run(TPathsList pieces, TArrayInfo info, std::int32_t count) {
    Job.Region(std::move(pieces));
    return St->DoScatterNest(info, &Shape, 0.0, count, nullptr);
  }
  TScatterJob Job;
  TScatterShape& Shape;
  TTestScatter* St = nullptr;
};

TEST(SpecialAnchors, RightBottomColumnsDropTheLeftOfTwoOnOneLine) {
  TAnchorJob a(5);
  const TVPoint2DList r = a.Run({{IntRect(0, 0, 20, 50)}, {IntRect(30, 0, 60, 50)}}, Column(10), 3);
  ASSERT_EQ(a.St->FCurrNfps->size(), 1u);
  EXPECT_EQ((*a.St->FCurrNfps)[0].front(), IntRect(30, 0, 60, 50));
  ASSERT_EQ(r.size(), 3u);
  ExpectAt(r[0], 60, 0);
  ExpectAt(r[2], 60, 20);
}

TEST(SpecialAnchors, RightBottomColumnsFollowTheVertical) {
  struct TCase {
    const char* Name;
    TPath Second;
    std::vector<int> EmptyArrays;
    std::size_t Size;
    TPoint2D Last;
  };
  const TCase cases[] = {
      {"next start on the vertical: the column goes on", IntRect(40, 30, 60, 90), {}, 5, {60, 40}},
      {"next start off the vertical: the walk stops", IntRect(100, 30, 140, 90), {}, 3, {60, 20}},
      {"first column empty: a jump from the next point, no stop", IntRect(100, 30, 140, 90), {1}, 5, {140, 70}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAnchorJob a(5);
    a.St->EmptyArrays = c.EmptyArrays;
    const TVPoint2DList r = a.Run({{IntRect(0, 0, 60, 20)}, {c.Second}}, Column(10), 5);
    ASSERT_EQ(r.size(), c.Size);
    ExpectAt(r.back(), c.Last.x, c.Last.y);
  }
}

TEST(SpecialAnchors, ZeroFirstVectorLaysOneColumnOnly) {
  // Heuristic 5: the second piece holds the first copy, so a repeated start would stack copies.
  TAnchorJob a(5);
  const TPath second = IntPath({{10, -5}, {30, -5}, {40, 5}, {40, 40}, {10, 40}});
  const TVPoint2DList r = a.Run({{IntRect(0, 0, 20, 20)}, {second}}, Column(0), 3);
  ASSERT_EQ(r.size(), 1u);
  ExpectAt(r[0], 20, 0);
}

TEST(SpecialAnchors, LeftmostTopLeftColumnCompletion) {
  // A 10 × 60 shape (two copies, both still to place) whose array leaves it alone in the
  // left-most piece; the completion steps by the first vector into the piece below.
  for (const double step : {-45.0, 0.0}) {
    SCOPED_TRACE(step);
    TScatterJob job;
    TScatterShape& s = job.Shape(10, 60, 2);
    s.Counts(2, 2).Arc(false, 50);
    TNestPart& other = job.Part(2, 2, 1);
    TTestScatter& st = job.Build(200, 100);
    job.PlaceOnPlate(&other, TPoint2D(195, 5));
    st.FPlacementHeuristics = 18;
    TPathsList pieces = {{IntRect(0, 50, 20, 60)}, {IntPath({{0, 0}, {5, 0}, {5, 20}, {1, 21}, {0, 20}})}};
    for (int k = 0; k < 7; ++k) pieces.push_back({IntRect(100 + 10 * k, 0, 101 + 10 * k, 1)});
    job.Region(pieces);
    TArrayInfo info = Column(step);
    const TVPoint2DList r = st.DoScatterNest(info, &s, 0.0, 2, nullptr);
    ASSERT_EQ(r.size(), step != 0.0 ? 2u : 1u);
    ExpectAt(r[0], 0, 60);
    if (r.size() == 2) ExpectAt(r[1], 0, 15);
  }
}

TEST(SpecialAnchors, LargestPieceSlidesLeftByAtMostOneBoxWidth) {
  struct TCase {
    double Left;
    double X;
  };
  const TCase cases[] = {{0, 90}, {96, 96}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Left);
    TAnchorJob a(6);
    const TVPoint2DList r = a.Run({{IntRect(150, 0, 160, 5)}, {IntRect(c.Left, 0, 100, 30)}}, Column(10), 3);
    ASSERT_EQ(r.size(), 3u);
    for (const TPoint2D& p : r) EXPECT_NEAR(p.x, c.X, 1e-6);
    EXPECT_NEAR(r[0].y, 30, 1e-6);
  }
}

TEST(SpecialAnchors, AlternateCornersOneCopyPerCall) {
  // Left-top (0, 50) and bottom-left (30, 0) of the piece differ.
  const TPath piece = IntPath({{0, 10}, {30, 0}, {60, 0}, {60, 50}, {0, 50}});
  struct TCase {
    std::int32_t Turn;
    TPoint2D First;
  };
  for (const TCase& c : {TCase{4, {0, 50}}, TCase{5, {30, 0}}}) {
    SCOPED_TRACE(c.Turn);
    TAnchorJob a(15);
    a.St->FLastPlaceStart = c.Turn;
    const TVPoint2DList r = a.Run({{piece}}, Column(10), 3);
    ASSERT_EQ(r.size(), 1u);
    ExpectAt(r[0], c.First.x, c.First.y);
    EXPECT_EQ(a.St->FLastPlaceStart, c.Turn + 1);
  }
  // An empty plate with rect-array mode 6: the array in mode 2 from the left-top corner.
  TScatterJob job;
  TScatterShape& s = job.Shape(10, 10, 10);
  TTestScatter& st = job.Build(200, 100);
  st.FPlacementHeuristics = 15;
  st.FUseRectArray = 6;
  st.FLastPlaceStart = 4;
  job.Region({{piece}});
  TArrayInfo info = Column(10);
  const TVPoint2DList r = st.DoScatterNest(info, &s, 0.0, 3, nullptr);
  EXPECT_EQ(st.FArrayMode, 2);
  EXPECT_EQ(st.FLastPlaceStart, 4);
  ASSERT_FALSE(r.empty());
  ExpectAt(r[0], 0, 50);
}

TEST(SpecialAnchors, FallThroughAndSecondTryOfTheLargestPiece) {
  // Heuristic 16 on a piece that meets neither the plate border nor a placed part: the general
  // anchor's left-top start.
  {
    TAnchorJob a(16);
    const TVPoint2DList r = a.Run({{IntRect(80, 30, 120, 60)}}, Column(10), 2);
    ASSERT_FALSE(r.empty());
    ExpectAt(r[0], 80, 60);
  }
  // Heuristic 18: the left-most piece takes one copy; the larger piece, whose top-left lies left
  // of its bottom-left, takes the array from its top-left corner.
  TAnchorJob a(18, 3);
  a.Shape.Counts(3, 3);
  const TPath big = IntPath({{50, 0}, {150, 0}, {150, 80}, {40, 80}, {40, 40}});
  const TVPoint2DList r = a.Run({{IntRect(0, 0, 2, 2)}, {big}}, Column(10), 3);
  ASSERT_EQ(r.size(), 3u);
  ExpectAt(r[0], 40, 80);
  ExpectAt(r[2], 40, 60);
}

TEST(SpecialAnchors, SecondStartCorners) {
  const TPath rect = IntRect(0, 0, 50, 90);
  const TPath slant = IntPath({{0, 10}, {30, 0}, {60, 0}, {60, 50}, {0, 50}});
  const TPath far = IntPath({{0, 10}, {5, 0}, {60, 0}, {60, 50}, {40, 50}});
  const TPath sliver = IntPath({{0, 0}, {100, 0}, {100, 0.0005}, {0, 0.0005}});
  struct TCase {
    const char* Name;
    TPath Piece;
    TPoint2D P0;
    double Height, Fill;
    bool Room;
    bool Empty;
    TPoint2D First;
  };
  const TCase cases[] = {
      {"top-left differs from the first start", rect, {20, 20}, 10, 1.0, false, false, {0, 90}},
      {"top-left repeats, narrow full part: bottom-left", slant, {0, 50}, 10, 1.0, false, false, {30, 0}},
      {"tall half-full part: left-bottom first", slant, {0, 50}, 60, 0.5, false, false, {0, 10}},
      {"far first start on the bottom-left: left-bottom", far, {5, 0}, 10, 1.0, false, false, {0, 10}},
      {"every left corner repeats: top-right", sliver, {0, 0}, 10, 1.0, false, false, {100, 0.0005}},
      {"every left corner repeats, room on the plate: empty", sliver, {0, 0}, 10, 1.0, true, true, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScatterJob job;
    TScatterShape& s = job.Shape(10, c.Height, 2);
    s.Fill(c.Fill);
    TTestScatter& st = job.Build(200, 100);
    st.RealSecondStart = true;
    // Room: the plate is nearly empty beside the last line; otherwise the free area only just
    // exceeds the tall shape's box and the last line lies at the plate's right edge.
    job.Add->FAreaEnlighten->FCurrEmptyArea = c.Room ? 20000 : 600.5;
    st.FLastLineRight = c.Room ? 0 : 195;
    job.Region({{c.Piece}});
    TArrayInfo info = Column(10);
    const TVPoint2DList prev = {c.P0};
    const TVPoint2DList r = st.DoScatterNest(info, &s, 0.0, 2, &prev);
    if (c.Empty) {
      EXPECT_TRUE(r.empty());
      continue;
    }
    ASSERT_FALSE(r.empty());
    ExpectAt(r[0], c.First.x, c.First.y);
  }
}

}  // namespace
}  // namespace quorvan::test
