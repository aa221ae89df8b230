// Orientation before placement: empty-side turns of outlines, the bottom-space turn, the start
// angle of a part (alignment, symmetry axes, second turn), regular angles and tilt angles.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/GeometricPack.h"
#include "grouping/Orientation.h"
#include "jobmodel/AnalysisTestUtil.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;
using namespace quorvan::orientation;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double DegToRad = Pi / 180.0;

TVPolyline2D Ring(std::initializer_list<TPoint2D> points) {
  TVPolyline2D r(points);
  r.Close();
  return r;
}

TVPolyline2D Rect(double w, double h) { return Ring({{0, 0}, {w, 0}, {w, h}, {0, h}}); }
// A 30 × 30 square with a 10 × 20 notch in the middle of its bottom side.
TVPolyline2D UDown() { return Ring({{0, 0}, {10, 0}, {10, 20}, {20, 20}, {20, 0}, {30, 0}, {30, 30}, {0, 30}}); }
TVPolyline2D Turned(TVPolyline2D r, double deg) {
  r.Rotate(deg * DegToRad);
  return r;
}
// An upside-down T: a 30 × 12 foot with a 14 wide stem up to 30 (more area in the lower half).
TVPolyline2D InvertedT() { return Ring({{0, 0}, {30, 0}, {30, 12}, {22, 12}, {22, 30}, {8, 30}, {8, 12}, {0, 12}}); }
// A chevron band of thickness 2 that stacks upward with pitch 2 (fill ratio 1/6).
TVPolyline2D Chevron() { return Ring({{0, 0}, {10, 10}, {20, 0}, {20, 2}, {10, 12}, {0, 2}}); }
// A regular octagon with flat sides on the axes: turned by 45 degrees it is itself.
TVPolyline2D Octagon() {
  TVPolyline2D r;
  for (int i = 0; i < 8; ++i) r.Add(TPoint2D(10 * std::cos((22.5 + 45 * i) * DegToRad), 10 * std::sin((22.5 + 45 * i) * DegToRad)));
  r.Close();
  return r;
}

double Remainder(double deg, double period) {
  double r = std::fmod(deg, period);
  if (r < 0) r += period;
  return std::min(r, period - r) < 1e-7 ? 0.0 : r;
}

// A part whose rotation count is 3 and whose unit angle is 360 before the start angle runs.
struct TOrientJob : TCountingJob {
  std::unique_ptr<TNestPart> Part3(const TVPolyline2D& ring) {
    auto part = Part(OneRing(ring));
    part->SetUnitAngle(360.0);
    part->SetRotCount(3);
    return part;
  }
};

// A symmetry kit that reports the given axes (no rotational symmetry).
TSymmetryKit AxesKit(int count, std::vector<TLine2D> lines) {
  return TSymmetryKit{[=](const TVPolyline2D&, int& c, std::vector<TLine2D>& l) {
                        c = count;
                        l = lines;
                        return count > 0;
                      },
                      [](const TVPolyline2D&, int& order, TPoint2D&) {
                        order = 1;
                        return false;
                      }};
}
TLine2D AxisAt(double deg) { return TLine2D(TPoint2D(), TPoint2D(std::cos(deg * DegToRad), std::sin(deg * DegToRad))); }

// --- Empty-side scoring of an outline ---

TEST(EmptySideTurn, RectangleTurnsAndCounts) {
  struct TCase {
    bool quarter;
    std::int32_t count;
    std::int32_t second;
  };
  for (const TCase c : {TCase{true, 3, 90}, TCase{true, 1, 90}, TCase{true, 0, -1}, TCase{false, 1, -1}, TCase{false, 0, -1}}) {
    double score = 0;
    std::int32_t second = 7;
    EXPECT_EQ(GetSmartRotation(Rect(40, 20), c.quarter, c.count, score, second), 0) << c.quarter << c.count;
    EXPECT_EQ(second, c.second) << c.quarter << c.count;
  }
  const TSideSpace s = CalcSideSpace(Rect(40, 20));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.E1[i], 1e-12);
    EXPECT_EQ(s.E2[i], 1e-13);
  }
}

