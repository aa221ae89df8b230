/*
 * Pins the small rules that the platform code builds on: what an assertion carries, how a replaced
 * clock drives sleeping and timing, and how rounding, ranges, rectangles and list slices treat
 * their borders.
 */
#include <gtest/gtest.h>

#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

TEST(Errors, AssertionCarriesTextFileAndLine) {
  try {
    QV_ASSERT(1 + 1 == 3, "[ERROR] TX.Y: 文本");
    // Reached only if the assertion does not throw.
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "[ERROR] TX.Y: 文本");
    EXPECT_NE(e.File.find("test_base.cpp"), std::string::npos);
    EXPECT_GT(e.Line, 0);
  }
}

TEST(Clock, FakeClockAdvancesOnSleep) {
  TFakeClock fake(1000);
  TClockGuard guard(&fake);
  // The stopwatch must start after the guard installs the fake clock, or it would take its start
  // from the real one.
  TStopwatch sw;
  Clock().SleepMs(250);
  EXPECT_EQ(sw.ElapsedMilliseconds(), 250);
  EXPECT_EQ(Clock().NowMs(), 1250);
}

TEST(GeometryBase, RoundingIsTiesToEven) {
  EXPECT_EQ(RoundEvenInt64(2.5), 2);
  EXPECT_EQ(RoundEvenInt64(3.5), 4);
  EXPECT_EQ(RoundEvenInt64(-2.5), -2);
  // The second argument is a power of ten: 12344.5 steps of 0.0001 is a tie and goes to the even
  // 12344.
  EXPECT_DOUBLE_EQ(TMathUtils::RoundTo(1.23445, -4), 1.2344);
  // With 100000 units to one model unit this is 2.5, which rounds to 2.
  EXPECT_EQ(ToIntCoord(0.000025), 2);
}

TEST(GeometryBase, RectRelation) {
  TRect2D a(0, 0, 10, 10);
  // Codes: 0 apart, 1 the argument lies inside, 2 it contains a, 3 equal, 4 overlapping or
  // touching.
  struct Case { TRect2D b; double tol; int rel; } cases[] = {
      {{20, 0, 30, 10}, 1e-6, 0},
      {{10.0000005, 0, 20, 10}, 1e-6, 4},   // touching within tol is never separate
      {{2, 2, 8, 8}, 1e-6, 1},
      {{-1, -1, 11, 11}, 1e-6, 2},
      {{0, 0, 10, 10}, 1e-6, 3},
      {{5, 5, 15, 15}, 1e-6, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(a.RelationWithRect(c.b, c.tol), c.rel);
  TRect2D inv = TRect2D::Invalid();
  EXPECT_FALSE(inv.IsValid());
  // An invalid rectangle acts as the empty start of a union.
  inv.Extend(a);
  EXPECT_EQ(inv, a);
  EXPECT_EQ(TMathUtils::CycInc(std::int64_t{3600000}, 0, 3600000), 0);
  EXPECT_DOUBLE_EQ(TMathUtils::NormDeg(-90.0), 270.0);
}

TEST(GeometryBase, RangeParallelAndSnip) {
  // The first flag admits the lower bound, the second the upper one.
  EXPECT_TRUE(TMathUtils::IsInRange(1, 1, 3, true, false));
  EXPECT_TRUE(TMathUtils::IsInRange(2.999, 1, 3, true, false));
  EXPECT_FALSE(TMathUtils::IsInRange(3, 1, 3, true, false));
  EXPECT_FALSE(TMathUtils::IsInRange(1, 1, 3, false, true));
  EXPECT_TRUE(TMathUtils::IsInRange(3, 1, 3, false, true));
  EXPECT_FALSE(TMathUtils::IsInRange(0.9999999, 1, 3, true, true));

  const TPoint2D up(0, 1);
  EXPECT_TRUE(TPoint2D(0, 12).IsParallelTo(up, 1e-6));
  EXPECT_TRUE(TPoint2D(0, -3).IsParallelTo(up, 1e-6));
  EXPECT_TRUE(TPoint2D(1e-7, 1).IsParallelTo(up, 1e-6));
  EXPECT_FALSE(TPoint2D(1e-5, 1).IsParallelTo(up, 1e-6));
  // A zero vector has no direction and is parallel to nothing.
  EXPECT_FALSE(TPoint2D(0, 0).IsParallelTo(up, 1e-6));

  const TVPoint2DList list = {TPoint2D(0, 0), TPoint2D(1, 0), TPoint2D(2, 0)};
  EXPECT_EQ(Snip(list, 0, 2), (TVPoint2DList{TPoint2D(0, 0), TPoint2D(1, 0)}));
  // A count past the end is cut: five are asked for from index 1, two are left.
  EXPECT_EQ(Snip(list, 1, 5), (TVPoint2DList{TPoint2D(1, 0), TPoint2D(2, 0)}));
  EXPECT_TRUE(Snip(list, 3, 1).empty());
  EXPECT_TRUE(Snip(list, -1, 0).empty());
}
