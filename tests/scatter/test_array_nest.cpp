// The array placement: start point, step by axis code, the row walk with its common-edge break,
// the full-line probe, array mode 2 and the box list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/PartModel.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/rtl/NestError.h"
#include "scatter/ScatterTestUtil.h"

namespace quorvan::test {
namespace {

constexpr double Unset = TScatterStrategy::MaxDouble;

struct TArrayFixture : ::testing::Test {
  TArrayFixture() {
    shape = &job.Shape(10, 10, 100);
    st = &job.Build(200, 100);
    st->FAnglePartBnd = shape->BoundBoxOfAngle(0.0);
  }
  TVPoint2DList Run(const TPaths& region, TPoint2D t1, std::int32_t n, std::uint8_t corner, std::uint8_t mode,
                    TPoint2D start = TPoint2D(Unset, 0.0)) {
    st->FArrayStart = start;
    return st->ArrayNest(region, TArrayInfo::Create(t1, TPoint2D()), shape, n, corner, mode, false);
  }
  TScatterJob job;
  TScatterShape* shape = nullptr;
  TTestScatter* st = nullptr;
};

TEST_F(TArrayFixture, StartAloneAndBadVector) {
  const TPaths region = {IntRect(0, 0, 50, 90)};
  // N = 1 with a start outside the region: the start alone.
  TVPoint2DList r = Run(region, TPoint2D(0, 10), 1, 0, 0, TPoint2D(500, 500));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], TPoint2D(500, 500));
  EXPECT_TRUE(st->ArrayNest(region, TArrayInfo(), shape, 0, 0, 0, false).empty());
  EXPECT_TRUE(Run(TPaths(), TPoint2D(0, 10), 3, 0, 0).empty());
  try {
    Run(region, TPoint2D(3, 4), 5, 0, 0);
    FAIL() << "no error";
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "Error In ArrayNest[阵列方向错误]");
  }
}

TEST_F(TArrayFixture, StepByAxisCodeAndCorner) {
  const TPaths region = {IntRect(0, 0, 200, 200)};
  struct TCase {
    const char* Name;
    TPoint2D T1;
    std::uint8_t Corner, Mode;
    TPoint2D First, Second;
  };
  const TCase cases[] = {
      {"(0, 37) corner 0 walks down from the left-top", {0, 37}, 0, 0, {0, 200}, {0, 163}},
      {"(0, 37) corner 2 walks up from the right-bottom", {0, 37}, 2, 0, {200, 0}, {200, 37}},
      {"(0, -37) corner 1 still walks down", {0, -37}, 1, 0, {0, 200}, {0, 163}},
      {"(-25, 0) mode 0 keeps its sign", {-25, 0}, 2, 0, {200, 0}, {175, 0}},
      {"(-25, 0) mode 1 walks right", {-25, 0}, 0, 1, {0, 200}, {25, 200}},
      {"near-axis vector squared up", {1e-7, 30}, 0, 0, {0, 200}, {0, 170}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVPoint2DList r = Run(region, c.T1, 4, c.Corner, c.Mode);
    ASSERT_GE(r.size(), 2u);
    EXPECT_NEAR(r[0].x, c.First.x, 1e-9);
    EXPECT_NEAR(r[0].y, c.First.y, 1e-9);
    EXPECT_NEAR(r[1].x, c.Second.x, 1e-9);
    EXPECT_NEAR(r[1].y, c.Second.y, 1e-9);
  }
  // The walk stops at the first position outside: 200 / 37 gives 6 positions from the top.
  EXPECT_EQ(Run(region, TPoint2D(0, 37), 50, 0, 0).size(), 6u);
}

TEST_F(TArrayFixture, CommonEdgeBreakAfterEveryRun) {
  job.Param.PartGapDist = 2.0;
  st->FNestParam.PartGapDist = 2.0;
  st->FSchemeCoedge = 1;
  st->FMaxCoedgeAmount = 3;
  const TVPoint2DList r = Run({IntRect(0, 0, 50, 200)}, TPoint2D(0, 10), 8, 0, 0);
  ASSERT_EQ(r.size(), 8u);
  for (std::size_t i = 1; i < r.size(); ++i) {
    SCOPED_TRACE(i);
    const double d = r[i - 1].y - r[i].y;
    EXPECT_NEAR(d, (i == 3 || i == 6) ? 12.0 : 10.0, 1e-9);
  }
}

TEST_F(TArrayFixture, FullLineProbeAndCount) {
  const TPaths region = {IntRect(0, 0, 50, 100)};
  struct TCase {
    std::uint8_t Corner, Mode;
    std::int32_t N;
    bool Enough;
  };
  // 11 positions fit; asking 4 leaves room for a fifth.
  const TCase cases[] = {{0, 0, 4, false}, {1, 0, 4, false}, {2, 0, 4, true}, {0, 1, 4, true}, {0, 0, 11, true},
                         {0, 0, 20, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Corner) << " " << int(c.Mode) << " " << c.N);
    st->FArrayAmountEnough = false;
    const TVPoint2DList r = Run(region, TPoint2D(0, 10), c.N, c.Corner, c.Mode);
    EXPECT_EQ(r.size(), static_cast<std::size_t>(std::min(c.N, 11)));
    EXPECT_EQ(st->FArrayAmountEnough, c.Enough);
  }
}