TEST(EmptySideTurn, UOpeningDownTurnsItsSpaceToTheRight) {
  double score = 0;
  std::int32_t second = 0;
  EXPECT_EQ(GetSmartRotation(UDown(), true, 3, score, second), 90);
  EXPECT_NEAR(CalcSideSpace(UDown()).E1[3], 125.0, 0.5);
  // Only 0 and 180 without quarter turns.
  const std::int32_t r = GetSmartRotation(UDown(), false, 3, score, second);
  EXPECT_TRUE(r == 0 || r == 180);
  EXPECT_EQ(second, -1);
}

TEST(EmptySideTurn, SmallPieceCountsAsNoSpace) {
  // A 2 × 2 notch on the right (4 < 900 / 15) and a 10 × 10 notch on the left.
  const TVPolyline2D r = Ring({{0, 0}, {30, 0}, {30, 14}, {28, 14}, {28, 16}, {30, 16}, {30, 30}, {0, 30}, {0, 20},
                               {10, 20}, {10, 10}, {0, 10}});
  const TSideSpace s = CalcSideSpace(r);
  EXPECT_EQ(s.E1[0], 1e-12);
  EXPECT_GT(s.E1[2], 900.0 / 15.0);
}

TEST(EmptySideTurn, MirrorTieGoesToTheLowerHalf) {
  for (const bool heavyBelow : {true, false}) {
    TVPolyline2D r = InvertedT();
    if (!heavyBelow) r.MirrorX();
    const TSideSpace s = CalcSideSpace(r);
    EXPECT_EQ(IsLowerHalfHeavier(s), heavyBelow);
    std::int32_t mode = 0;
    const double plain = CalcTurnScore(s, 0, mode);
    EXPECT_EQ(mode, 1);
    double score = 0;
    std::int32_t second = 0;
    EXPECT_EQ(GetSmartRotation(r, false, 1, score, second), heavyBelow ? 180 : 0);
    EXPECT_NEAR(score, heavyBelow ? plain + 0.1 : plain, 1e-9);
  }
}

// --- Bottom-space turn of a part with its array neighbour ---

TEST(BottomSpaceTurn, FacesDownUpOrSideways) {
  TCountingJob job;
  struct TCase {
    double turn;
    std::int32_t expected;
  };
  // UDown faces down; turned by 180 it faces up; turned by 90 its space faces right.
  for (const TCase c : {TCase{0, 0}, TCase{180, 180}, TCase{90, -90}}) {
    auto part = job.Part(OneRing(Turned(UDown(), c.turn)));
    EXPECT_EQ(GetSmartRotationX(part.get(), 0.0), c.expected) << c.turn;
    // The same outline asked at an angle.
    auto upright = job.Part(OneRing(UDown()));
    EXPECT_EQ(GetSmartRotationX(upright.get(), c.turn), c.expected) << c.turn;
  }
}

// --- Start angle of a part ---

TEST(StartAngle, LockedPartAndOddPreTurn) {
  TOrientJob job;
  auto part = job.Part3(UDown());
  double attach = 1, sym = 1;
  const std::int32_t r = GetSmartRotation(part.get(), 180, 0, attach, sym);
  EXPECT_TRUE(r == 0 || r == 180);
  EXPECT_EQ(attach, 0.0);
  EXPECT_EQ(sym, 0.0);
  EXPECT_EQ(GetSmartRotation(part.get(), 180, 45, attach, sym), r);
  EXPECT_EQ(GetSmartRotation(part.get(), 90, 45, attach, sym), GetSmartRotation(part.get(), 90, 0, attach, sym));
}

TEST(StartAngle, LoosePartAlignsItsArrayUpright) {
  TOrientJob job;
  auto part = job.Part3(Turned(Chevron(), 30));
  ASSERT_LT(part->GetFillRatio(), 0.46);
  double attach = 0, sym = 0;
  EXPECT_EQ(GetSmartRotation(part.get(), 10, 0, attach, sym), 0);
  // The chevron stacks along its own up direction, which lies at 120 degrees.
  EXPECT_NEAR(attach, -30.0, 1e-3);
}

