// The lines of the array along the second vector: the first line alone when it is short of the
// plate's capacity, further lines filled from their far end, the short last line dropped, the
// plain translate of a line one short, guarded row steps, and a property run on random regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>

#include "scatter/ScatterTestUtil.h"

namespace quorvan::test {
namespace {

constexpr double Unset = TScatterStrategy::MaxDouble;

struct TLinesFixture : ::testing::Test {
  void Build(double plateW, double plateH) {
    shape = &job.Shape(10, 10, 1000);
    st = &job.Build(plateW, plateH);
    st->FAnglePartBnd = shape->BoundBoxOfAngle(0.0);
  }
  TVPoint2DList Run(const TPaths& region, TPoint2D t1, TPoint2D t2, std::int32_t n, std::uint8_t mode = 1,
                    TPoint2D start = TPoint2D(Unset, 0.0), bool refine = false) {
    st->FArrayStart = start;
    st->FArrayNestMode = 7;
    return st->ArrayNest(region, TArrayInfo::Create(t1, t2), shape, n, 0, mode, refine);
  }
  TScatterJob job;
  TScatterShape* shape = nullptr;
  TTestScatter* st = nullptr;
};

TEST_F(TLinesFixture, FirstLineAloneWhenShortOfTheCapacity) {
  // Capacity (100 − 10) / 10 = 9; a first line of 6 is below min(7, 7.92).
  Build(200, 100);
  const TVPoint2DList r = Run({IntRect(0, 0, 100, 50)}, TPoint2D(0, 10), TPoint2D(20, 0), 50);
  EXPECT_EQ(r.size(), 6u);
  EXPECT_EQ(st->FArrayNestMode, 7);
}

TEST_F(TLinesFixture, FurtherLinesRunAgainstTheStepFromTheFarEnd) {
  Build(200, 60);  // capacity 5: a first line of 6 goes on
  const TVPoint2DList r = Run({IntRect(0, 0, 100, 50)}, TPoint2D(0, 10), TPoint2D(20, 0), 30);
  ASSERT_EQ(r.size(), 30u);
  for (std::size_t line = 0; line < 5; ++line) {
    for (std::size_t k = 0; k < 6; ++k) {
      SCOPED_TRACE(testing::Message() << line << " " << k);
      const TPoint2D& p = r[line * 6 + k];
      EXPECT_NEAR(p.x, 20.0 * line, 1e-9);
      // The first line walks down from the top; the others up from the bottom.
      EXPECT_NEAR(p.y, line == 0 ? 50.0 - 10.0 * k : 10.0 * k, 1e-9);
    }
  }
  EXPECT_EQ(st->FArrayNestMode, 1);
}

TEST_F(TLinesFixture, ShortLastLineIsDropped) {
  Build(200, 60);
  // Five full lines of 6 and a last line of 3 that reaches N: dropped (3 < max(4, 5)).
  const TVPoint2DList r = Run({IntRect(0, 0, 100, 50)}, TPoint2D(0, 10), TPoint2D(20, 0), 33);
  EXPECT_EQ(r.size(), 30u);
  // A last line of 5 stays (5 ≥ max(4, round(5.4))).
  EXPECT_EQ(Run({IntRect(0, 0, 100, 50)}, TPoint2D(0, 10), TPoint2D(20, 0), 35).size(), 35u);
}

TEST_F(TLinesFixture, LineOneShortBecomesTheLineBeforeMoved) {
  // Interlocked lines (row step (w + gap − 0.1, 5)) on a region 52 high: the first line holds 6
  // from the top, the next only 5 from the bottom. The array is nearly aligned (0.1 short of the
  // box width plus the gap), so the first line moved right by the box width plus the part's gap
  // replaces it.
  Build(200, 60);
  for (const double gap : {0.0, 1.0, 2.5}) {
    SCOPED_TRACE(gap);
    shape->SetGap(gap);
    const double across = 10.0 + gap;
    const TVPoint2DList r = Run({IntRect(0, 0, 15 + gap, 52)}, TPoint2D(0, 10), TPoint2D(across - 0.1, -5), 50);
    ASSERT_EQ(r.size(), 12u);
    for (std::size_t k = 0; k < 6; ++k) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(r[6 + k].x, r[k].x + across, 1e-9);
      EXPECT_NEAR(r[6 + k].y, r[k].y, 1e-9);
    }
    // Without the alignment (10 % short of the box width plus the gap) the short line stays.
    const TVPoint2DList plain = Run({IntRect(0, 0, 15 + gap, 52)}, TPoint2D(0, 10), TPoint2D(0.9 * across, -5), 50);
    ASSERT_EQ(plain.size(), 11u);
    EXPECT_NEAR(plain[6].x, 0.9 * across, 1e-9);
  }
}

TEST_F(TLinesFixture, RowStepsThatCannotAdvanceEndWithTheFirstLine) {
  Build(60, 60);  // capacity 5 across and along
  const TPaths region = {IntRect(0, 0, 100, 50)};
  struct TCase {
    const char* Name;
    TPoint2D T1, T2;
  };
  const TCase cases[] = {
      {"downward first vector, negative second Y", {0, -10}, {20, -3}},
      {"second vector below one integer unit", {0, 10}, {3e-6, 0}},
      {"second vector below ten integer units", {0, 10}, {5e-5, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TVPoint2DList r = Run(region, c.T1, c.T2, 50);
    EXPECT_EQ(r.size(), 6u);
    EXPECT_EQ(st->FArrayNestMode, 7);
  }
  // A negative second Y under an upward first vector is lifted in one step: 20 × (−13) + 3 × 10.
  const TVPoint2DList lifted = Run(region, TPoint2D(0, 10), TPoint2D(20, -23), 11);
  ASSERT_EQ(lifted.size(), 11u);
  EXPECT_NEAR(lifted[6].x, 20.0, 1e-9);
  EXPECT_NEAR(lifted[6].y, 7.0, 1e-9);
}

TEST_F(TLinesFixture, NullFirstVectorOnAnIrregularPlateEndsWithTheStart) {
  Build(200, 60);
  // An L-shaped plate: no capacity test stops the lines, and a null step would slide forever.
  TNestPlate plate(&job.Doc(), TVHPolygon(TVPolyline2D({{0, 0}, {200, 0}, {200, 30}, {100, 30}, {100, 60}, {0, 60}})),
                   0.0);
  st->FCurrPlate = &plate;
  st->UpdateCurrentPlateSize();
  ASSERT_FALSE(plate.IsRect());
  const TVPoint2DList r = Run({IntRect(0, 0, 100, 50)}, TPoint2D(0, 0), TPoint2D(20, 0), 50);
  EXPECT_EQ(r.size(), 1u);
  st->FCurrPlate = &job.Plate();
}

TEST_F(TLinesFixture, HorizontalLinesGoDownTheRegion) {
  Build(60, 200);  // capacity (60 − 10) / 10 = 5 along x
  // Rows of 6 to the right from the top, a second vector upwards reversed to go down.
  const TVPoint2DList r = Run({IntRect(0, 0, 50, 100)}, TPoint2D(10, 0), TPoint2D(0, 20), 18);
  ASSERT_EQ(r.size(), 18u);
  EXPECT_NEAR(r[0].y, 100.0, 1e-9);
  EXPECT_NEAR(r[6].y, 80.0, 1e-9);
  EXPECT_NEAR(r[6].x, 50.0, 1e-9);  // the far end of a row to the right, filled back leftwards
  EXPECT_NEAR(r[11].x, 0.0, 1e-9);
  EXPECT_EQ(st->FArrayNestMode, 3);
}

// Every translation lies in the grown region, all are distinct, and there are never more than N.
TEST_F(TLinesFixture, PropertyRandomRegions) {
  Build(50, 50);  // a small plate: its capacity never stops the lines
  std::mt19937 rng(73);
  int arrays = 0;  // runs that laid more than one line
  auto uni = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  for (int run = 0; run < 300; ++run) {
    const double w = uni(40, 280), h = uni(40, 280);
    TPath outer;
    switch (run % 3) {
      case 0:
        outer = IntRect(0, 0, w, h);
        break;
      case 1: {  // an L
        const double a = uni(10, w - 10), b = uni(10, h - 10);
        outer = IntPath({{0, 0}, {w, 0}, {w, b}, {a, b}, {a, h}, {0, h}});
        break;
      }
      default: {  // a plate with a notch in its left border
        const double y0 = uni(5, h / 2), y1 = uni(h / 2, h - 5), d = uni(5, w / 2);
        outer = IntPath({{0, 0}, {w, 0}, {w, h}, {0, h}, {0, y1}, {d, y1}, {d, y0}, {0, y0}});
        break;
      }
    }
    const TPaths region = {outer};
    const double p1 = std::round(uni(1, 30) * 1000) / 1000, p2 = std::round(uni(1, 30) * 1000) / 1000;
    const bool vertical = rng() % 2 == 0;
    const TPoint2D t1 = vertical ? TPoint2D(0, p1) : TPoint2D(p1, 0);
    const TPoint2D t2 = vertical ? TPoint2D(p2, (rng() % 2 == 0 ? -1 : 1) * uni(0, p1)) : TPoint2D(0, p2);
    const std::int32_t n = 1 + static_cast<std::int32_t>(rng() % 400);
    const std::uint8_t mode = static_cast<std::uint8_t>(rng() % 2);
    const std::uint8_t corner = static_cast<std::uint8_t>(rng() % 3);
    const bool refine = rng() % 2 == 0;
    SCOPED_TRACE(testing::Message() << "run " << run << " n " << n << " t1 " << t1.x << "," << t1.y << " t2 "
                                    << t2.x << "," << t2.y << " mode " << int(mode) << " corner " << int(corner));
    st->FArrayStart = TPoint2D(Unset, 0.0);
    const TVPoint2DList r = st->ArrayNest(region, TArrayInfo::Create(t1, t2), shape, n, corner, mode, refine);
    EXPECT_LE(r.size(), static_cast<std::size_t>(n));
    TPaths grown;
    ClipperLib::ClipperOffset offsetter(2.0, 0.25);
    offsetter.AddPaths(region, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
    offsetter.Execute(grown, TScatterStrategy::ArrayRegionGrowth);
    std::set<std::pair<TCInt, TCInt>> seen;
    std::set<TCInt> xs, ys;
    for (const TPoint2D& p : r) {
      const TIntPoint q = TPathUtils::CreateIntPoint(p);
      std::int32_t index = -1;
      EXPECT_NE(TPathUtils::PointInPolygons(q, grown, index), 0) << p.x << " " << p.y;
      EXPECT_TRUE(seen.emplace(q.X, q.Y).second) << "twice: " << p.x << " " << p.y;
      xs.insert(q.X);
      ys.insert(q.Y);
    }
    if (xs.size() > 1 && ys.size() > 1) ++arrays;
  }
  EXPECT_GT(arrays, 60);
}

}  // namespace
}  // namespace quorvan::test
