// Array, angle and outline predicates of the job model, the second array vector of a shape and the
// spreading visiting order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "jobmodel/JobUtils.h"
#include "jobmodel/PlateTestUtil.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Checks free predicates and calculations against tables of hand-computed cases, most of them
// placed just inside or just outside a tolerance. The functions take plain values or polygons and
// the tests share no state, so rows can be added or reordered freely. Ring and NotchedSquare build
// the outlines that the corner test needs, and only the second-array test needs a document and a
// part. Angles are in degrees where a function takes them, while CalcRot2X returns radians.
constexpr double Pi = std::numbers::pi;

// The points are kept in the given order and the first one is not repeated at the end.
TVPolyline2D Ring(const std::vector<TPoint2D>& points) {
  TVPolyline2D ring;
  for (const TPoint2D& p : points) ring.Add(p);
  return ring;
}

// A 100 × 100 square whose corners are cut by square notches (side 0 keeps the corner).
TVPolyline2D NotchedSquare(double tl, double bl, double br, double tr) {
  std::vector<TPoint2D> p;
  // The in direction runs from the corner back along the arriving edge, out along the leaving
  // edge. For the bottom-left corner with n = 10 this gives (0, 10), (10, 10), (10, 0), which
  // keeps the walk counter-clockwise. A side of 0 emits the corner itself, as three equal points
  // would add zero-length edges.
  auto corner = [&p](double x, double y, double n, TPoint2D in, TPoint2D out) {
    if (n <= 0.0) {
      p.emplace_back(x, y);
      return;
    }
    p.push_back(TPoint2D(x, y) + in * n);
    p.push_back(TPoint2D(x, y) + (in + out) * n);
    p.push_back(TPoint2D(x, y) + out * n);
  };
  // Counter-clockwise from the bottom-left corner.
  corner(0, 0, bl, TPoint2D(0, 1), TPoint2D(1, 0));
  corner(100, 0, br, TPoint2D(-1, 0), TPoint2D(0, 1));
  corner(100, 100, tr, TPoint2D(0, -1), TPoint2D(-1, 0));
  corner(0, 100, tl, TPoint2D(1, 0), TPoint2D(0, -1));
  return Ring(p);
}

}  // namespace

TEST(GroupPredicates, Angles) {
  struct TCase {
    double angle;
    bool regular, is180;
    double minAxis;
  };
  // Regular means a multiple of 90 within 1e-6: 359.9999999 is 1e-7 off and passes, 90.00001 is
  // 1e-5 off and fails. Is180Angle also accepts 0. The last column is the distance to the nearest
  // axis, so 100 gives 10 and 45 is the largest possible value.
  const TCase cases[] = {
      {-90.0, true, false, 0.0},         {359.9999999, true, false, 1e-7}, {180.0000001, true, true, 1e-7},
      {0.0, true, true, 0.0},            {90.0, true, false, 0.0},       {30.0, false, false, 30.0},
      {100.0, false, false, 10.0},       {-10.0, false, false, 10.0},    {45.0, false, false, 45.0},
      {90.00001, false, false, 0.00001}, {-180.0, true, true, 0.0},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(IsRegularAngle(c.angle, 1e-6), c.regular) << c.angle;
    EXPECT_EQ(Is180Angle(c.angle, 1e-6), c.is180) << c.angle;
    EXPECT_NEAR(MinAngleBetweenAxis(c.angle), c.minAxis, 1e-6) << c.angle;
  }
}