TEST(StartAngle, SymmetryAxesByCount) {
  TOrientJob job;
  auto part = job.Part3(Octagon());
  double attach = 0, sym = 0;
  const std::int32_t plain = GetSmartRotation(part.get(), 10, 0, attach, sym, AxesKit(0, {}));
  struct TCase {
    int count;
    std::vector<TLine2D> lines;
    double sym;
  };
  const std::vector<TCase> cases{
      {4, {AxisAt(45)}, 0.0},                  // four axes: no turn
      {6, {AxisAt(45)}, 0.0},                  // six axes: no turn
      {2, {AxisAt(45)}, 45.0},                 // tried; the turned octagon is itself, so no better
      {2, {AxisAt(90), AxisAt(180)}, 0.0},     // axes on whole quarter turns are never used
      {2, {AxisAt(90.4), AxisAt(45)}, 45.0},   // rounds to 90: skipped, the next one is tried
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(GetSmartRotation(part.get(), 10, 0, attach, sym, AxesKit(c.count, c.lines)), plain) << c.count;
    EXPECT_EQ(attach, 0.0) << c.count;
    EXPECT_NEAR(sym, c.sym, 1e-9) << c.count;
  }
}

TEST(StartAngle, TriangleLowersItsUnitAngle) {
  TOrientJob job;
  const double h = 10 * std::sqrt(3.0);
  auto part = job.Part3(Ring({{0, 0}, {20, 0}, {10, h}}));
  double attach = 0, sym = 0;
  GetSmartRotation(part.get(), 10, 0, attach, sym);
  EXPECT_NEAR(part->UnitAngle(), 120.0, 1e-9);
}

TEST(StartAngle, RaisingKitIsLoggedAndSkipped) {
  TOrientJob job;
  auto part = job.Part3(UDown());
  TCerrCapture log;
  TSymmetryKit kit = TSymmetryKit::Default();
  kit.AxisSymmetry = [](const TVPolyline2D&, int&, std::vector<TLine2D>&) -> bool { throw ENestError("kit"); };
  double attach = 5, sym = 0;
  const std::int32_t r = GetSmartRotation(part.get(), 10, 0, attach, sym, kit);
  EXPECT_TRUE(log.Contains("Error in Sysmmetry Calc!!!"));
  EXPECT_EQ(attach, 0.0);
  EXPECT_EQ(r % 90, 0);
}