TEST_F(TArrayFixture, ArrayModeTwoIsOneLineAlongTheSecondVector) {
  st->FArrayNestMode = 0;
  st->FSchemeCoedge = 1;
  st->FArrayStart = TPoint2D(Unset, 0.0);
  const TVPoint2DList r = st->ArrayNest({IntRect(0, 0, 100, 30)}, TArrayInfo::Create(TPoint2D(), TPoint2D(-20, 0)),
                                        shape, 50, 0, 2, true);
  ASSERT_EQ(r.size(), 6u);
  EXPECT_NEAR(r[5].x, 100.0, 1e-9);
  EXPECT_EQ(st->FArrayNestMode, 2);
  EXPECT_EQ(st->FSchemeCoedge, 0);
}

TEST_F(TArrayFixture, BoxListGivesThePlainAnswers) {
  // A tall piece with many small holes near the column: a 150-copy column in array mode 1 uses
  // the box list, mode 0 does not; both walk the same positions.
  TPaths region = {IntRect(0, 0, 20, 2000)};
  for (int k = 0; k < 40; ++k) {
    TPath hole = IntRect(5, 37.3 + 48.7 * k, 15, 40.1 + 48.7 * k);
    std::reverse(hole.begin(), hole.end());
    region.push_back(hole);
  }
  const TVPoint2DList boxed = Run(region, TPoint2D(0, 1), 150, 0, 1, TPoint2D(10, 1999));
  const TVPoint2DList plain = Run(region, TPoint2D(0, 1), 150, 0, 0, TPoint2D(10, 1999));
  EXPECT_EQ(boxed, plain);
  EXPECT_EQ(plain.size(), 60u);  // 1999 down to 1940; 1939 lies in the top hole
}

// Two 10 × 10 squares at spacing 5: the second one's column walks down onto the placed one. Its
// feasible region ends where the spacing is exactly kept; the walk's last step lands 0.006 beyond
// that border, which the test region must not take (the result check allows 0.005 below the
// spacing, and a fit-gap region already gives 0.003 of it away).
TEST_F(TArrayFixture, ColumnKeepsTheSpacingToAPlacedPart) {
  constexpr double spacing = 5.0;
  const TPaths placed = {IntRect(-10, -10, 10, 10)};  // the NFP of the square around the placed one at (0, 0)
  const TPaths forbidden = TPolyOffsetter::OffsetPathsToPaths(placed, spacing * IntScale, 0, OffsetStepAngle);
  const TPaths region = TClipperUtils::Difference({IntRect(0, 0, 40, 89.994)}, forbidden, ClipperLib::pftNonZero,
                                                  ClipperLib::pftNonZero);
  const TVPoint2DList r = Run(region, TPoint2D(0, 15), 20, 0, 0);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.front(), TPoint2D(0, 89.994));
  for (const TPoint2D& p : r) {
    const double dx = std::max({0.0, -10.0 - p.x, p.x - 10.0});
    const double dy = std::max({0.0, -10.0 - p.y, p.y - 10.0});
    EXPECT_GE(std::hypot(dx, dy), spacing - 0.001) << p.x << " " << p.y;
  }
  EXPECT_EQ(r.size(), 5u);  // 89.994 down to 29.994; 14.994 lies beyond the border
}

}  // namespace
}  // namespace quorvan::test