TEST(GroupPredicates, ArrayVectors) {
  // AlongAxis: a first vector along y is 1, along x −1.
  EXPECT_TRUE(IsArrayMode1(TArrayInfo::Create(TPoint2D(0, 20), TPoint2D(5, 0.2))));
  // The second vector must have some length; this one is too short to count. In the next case the
  // first vector lies on no axis, and a second vector along y does not make up for it.
  EXPECT_FALSE(IsArrayMode1(TArrayInfo::Create(TPoint2D(0, 20), TPoint2D(0.05, 0.05))));
  EXPECT_FALSE(IsArrayMode1(TArrayInfo::Create(TPoint2D(3, 4), TPoint2D(0, 20))));

  // A 10 × 20 rectangle with gap 1: L = 11 across columns (c = 1), 21 across rows (c = −1).
  const TRect2D rect(0, 0, 10, 20);
  struct TCase {
    TPoint2D t1, t2;
    bool aligned;
    const char* why;
  };
  // s is what the second vector falls short of L: 11 − 10.9 = 0.1 passes, 11 − 10.5 = 0.5 fails
  // since 0.5 / 11 is about 0.045. In the 20.7 row 0.3 / 21 is about 0.014, yet 0.3 exceeds 0.025
  // × 10 = 0.25, so both limits have to hold.
  const TCase cases[] = {
      {{0, 20}, {10.9, 3}, true, "c = 1, s = 0.1"},
      {{0, 20}, {11.5, 3}, false, "c = 1, s < 0"},
      {{0, 20}, {10.5, 3}, false, "c = 1, s / L above 0.025"},
      {{0, 5}, {10.9, 3}, false, "c = 1, first vector short of half the height"},
      {{10, 0}, {3, 20.9}, true, "c = -1, s = 0.1"},
      {{10, 0}, {3, 20.7}, false, "c = -1, s = 0.3 above 0.025 x width (s / L is below 0.025)"},
      {{3, 4}, {10.9, 3}, false, "along no axis"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(IsNearlyXYAlign(TArrayInfo::Create(c.t1, c.t2), rect, 1.0), c.aligned) << c.why;
  // These vectors pass with the 10 wide rectangle, so the zero width alone turns the answer to
  // false.
  EXPECT_FALSE(IsNearlyXYAlign(TArrayInfo::Create(TPoint2D(0, 20), TPoint2D(10.9, 3)), TRect2D(0, 0, 0, 20), 1.0));

  struct TMulti {
    std::vector<TPoint2D> points;
    bool multi;
  };
  // The first step sets the pitch. With a step of 1, later moves of 10 or 11 still belong to one
  // array, while 12 or a sideways shift of 1 does not. Two points have a single step and nothing
  // to differ from.
  const TMulti multis[] = {
      {{{0, 0}, {10, 0}}, false},
      {{{0, 0}, {10, 0}, {20, 0}, {30, 0}}, false},
      {{{0, 0}, {10, 0}, {21, 0}, {31, 0}}, false},  // the first step lengthened by the step
      {{{0, 0}, {10, 0}, {22, 0}}, true},
      {{{0, 0}, {10, 0}, {20, 1}}, true},
  };
  for (const TMulti& m : multis) EXPECT_EQ(IsMultiArray(m.points, 1.0), m.multi) << m.points.size();

  // The longer of the two steps gives the direction: (1, 1) is about 1.41 long against 1 for (0,
  // 1), so the row lies at 45° and is turned back by that much.
  EXPECT_NEAR(CalcRot2X({{0, 0}, {1, 1}, {1, 2}}), -Pi / 4, 1e-12);
  EXPECT_NEAR(CalcRot2X({{0, 0}, {-2, -2}, {-2, -1}}), -Pi / 4, 1e-12);  // reversed onto +x
  EXPECT_NEAR(CalcRot2X({{0, 0}, {0, 1}, {0, 4}}), -Pi / 2, 1e-12);      // the longer second step
  EXPECT_THROW(CalcRot2X({{0, 0}, {1, 1}}), ENestError);
}

TEST(GroupPredicates, SecondArrayTrans) {
  TJobFixture f;
  auto part = RectPart(f.Doc, 10, 4);
  // Written as a try block because the message text is checked too, not just the type. The first
  // vector is practically zero and gives no row direction.
  try {
    CalcSecondArrayTrans(*part, 0.0, TPoint2D(1e-7, 0), 2);
    ADD_FAILURE() << "no error";
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), "Error Input!!!");
  }
  // A row along x of 10 × 4 boxes: the next row lies one box height above.
  const TPoint2D t2 = CalcSecondArrayTrans(*part, 0.0, TPoint2D(10, 0), 2);
  // Only the distance is checked, as the next row may lie on either side of the first.
  EXPECT_NEAR(std::fabs(t2.y), 4.0, 1e-3);
  // Turned a quarter: the box is 4 wide and 10 high.
  const TPoint2D turned = CalcSecondArrayTrans(*part, 90.0, TPoint2D(4, 0), 2);
  EXPECT_NEAR(std::fabs(turned.y), 10.0, 1e-3);
}

TEST(GroupPredicates, Outlines) {
  EXPECT_TRUE(PolySimilarToCircle(CircleRing(0, 0, 10, 720)));
  EXPECT_FALSE(PolySimilarToCircle(RectRing(0, 0, 20, 20)));

  const TRect2D square(0, 0, 100, 100);
  struct TCase {
    TVPolyline2D poly;
    bool open;
    const char* why;
  };
  // Size hardly matters: notches of 1 on a side of 100 are enough, but one full corner makes the
  // answer false.
  const TCase cases[] = {
      {RectRing(0, 0, 100, 100), false, "a full rectangle loses nothing"},
      {NotchedSquare(10, 10, 10, 10), true, "four cut corners"},
      {NotchedSquare(1, 1, 1, 1), true, "four small cut corners"},
      {NotchedSquare(0, 0, 0, 30), false, "one cut corner: the others are full"},
      {NotchedSquare(10, 10, 10, 0), false, "the top-right corner is full"},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsOpenCornerRectangle(c.poly, square, 0.0), c.open) << c.why;

  const TPath p{{0, 0}, {10, 0}, {10, 10}};
  // A region counts as having a hole once it holds more than one path. The last case repeats the
  // same path, so neither its shape nor its direction decides.
  EXPECT_FALSE(NFPHasHole({}));
  EXPECT_FALSE(NFPHasHole({TPaths{p}, TPaths{p}}));
  EXPECT_TRUE(NFPHasHole({TPaths{p}, TPaths{p, p}}));
}

TEST(GroupPredicates, IntervalOrder) {
  // The argument is the last index and not the count, so 10 yields eleven entries, 0 yields one
  // and a negative value none.
  EXPECT_EQ(GenerateIntervalOrder(10), (std::vector<std::int32_t>{0, 3, 6, 4, 1, 2, 5, 7, 8, 9, 10}));
  EXPECT_TRUE(GenerateIntervalOrder(-1).empty());
  EXPECT_EQ(GenerateIntervalOrder(0), (std::vector<std::int32_t>{0}));
  // A long list: every index once, spread first.
  std::vector<std::int32_t> order = GenerateIntervalOrder(100);
  ASSERT_EQ(order.size(), 101u);
  EXPECT_EQ(order[0], 0);
  EXPECT_EQ(order[1], 3);
  // a = 100 − 6 = 94: every third index below 94 comes first (32 of them), then 4, 8, ...
  EXPECT_EQ(order[31], 93);
  EXPECT_EQ(order[32], 4);
  std::sort(order.begin(), order.end());
  // After sorting, 101 entries equal to 0 to 100 prove that no index is missing or repeated.
  for (std::int32_t i = 0; i <= 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}