TEST(StartAngle, SecondTurnByArrayPitches) {
  TOrientJob job;
  struct TCase {
    const char* Name;
    TVPolyline2D Ring;
    std::int32_t R1, R2, Expected;
  };
  const TVPolyline2D trapezoid = Ring({{0, 0}, {20, 0}, {20, 4}, {0, 10}});
  const TVPolyline2D l = Ring({{0, 0}, {30, 0}, {30, 8}, {8, 8}, {8, 20}, {0, 20}});
  const TCase cases[] = {
      // Upright the chevron's height spans 6 pitches, lying down 1.
      {"H2 / H1 = 6: the second", Chevron(), 90, 0, 0},
      {"H1 = 6 >= 2: the first", Chevron(), 0, 90, 0},
      // The bar tilted by 30 degrees spans 2.48 pitches one way, 1.98 the other.
      {"tilted bar, H1 >= 2", Turned(Rect(40, 10), 30), 0, 90, 0},
      {"tilted bar, H2 >= 2", Turned(Rect(40, 10), 30), 90, 0, 90},
      // Below two pitches either way the columns of copies decide. A column of rectangles scores
      // 0 (below 50): the second turn, whichever it is.
      {"rectangle columns score 0", Rect(40, 20), 0, 90, 90},
      {"rectangle columns score 0, turned", Rect(40, 20), 90, 0, 0},
      // The trapezoid's columns score 60 upright, 71.4 lying: the lying turn gains 11.4 > 8.
      {"trapezoid gains 11.4", trapezoid, 0, 90, 90},
      {"trapezoid loses 11.4", trapezoid, 90, 0, 90},
      // The L's columns: 78.9 upright, 71.4 lying; a gain of 7.5 is not above 8.
      {"L gains 7.5", l, 90, 0, 90},
      {"L loses 7.5", l, 0, 90, 0},
  };
  for (const TCase& c : cases) {
    auto part = job.Part3(c.Ring);
    EXPECT_EQ(CheckSecondTurn(part.get(), c.R1, c.R2, 0), c.Expected) << c.Name;
  }
  // With a spacing of 1 the inverted T spans 30 / 31 of a pitch either way: below one pitch both
  // ways a gain above 0.8 × max(2, n) = 1.6 is enough. Its columns score 56.6 upright, 60.0 lying.
  TOrientJob spaced;
  spaced.Engine.SetPartOffset(1.0);
  auto t = spaced.Part(OneRing(InvertedT()), 1.0);
  t->SetUnitAngle(360.0);
  t->SetRotCount(3);
  EXPECT_EQ(CheckSecondTurn(t.get(), 0, 90, 0), 90);  // gains 3.4
  EXPECT_EQ(CheckSecondTurn(t.get(), 90, 0, 0), 90);  // loses 3.4
}

TEST(StartAngle, NoOutlineRaises) {
  TOrientJob job;
  TTestShape shape(&job.Doc);
  double attach = 0, sym = 0;
  EXPECT_THROW(GetSmartRotation(&shape, 10, 0, attach, sym), ENestError);
}

// --- Regular angles ---

TEST(RegularAngle, MissingOrEmptyPack) {
  TCountingJob job;
  EXPECT_EQ(CalcRegularAngle(nullptr), -1.0);
  TNestGeometricPack empty(job.Engine);
  EXPECT_EQ(CalcRegularAngle(&empty), -1.0);
  TTestShape bare(&job.Doc, OneRing(Rect(10, 10)));
  EXPECT_EQ(CalcShapeRegularAng(&bare, true), 0.0);  // no regular angle: no turn
}

TEST(RegularAngle, ThinTiltedPartStandsUp) {
  TCountingJob job;
  auto part = job.Part(OneRing(Turned(Rect(100, 5), 30)));
  const double a = CalcRegularAngle(part->GetGeometricInfo());
  EXPECT_NEAR(Remainder(a, 180.0), 60.0, 1e-6);  // the long side at 30 degrees becomes vertical
}

TEST(RegularAngle, SquareStaysUpright) {
  TCountingJob job;
  auto part = job.Part(OneRing(Rect(10, 10)));
  EXPECT_NEAR(Remainder(CalcRegularAngle(part->GetGeometricInfo()), 360.0), 0.0, 1e-9);
}

TEST(RegularAngle, NearlySquareTurnsItsShorterArrayUpright) {
  TCountingJob job;
  // 10 × 10.5 with a tab on the right that fits into the notch on the left: the row pitch (10) is
  // 5 % shorter than the column pitch (10.5).
  auto part = job.Part(OneRing(Ring({{0, 0}, {10, 0}, {10, 4}, {11, 4}, {11, 6}, {10, 6}, {10, 10.5}, {0, 10.5},
                                     {0, 6.1}, {1.1, 6.1}, {1.1, 3.9}, {0, 3.9}})));
  EXPECT_NEAR(Remainder(CalcRegularAngle(part->GetGeometricInfo()), 180.0), 90.0, 1e-6);
}

