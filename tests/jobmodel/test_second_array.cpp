// The second array vector of part shapes: the candidates from the engine and the array maths,
// the alignment decision against the plate and the final trim.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "jobmodel/AnalysisTestUtil.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

std::string ErrorText(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ENestError& e) {
    return e.what();
  }
  return "";
}

// The decision with an alternative that counts its calls.
struct TAlign {
  TPoint2D Alternative{0.0, 0.0};
  int Calls = 0;

  TPoint2D operator()(const TPoint2D& v, const TPoint2D& first, const TRect2D& box, const TRect2D& plate,
                      double gap = 0.0, double hull = 0.0, double fill = 0.0, bool fix = true) {
    return TNestPartShape::AlignSecondArrayTrans(v, first, box, plate, gap, hull, fill, fix, [this] {
      ++Calls;
      return Alternative;
    });
  }
};

void ExpectPoint(const TPoint2D& actual, const TPoint2D& expected, double tol = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
}

}  // namespace

TEST(SecondArrayVector, CandidatesAreFoldedOntoTheRows) {
  TAlign align;
  const TRect2D box(0, 0, 10, 10);
  const TRect2D smallPlate(0, 0, 5, 5);  // no copy fits a second time: the decision ends after the fold
  // First vector along y: v.x made non-negative, v.y folded into [−L, 0].
  ExpectPoint(align({3, 12}, {0, 10}, box, smallPlate), {3, -8});
  ExpectPoint(align({-3, 4}, {0, 10}, box, smallPlate), {3, -4});
  ExpectPoint(align({3, 20}, {0, 10}, box, smallPlate), {3, 0});
  ExpectPoint(align({3, -30}, {0, 10}, box, smallPlate), {3, -10});
  ExpectPoint(align({3, -27}, {0, 10}, box, smallPlate), {3, -7});
  // First vector along x: v.x made non-positive, then folded into [0, L].
  ExpectPoint(align({3, 12}, {10, 0}, box, smallPlate), {7, -12});
  ExpectPoint(align({-23, 5}, {10, 0}, box, smallPlate), {7, 5});
  ExpectPoint(align({-30, 5}, {10, 0}, box, smallPlate), {0, 5});
  // A huge value ends at once, in range.
  const TPoint2D huge = align({3, 1e300}, {0, 10}, box, smallPlate);
  EXPECT_GE(huge.y, -10.0);
  EXPECT_LE(huge.y, 0.0);
  EXPECT_EQ(ErrorText([&] { align({3, std::numeric_limits<double>::infinity()}, {0, 10}, box, smallPlate); }),
            "Error in FUNC[AlignSecondArrayTrans]");
  EXPECT_EQ(align.Calls, 0);

  // Without Fix, with an oblique first vector or a candidate along an axis: no decision.
  ExpectPoint(align({3, 12}, {0, 10}, box, smallPlate, 0, 0, 0, false), {3, 12});
  ExpectPoint(align({3, 12}, {6, 8}, box, smallPlate), {3, 12});
  ExpectPoint(align({0, 12}, {10, 0}, box, smallPlate), {0, 12});
}

TEST(SecondArrayVector, AreaCaseTakesTheAlignedRows) {
  TAlign align;
  align.Alternative = {0, 50};  // taken without the one-percent test
  const TRect2D box(0, 0, 10, 10);
  const TRect2D plate(0, 0, 90, 100);
  // First (10, 0): v = (−4, 9) folds to (6, 9); F = 9 copies, S = 8 with the shift; D = 10 > 9.
  ExpectPoint(align({-4, 9}, {10, 0}, box, plate, 0.0, 80.0), {0, 50});  // 1 × 92 > 1 × 90
  EXPECT_EQ(align.Calls, 1);
  ExpectPoint(align({-4, 9}, {10, 0}, box, plate, 0.0, 70.0), {6, 9});  // 88 < 90
  EXPECT_EQ(align.Calls, 1);
}

TEST(SecondArrayVector, SmallShiftTriesTheAlignedRows) {
  TAlign align;
  const TRect2D box(0, 0, 10, 8);  // D = 8 below the across distance 9
  const TRect2D plate(0, 0, 105, 100);
  // First (10, 0): v = (−9.8, 9) folds to (0.2, 9); F = S = 10; m = 11 rows across.
  align.Alternative = {0, 9.05};
  ExpectPoint(align({-9.8, 9}, {10, 0}, box, plate), {0, 9.05});
  align.Alternative = {0, 9.2};  // more than one percent longer across the rows
  ExpectPoint(align({-9.8, 9}, {10, 0}, box, plate), {0.2, 9}, 1e-9);
  EXPECT_EQ(align.Calls, 2);
  // A shift that loses no copy but is not small: the decision ends.
  ExpectPoint(align({-6, 9}, {10, 0}, box, plate), {4, 9}, 1e-9);
  EXPECT_EQ(align.Calls, 2);
}

TEST(SecondArrayVector, FinalTrim) {
  TAlign align;
  const TRect2D plate(0, 0, 100, 100);
  const TRect2D box(0, 0, 12, 10);
  // Across rows along y, pitch 12 in a plate 100 wide, fill 0.9, gap 1: trimmed by 0.001.
  ExpectPoint(align({12, 0}, {0, 10}, box, plate, 1.0, 100.0, 0.9), {11.999, 0});
  ExpectPoint(align({12, 0}, {0, 10}, box, plate, 0.0, 100.0, 0.9), {12, 0});  // no gap: min(0.001, 0)
  ExpectPoint(align({12, 0}, {0, 10}, box, plate, 1.0, 100.0, 0.8), {12, 0});
  ExpectPoint(align({12, 0}, {10, 0}, box, plate, 1.0, 100.0, 0.9), {12, 0});  // rows along x
  ExpectPoint(align({12, 0}, {6, 8}, box, plate, 1.0, 100.0, 0.9), {12, 0});   // oblique first
}

TEST(SecondArrayVector, FromTheEngineAndTheArrayMaths) {
  TCountingJob job;
  auto rect = job.Part(RectList(0, 0, 30, 10));
  const TRect2D plate(0, 0, 1000, 1000);
  ExpectPoint(rect->CalcBest2ndArrayTrans({30, 0}, 0.0, plate, true, false), {0, 10}, 1e-6);
  ExpectPoint(rect->CalcSecondArrayTrans({30, 0}, 0.0, plate, true, false), {0, 10}, 1e-6);
  // Turned by a quarter turn the rows run along y.
  const TPoint2D v = rect->CalcBest2ndArrayTrans({0, 30}, std::acos(-1.0) / 2, plate, true, false);
  EXPECT_NEAR(std::fabs(v.x), 10.0, 1e-6);

  EXPECT_EQ(ErrorText([&] { rect->CalcSecondArrayTrans({1e-7, 0}, 0.0, plate, true, false); }), "Error Message");
  EXPECT_EQ(ErrorText([&] { rect->CalcBest2ndArrayTrans({1e-7, 0}, 0.0, plate, true, false); }), "Error Message");
  EXPECT_EQ(ErrorText([&] { rect->CalcSecondArrayTrans({1e-5, 0}, 0.0, plate, true, false); }),
            "Error in FUNC[CalcSecondArrayTrans]");
  TTestShape bare(&job.Doc, RectList(0, 0, 30, 10));
  EXPECT_EQ(ErrorText([&] { bare.CalcBest2ndArrayTrans({30, 0}, 0.0, plate, true, false); }), "Error NFP!!!");
}