TEST(RegularAngle, ShapeByItsCentroid) {
  TCountingJob job;
  // A 10 × 10 house pointing up: the centroid lies straight below the box centre.
  auto house = job.Part(OneRing(Ring({{0, 0}, {10, 0}, {10, 7}, {5, 10}, {0, 7}})));
  ASSERT_NEAR(Remainder(CalcRegularAngle(house->GetGeometricInfo()), 360.0), 0.0, 1e-9);
  EXPECT_NEAR(CalcShapeRegularAng(house.get(), true), -Pi / 2, 1e-9);
  // Pointing left: the centroid lies right of the box centre.
  auto left = job.Part(OneRing(Ring({{0, 5}, {3, 0}, {10, 0}, {10, 10}, {3, 10}})));
  ASSERT_NEAR(Remainder(CalcRegularAngle(left->GetGeometricInfo()), 360.0), 0.0, 1e-9);
  EXPECT_NEAR(CalcShapeRegularAng(left.get(), true), Pi, 1e-9);
}

// --- Tilt angles ---

TEST(TiltAngle, ShortPartIsOnlyLaidAcross) {
  const TVPolyline2D bar = Turned(Rect(10, 2), 30);
  const double a = CalcTiltAngle(bar, TRect2D(0, 0, 100, 50));
  EXPECT_NEAR(Remainder(a, 180.0), 60.0, 1e-9);
  EXPECT_EQ(CalcTiltAngleCcw(bar, TRect2D(0, 0, 100, 50)), a);
}

TEST(TiltAngle, EdgeAsLongAsTheSideIsTilted) {
  const double base = CalcTiltAngle(Rect(50, 2), TRect2D(0, 0, 200, 100));
  const double a = CalcTiltAngle(Rect(50, 2), TRect2D(0, 0, 200, 50));
  const double t = TMathUtils::NormDeg(base - a);
  EXPECT_GT(t, 0.0);
  EXPECT_LT(t, 10.0);
}

TEST(TiltAngle, BarOnTheGrid) {
  const double a = 60.0, b = 1.0, l = 50.0;
  const double base = CalcTiltAngle(Rect(a, b), TRect2D(0, 0, 200, 100));
  const double t = TMathUtils::NormDeg(base - CalcTiltAngle(Rect(a, b), TRect2D(0, 0, 200, l)));
  const auto width = [&](double deg) { return a * std::cos(deg * DegToRad) + b * std::sin(deg * DegToRad); };
  EXPECT_NEAR(std::nearbyint(t * 50.0), t * 50.0, 1e-7);  // on the 0.02 grid
  EXPECT_LT(width(t), l);
  EXPECT_GE(width(t - 0.02), l);
  EXPECT_NEAR(t, std::acos(l / std::hypot(a, b)) * 180 / Pi + std::atan2(b, a) * 180 / Pi, 0.02);
}

TEST(TiltAngle, NoFittingTilt) {
  // Fits only beyond 58 degrees.
  EXPECT_EQ(CalcTiltAngle(Rect(60, 45), TRect2D(0, 0, 200, 50)), -1.0);
  // A thin bar that fits only from 46 degrees on: the counter-clockwise search stops at 45.
  const TVPolyline2D bar = Rect(60, 0.001);
  const TRect2D r(0, 0, 200, 42.0);
  EXPECT_EQ(CalcTiltAngleCcw(bar, r), -1.0);
  EXPECT_NE(CalcTiltAngle(bar, r), -1.0);
}

TEST(TiltAngle, RectTiltConfirmedByInnerNfp) {
  const TVPolyline2D bar = Rect(60, 1);
  const TRect2D r(0, 0, 200, 50);
  TVPolyline2D tiny = Rect(5, 5);
  TPaths paths{TPath{TIntPoint(1, 1)}};
  EXPECT_EQ(CalcRectTiltAngle(bar, r, tiny, paths), -1.0);
  EXPECT_TRUE(paths.empty());
  EXPECT_TRUE(tiny.IsClockwise());
  TVPolyline2D plate = TVPolyline2D::FromRect(r);
  const double a = CalcRectTiltAngle(bar, r, plate, paths);
  EXPECT_EQ(a, CalcTiltAngle(bar, r));
  EXPECT_FALSE(paths.empty());
  EXPECT_TRUE(plate.IsClockwise());
}

}  // namespace
